/*
 * Tests progress expressions and the helpers for progress vectors, then the sweep-line
 * passed-waiting lists. In SweepFixture, states are grouped into layers by a progress value (here
 * the value of b), and get sweeps the layers from low to high progress. A state put behind the
 * line stays persistent and is explored by a restarted sweep. Swept layers that hold no persistent
 * state are removed together with their states. Each SweepFixture sets queue order, store and
 * system, then calls connect; tests that change the measures set the system again and reconnect.
 */
#include "storage/ProgressExpression.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "runtime/ExpressionVisitor.h"

using namespace storage;

namespace {

// A state-free expression with a fixed value that counts its evaluations.
class Fixed : public TrivialExpression {
public:
    // Fixed counts its evaluations, so a test can tell whether the measure was skipped.
    explicit Fixed(int32_t value) : value(value) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState*) override
    {
        ++evaluations;
        return value;
    }
    int32_t value;
    int evaluations = 0;
};

// Every evaluation throws, both inside a ProgressExpression and as a list's progress measure.
class Failing : public TrivialExpression {
public:
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState*) override { throw std::runtime_error("cannot evaluate"); }
};

} // namespace

TEST(ProgressExpression, AFalseGuardGivesTheBottomValueWithoutTheMeasure)
{
    struct Case {
        int32_t guard;
        int32_t measure;
        int32_t expected;
        int measureEvaluations;
    };
    // A zero guard gives noProgress and never evaluates the measure. Any nonzero guard, even -3,
    // evaluates the measure once and returns its value.
    const Case cases[] = {
        {0, 7, noProgress, 0},
        {1, 7, 7, 1},
        {-3, -2, -2, 1},
    };
    for (const Case& c : cases) {
        // The expressions are held through ObjectRef so their counters can still be read after
        // progress has taken them.
        base::ObjectRef<Fixed> guard(new Fixed(c.guard));
        base::ObjectRef<Fixed> measure(new Fixed(c.measure));
        ExpressionRef progress(new ProgressExpression(ExpressionRef(guard.get()), ExpressionRef(measure.get())));
        EXPECT_EQ(progress->evaluate(nullptr), c.expected);
        EXPECT_EQ(guard->evaluations, 1);
        EXPECT_EQ(measure->evaluations, c.measureEvaluations);
    }
    // This pins noProgress to a fixed bit pattern.
    EXPECT_EQ(noProgress, static_cast<int32_t>(0xc0000001u));
}

TEST(ProgressExpression, VisitorsSeeTheGuardBeforeTheMeasure)
{
    // Only constants are recorded, so the order of the two values shows which part is visited
    // first.
    struct Recorder : ExpressionVisitor {
        void visitConstant(Constant& c) override { seen.push_back(c.value); }
        std::vector<int32_t> seen;
    } recorder;
    ProgressExpression progress(ExpressionRef(new Constant(4)), ExpressionRef(new Constant(9)));
    progress.accept(recorder);
    EXPECT_EQ(recorder.seen, (std::vector<int32_t>{4, 9}));
}

TEST(ProgressExpression, AnEvaluationErrorOfTheMeasurePassesUp)
{
    ExpressionRef progress(new ProgressExpression(ExpressionRef(new Fixed(1)), ExpressionRef(new Failing)));
    EXPECT_THROW(progress->evaluate(nullptr), std::runtime_error);
}

TEST(ProgressVector, ComparisonsAreComponentwise)
{
    struct Case {
        std::vector<int32_t> a, b;
        bool atLeast, differ, above;
    };
    // From the rows: isAtLeast needs every component >=, differs needs some component to differ,
    // and isAbove needs every component strictly greater. {2,2} against {1,2} is therefore at
    // least but not above, and two empty vectors count as at least and as above.
    const Case cases[] = {
        {{1, 2}, {1, 2}, true, false, false},
        {{2, 3}, {1, 2}, true, true, true},
        {{2, 2}, {1, 2}, true, true, false},
        {{0, 5}, {1, 2}, false, true, false},
        {{}, {}, true, false, true},
        {{noProgress}, {0}, false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isAtLeast(c.a, c.b), c.atLeast);
        EXPECT_EQ(differs(c.a, c.b), c.differ);
        EXPECT_EQ(isAbove(c.a, c.b), c.above);
    }
}

TEST(ProgressVector, IncrementAndText)
{
    std::vector<int32_t> v{-1, 0, noProgress};
    // incrementAll adds one to every component, noProgress included. printProgress writes the
    // values in parentheses, separated by spaces, and an empty vector as "()".
    incrementAll(v);
    EXPECT_EQ(v, (std::vector<int32_t>{0, 1, noProgress + 1}));
    std::ostringstream text;
    printProgress(text, v);
    EXPECT_EQ(text.str(), "(0 1 -1073741822)");
    std::ostringstream empty;
    printProgress(empty, {});
    EXPECT_EQ(empty.str(), "()");
}

// ---- The sweep-line lists -------------------------------------------------------

#include "ListTestModel.h"
#include "base/Exceptions.h"
#include "storage/ConfigurationKeys.h"
#include "storage/SweepLinePassedWaitingList.h"

#include <climits>
#include <memory>

using listtest::ListModel;
using listtest::RecordingSink;
using listtest::Seen;
using listtest::seen;

namespace {

// The progress measure of the tests: the value of b.
class ValueOfB : public TrivialExpression {
public:
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override { return state->getIntValues()[1]; }
};

// The meta variable is no part of the discrete state, so states measured this way can be equal in
// every other way yet fall in different layers.
class ValueOfMeta : public TrivialExpression {
public:
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override { return state->getMetaValues()[0]; }
};

struct SweepFixture {
    explicit SweepFixture(bool hull = false)
        : list(static_cast<CSSSweepLinePassedWaitingList*>(hull ? createCHSweepLinePassedWaitingList()
                                                                 : createCSSSweepLinePassedWaitingList())),
          store(new CSS(&model.system, false))
    {
        // The measure, with an empty guard, goes into the system before the list receives
        // VERIFIER_SYSTEM and connects.
        model.system.progressMeasures.emplace_back(ExpressionRef(), ExpressionRef(new ValueOfB));
        list->setSink(&sink);
        int32_t queue = 0;
        list->setProperty(VERIFIER_STATE_ORDER, &queue);
        list->setProperty(VERIFIER_COLOR_STATE_SET, store.get());
        list->setProperty(VERIFIER_SYSTEM, &model.system);
        list->connect();
    }

    bool put(uint32_t location, int32_t a, int32_t progress, std::vector<listtest::Box> zone = {{0, 1}})
    {
        // The progress value is passed as b, the fourth argument of ListModel::state.
        Successor item{model.state(location, a, std::move(zone), progress), nullptr, nullptr};
        return list->put(&item);
    }
    // The next waiting state as (a, b), finished without drop; (none) when get fails.
    std::optional<std::pair<int32_t, int32_t>> next()
    {
        SymbolicStateReference* ref;
        if (!list->get(&ref))
            return std::nullopt;
        SymbolicState* s = model.system.newSymbolicState();
        ref->read(s);
        std::pair<int32_t, int32_t> out{s->getIntValues()[0], s->getIntValues()[1]};
        s->recycle();
        ref->finish(false);
        return out;
    }
    std::vector<std::pair<int32_t, int32_t>> drain()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        while (auto n = next())
            out.push_back(*n);
        return out;
    }

    ListModel model;
    RecordingSink sink;
    std::unique_ptr<CSSSweepLinePassedWaitingList> list;
    base::ObjectRef<CSS> store;
};

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

} // namespace

TEST(SweepLine, LayersAreSweptInOrderAndAStateBehindTheLineWaitsForTheNextSweep)
{
    SweepFixture f;
    ASSERT_TRUE(f.put(0, 0, 0));
    // Taking the state moves the line to progress 0.
    EXPECT_EQ(f.next(), (std::pair<int32_t, int32_t>{0, 0}));
    ASSERT_TRUE(f.put(0, 1, 1)); // ahead of the line
    ASSERT_TRUE(f.put(0, 2, 0)); // at the line
    ASSERT_TRUE(f.put(0, 3, -1)); // behind the line: persistent
    // Layers 1, 0 and -1 plus the bottom layer make 4.
    EXPECT_EQ(f.list->layerCount(), 4u);
    EXPECT_EQ(f.list->size(), 3);
    // The sink received all four accepted puts, including the one already taken.
    EXPECT_EQ(f.sink.received.size(), 4u);

    // The line takes 0 first, then 1. The state behind the line, at -1, comes from the restarted
    // sweep.
    EXPECT_EQ(f.drain(), (Pairs{{2, 0}, {1, 1}, {3, -1}}));
    // The swept layers without persistent states are gone with their states; the
    // bottom layer and the layer of the persistent state stay.
    EXPECT_EQ(f.list->layerCount(), 2u);
    EXPECT_EQ(f.store->size(), 1u);
    EXPECT_EQ(f.list->getStatistic(1), 1);
    EXPECT_EQ(f.list->getStatistic(2), 0);
    EXPECT_FALSE(f.next());
}

TEST(SweepLine, StatesAreComparedWithinTheirLayerOnly)
{
    SweepFixture f;
    // Measured by the meta variable, which is no part of the discrete state.
    f.model.system.progressMeasures.clear();
    f.model.system.progressMeasures.emplace_back(ExpressionRef(), ExpressionRef(new ValueOfMeta));
    // Setting the system again and reconnecting makes the list use the replaced measure.
    f.list->setProperty(VERIFIER_SYSTEM, &f.model.system);
    f.list->connect();
    auto put = [&](int32_t m, listtest::Box box) {
        Successor item{f.model.state(0, 0, {box}, 0, m), nullptr, nullptr};
        return f.list->put(&item);
    };
    ASSERT_TRUE(put(4, {0, 5}));
    // In the same layer, [1,2] is covered by [0,5] and refused.
    EXPECT_FALSE(put(4, {1, 2}));
    // Covered by the first state at a lower cost, but in another layer.
    EXPECT_TRUE(put(5, {1, 2}));
    EXPECT_EQ(f.list->size(), 2);
}

TEST(SweepLine, CoveringAPersistentStateMakesTheNewStatePersistent)
{
    SweepFixture f;
    ASSERT_TRUE(f.put(0, 0, 2));
    ASSERT_EQ(f.next(), (std::pair<int32_t, int32_t>{0, 2}));
    // The line stands at 2 after next, so layer 1 is behind it.
    ASSERT_TRUE(f.put(0, 7, 1, {{0, 1}})); // behind: persistent in layer (1)
    EXPECT_EQ(f.drain(), (Pairs{{7, 1}}));  // taken by the restarted sweep
    // The sweep now stands at the bottom again; layer (1) is ahead of it, but the
    // state that covers the persistent one there becomes persistent too.
    ASSERT_TRUE(f.put(0, 7, 1, {{0, 3}}));
    EXPECT_EQ(f.drain(), (Pairs{{7, 1}}));
    EXPECT_EQ(f.store->size(), 1u);
    // Without a persistent state, the same layer loses it once the sweep has passed.
    ASSERT_TRUE(f.put(1, 8, 1, {{0, 3}}));
    EXPECT_EQ(f.drain(), (Pairs{{8, 1}}));
    // Layer 1 lost the unpersistent state after the sweep, and only the persistent one stays
    // stored.
    EXPECT_EQ(f.store->size(), 1u);
}

TEST(SweepLine, AProgressBelowTheBottomValueIsStillStoredAndExplored)
{
    SweepFixture f;
    // INT32_MIN is put before any sweep, and still only one layer exists afterwards.
    ASSERT_TRUE(f.put(0, 0, INT32_MIN));
    EXPECT_EQ(f.list->layerCount(), 1u);
    EXPECT_EQ(f.drain(), (Pairs{{0, INT32_MIN}}));
    // Later in a sweep it goes to a layer of its own before the line.
    ASSERT_TRUE(f.put(0, 1, 3));
    ASSERT_EQ(f.next(), (std::pair<int32_t, int32_t>{1, 3}));
    ASSERT_TRUE(f.put(0, 2, INT32_MIN));
    EXPECT_EQ(f.drain(), (Pairs{{2, INT32_MIN}}));
}

TEST(SweepLine, ConnectTwiceLeavesOneEmptyBottomLayer)
{
    SweepFixture f;
    for (int32_t b : {0, 1, 2})
        ASSERT_TRUE(f.put(0, b, b));
    ASSERT_TRUE(f.next());
    // Calling connect twice after puts and a get leaves one empty layer, an empty store and
    // nothing waiting.
    f.list->connect();
    f.list->connect();
    EXPECT_EQ(f.list->layerCount(), 1u);
    EXPECT_EQ(f.store->size(), 0u);
    EXPECT_EQ(f.list->size(), 0);
    EXPECT_FALSE(f.next());
}

TEST(SweepLine, ASecondStoreTakesTheLayersOutOfTheFirst)
{
    SweepFixture f;
    for (int32_t b : {0, 1})
        ASSERT_TRUE(f.put(0, b, b));
    base::ObjectRef<CSS> second(new CSS(&f.model.system, false));
    // The new store empties the first and leaves one layer. Later puts are stored in the second
    // store.
    f.list->setProperty(VERIFIER_COLOR_STATE_SET, second.get());
    EXPECT_EQ(f.store->size(), 0u);
    EXPECT_EQ(f.list->layerCount(), 1u);
    ASSERT_TRUE(f.put(0, 5, 5));
    EXPECT_EQ(second->size(), 1u);
    EXPECT_EQ(f.drain(), (Pairs{{5, 5}}));
}

TEST(SweepLine, EveryLayerOrdersByThePriorityFunction)
{
    SweepFixture f;
    int32_t priority = 2;
    // The new order takes effect at the connect below; with the priority function -a, larger a
    // comes first.
    f.list->setProperty(VERIFIER_STATE_ORDER, &priority);
    f.list->setProperty(VERIFIER_PRIORITYFUNCTION,
                        keyValueOf([](SymbolicState* s) { return -s->getIntValues()[0]; }));
    f.list->connect();
    for (int32_t a : {1, 3, 2})
        ASSERT_TRUE(f.put(0, a, 0));
    for (int32_t a : {4, 6, 5})
        ASSERT_TRUE(f.put(0, a, 1));
    // Layers still go by progress, 0 before 1, and within each layer by priority: 3, 2, 1, then 6,
    // 5, 4.
    EXPECT_EQ(f.drain(), (Pairs{{3, 0}, {2, 0}, {1, 0}, {6, 1}, {5, 1}, {4, 1}}));
}

TEST(SweepLine, PruningAndStatistics)
{
    SweepFixture f;
    f.list->setProperty(VERIFIER_PRUNING, keyValueOf([](SymbolicState* s) { return s->getIntValues()[0]; }));
    int32_t bound = 3;
    f.list->setProperty(VERIFIER_MINCOST, &bound);
    // With bound 3, cost 3 is pruned and cost 2 kept.
    EXPECT_FALSE(f.put(0, 3, 0));
    EXPECT_TRUE(f.put(0, 2, 0));
    EXPECT_EQ(f.list->getStatistic(1), 1);
    EXPECT_EQ(f.list->getStatistic(2), 1);
    EXPECT_THROW(f.list->getStatistic(3), Bug);
    // The sweep list offers no enumeration and returns null.
    EXPECT_EQ(f.list->enumerate(), nullptr);
}

TEST(SweepLine, AFailingProgressMeasurePassesItsErrorUpAndRecyclesTheState)
{
    SweepFixture f;
    // The failing measure is appended after ValueOfB, and the system is set again so the list
    // evaluates both.
    f.model.system.progressMeasures.emplace_back(ExpressionRef(), ExpressionRef(new Failing));
    f.list->setProperty(VERIFIER_SYSTEM, &f.model.system);
    f.list->connect();
    Successor item{f.model.state(0, 0, {{0, 1}}), nullptr, nullptr};
    const std::size_t pooled = f.model.system.freeStates.size();
    EXPECT_THROW(f.list->put(&item), std::runtime_error);
    // The state is back in the pool even though put threw, and nothing was stored.
    EXPECT_EQ(f.model.system.freeStates.size(), pooled + 1);
    EXPECT_EQ(f.store->size(), 0u);
}

TEST(CHSweepLine, OneHullPerDiscreteStateAndLayer)
{
    SweepFixture f(true);
    ASSERT_TRUE(f.put(0, 0, 1, {{0, 1}}));
    ASSERT_TRUE(f.put(0, 0, 1, {{3, 4}}));
    // [0,1] and [3,4] merged into the hull [0,4] in layer 1, which covers [2,3].
    EXPECT_FALSE(f.put(0, 0, 1, {{2, 3}}));
    EXPECT_EQ(f.store->size(), 1u);
    ASSERT_TRUE(f.put(0, 0, 2, {{3, 4}}));
    // Progress 2 is another layer, so its [3,4] gets a hull of its own.
    EXPECT_EQ(f.store->size(), 2u);
    EXPECT_EQ(f.drain(), (Pairs{{0, 1}, {0, 2}}));
}
