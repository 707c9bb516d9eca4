#pragma once
// The idle symbolic states of one System. States are made and dropped for every
// successor, so they are handed back here and handed out again, most recently
// recycled first, with their location arrays, vectors and zones still allocated.

#include <deque>

class SymbolicState;

class SymbolicStatePool {
public:
    SymbolicStatePool() = default;
    SymbolicStatePool(const SymbolicStatePool&) = delete;
    SymbolicStatePool& operator=(const SymbolicStatePool&) = delete;
    // Destroys the states still held.
    ~SymbolicStatePool();

    bool empty() const { return states.empty(); }
    std::size_t size() const { return states.size(); }
    void push(SymbolicState* state) { states.push_back(state); }
    // The most recently pushed state; the pool must not be empty.
    SymbolicState* pop() {
        SymbolicState* state = states.back();
        states.pop_back();
        return state;
    }
    // Destroys every held state.
    void clear();

private:
    std::deque<SymbolicState*> states;
};
