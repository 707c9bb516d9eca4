#pragma once

#include "pipeline/Sink.h"

namespace pipeline {

// The producing side of a stage: the downstream sink it feeds. The generator never
// owns that sink; stages belong to a ConnectableCollection.
template <typename T>
class Generator {
public:
    virtual ~Generator() = default;
    virtual void setSink(Sink<T>* sink) = 0;
};

} // namespace pipeline
