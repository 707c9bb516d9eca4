#pragma once
// The factories of the registry's "passed-waiting-list" entry: the list by the state
// representation, the search order, the model's progress measures and the trace
// kind that the registry's context holds, with its waiting order.

#include "engine/FilterConfiguration.h"

#include <cstdint>

enum class PassedWaitingListKind { CSS, CSSSweepLine, ConvexHull, ConvexHullSweepLine, BitState };

struct PassedWaitingListChoice {
    PassedWaitingListKind kind;
    int32_t stateOrder; // 0 queue, 1 stack, 2 priority
};

// Throws Bug "Order not supported" for a search order outside 0..5 and Bug
// "Representation not supported" for a representation outside 0..3.
PassedWaitingListChoice choosePassedWaitingList(const FilterConfiguration::Context& context);

// A new list as chosen above, already sent its waiting order.
pipeline::Connectable* createPassedWaitingList(FilterConfiguration& registry);
