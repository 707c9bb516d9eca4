#pragma once

#include "pipeline/Filter.h"
#include "runtime/Expression.h"
#include "storage/Successor.h"

class FilterConfiguration;

namespace pipeline {
class Connectable;
}

// Passes on the successors whose state satisfies the query predicate.
class QueryFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    // "verifier:EXPRESSION" replaces the predicate (null allowed).
    void setProperty(const char* key, void* value) override;
    // A satisfying state is forwarded with the sink's answer; any other is recycled
    // (false). Evaluation may narrow the zone to where the predicate holds. Null
    // answers true.
    bool put(storage::Successor* item) override;

private:
    ExpressionRef predicate;
};

pipeline::Connectable* createQueryFilter(FilterConfiguration& registry);
