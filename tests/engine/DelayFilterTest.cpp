/*
 * Tests DelayFilter, the stage that takes a successor item and lets time pass in its state's zone
 * unless a committed location, an urgent location or an enabled urgent channel forbids it. It then
 * restricts the zone by the location invariants and hands the same item to its sink. DelayModel
 * sets invariants so that the resulting zone shows both effects. An optional process mask, given
 * as VERIFIER_ACTIVEPROC, limits which processes count. The other tests check that an empty or
 * unevaluable invariant returns the state to the pool, that put answers what the sink answers, and
 * that the registry builds the filter.
 */
#include "engine/DelayFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RecordingSink.h"
#include "TransitionTestModel.h"
#include "engine/FilterConfiguration.h"
#include "runtime/EdgeVector.h"

namespace {

using enginetest::clockBound;
using enginetest::RecordingSink;
using enginetest::TransitionModel;

// lo <= x1 <= hi, or x1 >= lo without an upper bound.
dbm::fed_t interval(int32_t lo, int32_t hi = -1)
{
    // Dimension 2 holds the reference clock and x1. For example, interval(2, 4) gives x1 - 0 <= 4
    // and 0 - x1 <= -2.
    dbm::fed_t zone(2);
    zone.setAllClocksNonNegative();
    // The default hi of -1 leaves the zone open above.
    if (hi >= 0)
        zone.constrain(1, 0, dbm::rawBound(hi, false));
    zone.constrain(0, 1, dbm::rawBound(-lo, false));
    return zone;
}

// Two zones count as the same only when each contains the other.
bool sameZone(const dbm::fed_t& a, const dbm::fed_t& b) { return a.exactRelation(b) == dbm::Equal; }

// Processes P and Q with the clock x1; P's location 1 is committed and location 2
// urgent. Location 0 of P has the invariant x1 <= 5; the urgent and committed
// locations and Q's location 1 have x1 >= 3, so that a zone shows both whether time
// passed (its upper bound) and whether the invariants restricted it (its lower one).
struct DelayModel : TransitionModel {
    DelayModel() : TransitionModel(1)
    {
        urgent = channel("u", false, true);
        p = process("P", 3, {1});
        q = process("Q", 2);
        p->locations[2]->urgent = true;
        // clockBound(1, 0, 5) bounds x1 - x0 by 5; clockBound(0, 1, -3) below bounds x0 - x1 by
        // -3, that is, x1 >= 3.
        p->locations[0]->setInvariant(clockBound(1, 0, 5), "x1 <= 5");
        for (Location* l : {p->locations[1], p->locations[2], q->locations[1]})
            l->setInvariant(clockBound(0, 1, -3), "x1 >= 3");
        // P's loop at location 0 and Q's loop at location 1 both use the channel, with the
        // opposite sign on Q's side. The case table shows that time stops only when P is at 0 and
        // Q is at 1.
        edge(p, 0, 0, urgent);
        edge(q, 1, 1, -urgent);
        finish();
    }

    // 2 <= x1 <= 4 at the given locations.
    SymbolicState* at(const std::vector<int32_t>& locations)
    {
        SymbolicState* s = state(locations);
        // Replaces whatever zone the model state had, so every case starts from 2 <= x1 <= 4.
        s->zone = interval(2, 4);
        return s;
    }

    int32_t urgent;
    Process* p;
    Process* q;
};

TEST(DelayFilter, TimePassesUnlessUrgencyForbidsItAndTheInvariantsRestrict)
{
    struct Case {
        const char* behaviour;
        std::vector<int32_t> locations;
        std::vector<uint8_t> mask; // empty: no mask
        dbm::fed_t zone;
    };
    // Traced from 2 <= x1 <= 4. For {0, 0}, delaying gives x1 >= 2, and P's x1 <= 5 gives [2, 5].
    // For {1, 0}, there is no delay, and P's x1 >= 3 gives [3, 4]. With mask {0, 1}, P neither
    // stops time nor contributes its invariant, so only x1 >= 2 remains. With mask {1, 0}, Q's x1
    // >= 3 is ignored as well, leaving [2, 5].
    const Case cases[] = {
        {"a plain state is delayed up to its invariant", {0, 0}, {}, interval(2, 5)},
        {"a committed state is not delayed but restricted", {1, 0}, {}, interval(3, 4)},
        {"an urgent location is not delayed but restricted", {2, 0}, {}, interval(3, 4)},
        {"an enabled urgent channel between two processes stops time", {0, 1}, {}, interval(3, 4)},
        {"a committed process outside the mask does not stop time", {1, 0}, {0, 1}, interval(2)},
        {"an urgent channel with a partner outside the mask does not stop time", {0, 1}, {1, 0}, interval(2, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        DelayModel model;
        DelayFilter filter;
        RecordingSink sink;
        filter.setSink(&sink);
        std::vector<uint8_t> mask = c.mask;
        // An empty mask stands for no mask at all, given as a null pointer.
        filter.setProperty(storage::VERIFIER_ACTIVEPROC, mask.empty() ? nullptr : mask.data());
        SymbolicState* state = model.at(c.locations);
        // The transition is a null-terminated array of edges.
        Edge* transition[] = {model.p->getEdges()[0].get(), nullptr};
        // The blocking expression is expected to come out of the filter unchanged.
        ExpressionRef blocking = clockBound(1, 0, 9);
        storage::Successor item{state, transition, blocking.get()};
        EXPECT_TRUE(filter.put(&item));
        ASSERT_EQ(sink.items.size(), 1u);
        EXPECT_EQ(sink.items[0].state, state) << "the same item goes on";
        EXPECT_EQ(sink.items[0].edges, std::vector<Edge*>{transition[0]});
        EXPECT_EQ(sink.items[0].blocking.get(), blocking.get());
        // Time passage and invariants act on the state in place.
        EXPECT_TRUE(sameZone(state->zone, c.zone));
    }
}

TEST(DelayFilter, AnInvariantThatEmptiesTheZoneDropsTheState)
{
    DelayModel model;
    // At {1, 0}, P is committed and is not delayed, and 2 <= x1 <= 4 meets neither Q's new x1 <= 1
    // nor P's x1 >= 3.
    model.q->locations[0]->setInvariant(clockBound(1, 0, 1), "x1 <= 1");
    // Not delayed (committed), 2 <= x1 <= 4 meets x1 <= 1 nowhere.
    DelayFilter filter;
    RecordingSink sink;
    filter.setSink(&sink);
    SymbolicState* state = model.at({1, 0});
    // Counting the pool shows that the dropped state is given back rather than lost.
    const std::size_t pooled = model.pooled();
    storage::Successor item{state, emptyTransition(), nullptr};
    EXPECT_FALSE(filter.put(&item));
    EXPECT_TRUE(sink.items.empty());
    EXPECT_EQ(model.pooled(), pooled + 1);
}

TEST(DelayFilter, AnInvariantThatCannotBeEvaluatedGivesTheStateBack)
{
    DelayModel model;
    ExpressionRef broken(new enginetest::Unevaluable);
    // Q's invariant now throws when evaluated.
    model.q->locations[0]->setInvariant(broken, "");
    DelayFilter filter;
    RecordingSink sink;
    filter.setSink(&sink);
    SymbolicState* state = model.at({0, 0});
    const std::size_t pooled = model.pooled();
    storage::Successor item{state, emptyTransition(), nullptr};
    // The exception passes through the filter, but the state is still returned to the pool first,
    // as the count below shows.
    EXPECT_THROW(filter.put(&item), CannotEvaluateExpression);
    EXPECT_TRUE(sink.items.empty());
    EXPECT_EQ(model.pooled(), pooled + 1);
}

TEST(DelayFilter, AnswersWhatTheSinkAnswers)
{
    DelayModel model;
    DelayFilter filter;
    RecordingSink sink;
    sink.answer = false;
    filter.setSink(&sink);
    storage::Successor item{model.at({0, 0}), emptyTransition(), nullptr};
    // The item is still delivered; only the answer of the sink is passed back.
    EXPECT_FALSE(filter.put(&item));
    EXPECT_EQ(sink.items.size(), 1u);
}

TEST(DelayFilter, RegisteredAsTheDelayStage)
{
    FilterConfiguration registry;
    // The registry creates stages by name and hands ownership to the caller.
    std::unique_ptr<pipeline::Connectable> stage(registry.create(filters::DELAY));
    EXPECT_NE(dynamic_cast<DelayFilter*>(stage.get()), nullptr);
}

} // namespace
