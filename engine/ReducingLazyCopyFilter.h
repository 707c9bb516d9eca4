#pragma once

#include "pipeline/Filter.h"
#include "storage/Successor.h"

class Edge;

// The lazy copy stage with an end marker behind every successor (and one before the
// first), so that every successor downstream forms a batch of its own.
class ReducingLazyCopyFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    ReducingLazyCopyFilter();

    // As the lazy copy stage, and an end marker after each transition held back. A
    // null item needs no marker of its own here: it is answered with true.
    bool put(storage::Successor* item) override;

private:
    Edge* const* pending;
};
