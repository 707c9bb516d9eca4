/*
 * Checks a state's urgency queries: hasUrgentSync, canDelay, noneAtLoopEntry and
 * markLocationsEntered. World gives each edge a sync and a guard expression that append to a
 * shared log. Each test can therefore check both the answer and which expressions were evaluated,
 * in order. Channels are added to ChannelTable before the processes are made. state() computes
 * each process's local bounds and then places every process in its location 0.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/EdgeVector.h"
#include "ProcessTestSupport.h"
#include "TestState.h"

namespace {

// Processes of one or two locations whose edges log the evaluation of their
// synchronisation and guard.
class World : public ProcessBuilding {
public:
    using ProcessBuilding::addEdge;
    using ProcessBuilding::makeProcess;
    using ProcessBuilding::system;

    // The edge runs from location 0 to location 1, or loops on location 0 in a one-location
    // process; its sync yields evaluatesTo, its guard yields 1 or 0 from guardHolds, and each logs
    // "sync NAME" or "guard NAME".
    Edge* edge(Process* p, std::set<int32_t> channels, int32_t evaluatesTo, bool guardHolds)
    {
        Edge* e = addEdge(p, 0, p->locations.size() > 1 ? 1 : 0);
        const std::string name = p->name;
        // The lambdas capture this local copy of the shared pointer, so they hold the log itself
        // and not the World.
        auto logged = log;
        e->setSync(ExpressionRef(new TestExpression([=](PublicState*) {
                       logged->push_back("sync " + name);
                       return evaluatesTo;
                   })),
                   channels, "s");
        ExpressionRef guard(new TestExpression([=](PublicState*) {
            logged->push_back("guard " + name);
            return guardHolds ? 1 : 0;
        }));
        e->setGuard(guard, guard, "g");
        return e;
    }

    std::unique_ptr<TestState> state()
    {
        // Local bounds are computed before the state exists; the loop-entry test asserts the
        // loopEntry flag only after calling state().
        for (Process* p : system.processes)
            p->computeLocalBounds(system, false, false);
        auto s = std::make_unique<TestState>(&system);
        for (uint32_t i = 0; i < system.processes.size(); ++i)
            s->setLocation(i, system.processes[i]->locations[0]);
        return s;
    }

    // Shared by all edge expressions of this World; tests clear it just before a query so only
    // that query's evaluations are compared.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
};

class Urgency : public ::testing::Test, public World {};

TEST_F(Urgency, WithoutUrgentChannelsNothingIsEvaluated)
{
    // Channel 1 is neither urgent nor broadcast.
    ChannelTable::addChannel(false, false, "c");
    Process* a = makeProcess("A", 1);
    Process* b = makeProcess("B", 1);
    edge(a, {1}, 1, true);
    edge(b, {-1}, -1, true);
    auto s = state();
    // Even lists filled by hand are not looked at.
    Location* la = a->locations[0];
    la->urgentBroadcastEdges.push_back(a->getEdges()[0].get());
    la->urgentChannels = BitSetPair(1);
    la->urgentChannels.setSecond(0);
    // With no urgent channel in the table, neither query evaluates any sync or guard, and delay
    // stays allowed.
    EXPECT_FALSE(s->hasUrgentSync(nullptr));
    EXPECT_TRUE(s->canDelay(nullptr));
    EXPECT_TRUE(log->empty());
}

TEST_F(Urgency, EnabledUrgentSynchronisations)
{
    // Each case builds a fresh World, so every case starts from the same three channels.
    struct Case {
        const char* what;
        // A's and B's edge: channel set, evaluated channel, guard.
        std::set<int32_t> aChannels;
        int32_t aValue;
        bool aGuard;
        std::set<int32_t> bChannels;
        int32_t bValue;
        bool bGuard;
        std::vector<uint8_t> mask;  // empty: no mask
        // hasUrgentSync's expected answer; canDelay is expected to give the opposite.
        bool expected;
        // The log entries hasUrgentSync is expected to produce, in order.
        std::vector<std::string> evaluated;
    };
    // Channels: 1 and 2 are the elements of an urgent array c, 3 an urgent broadcast.
    const Case cases[] = {
        {"broadcast send alone", {3}, 3, true, {}, 0, true, {}, true, {"guard A"}},
        {"broadcast send with a false guard", {3}, 3, false, {}, 0, true, {}, false, {"guard A"}},
        {"pair on one channel number", {1}, 1, true, {-1}, -1, true, {}, true,
         {"sync A", "guard A", "sync B", "guard B"}},
        {"receiver first in process order", {-1}, -1, true, {1}, 1, true, {}, true,
         {"sync A", "guard A", "sync B", "guard B"}},
        {"receive on another element of the array", {1}, 1, true, {-1, -2}, -2, true, {}, false,
         {"sync A", "guard A", "sync B"}},
        {"partner guard false", {1}, 1, true, {-1}, -1, false, {}, false,
         {"sync A", "guard A", "sync B", "guard B"}},
        {"partner masked out", {1}, 1, true, {-1}, -1, true, {1, 0}, false, {}},
        {"two senders", {1}, 1, true, {1}, 1, true, {}, false, {}},
    };
    // Trace of "receive on another element": A's sync yields 1 and its guard holds, B's sync
    // yields -2, which does not match, so B's guard is never evaluated and the answer is false. In
    // "partner masked out" and "two senders" nothing is evaluated at all.
    for (const Case& c : cases) {
        // The new World's constructor clears ChannelTable, so the channels added next get numbers
        // 1 to 3 again in every case.
        World w;
        ChannelTable::addChannel(true, false, "c[0]");
        ChannelTable::addChannel(true, false, "c[1]");
        ChannelTable::addChannel(true, true, "ub");
        Process* a = w.makeProcess("A", 2);
        Process* b = w.makeProcess("B", 2);
        w.edge(a, c.aChannels, c.aValue, c.aGuard);
        // Cases with no B channels leave B without any edge.
        if (!c.bChannels.empty())
            w.edge(b, c.bChannels, c.bValue, c.bGuard);
        auto s = w.state();
        auto& log = w.log;
        log->clear();
        // The mask holds one byte per process; nullptr counts every process.
        const uint8_t* mask = c.mask.empty() ? nullptr : c.mask.data();
        EXPECT_EQ(s->hasUrgentSync(mask), c.expected) << c.what;
        EXPECT_EQ(*log, c.evaluated) << c.what;
        // The log is cleared but not compared after canDelay; only its answer is checked.
        log->clear();
        EXPECT_EQ(s->canDelay(mask), !c.expected) << c.what;
    }
}

TEST_F(Urgency, UrgentAndCommittedLocationsForbidDelayWithoutAskingForSynchronisation)
{
    // The only channel, number 1, is an urgent broadcast.
    ChannelTable::addChannel(true, true, "ub");
    Process* a = makeProcess("A", 1);
    // C sits in a committed location and U in an urgent one; neither has edges.
    makeProcess("C", 1, true, false);
    makeProcess("U", 1, false, true);
    edge(a, {1}, 1, true);
    auto s = state();
    log->clear();
    EXPECT_FALSE(s->canDelay(nullptr));
    const uint8_t committedOnly[] = {0, 1, 0};
    EXPECT_FALSE(s->canDelay(committedOnly));
    const uint8_t urgentOnly[] = {0, 0, 1};
    EXPECT_FALSE(s->canDelay(urgentOnly));
    // The committed or urgent location alone decides the first three calls: none of them evaluated
    // A's guard.
    EXPECT_TRUE(log->empty());
    const uint8_t plainOnly[] = {1, 0, 0};
    EXPECT_FALSE(s->canDelay(plainOnly));  // the broadcast send is urgent
    // With only A selected, canDelay must evaluate the guard of A's urgent broadcast send; it
    // holds, so delay is refused.
    EXPECT_EQ(*log, std::vector<std::string>{"guard A"});
}

TEST_F(Urgency, NoneAtLoopEntryLooksAtTheProcessesOfTheTransition)
{
    Process* a = makeProcess("A", 2);
    Process* b = makeProcess("B", 2);
    Edge* ea = addEdge(a, 0, 1);
    // This back edge makes A's l0 a loop entry once state() has computed the local bounds.
    addEdge(a, 1, 0);  // l0 of A is a loop entry
    Edge* eb = addEdge(b, 0, 1);
    auto s = state();
    ASSERT_TRUE(a->locations[0]->loopEntry);

    // The edge arrays end with a null pointer.
    Edge* empty[] = {nullptr};
    Edge* onlyB[] = {eb, nullptr};
    Edge* both[] = {eb, ea, nullptr};
    // A null array and an empty array both give false; onlyB gives true because B's current l0 is
    // not a loop entry, while both gives false because A currently sits in its loop entry l0.
    EXPECT_FALSE(s->noneAtLoopEntry(nullptr));
    EXPECT_FALSE(s->noneAtLoopEntry(empty));
    EXPECT_TRUE(s->noneAtLoopEntry(onlyB));
    EXPECT_FALSE(s->noneAtLoopEntry(both));
    // ea still starts at l0, yet the answer turns true, so the query checks where each edge's
    // process currently is, not the edge's source.
    s->setLocation(0, a->locations[1]);
    EXPECT_TRUE(s->noneAtLoopEntry(both));
}

TEST_F(Urgency, EnteringCountsTheCurrentLocationOfEveryProcess)
{
    Process* a = makeProcess("A", 2);
    Process* b = makeProcess("B", 1);
    auto s = state();
    // Each call adds one to the current location of every process: A's l0 twice and l1 once, B's
    // only location three times.
    s->markLocationsEntered();
    s->markLocationsEntered();
    s->setLocation(0, a->locations[1]);
    s->markLocationsEntered();
    EXPECT_EQ(a->locations[0]->enteredCount, 2u);
    EXPECT_EQ(a->locations[1]->enteredCount, 1u);
    EXPECT_EQ(b->locations[0]->enteredCount, 3u);
}

} // namespace
