#pragma once
// Evaluates an invariant, guard, goal or stop condition on a concrete state whose
// clocks run at given rates, and answers for which delays it holds: each clock
// constraint that reaches the decorator narrows a window [lower, upper] of delays and
// tells whether it holds at delay 0. Single raw constraints (the clock tests of byte
// code) are accepted unchanged, so a guard's integer part can be asked of an edge that
// only becomes enabled later. Everything else reads the wrapped state.

#include <cstdint>
#include <limits>

#include "runtime/ConcreteState.h"
#include "runtime/StateDecorator.h"

class CSDecorator : public StateDecorator {
public:
    // A bound counts as reached within this distance, and a crossing this close to 0
    // counts as now.
    static constexpr double tolerance = 1e-14;
    // How far a strict bound of a single clock moves the window end inwards.
    static constexpr double strictShift = 1e-9;

    // rates: one per valuation entry, not owned.
    CSDecorator(ConcreteState* state, const double* rates) : StateDecorator(state), state(state), rates(rates) {}

    bool constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) override;
    bool constrainDouble(uint32_t i, uint32_t j, double bound, bool strict) override;
    bool constrain(uint32_t, uint32_t, int32_t) override { return true; }

    // The window [-1, +infinity] again, boundary clear.
    void reset() {
        boundary = false;
        lower = -1.0;
        upper = std::numeric_limits<double>::infinity();
    }

    bool boundary = false;
    double lower = -1.0;
    double upper = std::numeric_limits<double>::infinity();

private:
    ConcreteState* state;  // not owned
    const double* rates;   // not owned
};
