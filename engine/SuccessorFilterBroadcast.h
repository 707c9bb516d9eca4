#pragma once
// The successor computation for models whose broadcast receivers have clock guards. A
// receiver takes part exactly where its guard holds, so one enumerated broadcast can
// split into several successors: the sender with the receivers whose guards hold in
// each part of the zone. Broadcasts are buffered until the end of the source state's
// transitions, because two broadcasts of one sender on one channel overlap where a
// receiver may or may not take part, and are reconciled then.

#include <cstdint>
#include <vector>

#include "base/Object.h"
#include "engine/SuccessorFilter.h"
#include "runtime/Expression.h"
#include "runtime/System.h"
#include "zones/Federation.h"

class Edge;

// One candidate successor of a buffered broadcast: the part of the zone where exactly
// these edges take part, and the condition under which the candidate is allowed.
class BroadcastHelper : public base::Object {
public:
    dbm::fed_t zone;
    std::vector<Edge*> edges; // sender first; no terminator
    ExpressionRef blocking;
};

class SuccessorFilterBroadcast : public SuccessorFilter {
public:
    SuccessorFilterBroadcast() = default;
    SuccessorFilterBroadcast(const SuccessorFilterBroadcast&) = delete;
    SuccessorFilterBroadcast& operator=(const SuccessorFilterBroadcast&) = delete;
    // Pending groups still own their states (a batch left by an exception upstream);
    // they go back to their pool.
    ~SuccessorFilterBroadcast() override;

    // Also "verifier:SYSTEM": the candidates' edge arrays are sized for its processes.
    void setProperty(const char* key, void* value) override;
    // Null or the empty transition: the buffered broadcasts are flushed (answer false).
    // A broadcast whose sender has receivers is buffered (answer true); every other
    // transition is computed at once as by the plain successor computation.
    bool put(storage::Successor* item) override;

private:
    bool isBroadcast(int32_t syncValue) const;
    // Makes the group of a broadcast with receivers; the item's state becomes the
    // group's state.
    void buffer(storage::Successor* item, int32_t channel);
    // Splits every candidate of the group being built on one further edge.
    void split(std::vector<BroadcastHelper*>& queue, Edge* edge, int32_t syncValue, SymbolicState* state);
    void splitInto(std::vector<BroadcastHelper*>& queue, Edge* edge, int32_t syncValue, SymbolicState* state);
    // Two groups of one channel describe one broadcast where their sender alone or
    // their shared receivers take part: each such valuation is given to one of them.
    void reconcile();
    void flush();
    // Releases every group and candidate; states still held go back to their pool.
    void releaseAll();
    BroadcastHelper* newHelper();
    void releaseHelper(BroadcastHelper* helper);

    std::vector<std::vector<BroadcastHelper*>> groups; // the first groupCount are pending
    std::vector<SymbolicState*> groupStates;
    std::vector<int32_t> groupChannels;
    std::size_t groupCount = 0;
    uint64_t edgeCapacity = 1;
    // Candidates are kept from one state to the next, so that buffering allocates only
    // while the buffers grow.
    std::vector<BroadcastHelper*> spareHelpers;
    std::vector<BroadcastHelper*> rebuilt;
    std::vector<Edge*> transition;
    base::ObjectRef<System> system;
};

pipeline::Connectable* createSuccessorFilterBroadcast(FilterConfiguration& registry);
