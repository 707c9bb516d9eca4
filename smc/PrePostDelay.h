#pragma once
// The stage of a simulation's run chain between the delay stage and the recording of
// the point after the delay. An observed clock predicate can switch in the middle of
// a delay, while the run records one point per step; for every such predicate the
// stage finds the moments inside the delay at which it switches and records a point
// just before each (old value) and just after it (new value), so that the curve steps
// at the right time.

#include <cstdint>
#include <memory>
#include <vector>

#include "pipeline/Filter.h"
#include "runtime/ConcreteState.h"
#include "runtime/Expression.h"
#include "runtime/StateDecorator.h"
#include "smc/BoundClock.h"
#include "smc/CSDecorator.h"
#include "smc/ConcreteSuccessor.h"
#include "smc/SeriesStage.h"
#include "smc/records/SimulationTrajectories.h"

// Turns one evaluation of a predicate into the delay until it next switches: the
// clock constraints narrow the embedded window, and each delay scan offers the
// window's near end as a switching delay; the smallest positive one is kept.
class PCSDecorator : public StateDecorator {
public:
    // rates: one per valuation entry, not owned.
    PCSDecorator(ConcreteState* state, const double* rates) : StateDecorator(state), window(state, rates) {}

    bool constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) override {
        return window.constrainAll(constraints, count);
    }
    bool constrainDouble(uint32_t i, uint32_t j, double bound, bool strict) override {
        return window.constrainDouble(i, j, bound, strict);
    }
    bool constrain(uint32_t i, uint32_t j, int32_t rawBound) override { return window.constrain(i, j, rawBound); }
    void beginDelayScan() override { window.reset(); }
    void endDelayScan() override;

    CSDecorator window;
    // 0 or less: no switch found.
    double nextSwitch = 0.0;
};

// Marked observed predicates: a ValueClockExpr flagged time-dependent.
bool isClockPredicate(Expression* expression);

class PrePostDelay : public SeriesStage {
public:
    using SeriesStage::SeriesStage;

    // Records the switch points of the delay just taken, then passes the step on.
    bool put(ConcreteSuccessor* item) override;

private:
    void recordSwitches(SimulationSeries& series, LastPoint& last, ConcreteState& before, double end);

    std::vector<double> rates;  // per valuation entry, computed once per delay
    // The state after the latest switch: assigned from the state before the delay at
    // a series' first switch, then advanced in place. Kept, so that a switch
    // allocates nothing once the shape is known.
    std::unique_ptr<ConcreteState> after;
};
