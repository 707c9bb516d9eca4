#pragma once

#include "pipeline/Filter.h"
#include "storage/Successor.h"

class Edge;
class FilterConfiguration;

namespace pipeline {
class Connectable;
}

// Gives every transition of a source state a state of its own while copying the state
// one time fewer than it has transitions: each transition is held back until the next
// one arrives, and the last takes the source state itself. Behind the transition
// enumeration, whose items all carry the one source state and whose transition buffer
// is overwritten item by item.
class LazyCopyFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    LazyCopyFilter();

    // A null item is passed on. A transition forwards the one held back with a copy of
    // the state and is itself held back (interned). The closing item (empty transition)
    // forwards the held transition with the state itself and then the end marker, or
    // recycles the state when it had no transition. Answers true: downstream answers
    // are not passed back.
    bool put(storage::Successor* item) override;

private:
    Edge* const* pending;
};

pipeline::Connectable* createLazyCopyFilter(FilterConfiguration& registry);
