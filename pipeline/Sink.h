#pragma once
// A stage that accepts items. What the answer of `put` means is fixed by each
// chain; the framework only passes it back. The connectable root is virtual so that
// a stage that is both a sink and a source receives each broadcast once.

#include "pipeline/Connectable.h"

namespace pipeline {

template <typename T>
class Sink : public virtual Connectable {
public:
    // The item stays the caller's: a sink neither copies nor frees it unless its
    // own contract says so.
    virtual bool put(T* item) = 0;
};

} // namespace pipeline
