#pragma once
// The item that flows through the symbolic stages of a chain.

class SymbolicState;
class Edge;
class Expression;

namespace storage {

struct Successor {
    // The target state (the source state before the successor computation). Owned by
    // the stage that holds the item: it forwards it or recycles it.
    SymbolicState* state = nullptr;
    // The transition taken: a null-terminated array with one edge per process taking
    // part. Stages that keep it intern it first; the enumeration's own buffer is valid
    // only during the call. The empty transition for initial and closing items.
    Edge* const* transition = nullptr;
    // Must hold at the source valuation for the transition to be allowed; null when
    // there is no such condition. Not owned by the item: a stage that keeps it takes a
    // reference of its own.
    Expression* blocking = nullptr;
};

} // namespace storage
