#pragma once
// A state for running byte code in tests. As a concrete state it keeps exact clock
// values; as a symbolic one it refuses clock values as a symbolic state does and records
// the clock constraints it is given, answering them with a preset result.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/CannotEvaluateExpression.h"
#include "runtime/DiscreteState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

class TestState : public DiscreteState {
public:
    enum Kind { Concrete, Symbolic };

    TestState(System* system, Kind kind, std::size_t clockCount = 4)
        : DiscreteState(system), kind(kind), clocks(clockCount, 0.0)
    {
    }

    bool constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) override
    {
        for (uint64_t k = 0; k < count; ++k)
            if (!constrain(constraints[k].i, constraints[k].j, constraints[k].bound))
                return false;
        return true;
    }
    bool constrainDouble(uint32_t i, uint32_t j, double bound, bool strict) override
    {
        const double difference = clocks.at(i) - clocks.at(j);
        return strict ? difference < bound : difference <= bound;
    }
    bool constrain(uint32_t i, uint32_t j, int32_t rawBound) override
    {
        constraints.emplace_back(i, j, rawBound);
        if (kind == Symbolic)
            return constrainAnswer;
        return constrainDouble(i, j, rawBound >> 1, (rawBound & 1) == 0);
    }
    void resetClock(uint32_t clock, int32_t value) override { clocks.at(clock) = value; }
    void copyClock(uint32_t clock, uint32_t source) override { clocks.at(clock) = clocks.at(source); }
    void setClockValue(uint32_t clock, double value, Mavo::source_range_t range) override
    {
        if (kind == Symbolic)
            refuse(clock, " <- double", range);
        clocks.at(clock) = value;
    }
    void getClockValue(uint32_t clock, double& value, Mavo::source_range_t range) override
    {
        if (kind == Symbolic)
            refuse(clock, " -> double", range);
        value = clocks.at(clock);
    }
    // The machine only tells concrete from symbolic states by this pointer and never
    // follows it, so the test state stands in for the concrete part itself.
    ConcreteState* getConcreteState() override
    {
        return kind == Concrete ? reinterpret_cast<ConcreteState*>(this) : nullptr;
    }

    Kind kind;
    std::vector<double> clocks;
    std::vector<std::tuple<uint32_t, uint32_t, int32_t>> constraints;
    bool constrainAnswer = true;

private:
    [[noreturn]] void refuse(uint32_t clock, const char* direction, Mavo::source_range_t range)
    {
        const std::string name = system->clockVariable(clock)->getName();
        throw CannotEvaluateExpression("SymbolicState: clock: " + name + direction, range.start, range.end, -1, name);
    }
};
