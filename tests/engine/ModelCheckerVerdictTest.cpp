// Verdicts of the model checker on micro-models whose answers are worked out by hand,
// across state representations and search orders.

#include "SmallModels.h"
#include "ModelCheckerFixture.h"

#include "engine/Trace.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using enginetest::CheckedModel;
using enginetest::TestJob;

// S and R synchronise into the committed M, which sets v to 1 and at once to 2: Q
// never sees v == 1 unless M lets time and others in.
std::string committedModel(bool committed)
{
    return std::string(R"(
chan c;
int v;
process S() { state A, B; init A; trans A -> B { sync c!; }; }
process R() {
    state A, M, B;
)") + (committed ? "    commit M;\n" : "") +
           R"(    init A;
    trans A -> M { sync c?; assign v := 1; }, M -> B { assign v := 2; };
}
process Q() { state A, B; init A; trans A -> B { guard v == 1; }; }
system S, R, Q;
)";
}

// b dominates a, and the receiver takes both: P only ever sends on b.
const char* const priorityModel = R"(
chan a, b;
chan priority a < b;
process P() { state A, Low, High; init A; trans A -> Low { sync a!; }, A -> High { sync b!; }; }
process R() { state S; init S; trans S -> S { sync a?; }, S -> S { sync b?; }; }
system P, R;
)";

// Fischer's protocol for n processes; `guard` is the test that lets a waiting
// process in.
std::string fischer(int n, const std::string& guard)
{
    std::string text = "const int K = 2;\nint id;\n"
                       "process P(const int pid) {\n"
                       "    clock x;\n"
                       "    state A, req { x <= K }, wait, cs;\n"
                       "    init A;\n"
                       "    trans A -> req { guard id == 0; assign x := 0; },\n"
                       "          req -> wait { assign x := 0, id := pid; },\n"
                       "          wait -> req { guard id == 0; assign x := 0; },\n"
                       "          wait -> cs { guard " + guard + " && id == pid; },\n"
                       "          cs -> A { assign id := 0; };\n"
                       "}\n";
    std::string system = "system ";
    for (int i = 1; i <= n; ++i) {
        text += "P" + std::to_string(i) + " = P(" + std::to_string(i) + ");\n";
        system += (i > 1 ? ", P" : "P") + std::to_string(i);
    }
    return text + system + ";\n";
}

std::string mutex(int n)
{
    std::string formula = "A[] !(";
    bool first = true;
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            formula += std::string(first ? "" : " || ") + "(P" + std::to_string(i) + ".cs && P" +
                       std::to_string(j) + ".cs)";
            first = false;
        }
    return formula + ")";
}

// hi dominates lo; lo may fire only while hi is not enabled (x < 2).
const char* const blockingModel = R"(
clock x;
chan lo, hi;
chan priority lo < hi;
process P() {
    state A { x <= 10 }, Bad, Good;
    init A;
    trans A -> Bad { sync lo!; }, A -> Good { guard x >= 2; sync hi!; };
}
process Q() { state S; init S; trans S -> S { sync lo?; }, S -> S { sync hi?; }; }
system P, Q;
)";

using enginetest::hullModel;

const char* const cycleModel = R"(
clock x;
int[0,3] n;
process P() {
    state A { x <= 2 }, B { x <= 2 };
    init A;
    trans A -> B { guard x >= 1; assign x := 0, n := (n + 1) % 4; }, B -> A { guard x >= 1; assign x := 0; };
}
system P;
)";

using enginetest::threeSteps;

struct MicroCase {
    std::string name;
    std::string model;
    const char* query;
    char exact; // the verdict of an exact search
};

std::vector<MicroCase> microCases()
{
    return {
        {"committed location hides v == 1", committedModel(true), "E<> Q.B", 'F'},
        {"uncommitted location shows v == 1", committedModel(false), "E<> Q.B", 'T'},
        {"the lower priority never fires", priorityModel, "E<> P.Low", 'F'},
        {"the higher priority fires", priorityModel, "E<> P.High", 'T'},
        {"Fischer 2 with x > K", fischer(2, "x > K"), "", 'T'},
        {"Fischer 3 with x > K", fischer(3, "x > K"), "", 'T'},
        {"Fischer 2 with x >= K", fischer(2, "x >= K"), "", 'F'},
        {"Fischer 3 with x >= K", fischer(3, "x >= K"), "", 'F'},
        {"blocking condition: A is left", blockingModel, "E[] P.A", 'F'},
        {"blocking condition: Good avoided", blockingModel, "E[] !P.Good", 'T'},
        {"blocking condition: Good not inevitable", blockingModel, "A<> P.Good", 'F'},
        {"leads-to holds", threeSteps, "P.A --> P.B", 'T'},
        {"leads-to fails where time diverges", threeSteps, "P.A --> P.C", 'F'},
        {"no deadlock on the cycle", cycleModel, "A[] not deadlock", 'T'},
        {"the counter wraps", cycleModel, "E<> P.B && n == 3", 'T'},
    };
}

// The verdict the approximation rules give for an exact letter.
char expectedLetter(const MicroCase& c, int32_t representation, bool liveness, bool traceStore)
{
    const std::string query = c.query;
    const bool safety = query[0] == 'A' || query.find("-->") != std::string::npos;
    // satisfied = the search found its goal or witness.
    const bool found = safety ? c.exact == 'F' : c.exact == 'T';
    const char uncertainFound = safety ? 'N' : 'M';
    const char uncertainMissed = safety ? 'M' : 'N';
    if (representation == 3) {
        // Liveness lists widen and drop states: uncertain both ways. A hull's goal
        // is certain only once its trace replays.
        if (liveness)
            return found ? uncertainFound : uncertainMissed;
        if (found && !traceStore)
            return uncertainFound;
        return c.exact;
    }
    if (representation == 2 && !found)
        return uncertainMissed;
    return c.exact;
}

class MicroModelVerdicts : public testing::TestWithParam<std::tuple<int32_t, int32_t>> {};

TEST_P(MicroModelVerdicts, FollowTheApproximationRules)
{
    const auto [representation, order] = GetParam();
    VerifierOptions options;
    options.setStatisticalDefaults();
    options.stateRepresentation = representation;
    options.searchOrder = order;
    if (order == 3 || order == 4) {
        // An optimal order needs a criterion.
        options.traceKind = 2;
        options.traceCriterion = 3;
    }
    for (const MicroCase& c : microCases()) {
        SCOPED_TRACE(c.name);
        const std::string query = c.query[0] != '\0' ? c.query : mutex(c.name[8] - '0');
        const bool liveness = query.rfind("E[]", 0) == 0 || query.rfind("A<>", 0) == 0 ||
                              query.find("-->") != std::string::npos;
        if (liveness && (order == 3 || order == 4))
            continue; // no liveness search under an optimal order with a trace criterion
        CheckedModel model(c.model, options);
        ASSERT_EQ(model.loadError, "");
        MicroCase adjusted = c;
        adjusted.query = query.c_str();
        EXPECT_EQ(model.check(query), expectedLetter(adjusted, representation, liveness, options.traceKind != 0))
            << query;
        EXPECT_TRUE(model.job->errors.empty()) << model.job->errors.front();
    }
}

INSTANTIATE_TEST_SUITE_P(RepresentationsAndOrders, MicroModelVerdicts,
                         testing::Combine(testing::Values(0, 1, 2, 3), testing::Values(0, 1, 2, 3, 4)));

VerifierOptions defaults()
{
    VerifierOptions options;
    options.setStatisticalDefaults();
    return options;
}

TEST(ModelCheckerVerdicts, AFailingMutualExclusionComesWithATraceToTheViolation)
{
    VerifierOptions options = defaults();
    options.traceKind = 1;
    CheckedModel model(fischer(2, "x >= K"), options);
    EXPECT_EQ(model.check(mutex(2)), 'F');
    ASSERT_TRUE(model.job->getTrace());
    ASSERT_TRUE(model.job->getSecondTrace());
    EXPECT_GE(model.job->getTrace()->size(), 6u); // both processes go A, req, wait, cs
    EXPECT_EQ(model.job->getSecondTrace()->size(), 0u);

    // The rebuilt trace reaches the violation.
    SymbolicState* start = model.system().createInitialState();
    ExpressionRef goal = model.job->getExpression(0);
    const PathRef last = model.checker->generateTrace(start, *model.job->getTrace(), goal.get());
    start->recycle();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->state->getLocation(0)->name, "cs");
    EXPECT_EQ(last->state->getLocation(1)->name, "cs");

    // A holding invariant has no trace.
    EXPECT_EQ(model.check("A[] id <= 2"), 'T');
    EXPECT_FALSE(model.job->getTrace());
}

TEST(ModelCheckerVerdicts, TheConvexHullGoalCountsOnlyWhenItsTraceReplays)
{
    struct Case {
        int32_t traceKind;
        const char* query;
        char verdict;
        bool trace;
    };
    const Case cases[] = {
        {0, "E<> P.G", 'M', false},           // nothing checks the hull's goal
        {1, "E<> P.G", 'F', false},           // the trace check withdraws it
        {2, "E<> P.G", 'M', false},           // the kept goal does not replay
        {1, "E<> P.L && x >= 3", 'T', true},  // a goal runs do reach
        {2, "E<> P.L && x >= 3", 'T', true},
        {0, "A[] !P.G", 'N', false},
        {1, "A[] !P.G", 'T', false},
        {1, "sup: x", 'M', false},             // sup and inf are uncertain under hulls
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " trace kind " + std::to_string(c.traceKind));
        VerifierOptions options = defaults();
        options.stateRepresentation = 3;
        options.traceKind = c.traceKind;
        options.traceCriterion = c.traceKind == 2 ? 3 : 0;
        CheckedModel model(hullModel, options);
        EXPECT_EQ(model.check(c.query), c.verdict);
        EXPECT_EQ(static_cast<bool>(model.job->getTrace()), c.trace);
    }
}

// S sends on c at any time; R takes part only while x < 5, so R stays in P exactly when
// x (and s, which runs with it) is at least 5.
const char* const guardedBroadcast = R"(
broadcast chan c;
process Snd() { clock s; state A, B; init A; trans A -> B { sync c!; }; }
process Rcv() { clock x; state P, Q; init P; trans P -> Q { guard x < 5; sync c?; assign x := 0; }; }
S = Snd(); R = Rcv();
system S, R;
)";

TEST(ModelCheckerVerdicts, LowerAndUpperBoundsAskedForOnAGuardedBroadcastGiveOnlyMaybe)
{
    struct Case {
        int32_t extrapolation;
        const char* query;
        char verdict;
    };
    const Case cases[] = {
        {0, "E<> S.B && R.P && S.s < 3", 'F'}, // automatic: location based, exact
        {1, "E<> S.B && R.P && S.s < 3", 'F'},
        {4, "E<> S.B && R.P && S.s < 3", 'M'}, // the bounds lose s >= 5: the goal is not certain
        {0, "E<> S.B && R.P", 'T'},
        {4, "E<> S.B && R.P", 'M'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " extrapolation " + std::to_string(c.extrapolation));
        VerifierOptions options = defaults();
        options.extrapolation = c.extrapolation;
        CheckedModel model(guardedBroadcast, options);
        EXPECT_EQ(model.check(c.query), c.verdict);
    }
}

TEST(ModelCheckerVerdicts, ACheckFromAGivenStateStartsFromThatWholeState)
{
    VerifierOptions options = defaults();
    options.traceKind = 1;
    CheckedModel model(threeSteps, options);
    struct Case {
        const char* query;
        char verdict;
    };
    // From (B, x >= 0) A lies behind; C is one step ahead.
    const Case cases[] = {{"E<> P.A", 'F'}, {"E<> P.C", 'T'}, {"A<> P.C", 'F'}, {"E<> P.B && x > 100", 'T'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        TestJob& job = model.prepareJob(c.query);
        System& system = model.system();
        SymbolicState* start = system.createInitialState();
        Process* process = system.processes[0];
        Location* b = nullptr;
        for (Location* location : process->locations)
            if (location->name == "B")
                b = location;
        ASSERT_NE(b, nullptr);
        start->setLocation(0, b);
        start->delay();
        job.setStartState(start);
        model.checker->checkJob(job);
        EXPECT_EQ(enginetest::letter(job.getStatus()), c.verdict);
    }
    // From the initial state A is where it starts.
    EXPECT_EQ(model.check("E<> P.A"), 'T');
}

TEST(ModelCheckerVerdicts, TheHighestSpaceLevelKeepsTheVerdictsOfACyclicModel)
{
    struct Case {
        const char* query;
        char verdict;
    };
    const Case cases[] = {
        {"A[] not deadlock", 'T'}, {"E<> P.B && n == 3", 'T'}, {"E<> P.B && x > 2", 'F'}, {"A[] n <= 3", 'T'}};
    for (const int32_t level : {0, 1, 2, 3}) {
        VerifierOptions options = defaults();
        options.spaceConsumption = level;
        CheckedModel model(cycleModel, options);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.query) + " at level " + std::to_string(level));
            EXPECT_EQ(model.check(c.query), c.verdict);
        }
    }
}

// Two ways to G: one step after 5 time units, or four steps at once.
const char* const twoPaths = R"(
clock x;
process P() {
    state A, B, C, D, G;
    init A;
    trans A -> G { guard x >= 5; }, A -> B { }, B -> C { }, C -> D { }, D -> G { };
}
system P;
)";

TEST(ModelCheckerVerdicts, OptimalTracesAreFastestThroughTauAndShortestThroughDepth)
{
    struct Case {
        int32_t criterion;
        int32_t order;
        std::size_t steps;
    };
    const Case cases[] = {{1, 0, 4}, {3, 0, 1}, {1, 1, 4}, {3, 1, 1}, {1, 3, 4}, {3, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("criterion " + std::to_string(c.criterion) + " order " + std::to_string(c.order));
        VerifierOptions options = defaults();
        options.traceKind = 2;
        options.traceCriterion = c.criterion;
        options.searchOrder = c.order;
        CheckedModel model(twoPaths, options);
        EXPECT_EQ(model.check("E<> P.G"), 'T');
        ASSERT_TRUE(model.job->getTrace());
        EXPECT_EQ(model.job->getTrace()->size(), c.steps);
    }
}

TEST(ModelCheckerVerdicts, SupAndInfTextsGiveEachObservedBound)
{
    VerifierOptions options = defaults();
    CheckedModel model(R"(
clock x, y;
int[0,9] n;
process P() {
    state A { x <= 5 }, B, C, D;
    init A;
    trans A -> B { guard x >= 3; assign n := 4; }, A -> C { guard x > 7; }, B -> D { guard y > 100; };
}
system P;
)", options);
    EXPECT_EQ(model.check("sup{P.A}: x, n"), 'T');
    EXPECT_EQ(model.checker->getResultText(), "sup{P.A}:\nx <= 5\nn <= 0\n");
    EXPECT_EQ(model.check("sup{P.B}: n"), 'T');
    EXPECT_EQ(model.checker->getResultText(), "sup{P.B}:\nn <= 4\n");
    EXPECT_EQ(model.check("sup{P.B}: x"), 'T');
    EXPECT_EQ(model.checker->getResultText(), "sup{P.B}:\nx < inf\n");
    EXPECT_EQ(model.check("sup{P.C}: x"), 'T'); // C is never reached
    EXPECT_EQ(model.checker->getResultText(), "sup{P.C}:\nx ???\n");
    EXPECT_EQ(model.check("inf{P.B}: x, n"), 'T');
    EXPECT_EQ(model.checker->getResultText(), "inf{P.B}:\nx >= 3\nn >= 4\n");
    EXPECT_EQ(model.check("inf{P.D}: y"), 'T');
    EXPECT_EQ(model.checker->getResultText(), "inf{P.D}:\ny > 100\n");
}

} // namespace
