/*
 * Tests CSDecorator, which wraps a concrete state together with one rate per clock. It turns clock
 * constraints into a window of delays [lower, upper] counted from now, reports whether each
 * constraint holds at the current valuation, and flags a clock that sits on a bound. The
 * parameterised cases vary clock values, rates and constraints and check the window, the result
 * and the flag. The remaining tests cover floating-point bounds, single raw constraints that pass
 * unchanged, and variable reads forwarded to the wrapped state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "SmcTestSystem.h"
#include "smc/CSDecorator.h"

namespace {

using namespace smctest;

constexpr double inf = std::numeric_limits<double>::infinity();

// One case: x and y start at the given values and run at rx and ry. holds is the expected result
// of constrainAll, lower and upper are the expected window, and boundary is the expected on-bound
// flag. A lower of -1 is expected wherever no later start is found.
struct WindowCase {
    const char* name;
    double x, y;    // clock values
    double rx, ry;  // rates
    std::vector<dbm::DbmConstraint> constraints;
    bool holds;
    double lower, upper;
    bool boundary;
};

class CSDecoratorWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CSDecoratorWindow, NarrowsTheDelayWindowAndTellsWhetherTheConstraintHoldsNow) {
    const WindowCase& c = GetParam();
    TestSystem model;
    model.process("P", {"A"});
    model.finish();
    auto state = model.initialState();
    state->getValuation()[1] = c.x;
    state->getValuation()[2] = c.y;
    // Index 0 is the reference clock and always runs at rate 1; indices 1 and 2 are x and y.
    const double rates[] = {1.0, c.rx, c.ry};
    CSDecorator window(state.get(), rates);
    EXPECT_EQ(window.constrainAll(c.constraints.data(), c.constraints.size()), c.holds);
    EXPECT_NEAR(window.lower, c.lower, 1e-15);
    // An unbounded window must be positive infinity, so it is tested apart from the near-equality
    // used for finite ends.
    if (std::isinf(c.upper)) {
        EXPECT_TRUE(std::isinf(window.upper) && window.upper > 0) << window.upper;
    } else {
        EXPECT_NEAR(window.upper, c.upper, 1e-15);
    }
    EXPECT_EQ(window.boundary, c.boundary);
    // The clocks are read, never changed.
    EXPECT_EQ(state->getValuation()[1], c.x);
}

// Worked cases: x = 3 with x <= 5 at rate 1 closes the window after 2, and at rate 2 after (5 - 3)
// / 2 = 1. At rate 0 it never closes. A strict bound pulls the end in by 1e-9. x >= 4 from 3 opens
// after 1. For y - x <= 1 with y = 3 and x = 1, the difference 2 falls at rate 1 - 2 = -1 and
// meets the bound after 1. In a conjunction the window is the tightest end over all constraints.
INSTANTIATE_TEST_SUITE_P(
    Cases, CSDecoratorWindow,
    ::testing::Values(
        WindowCase{"UpperRate1", 3, 0, 1, 1, {upperBound(1, 5)}, true, -1, 2, false},
        WindowCase{"UpperRate2", 3, 0, 2, 1, {upperBound(1, 5)}, true, -1, 1, false},
        WindowCase{"UpperRate0", 3, 0, 0, 1, {upperBound(1, 5)}, true, -1, inf, false},
        WindowCase{"UpperReachedWithinTolerance", 5 + 1e-15, 0, 1, 1, {upperBound(1, 5)}, true, -1, inf, true},
        WindowCase{"UpperStrict", 3, 0, 1, 1, {upperBound(1, 5, true)}, true, -1, 2 - 1e-9, false},
        WindowCase{"UpperViolated", 6, 0, 1, 1, {upperBound(1, 5)}, false, -1, inf, false},
        WindowCase{"UpperFallingBelowLater", 7, 0, -1, 1, {upperBound(1, 5)}, false, 2, inf, false},
        WindowCase{"UpperFallingStaysBelow", 3, 0, -1, 1, {upperBound(1, 5)}, true, -1, inf, false},
        WindowCase{"LowerReachedLater", 3, 0, 1, 1, {lowerBound(1, 4)}, false, 1, inf, false},
        WindowCase{"LowerStrictReachedLater", 3, 0, 1, 1, {lowerBound(1, 4, true)}, false, 1 + 1e-9, inf, false},
        WindowCase{"LowerNeverReachedAtRate0", 3, 0, 0, 1, {lowerBound(1, 4)}, false, -1, inf, false},
        WindowCase{"LowerHoldsRising", 5, 0, 1, 1, {lowerBound(1, 4)}, true, -1, inf, false},
        WindowCase{"LowerLeftWhenFalling", 6, 0, -1, 1, {lowerBound(1, 4)}, true, -1, 2, false},
        WindowCase{"LowerAtBoundFalling", 4, 0, -1, 1, {lowerBound(1, 4)}, true, -1, inf, true},
        WindowCase{"DifferenceViolatedNowMeetsLater", 1, 3, 2, 1, {bound(2, 1, 1)}, false, 1, inf, false},
        WindowCase{"StrictDifferenceHasNoShift", 1, 3, 2, 1, {bound(2, 1, 1, true)}, false, 1, inf, false},
        WindowCase{"DifferenceHoldsUntilItIsMet", 1, 0, 2, 1, {bound(1, 2, 2)}, true, -1, 1, false},
        WindowCase{"DifferenceWithoutSlope", 1, 3, 1, 1, {bound(2, 1, 1)}, false, -1, inf, false},
        WindowCase{"ConjunctionStopsAtItsFirstFalseConstraint", 3, 0, 1, 1,
                   {lowerBound(1, 4), upperBound(1, 2), lowerBound(2, 7)}, false, 1, inf, false},
        WindowCase{"ConjunctionNarrowsByEveryConstraint", 3, 1, 1, 1,
                   {upperBound(1, 5), upperBound(2, 2), lowerBound(1, 1)}, true, -1, 1, false}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// From x = 1, x <= 2.5 holds and closes the window after 1.5. The second call encodes x >= 1.25 as
// 0 - x <= -1.25; it is false now and opens the window after 0.25.
TEST(CSDecorator, AFloatingPointBoundGoesThroughTheSameRules) {
    TestSystem model;
    model.process("P", {"A"});
    model.finish();
    auto state = model.initialState();
    state->getValuation()[1] = 1.0;
    const double rates[] = {1.0, 1.0, 1.0};
    CSDecorator window(state.get(), rates);
    EXPECT_TRUE(window.constrainDouble(1, 0, 2.5, false));
    EXPECT_DOUBLE_EQ(window.upper, 1.5);
    EXPECT_FALSE(window.constrainDouble(0, 1, -1.25, false));
    EXPECT_DOUBLE_EQ(window.lower, 0.25);
}

TEST(CSDecorator, SingleRawConstraintsAreAcceptedUnchanged) {
    TestSystem model;
    model.process("P", {"A"});
    model.finish();
    auto state = model.initialState();
    const double rates[] = {1.0, 1.0, 1.0};
    CSDecorator window(state.get(), rates);
    // x >= 4 is false at x = 0, yet the byte code's single test passes.
    EXPECT_TRUE(window.constrain(0, 1, dbm::rawBound(-4, false)));
    // The window stays at its initial lower end of -1 and the flag stays clear, so a raw
    // constraint does not narrow anything.
    EXPECT_EQ(window.lower, -1.0);
    EXPECT_FALSE(window.boundary);
}

// A variable read through the decorator returns the value set on the state it wraps.
TEST(CSDecorator, VariablesAreReadFromTheWrappedState) {
    TestSystem model;
    model.process("P", {"A"});
    model.finish();
    auto state = model.initialState();
    model.n->setValue(state.get(), 42);
    const double rates[] = {1.0, 1.0, 1.0};
    CSDecorator window(state.get(), rates);
    EXPECT_EQ(model.n->getValue(&window), 42);
}

} // namespace
