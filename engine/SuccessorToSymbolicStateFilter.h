#pragma once

#include "pipeline/Filter.h"
#include "storage/Successor.h"

class SymbolicState;

// Turns successors back into states: the transition and the blocking condition are
// dropped, the state goes on.
class SuccessorToSymbolicStateFilter : public pipeline::AbstractFilter<storage::Successor, SymbolicState> {
public:
    // Answers the sink's answer; null (an end marker, no state) answers true.
    bool put(storage::Successor* item) override;
};
