#pragma once

#include "pipeline/Filter.h"

namespace pipeline {

// Passes each item on, letting an observer refuse it before and rewrite the
// downstream answer after. The engine uses it on symbolic states so that a sorting
// stage sees each state around its expansion.
template <typename T>
class ObservableFilter : public AbstractFilter<T, T> {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        // False refuses the item: it is not passed on and `after` is not called.
        virtual bool before(T* item)
        {
            (void)item;
            return true;
        }
        // Gets the downstream answer; what it returns becomes the filter's answer.
        virtual bool after(bool result) { return result; }
    };

    // The observer is not owned; without one every item is passed on unchanged.
    explicit ObservableFilter(Observer* observer = nullptr) : observer(observer) {}

    bool put(T* item) override
    {
        if (!observer)
            return this->sink->put(item);
        if (!observer->before(item))
            return false;
        return observer->after(this->sink->put(item));
    }

private:
    Observer* observer;
};

} // namespace pipeline
