#pragma once
// States with exact clock values: the states of concrete simulation and of the random
// runs of statistical checking. Clock constraints are tests on the values; a value
// a rounding error above a non-strict bound is put onto the bound, so that sums of
// delays do not make a guard that holds in exact arithmetic fail.
//
// A concrete state also knows which process objects of each dynamic template are live
// instances. Concrete states are not pooled: their owner deletes them.

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "runtime/DiscreteState.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "zones/ClockValuation.h"

// The instances of one dynamic template: processes below activeCount are live, in
// instance-number order, the ones after are idle objects kept for reuse; slots holds
// the process index of every live one.
struct DynamicTemplateRecord {
    uint64_t activeCount = 0;
    std::vector<ProcessRef> processes;
    std::vector<int32_t> slots;
};

class ConcreteState : public DiscreteState {
public:
    // Every clock 0, no dynamic-template records.
    explicit ConcreteState(System* system);
    // Independent of other: the records are copied when the System has dynamic
    // templates. Clock values are copied as far as both valuations reach.
    ConcreteState(const ConcreteState& other);
    ConcreteState& operator=(const ConcreteState&) = delete;
    ~ConcreteState() override;

    bool constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) override;
    bool constrainDouble(uint32_t i, uint32_t j, double bound, bool strict) override;
    bool constrain(uint32_t i, uint32_t j, int32_t rawBound) override;
    void resetClock(uint32_t clock, int32_t value) override { valuation[clock] = value; }
    void copyClock(uint32_t clock, uint32_t source) override { valuation[clock] = valuation[source]; }
    void setClockValue(uint32_t clock, double value, Mavo::source_range_t) override { valuation[clock] = value; }
    void getClockValue(uint32_t clock, double& value, Mavo::source_range_t) override { value = valuation[clock]; }
    SymbolicState* getSymbolicState() override { return nullptr; }
    ConcreteState* getConcreteState() override { return this; }
    // The state text, then "x=1.5 y=0" for every clock but the reference clock.
    std::ostream& print(std::ostream& out) override;

    ClockValuation& getValuation() { return valuation; }
    const ClockValuation& getValuation() const { return valuation; }

    // The records of the dynamic templates, by dynamic-template number; null when the
    // System has none.
    std::vector<DynamicTemplateRecord>* getInstances() const { return instances; }
    // Every instance ends: the start of a random run. Nothing without records.
    void resetDynamicInstances();
    // The live instance with that process index ends; the last live instance of its
    // template takes its instance number.
    void exitInstance(int32_t process);

private:
    // The initial state makes the records.
    friend class System;
    void releaseInstances();

    ClockValuation valuation;
    std::vector<DynamicTemplateRecord>* instances = nullptr;
    bool ownsInstances = false;
};

// A symbolic state that also carries exact clock values: the concrete state's
// successors computed with the symbolic machinery. Clock assignments act on both.
class CCSymbolicState : public SymbolicState {
public:
    // The concrete state's discrete part and values, and a zone in which every clock
    // is >= 0. Not from the pool.
    explicit CCSymbolicState(const ConcreteState& state);
    CCSymbolicState(const CCSymbolicState& other);
    ~CCSymbolicState() override;

    // A new copy, not from the pool.
    SymbolicState* clone() override;
    void resetClock(uint32_t clock, int32_t value) override;
    void copyClock(uint32_t clock, uint32_t source) override;
    void setClockValue(uint32_t clock, double value, Mavo::source_range_t) override { valuation[clock] = value; }
    void getClockValue(uint32_t clock, double& value, Mavo::source_range_t) override { value = valuation[clock]; }

    ClockValuation& getValuation() { return valuation; }
    const ClockValuation& getValuation() const { return valuation; }

private:
    ClockValuation valuation;
};
