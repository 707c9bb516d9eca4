/*
 * Checks the stages that turn an expanded transition into a successor state: SuccessorFilter, the
 * blocking variant, the broadcast variant that buffers broadcast synchronisations until the end
 * marker, and the filter that lets through only one transition. Items are storage::Successor
 * values with a null-terminated edge array, built over TransitionModel with the single clock x1
 * and zones written as intervals of x1. Each stage is configured by the model, given a space level
 * and sends to a RecordingSink. Tests read the resulting zone, locations and blocking condition,
 * and count the states in the pool to prove no state is lost or kept twice. The last tests use a
 * model compiled from text so guards and updates run as compiled expressions.
 */
#include "engine/SuccessorFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CompiledSystem.h"
#include "RecordingSink.h"
#include "TransitionTestModel.h"
#include "engine/BlockingSuccessorFilter.h"
#include "engine/FilterConfiguration.h"
#include "engine/FilterSuccessorByTransition.h"
#include "engine/LazyCopyFilter.h"
#include "engine/SuccessorFilterBroadcast.h"
#include "engine/TransitionFilter.h"
#include "runtime/ExpressionVisitor.h"
#include "runtime/Variable.h"

namespace {

using enginetest::clockBound;
using enginetest::RecordingSink;
using enginetest::TransitionModel;

// x1 := 0 as an update.
class ResetClock : public TrivialExpression {
public:
    // Visits nothing, so visitors see no variable read by this update.
    void accept(ExpressionVisitor&) override {}
    // Resets clock 1 to zero in the state and returns 1, a true result.
    int32_t evaluate(PublicState* state) override
    {
        state->resetClock(1, 0);
        return 1;
    }
};

// An expression that cannot be evaluated, carrying the given source range so tests can check where
// the error is reported.
ExpressionRef broken(int32_t start, int32_t end)
{
    ExpressionRef e(new enginetest::Unevaluable);
    e->range = Mavo::source_range_t{start, end};
    return e;
}

// lo <= x1 <= hi (strict where asked) over the clocks of the model with one clock.
dbm::fed_t interval(int32_t lo, int32_t hi, bool loStrict = false, bool hiStrict = false)
{
    // Dimension 2 is the reference clock plus x1, and clocks start non-negative.
    dbm::fed_t zone(2);
    zone.setAllClocksNonNegative();
    // constrain(1, 0, b) bounds x1 - 0 by hi; constrain(0, 1, b) bounds 0 - x1 by -lo, i.e. x1 >=
    // lo; interval(2, 5) is 2 <= x1 <= 5.
    zone.constrain(1, 0, dbm::rawBound(hi, hiStrict));
    zone.constrain(0, 1, dbm::rawBound(-lo, loStrict));
    return zone;
}

// Equality of federations, not identity of their representations.
bool sameZone(const dbm::fed_t& a, const dbm::fed_t& b) { return a.exactRelation(b) == dbm::Equal; }

// A model with the clock x1 and a state factory at local locations with x1 in [lo, hi].
struct ClockModel : TransitionModel {
    ClockModel() : TransitionModel(1) {}

    // The factory's zone is replaced by the interval, so every state starts with a known x1 range.
    SymbolicState* at(const std::vector<int32_t>& locations, int32_t lo, int32_t hi)
    {
        SymbolicState* s = state(locations);
        s->zone = interval(lo, hi);
        return s;
    }
};

// The default space level 1 is what most tests use; the store-mark test passes others.
template <typename Stage>
void prepare(ClockModel& model, Stage& stage, RecordingSink& sink, int32_t level = 1)
{
    model.configure(stage);
    stage.setProperty(storage::VERIFIER_SPACEOPT, &level);
    stage.setSink(&sink);
}

TEST(SuccessorFilter, EveryGuardOfTheTransitionMustHold)
{
    struct Case {
        const char* behaviour;
        int32_t senderBound;   // sender: x1 >= bound
        int32_t receiverBound; // receiver: x1 >= bound
        bool forwarded;
    };
    // The source zone is [0, 5]: guards x1 >= 1 and x1 >= 2 together leave [2, 5]; a bound of 7
    // lies above the zone and empties it.
    const Case cases[] = {
        {"both guards hold on part of the zone", 1, 2, true},
        {"the first guard fails", 7, 0, false},
        {"the second guard fails", 0, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ClockModel model;
        const int32_t channel = model.channel("c");
        Process* p = model.process("P", 2);
        Process* q = model.process("Q", 2);
        // A positive channel id sends and its negation receives; clockBound(0, 1, -k) encodes x1
        // >= k in the same way as interval.
        Edge* send = model.edge(p, 0, 1, channel, ExpressionRef(), clockBound(0, 1, -c.senderBound));
        Edge* receive = model.edge(q, 0, 1, -channel, ExpressionRef(), clockBound(0, 1, -c.receiverBound));
        model.finish();
        SuccessorFilter filter;
        RecordingSink sink;
        prepare(model, filter, sink);
        SymbolicState* state = model.at({0, 0}, 0, 5);
        // Counted after the state is taken, so a returned state shows as one more.
        const std::size_t pooled = model.pooled();
        Edge* transition[] = {send, receive, nullptr};
        storage::Successor item{state, transition, nullptr};

        EXPECT_EQ(filter.put(&item), c.forwarded);
        if (c.forwarded) {
            ASSERT_EQ(sink.items.size(), 1u);
            // The guards restrict and move the item's own state; no new state is taken from the
            // pool.
            EXPECT_EQ(sink.items[0].state, state) << "the guards restrict the item's own state";
            EXPECT_TRUE(sameZone(state->zone, interval(2, 5)));
            EXPECT_EQ(state->getLocation(0), p->locations[1]);
            EXPECT_EQ(state->getLocation(1), q->locations[1]);
            EXPECT_EQ(model.pooled(), pooled);
        } else {
            EXPECT_TRUE(sink.items.empty());
            // A transition whose guard fails is dropped and its state returned to the pool.
            EXPECT_EQ(model.pooled(), pooled + 1) << "the state is back in the pool";
        }
    }
}

TEST(SuccessorFilter, RecorderHoldsTheGuardedSourceBeforeTheUpdates)
{
    ClockModel model;
    Process* p = model.process("P", 2);
    Edge* edge = model.edge(p, 0, 1, 0, ExpressionRef(), clockBound(0, 1, -2));
    // The update resets x1, so the successor's zone shows whether the recorder was copied before
    // or after it.
    edge->setUpdate(ExpressionRef(new ResetClock), "x1 = 0");
    model.finish();
    // The recorder starts somewhere else, so its final location and zone can only come from the
    // filter.
    SymbolicState* recorder = model.at({1}, 7, 9);
    SuccessorFilter filter;
    RecordingSink sink;
    prepare(model, filter, sink);
    filter.setProperty(storage::VERIFIER_RECORD_SOURCE, recorder);

    SymbolicState* state = model.at({0}, 0, 5);
    Edge* transition[] = {edge, nullptr};
    storage::Successor item{state, transition, nullptr};
    ASSERT_TRUE(filter.put(&item));

    // The recorder holds the source location with the guard applied ([2, 5]); the successor has
    // the target location and x1 exactly 0, with no delay.
    EXPECT_EQ(recorder->getLocation(0), p->locations[0]);
    EXPECT_TRUE(sameZone(recorder->zone, interval(2, 5)));
    EXPECT_EQ(state->getLocation(0), p->locations[1]);
    EXPECT_TRUE(sameZone(state->zone, interval(0, 0)));
    // The recorder belongs to the test, so it is recycled here.
    recorder->recycle();
}

TEST(SuccessorFilter, StoreMarkFollowsTheSpaceLevel)
{
    struct Case {
        const char* behaviour;
        int32_t level;
        bool committedTarget;
        bool loopEntryTarget;
        bool bystanderAtLoopEntry; // a process that does not move sits at a loop entry
        uint32_t mark;
    };
    // Level 0 keeps all; level 1 drops only committed states outside loop entries; levels 2 and 3
    // keep a state only when a moving process enters a loop entry.
    const Case cases[] = {
        {"level 0 keeps every state", 0, true, false, false, 1},
        {"level 0 keeps a plain state", 0, false, false, false, 1},
        {"level 1 keeps a state without committed location", 1, false, false, false, 1},
        {"level 1 drops a committed state outside loop entries", 1, true, false, false, 0},
        {"level 1 keeps a committed state at a loop entry", 1, true, true, false, 1},
        {"level 2 drops a state outside loop entries", 2, false, false, false, 0},
        {"level 2 keeps a state entered at a loop entry", 2, false, true, false, 1},
        {"level 2 asks only the moving processes", 2, false, false, true, 0},
        {"level 3 drops a state outside loop entries", 3, false, false, false, 0},
        {"level 3 keeps a state entered at a loop entry, so every cycle keeps one", 3, false, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ClockModel model;
        Process* p = model.process("P", 2);
        Process* q = model.process("Q", 1);
        // Only the target of P's edge and Q's one location are varied; Q never moves.
        p->locations[1]->committed = c.committedTarget;
        p->locations[1]->loopEntry = c.loopEntryTarget;
        q->locations[0]->loopEntry = c.bystanderAtLoopEntry;
        Edge* edge = model.edge(p, 0, 1);
        model.finish();
        SuccessorFilter filter;
        RecordingSink sink;
        prepare(model, filter, sink, c.level);
        SymbolicState* state = model.at({0, 0}, 0, 5);
        // Preset to 7, so reading 1 or 0 proves the filter wrote the mark.
        state->storeHint = 7;
        Edge* transition[] = {edge, nullptr};
        storage::Successor item{state, transition, nullptr};
        ASSERT_TRUE(filter.put(&item));
        EXPECT_EQ(state->storeHint, c.mark);
    }
}

TEST(SuccessorFilter, AnEvaluationErrorCarriesTheGuardPositionAndGivesTheStateBack)
{
    struct Case {
        const char* behaviour;
        bool inGuard;
        int32_t start; // a guard reports at its own range, an update as it was raised
        int32_t end;
    };
    // A guard error reports the guard's range 31 to 38; an update error keeps the position it was
    // thrown with, 3 to 9, although the update's range is 31 to 38.
    for (const Case& c : {Case{"a guard", true, 31, 38}, Case{"an update", false, 3, 9}}) {
        SCOPED_TRACE(c.behaviour);
        ClockModel model;
        Process* p = model.process("P", 2);
        Process* q = model.process("Q", 2);
        Edge* first = model.edge(p, 0, 1);
        // When the update is the broken part the guard is x1 >= 0, which holds on the whole
        // non-negative zone, so evaluation reaches the update.
        Edge* second = model.edge(q, 0, 1, 0, ExpressionRef(), c.inGuard ? broken(31, 38) : clockBound(0, 1, 0));
        if (!c.inGuard)
            second->setUpdate(broken(31, 38), "");
        model.finish();
        SuccessorFilter filter;
        RecordingSink sink;
        prepare(model, filter, sink);
        // A recorder is set so the error path runs with the source being recorded.
        SymbolicState* recorder = model.at({0, 0}, 0, 0);
        filter.setProperty(storage::VERIFIER_RECORD_SOURCE, recorder);
        SymbolicState* state = model.at({0, 0}, 0, 5);
        const std::size_t pooled = model.pooled();
        Edge* transition[] = {first, second, nullptr};
        storage::Successor item{state, transition, nullptr};
        try {
            filter.put(&item);
            ADD_FAILURE() << "no evaluation error";
        } catch (const CannotEvaluateExpression& e) {
            EXPECT_EQ(e.start, c.start);
            EXPECT_EQ(e.end, c.end);
        }
        // Nothing is forwarded and the item's state goes back to the pool.
        EXPECT_TRUE(sink.items.empty());
        EXPECT_EQ(model.pooled(), pooled + 1);
        recorder->recycle();
    }
}

TEST(SuccessorFilter, AGuardErrorInsideAChainLosesNoState)
{
    ClockModel model;
    Process* p = model.process("P", 2);
    model.edge(p, 0, 1);
    // The middle of three edges out of location 0 has the broken guard.
    model.edge(p, 0, 1, 0, ExpressionRef(), broken(5, 9));
    model.edge(p, 0, 1);
    model.finish();
    // Transitions feed the copy stage, which feeds the successor stage, as in a search chain.
    TransitionFilter transitions;
    LazyCopyFilter copy;
    SuccessorFilter successor;
    RecordingSink sink;
    model.configure(transitions);
    model.configure(copy);
    prepare(model, successor, sink);
    transitions.setSink(&copy);
    copy.setSink(&successor);

    // The pool starts empty, so the count below is exactly what the failing chain gave back.
    ASSERT_EQ(model.pooled(), 0u);
    EXPECT_THROW(transitions.put(model.at({0}, 0, 5)), CannotEvaluateExpression);
    // The first transition reached the sink before the second failed; the third was never tried.
    ASSERT_EQ(sink.items.size(), 1u) << "the first transition was computed";
    sink.release();
    // The source and the two copies made for the first two transitions.
    EXPECT_EQ(model.pooled(), 3u);
}

// The end marker is a null item: the plain and blocking stages answer true, the broadcast and
// by-transition stages false, and none forwards anything.
TEST(SuccessorFilter, EndMarkerAnswersByVariant)
{
    SuccessorFilter plain;
    BlockingSuccessorFilter blocking;
    SuccessorFilterBroadcast broadcast;
    FilterSuccessorByTransition byTransition;
    RecordingSink sink;
    for (pipeline::AbstractFilter<storage::Successor, storage::Successor>* stage :
         std::vector<pipeline::AbstractFilter<storage::Successor, storage::Successor>*>{&plain, &blocking, &broadcast,
                                                                                          &byTransition})
        stage->setSink(&sink);
    EXPECT_TRUE(plain.put(nullptr));
    EXPECT_TRUE(blocking.put(nullptr));
    EXPECT_FALSE(broadcast.put(nullptr));
    EXPECT_FALSE(byTransition.put(nullptr));
    EXPECT_TRUE(sink.items.empty());
}

TEST(BlockingSuccessorFilter, TheBlockingConditionRestrictsTheSourceFirst)
{
    struct Case {
        const char* behaviour;
        ExpressionRef blocking;
        bool forwarded;
        dbm::fed_t zone;
    };
    // Source [0, 5] with edge guard x1 >= 1 gives [1, 5]; adding x1 <= 3 gives [1, 3]; x1 >= 7
    // holds nowhere, and its zone is not compared since nothing is forwarded.
    const Case cases[] = {
        {"no condition", ExpressionRef(), true, interval(1, 5)},
        {"a condition holding on part of the zone", clockBound(1, 0, 3), true, interval(1, 3)},
        {"a condition holding nowhere", clockBound(0, 1, -7), false, dbm::fed_t(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ClockModel model;
        Process* p = model.process("P", 2);
        Edge* edge = model.edge(p, 0, 1, 0, ExpressionRef(), clockBound(0, 1, -1));
        model.finish();
        BlockingSuccessorFilter filter;
        RecordingSink sink;
        prepare(model, filter, sink);
        SymbolicState* state = model.at({0}, 0, 5);
        const std::size_t pooled = model.pooled();
        Edge* transition[] = {edge, nullptr};
        storage::Successor item{state, transition, c.blocking.get()};
        EXPECT_EQ(filter.put(&item), c.forwarded);
        if (c.forwarded) {
            ASSERT_EQ(sink.items.size(), 1u);
            EXPECT_TRUE(sameZone(state->zone, c.zone));
            EXPECT_EQ(state->getLocation(0), p->locations[1]);
            // The forwarded item keeps the same blocking condition it came with.
            EXPECT_EQ(sink.items[0].blocking.get(), c.blocking.get());
        } else {
            EXPECT_TRUE(sink.items.empty());
            EXPECT_EQ(model.pooled(), pooled + 1);
        }
    }
}

TEST(BlockingSuccessorFilter, ABlockingConditionThatCannotBeEvaluatedGivesTheStateBack)
{
    ClockModel model;
    Process* p = model.process("P", 2);
    Edge* edge = model.edge(p, 0, 1);
    model.finish();
    BlockingSuccessorFilter filter;
    RecordingSink sink;
    prepare(model, filter, sink);
    SymbolicState* state = model.at({0}, 0, 5);
    const std::size_t pooled = model.pooled();
    Edge* transition[] = {edge, nullptr};
    ExpressionRef condition = broken(1, 2);
    storage::Successor item{state, transition, condition.get()};
    // The condition throws and the state is returned to the pool rather than kept.
    EXPECT_THROW(filter.put(&item), CannotEvaluateExpression);
    EXPECT_EQ(model.pooled(), pooled + 1);
}

TEST(FilterSuccessorByTransition, OnlyTheWantedTransitionPasses)
{
    ClockModel model;
    Process* p = model.process("P", 2);
    Edge* a = model.edge(p, 0, 1);
    Edge* b = model.edge(p, 0, 1);
    model.finish();
    FilterSuccessorByTransition filter;
    RecordingSink sink;
    filter.setSink(&sink);
    // The wanted array is overwritten after setTransition; a still passes, so the filter compared
    // against its own copy.
    Edge* wanted[] = {a, nullptr};
    filter.setTransition(wanted);
    wanted[0] = b; // the filter keeps its own copy

    struct Case {
        const char* behaviour;
        Edge* edge;
        bool passes;
    };
    // Matching is by the edges in the array, not by the array's address.
    for (const Case& c : {Case{"the wanted transition, in another array", a, true}, Case{"another transition", b, false}}) {
        SCOPED_TRACE(c.behaviour);
        sink.items.clear();
        SymbolicState* state = model.at({0}, 0, 5);
        const std::size_t pooled = model.pooled();
        Edge* transition[] = {c.edge, nullptr};
        storage::Successor item{state, transition, nullptr};
        EXPECT_EQ(filter.put(&item), c.passes);
        EXPECT_EQ(sink.items.size(), c.passes ? 1u : 0u);
        // A rejected item's state goes back to the pool.
        EXPECT_EQ(model.pooled(), c.passes ? pooled : pooled + 1);
    }
}

// A sender S on a broadcast channel and a receiving process R; x1 in [0, 10] at the
// source.
struct BroadcastModel : ClockModel {
    BroadcastModel()
    {
        // "a" is a plain channel and "b" a broadcast one (second argument true); S and R each have
        // two locations.
        channel("a");
        b = channel("b", true);
        s = process("S", 2);
        r = process("R", 2);
    }

    // R's edge from location 0 to 1, receiving on the broadcast channel with the given guard.
    Edge* receiver(ExpressionRef guard) { return edge(r, 0, 1, -b, ExpressionRef(), guard); }

    // Each item with a state of its own, as behind the copy stage, then the end marker.
    void run(SuccessorFilterBroadcast& filter, const std::vector<std::vector<Edge*>>& transitions,
             std::vector<bool>* answers = nullptr)
    {
        // The transition is copied by value, so a null terminator can be added without changing
        // the caller's vector.
        for (std::vector<Edge*> transition : transitions) {
            transition.push_back(nullptr);
            // Every item gets a fresh state with x1 in [0, 10], as the copy stage would give.
            storage::Successor item{at({0, 0}, 0, 10), transition.data(), nullptr};
            const bool answer = filter.put(&item);
            if (answers)
                answers->push_back(answer);
        }
        // The end marker flushes the buffered broadcasts and is always answered false.
        EXPECT_FALSE(filter.put(nullptr));
    }

    int32_t b;
    Process* s;
    Process* r;
};

TEST(SuccessorFilterBroadcast, AReceiverTakesPartExactlyWhereItsGuardHolds)
{
    struct Expected {
        std::size_t edges;
        dbm::fed_t zone;
        bool blocked; // the successor carries the negated receiver guard
    };
    struct Case {
        const char* behaviour;
        ExpressionRef guard;
        std::vector<Expected> successors;
    };
    // For x1 >= 4 on [0, 10]: S alone on [0, 4) blocked by the negated guard, then S with R on [4,
    // 10]. For x1 <= 12: one joint successor. For x1 >= 11: S alone, unblocked.
    const Case cases[] = {
        {"a guard holding on part of the zone splits it, the sender alone first",
         clockBound(0, 1, -4),
         {{1, interval(0, 4, false, true), true}, {2, interval(4, 10), false}}},
        {"a guard holding on the whole zone", clockBound(1, 0, 12), {{2, interval(0, 10), false}}},
        {"a guard holding nowhere", clockBound(0, 1, -11), {{1, interval(0, 10), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        BroadcastModel model;
        Edge* send = model.edge(model.s, 0, 1, model.b);
        Edge* receive = model.receiver(c.guard);
        model.finish();
        SuccessorFilterBroadcast filter;
        RecordingSink sink;
        prepare(model, filter, sink);
        std::vector<bool> answers;
        model.run(filter, {{send, receive}}, &answers);
        // A buffered broadcast is answered true at once; its successors appear only at the flush.
        EXPECT_EQ(answers, std::vector<bool>{true}) << "the broadcast is buffered";

        ASSERT_EQ(sink.items.size(), c.successors.size());
        for (std::size_t i = 0; i < c.successors.size(); ++i) {
            const enginetest::RecordedItem& item = sink.items[i];
            const Expected& expected = c.successors[i];
            ASSERT_EQ(item.edges.size(), expected.edges);
            EXPECT_EQ(item.edges[0], send);
            EXPECT_TRUE(sameZone(item.state->zone, expected.zone)) << "successor " << i;
            EXPECT_EQ(item.state->getLocation(0), model.s->locations[1]);
            // R moves to location 1 only in the successor where it took part.
            EXPECT_EQ(item.state->getLocation(1), model.r->locations[expected.edges == 2 ? 1 : 0]);
            ASSERT_EQ(item.blocking.get() != nullptr, expected.blocked);
            if (expected.blocked) {
                // The negated guard x1 >= 4: it holds below 4 and nowhere above.
                SymbolicState* probe = model.at({0, 0}, 5, 9);
                EXPECT_EQ(item.blocking->evaluate(probe), 0);
                probe->zone = interval(0, 9);
                EXPECT_NE(item.blocking->evaluate(probe), 0);
                EXPECT_TRUE(sameZone(probe->zone, interval(0, 4, false, true)));
                probe->recycle();
            }
        }
        if (sink.items.size() > 1) {
            // Split successors never share one state.
            EXPECT_NE(sink.items.front().state, sink.items.back().state) << "each successor has a state of its own";
        }
    }
}

TEST(SuccessorFilterBroadcast, TwoReceiversShareTheZoneByWhichOfThemTakePart)
{
    BroadcastModel model;
    Process* second = model.process("R2", 2);
    Edge* send = model.edge(model.s, 0, 1, model.b);
    // The two receivers' guards overlap on [4, 6] and together cover [0, 10], so no successor has
    // S alone.
    Edge* from = model.receiver(clockBound(0, 1, -4));                                        // x1 >= 4
    Edge* upTo = model.edge(second, 0, 1, -model.b, ExpressionRef(), clockBound(1, 0, 6)); // x1 <= 6
    model.finish();
    SuccessorFilterBroadcast filter;
    RecordingSink sink;
    prepare(model, filter, sink);
    Edge* transition[] = {send, from, upTo, nullptr};
    storage::Successor item{model.state({0, 0, 0}), transition, nullptr};
    item.state->zone = interval(0, 10);
    ASSERT_TRUE(filter.put(&item));
    EXPECT_FALSE(filter.put(nullptr));

    // Three successors: [0, 4) with only R2, (6, 10] with only R, [4, 6] with both; the last
    // reuses the item's own state.
    ASSERT_EQ(sink.items.size(), 3u);
    EXPECT_EQ(sink.items[0].edges, (std::vector<Edge*>{send, upTo}));
    EXPECT_TRUE(sameZone(sink.items[0].state->zone, interval(0, 4, false, true)));
    EXPECT_EQ(sink.items[1].edges, (std::vector<Edge*>{send, from}));
    EXPECT_TRUE(sameZone(sink.items[1].state->zone, interval(6, 10, true, false)));
    EXPECT_EQ(sink.items[2].edges, (std::vector<Edge*>{send, from, upTo}));
    EXPECT_TRUE(sameZone(sink.items[2].state->zone, interval(4, 6)));
    EXPECT_EQ(sink.items[2].state, item.state) << "the last successor takes the item's state";
    for (const auto& successor : sink.items)
        EXPECT_EQ(successor.state->getLocation(2), second->locations[successor.edges.back() == upTo ? 1 : 0]);
}

TEST(SuccessorFilterBroadcast, ASenderWhoseGuardFailsBuffersNothing)
{
    BroadcastModel model;
    Edge* send = model.edge(model.s, 0, 1, model.b, ExpressionRef(), clockBound(0, 1, -11));
    Edge* receive = model.receiver(clockBound(0, 1, -4));
    model.finish();
    SuccessorFilterBroadcast filter;
    RecordingSink sink;
    prepare(model, filter, sink);
    std::vector<bool> answers;
    model.run(filter, {{send, receive}}, &answers);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_TRUE(sink.items.empty());
    // The failing sender's state is back in the pool and nothing is buffered for the flush.
    EXPECT_EQ(model.pooled(), 1u) << "the state is back in the pool";
}

TEST(SuccessorFilterBroadcast, TwoBroadcastsOfOneSenderAreReconciledAtTheFlush)
{
    BroadcastModel model;
    Edge* send = model.edge(model.s, 0, 1, model.b);
    Edge* a = model.receiver(clockBound(1, 0, 3));
    Edge* b = model.receiver(clockBound(0, 1, -7));
    model.finish();
    SuccessorFilterBroadcast filter;
    RecordingSink sink;
    prepare(model, filter, sink);
    // Two items of one sender with different receivers, each with its own state, reconciled only
    // when run sends the end marker.
    model.run(filter, {{send, a}, {send, b}});

    // [0, 3] with a, (3, 7) with the sender alone once, [7, 10] with b: three successors from two
    // items.
    ASSERT_EQ(sink.items.size(), 3u);
    EXPECT_EQ(sink.items[0].edges, (std::vector<Edge*>{send, a}));
    EXPECT_TRUE(sameZone(sink.items[0].state->zone, interval(0, 3)));
    EXPECT_EQ(sink.items[1].edges, std::vector<Edge*>{send}) << "the sender alone once";
    EXPECT_TRUE(sameZone(sink.items[1].state->zone, interval(3, 7, true, true)));
    EXPECT_EQ(sink.items[2].edges, (std::vector<Edge*>{send, b}));
    EXPECT_TRUE(sameZone(sink.items[2].state->zone, interval(7, 10)));
    sink.release();
    // After release the pool holds exactly three states, one per successor.
    EXPECT_EQ(model.pooled(), 3u) << "one state per successor, none left over";
}

TEST(SuccessorFilterBroadcast, OtherTransitionsAreComputedAtOnce)
{
    BroadcastModel model;
    const int32_t a = 1;
    Edge* send = model.edge(model.s, 0, 1, a);
    Edge* receive = model.edge(model.r, 0, 1, -a, ExpressionRef(), clockBound(0, 1, -4));
    Edge* lonely = model.edge(model.s, 0, 1, model.b);
    model.finish();
    SuccessorFilterBroadcast filter;
    RecordingSink sink;
    prepare(model, filter, sink);

    // A binary pair is forwarded at once, restricted by the receiver's x1 >= 4 to [4, 10].
    storage::Successor pair{model.at({0, 0}, 0, 10), nullptr, nullptr};
    Edge* binary[] = {send, receive, nullptr};
    pair.transition = binary;
    EXPECT_TRUE(filter.put(&pair));
    ASSERT_EQ(sink.items.size(), 1u) << "a binary pair is not buffered";
    EXPECT_TRUE(sameZone(sink.items[0].state->zone, interval(4, 10)));

    Edge* alone[] = {lonely, nullptr};
    storage::Successor broadcast{model.at({0, 0}, 0, 10), alone, nullptr};
    // A broadcast without receivers is also forwarded at once, so the flush adds nothing.
    EXPECT_TRUE(filter.put(&broadcast));
    EXPECT_EQ(sink.items.size(), 2u) << "a broadcast without receivers is not buffered";
    EXPECT_FALSE(filter.put(nullptr));
    EXPECT_EQ(sink.items.size(), 2u);
}

TEST(SuccessorFilterBroadcast, AReceiverErrorGivesBackEveryBufferedState)
{
    BroadcastModel model;
    Edge* send = model.edge(model.s, 0, 1, model.b);
    Edge* fine = model.receiver(clockBound(0, 1, -4));
    Edge* failing = model.receiver(broken(12, 20));
    model.finish();
    SuccessorFilterBroadcast filter;
    RecordingSink sink;
    prepare(model, filter, sink);
    Edge* first[] = {send, fine, nullptr};
    storage::Successor buffered{model.at({0, 0}, 0, 10), first, nullptr};
    // The first broadcast is buffered with its state held by the filter.
    ASSERT_TRUE(filter.put(&buffered));
    Edge* second[] = {send, failing, nullptr};
    storage::Successor item{model.at({0, 0}, 0, 10), second, nullptr};
    try {
        filter.put(&item);
        ADD_FAILURE() << "no evaluation error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_EQ(e.start, 12);
    }
    // Both the buffered state and the failing item's state are back in the pool.
    EXPECT_EQ(model.pooled(), 2u);
    EXPECT_FALSE(filter.put(nullptr));
    // The flush after the error sends nothing: the failed batch was discarded.
    EXPECT_TRUE(sink.items.empty()) << "nothing of the failed batch is left to flush";
}

TEST(SuccessorFilterBroadcast, PendingStatesGoBackWhenTheFilterGoes)
{
    BroadcastModel model;
    Edge* send = model.edge(model.s, 0, 1, model.b);
    Edge* receive = model.receiver(clockBound(0, 1, -4));
    model.finish();
    {
        SuccessorFilterBroadcast filter;
        RecordingSink sink;
        prepare(model, filter, sink);
        Edge* transition[] = {send, receive, nullptr};
        storage::Successor item{model.at({0, 0}, 0, 10), transition, nullptr};
        ASSERT_TRUE(filter.put(&item));
        // While buffered, the state is not in the pool.
        EXPECT_EQ(model.pooled(), 0u);
    }
    // Destroying the filter returns the pending state to the pool.
    EXPECT_EQ(model.pooled(), 1u);
}

TEST(SuccessorFilter, RegisteredUnderBothSuccessorNames)
{
    FilterConfiguration registry;
    // Both registry names make a SuccessorFilter; the broadcast and blocking variants come from
    // their own factories.
    for (const char* name : {filters::SUCCESSOR, filters::SUCCESSOR_LIVENESS}) {
        SCOPED_TRACE(name);
        std::unique_ptr<pipeline::Connectable> stage(registry.create(name));
        EXPECT_NE(dynamic_cast<SuccessorFilter*>(stage.get()), nullptr);
    }
    std::unique_ptr<pipeline::Connectable> broadcast(createSuccessorFilterBroadcast(registry));
    EXPECT_NE(dynamic_cast<SuccessorFilterBroadcast*>(broadcast.get()), nullptr);
    std::unique_ptr<pipeline::Connectable> blocking(createBlockingSuccessorFilter(registry));
    EXPECT_NE(dynamic_cast<BlockingSuccessorFilter*>(blocking.get()), nullptr);
}

} // namespace

namespace {

// Guards and updates compiled to byte code: A -(x >= 10 / d, x := 0, n := n + 1)-> B.
const char* const compiledModel = R"(
clock x;
int n;
int d = 5;
process P() {
    state A, B;
    init A;
    trans A -> B { guard x >= 10 / d; assign x := 0, n := n + 1; };
}
system P;
)";

struct CompiledStep {
    CompiledStep() : model(compiledModel)
    {
        // The preparation the model checker applies to a compiled System; the edge is the first
        // outgoing edge of the first process's location 0.
        model.system().analyseProcesses();
        edge = model.system().processes[0]->outgoing[0][0].get();
        filter.setSink(&sink);
        filter.setProperty(storage::VERIFIER_SYSTEM, &model.system());
    }

    // The initial state with 0 <= x <= 5.
    SymbolicState* source()
    {
        // The initial state delayed and capped at x <= 5, giving x in [0, 5].
        SymbolicState* state = model.system().createInitialState();
        state->delay();
        state->zone.constrain(1, 0, dbm::rawBound(5, false));
        return state;
    }

    int32_t value(SymbolicState* state, const char* name)
    {
        // Reads a variable by evaluating it on the state.
        return model.system().findVariable(name)->evaluate(state);
    }

    CompiledSystem model;
    Edge* edge;
    SuccessorFilter filter;
    RecordingSink sink;
};

TEST(SuccessorFilter, CompiledGuardsAndUpdatesMakeTheSuccessor)
{
    CompiledStep step;
    SymbolicState* recorder = step.source();
    step.filter.setProperty(storage::VERIFIER_RECORD_SOURCE, recorder);
    SymbolicState* state = step.source();
    // The guard x >= 10 / d with d = 5 is x >= 2, so the guarded source is [2, 5]; resetting x in
    // a copy gives the expected successor.
    dbm::fed_t guarded = state->zone;
    guarded.constrain(0, 1, dbm::rawBound(-2, false));
    dbm::fed_t reset = guarded;
    reset.resetClock(1, 0);

    Edge* transition[] = {step.edge, nullptr};
    storage::Successor item{state, transition, nullptr};
    ASSERT_TRUE(step.filter.put(&item));
    // The recorder keeps the guarded source with n still 0; the successor has x reset and n
    // incremented to 1.
    EXPECT_TRUE(sameZone(recorder->zone, guarded)) << "the source where the guard holds";
    EXPECT_EQ(recorder->getLocation(0), step.edge->source);
    EXPECT_EQ(step.value(recorder, "n"), 0);
    EXPECT_TRUE(sameZone(state->zone, reset));
    EXPECT_EQ(state->getLocation(0), step.edge->target);
    EXPECT_EQ(step.value(state, "n"), 1);
    recorder->recycle();
}

TEST(SuccessorFilter, ACompiledGuardThatCannotBeEvaluatedIsReportedAtTheGuard)
{
    CompiledStep step;
    SymbolicState* state = step.source();
    // With d set to 0 the guard 10 / d cannot be evaluated.
    ASSERT_TRUE(step.model.system().findVariable("d")->setValue(state, 0));
    // Pool size taken as the system's free-state count, so the returned state shows as one more.
    const std::size_t pooled = step.model.system().freeStates.size();
    Edge* transition[] = {step.edge, nullptr};
    storage::Successor item{state, transition, nullptr};
    try {
        step.filter.put(&item);
        ADD_FAILURE() << "no evaluation error";
    } catch (const CannotEvaluateExpression& e) {
        // The guard has a real source position, and the exception reports exactly that range.
        EXPECT_NE(step.edge->guard->range.start, Mavo::source_range_t::unpositioned().start);
        EXPECT_EQ(e.start, step.edge->guard->range.start);
        EXPECT_EQ(e.end, step.edge->guard->range.end);
    }
    EXPECT_TRUE(step.sink.items.empty());
    // Nothing forwarded and the state is back among the free states.
    EXPECT_EQ(step.model.system().freeStates.size(), pooled + 1);
}

} // namespace
