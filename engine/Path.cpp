/*
 * Constructs trace nodes, releases a node's state and its unshared predecessors without recursion,
 * and links a finished chain forwards.
 */
#include "engine/Path.h"

#include "runtime/SymbolicState.h"

#include <utility>

Path::Path(PathRef predecessor, Edge* const* transition, SymbolicState* state)
    : predecessor(std::move(predecessor)), transition(transition), state(state)
{
}

Path::~Path()
{
    if (state != nullptr)
        state->recycle();
    PathRef chain = std::move(predecessor);
    // A count of one means only this chain holds the node, so dropping it frees it here.
    while (chain && chain->refCount() == 1) {
        PathRef next = std::move(chain->predecessor);
        chain = std::move(next);
    }
}

Path* Path::linkSuccessors(Path* last)
{
    Path* node = last;
    while (node != nullptr && node->predecessor) {
        node->predecessor->successor = node;
        node = node->predecessor.get();
    }
    return node;
}
