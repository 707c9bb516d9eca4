#pragma once

#include "pipeline/Filter.h"
#include "storage/Successor.h"

class FilterConfiguration;

namespace pipeline {
class Connectable;
}

// The point of a chain where a successor's zone is brought into its canonical form
// before it is stored. Zones are kept closed by every operation, so nothing is left
// to do but the state's consistency hook.
class CanonizeZoneFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    // Forwards the item and answers the sink's answer; null answers true.
    bool put(storage::Successor* item) override;
};

pipeline::Connectable* createCanonizeZoneFilter(FilterConfiguration& registry);
