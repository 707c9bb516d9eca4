#pragma once
// The delay stages of the liveness search: time passes, but a state keeps only the
// valuations reached while the search predicate held throughout, so that every
// witness is a run on which the predicate holds.

#include "pipeline/Filter.h"
#include "runtime/Expression.h"
#include "storage/Successor.h"

// Exact for any predicate: zone by zone, the part of the future where the predicate
// holds, less what is reached only through valuations where it fails.
class RestrictedDelayFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    // "verifier:EXPRESSION": the predicate (and its negation).
    void setProperty(const char* key, void* value) override;
    // The downstream answer, or false with the state back in its pool when nothing
    // of it is left. Null answers true.
    bool put(storage::Successor* item) override;

private:
    ExpressionRef predicate;
    ExpressionRef negation;
};

// Exact when the predicate's clock part is one convex zone.
class ConvexDelayFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    void setProperty(const char* key, void* value) override;
    bool put(storage::Successor* item) override;

private:
    ExpressionRef predicate;
};
