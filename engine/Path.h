#pragma once
// A rebuilt diagnostic trace: a chain of nodes, each holding a symbolic state and the
// transition that led into it. Nodes are built from the last one backwards (each
// holds its predecessor); writers link them forwards with linkSuccessors.

#include "base/Object.h"
#include "runtime/Expression.h"

class Edge;
class SymbolicState;

class Path : public base::Object {
public:
    // Takes over the pooled state; the transition is interned and not owned.
    Path(base::ObjectRef<Path> predecessor, Edge* const* transition, SymbolicState* state);
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    // Gives the state back to its pool and releases the predecessors that nothing
    // else holds, one after the other, so long traces do not deepen the stack.
    ~Path() override;

    // Sets every predecessor's successor link along the chain ending at `last` and
    // answers the first node.
    static Path* linkSuccessors(Path* last);

    base::ObjectRef<Path> predecessor;
    Path* successor = nullptr; // not counted: the successor holds this node
    Edge* const* transition;
    ExpressionRef extraConstraint;
    SymbolicState* state;
    double delay = 0.0;
};

using PathRef = base::ObjectRef<Path>;
