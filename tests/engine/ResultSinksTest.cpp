/*
 * Tests the result sinks that end a search pipeline: each test feeds one sink goal items (a state
 * with no transition or blocking expression) or other items, then checks what the sink keeps, what
 * it sends to its producer through setProperty, and how many states went back to the model's pool.
 * Upstream acts as the producer and records each property, so the order and values of the sends
 * can be compared. Pool counts are read inside a scope and again after the sink is destroyed,
 * which separates what a put gives back from what destruction gives back.
 */
#include "engine/ResultSinks.h"

#include "EngineTestModel.h"
#include "runtime/EdgeVector.h"
#include "storage/ConfigurationKeys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using enginetest::EngineModel;

// The producer a sink talks to: records each key with the value it pointed to.
struct Upstream : pipeline::Connectable {
    // One recorded setProperty call; value keeps the pointer itself, so a test can compare it
    // against the reached state.
    struct Call {
        const char* key;
        int32_t number; // the int or bool pointed to; 0 for other keys
        void* value;
    };
    void setProperty(const char* key, void* value) override
    {
        int32_t number = 0;
        // Keys are compared by pointer, not by text, so only the exact constants match; any other
        // key, such as VERIFIER_REACHEDSTATE, keeps number 0 and is checked through value.
        if (key == storage::VERIFIER_MINCOST)
            number = *static_cast<int32_t*>(value);
        else if (key == storage::VERIFIER_STOP)
            number = *static_cast<bool*>(value) ? 1 : 0;
        calls.push_back(Call{key, number, value});
    }
    std::vector<Call> calls;
};

// Wraps the model's cost lookup as a free function to hand to the sinks' constructors.
int32_t costOf(SymbolicState* s)
{
    return EngineModel::costOf(s);
}

// The shape of a goal as these tests send it: a state only, with null transition and blocking.
storage::Successor goal(SymbolicState* s)
{
    return storage::Successor{s, nullptr, nullptr};
}

TEST(StopSink, SecondGoalReplacesTheFirstAndStopsAgain)
{
    EngineModel model;
    Upstream upstream;
    SymbolicState* first = model.state(4);
    SymbolicState* second = model.state(6);
    {
        StopSink sink(&upstream, costOf);
        storage::Successor a = goal(first), b = goal(second);
        EXPECT_TRUE(sink.put(&a));
        EXPECT_EQ(model.pooled(), 0u);
        EXPECT_TRUE(sink.put(&b));
        EXPECT_EQ(sink.getState(), second);
        EXPECT_EQ(sink.getCost(), 6);
        // Each put sends a stop flag of true followed by the reached state, so two goals make four
        // calls that alternate between those two keys.
        EXPECT_EQ(model.pooled(), 1u); // the first went back
        ASSERT_EQ(upstream.calls.size(), 4u);
        for (std::size_t i = 0; i < 4; i += 2) {
            EXPECT_EQ(upstream.calls[i].key, storage::VERIFIER_STOP);
            EXPECT_EQ(upstream.calls[i].number, 1);
            EXPECT_EQ(upstream.calls[i + 1].key, storage::VERIFIER_REACHEDSTATE);
        }
        EXPECT_EQ(upstream.calls[1].value, first);
        EXPECT_EQ(upstream.calls[3].value, second);
    }
    EXPECT_EQ(model.pooled(), 2u); // destruction gives the kept goal back
}

TEST(StopSink, NoItemGivesTheKeptGoalBack)
{
    EngineModel model;
    Upstream upstream;
    // Built without a cost function, unlike the other StopSink test.
    StopSink sink(&upstream);
    storage::Successor a = goal(model.state());
    sink.put(&a);
    // A null item answers false and returns the kept goal to the pool; it sends nothing, so the
    // count stays at the two calls from the one goal.
    EXPECT_FALSE(sink.put(nullptr));
    EXPECT_EQ(sink.getState(), nullptr);
    EXPECT_EQ(model.pooled(), 1u);
    EXPECT_EQ(upstream.calls.size(), 2u);
}

TEST(MinCostSink, KeepsTheCheapestGoalAndBroadcastsEachCheaperCostOnce)
{
    EngineModel model;
    Upstream upstream;
    std::vector<SymbolicState*> states;
    {
        MinCostSink sink(&upstream, costOf);
        // Construction alone sends one VERIFIER_MINCOST call, with 0x3fffffff, before any goal
        // arrives.
        ASSERT_EQ(upstream.calls.size(), 1u);
        EXPECT_EQ(upstream.calls[0].key, storage::VERIFIER_MINCOST);
        EXPECT_EQ(upstream.calls[0].number, 0x3fffffff);
        // Made first: a state given back would be handed out again.
        for (int32_t cost : {7, 5, 5, 9})
            states.push_back(model.state(cost));
        for (SymbolicState* state : states) {
            storage::Successor item = goal(state);
            EXPECT_TRUE(sink.put(&item));
        }
        // Trace of costs 7, 5, 5, 9: 7 is kept and sent; the first 5 is cheaper, so 7 goes back
        // and 5 is sent; the second 5 is not cheaper and goes back; 9 goes back. That leaves three
        // pooled and states[1] kept, so on a tie the earlier goal wins.
        EXPECT_EQ(sink.getState(), states[1]);
        EXPECT_EQ(sink.getCost(), 5);
        EXPECT_EQ(model.pooled(), 3u);
        std::vector<int32_t> broadcast;
        for (const Upstream::Call& call : upstream.calls) {
            EXPECT_EQ(call.key, storage::VERIFIER_MINCOST); // never a stop
            broadcast.push_back(call.number);
        }
        EXPECT_EQ(broadcast, (std::vector<int32_t>{0x3fffffff, 7, 5}));
    }
    EXPECT_EQ(model.pooled(), 4u);
}

TEST(MaxCostSink, KeepsTheDearestGoalAndSendsNothing)
{
    EngineModel model;
    Upstream upstream;
    std::vector<SymbolicState*> states;
    MaxCostSink sink(&upstream, costOf);
    // Trace: 8 beats the first cost and replaces it; the second 8 ties and goes back, as does 1.
    // That leaves three pooled and states[1] kept, with no calls to the producer.
    for (int32_t cost : {-1073741822, 8, 8, 1})
        states.push_back(model.state(cost));
    for (SymbolicState* state : states) {
        storage::Successor item = goal(state);
        EXPECT_TRUE(sink.put(&item));
    }
    EXPECT_EQ(sink.getState(), states[1]);
    EXPECT_EQ(sink.getCost(), 8);
    EXPECT_EQ(model.pooled(), 3u);
    EXPECT_TRUE(upstream.calls.empty());
}

TEST(TraceStopSink, ReportsNothingFoundBeforeAWitness)
{
    Upstream upstream;
    TraceStopSink sink(&upstream);
    EXPECT_FALSE(sink.isFound());
    // Before any witness, the pair reads as -1, -1.
    EXPECT_EQ(sink.getPair(), (std::pair<int32_t, int32_t>{-1, -1}));
    EXPECT_TRUE(upstream.calls.empty());
}

TEST(TraceStopSink, KeepsTheWitnessAndStopsTheSearch)
{
    Upstream upstream;
    TraceStopSink sink(&upstream);
    std::pair<int32_t, int32_t> witness{3, 9};
    EXPECT_TRUE(sink.put(&witness));
    EXPECT_TRUE(sink.isFound());
    EXPECT_EQ(sink.getPair(), witness);
    ASSERT_EQ(upstream.calls.size(), 1u);
    EXPECT_EQ(upstream.calls[0].key, storage::VERIFIER_STOP);
    EXPECT_EQ(upstream.calls[0].number, 1);
}

TEST(CollectSuccessorSink, KeepsEachSuccessorWithItsInternedTransition)
{
    EngineModel model;
    // The anchors only provide two distinct addresses, used as edge pointers that the test never
    // dereferences.
    int anchors[2];
    // Two equal transitions in different buffers, as an enumeration reuses its own.
    Edge* buffer1[] = {reinterpret_cast<Edge*>(&anchors[0]), reinterpret_cast<Edge*>(&anchors[1]), nullptr};
    Edge* buffer2[] = {reinterpret_cast<Edge*>(&anchors[0]), reinterpret_cast<Edge*>(&anchors[1]), nullptr};
    std::vector<storage::Successor> collected;
    CollectSuccessorSink sink(collected);
    SymbolicState* s1 = model.state();
    SymbolicState* s2 = model.state();
    storage::Successor a{s1, buffer1, nullptr}, b{s2, buffer2, nullptr};
    EXPECT_TRUE(sink.put(&a));
    EXPECT_TRUE(sink.put(&b));
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(collected[0].state, s1);
    EXPECT_EQ(collected[1].state, s2);
    // The kept transition is not the sender's buffer. The two equal buffers map to one shared
    // pointer whose contents equal buffer1.
    EXPECT_NE(collected[0].transition, buffer1);
    EXPECT_EQ(collected[0].transition, collected[1].transition);
    EXPECT_TRUE(EdgeVector::equals(collected[0].transition, buffer1));
    // The test gives the collected states back itself.
    for (const storage::Successor& successor : collected)
        successor.state->recycle();
}

TEST(SimpleStop, AnswersTheVerdictItKeeps)
{
    SimpleStop sink;
    // Starts false, then stores and answers each verdict as it arrives.
    EXPECT_FALSE(sink.getResult());
    for (bool verdict : {true, false, true}) {
        bool item = verdict;
        EXPECT_EQ(sink.put(&item), verdict);
        EXPECT_EQ(sink.getResult(), verdict);
    }
}

} // namespace
