#pragma once

#include "pipeline/Filter.h"

#include <vector>

namespace pipeline {

// Fans an item out to several sinks in the order they were set, as long as they
// accept it: the first sink that answers false stops the item and makes the answer
// false. Without sinks the answer is true. The sinks are not owned.
template <typename T>
class While : public Filter<T, T> {
public:
    bool put(T* item) override
    {
        for (Sink<T>* sink : sinks) {
            if (!sink->put(item))
                return false;
        }
        return true;
    }

    // Appends: it never replaces an earlier sink.
    void setSink(Sink<T>* sink) override { sinks.push_back(sink); }

    // Forgets every sink, so that a chain can be wired again.
    void clearSinks() { sinks.clear(); }

private:
    std::vector<Sink<T>*> sinks;
};

} // namespace pipeline
