/*
 * Tests the pieces that turn a concrete state into one reply line: GuardCollector, which narrows
 * the window of delays for which clock constraints hold at the state's clock values;
 * writeDelayBound, which writes one end of such a window; and writeConcreteState, which writes
 * locations, values, clocks with their rates and the delay bound the invariants allow. States come
 * from ConcreteModel with clock values set directly, so each case picks its own valuation. Depth,
 * #time and #tau are shown to leave the line as it is without them.
 */
#include "ConcreteTestModel.h"

#include "base/Exceptions.h"
#include "runtime/SymbolicState.h"
#include "server/ConcreteStateLine.h"
#include "server/GuardCollector.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using servertest::ConcreteModel;

namespace {

// Two clocks and one location without an invariant, so only the constraints under test shape the
// window.
const char* const twoClocks = R"(
clock x, y;
process P() { state A; init A; }
system P;
)";

// Raw bounds: 2c + 1 for <= c, 2c for < c.
constexpr int32_t le(int32_t c) { return 2 * c + 1; }
// lt(5) is 10 and le(5) is 11, so the lowest bit marks a non-strict bound.
constexpr int32_t lt(int32_t c) { return 2 * c; }

// One collector run: the values of x and y, the raw constraints applied in order, the expected
// return value and the expected window of delays with the strictness of each end.
struct CollectorCase {
    const char* name;
    double x;
    double y;
    std::vector<dbm::DbmConstraint> constraints;
    bool result;
    double lower;
    bool lowerStrict;
    double upper;
    bool upperStrict;
};

} // namespace

TEST(GuardCollector, NarrowsItsWindowByEachConstraint)
{
    // The window starts at 0, non-strict, below and at the largest double, strict, above; every
    // failing case leaves that start.
    const double largest = std::numeric_limits<double>::max();
    const std::vector<CollectorCase> cases = {
        {"x <= 5 at 3.25", 3.25, 0, {{1, 0, le(5)}}, true, 0, false, 1.75, false},
        {"x < 5 at 3.25", 3.25, 0, {{1, 0, lt(5)}}, true, 0, false, 1.75, true},
        {"x >= 2 at 0.5", 0.5, 0, {{0, 1, le(-2)}}, true, 1.5, false, largest, true},
        {"x > 2 at 0.5", 0.5, 0, {{0, 1, lt(-2)}}, true, 1.5, true, largest, true},
        {"x < 3 at 3 fails at once", 3, 0, {{1, 0, lt(3)}}, false, 0, false, largest, true},
        {"x <= 5 then x < 5", 1, 0, {{1, 0, le(5)}, {1, 0, lt(5)}}, true, 0, false, 4, true},
        {"x < 5 then x <= 5", 1, 0, {{1, 0, lt(5)}, {1, 0, le(5)}}, true, 0, false, 4, true},
        {"equal non-strict limits", 0.5, 0, {{0, 1, le(-2)}, {1, 0, le(2)}}, true, 1.5, false, 1.5, false},
        {"equal limits, one strict", 0.5, 0, {{0, 1, le(-2)}, {1, 0, lt(2)}}, false, 1.5, false, 1.5, true},
        {"x - y <= 1 with x - y = 1.5", 2, 0.5, {{1, 2, le(1)}}, false, 0, false, largest, true},
        {"x - y <= 1 with x - y = 0.5", 1, 0.5, {{1, 2, le(1)}}, true, 0, false, largest, true},
        {"a violated constraint stops the list", 3, 0, {{1, 0, lt(3)}, {1, 0, le(5)}}, false, 0, false, largest,
         true},
    };
    ConcreteModel model(twoClocks);
    // Window ends are delays from the clock values: x <= 5 at 3.25 gives an upper end of 5 - 3.25
    // = 1.75 and x >= 2 at 0.5 a lower end of 1.5, while x - y does not change with delay and only
    // passes or fails.
    for (const CollectorCase& c : cases) {
        auto state = model.state({"A"}, {c.x, c.y});
        GuardCollector collector(state.get());
        EXPECT_EQ(collector.constrainAll(c.constraints.data(), c.constraints.size()), c.result) << c.name;
        EXPECT_EQ(collector.lower, c.lower) << c.name;
        EXPECT_EQ(collector.lowerStrict, c.lowerStrict) << c.name;
        EXPECT_EQ(collector.upper, c.upper) << c.name;
        EXPECT_EQ(collector.upperStrict, c.upperStrict) << c.name;
        // The collector reads the valuation but does not change it.
        EXPECT_EQ(state->getValuation()[1], c.x) << c.name;
    }
}

TEST(GuardCollector, TakesRealBoundsAndLeavesSingleRawConstraintsAlone)
{
    ConcreteModel model(twoClocks);
    auto state = model.state({"A"}, {1.0, 0.0});
    GuardCollector collector(state.get());
    // With x at 1 the raw bound below 0 still returns true and leaves the upper end at the largest
    // double.
    EXPECT_TRUE(collector.constrain(1, 0, lt(0)));
    EXPECT_EQ(collector.upper, std::numeric_limits<double>::max());
    // constrainDouble takes a real bound: x < 4.5 at 1 gives an upper end of 3.5, strict, and x <=
    // 0.5 at 1 is already past and fails.
    EXPECT_TRUE(collector.constrainDouble(1, 0, 4.5, true));
    EXPECT_EQ(collector.upper, 3.5);
    EXPECT_TRUE(collector.upperStrict);
    EXPECT_FALSE(collector.constrainDouble(1, 0, 0.5, false));
}

TEST(ConcreteStateLine, DelayBoundsHaveThreeForms)
{
    const struct {
        double value;
        bool strict;
        const char* text;
    } cases[] = {
        {std::numeric_limits<double>::infinity(), false, "inf 1 "},
        {DBL_MAX, false, "inf 1 "},
        {DBL_MIN, false, "-inf 1 "},
        {1.75, false, "1.750000 0 "},
        {2.5, true, "2.500000 1 "},
        {-1.0, false, "-1.000000 0 "},
    };
    // Infinity and DBL_MAX both read inf, DBL_MIN reads -inf, and any other value is printed with
    // six decimals followed by its strictness flag.
    for (const auto& c : cases) {
        std::ostringstream out;
        writeDelayBound(out, c.value, c.strict);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(ConcreteStateLine, ListsLocationsValuesClocksWithRatesAndTheDelayBound)
{
    ConcreteModel model(R"(
int n = 4;
clock x;
process P() {
  state Free, Le { x <= 5 }, Lt { x < 5 }, Busy;
  commit Busy;
  init Free;
}
system P;
)");
    // Busy is committed and allows no delay, written as 0 non-strict; Le and Lt give 5 - 3.25 =
    // 1.75, with the strictness of their invariants, and Free has no upper end.
    const struct {
        const char* location;
        double x;
        const char* line;
    } cases[] = {
        {"Free", 1.5, "1 0 3 4 0 0 0 1.500000 1 inf 1 "},
        {"Le", 3.25, "1 1 3 4 0 0 0 3.250000 1 1.750000 0 "},
        {"Lt", 3.25, "1 2 3 4 0 0 0 3.250000 1 1.750000 1 "},
        {"Busy", 3.25, "1 3 3 4 0 0 0 3.250000 1 0.000000 0 "},
    };
    for (const auto& c : cases) {
        auto state = model.state({c.location}, {c.x});
        std::ostringstream out;
        writeConcreteState(out, *state);
        EXPECT_EQ(out.str(), c.line) << c.location;
    }
}

TEST(ConcreteStateLine, LeavesOutHashMetaVariablesTimeAndTau)
{
    ConcreteModel model(R"(
clock x;
process P() { state A; init A; }
system P;
)");
    System& system = model.system();
    // The depth variable must not add a value to the line.
    system.addDepthVariable();
    auto state = model.state({"A"}, {2.0});
    std::ostringstream plain;
    writeConcreteState(plain, *state);
    EXPECT_EQ(plain.str(), "1 0 2 0 0 2.000000 1 inf 1 ");

    // A state made after addTime has a third clock, the time, which the line leaves out; the time
    // is removed again before the lines are compared.
    system.addTime();
    auto timed = model.state({"A"}, {2.0, 7.0});
    ASSERT_EQ(timed->getValuation().count(), 3u);
    std::ostringstream withTime;
    writeConcreteState(withTime, *timed);
    system.removeTime();
    EXPECT_EQ(withTime.str(), plain.str());

    // "#tau" is the last clock the model checker adds; the client never sees it.
    ClockVariable* tau = system.addClock("#tau", 0.0, false);
    // tauClock is static and seen by every state, so it is set back to -1 and the clock removed
    // before the comparison.
    SymbolicState::tauClock = static_cast<int32_t>(tau->clock);
    auto withTauClock = model.state({"A"}, {2.0, 7.0});
    std::ostringstream withTau;
    writeConcreteState(withTau, *withTauClock);
    SymbolicState::tauClock = -1;
    system.removeTau(tau->clock);
    EXPECT_EQ(withTau.str(), plain.str());
}

TEST(ConcreteStateLine, StoppedClocksHaveRateZero)
{
    ConcreteModel model(R"(
clock x, y;
process P() { state A { y' == 0 }; init A; }
system P;
)");
    auto state = model.state({"A"}, {1.0, 2.0});
    std::ostringstream out;
    writeConcreteState(out, *state);
    // The stopped clock y is written with rate 0 after its value, x with rate 1.
    EXPECT_EQ(out.str(), "1 0 3 0 0 1.000000 1 2.000000 0 inf 1 ");
}

TEST(ConcreteStateLine, AClockARoundingErrorPastItsInvariantMayNotWaitButARealViolationIsABug)
{
    ConcreteModel model(R"(
clock x;
process P() { state A { x <= 5 }; init A; }
system P;
)");
    // At 5 + 1e-14 the clock is past x <= 5 only by rounding: the line shows 5.000000 with a delay
    // bound of 0, and the stored value stays as given.
    auto rounded = model.state({"A"}, {5.0 + 1e-14});
    std::ostringstream out;
    writeConcreteState(out, *rounded);
    EXPECT_EQ(out.str(), "1 0 2 0 0 5.000000 1 0.000000 0 ");
    EXPECT_EQ(rounded->getValuation()[1], 5.0 + 1e-14);

    // At 5.5 the invariant is really violated, and writing the state throws Bug.
    auto broken = model.state({"A"}, {5.5});
    std::ostringstream ignored;
    EXPECT_THROW(writeConcreteState(ignored, *broken), Bug);
}
