#pragma once
// The stepping commands hold pooled states across calls that may throw.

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
