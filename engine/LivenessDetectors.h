#pragma once
// Witnesses of the liveness search that end in one state: a deadlock (part of the
// zone can neither act nor let time pass out of the zone) and unbounded time. Both
// send (i, i), i being the state's trace number; the state stays the caller's.

#include "engine/DFSStack.h"
#include "engine/DeadlockHelper.h"
#include "engine/FilterConfiguration.h"
#include "pipeline/CompoundFilter.h"
#include "storage/Successor.h"
#include "zones/Federation.h"

class DeadlockDetector : public pipeline::CompoundFilter<storage::Successor, liveness::Witness> {
public:
    explicit DeadlockDetector(FilterConfiguration& configuration);

    // Always true; sends the pair when the state is deadlocked.
    bool put(storage::Successor* item) override;
    bool isDeadlocked(SymbolicState* state);

private:
    bool subtractEnabled(dbm::fed_t* enabled);

    DeadlockHelper* helper;
    dbm::fed_t working;
};

class UnboundednessDetector : public pipeline::AbstractFilter<storage::Successor, liveness::Witness> {
public:
    void setProperty(const char* key, void* value) override;
    // Always true; sends the pair when time can pass for ever in the state's zone.
    bool put(storage::Successor* item) override;

private:
    base::ObjectRef<System> system;
};
