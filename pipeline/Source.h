#pragma once

#include "pipeline/Connectable.h"

namespace pipeline {

// A stage that yields items on demand.
template <typename T>
class Source : public virtual Connectable {
public:
    // Writes the next item to `place` and answers true, or answers false when the
    // source has none left.
    virtual bool get(T* place) = 0;
};

} // namespace pipeline
