/*
 * Tests the pipeline stages that follow transition enumeration. LazyCopyFilter and
 * ReducingLazyCopyFilter give each transition a state of its own and hand the source itself to the
 * last transition. QueryFilter passes or drops states by a predicate, CanonizeZoneFilter and
 * SuccessorToSymbolicStateFilter forward successors, and the registry creates stages by name.
 * FanModel supplies one location with a chosen number of enabled edges. CopyChain wires a
 * TransitionFilter into a copy stage and then a RecordingSink, so a single put of a source drives
 * a whole enumeration. Pool counts from model.pooled() check that every state handed out comes
 * back once the sink releases it.
 */
#include "engine/LazyCopyFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "RecordingSink.h"
#include "TransitionTestModel.h"
#include "base/Exceptions.h"
#include "engine/CanonizeZoneFilter.h"
#include "engine/FilterConfiguration.h"
#include "engine/QueryFilter.h"
#include "engine/ReducingLazyCopyFilter.h"
#include "engine/SuccessorToSymbolicStateFilter.h"
#include "engine/TransitionFilter.h"

namespace {

using enginetest::clockBound;
using enginetest::RecordingSink;
using enginetest::TransitionModel;

// One process P with `edges` internal edges from location 0, so that a state there
// enables that many transitions.
struct FanModel : TransitionModel {
    // Every edge runs from location 0 to location 1 of the two-location process P, and finish() is
    // called only after all of them are added.
    explicit FanModel(int32_t edges) : TransitionModel(1)
    {
        p = process("P", 2);
        for (int32_t i = 0; i < edges; ++i)
            all.push_back(edge(p, 0, 1));
        finish();
    }

    Process* p;
    std::vector<Edge*> all;
};

// The transition enumeration in front of a copy stage.
template <typename Copy>
struct CopyChain {
    // Both stages are configured from the model before being linked, in the order transitions,
    // then copy, then the recording sink.
    explicit CopyChain(FanModel& model) : model(model)
    {
        model.configure(transitions);
        model.configure(copy);
        transitions.setSink(&copy);
        copy.setSink(&sink);
    }

    FanModel& model;
    TransitionFilter transitions;
    Copy copy;
    RecordingSink sink;
};

TEST(LazyCopyFilter, EveryTransitionGetsAStateAndTheSourceIsCopiedOneTimeLess)
{
    for (int32_t n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        FanModel model(n);
        CopyChain<LazyCopyFilter> chain(model);
        // The source sits at location 0, so it enables all n edges.
        SymbolicState* source = model.state({0});
        chain.transitions.put(source);

        const std::vector<enginetest::RecordedItem> successors = chain.sink.transitions();
        ASSERT_EQ(successors.size(), static_cast<std::size_t>(n));
        std::set<SymbolicState*> states;
        for (std::size_t i = 0; i < successors.size(); ++i) {
            EXPECT_EQ(successors[i].edges, std::vector<Edge*>{model.all[i]}) << "in enumeration order";
            states.insert(successors[i].state);
        }
        EXPECT_EQ(states.size(), successors.size()) << "no two transitions share a state";
        // With no transitions, nothing reaches the sink at all, and the unused source is recycled
        // straight away.
        if (n == 0) {
            EXPECT_TRUE(chain.sink.items.empty()) << "not even an end marker";
            EXPECT_EQ(model.pooled(), 1u) << "the source is back in the pool";
            continue;
        }
        // For n = 3, the sink holds three transitions and one end marker. After release the pool
        // has received the two copies and the source, which makes 3.
        EXPECT_EQ(successors.back().state, source) << "the last transition takes the source itself";
        ASSERT_EQ(chain.sink.items.size(), successors.size() + 1);
        EXPECT_TRUE(chain.sink.items.back().end);
        chain.sink.release();
        EXPECT_EQ(model.pooled(), static_cast<std::size_t>(n)) << "n - 1 copies and the source";
    }
}

TEST(LazyCopyFilter, PassesTheEndMarkerOn)
{
    FanModel model(0);
    LazyCopyFilter copy;
    RecordingSink sink;
    copy.setSink(&sink);
    // A null item is the end marker: LazyCopyFilter forwards it and returns true.
    EXPECT_TRUE(copy.put(nullptr));
    ASSERT_EQ(sink.items.size(), 1u);
    EXPECT_TRUE(sink.items[0].end);
}

// The same buffer is overwritten between puts, yet each recorded transition keeps the edges
// present at its own put. The filter therefore cannot keep a pointer into the caller's buffer. The
// third put carries no edges and adds no transition.
TEST(LazyCopyFilter, TheHeldTransitionSurvivesTheEnumerationBuffer)
{
    FanModel model(2);
    LazyCopyFilter copy;
    RecordingSink sink;
    copy.setSink(&sink);
    SymbolicState* source = model.state({0});
    Edge* buffer[] = {model.all[0], nullptr};
    storage::Successor item{source, buffer, nullptr};
    copy.put(&item);
    buffer[0] = model.all[1];
    copy.put(&item);
    buffer[0] = nullptr;
    copy.put(&item);
    ASSERT_EQ(sink.transitions().size(), 2u);
    EXPECT_EQ(sink.transitions()[0].edges, std::vector<Edge*>{model.all[0]});
    EXPECT_EQ(sink.transitions()[1].edges, std::vector<Edge*>{model.all[1]});
}

TEST(ReducingLazyCopyFilter, EverySuccessorIsABatchOfItsOwn)
{
    struct Case {
        int32_t transitions;
        std::vector<bool> ends; // per item downstream: end marker or successor
    };
    // For 2 transitions the downstream sequence is end, successor, end, successor, end: a marker
    // before each successor and one after the last. With 0 transitions nothing is emitted.
    for (const Case& c : {Case{0, {}}, Case{1, {true, false, true}}, Case{2, {true, false, true, false, true}}}) {
        SCOPED_TRACE(c.transitions);
        FanModel model(c.transitions);
        CopyChain<ReducingLazyCopyFilter> chain(model);
        SymbolicState* source = model.state({0});
        chain.transitions.put(source);
        std::vector<bool> ends;
        for (const auto& item : chain.sink.items)
            ends.push_back(item.end);
        EXPECT_EQ(ends, c.ends);
        if (c.transitions > 0) {
            EXPECT_EQ(chain.sink.transitions().back().state, source);
        }
        chain.sink.release();
        // With no transitions the source still returns to the pool, hence at least 1.
        EXPECT_EQ(model.pooled(), static_cast<std::size_t>(std::max(c.transitions, 1)));
    }
}

TEST(ReducingLazyCopyFilter, ANullItemIsAnsweredWithoutAMarkerOfItsOwn)
{
    ReducingLazyCopyFilter copy;
    RecordingSink sink;
    copy.setSink(&sink);
    // Unlike LazyCopyFilter, a null item returns true without passing anything downstream.
    EXPECT_TRUE(copy.put(nullptr));
    EXPECT_TRUE(sink.items.empty());
}

TEST(QueryFilter, PassesTheStatesThatSatisfyThePredicate)
{
    struct Case {
        const char* behaviour;
        ExpressionRef predicate;
        bool passed;
    };
    const Case cases[] = {
        {"a predicate that holds", enginetest::constant(1), true},
        {"a predicate that holds nowhere", enginetest::constant(0), false},
        {"a clock predicate holding on part of the zone", clockBound(1, 0, 3), true},
        {"a clock predicate holding nowhere", clockBound(0, 1, -20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        FanModel model(1);
        QueryFilter query;
        RecordingSink sink;
        query.setSink(&sink);
        query.setProperty(storage::VERIFIER_EXPRESSION, c.predicate.get());
        SymbolicState* state = model.state({0});
        // Constrains clock 1 against clock 0 with bound 10, so the clock predicates below can hold
        // on part of the zone or on none of it.
        state->zone.constrain(1, 0, dbm::rawBound(10, false));
        const std::size_t pooled = model.pooled();
        storage::Successor item{state, emptyTransition(), nullptr};
        EXPECT_EQ(query.put(&item), c.passed);
        EXPECT_EQ(sink.items.size(), c.passed ? 1u : 0u);
        // A passed state stays with the sink. A rejected state goes back to the pool during put.
        EXPECT_EQ(model.pooled(), c.passed ? pooled : pooled + 1);
    }
}

TEST(QueryFilter, WithoutAUsablePredicateTheStateGoesBack)
{
    struct Case {
        const char* behaviour;
        ExpressionRef predicate;
    };
    for (const Case& c : {Case{"no predicate set", ExpressionRef()},
                          Case{"a predicate that cannot be evaluated", ExpressionRef(new enginetest::Unevaluable)}}) {
        SCOPED_TRACE(c.behaviour);
        FanModel model(1);
        QueryFilter query;
        RecordingSink sink;
        query.setSink(&sink);
        query.setProperty(storage::VERIFIER_EXPRESSION, c.predicate.get());
        SymbolicState* state = model.state({0});
        const std::size_t pooled = model.pooled();
        storage::Successor item{state, emptyTransition(), nullptr};
        // put throws in both cases, and the state is still back in the pool afterwards.
        EXPECT_ANY_THROW(query.put(&item));
        EXPECT_TRUE(sink.items.empty());
        EXPECT_EQ(model.pooled(), pooled + 1);
    }
}

TEST(CanonizeZoneFilter, ForwardsTheSuccessorWithTheSinksAnswer)
{
    FanModel model(1);
    CanonizeZoneFilter canonize;
    RecordingSink sink;
    canonize.setSink(&sink);
    for (bool answer : {true, false}) {
        sink.answer = answer;
        SymbolicState* state = model.state({0});
        storage::Successor item{state, emptyTransition(), nullptr};
        // put returns exactly the sink's answer, and the same state pointer reaches the sink for
        // both answers.
        EXPECT_EQ(canonize.put(&item), answer);
        EXPECT_EQ(sink.items.back().state, state);
    }
}

// Records the states it is given and gives them back to their pool.
class StateSink : public pipeline::Sink<SymbolicState> {
public:
    // Recycles every state it received, so the test leaves nothing out of the pool.
    ~StateSink() override
    {
        for (SymbolicState* state : states)
            state->recycle();
    }
    bool put(SymbolicState* state) override
    {
        states.push_back(state);
        return answer;
    }
    std::vector<SymbolicState*> states;
    bool answer = true;
};

TEST(SuccessorToSymbolicStateFilter, HandsTheStateOnAlone)
{
    FanModel model(1);
    SuccessorToSymbolicStateFilter filter;
    StateSink sink;
    filter.setSink(&sink);
    sink.answer = false;
    SymbolicState* state = model.state({0});
    Edge* transition[] = {model.all[0], nullptr};
    storage::Successor item{state, transition, nullptr};
    // The filter returns the sink's false answer and passes on only the state, dropping the edges.
    EXPECT_FALSE(filter.put(&item));
    EXPECT_EQ(sink.states, std::vector<SymbolicState*>{state});
    // The end marker returns true without reaching the sink.
    EXPECT_TRUE(filter.put(nullptr)) << "an end marker carries no state";
    EXPECT_EQ(sink.states.size(), 1u);
}

TEST(CopyStages, RegisteredUnderTheirNames)
{
    FilterConfiguration registry;
    // Each created stage is owned by a unique_ptr, and dynamic_cast checks that the name maps to
    // the expected class.
    std::unique_ptr<pipeline::Connectable> copy(registry.create(filters::COPY));
    EXPECT_NE(dynamic_cast<LazyCopyFilter*>(copy.get()), nullptr);
    std::unique_ptr<pipeline::Connectable> query(registry.create(filters::QUERY));
    EXPECT_NE(dynamic_cast<QueryFilter*>(query.get()), nullptr);
    std::unique_ptr<pipeline::Connectable> canonize(registry.create(filters::CANONIZE));
    EXPECT_NE(dynamic_cast<CanonizeZoneFilter*>(canonize.get()), nullptr);
}

} // namespace
