/*
 * Keeps one exact double per clock and checks each clock constraint against those values instead
 * of narrowing a zone, so a constraint either holds or fails and nothing is changed. Delay scans
 * are only logged by name, in call order, for tests to inspect.
 */
#pragma once
// A discrete state with exact clock values, standing in for the concrete and symbolic
// states in tests of what the discrete part and the variables do.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/DiscreteState.h"
#include "runtime/System.h"

class TestState : public DiscreteState {
public:
    explicit TestState(System* system, std::size_t clockCount = 4) : DiscreteState(system), clocks(clockCount, 0.0) {}

    // Stops at the first constraint that fails and returns false; an empty array returns true.
    bool constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) override {
        for (uint64_t k = 0; k < count; ++k)
            if (!constrain(constraints[k].i, constraints[k].j, constraints[k].bound))
                return false;
        return true;
    }
    bool constrainDouble(uint32_t i, uint32_t j, double bound, bool strict) override {
        // at() throws std::out_of_range for a clock index past the vector, which has clockCount
        // entries (four unless given).
        const double difference = clocks.at(i) - clocks.at(j);
        return strict ? difference < bound : difference <= bound;
    }
    // The raw bound keeps the limit in the upper bits and strictness in the lowest bit, a clear
    // low bit meaning strict: a raw 7 is the bound 3 with <=, a raw 6 the bound 3 with <.
    bool constrain(uint32_t i, uint32_t j, int32_t rawBound) override {
        return constrainDouble(i, j, rawBound >> 1, (rawBound & 1) == 0);
    }
    void resetClock(uint32_t clock, int32_t value) override { clocks.at(clock) = value; }
    void copyClock(uint32_t clock, uint32_t source) override { clocks.at(clock) = clocks.at(source); }
    void setClockValue(uint32_t clock, double value, Mavo::source_range_t) override { clocks.at(clock) = value; }
    void getClockValue(uint32_t clock, double& value, Mavo::source_range_t) override { value = clocks.at(clock); }

    void beginDelayScan() override { scans.push_back("begin"); }
    void endDelayScan() override { scans.push_back("end"); }

    std::vector<double> clocks;
    std::vector<std::string> scans;
};
