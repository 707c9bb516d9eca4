/*
 * Tests a passed/waiting list that keeps waiting states in a stored-state set and uses a bit table
 * to remember which states were explored, so a repeated state is stored and counted but not handed
 * out again. The fixture gives the list a recording sink, queue order 0, a store and a table
 * exponent, and only then calls connect. Each test puts states in and drains them by reading every
 * handed-out reference into a fresh state and finishing it. Together the tests pin down coverage,
 * the table bound, dropping, read-back, exponent clamping, reconnecting, clearing, statistics and
 * pruning.
 */
#include "storage/BitStatePassedWaitingList.h"

#include "ListTestModel.h"
#include "base/Exceptions.h"
#include "pipeline/StatisticsCollector.h"
#include "storage/ConfigurationKeys.h"

#include <gtest/gtest.h>

#include <memory>

using namespace storage;
using listtest::Box;
using listtest::ListModel;
using listtest::RecordingSink;
using listtest::Seen;
using listtest::seen;

namespace {

struct BitStateFixture {
    // The default exponent 5 is the smallest the list keeps, and the table test below bounds it to
    // 32 explored states.
    explicit BitStateFixture(int32_t exponent = 5)
        : list(new CSSBitStateHashingPassedWaitingList), store(new CSS(&model.system, false))
    {
        list->setSink(&sink);
        int32_t queue = 0;
        list->setProperty(VERIFIER_STATE_ORDER, &queue);
        // The fixture keeps its own reference to the store so that tests can check store->size()
        // after clear.
        list->setProperty(VERIFIER_COLOR_STATE_SET, store.get());
        list->setProperty(VERIFIER_PASSEDSIZE, &exponent);
        list->connect();
    }

    bool put(SymbolicState* s)
    {
        // Only the state is set; the other two fields stay null. put returns false when the state
        // is equal to a waiting one or is pruned.
        Successor item{s, nullptr, nullptr};
        return list->put(&item);
    }
    // Explores every waiting state that get hands out.
    std::vector<Seen> drain(bool drop = false)
    {
        std::vector<Seen> out;
        SymbolicStateReference* ref = nullptr;
        // Each reference is read before finish is called. finish(true) leaves the explored bit
        // unset, so the same state can be handed out again later.
        while (list->get(&ref)) {
            SymbolicState* s = model.system.newSymbolicState();
            ref->read(s);
            out.push_back(seen(s));
            s->recycle();
            ref->finish(drop);
        }
        return out;
    }

    // model is declared before list and store, so model.system already exists when the initializer
    // list builds the store.
    ListModel model;
    RecordingSink sink;
    std::unique_ptr<CSSBitStateHashingPassedWaitingList> list;
    base::ObjectRef<CSS> store;
};

} // namespace

TEST(BitStateHashing, AnExploredStateIsSkippedWhenItComesAgain)
{
    BitStateFixture f;
    ASSERT_TRUE(f.put(f.model.state(0, 0, {{0, 1}})));
    // Equal to a waiting state: covered.
    EXPECT_FALSE(f.put(f.model.state(0, 0, {{0, 1}})));
    // After the drain the state's bit is set and nothing waits any more.
    EXPECT_EQ(f.drain(), (std::vector<Seen>{seen(0, 0, {{0, 1}})}));
    EXPECT_EQ(f.list->size(), 0);
    // Equal to an explored state: stored and queued, but its bit is set.
    EXPECT_TRUE(f.put(f.model.state(0, 0, {{0, 1}})));
    EXPECT_EQ(f.list->size(), 1);
    EXPECT_TRUE(f.drain().empty());
    // The skipped node stays in the store and still counts as waiting.
    EXPECT_EQ(f.list->size(), 1);
}

TEST(BitStateHashing, AtTheSmallestTableAtMostThirtyTwoStatesAreExplored)
{
    BitStateFixture f;
    const int32_t states = 200;
    for (int32_t a = 0; a < states; ++a)
        ASSERT_TRUE(f.put(f.model.state(a % 2, a, {{0, a % 7}})));
    // All 200 states are distinct and accepted, but with only 32 bits several can share one, so
    // between 1 and 32 are explored. Each skipped one still counts as waiting: with 20 explored,
    // size is 180.
    const std::size_t explored = f.drain().size();
    EXPECT_GE(explored, 1u);
    EXPECT_LE(explored, 32u);
    EXPECT_EQ(f.list->size(), states - static_cast<int64_t>(explored));
}

TEST(BitStateHashing, FinishWithDropSetsNoBit)
{
    BitStateFixture f;
    ASSERT_TRUE(f.put(f.model.state(1, 3, {{2, 4}})));
    // The dropped finish sets no bit, so the next put of the same state is explored again at 97.
    // After that non-dropping finish, the third copy is skipped.
    EXPECT_EQ(f.drain(true).size(), 1u);
    EXPECT_EQ(f.list->size(), 0);
    ASSERT_TRUE(f.put(f.model.state(1, 3, {{2, 4}})));
    EXPECT_EQ(f.drain(false).size(), 1u);
    ASSERT_TRUE(f.put(f.model.state(1, 3, {{2, 4}})));
    EXPECT_TRUE(f.drain().empty());
}

TEST(BitStateHashing, ReadRestoresTheTraceNumberAndAnswersTheMark)
{
    BitStateFixture f;
    SymbolicState* s = f.model.state(0, 5, {{0, 3}});
    s->storeHint = 1;
    s->storeIndex = 17;
    ASSERT_TRUE(f.put(s));
    SymbolicStateReference* ref;
    ASSERT_TRUE(f.list->get(&ref));
    SymbolicState* out = f.model.system.newSymbolicState();
    out->storeIndex = 99; // what the pooled state held before
    out->storeHint = 0;
    // read returns 1 here. It overwrites the pooled storeIndex 99 with the 17 given at put, and
    // storeHint with 1.
    EXPECT_EQ(ref->read(out), 1);
    EXPECT_EQ(out->storeIndex, 17);
    EXPECT_EQ(out->storeHint, 1u);
    EXPECT_EQ(seen(out), seen(0, 5, {{0, 3}}));
    out->recycle();
    ref->finish(false);
}

TEST(BitStateHashing, TheExponentIsKeptWithinItsRange)
{
    struct Case {
        int32_t value;
        int32_t exponent;
    };
    // Values below 5 are raised to 5 and values above 32 are lowered to 32; 6 through 32 stay as
    // given.
    const Case cases[] = {{-1, 5}, {0, 5}, {3, 5}, {5, 5}, {6, 6}, {27, 27}, {32, 32}, {36, 32}, {0x7fffffff, 32}};
    for (const Case& c : cases) {
        CSSBitStateHashingPassedWaitingList list;
        int32_t value = c.value;
        list.setProperty(VERIFIER_PASSEDSIZE, &value);
        EXPECT_EQ(list.exponent(), c.exponent) << c.value;
    }
}

TEST(BitStateHashing, TheSameExponentKeepsTheTableAnotherMakesItAgain)
{
    // 0 clamps to 5, so both 5 and 0 match the current exponent. In those cases the table is kept
    // and the second put is skipped; only 6 rebuilds the table and loses the bit.
    for (int32_t next : {5, 0, 6}) {
        BitStateFixture f(5);
        ASSERT_TRUE(f.put(f.model.state(0, 0, {{0, 1}})));
        ASSERT_EQ(f.drain().size(), 1u);
        f.list->setProperty(VERIFIER_PASSEDSIZE, &next);
        f.list->connect();
        ASSERT_TRUE(f.put(f.model.state(0, 0, {{0, 1}})));
        // The explored bit survives only when the table was kept.
        EXPECT_EQ(f.drain().size(), next == 6 ? 1u : 0u) << next;
    }
}

TEST(BitStateHashing, ClearForgetsWaitingStatesAndExploredBits)
{
    BitStateFixture f;
    ASSERT_TRUE(f.put(f.model.state(0, 0, {{0, 1}})));
    ASSERT_EQ(f.drain().size(), 1u);
    ASSERT_TRUE(f.put(f.model.state(0, 1, {{0, 1}})));
    // clear must also drop the bits: state (0, 0) was explored before it, yet at 161 it is
    // explored again.
    f.list->clear();
    EXPECT_EQ(f.list->size(), 0);
    EXPECT_EQ(f.store->size(), 0u);
    ASSERT_TRUE(f.put(f.model.state(0, 0, {{0, 1}})));
    EXPECT_EQ(f.drain().size(), 1u);
}

TEST(BitStateHashing, StatisticsReportTheLoad)
{
    BitStateFixture f;
    base::ObjectRef<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    f.list->setProperty(VERIFIER_STATISTICS, static_cast<StatisticsCollector*>(collector.get()));
    ASSERT_TRUE(f.put(f.model.state(0, 0, {{0, 1}})));
    ASSERT_TRUE(f.put(f.model.state(0, 1, {{0, 1}})));
    // The list reports only "Load", with id 1 and value 2 after two puts. It reports no "Size",
    // throws Bug for any other id, enumerates nothing and says its stored size is 0.
    const StatisticsDescription* load = collector->lookup("Load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->id, 1);
    EXPECT_EQ(load->provider->getStatistic(1), 2);
    EXPECT_EQ(collector->lookup("Size"), nullptr);
    EXPECT_THROW(f.list->getStatistic(2), Bug);
    EXPECT_EQ(f.list->enumerate(), nullptr);
    EXPECT_EQ(f.list->storedSize(), 0);
}

TEST(BitStateHashing, PruningKeepsOnlyStatesBelowTheBound)
{
    BitStateFixture f;
    // The pruning key is the state's first integer. With bound 4, a key of 4 is rejected and 3 is
    // accepted, so only keys strictly below the bound pass.
    f.list->setProperty(VERIFIER_PRUNING, keyValueOf([](SymbolicState* s) { return s->getIntValues()[0]; }));
    int32_t bound = 4;
    f.list->setProperty(VERIFIER_MINCOST, &bound);
    EXPECT_FALSE(f.put(f.model.state(0, 4, {{0, 1}})));
    EXPECT_TRUE(f.put(f.model.state(0, 3, {{0, 1}})));
}
