#pragma once
// Waiting orders: which waiting entry a passed-waiting list hands out next. An order
// holds only the list's references to stored entries, never states; the state is
// shown to push only so that a priority can be computed from it. An order is an
// inner stage of its list, so keys broadcast through the list reach it.

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>

#include "pipeline/Connectable.h"
#include "storage/ConfigurationKeys.h"

class SymbolicState;

namespace storage {

// An int32 function of a state, as sent with "verifier:PRIORITYFUNCTION" and
// "verifier:PRUNING": the key's value is the function itself.
using StateFunction = int32_t (*)(SymbolicState*);

inline StateFunction stateFunctionOf(void* value)
{
    return reinterpret_cast<StateFunction>(value);
}

inline void* keyValueOf(StateFunction function)
{
    return reinterpret_cast<void*>(function);
}

template <typename T>
class StateOrder : public pipeline::Connectable {
public:
    // The state belongs to the caller and may be recycled once push returns; an order
    // whose usesState is false accepts null.
    virtual void push(SymbolicState* state, const T& item) = 0;
    // False, with out unchanged, when the order is empty.
    virtual bool pop(T& out) = 0;
    virtual int64_t size() const = 0;
    // A new empty order of the same kind, without any setting received by this one.
    virtual StateOrder* clone() const = 0;
    // Whether push looks at the state; lists skip making a state for orders that do not.
    virtual bool usesState() const { return false; }
};

// First in, first out: breadth-first search.
template <typename T>
class QueueOrder : public StateOrder<T> {
public:
    void push(SymbolicState*, const T& item) override { items.push_back(item); }
    bool pop(T& out) override
    {
        if (items.empty())
            return false;
        out = items.front();
        items.pop_front();
        return true;
    }
    int64_t size() const override { return static_cast<int64_t>(items.size()); }
    StateOrder<T>* clone() const override { return new QueueOrder; }

private:
    std::deque<T> items;
};

// Last in, first out: depth-first search.
template <typename T>
class StackOrder : public StateOrder<T> {
public:
    void push(SymbolicState*, const T& item) override { items.push_back(item); }
    bool pop(T& out) override
    {
        if (items.empty())
            return false;
        out = items.back();
        items.pop_back();
        return true;
    }
    int64_t size() const override { return static_cast<int64_t>(items.size()); }
    StateOrder<T>* clone() const override { return new StackOrder; }

private:
    std::deque<T> items;
};

// Smallest priority first; within one priority the newest item first, or, with
// randomise on, each new item at the front or the back of its priority by the parity
// of the C generator. The priority is computed once, when the item is pushed.
template <typename T>
class PriorityOrder : public StateOrder<T> {
public:
    // A priority function must have been set before the first push.
    void push(SymbolicState* state, const T& item) override
    {
        // Without a function every item has priority 0 rather than a call through null.
        std::deque<T>& bucket = buckets[function ? function(state) : 0];
        if (randomise && (std::rand() & 1) != 0)
            bucket.push_back(item);
        else
            bucket.push_front(item);
        ++count;
    }
    bool pop(T& out) override
    {
        if (buckets.empty())
            return false;
        auto first = buckets.begin();
        out = first->second.front();
        first->second.pop_front();
        if (first->second.empty())
            buckets.erase(first);
        --count;
        return true;
    }
    int64_t size() const override { return count; }
    StateOrder<T>* clone() const override { return new PriorityOrder; }
    bool usesState() const override { return true; }

    void setProperty(const char* key, void* value) override
    {
        if (key == VERIFIER_RANDOMISE)
            randomise = value != nullptr;
        else if (key == VERIFIER_PRIORITYFUNCTION)
            function = stateFunctionOf(value);
    }

private:
    int64_t count = 0;
    // A bucket exists only while it holds items.
    std::map<int32_t, std::deque<T>> buckets;
    bool randomise = false;
    StateFunction function = nullptr;
};

// The order chosen by the value of "verifier:STATE_ORDER": 0 queue, 1 stack,
// 2 priority; null for any other value.
template <typename T>
StateOrder<T>* makeStateOrder(int32_t kind)
{
    switch (kind) {
    case 0:
        return new QueueOrder<T>;
    case 1:
        return new StackOrder<T>;
    case 2:
        return new PriorityOrder<T>;
    default:
        return nullptr;
    }
}

} // namespace storage
