#pragma once
// The first stage of every symbolic successor chain: lists the transitions that the
// discrete part of a state enables (internal edges, binary pairs, broadcasts; the
// multi-way variant for models with multi-way synchronisation), one item each, then
// the closing item that hands the state downstream. Only integer guards are tested;
// clock guards, updates and invariants belong to the stages behind.

#include <cstdint>
#include <memory>

#include "base/Object.h"
#include "engine/Transition.h"
#include "pipeline/Filter.h"

class Edge;
class FilterConfiguration;
class Process;
class SymbolicState;
class System;

class TransitionFilter : public pipeline::AbstractFilter<SymbolicState, storage::Successor> {
public:
    TransitionFilter();
    ~TransitionFilter() override;
    TransitionFilter(const TransitionFilter&) = delete;
    TransitionFilter& operator=(const TransitionFilter&) = delete;

    // Sizes every list for the current System, once: enumeration then only resets them.
    void connect() override;
    // "verifier:SYSTEM" (null releases it); every other key is ignored.
    void setProperty(const char* key, void* value) override;
    // Emits every enabled transition with the state itself and the filter's buffer,
    // then the closing item; answers the answer to the closing item. Every exception
    // leaves the state back in the pool, except one raised downstream by the closing
    // item, which already handed the state over.
    bool put(SymbolicState* state) override;

    // Asked with the synchronisation value of every edge whose integer guard holds; a
    // false answer drops the edge.
    virtual bool acceptsSync(int32_t sync);

protected:
    // Sender lists of channels 1..n, laid out one after the other in the edge store;
    // begin[c + 1] is where list c must stop.
    struct ChannelLists {
        std::unique_ptr<Edge**[]> begin;
        std::unique_ptr<Edge**[]> end;
        void reset(uint32_t channels);
        void append(int32_t channel, Edge* edge);
        bool empty(int32_t channel) const { return begin[channel] == end[channel]; }
    };

    // Frees the arrays and takes the counts of the current System; false without one.
    bool resetSizes();
    // Lays out consecutive lists of the given per-channel sizes from `at` on.
    Edge** layOut(ChannelLists& lists, const uint64_t* sizes, Edge** at);
    // The current location's process of a static slot, null when the slot is empty.
    Process* processAt(uint32_t slot) const;
    // Writes the single edge and passes it on.
    void emitAlone(SymbolicState* state, Edge* edge);
    void emit(SymbolicState* state);
    // Raises the overflow error for that channel and state.
    [[noreturn]] static void overflow(SymbolicState* state, int32_t channel);
    // Product of counts[which[i]] for i < n; the overflow error when it leaves 32 bits.
    static uint32_t combinations(SymbolicState* state, int32_t channel, const uint32_t* counts,
                                 const uint32_t* which, uint32_t n);

    base::ObjectRef<System> system;
    uint32_t processCount = 0;
    uint32_t channelCount = 0;
    uint64_t receiverCapacity = 0;
    std::unique_ptr<Edge*[]> edgeStore;
    ChannelLists senders;
    ChannelLists receivers;
    std::unique_ptr<Edge*[]> buffer;
    // Kept from one state to the next: the broadcast table (processes x receiver
    // capacity) and one counter per process.
    std::unique_ptr<Edge*[]> table;
    std::unique_ptr<uint32_t[]> counters;

private:
    // Sends one item per enabled transition; the multi-way variant enumerates its own.
    virtual void enumerate(SymbolicState* state);
    void pairBinary(SymbolicState* state, int32_t channel, bool committed);
    void combineBroadcast(SymbolicState* state, int32_t channel, bool committed);
};

// Multi-way synchronisation: on a channel that at least two processes declare as
// multi-way, every declaring process takes part with one enabled edge; every other
// edge whose integer guard holds is a transition of its own.
class CSPTransitionFilter : public TransitionFilter {
public:
    void connect() override;

private:
    bool isMultiWay(int32_t channel) const
    {
        return (multiWay[static_cast<uint32_t>(channel) / 32] >> (static_cast<uint32_t>(channel) % 32) & 1) != 0;
    }
    void enumerate(SymbolicState* state) override;
    void combineMultiWay(SymbolicState* state, int32_t channel, bool committed);

    std::unique_ptr<uint32_t[]> multiWay;  // bit c: channel c
    // Per process, where its edges start in the list of the channel at hand.
    std::unique_ptr<Edge**[]> starts;
};

pipeline::Connectable* createTransitionFilter(FilterConfiguration& registry);
pipeline::Connectable* createCSPTransitionFilter(FilterConfiguration& registry);
