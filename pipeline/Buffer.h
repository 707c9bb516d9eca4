#pragma once

#include "pipeline/Sink.h"
#include "pipeline/Source.h"

#include <cstdint>

namespace pipeline {

// A stage that takes items in through its sink side and hands items out through
// its source side; both sides share one connectable root.
template <typename In, typename Out>
class Buffer : public Sink<In>, public Source<Out> {
public:
    // The number of items held.
    virtual int64_t size() const = 0;
};

} // namespace pipeline
