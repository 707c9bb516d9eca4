#pragma once

#include "pipeline/Generator.h"
#include "pipeline/Sink.h"

namespace pipeline {

// A stage that accepts items of one type and passes items of another on.
template <typename In, typename Out>
class Filter : public Sink<In>, public Generator<Out> {
};

// A filter with one downstream sink, which it does not own. Concrete filters
// decide in `put` what they pass on.
template <typename In, typename Out>
class AbstractFilter : public Filter<In, Out> {
public:
    // Replaces any earlier sink; null until set.
    void setSink(Sink<Out>* downstream) override { sink = downstream; }

protected:
    Sink<Out>* sink = nullptr;
};

} // namespace pipeline
