/*
 * Checks text output: statistics printing and clearing, state lines with and without a process
 * mask, the list of variables and clock names. The Texts fixture declares clocks t(0) and x, an
 * integer i and a double d. P has locations a and b with an edge a -> b whose update text is "i =
 * 3", and Q has location c. The state starts with P at a, Q at c, i = 3 and d = 2.75.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/RunStatistics.h"
#include "runtime/StateText.h"
#include "runtime/SystemClockAccessor.h"
#include "runtime/Variable.h"
#include "TestState.h"

namespace {

TEST(RunStatistics, HeadingsAreWrittenWithoutLocations)
{
    System system;
    std::ostringstream out;
    system.printStatistics(out);
    // With nothing declared, only the three headings appear; the edge heading keeps a trailing
    // space.
    EXPECT_EQ(out.str(), "\nEntered locations:\n\nTime spent in locations:\n\nVisited edges: \n");
}

// P with locations a, b and an edge a -> b; Q with location c; an integer x and a
// double d.
class Texts : public ::testing::Test {
protected:
    void SetUp() override
    {
        system.addClock("t(0)", 0, false);
        system.addClock("x", 0, false);
        system.addStateVariable("i", 0, 9, 0, false);
        system.addFPVariable("d", 0.0, false);
        p = new Process(2, "P");
        system.addProcess(p, false);
        q = new Process(1, "Q");
        system.addProcess(q, false);
        // Room for three locations is reserved before a, b and c are created.
        system.reserveLocations(3);
        a = system.locations.create(0, 0, "a", false, false, false);
        b = system.locations.create(0, 1, "b", false, false, false);
        c = system.locations.create(1, 0, "c", false, false, false);
        p->setLocation(0, a);
        p->setLocation(1, b);
        q->setLocation(0, c);
        EdgeRef edge(new Edge());
        edge->source = a;
        edge->target = b;
        // The update expression is a bare constant, but the statistics print its text, "i = 3".
        edge->setUpdate(ExpressionRef(new Constant(0)), "i = 3");
        p->setEdges({edge});
        // Local bounds are computed before the state is created from the system.
        p->computeLocalBounds(system, false, true);
        state = std::make_unique<TestState>(&system);
        state->setLocation(0, a);
        state->setLocation(1, c);
        state->getIntValues()[0] = 3;
        state->getFPValues()[0] = 2.75;
    }

    System system;
    Process* p = nullptr;
    Process* q = nullptr;
    Location* a = nullptr;
    Location* b = nullptr;
    Location* c = nullptr;
    std::unique_ptr<TestState> state;
};

TEST_F(Texts, StatisticsListLocationsThenTimesThenEdges)
{
    // Every location appears in both location sections, with 0 where nothing was set; the edge
    // prints as source->target with an empty guard, tau and the update text.
    a->enteredCount = 4;
    b->timeSpent = 1.5;
    p->edges[0]->visitCount = 2;
    std::ostringstream out;
    system.printStatistics(out);
    EXPECT_EQ(out.str(),
              "\nEntered locations:\nP.a => 4\nP.b => 0\nQ.c => 0\n"
              "\nTime spent in locations:\nP.a => 0\nP.b => 1.5\nQ.c => 0\n"
              "\nVisited edges: \nP.a->P.b { , tau, i = 3 } => 2\n");

    // clearStatistics resets entry counts, times spent and edge visit counts.
    system.clearStatistics();
    EXPECT_EQ(a->enteredCount, 0u);
    EXPECT_EQ(b->timeSpent, 0.0);
    EXPECT_EQ(p->edges[0]->visitCount, 0u);
}

TEST_F(Texts, StateLineWithAndWithoutMask)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> mask;  // empty: no mask
        std::string line;
    };
    const Case cases[] = {
        {"no mask", {}, "( P.a Q.c ) i=3 d=2 \n"},
        {"only Q", {0, 1}, "( Q.c ) i=3 d=2 \n"},
        {"nothing selected", {0, 0}, "( ) i=3 d=2 \n"},
    };
    for (const Case& c : cases) {
        // A mask of {0, 1} shows only Q, and {0, 0} leaves empty parentheses; the variables are
        // printed whatever the mask.
        const uint8_t* mask = c.mask.empty() ? nullptr : c.mask.data();
        std::ostringstream line;
        state->printMasked(line, mask);
        EXPECT_EQ(line.str(), c.line) << c.what;
        std::ostringstream parts;
        state->printLocations(parts, mask);
        parts << "|";
        state->printVariables(parts);
        // Trace for "only Q": the line splits into "( Q.c )" and "i=3 d=2 \n". So printLocations
        // writes the parenthesised part, printVariables writes the rest without the newline, and
        // printMasked joins them with one space and ends the line.
        EXPECT_EQ(parts.str() + "\n", c.line.substr(0, c.line.find(')') + 1) + "|" +
                                          c.line.substr(c.line.find(')') + 2)) << c.what;
    }
}

TEST_F(Texts, AllVariablesAreListedOnePerLine)
{
    std::ostringstream out;
    system.printAllVariables(out);
    std::ostringstream expected;
    // The expected text is each variable's own print followed by a newline, in declaration order.
    for (const auto& variable : system.variables) {
        variable->print(expected);
        expected << "\n";
    }
    EXPECT_EQ(out.str(), expected.str());
    EXPECT_NE(out.str().find("1:clock:1:x\n"), std::string::npos);
}

TEST_F(Texts, ClocksAreNamedAsDeclared)
{
    // y is added after the state exists, and the accessor still names it by its clock index.
    ClockVariable* y = system.addClock("y", 0, false);
    const base::ObjectRef<SystemClockAccessor> accessor(new SystemClockAccessor(&system, state.get()));
    EXPECT_EQ(accessor->getClockName(0), "t(0)");
    EXPECT_EQ(accessor->getClockName(1), "x");
    EXPECT_EQ(accessor->getClockName(uint32_t(y->clock)), "y");
}

} // namespace
