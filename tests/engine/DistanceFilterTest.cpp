/*
 * Tests distance guidance. DistanceContext assigns each edge and location a distance to what a
 * query predicate asks for. It follows processes, shared variables and channels, with weights read
 * from KORVAN_DIST_* settings. DistanceFilter uses these distances to write an estimate into each
 * successor's "#dist" variable and to hold back successors that cannot reach the target. Searches
 * ordered by "#dist" must give the same verdicts as breadth-first search. Environment keeps the
 * settings local to one test, Analysed compiles a model with its predicates, FilterRun drives the
 * filter one edge at a time, and GuidedSearch prepares the ordered search.
 */
#include <gtest/gtest.h>

#include "SmallModels.h"
#include "CompiledSystem.h"
#include "RecordingSink.h"
#include "SearchFixture.h"

#include "engine/DeadlockExpr.h"
#include "engine/DistanceFilter.h"
#include "engine/FilterConfiguration.h"
#include "frontend/PropertyBuilder.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/Variable.h"
#include "storage/ConfigurationKeys.h"
#include "storage/WaitingOrder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using enginetest::RecordingSink;
using Settings = std::map<std::string, std::string>;

// Every setting these tests touch; Environment unsets all of them, not only the ones a test sets.
const char* const distanceSettings[] = {"KORVAN_DIST_EDGE", "KORVAN_DIST_PROC", "KORVAN_DIST_PROCL",
                                        "KORVAN_DIST_PROCE", "KORVAN_DIST_CLOCKS", "KORVAN_DIST_MAP",
                                        "KORVAN_DIST_COST", "KORVAN_DIST_XCOST"};

// Sets the environment of one test and clears it again, so tests do not leak settings.
class Environment {
public:
    // Clears first, so a setting left over from outside the test cannot change the defaults the
    // cases assume.
    explicit Environment(const std::map<std::string, std::string>& values = {})
    {
        clear();
        for (const auto& [name, value] : values)
            setenv(name.c_str(), value.c_str(), 1);
    }
    // Clears again, so the next test starts from no settings.
    ~Environment() { clear(); }

private:
    static void clear()
    {
        for (const char* name : distanceSettings)
            unsetenv(name);
    }
};

// A compiled model with a query predicate over it.
struct Analysed {
    explicit Analysed(const std::string& text) : model(text)
    {
        // The processes are analysed once, here, before any distances are computed from the model.
        model.system().analyseProcesses();
        // The deadlock predicate is handed to the compiler, so that "deadlock" in a query or
        // predicate resolves to it.
        deadlock = new DeadlockExpr(registry, &model.system());
    }

    ExpressionRef predicate(const std::string& text)
    {
        return model.compiler().compilePredicate(model.parse(text), deadlock);
    }

    // The state predicate of an "E<> p" query, where the deadlock predicate may stand.
    ExpressionRef queryPredicate(const std::string& query)
    {
        PropertyBuilder properties(model.document());
        properties.parse(query.c_str());
        // Anything other than exactly one parsed property is a broken test input, not a result.
        if (properties.getProperties().size() != 1)
            throw std::runtime_error("query not parsed: " + query);
        // formula[0] is the state predicate under the "E<>".
        return model.compiler().compilePredicate(properties.getProperties().front().formula[0], deadlock);
    }

    System& system() { return model.system(); }

    Edge* edge(const std::string& process, std::size_t i)
    {
        // at() rejects an edge index outside the process.
        return system().findProcess(process)->edges.at(i).get();
    }

    Location* location(const std::string& process, std::size_t i)
    {
        return system().findProcess(process)->locations.at(i);
    }

    CompiledSystem model;
    FilterConfiguration registry;
    ExpressionRef deadlock;
};

// P waits for Q on channel c and then for Q's write of v; R plays no part.
const char* const twoProcessModel = R"(
int v;
chan c;
process P() { state A, B, G; init A; trans A -> B { sync c!; }, B -> G { guard v == 1; }; }
process Q() { state S, T, U; init S; trans S -> T { sync c?; }, T -> U { assign v = 1; }; }
process R() { state X; init X; trans X -> X { }; }
system P, Q, R;
)";

constexpr int32_t unreachable = DISTANCE_UNREACHABLE;

// Worked by hand. With E the edge weight and T = PROC + PROCL x 3 + PROCE x 2 (both
// processes have three locations and two edges): B -> G is 1; A -> B one edge back,
// 1 + E; T -> U, writer of v read by B -> G, crosses with the terms twice: 1 + 2T; S -> T
// is the partner of A -> B on c: 1 + E + T.
struct WeightCase {
    // Settings for one run; an empty map keeps every default.
    std::map<std::string, std::string> environment;
    // Expected distances of A -> B, B -> G, S -> T and T -> U.
    int32_t ab, bg, st, tu;
};

class DistanceTable : public ::testing::TestWithParam<WeightCase> {};

TEST_P(DistanceTable, DistancesFollowProcessesVariablesAndChannelsWithTheWeights)
{
    const WeightCase& expected = GetParam();
    Environment environment(expected.environment);
    Analysed model(twoProcessModel);
    // Defaults 3, 1, 0 and 0 match the hand-worked table. With none set, T = 1, so A -> B is 4, S
    // -> T is 5 and T -> U is 3.
    DistanceContext::Weights weights;
    weights.edge = readDistanceSetting("KORVAN_DIST_EDGE", 3);
    weights.process = readDistanceSetting("KORVAN_DIST_PROC", 1);
    weights.locations = readDistanceSetting("KORVAN_DIST_PROCL", 0);
    weights.edges = readDistanceSetting("KORVAN_DIST_PROCE", 0);
    DistanceContext context(&model.system(), weights);
    // computeDistances reports whether distances could be computed for this predicate.
    ASSERT_TRUE(context.computeDistances(model.predicate("P.G").get()));

    EXPECT_EQ(context.edgeDistance(model.edge("P", 0)), expected.ab);
    EXPECT_EQ(context.edgeDistance(model.edge("P", 1)), expected.bg);
    EXPECT_EQ(context.edgeDistance(model.edge("Q", 0)), expected.st);
    EXPECT_EQ(context.edgeDistance(model.edge("Q", 1)), expected.tu);
    // R shares no variable or channel with P, so its edge never gets a distance.
    EXPECT_EQ(context.edgeDistance(model.edge("R", 0)), unreachable);
    EXPECT_EQ(model.location("P", 0)->distance, expected.ab);
    EXPECT_EQ(model.location("P", 1)->distance, expected.bg);
    // G has no outgoing edge, so it gets no distance of its own; each location here carries the
    // distance of its edge.
    EXPECT_EQ(model.location("P", 2)->distance, unreachable);
    EXPECT_EQ(model.location("Q", 0)->distance, expected.st);
    EXPECT_EQ(model.location("Q", 1)->distance, expected.tu);
    EXPECT_EQ(model.location("R", 0)->distance, unreachable);
}

// Example for PROCL = 1: T = 1 + 1 x 3 = 4, so S -> T is 1 + 3 + 4 = 8 and T -> U is 1 + 2 x 4 =
// 9.
INSTANTIATE_TEST_SUITE_P(Weights, DistanceTable,
                         ::testing::Values(WeightCase{{}, 4, 1, 5, 3},
                                           WeightCase{{{"KORVAN_DIST_EDGE", "5"}}, 6, 1, 7, 3},
                                           WeightCase{{{"KORVAN_DIST_PROC", "2"}}, 4, 1, 6, 5},
                                           WeightCase{{{"KORVAN_DIST_PROCL", "1"}}, 4, 1, 8, 9},
                                           WeightCase{{{"KORVAN_DIST_PROCE", "1"}}, 4, 1, 7, 7}));

TEST(DistanceContextTest, LocationKeepsTheDistanceOfItsLastPropagatedEdge)
{
    // G's incoming edges in declaration order: B -> G first gives B 1, then C -> G
    // reaches B -> C with 4, which overwrites B's distance although B -> G is nearer.
    Environment environment;
    Analysed model(R"(
process P() { state A, B, C, G; init A; trans A -> B { }, B -> G { }, B -> C { }, C -> G { }; }
system P;
)");
    // Default weights give each edge back a cost of 3, hence 1 + 3 = 4 for A -> B and B -> C.
    DistanceContext context(&model.system(), DistanceContext::Weights());
    ASSERT_TRUE(context.computeDistances(model.predicate("P.G").get()));
    EXPECT_EQ(context.edgeDistance(model.edge("P", 0)), 4);
    EXPECT_EQ(context.edgeDistance(model.edge("P", 1)), 1);
    EXPECT_EQ(context.edgeDistance(model.edge("P", 2)), 4);
    EXPECT_EQ(context.edgeDistance(model.edge("P", 3)), 1);
    EXPECT_EQ(model.location("P", 1)->distance, 4);
    EXPECT_EQ(model.location("P", 2)->distance, 1);
}

TEST(DistanceContextTest, SumsSaturateInsteadOfWrapping)
{
    Environment environment;
    const char* const text = R"(
int v;
process P() { state A, B, C, D, G; init A; trans A -> B { }, B -> C { }, C -> D { }, D -> G { guard v == 1; }; }
process Q() { state S, T; init S; trans S -> T { assign v = 1; }; }
system P, Q;
)";
    {
        Analysed model(text);
        DistanceContext::Weights weights;
        weights.edge = 1 << 30;
        weights.locations = 1 << 30;  // times five locations: beyond 32 bits before the sum
        DistanceContext context(&model.system(), weights);
        ASSERT_TRUE(context.computeDistances(model.predicate("P.G").get()));
        // With the edge weight at 2^30, C -> D is 1 + 2^30, while B -> C would be 1 + 2^31, past
        // the int32 range, and is clamped to 2147483646.
        EXPECT_EQ(context.edgeDistance(model.edge("P", 3)), 1);
        EXPECT_EQ(context.edgeDistance(model.edge("P", 2)), 1 + (1 << 30));
        EXPECT_EQ(context.edgeDistance(model.edge("P", 1)), 2147483646);
        EXPECT_EQ(context.edgeDistance(model.edge("P", 0)), 2147483646);
        // Q's writer edge crosses with process terms that include five times 2^30 and is clamped
        // as well.
        EXPECT_EQ(context.edgeDistance(model.edge("Q", 0)), 2147483646);
    }
    {
        // A sum below its first term saturates as well.
        Analysed model(text);
        DistanceContext::Weights weights;
        weights.edge = -1;
        DistanceContext context(&model.system(), weights);
        ASSERT_TRUE(context.computeDistances(model.predicate("P.G").get()));
        // C -> D would be 1 + (-1) = 0, below its first term 1, so it is clamped. Q's edge, with
        // default process weights, is 1 + 2 x 1 = 3.
        EXPECT_EQ(context.edgeDistance(model.edge("P", 2)), 2147483646);
        EXPECT_EQ(context.edgeDistance(model.edge("Q", 0)), 3);
    }
}

TEST(DistanceContextTest, BinarySendNeedsAReachableReceiverAndBroadcastDoesNot)
{
    Environment environment;
    // Q's receive edge starts at T, which is never reached from S.
    for (const bool broadcast : {false, true}) {
        SCOPED_TRACE(broadcast ? "broadcast" : "binary");
        Analysed model(std::string(broadcast ? "broadcast chan c;" : "chan c;") + R"(
process P() { state A, B; init A; trans A -> B { sync c!; }; }
process Q() { state S, T; init S; trans T -> S { sync c?; }; }
system P, Q;
)");
        DistanceContext context(&model.system(), DistanceContext::Weights());
        EXPECT_TRUE(context.computeDistances(model.predicate("P.B").get()));
        // A binary send needs a receiver that can be reached, and there is none, while a broadcast
        // send needs no receiver.
        EXPECT_EQ(context.isEnabled(model.edge("P", 0)), broadcast);
        EXPECT_FALSE(context.isEnabled(model.edge("Q", 0)));
        EXPECT_EQ(context.edgeDistance(model.edge("P", 0)), broadcast ? 1 : unreachable);
        // T is not marked, since no edge from the initial location leads there.
        EXPECT_EQ(model.location("Q", 1)->distanceMark, false);
    }
}

TEST(DistanceContextTest, LongChainIsAnalysedWithoutExhaustingTheStack)
{
    Environment environment;
    // A chain of 100000 locations, which would take very deep recursion if the analysis walked it
    // recursively.
    constexpr int count = 100000;
    std::string text = "process P() { state ";
    for (int i = 0; i < count; ++i)
        text += (i ? ", L" : "L") + std::to_string(i);
    text += "; init L0; trans ";
    for (int i = 0; i + 1 < count; ++i)
        text += (i ? ", L" : "L") + std::to_string(i) + " -> L" + std::to_string(i + 1) + " { }";
    text += "; }\nsystem P;\n";
    Analysed model(text);
    DistanceContext context(&model.system(), DistanceContext::Weights());
    ASSERT_TRUE(context.computeDistances(model.predicate("P.L" + std::to_string(count - 1)).get()));
    EXPECT_EQ(context.edgeDistance(model.edge("P", count - 2)), 1);
    // The last edge is 1, and each of the count - 2 edges before it adds the default edge weight
    // 3.
    EXPECT_EQ(context.edgeDistance(model.edge("P", 0)), 1 + 3 * (count - 2));
    EXPECT_EQ(model.location("P", 0)->distance, 1 + 3 * (count - 2));
}

// ---- The filter

struct FilterRun {
    explicit FilterRun(const std::string& text, const std::string& query, bool withDist = true) : model(text)
    {
        // Without "#dist" there is nowhere to write an estimate; one test uses this to keep the
        // filter inactive.
        if (withDist)
            model.system().addDistVariable();
        // Queries are written as in "E<> q", so the deadlock predicate can also be used.
        predicate = model.queryPredicate("E<> " + query);
        filter.setSink(&sink);
        // The filter reads both properties, but only later, in connect.
        filter.setProperty(storage::VERIFIER_SYSTEM, &model.system());
        filter.setProperty(storage::VERIFIER_EXPRESSION, predicate.get());
    }

    // Passes a fresh state over one edge; the answer of put.
    bool pass(Edge* edge, int32_t dist = 0)
    {
        // A fresh initial state each time, so each pass is independent of the last.
        SymbolicState* state = model.system().createInitialState();
        // When the model has "#dist", the source's distance is set before the edge is taken.
        if (Variable* variable = model.system().findVariable("#dist"))
            variable->setValue(state, dist);
        // A one-edge, null-terminated transition.
        Edge* transition[] = {edge, nullptr};
        storage::Successor item{state, transition, nullptr};
        return filter.put(&item);
    }

    int32_t lastDist()
    {
        // Reads "#dist" of the last state the filter passed on; this requires at least one
        // delivered item.
        return model.system().findVariable("#dist")->getValue(sink.items.back().state);
    }

    Analysed model;
    ExpressionRef predicate;
    RecordingSink sink;
    DistanceFilter filter;
};

// Without VERIFIER_TARGET_ORDER, connect leaves the filter inactive.
TEST(DistanceFilterTest, WithoutTargetOrderEverySuccessorPassesAndNoSettingIsRead)
{
    // Read, this value would end the process.
    Environment environment(Settings{{"KORVAN_DIST_EDGE", "99999999999"}});
    FilterRun run(twoProcessModel, "P.G");
    run.filter.connect();
    EXPECT_FALSE(run.filter.isActive());
    // The filter passes even R's edge and leaves "#dist" at the source's 7.
    EXPECT_TRUE(run.pass(run.model.edge("R", 0), 7));
    ASSERT_EQ(run.sink.transitions().size(), 1u);
    EXPECT_EQ(run.lastDist(), 7);
}

TEST(DistanceFilterTest, StaysInactiveWithoutAnythingToAimAt)
{
    Environment environment;
    struct Case {
        const char* query;
        bool withDist;
    };
    // The deadlock query names no location to aim at, and P.G without "#dist" has no variable to
    // write, so the filter stays inactive even with the target order set.
    for (const Case& c : {Case{"deadlock", true}, Case{"P.G", false}}) {
        SCOPED_TRACE(c.query);
        FilterRun run(twoProcessModel, c.query, c.withDist);
        run.filter.setProperty(storage::VERIFIER_TARGET_ORDER, nullptr);
        run.filter.connect();
        EXPECT_FALSE(run.filter.isActive());
        EXPECT_TRUE(run.pass(run.model.edge("R", 0)));
        EXPECT_EQ(run.sink.transitions().size(), 1u);
    }
}

TEST(DistanceFilterTest, WritesTheEstimateAndHoldsBackWhatCannotReachTheQuery)
{
    // Target distances: A -> B reaches B (1), S -> T reaches T (3); T -> U (edge 3)
    // reaches U, which has no relevant edge, so its edge distance stands in.
    struct Case {
        std::map<std::string, std::string> environment;
        int32_t dist;  // "#dist" of the source
        int32_t ab, st, tu;
    };
    // In the first row the estimate is just the target distance: B is 1 away from P.G, and T and U
    // are both 3.
    const Case cases[] = {
        {{{"KORVAN_DIST_COST", "0"}, {"KORVAN_DIST_XCOST", "0"}}, 9, 1, 3, 3},  // the target distance alone
        {{}, 0, 2, 6, 6},                                                      // source 0: t + t
        {{}, 5, 6, 8, 8},                                                      // d + t
        {{{"KORVAN_DIST_COST", "10"}, {"KORVAN_DIST_XCOST", "2"}}, 5, 17, 21, 21},
    };
    for (const Case& c : cases) {
        Environment environment(c.environment);
        FilterRun run(twoProcessModel, "P.G");
        run.filter.setProperty(storage::VERIFIER_TARGET_ORDER, nullptr);
        run.filter.connect();
        ASSERT_TRUE(run.filter.isActive());
        EXPECT_TRUE(run.pass(run.model.edge("P", 0), c.dist));
        EXPECT_EQ(run.lastDist(), c.ab);
        EXPECT_TRUE(run.pass(run.model.edge("Q", 0), c.dist));
        EXPECT_EQ(run.lastDist(), c.st);
        EXPECT_TRUE(run.pass(run.model.edge("Q", 1), c.dist));
        EXPECT_EQ(run.lastDist(), c.tu);

        // R's edge never leads toward P.G, and a source at an infinite distance is lost.
        EXPECT_FALSE(run.pass(run.model.edge("R", 0), c.dist));
        EXPECT_FALSE(run.pass(run.model.edge("P", 0), unreachable));
        // Only the three passes that lead toward P.G reached the sink.
        EXPECT_EQ(run.sink.transitions().size(), 3u);
    }
}

TEST(DistanceFilterTest, MapShowsProcessesSharedVariablesAndChannels)
{
    Environment environment;
    // Default weights, so the parameter box below shows 3, 1, 0 and 0.
    Analysed model(twoProcessModel);
    DistanceContext context(&model.system(), DistanceContext::Weights());
    ASSERT_TRUE(context.computeDistances(model.predicate("P.G").get()));
    std::ostringstream out;
    context.writeDistanceMap(out);
    // The variable's node name comes from its global index, which the model decides.
    const std::string v = std::to_string(model.system().findVariable("v")->globalIndex);
    // A Graphviz graph with the weights and irrelevant processes in a box. Each process is
    // labelled with its location and edge counts and the lowest and highest of its edge distances,
    // for example P's 1 and 4. Arrows run from a sender to its channel, from a channel to its
    // receiver, from a writer to its variable, and from a variable to its reader.
    EXPECT_EQ(out.str(), "digraph distances {\n"
                         "  params[shape=box,label=\"Edge distance       = 3\\nProcess distance   = 1"
                         "\\nProcess L distance = 0\\nProcess E distance = 0\\nAnalysing clocks   : 0"
                         "\\nIrrelevant processes:\\nR.\"];\n"
                         "  subgraph cluste_procs {\n"
                         "    node [shape=ellipse,style=filled];\n"
                         "    proc0[label=\"P\\n(L=3,E=2)\\n[1:4]\"];\n"
                         "    proc1[label=\"Q\\n(L=3,E=2)\\n[3:5]\"];\n"
                         "  }\n"
                         "  subgraph cluste_vars {\n"
                         "    node [shape=rectangle,color=blue];\n"
                         "    var" + v + "[label=\"v\"];\n"
                         "  }\n"
                         "  subgraph cluste_chans {\n"
                         "    node [shape=diamond,color=red];\n"
                         "    chan1[label=\"c\"];\n"
                         "  }\n"
                         "  edge[style=bold,color=blue,weight=100];\n"
                         "    proc0 -> chan1;\n"
                         "  edge [style=solid,color=darkgreen,weight=1];\n"
                         "    var" + v + " -> proc0;\n"
                         "  edge[style=bold,color=blue,weight=100];\n"
                         "    proc1 -> var" + v + ";\n"
                         "  edge [style=solid,color=darkgreen,weight=1];\n"
                         "    chan1 -> proc1;\n"
                         "}\n");
}

TEST(DistanceFilterTest, ConnectWritesTheMapOverAnExistingFile)
{
    const std::string path = ::testing::TempDir() + "distance-map.dot";
    // Longer old contents make any leftover tail show up if the file is not truncated.
    std::ofstream(path) << "old contents that are longer than nothing at all\n";
    Environment environment(Settings{{"KORVAN_DIST_MAP", path}});
    FilterRun run(twoProcessModel, "P.G");
    run.filter.setProperty(storage::VERIFIER_TARGET_ORDER, nullptr);
    run.filter.connect();
    // The context exists only after connect has set the filter up.
    ASSERT_NE(run.filter.getContext(), nullptr);
    std::ostringstream expected;
    run.filter.getContext()->writeDistanceMap(expected);
    std::ifstream file(path);
    std::ostringstream written;
    written << file.rdbuf();
    EXPECT_EQ(written.str(), expected.str());
    // Removes the file so no other test finds it.
    std::remove(path.c_str());
}

TEST(DistanceFilterTest, MapPathThatCannotBeOpenedIsSkipped)
{
    Environment environment(Settings{{"KORVAN_DIST_MAP", "/nonexistent-directory/map.dot"}});
    FilterRun run(twoProcessModel, "P.G");
    run.filter.setProperty(storage::VERIFIER_TARGET_ORDER, nullptr);
    run.filter.connect();
    // A map that cannot be written is skipped; the filter still works.
    EXPECT_TRUE(run.filter.isActive());
}

TEST(DistanceFilterDeathTest, OutOfRangeWeightEndsTheProcess)
{
    // The threadsafe style runs the death test in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One past the int32 maximum.
    Environment environment(Settings{{"KORVAN_DIST_EDGE", "2147483648"}});
    FilterRun run(twoProcessModel, "P.G");
    run.filter.setProperty(storage::VERIFIER_TARGET_ORDER, nullptr);
    EXPECT_EXIT(run.filter.connect(), ::testing::ExitedWithCode(1), "Error reading \"KORVAN_DIST_EDGE\" variable\n");
}

TEST(DistanceFilterTest, SettingsReadLeadingDigitsAndGiveZeroForText)
{
    // "12abc" reads as 12 and "abc" reads as 0; an unset name falls back to the given default.
    Environment environment(Settings{{"KORVAN_DIST_EDGE", "12abc"}, {"KORVAN_DIST_PROC", "abc"}});
    EXPECT_EQ(readDistanceSetting("KORVAN_DIST_EDGE", 3), 12);
    EXPECT_EQ(readDistanceSetting("KORVAN_DIST_PROC", 1), 0);
    EXPECT_EQ(readDistanceSetting("KORVAN_DIST_PROCL", 7), 7);
}

TEST(DistanceFilterTest, RegisteredUnderItsName)
{
    FilterConfiguration registry;
    std::unique_ptr<pipeline::Connectable> made(registry.create(filters::DISTANCE));
    EXPECT_NE(dynamic_cast<DistanceFilter*>(made.get()), nullptr);
}

// ---- Searches guided by the estimate

Variable* guidingVariable = nullptr;

// A free function has no captures, so it reaches "#dist" through the file-level pointer. It gives
// 0 when no guided search is set up.
int32_t guidingPriority(SymbolicState* state)
{
    return guidingVariable != nullptr ? guidingVariable->getValue(state) : 0;
}

// A search prepared as for the distance order: "#dist" added, the stage placed and the
// waiting order taking "#dist" as the priority.
struct GuidedSearch {
    // Without guidance this is the plain fixture used as the breadth-first reference, and the
    // constructor stops there.
    GuidedSearch(const std::string& text, bool guided)
        : search(text, [guided] {
              enginetest::SearchOptions options;
              options.searchOrder = guided ? 5 : 0;
              return options;
          }())
    {
        if (!guided)
            return;
        // "#dist" is added before the fixture is configured, and the priority function and target
        // order are sent afterwards.
        search.system().addDistVariable();
        search.configure();
        guidingVariable = search.system().findVariable("#dist");
        search.send(storage::VERIFIER_PRIORITYFUNCTION, storage::keyValueOf(&guidingPriority));
        search.send(storage::VERIFIER_TARGET_ORDER, nullptr);
    }
    // Clears the pointer, so a later search does not read a variable from a model that is gone.
    ~GuidedSearch() { guidingVariable = nullptr; }

    enginetest::SearchFixture search;
};

const char* const timedSteps = enginetest::threeSteps;

// Q's only edge starts at T, which Q never reaches, so P's send never finds a partner.
const char* const lostReceiver = R"(
chan c;
process P() { state A, B; init A; trans A -> B { sync c!; }; }
process Q() { state S, T; init S; trans T -> S { sync c?; }; }
system P, Q;
)";

TEST(DistanceGuidedSearchTest, VerdictsMatchBreadthFirstSearch)
{
    Environment environment;
    struct Case {
        const char* model;
        const char* query;
    };
    const Case cases[] = {
        {timedSteps, "E<> P.C"},
        {timedSteps, "E<> P.C && x < 1"},
        {timedSteps, "E<> P.B && x > 5"},
        {twoProcessModel, "E<> P.G"},
        {twoProcessModel, "E<> P.G && v == 0"},
        {twoProcessModel, "E<> Q.U && P.A"},
        {twoProcessModel, "E<> deadlock"},
        {lostReceiver, "E<> P.B"},
        {lostReceiver, "E<> Q.S"},
    };
    // Each query runs unguided first, and its verdict is the one the guided search must match.
    // This includes queries the filter cannot aim at, such as deadlock.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        GuidedSearch breadthFirst(c.model, false);
        const bool expected = breadthFirst.search.holds(c.query);
        GuidedSearch guided(c.model, true);
        EXPECT_EQ(guided.search.holds(c.query), expected);
    }
}

TEST(DistanceGuidedSearchTest, DeadEndBranchIsNotExploredBeforeTheGoal)
{
    Environment environment;
    // D increments n at most up to 100, so Idle's guard n > 200 never holds. B1 to B4 lead to G in
    // five steps.
    const char* const model = R"(
int n;
process P() {
    state A, D, B1, B2, B3, B4, G;
    init A;
    trans A -> D { }, D -> D { guard n < 100; assign n = n + 1; },
          A -> B1 { }, B1 -> B2 { }, B2 -> B3 { }, B3 -> B4 { }, B4 -> G { };
}
process Idle() { state I; init I; trans I -> I { guard n > 200; }; }
system P, Idle;
)";
    GuidedSearch breadthFirst(model, false);
    ASSERT_TRUE(breadthFirst.search.holds("E<> P.G"));
    GuidedSearch guided(model, true);
    ASSERT_TRUE(guided.search.holds("E<> P.G"));
    // The dead end's states are held back, so only the way to the goal is stored.
    EXPECT_LT(guided.search.stored(), breadthFirst.search.stored());
    // A, B1, B2, B3, B4 and G make six states.
    EXPECT_LE(guided.search.stored(), 6u);
}

} // namespace
