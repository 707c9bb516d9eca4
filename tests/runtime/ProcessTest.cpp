/*
 * Checks what Process::computeLocalBounds derives from a process graph: per-location incoming and
 * outgoing edge lists, urgent synchronisation lists and channel bits, clock bounds carried
 * backwards, live variables, and loop-entry marks from a search starting at location 0. Processes
 * come from the ProcessBuilding helpers, with edges added in order before computeLocalBounds is
 * called. With the third argument true, the call only builds the edge lists and channel data. The
 * second argument lets bounds follow clock copies. Further tests cover process numbering in
 * System, the hybrid-clock check, visitor order and channel declaration bitmaps.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/Exceptions.h"
#include "runtime/ClockExpr.h"
#include "runtime/Variable.h"
#include "ProcessTestSupport.h"

namespace {

class ProcessAnalysis : public ::testing::Test, protected ProcessBuilding {};

TEST_F(ProcessAnalysis, EdgesAreListedPerLocationAndOwnedByTheProcess)
{
    Process* p = makeProcess("P", 3);
    Edge* a = addEdge(p, 0, 1);
    Edge* b = addEdge(p, 0, 2);
    Edge* c = addEdge(p, 2, 1);
    p->computeLocalBounds(system, false, true);
    ASSERT_EQ(p->outgoing[0].size(), 2u);
    EXPECT_EQ(p->outgoing[0][0].get(), a);
    EXPECT_EQ(p->outgoing[0][1].get(), b);
    EXPECT_EQ(p->outgoing[2][0].get(), c);
    ASSERT_EQ(p->incoming[1].size(), 2u);
    EXPECT_EQ(p->incoming[1][0].get(), a);
    EXPECT_EQ(p->incoming[1][1].get(), c);
    EXPECT_EQ(a->process, p);
    EXPECT_EQ(c->process, p);
}

TEST_F(ProcessAnalysis, UrgentSynchronisationDataFollowsTheChannelKinds)
{
    const int32_t urgentBinary = ChannelTable::addChannel(true, false, "u");
    const int32_t urgentBroadcast = ChannelTable::addChannel(true, true, "ub");
    const int32_t binary = ChannelTable::addChannel(false, false, "c");
    const int32_t broadcast = ChannelTable::addChannel(false, true, "b");

    struct Case {
        const char* what;
        std::set<int32_t> channels;
        bool syncList, broadcastList;
        int receiveBit, sendBit;  // -1: no bit in channels
        bool urgentBits;
    };
    // Positive numbers in an edge's set are sends and negative ones receives, and bit channel - 1
    // is set in the first (receive) or second (send) half. A binary urgent channel puts the edge
    // in urgentSyncEdges and mirrors its bit into urgentChannels. An urgent broadcast send joins
    // urgentBroadcastEdges without bits, but not when the edge also receives. Broadcast channels
    // never set bits.
    const Case cases[] = {
        {"urgent binary send", {urgentBinary}, true, false, -1, urgentBinary - 1, true},
        {"urgent binary receive", {-urgentBinary}, true, false, urgentBinary - 1, -1, true},
        {"urgent broadcast send", {urgentBroadcast}, false, true, -1, -1, false},
        {"urgent broadcast receive", {-urgentBroadcast}, false, false, -1, -1, false},
        {"urgent broadcast send that also receives", {-binary, urgentBroadcast}, false, false, binary - 1, -1, false},
        {"plain binary send", {binary}, false, false, -1, binary - 1, false},
        {"plain broadcast send", {broadcast}, false, false, -1, -1, false},
    };
    for (const Case& c : cases) {
        Process* p = makeProcess(c.what, 2);
        Edge* edge = addEdge(p, 0, 1, c.channels);
        p->computeLocalBounds(system, false, true);
        const Location& source = *p->locations[0];
        EXPECT_EQ(source.urgentSyncEdges, c.syncList ? std::vector<Edge*>{edge} : std::vector<Edge*>{}) << c.what;
        EXPECT_EQ(source.urgentBroadcastEdges, c.broadcastList ? std::vector<Edge*>{edge} : std::vector<Edge*>{})
            << c.what;
        // Only bits 0 to 3 are checked, one for each channel added above.
        for (uint32_t bit = 0; bit < 4; ++bit) {
            EXPECT_EQ(source.channels.testFirst(bit), int(bit) == c.receiveBit) << c.what << " bit " << bit;
            EXPECT_EQ(source.channels.testSecond(bit), int(bit) == c.sendBit) << c.what << " bit " << bit;
            EXPECT_EQ(source.urgentChannels.testFirst(bit), c.urgentBits && int(bit) == c.receiveBit) << c.what;
            EXPECT_EQ(source.urgentChannels.testSecond(bit), c.urgentBits && int(bit) == c.sendBit) << c.what;
        }
        // The target location gets no bits from its incoming edge.
        EXPECT_FALSE(p->locations[1]->channels.any()) << c.what;
    }
}

// Clocks t(0), x, y; invariant x <= 5 at l1, an edge l0 -> l1.
class ClockBounds : public ProcessAnalysis {
protected:
    void SetUp() override
    {
        system.addClock("t(0)", 0, false);
        x = system.addClock("x", 0, false);
        y = system.addClock("y", 0, false);
        build();
    }

    // A fresh process over the same clocks.
    void build()
    {
        p = makeProcess("P", 2);
        // The constraint is clock 1 against clock 0 with raw bound 5 * 2 + 1, stored with the text
        // x <= 5.
        ExpressionRef invariant(new SimpleConstraintExpr(dbm::DbmConstraint{1, 0, 5 * 2 + 1}));
        p->locations[1]->setInvariant(invariant, "x <= 5");
        edge = addEdge(p, 0, 1);
    }

    int32_t upperBound(uint32_t location, uint32_t clock)
    {
        const auto& bounds = p->locations[location]->localBounds.getUpperBounds();
        const auto found = bounds.find(clock);
        // A clock with no bound is reported as missingBound so that cases can compare a single
        // value.
        return found == bounds.end() ? ExtrapolationInfo::missingBound : found->second;
    }

    // Edge reads and writes are given as global variable indices.
    uint32_t g(const Variable* v) { return uint32_t(v->globalIndex); }

    ClockVariable* x = nullptr;
    ClockVariable* y = nullptr;
    Process* p = nullptr;
    Edge* edge = nullptr;
};

TEST_F(ClockBounds, BoundsAreCarriedBackAlongEdgesUnlessTheClockIsReset)
{
    struct Case {
        const char* what;
        std::set<uint32_t> reads, writes;
        bool follow;
        int32_t xAtSource, yAtSource;
    };
    const int32_t none = ExtrapolationInfo::missingBound;
    // The bound 5 on x at l1 reaches l0 only when the edge does not write x. With copies followed,
    // x := y hands the bound to y instead, while a reset that reads nothing hands it to no clock.
    const Case cases[] = {
        {"no update", {}, {}, false, 5, none},
        {"x reset", {}, {g(x)}, false, none, none},
        {"x := y, copies not followed", {g(y)}, {g(x)}, false, none, none},
        {"x := y, copies followed", {g(y)}, {g(x)}, true, none, 5},
        {"x reset, copies followed, nothing read", {}, {g(x)}, true, none, none},
    };
    for (const Case& c : cases) {
        // Each case rebuilds the process so that bounds from an earlier case do not carry over.
        build();
        edge->setUpdate(expressionWith(c.reads, c.writes), "u");
        p->computeLocalBounds(system, c.follow, false);
        EXPECT_EQ(upperBound(1, 1), 5) << c.what;
        EXPECT_EQ(upperBound(0, 1), c.xAtSource) << c.what;
        EXPECT_EQ(upperBound(0, 2), c.yAtSource) << c.what;
    }
}

TEST_F(ClockBounds, BoundsTravelAroundLoopsToEveryPredecessor)
{
    // l1 -> l0 closes a loop; a third location l2 -> l0 hangs off it.
    Process* q = makeProcess("Q", 3);
    // Clock 0 minus clock 2 with raw bound -3 * 2 + 1.
    ExpressionRef guard(new SimpleConstraintExpr(dbm::DbmConstraint{0, 2, -3 * 2 + 1}));  // y >= 3
    Edge* back = addEdge(q, 1, 0);
    back->setGuard(guard, guard, "y >= 3");
    addEdge(q, 0, 1);
    addEdge(q, 2, 0);
    q->computeLocalBounds(system, false, false);
    // The lower bound 3 on clock 2 starts at l1, reaches l0 through l0 -> l1 and reaches l2
    // through l2 -> l0, so all three locations hold it.
    for (uint32_t l = 0; l < 3; ++l) {
        const auto& lower = q->locations[l]->localBounds.getLowerBounds();
        ASSERT_EQ(lower.count(2), 1u) << l;
        EXPECT_EQ(lower.at(2), 3) << l;
    }
}

TEST_F(ProcessAnalysis, LiveVariablesFlowBackUntilAssigned)
{
    const uint32_t i = uint32_t(system.addStateVariable("i", 0, 9, 0, false)->globalIndex);
    const uint32_t j = uint32_t(system.addStateVariable("j", 0, 9, 0, false)->globalIndex);
    const uint32_t k = uint32_t(system.addStateVariable("k", 0, 9, 0, false)->globalIndex);
    // l0 --(i = j)--> l1 --[i > k]--> l2;  l3 --(i = i + 1)--> l1
    Process* p = makeProcess("P", 4);
    addEdge(p, 0, 1)->setUpdate(expressionWith({j}, {i}), "i = j");
    Edge* test = addEdge(p, 1, 2);
    // Only the reads of the first guard expression feed liveness here.
    test->setGuard(expressionWith({i, k}), ExpressionRef(new Constant(1)), "i > k");
    addEdge(p, 3, 1)->setUpdate(expressionWith({i}, {i}), "i = i + 1");
    p->computeLocalBounds(system, false, false);

    EXPECT_EQ(p->locations[1]->liveVariables, (std::set<uint32_t>{i, k}));
    // i is assigned on the way, so only what the edge reads and what stays live.
    EXPECT_EQ(p->locations[0]->liveVariables, (std::set<uint32_t>{j, k}));
    // The edge reads i itself.
    EXPECT_EQ(p->locations[3]->liveVariables, (std::set<uint32_t>{i, k}));
    // l2 has no outgoing edge, so nothing is live there.
    EXPECT_TRUE(p->locations[2]->liveVariables.empty());
}

TEST_F(ProcessAnalysis, LoopEntriesAreLocationsReachedAgainOnThePath)
{
    struct Case {
        const char* what;
        uint32_t locations;
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        std::vector<bool> entries;
    };
    // A location is a loop entry when the search from location 0 reaches it again while it is
    // still on the current path, as with l0's self-loop or l1 in 0 -> 1 -> 2 -> 1. Locations
    // unreachable from 0 are never marked, and reaching l3 by two separate branches of the diamond
    // is no loop.
    const Case cases[] = {
        {"self-loop on the initial location", 1, {{0, 0}}, {true}},
        {"unreachable cycle", 3, {{1, 2}, {2, 1}}, {false, false, false}},
        {"loop after a prefix", 3, {{0, 1}, {1, 2}, {2, 1}}, {false, true, false}},
        {"diamond without a loop", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        Process* p = makeProcess(c.what, c.locations);
        for (auto [from, to] : c.edges)
            addEdge(p, from, to);
        p->computeLocalBounds(system, false, false);
        for (uint32_t l = 0; l < c.locations; ++l)
            EXPECT_EQ(p->locations[l]->loopEntry, c.entries[l]) << c.what << " l" << l;
    }
}

TEST_F(ProcessAnalysis, OnlyIndexingLeavesBoundsMarksAndLiveVariablesAlone)
{
    system.addClock("t(0)", 0, false);
    system.addClock("x", 0, false);
    Process* p = makeProcess("P", 1);
    // With full analysis, the self-loop would mark l0 and the invariant would bound clock 1. With
    // indexing only, neither appears, yet outgoing is still filled.
    addEdge(p, 0, 0)->setUpdate(expressionWith({0}), "u");
    // Raw bound 11 is the same 5 * 2 + 1 encoding of x <= 5.
    ExpressionRef invariant(new SimpleConstraintExpr(dbm::DbmConstraint{1, 0, 11}));
    p->locations[0]->setInvariant(invariant, "x <= 5");
    p->computeLocalBounds(system, false, true);
    EXPECT_FALSE(p->locations[0]->loopEntry);
    EXPECT_EQ(p->locations[0]->localBounds.getUpperBounds().count(1), 0u);
    EXPECT_EQ(p->outgoing[0].size(), 1u);
}

TEST(ProcessLoops, AChainOfTwoHundredThousandLocationsIsSearchedWithoutRecursion)
{
    // A search that recursed once per location would go 200000 calls deep on this ring.
    const uint32_t count = 200000;
    System system;
    system.reserveLocations(count);
    auto* p = new Process(count, "Chain");
    system.addProcess(p, false);
    for (uint32_t i = 0; i < count; ++i)
        p->setLocation(int32_t(i), system.locations.create(0, int32_t(i), "l", false, false, false));
    std::vector<EdgeRef> edges;
    for (uint32_t i = 0; i < count; ++i) {
        EdgeRef edge(new Edge());
        edge->source = p->locations[i];
        edge->target = p->locations[(i + 1) % count];
        edges.push_back(edge);
    }
    p->setEdges(edges);
    // Indexing only, so loopEntry is set solely by the explicit markLoopEntries call.
    p->computeLocalBounds(system, false, true);
    std::vector<int32_t> marks(count, 0);
    // The last edge closes the ring back to l0, so only l0 is reached again on the path, and every
    // mark ends at 2.
    p->markLoopEntries(0, marks.data());
    EXPECT_TRUE(p->locations[0]->loopEntry);
    for (uint32_t i = 1; i < count; ++i)
        ASSERT_FALSE(p->locations[i]->loopEntry) << i;
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(marks[i], 2) << i;
}

TEST(ProcessRegistration, ProcessesAreNumberedStaticFirstAndGetAConstantOfTheirIndex)
{
    System system;
    auto* a = new Process(0, "A");
    auto* b = new Process(0, "B");
    auto* d = new Process(0, "D");
    // Indices follow registration order, and the constant returned for each process holds its
    // index; only the process added with true gets a dynamic constant.
    ConstantVariable* ia = system.addProcess(a, false);
    ConstantVariable* ib = system.addProcess(b, false);
    ConstantVariable* id = system.addProcess(d, true);
    EXPECT_EQ(a->index, 0);
    EXPECT_EQ(b->index, 1);
    EXPECT_EQ(d->index, 2);
    EXPECT_EQ(ia->getValue(nullptr), 0);
    EXPECT_EQ(ib->getValue(nullptr), 1);
    EXPECT_EQ(id->getValue(nullptr), 2);
    EXPECT_TRUE(id->dynamic);
    EXPECT_EQ(system.processAt(0), a);
    EXPECT_EQ(system.processAt(1), b);
    EXPECT_EQ(system.processAt(2), d);
    // processAt returns null past the last process.
    EXPECT_EQ(system.processAt(3), nullptr);
}

class HybridClocks : public ProcessAnalysis {};

TEST_F(HybridClocks, AnActiveHybridClockIsRefusedWithItsProcess)
{
    system.addClock("t(0)", 0, false);
    ClockVariable* h = system.addClock("h", 0, false);
    h->hybrid = true;
    Process* p = makeProcess("Tank", 2);
    addEdge(p, 0, 1);
    // No invariant or guard bounds h, so after analysis only the reference clock is active and the
    // check passes.
    p->computeLocalBounds(system, false, false);
    EXPECT_NO_THROW(p->checkHybridClocks(system));
    EXPECT_TRUE(p->locations[1]->isClockActive(0));
    EXPECT_FALSE(p->locations[1]->isClockActive(1));

    // checkHybridClocks works from the current local bounds, so a bound added afterwards is enough
    // to make h active. The check then refuses it with the clock and process names.
    p->locations[1]->localBounds.addUpperBound(1, 4);
    try {
        p->checkHybridClocks(system);
        FAIL() << "no RuntimeException";
    } catch (const RuntimeException& error) {
        EXPECT_STREQ(error.what(), "Hybrid clock h should not be active in Tank");
    }
}

class Recorder : public ModelVisitor {
public:
    void visitProcess(Process& p) override { seen.push_back("process " + p.name); }
    void visitLocation(Location& l) override { seen.push_back("location " + l.name); }
    void visitEdge(Edge& e) override { seen.push_back("edge to " + e.target->name); }
    std::vector<std::string> seen;
};

TEST_F(ProcessAnalysis, VisitorSeesLocationsThenEdgesThenTheProcess)
{
    Process* p = makeProcess("P", 2);
    // Edges are visited in the order they were added, not grouped by source, so 1 -> 0 comes
    // first.
    addEdge(p, 1, 0);
    addEdge(p, 0, 1);
    Recorder recorder;
    p->accept(recorder);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"location l0", "location l1", "edge to l0", "edge to l1",
                                                       "process P"}));
}

TEST_F(ProcessAnalysis, ChannelDeclarationsSetOneBitPerChannelNumber)
{
    // Forty channels are added so that channel number 40 exists.
    for (int i = 0; i < 40; ++i)
        ChannelTable::addChannel(false, false, "c");
    Process* p = makeProcess("P", 1);
    EXPECT_TRUE(p->inputChannels.empty());
    p->addInputChannel(40);
    p->addOutputChannel(3);
    p->addCspChannel(0);
    EXPECT_EQ(p->inputChannels.size(), 2u);  // (40 + 32) / 32
    // hasChannel reads the bit for a channel number from any of the three bitmaps.
    EXPECT_TRUE(Process::hasChannel(p->inputChannels, 40));
    EXPECT_FALSE(Process::hasChannel(p->inputChannels, 3));
    EXPECT_TRUE(Process::hasChannel(p->outputChannels, 3));
    EXPECT_TRUE(Process::hasChannel(p->cspChannels, 0));
}

} // namespace
