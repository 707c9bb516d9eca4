#pragma once
// What the stepping commands share when they borrow stages from the model checker's
// registry and hold pooled states across calls that may throw.

#include "engine/FilterConfiguration.h"
#include "runtime/SymbolicState.h"

#include <utility>

// Gives a pooled state back when the scope ends, unless it was handed over.
class PooledState {
public:
    explicit PooledState(SymbolicState* state) : state(state) {}
    ~PooledState()
    {
        if (state != nullptr)
            state->recycle();
    }
    PooledState(const PooledState&) = delete;
    PooledState& operator=(const PooledState&) = delete;
    SymbolicState* get() const { return state; }
    SymbolicState* release() { return std::exchange(state, nullptr); }

private:
    SymbolicState* state;
};

// A stage of the registry when it is of the wanted kind; any other is deleted.
template <typename Stage>
Stage* stageOfKind(FilterConfiguration& registry, const char* name)
{
    pipeline::Connectable* made = registry.create(name);
    auto* stage = dynamic_cast<Stage*>(made);
    if (stage == nullptr)
        delete made;
    return stage;
}
