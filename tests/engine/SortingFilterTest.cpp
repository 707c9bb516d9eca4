// The sorting stages: what they buffer, the order in which `after` releases it, the
// random draws they make and their answers.

#include "engine/SortingFilters.h"

#include "engine/FilterConfiguration.h"

#include "EngineTestModel.h"
#include "RecordingSink.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Expression.h"
#include "storage/ConfigurationKeys.h"
#include "storage/WaitingOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

using enginetest::EngineModel;
using enginetest::RecordingSink;

namespace {

// A plain function with the signature the pruning key takes, so its address can be passed to
// keyValueOf.
int32_t costOf(SymbolicState* state) { return EngineModel::costOf(state); }

// Costs in the order the items reached the sink, which is the order the stage released them.
std::vector<int32_t> costsOf(const RecordingSink& sink)
{
    std::vector<int32_t> costs;
    for (const auto& item : sink.items)
        costs.push_back(EngineModel::costOf(item.state));
    return costs;
}

class SortingFilterTest : public ::testing::Test {
protected:
    // Puts one successor of the given cost per entry; the stage owns the states.
    std::vector<SymbolicState*> putAll(SortingFilter& stage, const std::vector<int32_t>& costs)
    {
        // The states are returned in put order so tests can compare identities with what the sink
        // receives; each put is expected to answer true.
        std::vector<SymbolicState*> states;
        for (int32_t cost : costs) {
            SymbolicState* state = model.state(cost);
            storage::Successor item{state, emptyTransition(), nullptr};
            EXPECT_TRUE(stage.put(&item));
            states.push_back(state);
        }
        return states;
    }

    template <typename Stage>
    std::unique_ptr<Stage> made()
    {
        // Every stage made here sends to the fixture's sink and ranks by the model's cost
        // function, passed under VERIFIER_PRUNING.
        auto stage = std::make_unique<Stage>();
        stage->setSink(&sink);
        stage->setProperty(storage::VERIFIER_PRUNING, storage::keyValueOf(&costOf));
        return stage;
    }

    EngineModel model;
    RecordingSink sink;
};

TEST_F(SortingFilterTest, CostSortingReleasesTheHighestCostFirst)
{
    auto stage = made<CostSortingFilter>();
    // Costs 3, 1, 2 are buffered and come out as 3, 2, 1 when after runs: highest cost first.
    putAll(*stage, {3, 1, 2});
    EXPECT_TRUE(sink.items.empty()); // nothing leaves before the expansion is over
    EXPECT_TRUE(stage->after(true));
    EXPECT_EQ(costsOf(sink), (std::vector<int32_t>{3, 2, 1}));

    // The answer is the expansion's, whatever the downstream answers.
    sink.items.clear();
    // A second batch on the same stage: after(false) answers false yet still releases 7 before -4,
    // so negative costs sort below positive ones.
    putAll(*stage, {-4, 7});
    EXPECT_FALSE(stage->after(false));
    EXPECT_EQ(costsOf(sink), (std::vector<int32_t>{7, -4}));
}

TEST_F(SortingFilterTest, WithoutACostFunctionEveryCostIsZero)
{
    // "verifier:PRUNING" may carry no function: the order is then the tie-breaks'.
    CostSortingFilter stage;
    // No pruning property is set, so every item has cost zero and only the random tie-breaks
    // decide.
    stage.setSink(&sink);
    // Seeding before the puts fixes the tie-break each put draws; reseeding below replays the same
    // two numbers.
    std::srand(5);
    const std::vector<SymbolicState*> states = putAll(stage, {9, 1});
    std::srand(5);
    const int first = std::rand();
    const int second = std::rand();
    stage.after(true);
    ASSERT_EQ(sink.items.size(), 2u);
    // With equal costs the larger draw goes first: the state put first leads only if its number
    // exceeds the second's.
    EXPECT_EQ(sink.items[0].state, first > second ? states[0] : states[1]);
}

TEST_F(SortingFilterTest, EqualCostsLeaveInTheOrderOfTheTieBreaksDrawnOnArrival)
{
    // Several seeds, so the expected order is not a single lucky permutation.
    for (unsigned seed : {1u, 7u, 12345u}) {
        sink.release();
        sink.items.clear();
        auto stage = made<CostSortingFilter>();
        // Four entries tie at cost 5; the cost-2 entry must come out last whatever the draws.
        const std::vector<int32_t> costs{5, 5, 2, 5, 5};
        std::srand(seed);
        const std::vector<SymbolicState*> states = putAll(*stage, costs);
        // The same draws again: entry i got the i-th number after the seed.
        std::srand(seed);
        // Rebuilds each entry's (cost, draw) pair by replaying the generator from the same seed,
        // in put order.
        std::vector<std::tuple<int32_t, int32_t, SymbolicState*>> expected;
        for (std::size_t i = 0; i < costs.size(); ++i)
            expected.emplace_back(costs[i], std::rand(), states[i]);
        // Descending by cost, then by draw, which is the order the stage is expected to release.
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return std::tie(std::get<0>(a), std::get<1>(a)) > std::tie(std::get<0>(b), std::get<1>(b));
        });
        stage->after(true);
        ASSERT_EQ(sink.items.size(), costs.size());
        for (std::size_t i = 0; i < costs.size(); ++i)
            EXPECT_EQ(sink.items[i].state, std::get<2>(expected[i])) << "seed " << seed << " position " << i;
    }
}

TEST_F(SortingFilterTest, RandomSortingShufflesWithTheCLibraryGenerator)
{
    for (unsigned seed : {3u, 99u}) {
        sink.release();
        sink.items.clear();
        auto stage = made<RandomSortingFilter>();
        std::srand(seed);
        // Puts draw no random numbers, so the generator is still at the seed when the shuffle is
        // simulated below.
        std::vector<SymbolicState*> expected = putAll(*stage, {0, 1, 2, 3, 4, 5});
        // Putting draws nothing; the shuffle draws one number per item after the first.
        for (std::size_t i = 1; i < expected.size(); ++i) {
            const std::size_t j = static_cast<std::size_t>(std::rand()) % (i + 1);
            if (j != i)
                std::swap(expected[i], expected[j]);
        }
        // Reseeding after the simulation makes after() draw the very numbers the simulation used.
        std::srand(seed);
        // The answer is 1 even when the expansion's was 0.
        EXPECT_TRUE(stage->after(false));
        ASSERT_EQ(sink.items.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(sink.items[i].state, expected[i]) << "seed " << seed << " position " << i;
    }
}

TEST_F(SortingFilterTest, FewerThanTwoItemsDrawNoRandomNumber)
{
    // The first number after seed 42, to show below that the stage drew nothing.
    std::srand(42);
    const int first = std::rand();
    // Zero and one item: nothing to shuffle.
    for (std::size_t count : {0u, 1u}) {
        sink.items.clear();
        auto stage = made<RandomSortingFilter>();
        const std::vector<int32_t> costs(count, 8);
        std::srand(42);
        putAll(*stage, costs);
        EXPECT_TRUE(stage->after(true));
        // The generator still yields its first number after the seed, so neither put nor after
        // drew from it.
        EXPECT_EQ(std::rand(), first) << count << " items";
        EXPECT_EQ(costsOf(sink), costs);
    }
    // An expansion without successors passes nothing on.
    sink.items.clear();
    // A cost stage with nothing buffered answers the expansion's false and sends nothing.
    auto cost = made<CostSortingFilter>();
    EXPECT_FALSE(cost->after(false));
    EXPECT_TRUE(sink.items.empty());
}

TEST_F(SortingFilterTest, BufferedItemsKeepTheirTransitionAndBlockingCondition)
{
    EdgeRef first(new Edge());
    EdgeRef second(new Edge());
    ExpressionRef blocking(new Constant(1));
    // The reference count before any stage holds the condition, to check that buffering adds
    // exactly one.
    const int32_t references = blocking->refCount();
    for (bool byCost : {false, true}) {
        sink.release();
        sink.items.clear();
        std::unique_ptr<SortingFilter> stage;
        if (byCost)
            stage = made<CostSortingFilter>();
        else
            stage = made<RandomSortingFilter>();
        // The enumeration lends its own buffer, valid only during the call.
        Edge* buffer[] = {first.get(), second.get(), nullptr};
        storage::Successor item{model.state(1), buffer, blocking.get()};
        stage->put(&item);
        buffer[0] = second.get();
        buffer[1] = nullptr;
        // While buffered the item holds one reference to the blocking condition.
        EXPECT_EQ(blocking->refCount(), references + 1);
        stage->after(true);
        ASSERT_EQ(sink.items.size(), 1u);
        EXPECT_EQ(sink.items[0].edges, (std::vector<Edge*>{first.get(), second.get()}));
        EXPECT_EQ(sink.items[0].blocking.get(), blocking.get());
        sink.items.clear();
        // Clearing the recorded item drops the last extra reference, back to the starting count.
        EXPECT_EQ(blocking->refCount(), references);
    }
}

TEST_F(SortingFilterTest, StatesStillBufferedGoBackToThePoolWithTheStage)
{
    // Three states are buffered in two stages that are destroyed unreleased; all three must come
    // back to the pool.
    const std::size_t before = model.pooled();
    {
        auto random = made<RandomSortingFilter>();
        auto cost = made<CostSortingFilter>();
        putAll(*random, {1, 2});
        putAll(*cost, {3});
    }
    EXPECT_EQ(model.pooled(), before + 3);
}

// A cost function that throws, to show the failing state is not lost.
int32_t unevaluableCost(SymbolicState*) { throw std::runtime_error("cost"); }

TEST_F(SortingFilterTest, AStateWhoseCostFailsGoesBackToThePool)
{
    const std::size_t before = model.pooled();
    CostSortingFilter stage;
    stage.setSink(&sink);
    stage.setProperty(storage::VERIFIER_PRUNING, storage::keyValueOf(&unevaluableCost));
    storage::Successor item{model.state(2), emptyTransition(), nullptr};
    // The put throws, the state goes back to the pool, and nothing is buffered, so after answers
    // true and sends nothing.
    EXPECT_THROW(stage.put(&item), std::runtime_error);
    EXPECT_EQ(model.pooled(), before + 1);
    EXPECT_TRUE(stage.after(true));
    EXPECT_TRUE(sink.items.empty());
}

TEST_F(SortingFilterTest, ADownstreamExceptionLeavesOnlyTheUnsentItemsBuffered)
{
    const std::size_t before = model.pooled();
    {
        auto stage = made<CostSortingFilter>();
        putAll(*stage, {1, 2, 3});
        // The sink throws when the item with index 1 is put.
        sink.onPut = [](std::size_t index) {
            if (index == 1)
                throw std::runtime_error("downstream");
        };
        EXPECT_THROW(stage->after(true), std::runtime_error);
        // Two went downstream; the third is still the stage's.
        EXPECT_EQ(sink.items.size(), 2u);
        sink.onPut = nullptr;
    }
    sink.release();
    // After releasing the sink's two and destroying the stage, all three states are back in the
    // pool.
    EXPECT_EQ(model.pooled(), before + 3);
}

TEST(SortingFilterRegistry, TheFactoriesMakeStagesThatObserveTheExpansion)
{
    // The registry's SORTING factory is switched between the two kinds; the random stage is also
    // an observer of the expansion.
    base::ObjectRef<FilterConfiguration> registry(new FilterConfiguration);
    registry->set(filters::SORTING, createRandomSortingFilter<FilterConfiguration>);
    std::unique_ptr<pipeline::Connectable> random(registry->create(filters::SORTING));
    EXPECT_NE(dynamic_cast<RandomSortingFilter*>(random.get()), nullptr);
    EXPECT_NE(dynamic_cast<pipeline::ObservableFilter<SymbolicState>::Observer*>(random.get()), nullptr);
    registry->set(filters::SORTING, createCostSortingFilter<FilterConfiguration>);
    std::unique_ptr<pipeline::Connectable> cost(registry->create(filters::SORTING));
    EXPECT_NE(dynamic_cast<CostSortingFilter*>(cost.get()), nullptr);
}

} // namespace
