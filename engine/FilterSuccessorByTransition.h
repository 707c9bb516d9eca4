#pragma once

#include "pipeline/Filter.h"
#include "storage/Successor.h"

class Edge;

// Lets only the successor along one given transition through: trace rebuilding uses it
// to follow a recorded step.
class FilterSuccessorByTransition : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    FilterSuccessorByTransition();

    // The wanted transition, interned here; the caller's array may go afterwards.
    void setTransition(Edge* const* transition);
    Edge* const* getTransition() const { return wanted; }

    // Null answers false. A successor along another transition is recycled (false).
    bool put(storage::Successor* item) override;

private:
    Edge* const* wanted;
};
