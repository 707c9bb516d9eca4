#pragma once

#include <cstdint>

#include "pipeline/Filter.h"
#include "storage/Successor.h"

class FilterConfiguration;

namespace pipeline {
class Connectable;
}

// Lets time pass in a successor's zone, unless urgency forbids it, and keeps the
// successor only where the invariants of its locations hold.
class DelayFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    // "verifier:ACTIVEPROC": one byte per process, null selects all; other keys are
    // ignored.
    void setProperty(const char* key, void* value) override;
    // Forwards the same item and answers the sink's answer, or recycles the state and
    // answers false when the invariants leave nothing of the zone. The state is
    // recycled before an evaluation error leaves. Null answers true.
    bool put(storage::Successor* item) override;

private:
    const uint8_t* activeProcesses = nullptr;
};

pipeline::Connectable* createDelayFilter(FilterConfiguration& registry);
