#include "ConcreteTestModel.h"

#include "runtime/SymbolicState.h"
#include "server/ConcreteTransitions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using servertest::ConcreteModel;

namespace {

// Edge numbers are the order of declaration.
const char* const windows = R"(
clock x;
process P() {
  state A { x <= 5 }, B, C, D { x <= 1 }, E;
  commit C;
  init A;
  trans A -> B { guard x >= 2; },
        A -> E { guard x >= 10; },
        A -> D { guard x >= 2; },
        C -> E { },
        C -> B { guard x >= 3; },
        A -u-> E { guard x <= 3; },
        A -> E { guard x <= 0; };
}
system P;
)";

std::string transitionsOf(ConcreteModel& model, const ConcreteState& state)
{
    auto* symbolic = new CCSymbolicState(state);
    EXPECT_TRUE(model.system().checkInvariants(symbolic, nullptr, nullptr));
    std::ostringstream out;
    writeConcreteTransitions(out, state, symbolic, model.modelChecker().getFilterConfiguration());
    return out.str();
}

std::string barsOf(const ConcreteState& state)
{
    std::ostringstream out;
    writeGanttBars(out, state);
    return out.str();
}

} // namespace

TEST(ConcreteTransitions, GuardAndFiringWindowsAreMeasuredFromTheClockValues)
{
    ConcreteModel model(windows);
    auto state = model.state({"A"}, {1.0});
    EXPECT_EQ(transitionsOf(model, *state),
              // Guard reached after a delay of 1; it may fire until the invariant ends.
              "\nok\n0 1.000000 0 4.000000 0 \nok\n1.000000 0 4.000000 0 0 1 0 0 ; \n.\n "
              // x >= 10 is never reached: not listed. The target invariant of D
              // forbids every firing time.
              "\nok\n0 1.000000 0 4.000000 0 \nok\n0.000000 1 -1.000000 0 0 1 0 2 ; \n.\n "
              // The uncontrollable edge carries the flag 1. x <= 0 holds in the zone
              // but lies behind the clock value: not listed, its state given back.
              "\nok\n1 0.000000 0 2.000000 0 \nok\n0.000000 0 2.000000 0 0 1 0 5 ; \n.\n "
              "\n.\n");
}

TEST(ConcreteTransitions, FromACommittedLocationOnlyWhatIsEnabledNowCanFire)
{
    ConcreteModel model(windows);
    auto state = model.state({"C"}, {1.0});
    EXPECT_EQ(transitionsOf(model, *state),
              "\nok\n0 0.000000 0 inf 1 \nok\n0.000000 0 0.000000 0 0 1 0 3 ; \n.\n "
              "\nok\n0 2.000000 0 inf 1 \nok\n0.000000 1 -1.000000 0 0 1 0 4 ; \n.\n "
              "\n.\n");
}

TEST(ConcreteTransitions, StatesMadeOnTheWayGoBackToThePoolWithoutItsConcreteCopies)
{
    ConcreteModel model(windows);
    System& system = model.system();
    auto state = model.state({"A"}, {1.0});
    transitionsOf(model, *state);
    const std::size_t pooled = system.freeStates.size();
    // A second listing takes its states from the pool and gives every one back; the
    // copies that carry clock values do not pile up in it.
    transitionsOf(model, *state);
    EXPECT_EQ(system.freeStates.size(), pooled);
    std::vector<SymbolicState*> held;
    while (!system.freeStates.empty())
        held.push_back(system.freeStates.pop());
    for (SymbolicState* s : held) {
        EXPECT_EQ(dynamic_cast<CCSymbolicState*>(s), nullptr);
        system.freeStates.push(s);
    }
}

TEST(GanttBars, AModelWithoutChartsHasNoBars)
{
    ConcreteModel model(windows);
    auto state = model.state({"A"}, {1.0});
    EXPECT_EQ(barsOf(*state), "0 \n.\n");
}

TEST(GanttBars, BarsSpanTheDelaysForWhichAnEntryHolds)
{
    ConcreteModel model(R"(
int n = 1;
clock x, y;
process P() { state A { y' == 0 }, B, C; commit C; init A; }
system P;
gantt {
  Two: x <= 1 || x >= 4 -> 7;
  Held: y <= 1 && x >= 2 -> n;
  Now: x <= 1 -> 2, x >= 2 -> 3;
}
)");
    const struct {
        const char* location;
        double x;
        double y;
        const char* bars;
    } cases[] = {
        // Two zones of one entry give two bars of the same row; y stands still in A.
        {"A", 0.5, 1.0,
         "5 0 7 0.000000 0 0.500000 0 0 7 3.500000 0 inf 1 1 1 1.500000 0 inf 1 2 2 0.000000 0 0.500000 0 "
         "2 3 1.500000 0 inf 1 \n.\n"},
        // Without the stopwatch y leaves y <= 1 before x reaches 2.
        {"B", 0.5, 1.0,
         "4 0 7 0.000000 0 0.500000 0 0 7 3.500000 0 inf 1 2 2 0.000000 0 0.500000 0 2 3 1.500000 0 inf 1 \n.\n"},
        // A state that cannot delay: bars of length 0 for what holds now.
        {"C", 0.5, 1.0, "2 0 7 0.000000 0 0.000000 0 2 2 0.000000 0 0.000000 0 \n.\n"},
    };
    for (const auto& c : cases) {
        auto state = model.state({c.location}, {c.x, c.y});
        EXPECT_EQ(barsOf(*state), c.bars) << c.location;
    }
}
