#pragma once

#include "engine/TraceStore.h"
#include "pipeline/Filter.h"
#include "storage/Successor.h"

// Records every successor that the rest of the chain keeps: its transition and the
// entry of the state it came from, which becomes the state's trace number. Nothing
// downstream appends entries, so a refused successor's entry is the last one and is
// taken out again.
class TraceStoreFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    // "verifier:TRACESTORE" replaces the store (null allowed); other keys are ignored.
    void setProperty(const char* key, void* value) override;
    // Answers the sink's answer. Without a store the successor passes unrecorded.
    bool put(storage::Successor* item) override;

private:
    TraceStoreRef store;
};
