#pragma once
// The delays for which clock constraints hold on a concrete state. Expressions
// evaluated on the collector read the wrapped state as usual, but a clock constraint
// they apply is not tested against a zone: it narrows a window [lower, upper] of
// delays, measured from the current clock values with every clock running at rate 1.
// The concrete state line uses it to learn how long a state may still wait.

#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/PublicState.h"

class GuardCollector : public PublicState {
public:
    // The state is not owned and never changed.
    explicit GuardCollector(ConcreteState* state) : state(state) {}

    std::vector<int32_t>& getIntValues() override;
    const std::vector<int32_t>& getIntValues() const override;
    std::vector<double>& getFPValues() override;
    const std::vector<double>& getFPValues() const override;
    std::vector<int32_t>& getMetaValues() override;
    const std::vector<int32_t>& getMetaValues() const override;

    // Narrow the window; false when it is empty or a constraint that does not move
    // with time is violated already (the rest of a list is then not applied).
    bool constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) override;
    bool constrainDouble(uint32_t i, uint32_t j, double bound, bool strict) override;
    // A single raw constraint is taken as satisfied: the window stays.
    bool constrain(uint32_t, uint32_t, int32_t) override { return true; }
    void resetClock(uint32_t, int32_t) override {}
    void copyClock(uint32_t, uint32_t) override {}
    Location* getLocation(uint32_t slot) const override;
    System* getSystem() const override;
    void setClockValue(uint32_t, double, Mavo::source_range_t) override {}
    void getClockValue(uint32_t clock, double& value, Mavo::source_range_t range) override;
    SymbolicState* getSymbolicState() override { return nullptr; }
    ConcreteState* getConcreteState() override { return state; }
    int getExtraProcessCount() const override { return 0; }
    void beginDelayScan() override {}
    void endDelayScan() override {}

    // True when the window is not empty.
    bool windowOpen() const;

    ConcreteState* const state;
    double lower = 0.0;
    double upper = std::numeric_limits<double>::max();
    bool lowerStrict = false;
    bool upperStrict = true;

private:
    // False when the constraint is violated now and waiting cannot mend it.
    bool apply(uint32_t i, uint32_t j, double bound, bool strict);
};
