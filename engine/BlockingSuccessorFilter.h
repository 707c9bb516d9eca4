#pragma once

#include "engine/SuccessorFilter.h"

// For liveness checking with priorities or guarded broadcast receivers: the item's
// blocking condition must hold at the source before the transition is taken.
class BlockingSuccessorFilter : public SuccessorFilter {
public:
    // Null answers true. A blocking condition that holds nowhere in the zone recycles
    // the state and answers false; otherwise as the plain successor computation.
    bool put(storage::Successor* item) override;
};

pipeline::Connectable* createBlockingSuccessorFilter(FilterConfiguration& registry);
