/*
 * Tests chaining and releasing Path nodes, and rebuilding candidate paths by replaying traces over
 * small compiled models. The Path tests link states from EngineModel by hand and check that
 * linkSuccessors yields them forward and that dropping the last reference returns them to the
 * pool. The replay tests compile a model through SearchFixture and build each transition as a
 * null-terminated edge array passed through EdgeVector::intern. They then call replayTrace or
 * generateTrace with the fixture's configuration. The caller keeps the initial state and recycles
 * it once replay is done.
 */
#include <gtest/gtest.h>

#include "SmallModels.h"
#include "EngineTestModel.h"
#include "SearchFixture.h"

#include "engine/Path.h"
#include "engine/Trace.h"
#include "engine/TraceRebuilding.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "zones/RawBound.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using enginetest::EngineModel;
using enginetest::SearchFixture;
using enginetest::SearchOptions;

// ---------------------------------------------------------------------------------
// Paths

TEST(Path, LinkSuccessorsWalksBackAndAnswersTheFirstNode)
{
    EngineModel model;
    PathRef first(new Path(PathRef(), emptyTransition(), model.state(1)));
    PathRef second(new Path(first, emptyTransition(), model.state(2)));
    PathRef third(new Path(second, emptyTransition(), model.state(3)));

    // linkSuccessors is given the last node, sets successor pointers along the predecessors and
    // answers the root, so walking forward visits states in creation order: costs 1, 2, 3.
    Path* start = Path::linkSuccessors(third.get());
    ASSERT_EQ(start, first.get());
    std::vector<int32_t> costs;
    for (Path* node = start; node != nullptr; node = node->successor)
        costs.push_back(EngineModel::costOf(node->state));
    EXPECT_EQ(costs, (std::vector<int32_t>{1, 2, 3}));
    // A node with no predecessor is its own start.
    EXPECT_EQ(Path::linkSuccessors(first.get()), first.get());
}

TEST(Path, DroppingTheLastNodeGivesEveryStateBack)
{
    EngineModel model;
    const std::size_t pooled = model.pooled();
    std::vector<SymbolicState*> states;
    for (int i = 0; i < 3; ++i)
        states.push_back(model.state(i));
    // pooled - model.pooled() counts states drawn from the pool, so taken counts those made fresh;
    // for a pool of 1 at the start, 1 is drawn, 2 are fresh, taken is 2 and the pool should end at
    // 3.
    const std::size_t taken = states.size() - (pooled - model.pooled());
    PathRef last;
    for (SymbolicState* state : states)
        last = PathRef(new Path(last, emptyTransition(), state));
    // Dropping the only reference to the last node releases the whole chain, and with it each
    // state.
    last = PathRef();
    EXPECT_EQ(model.pooled(), pooled + taken);
}

TEST(Path, AVeryLongChainIsReleasedWithoutDeepRecursion)
{
    EngineModel model;
    PathRef last;
    for (int i = 0; i < 100000; ++i)
        last = PathRef(new Path(last, emptyTransition(), model.state(i)));
    // Releasing 100000 nodes at once would overflow the stack if each node's release recursed into
    // its predecessor's.
    last = PathRef();
    // At least: the pool may already have held states before the chain was built.
    EXPECT_GE(model.pooled(), 100000u);
}

// ---------------------------------------------------------------------------------
// Replays over compiled models

// From the urgent A, whose zone the tests make a union: a reset, a step that keeps
// x, and a step into another urgent location.
const char* const branching = R"(
clock x;
process P() {
    state A, B, C, D, E;
    urgent A, D;
    init A;
    trans A -> B { assign x := 0; }, A -> C { }, A -> D { }, A -> E { guard x > 5; };
}
system P;
)";

// Answers the first edge of the process whose target location has the given name; otherwise
// records a test failure and answers null.
Edge* edgeTo(System& system, uint32_t process, const std::string& target)
{
    for (const EdgeRef& edge : system.processes[process]->getEdges())
        if (edge->target->name == target)
            return edge.get();
    ADD_FAILURE() << "no edge to " << target;
    return nullptr;
}

// The vector is taken by value, so appending the null terminator leaves the caller's list alone;
// tests compare the interned pointer by identity with a candidate's transition.
Edge* const* transitionOf(std::vector<Edge*> edges)
{
    edges.push_back(nullptr);
    return EdgeVector::intern(edges.data());
}

// x within [lower, upper] for each interval, as one federation.
void setIntervals(SymbolicState& state, const std::vector<std::pair<int32_t, int32_t>>& intervals)
{
    // The zone is emptied but keeps its dimension, then each interval is a separate part:
    // constrain(0, 1, -lower) bounds 0 - x, giving x >= lower, and constrain(1, 0, upper) gives x
    // <= upper, so {{0, 1}, {2, 3}} yields two disjoint zones.
    const uint32_t dimension = state.zone.dimension();
    state.zone.setEmptyOfDimension(dimension);
    for (const auto& [lower, upper] : intervals) {
        dbm::fed_t part(dimension);
        part.setAllClocksNonNegative();
        part.constrain(0, 1, dbm::rawBound(-lower, false));
        part.constrain(1, 0, dbm::rawBound(upper, false));
        state.zone.unionWith(part);
    }
}

// Names process 0's location for each candidate, in list order.
std::vector<std::string> locationsOf(const PathList& candidates)
{
    std::vector<std::string> names;
    for (const PathRef& candidate : candidates)
        names.push_back(candidate->state->getLocation(0)->name);
    return names;
}

// Compiles the branching model and gives its initial state the two zones x in [0, 1] and [2, 3];
// replay does not consume that state, so the destructor recycles it.
struct BranchingStart {
    BranchingStart() : search(branching)
    {
        initial = search.system().createInitialState();
        setIntervals(*initial, {{0, 1}, {2, 3}});
    }
    ~BranchingStart() { initial->recycle(); }

    SearchFixture search;
    SymbolicState* initial;
};

TEST(TraceReplay, AnEmptyTraceGivesOneCandidatePerZoneOfTheInitialState)
{
    BranchingStart start;
    NullTrace trace;
    PathList candidates;
    // Each of the two zones becomes its own root candidate, with no predecessor and the empty
    // transition.
    replayTrace(start.search.configuration(), start.initial, trace, candidates);
    ASSERT_EQ(candidates.size(), 2u);
    for (const PathRef& candidate : candidates) {
        EXPECT_FALSE(candidate->predecessor);
        EXPECT_EQ(candidate->transition, emptyTransition());
        EXPECT_EQ(candidate->state->zone.size(), 1u);
    }
    EXPECT_EQ(start.initial->zone.size(), 2u) << "the caller's state is not consumed";
}

TEST(TraceReplay, CandidatesThatAnotherIncludesArePruned)
{
    struct Case {
        const char* target;
        std::size_t candidates;
        dbm::RawBound lowerOfX; // infimum of x over the remaining candidates' first zone
    };
    const Case cases[] = {
        {"B", 1, dbm::rawBound(0, false)}, // both reset x: equal states collapse
        {"C", 1, dbm::rawBound(0, false)}, // x >= 2 lies inside x >= 0
        {"D", 2, dbm::rawBound(0, false)}, // urgent: [0,1] and [2,3] stay apart
    };
    // A fresh start per case keeps each replay on the same two-interval zone.
    for (const Case& c : cases) {
        BranchingStart start;
        Edge* const* step = transitionOf({edgeTo(start.search.system(), 0, c.target)});
        OneStepTrace trace(step);
        PathList candidates;
        replayTrace(start.search.configuration(), start.initial, trace, candidates);
        ASSERT_EQ(candidates.size(), c.candidates) << c.target;
        const PathRef& front = candidates.front();
        EXPECT_EQ(front->state->getLocation(0)->name, c.target);
        EXPECT_EQ(front->transition, step);
        ASSERT_TRUE(front->predecessor) << c.target;
        EXPECT_EQ(front->predecessor->state->getLocation(0)->name, "A");
        // Clock 1 is x, since index 0 is the reference clock.
        EXPECT_EQ(ClockInfExpr::onZone(front->state->zone, 1), c.lowerOfX) << c.target;
    }
}

TEST(TraceReplay, AGoalThatNoCandidateMeetsGivesNone)
{
    BranchingStart start;
    OneStepTrace trace(transitionOf({edgeTo(start.search.system(), 0, "D")}));
    FilterConfiguration& configuration = start.search.configuration();
    EXPECT_TRUE(generateTrace(configuration, start.initial, trace, nullptr));
    const ExpressionRef met = start.search.predicate("P.D && x >= 2");
    // D is urgent, so candidates keep x in [0, 1] and [2, 3]; only the second meets x >= 2, so
    // generateTrace must look past the first.
    const PathRef found = generateTrace(configuration, start.initial, trace, met.get());
    ASSERT_TRUE(found);
    EXPECT_EQ(ClockInfExpr::onZone(found->state->zone, 1), dbm::rawBound(2, false))
        << "the candidate that meets the goal, not the first one";
    const ExpressionRef unmet = start.search.predicate("P.D && x > 5");
    // In urgent D x never exceeds 3, so no candidate meets x > 5.
    EXPECT_FALSE(generateTrace(configuration, start.initial, trace, unmet.get()));
}

TEST(TraceReplay, ATraceFromTheStoreRebuildsIntoItsStates)
{
    using enginetest::threeSteps;
    SearchOptions options;
    options.trace = true;
    // trace is set so the search records a store entry for each state it keeps, which getTrace
    // then reads by the goal's storeIndex.
    SearchFixture search(threeSteps, options);
    ASSERT_TRUE(search.reach("P.C"));
    TraceRef trace = search.traceStore()->getTrace(search.goal()->storeIndex);
    ASSERT_EQ(trace->size(), 2);

    SymbolicState* initial = search.system().createInitialState();
    // generateTrace answers the last node of the rebuilt path; linkSuccessors below turns it into
    // a forward walk from A.
    const PathRef last = generateTrace(search.configuration(), initial, *trace, search.predicate("P.C").get());
    initial->recycle();
    ASSERT_TRUE(last);
    struct Expected {
        const char* location;
        dbm::RawBound lower; // of x
        dbm::RawBound upper;
    };
    const Expected expected[] = {
        {"A", dbm::rawBound(0, false), dbm::rawBound(5, false)},
        {"B", dbm::rawBound(0, false), dbm::rawInfinity},
        {"C", dbm::rawBound(1, false), dbm::rawInfinity},
    };
    std::size_t i = 0;
    for (Path* node = Path::linkSuccessors(last.get()); node != nullptr; node = node->successor, ++i) {
        ASSERT_LT(i, std::size(expected));
        EXPECT_EQ(node->state->getLocation(0)->name, expected[i].location);
        EXPECT_EQ(ClockInfExpr::onZone(node->state->zone, 1), expected[i].lower) << expected[i].location;
        EXPECT_EQ(ClockSupExpr::onZone(node->state->zone, 1), expected[i].upper) << expected[i].location;
        // Only the root carries the empty transition.
        EXPECT_EQ(node->transition == emptyTransition(), i == 0);
    }
    EXPECT_EQ(i, 3u);
}

TEST(TraceReplay, UnderPrioritiesOnlyTheWantedTransitionIsReplayed)
{
    const std::string processes = R"(
process P() { state A, B, C; init A; trans A -> B { sync a!; }, A -> C { sync b!; }; }
process Q() { state S; init S; trans S -> S { sync a?; }, S -> S { sync b?; }; }
system P, Q;
)";
    struct Case {
        bool priorities;
        const char* channel;
        std::vector<std::string> reached;
    };
    const Case cases[] = {
        {true, "b", {"C"}},
        {true, "a", {}}, // a is blocked while b is enabled
        {false, "a", {"B"}},
        {false, "b", {"C"}},
    };
    for (const Case& c : cases) {
        const std::string model =
            std::string("chan a, b;\n") + (c.priorities ? "chan priority a < b;\n" : "") + processes;
        SearchFixture search(model);
        System& system = search.system();
        // rfind(sync, 0) == 0 is a prefix test, so "a!" matches an edge whose sync text starts
        // with it.
        auto edgeOn = [&](uint32_t process, const std::string& sync) -> Edge* {
            for (const EdgeRef& edge : system.processes[process]->getEdges())
                if (edge->syncText.rfind(sync, 0) == 0)
                    return edge.get();
            ADD_FAILURE() << "no edge on " << sync;
            return nullptr;
        };
        const std::string channel = c.channel;
        // Sender in P and receiver in Q together make one synchronised transition.
        OneStepTrace trace(transitionOf({edgeOn(0, channel + "!"), edgeOn(1, channel + "?")}));
        SymbolicState* initial = system.createInitialState();
        PathList candidates;
        replayTrace(search.configuration(), initial, trace, candidates);
        initial->recycle();
        // An empty list means the replay found no candidate.
        EXPECT_EQ(locationsOf(candidates), c.reached) << c.priorities << " " << c.channel;
    }
}

TEST(TraceReplay, AFailingReplayGivesNoneAndWritesNothing)
{
    const char* const model = R"(
clock x;
process P() {
    state A { x <= 5 }, B;
    init A;
    trans A -> B { guard x >= 6; };
}
system P;
)";
    SearchFixture search(model);
    System& system = search.system();
    OneStepTrace trace(transitionOf({edgeTo(system, 0, "B")}));
    SymbolicState* initial = system.createInitialState();

    // Stdout is captured to check that a failing replay prints nothing.
    testing::internal::CaptureStdout();
    const PathRef none = generateTrace(search.configuration(), initial, trace, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(none);

    // With the lists: where it failed, and what lies beyond with every valuation.
    PathList failed;
    PathList relaxed;
    EXPECT_FALSE(generateTrace(search.configuration(), initial, trace, nullptr, &failed, &relaxed));
    initial->recycle();
    EXPECT_EQ(locationsOf(failed), std::vector<std::string>{"A"});
    EXPECT_EQ(locationsOf(relaxed), std::vector<std::string>{"B"});
    ASSERT_EQ(relaxed.size(), 1u);
    // The guard alone bounds B from below at 6; with A's x <= 5 still in force nothing would
    // remain.
    EXPECT_EQ(ClockInfExpr::onZone(relaxed.front()->state->zone, 1), dbm::rawBound(6, false));
}

} // namespace
