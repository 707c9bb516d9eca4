/*
 * Exercises the passed-waiting lists. put stores the new part of a state in a colour store,
 * forwards it to the sink and queues it. get hands out references in the configured order, read
 * copies one into a fresh pooled state, and finish either keeps the state as passed (false) or
 * forgets it (true). ListFixture sets the order, the store and the system, then calls connect. The
 * CSS tests cover covering, eviction, order, pruning, purging, store changes, enumeration and
 * statistics. The CH tests cover the single hull kept per discrete state, replace and remove.
 */
#include "storage/PassedWaitingList.h"

#include "ListTestModel.h"
#include "base/Exceptions.h"
#include "pipeline/StatisticsCollector.h"
#include "storage/ConfigurationKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace storage;
using listtest::Box;
using listtest::ListModel;
using listtest::RecordingSink;
using listtest::Seen;
using listtest::seen;

namespace {

// Used as priority and as pruning cost; it reads a, unlike ListModel's cost function, which reads
// the meta variable.
int32_t costOfState(SymbolicState* s)
{
    return s->getIntValues()[0];
}

// A list on its own store with a recording sink, configured as the engine does.
struct ListFixture {
    // From the order test, orderKind 0 explores in insertion order, 1 in reverse and 2 by the
    // priority function. The value is passed by address from a parameter that dies with the
    // constructor.
    explicit ListFixture(PassedWaitingList* made, int32_t orderKind = 0) : list(made), store(new CSS(&model.system, false))
    {
        list->setSink(&sink);
        list->setProperty(VERIFIER_STATE_ORDER, &orderKind);
        list->setProperty(VERIFIER_COLOR_STATE_SET, store.get());
        list->setProperty(VERIFIER_SYSTEM, &model.system);
        list->connect();
    }
    // Members are destroyed in reverse order, so store would go before list; resetting list first
    // ends the list while its store is still held.
    ~ListFixture() { list.reset(); }

    bool put(SymbolicState* s)
    {
        Successor item{s, nullptr, nullptr};
        return list->put(&item);
    }
    // Takes every waiting state out in order, finishing each without drop.
    std::vector<Seen> drain()
    {
        std::vector<Seen> out;
        SymbolicStateReference* ref = nullptr;
        // Each state is finished without drop, so draining empties the waiting queue but leaves
        // storedSize unchanged, as the tests check afterwards.
        while (list->get(&ref)) {
            SymbolicState* s = model.system.newSymbolicState();
            ref->read(s);
            out.push_back(seen(s));
            s->recycle();
            ref->finish(false);
        }
        return out;
    }

    ListModel model;
    RecordingSink sink;
    std::unique_ptr<PassedWaitingList> list;
    base::ObjectRef<CSS> store;
};

} // namespace

TEST(CSSPassedWaitingList, PutStoresWhatIsNewAndForwardsIt)
{
    struct Step {
        uint32_t location;
        int32_t a;
        std::vector<Box> zone;
        int32_t cost; // the meta variable
        bool accepted;
        std::vector<std::pair<int32_t, int32_t>> forwarded; // zones passed on when accepted
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int64_t stored;              // passed plus waiting afterwards
        std::vector<Seen> explored;  // what the queue hands out afterwards
    };
    // Worked rows: in "a larger zone evicts", [2,3] is stored and queued, then [0,5] covers it, so
    // one entry remains and only [0,5] is handed out. In "of two zones", [0,1] is covered by [0,2]
    // and dropped, [4,6] goes on, and two entries remain.
    const Case cases[] = {
        {"an equal state is covered",
         {{0, 0, {{0, 5}}, 0, true, {{0, 5}}}, {0, 0, {{0, 5}}, 0, false, {}}},
         1,
         {seen(0, 0, {{0, 5}})}},
        {"a smaller zone is covered",
         {{0, 0, {{0, 5}}, 0, true, {{0, 5}}}, {0, 0, {{1, 2}}, 0, false, {}}},
         1,
         {seen(0, 0, {{0, 5}})}},
        {"a larger zone evicts the waiting entry, which is skipped",
         {{0, 0, {{2, 3}}, 0, true, {{2, 3}}}, {0, 0, {{0, 5}}, 0, true, {{0, 5}}}},
         1,
         {seen(0, 0, {{0, 5}})}},
        {"of two zones only the new one goes on",
         {{0, 0, {{0, 2}}, 0, true, {{0, 2}}}, {0, 0, {{0, 1}, {4, 6}}, 0, true, {{4, 6}}}},
         2,
         {seen(0, 0, {{0, 2}}), seen(0, 0, {{4, 6}})}},
        {"another discrete part is never compared",
         {{0, 0, {{0, 5}}, 0, true, {{0, 5}}}, {1, 0, {{0, 5}}, 0, true, {{0, 5}}}, {0, 1, {{0, 5}}, 0, true, {{0, 5}}}},
         3,
         {seen(0, 0, {{0, 5}}), seen(1, 0, {{0, 5}}), seen(0, 1, {{0, 5}})}},
        {"a cheaper equal state replaces the stored one",
         {{0, 0, {{0, 5}}, 3, true, {{0, 5}}}, {0, 0, {{0, 5}}, 2, true, {{0, 5}}}, {0, 0, {{0, 5}}, 2, false, {}}},
         1,
         {seen(0, 0, {{0, 5}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(createCSSPassedWaitingList());
        std::vector<Seen> forwarded;
        for (const Step& step : c.steps) {
            SymbolicState* s = f.model.state(step.location, step.a, step.zone, 0, step.cost);
            // A step adds exactly one state to the pool either way: a refused state is recycled by
            // put, an accepted one by the sink.
            const std::size_t pooled = f.model.system.freeStates.size();
            EXPECT_EQ(f.put(s), step.accepted);
            // Accepted states go back to the pool at the sink, refused ones at once.
            EXPECT_EQ(f.model.system.freeStates.size(), pooled + 1);
            if (step.accepted)
                forwarded.push_back(seen(step.location, step.a, step.forwarded));
        }
        EXPECT_EQ(f.sink.received, forwarded);
        // Before draining, every stored state is still waiting, so size equals storedSize.
        EXPECT_EQ(f.list->storedSize(), c.stored);
        EXPECT_EQ(f.list->size(), c.stored);
        EXPECT_EQ(f.drain(), c.explored);
        EXPECT_EQ(f.list->size(), 0);
        EXPECT_EQ(f.list->storedSize(), c.stored);
    }
}

TEST(CSSPassedWaitingList, EachOrderDecidesWhatIsExploredNext)
{
    struct Case {
        int32_t kind;
        std::vector<int32_t> explored;
    };
    // Puts come in with a = 5, 3, 5, 3. Order 0 returns them as given, order 1 reversed, order 2
    // by ascending a.
    const Case cases[] = {{0, {5, 3, 5, 3}}, {1, {3, 5, 3, 5}}, {2, {3, 3, 5, 5}}};
    for (const Case& c : cases) {
        ListFixture f(createCSSPassedWaitingList(), c.kind);
        f.list->setProperty(VERIFIER_PRIORITYFUNCTION, keyValueOf(costOfState));
        // Distinct b so that no state covers another; ties of a are explored newest first.
        int32_t b = 0;
        for (int32_t a : {5, 3, 5, 3})
            ASSERT_TRUE(f.put(f.model.state(0, a, {{0, 1}}, b++)));
        std::vector<int32_t> explored;
        std::vector<int32_t> bs;
        SymbolicStateReference* ref;
        while (f.list->get(&ref)) {
            SymbolicState* s = f.model.system.newSymbolicState();
            ref->read(s);
            explored.push_back(s->getIntValues()[0]);
            bs.push_back(s->getIntValues()[1]);
            s->recycle();
            ref->finish(false);
        }
        EXPECT_EQ(explored, c.explored) << c.kind;
        if (c.kind == 2) {
            // In order 2 the two a = 3 states come back as b = 3 then b = 1, the newer first, and
            // likewise b = 2 then b = 0.
            EXPECT_EQ(bs, (std::vector<int32_t>{3, 1, 2, 0}));
        }
    }
}

TEST(CSSPassedWaitingList, ReadRestoresMarkAndTraceNumber)
{
    ListFixture f(createCSSPassedWaitingList());
    SymbolicState* s = f.model.state(1, 4, {{1, 2}}, 7, 9);
    // storeHint and storeIndex are set before put, so read can be checked to give them back.
    s->storeHint = 1;
    s->storeIndex = 42;
    ASSERT_TRUE(f.put(s));
    SymbolicStateReference* ref;
    ASSERT_TRUE(f.list->get(&ref));
    SymbolicState* out = f.model.system.newSymbolicState();
    // read returns the stored index and also restores it into the state, together with storeHint,
    // b and the meta value.
    EXPECT_EQ(ref->read(out), 42);
    EXPECT_EQ(out->storeIndex, 42);
    EXPECT_EQ(out->storeHint, 1u);
    EXPECT_EQ(seen(out), seen(1, 4, {{1, 2}}));
    EXPECT_EQ(out->getIntValues()[1], 7);
    EXPECT_EQ(out->getMetaValues()[0], 9);
    out->recycle();
    ref->finish(false);
    // Once the only state has been handed out and finished, get fails.
    EXPECT_FALSE(f.list->get(&ref));
}

TEST(CSSPassedWaitingList, FinishWithDropForgetsTheStateWithoutDropItIsPassed)
{
    for (bool drop : {false, true}) {
        ListFixture f(createCSSPassedWaitingList());
        ASSERT_TRUE(f.put(f.model.state(0, 0, {{0, 5}})));
        SymbolicStateReference* ref;
        ASSERT_TRUE(f.list->get(&ref));
        ref->finish(drop);
        EXPECT_EQ(f.list->size(), 0);
        EXPECT_EQ(f.list->storedSize(), drop ? 0 : 1);
        // A passed state still covers an equal one; a dropped one does not.
        EXPECT_EQ(f.put(f.model.state(0, 0, {{0, 5}})), drop);
    }
}

TEST(CSSPassedWaitingList, AStateCoveringItsOwnParentWhileExploredIsFreedAtFinish)
{
    ListFixture f(createCSSPassedWaitingList());
    ASSERT_TRUE(f.put(f.model.state(0, 0, {{1, 2}})));
    SymbolicStateReference* ref;
    ASSERT_TRUE(f.list->get(&ref));
    // The new [0,5] covers [1,2] while [1,2] is out for exploration. storedSize is 1 both before
    // and after finish, and only [0,5] is left to explore.
    ASSERT_TRUE(f.put(f.model.state(0, 0, {{0, 5}})));
    EXPECT_EQ(f.list->storedSize(), 1);
    ref->finish(false);
    EXPECT_EQ(f.list->storedSize(), 1);
    EXPECT_EQ(f.drain(), (std::vector<Seen>{seen(0, 0, {{0, 5}})}));
}

TEST(CSSPassedWaitingList, PruningKeepsOnlyStatesBelowTheBound)
{
    struct Case {
        int32_t bound;
        int32_t cost;
        bool kept;
    };
    // In the first three rows, a cost below the bound of 5 is kept and costs of 5 or 6 are pruned.
    const Case cases[] = {{5, 5, false}, {5, 4, true}, {5, 6, false}, {0x3fffffff, 0x7fffffff - 1, true},
                          {0x3ffffffe, 0x3ffffffe, false}, {0x40000000, 1 << 30, true}};
    for (const Case& c : cases) {
        ListFixture f(createCSSPassedWaitingList());
        f.list->setProperty(VERIFIER_PRUNING, keyValueOf(costOfState));
        {
            int32_t temporary = c.bound;
            f.list->setProperty(VERIFIER_MINCOST, &temporary);
            temporary = 0x3fffffff; // the list copied the value before this
        }
        EXPECT_EQ(f.put(f.model.state(0, c.cost, {{0, 1}})), c.kept) << c.bound << " " << c.cost;
    }
}

TEST(CSSPassedWaitingList, APurgeRunsOnceWhenItsCountdownEnds)
{
    ListFixture f(createCSSPassedWaitingList());
    // A second list on the same store shows what the purge walks and when.
    ListFixture other(createCSSPassedWaitingList());
    // other now shares f's store, so the purge started from f can be seen reaching other's entry.
    other.list->setProperty(VERIFIER_COLOR_STATE_SET, f.store.get());
    f.list->setProperty(VERIFIER_PRUNING, keyValueOf(costOfState));
    ASSERT_TRUE(f.put(f.model.state(0, 7, {{0, 1}})));
    ASSERT_TRUE(f.put(f.model.state(0, 3, {{0, 1}})));
    ASSERT_TRUE(other.put(f.model.state(1, 8, {{0, 1}})));
    int32_t bound = 5;
    // Bound 5 covers f's a = 7 and other's a = 8, but not f's a = 3.
    f.list->setProperty(VERIFIER_MINCOST, &bound);

    SymbolicStateReference* ref;
    int gets = 0;
    // Failing gets count as well: only the first two succeed, yet all 1000 run the countdown down.
    for (; gets < 1000; ++gets)
        if (f.list->get(&ref))
            ref->finish(false);
    EXPECT_EQ(f.list->storedSize(), 2);
    EXPECT_EQ(other.list->storedSize(), 1);
    // The 1001st get starts the purge. It removes the passed a = 7 from f and the a = 8 that other
    // stored in the shared store.
    f.list->get(&ref); // the 1001st
    EXPECT_EQ(f.list->storedSize(), 1);
    EXPECT_EQ(other.list->storedSize(), 0);

    ASSERT_TRUE(other.put(f.model.state(1, 9, {{0, 1}})));
    // A state with a = 9 that arrives after the purge survives 3000 more gets, so the purge does
    // not run again.
    for (gets = 0; gets < 3000; ++gets)
        EXPECT_FALSE(f.list->get(&ref));
    EXPECT_EQ(other.list->storedSize(), 1);
}

TEST(CSSPassedWaitingList, ASecondStoreOrOrderEmptiesTheList)
{
    for (bool newStore : {true, false}) {
        ListFixture f(createCSSPassedWaitingList());
        ASSERT_TRUE(f.put(f.model.state(0, 0, {{0, 1}})));
        ASSERT_TRUE(f.put(f.model.state(1, 0, {{0, 1}})));
        SymbolicStateReference* ref;
        ASSERT_TRUE(f.list->get(&ref));
        ref->finish(false);
        // A second store, or a new order on the same store, must leave the list empty and still
        // usable.
        base::ObjectRef<CSS> second(new CSS(&f.model.system, true));
        if (newStore) {
            f.list->setProperty(VERIFIER_COLOR_STATE_SET, second.get());
        } else {
            int32_t stack = 1;
            f.list->setProperty(VERIFIER_STATE_ORDER, &stack);
        }
        // Both branches empty the first store, including the state that was already passed.
        EXPECT_EQ(f.store->size(), 0u);
        EXPECT_EQ(f.list->storedSize(), 0);
        EXPECT_FALSE(f.list->get(&ref));
        // The list serves the next run.
        EXPECT_TRUE(f.put(f.model.state(0, 0, {{0, 1}})));
        // After the reset, a put lands in whichever store is current.
        EXPECT_EQ((newStore ? second : f.store)->size(), 1u);
        EXPECT_EQ(f.drain().size(), 1u);
    }
}

TEST(CSSPassedWaitingList, AKeyWithEqualTextAtAnotherAddressIsIgnored)
{
    ListFixture f(createCSSPassedWaitingList());
    f.list->setProperty(VERIFIER_PRUNING, keyValueOf(costOfState));
    // The key has the same text as VERIFIER_MINCOST but a different address. The bound is ignored,
    // so cost 5 is kept.
    char sameText[] = "verifier:MINCOST";
    int32_t bound = 1;
    f.list->setProperty(sameText, &bound);
    EXPECT_TRUE(f.put(f.model.state(0, 5, {{0, 1}})));
}

TEST(CSSPassedWaitingList, EnumWalksPassedAndWaitingStatesAndLeavesThem)
{
    ListFixture f(createCSSPassedWaitingList());
    for (int32_t a : {1, 2, 3})
        ASSERT_TRUE(f.put(f.model.state(0, a, {{0, 1}})));
    SymbolicStateReference* ref;
    ASSERT_TRUE(f.list->get(&ref));
    ref->finish(false);

    // Enumeration walks the one passed and two waiting states. finish(true) on its references
    // drops nothing, so storedSize stays 3 and size 2.
    std::unique_ptr<pipeline::Source<SymbolicStateReference*>> walk(f.list->enumerate());
    std::multiset<int32_t> found;
    while (walk->get(&ref)) {
        SymbolicState* s = f.model.system.newSymbolicState();
        ref->read(s);
        found.insert(s->getIntValues()[0]);
        s->recycle();
        ref->finish(true);
    }
    EXPECT_EQ(found, (std::multiset<int32_t>{1, 2, 3}));
    EXPECT_EQ(f.list->storedSize(), 3);
    EXPECT_EQ(f.list->size(), 2);
}

TEST(CSSPassedWaitingList, StatisticsReportSizeAndLoad)
{
    ListFixture f(createCSSPassedWaitingList());
    base::ObjectRef<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    // The collector is handed over as a StatisticsCollector pointer.
    f.list->setProperty(VERIFIER_STATISTICS, static_cast<StatisticsCollector*>(collector.get()));
    for (int32_t a : {1, 2, 3})
        ASSERT_TRUE(f.put(f.model.state(0, a, {{0, 1}})));
    SymbolicStateReference* ref;
    ASSERT_TRUE(f.list->get(&ref));
    ref->finish(false);
    const StatisticsDescription* sizeEntry = collector->lookup("Size");
    const StatisticsDescription* loadEntry = collector->lookup("Load");
    ASSERT_NE(sizeEntry, nullptr);
    ASSERT_NE(loadEntry, nullptr);
    EXPECT_EQ(sizeEntry->group, "Passed/Waiting set");
    // Size reports the three stored states and Load the two still waiting.
    EXPECT_EQ(sizeEntry->provider->getStatistic(sizeEntry->id), 3);
    EXPECT_EQ(loadEntry->provider->getStatistic(loadEntry->id), 2);
    // getStatistic is reached through CSSPassedWaitingList; ids 0 and 3 are both refused with a
    // Bug.
    auto* provider = dynamic_cast<CSSPassedWaitingList*>(f.list.get());
    EXPECT_THROW(provider->getStatistic(3), Bug);
    try {
        provider->getStatistic(0);
        FAIL();
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "Unknown statistics ID");
    }
}

TEST(CHPassedWaitingList, OneHullPerDiscreteStateQueuedAgainAfterEveryMerge)
{
    struct Case {
        const char* name;
        std::vector<std::vector<Box>> zones;
        std::vector<bool> accepted;
        std::vector<Seen> explored;
    };
    // In "disjoint zones merge", [0,1] then [3,4] are both accepted and become one entry. Only the
    // hull [0,4] is handed out, once, so the merge replaces the queued entry rather than adding a
    // second one.
    const Case cases[] = {
        {"disjoint zones merge", {{{0, 1}}, {{3, 4}}}, {true, true}, {seen(0, 0, {{0, 4}})}},
        {"a covered zone is refused", {{{0, 4}}, {{1, 2}}}, {true, false}, {seen(0, 0, {{0, 4}})}},
        {"a covering zone replaces", {{{1, 2}}, {{0, 4}}}, {true, true}, {seen(0, 0, {{0, 4}})}},
        {"two zones of one successor become one", {{{0, 1}, {5, 6}}}, {true}, {seen(0, 0, {{0, 6}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(createCHPassedWaitingList());
        for (std::size_t i = 0; i < c.zones.size(); ++i)
            EXPECT_EQ(f.put(f.model.state(0, 0, c.zones[i])), c.accepted[i]);
        EXPECT_EQ(f.list->storedSize(), 1);
        EXPECT_EQ(f.drain(), c.explored);
    }
}

TEST(CHPassedWaitingList, ReplaceRequeuesTheStateAndRemoveForgetsIt)
{
    ListFixture f(createCHPassedWaitingList());
    ASSERT_TRUE(f.put(f.model.state(0, 0, {{0, 1}})));
    ASSERT_EQ(f.drain().size(), 1u);

    SymbolicState* revised = f.model.state(0, 0, {{0, 2}, {5, 6}});
    revised->storeIndex = 12;
    f.list->replace(revised);
    // Both zones are stored with the passed colour; the last one is queued, and,
    // being passed, is not explored again.
    EXPECT_EQ(f.list->storedSize(), 2);
    // storedSize grows from one entry to the two zones of revised.
    EXPECT_TRUE(f.drain().empty());

    // A waiting entry that is replaced is explored with its new zone.
    ASSERT_TRUE(f.put(f.model.state(1, 0, {{0, 1}})));
    SymbolicState* waiting = f.model.state(1, 0, {{3, 4}});
    f.list->replace(waiting);
    SymbolicStateReference* ref;
    ASSERT_TRUE(f.list->get(&ref));
    SymbolicState* out = f.model.system.newSymbolicState();
    ref->read(out);
    EXPECT_EQ(seen(out), seen(1, 0, {{3, 4}}));
    EXPECT_EQ(out->storeHint, 1u);
    out->recycle();
    ref->finish(false);

    // Removing waiting takes its entry, leaving 3 - 1 = 2. Each remove of revised then takes one
    // of its two zones, and a last call is made with nothing left.
    f.list->remove(waiting);
    EXPECT_EQ(f.list->storedSize(), 2);
    f.list->remove(revised);
    EXPECT_EQ(f.list->storedSize(), 1);
    f.list->remove(revised);
    EXPECT_EQ(f.list->storedSize(), 0);
    f.list->remove(revised);
    // replace and remove did not take revised or waiting, so the test recycles them itself.
    revised->recycle();
    waiting->recycle();
}
