/*
 * Tests the server commands that read a concrete transition from the wire, take it from a concrete
 * state and write the initial state. readConcreteTransition is driven directly on a System, while
 * concreteGetSuccessor, concreteGetInitial and concreteModelCheck take the ModelChecker and its
 * document through helpers that capture the reply and any ProtocolError message. The model
 * twoProcesses gives P a sending edge, a select edge, a guard on n and a division by n, so each
 * refusal and error path has an edge to reach. The cases here that are refused leave no output,
 * while guard, invariant and evaluation failures are answered with an error record.
 */
#include "ConcreteTestModel.h"

#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/SymbolicState.h"
#include "server/ConcreteCommands.h"
#include "server/ProtocolError.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using servertest::ConcreteModel;

namespace {

// P sends on c from A after x reaches 2; Q receives.
const char* const twoProcesses = R"(
int n;
clock x;
chan c;
process P() {
  state A { x <= 5 }, B, C;
  init A;
  trans A -> B { guard x >= 2; sync c!; },
        A -> C { select i : int[0,1]; guard i == 1; },
        B -> A { guard n > 100; },
        A -> C { guard 10 / n > 1; };
}
process Q() {
  state S, T { x <= 3 };
  init S;
  trans S -> T { sync c?; };
}
system P, Q;
)";

// The message of the ProtocolError that the call throws, or "" when it throws none.
template <typename Call>
std::string refusalOf(Call call)
{
    // Only ProtocolError is caught; any other exception leaves the helper and fails the test as
    // thrown.
    try {
        call();
    } catch (const ProtocolError& e) {
        return e.what();
    }
    return "";
}

// The outcome of one successor request: the refusal message, empty when there is none, and
// everything written to the output, kept even when the call throws so a test can check nothing was
// written before a refusal.
struct SuccessorRun {
    std::string refusal;
    std::string reply;
};

// Feeds block as the whole input of concreteGetSuccessor, so a short block runs out of input
// rather than reading anything further.
SuccessorRun successorOf(ConcreteModel& model, const std::string& block)
{
    std::istringstream in(block);
    std::ostringstream out;
    SuccessorRun run;
    run.refusal = refusalOf([&] { concreteGetSuccessor(in, out, model.modelChecker(), model.document); });
    run.reply = out.str();
    return run;
}

} // namespace

TEST(ReadConcreteTransition, ChoosesOneEdgePerProcessInTheOrderOfFirstAppearance)
{
    ConcreteModel model(twoProcesses);
    System& system = model.system();
    Process& p = *system.processes[0];
    Process& q = *system.processes[1];
    // Each call reads from a fresh stream, so entries never carry over from one read to the next.
    auto read = [&](const std::string& text) {
        std::istringstream in(text);
        return readConcreteTransition(in, system);
    };

    // The entries name Q's edge before P's, and the result lists them in that order rather than in
    // process order.
    Edge* const* reversed = read("2 1 0 0 0 0 0");
    ASSERT_EQ(EdgeVector::size(reversed), 3u);
    EXPECT_EQ(reversed[0]->process, &q);
    EXPECT_EQ(reversed[1]->process, &p);
    EXPECT_EQ(reversed[1]->target->name, "B");
    // Reading the same text twice returns the same pointer, so transitions can be compared by
    // address.
    EXPECT_EQ(read("2 1 0 0 0 0 0"), reversed) << "transitions are interned";

    Edge* const* selected = read("1 0 1 1 1");
    ASSERT_EQ(EdgeVector::size(selected), 2u);
    // The select value is kept on the edge reference, and a different select value gives a
    // different edge.
    EXPECT_EQ(selected[0]->references.front().selects, std::vector<int32_t>{1});
    EXPECT_NE(read("1 0 1 1 0")[0], selected[0]);

    // An edge that stands for two template edges is named by both entries, in either
    // order, and by nothing less.
    Edge* back = nullptr;
    // Finds P's edge whose first reference is template edge 2.
    for (const EdgeRef& edge : p.getEdges())
        if (edge->references.front().templateEdge == 2)
            back = edge.get();
    ASSERT_NE(back, nullptr);
    // A second reference, template edge 9 with select value 4, makes this edge stand for two
    // template edges.
    back->addReference(9, {4});
    EXPECT_EQ(read("2 0 2 0 0 9 1 4")[0], back);
    EXPECT_EQ(read("2 0 9 1 4 0 2 0")[0], back);

    // Because back now needs both references, "1 0 2 0" names only one of them and is refused;
    // oversized counts, a select value outside its range and empty input also end as an invalid
    // edge, and a negative process is an invalid process number, not a bad integer.
    const struct {
        const char* text;
        const char* refusal;
    } refusals[] = {
        {"1 2 0 0", "Invalid process number"},
        {"1 0 7 0", "Invalid edge!!!"},
        {"1 0 2 0", "Invalid edge!!!"},
        {"1 0 1 1 5", "Invalid edge!!!"},
        {"1000000000000 0 0 0", "Invalid edge!!!"},
        {"1 0 0 4000000000 1 2", "Invalid edge!!!"},
        {"", "Invalid edge!!!"},
        {"1 zero 0 0", "Bad integer value"},
        {"1 -1 0 0", "Invalid process number"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusalOf([&] { read(r.text); }), r.refusal) << r.text;
}

TEST(ConcreteGetSuccessor, TakesTheTransitionAndListsWhatFollows)
{
    ConcreteModel model(twoProcesses);
    // Q receives only while P is in A: the guards are checked before either process
    // moves, so the sender's move does not refuse the receiver.
    System& system = model.system();
    // A location variable that holds while P is in A becomes both guards of Q's receiving edge, so
    // the synchronisation depends on P's location before the move.
    const ExpressionRef senderInA(system.addLocationVariable(0, model.location(0, "A"), false));
    Edge& receive = *system.processes[1]->getEdges().front();
    receive.guard = senderInA;
    receive.integerGuard = senderInA;
    const SuccessorRun run = successorOf(model, "0 2 0 0 3 7 0 2.5 2 0 0 0 1 0 0");
    EXPECT_EQ(run.refusal, "");
    EXPECT_EQ(run.reply, "ok\nok\n2 1 1 3 7 0 0 0 2.500000 1 0.500000 0 ok\n\n.\n0 \n.\n");
    // Taking a successor also turns on general rates and spawning on the system.
    EXPECT_TRUE(model.system().generalRates);
    EXPECT_TRUE(model.system().spawnPermitted);
}

TEST(ConcreteGetSuccessor, IntegerValuesAreTruncatedTowardZero)
{
    ConcreteModel model(twoProcesses);
    const struct {
        const char* value;
        const char* shown;
    } cases[] = {{"3.9", "3"}, {"-3.9", "-3"}, {"1e300", "0"}, {"nan", "0"}};
    for (const auto& c : cases) {
        // Only the token spliced in after "0 2 0 0 3 " changes, and the reply is compared as a
        // prefix up to the value it shows: 1e300 and nan show as 0, the others lose their fraction
        // toward zero.
        const SuccessorRun run = successorOf(model, std::string("0 2 0 0 3 ") + c.value + " 0 2.5 2 0 0 0 1 0 0");
        EXPECT_EQ(run.reply.rfind(std::string("ok\nok\n2 1 1 3 ") + c.shown + " 0 0 0 ", 0), 0u) << c.value;
    }
}

TEST(ConcreteGetSuccessor, RefusesBadInputBeforeAnyOutput)
{
    ConcreteModel model(twoProcesses);
    // With the depth variable added, the wire still counts only the model's own values.
    model.system().addDepthVariable();
    const struct {
        const char* block;
        const char* refusal;
    } cases[] = {
        {"0 1 0 3 7 0 2.5 2 0 0 0 1 0 0", "$State_inconsistent_with_current_system"},
        {"0 2 0 3 3 7 0 2.5 2 0 0 0 1 0 0", "$State_inconsistent_with_current_system"},
        {"0 2 0 -1 3 7 0 2.5 2 0 0 0 1 0 0", "$State_inconsistent_with_current_system"},
        // "#depth" is no value of the wire.
        {"0 2 0 0 4 7 0 0 2.5 2 0 0 0 1 0 0", "$State_inconsistent_with_current_system"},
        {"0 2 0 0 3 7 0 inf 2 0 0 0 1 0 0", "$State_inconsistent_with_current_system"},
        {"0 2 0 0 3 7", "$State_inconsistent_with_current_system"},
        {"0 2 0 0 3 seven 0 2.5 2 0 0 0 1 0 0", "Bad integer value"},
        {"0 2 0 0 3 7 0 6 2 0 0 0 1 0 0", "$State_violates_invariant"},
        {"0 2 0 0 3 7 0 2.5 2 0 0 0 5 0 0", "Invalid process number"},
        {"0 2 0 0 3 7 0 2.5 2 0 0 0 1 3 0", "Invalid edge!!!"},
        {"0 2 0 0 3 7 0 2.5 99999999 0 0 0", "Invalid edge!!!"},
    };
    for (const auto& c : cases) {
        const SuccessorRun run = successorOf(model, c.block);
        EXPECT_EQ(run.refusal, c.refusal) << c.block;
        // Each refusal leaves the output empty: no line of the reply is written before the block
        // is refused.
        EXPECT_EQ(run.reply, "") << c.block;
    }
}

TEST(ConcreteGetSuccessor, AnswersGuardInvariantAndEvaluationFailuresWithARecord)
{
    ConcreteModel model(twoProcesses);
    // With 1 in place of 2.5 P's guard x >= 2 is not met, which is answered with an error record
    // rather than a refusal.
    const SuccessorRun guard = successorOf(model, "0 2 0 0 3 7 0 1 2 0 0 0 1 0 0");
    EXPECT_EQ(guard.refusal, "");
    EXPECT_EQ(guard.reply.rfind("ok\nerror\n", 0), 0u) << guard.reply;
    // A text model has no element paths; the context is checked in the sessions.
    EXPECT_NE(guard.reply.find("\n$State_does_not_satisfy_guards_of_transition.\n"), std::string::npos)
        << guard.reply;
    EXPECT_EQ(guard.reply.substr(guard.reply.size() - 5), ".\n\n.\n");

    // With 4 the state still meets x <= 5 in A, but the move breaks Q's target invariant x <= 3.
    const SuccessorRun invariant = successorOf(model, "0 2 0 0 3 7 0 4 2 0 0 0 1 0 0");
    EXPECT_EQ(invariant.reply.rfind("ok\nerror\n", 0), 0u) << invariant.reply;
    EXPECT_NE(invariant.reply.find("\n$State_violates_invariant.\n"), std::string::npos) << invariant.reply;

    // This block ends in an evaluation error; unlike the two records above, the reply has an empty
    // line before error.
    const SuccessorRun division = successorOf(model, "0 2 0 0 3 0 0 1 1 0 3 0");
    EXPECT_EQ(division.refusal, "");
    EXPECT_EQ(division.reply.rfind("ok\n\nerror\n", 0), 0u) << division.reply;
    EXPECT_EQ(division.reply.substr(division.reply.size() - 3), "\n.\n");
}

TEST(ConcreteGetInitial, WritesTheInitialStateAndSetsTheConcreteMode)
{
    ConcreteModel model(twoProcesses);
    // Both flags are cleared first so the checks below show that the command sets them.
    model.system().generalRates = false;
    model.system().spawnPermitted = false;
    std::ostringstream out;
    concreteGetInitial(out, model.modelChecker(), model.document);
    EXPECT_EQ(out.str(), "ok\nok\n2 0 0 3 0 0 0 0 0.000000 1 5.000000 0 \n.\n");
    EXPECT_TRUE(model.system().generalRates);
    EXPECT_TRUE(model.system().spawnPermitted);

    model.system().generalRates = false;
    std::ostringstream check;
    // concreteModelCheck sets general rates again and answers with an empty result.
    concreteModelCheck(check, model.modelChecker());
    EXPECT_EQ(check.str(), "ok\n.\n");
    EXPECT_TRUE(model.system().generalRates);
}
