/*
 * Tests writeConcreteTrace on CompactConcreteTrace runs of a synchronising P and Q, built from the
 * initial concrete state with delays and transitions read by readConcreteTransition. Each written
 * trace is compared whole, and afterwards the system must no longer have #time.
 */
#include "ConcreteTestModel.h"

#include "server/ConcreteCommands.h"
#include "server/GuiConcreteTraceSerializer.h"
#include "smc/records/CompactConcreteTrace.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

using servertest::ConcreteModel;

namespace {

const char* const synchronising = R"(
clock x;
chan c;
process P() { state A { x <= 5 }, B; init A; trans A -> B { sync c!; }; }
process Q() { state S, T { x <= 3 }; init S; trans S -> T { sync c?; }; }
system P, Q;
)";

// Reads one transition from text, as the server reads it from the wire.
Edge* const* transition(ConcreteModel& model, const std::string& text)
{
    std::istringstream in(text);
    return readConcreteTransition(in, model.system());
}

// Writes the trace, then checks that #time is gone from the system again.
std::string traceOf(ConcreteModel& model, const CompactConcreteTrace& trace)
{
    std::ostringstream out;
    writeConcreteTrace(out, model.system(), trace);
    EXPECT_FALSE(model.system().hasTime()) << "#time goes again";
    return out.str();
}

// 1.5 written with 32 decimals, the precision used from the first delay on.
const char* const x15 = "1.50000000000000000000000000000000";

} // namespace

TEST(ConcreteTraceOnTheWire, ADelayAndASynchronisation)
{
    ConcreteModel model(synchronising);
    std::unique_ptr<ConcreteState> initial(model.system().createInitialConcreteState());
    CompactConcreteTrace trace(*initial);
    // After the delay x is 1.5 and the bound is 5 - 1.5 = 3.5; after the synchronisation Q's
    // invariant x <= 3 gives 3 - 1.5 = 1.5.
    trace.addDelay(1.5);
    trace.addTransition(transition(model, "2 0 0 0 1 0 0"));
    // Six digits until the first delay, 32 from there on.
    EXPECT_EQ(traceOf(model, trace), std::string("1\n1\n") + "2 2 0 0 2 0 0 0.000000 1 5.000000 0 \n" + "0 " + x15 +
                                         "\n" + "2 2 0 0 2 0 0 " + x15 + " 1 3.50000000000000000000000000000000 0 \n" +
                                         "1 2 0 0 ; 1 0 ; \n.\n" + "2 2 1 1 2 0 0 " + x15 + " 1 " + x15 + " 0 \n" +
                                         "3\n\n.\n");
}

TEST(ConcreteTraceOnTheWire, EqualDelaysAreWrittenOneByOneBeforeOneState)
{
    ConcreteModel model(synchronising);
    std::unique_ptr<ConcreteState> initial(model.system().createInitialConcreteState());
    CompactConcreteTrace trace(*initial);
    // Each delay of 0.5 gets its own line, then one state follows with x at 1.0 and a bound of 5 -
    // 1 = 4.
    trace.addDelay(0.5);
    trace.addDelay(0.5);
    const std::string half = "0.50000000000000000000000000000000";
    EXPECT_EQ(traceOf(model, trace), "1\n0\n2 2 0 0 2 0 0 0.000000 1 5.000000 0 \n0 " + half + "\n0 " + half +
                                         "\n2 2 0 0 2 0 0 1.00000000000000000000000000000000 1 "
                                         "4.00000000000000000000000000000000 0 \n3\n\n.\n");
}

TEST(ConcreteTraceOnTheWire, ARunWithoutStepsIsItsInitialState)
{
    ConcreteModel model(synchronising);
    std::unique_ptr<ConcreteState> initial(model.system().createInitialConcreteState());
    CompactConcreteTrace trace(*initial);
    // With no steps only the initial state is written, still with six decimals.
    EXPECT_EQ(traceOf(model, trace), "1\n0\n2 2 0 0 2 0 0 0.000000 1 5.000000 0 \n3\n\n.\n");
}
