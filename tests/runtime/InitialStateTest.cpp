// The System's operations on states: initial states, invariants, updates, the
// backward step and the clock rates.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ConcreteState.h"
#include "runtime/InitialStateUndefinedException.h"
#include "runtime/SymbolicState.h"
#include "StateTestSystem.h"

namespace {

using dbm::fed_t;
using dbm::rawBound;

// Builds a federation of dim clocks (clock 0 plus dim-1 real clocks). All clocks are made
// non-negative first, then each raw constraint is applied in turn, so an empty list gives the
// whole non-negative space.
fed_t zoneOf(uint32_t dim, std::initializer_list<dbm::DbmConstraint> constraints) {
    fed_t f(dim);
    f.setAllClocksNonNegative();
    for (const dbm::DbmConstraint& c : constraints)
        f.constrain(c.i, c.j, c.bound);
    return f;
}

class InitialStateTest : public ::testing::Test {
protected:
    void setInvariant(uint32_t process, uint32_t local, const ExpressionRef& invariant, const std::string& text,
                      Mavo::source_range_t range) {
        // The range is set on the expression before it is handed over, so
        // InitialStateUndefinedException can report start 40 and end 45.
        invariant->range = range;
        model.location(process, local)->setInvariant(invariant, text);
    }

    StateTestSystem model;
};

TEST_F(InitialStateTest, TheSymbolicStartHasInitialValuesLocationsAndClocksAtZero) {
    // A pooled state full of another use's contents is overwritten.
    SymbolicState* dirty = model.system.newSymbolicState();
    dirty->setLocation(0, model.location(0, 1));
    dirty->setLocation(1, model.location(1, 1));
    dirty->getIntValues() = {9, 9};
    dirty->getMetaValues() = {9};
    dirty->zone = zoneOf(3, {{1, 0, rawBound(4, false)}});
    // Recycling puts the state back in the pool, and the next creation is expected to reuse this
    // same object.
    dirty->recycle();

    SymbolicState* state = model.system.createInitialState();
    // Pointer equality confirms the pooled object was reused, so every later check proves that its
    // old contents were overwritten.
    EXPECT_EQ(state, dirty);
    EXPECT_EQ(state->getLocation(0), model.location(0, 0));
    EXPECT_EQ(state->getLocation(1), model.location(1, 0));
    EXPECT_EQ(state->getIntValues(), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(state->getMetaValues(), std::vector<int32_t>{7});
    fed_t zero(3);
    zero.setAllClocksZero();
    // Relation Equal against the all-zero zone means every clock starts at exactly 0.
    EXPECT_EQ(state->zone.relation(zero), dbm::Equal);
    state->recycle();
}

TEST_F(InitialStateTest, AViolatedInvariantThrowsAndTheStateGoesBackToThePool) {
    // Q's start location: x < 0.
    setInvariant(1, 0, clockGuard(1, 0, 0, true), "x < 0", {40, 45});
    try {
        model.system.createInitialState();
        ADD_FAILURE() << "no exception";
    } catch (const InitialStateUndefinedException& e) {
        EXPECT_STREQ(e.what(), "Invalid invariant for this state");
        EXPECT_EQ(e.start, 40);
        EXPECT_EQ(e.end, 45);
        EXPECT_EQ(e.text, "x < 0");
    }
    // The rejected state must have gone back to the pool rather than leaked.
    EXPECT_EQ(model.system.freeStates.size(), 1u);

    try {
        // delete only runs if creation wrongly succeeds.
        delete model.system.createInitialConcreteState();
        ADD_FAILURE() << "no exception for the concrete start";
    } catch (const InitialStateUndefinedException& e) {
        EXPECT_EQ(e.start, 40);
        EXPECT_EQ(e.text, "x < 0");
    }
}

TEST_F(InitialStateTest, AnInvariantThatCannotBeEvaluatedLeavesTheStateInThePool) {
    setInvariant(0, 0, expr([](PublicState*) -> int32_t { throw CannotEvaluateExpression("boom", 1, 2); }), "f()",
                 {1, 2});
    // The evaluation error passes through unchanged instead of being turned into
    // InitialStateUndefinedException.
    EXPECT_THROW(model.system.createInitialState(), CannotEvaluateExpression);
    EXPECT_EQ(model.system.freeStates.size(), 1u);
}

TEST_F(InitialStateTest, CheckInvariantsStopsAtTheFirstFailingSelectedProcess) {
    setInvariant(0, 0, clockGuard(1, 0, 0, true), "x < 0", {0, 1});
    setInvariant(1, 0, clockGuard(2, 0, 0, true), "y < 0", {0, 1});
    ConcreteState state(&model.system);
    state.setLocation(0, model.location(0, 0));
    state.setLocation(1, model.location(1, 0));
    struct Case {
        std::vector<uint8_t> mask;  // empty: no mask
        bool holds;
        uint64_t failing;
    };
    // No mask and mask {1,1} both fail at process 0. Mask {0,1} skips process 0 and fails at 1.
    // Mask {0,0} checks nothing, holds, and leaves failing at its preset 99.
    const Case cases[] = {{{}, false, 0}, {{1, 1}, false, 0}, {{0, 1}, false, 1}, {{0, 0}, true, 99}};
    for (const Case& c : cases) {
        uint64_t failing = 99;
        EXPECT_EQ(model.system.checkInvariants(&state, c.mask.empty() ? nullptr : c.mask.data(), &failing), c.holds);
        EXPECT_EQ(failing, c.failing);
    }
    state.setLocation(0, model.location(0, 1));
    state.setLocation(1, model.location(1, 1));
    // A null failing pointer is accepted here because no invariant fails.
    EXPECT_TRUE(model.system.checkInvariants(&state, nullptr, nullptr)) << "locations without invariants pass";
}

TEST_F(InitialStateTest, UpdatesRunBeforeUpdateEdgesInOrderThenAfterUpdate) {
    std::vector<std::string> log;
    auto logging = [&](const char* name) {
        return expr([&log, name](PublicState*) {
            log.push_back(name);
            return 0;
        });
    };
    model.system.addBeforeUpdate(logging("before"));
    model.system.addAfterUpdate(logging("after"));
    Edge* first = model.edge(0, 0, 1);
    first->setUpdate(logging("P"), "");
    Edge* second = model.edge(1, 0, 1);
    second->setUpdate(logging("Q"), "");
    Edge* silent = model.edge(1, 1, 0);  // no update

    ConcreteState state(&model.system);
    // The transition is null-terminated. The silent edge has no update and adds no log entry.
    Edge* const transition[] = {first, silent, second, nullptr};
    model.system.executeUpdates(&state, transition);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "P", "Q", "after"}));

    log.clear();
    Edge* const empty[] = {nullptr};
    // The before and after hooks run even when the transition has no edges.
    model.system.executeUpdates(&state, empty);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
}

TEST_F(InitialStateTest, ModestUpdatesReadTheValuesFromBeforeTheTransitionAndKeepTheirWrites) {
    model.system.modestUpdates = true;
    // Both bits are expected to share one word, so setting the second must not undo the first.
    std::vector<StateBitVariable*> bits = model.system.addStateBits("flag", 0, {false, false}, false);
    Edge* first = model.edge(0, 0, 1);
    // a := a + 1, and the second edge b := a: b sees the old a.
    first->setUpdate(expr([this](PublicState* s) { return model.a->setValue(s, model.a->getValue(s) + 1) ? 1 : 0; }),
                     "a = a + 1");
    Edge* second = model.edge(1, 0, 1);
    second->setUpdate(sequence({expr([this](PublicState* s) { return model.b->setValue(s, model.a->getValue(s)); }),
                                assignment(bits[0], 1), assignment(bits[1], 1)}),
                      "b = a, flag[0] = flag[1] = true");
    ConcreteState state(&model.system);
    state.getIntValues()[0] = 2;
    Edge* const transition[] = {first, second, nullptr};
    model.system.executeUpdates(&state, transition);
    EXPECT_EQ(state.getIntValues()[0], 3) << "the write to a is kept";
    EXPECT_EQ(state.getIntValues()[1], 2) << "b = a read a from before the transition";
    EXPECT_EQ(bits[0]->getValue(&state), 1);
    EXPECT_EQ(bits[1]->getValue(&state), 1) << "both bits of one word are set";

    // Without the modest semantics the second edge sees the first one's write.
    model.system.modestUpdates = false;
    // a is reset to 2 so the first edge again writes 3, and b must then read that 3.
    state.getIntValues()[0] = 2;
    model.system.executeUpdates(&state, transition);
    EXPECT_EQ(state.getIntValues()[1], 3);
}

class BackwardStepTest : public InitialStateTest {
protected:
    // The predecessor of the target zone over a transition of one edge of P.
    fed_t stepBack(Edge* edge, const fed_t& target, Expression* extra = nullptr) {
        SymbolicState* source = model.system.newSymbolicState();
        source->setLocation(0, model.location(0, 0));
        source->setLocation(1, model.location(1, 0));
        source->getIntValues() = {2, 0};
        source->getMetaValues() = {7};
        source->zone = zoneOf(3, {{1, 0, rawBound(1, false)}});
        // This copy shares its body with the source zone, so sharesBodyWith detects any write to
        // the source zone.
        const fed_t sourceZone = source->zone;
        fed_t zone = target;
        Edge* const transition[] = {edge, nullptr};
        model.system.predecessorZone(source, transition, zone, extra);
        EXPECT_TRUE(source->zone.sharesBodyWith(sourceZone)) << "the source state was changed";
        EXPECT_EQ(source->getIntValues(), (std::vector<int32_t>{2, 0})) << "the source state was changed";
        source->recycle();
        return zone;
    }
};

TEST_F(BackwardStepTest, AResetToAConstantKeepsTheTargetValuationsWithThatValueThenFreesTheClock) {
    Edge* edge = model.edge(0, 0, 1);
    edge->setUpdate(clockReset(1, 5), "x = 5");
    // 3 <= x <= 6, y <= 2: x = 5 lies inside.
    const fed_t back = stepBack(edge, zoneOf(3, {{1, 0, rawBound(6, false)}, {0, 1, rawBound(-3, false)},
                                                 {2, 0, rawBound(2, false)}}));
    EXPECT_EQ(back.relation(zoneOf(3, {{2, 0, rawBound(2, false)}})), dbm::Equal);
    // x >= 6 in the target: no valuation leads there.
    EXPECT_TRUE(stepBack(edge, zoneOf(3, {{0, 1, rawBound(-6, false)}})).isEmpty());
}

TEST_F(BackwardStepTest, AClockCopyConstrainsTheSourceClock) {
    Edge* edge = model.edge(0, 0, 1);
    edge->setUpdate(clockCopy(2, 1), "y = x");
    // y <= 3 after y := x means x <= 3 before; y itself is free.
    const fed_t back = stepBack(edge, zoneOf(3, {{2, 0, rawBound(3, false)}, {0, 1, rawBound(-1, false)}}));
    // The target's x >= 1 stays, and y <= 3 becomes x <= 3. y itself carries no bound.
    EXPECT_EQ(back.relation(zoneOf(3, {{1, 0, rawBound(3, false)}, {0, 1, rawBound(-1, false)}})), dbm::Equal);
}

TEST_F(BackwardStepTest, GuardsInvariantsAndTheExtraExpressionConstrainTheSource) {
    model.location(0, 0)->setInvariant(clockGuard(1, 0, 10), "x <= 10");
    Edge* edge = model.edge(0, 0, 1);
    edge->setGuard(ExpressionRef(), clockGuard(0, 2, -2), "y >= 2");
    // x := 0 and an integer write that must not reach the source.
    edge->setUpdate(sequence({clockReset(1, 0), assignment(model.a, 9)}), "x = 0, a = 9");
    ExpressionRef extra = clockGuard(2, 0, 7, true);
    // The target is unconstrained and x is reset, so the result is exactly the invariant x <= 10,
    // the guard y >= 2 (raw bound -2 on 0 - y) and the extra y < 7. The write a = 9 is checked
    // inside stepBack not to reach the source.
    const fed_t back = stepBack(edge, zoneOf(3, {}), extra.get());
    EXPECT_EQ(back.relation(zoneOf(3, {{1, 0, rawBound(10, false)}, {0, 2, rawBound(-2, false)},
                                       {2, 0, rawBound(7, true)}})),
              dbm::Equal);
}

class ClockRatesTest : public InitialStateTest {
protected:
    void rate(uint32_t process, uint32_t local, uint32_t clock, double value, Mavo::source_range_t range = {0, 1}) {
        ExpressionRef r(new DoubleConstant(value));
        r->range = range;
        // The clock index is passed as an integer Constant and the rate as a DoubleConstant
        // carrying its source range.
        model.location(process, local)->addRate(ExpressionRef(new Constant(static_cast<int32_t>(clock))), r, 0);
    }
    // Both processes busy; sets pre-filled with a pattern.
    bool rates(uint32_t& stopped, uint32_t& given) {
        ConcreteState state(&model.system);
        state.setLocation(0, model.location(0, 1));
        state.setLocation(1, model.location(1, 1));
        // The patterns let a test tell sets that getClockRates left alone from sets it wrote.
        // sets[0] is the stopped set and sets[1] is the given set.
        uint32_t sets[2] = {0xa5a5a5a5u, 0x5a5a5a5au};
        const bool result = model.system.getClockRates(&state, sets);
        stopped = sets[0];
        given = sets[1];
        return result;
    }
};

TEST_F(ClockRatesTest, RatesOfTwoProcessesCombineInProcessOrder) {
    struct Case {
        const char* what;
        double first, second;
        bool result;
        uint32_t stopped, given;
    };
    // Clock 1 is bit 0x2. A process that runs and a later one that stops are accepted. When both
    // run, the clock is given but not stopped, and the call returns false.
    const Case cases[] = {
        {"both stop x", 0, 0, true, 0x2, 0x2},
        {"runs, then stopped", 1, 0, true, 0x2, 0x2},
        {"both run", 1, 1, false, 0, 0x2},
    };
    for (const Case& c : cases) {
        model.location(0, 1)->rates.clear();
        model.location(1, 1)->rates.clear();
        rate(0, 1, 1, c.first);
        rate(1, 1, 1, c.second);
        uint32_t stopped = 0, given = 0;
        EXPECT_EQ(rates(stopped, given), c.result) << c.what;
        EXPECT_EQ(stopped, c.stopped) << c.what;
        EXPECT_EQ(given, c.given) << c.what;
    }
}

TEST_F(ClockRatesTest, AClockStoppedByAnEarlierProcessCannotRunInALaterOne) {
    rate(0, 1, 1, 0);
    rate(1, 1, 1, 1);
    uint32_t stopped = 0, given = 0;
    try {
        rates(stopped, given);
        ADD_FAILURE() << "no conflict";
    } catch (const RuntimeException& e) {
        // Stopping in P and then running in Q is the reverse of the accepted "runs, then stopped"
        // order, and the message names Q's busy location.
        EXPECT_STREQ(e.what(), "[Q.busy] Conflicting x'==1");
    }
}

TEST_F(ClockRatesTest, ARateOtherThanZeroOrOneNeedsGeneralRates) {
    rate(0, 1, 2, 2.0, {30, 33});
    uint32_t stopped = 0, given = 0;
    EXPECT_FALSE(rates(stopped, given));
    EXPECT_EQ(stopped, 0u);
    // Clock 2 is bit 0x4. A rate of 2.0 marks it as given without stopping it.
    EXPECT_EQ(given, 0x4u);

    model.system.generalRates = false;
    try {
        rates(stopped, given);
        ADD_FAILURE() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Symbolic simulation the clock rate must be 0 or 1.");
        // The error reports the rate expression's range {30, 33}.
        EXPECT_EQ(e.start, 30);
        EXPECT_EQ(e.end, 33);
    }
}

TEST_F(ClockRatesTest, WithoutRatesOrWithHybridClocksOnlyTheSetsAreLeftAlone) {
    uint32_t stopped = 0, given = 0;
    EXPECT_FALSE(rates(stopped, given));
    EXPECT_EQ(stopped, 0xa5a5a5a5u);
    EXPECT_EQ(given, 0x5a5a5a5au);

    model.x->hybrid = true;
    rate(0, 1, 1, 0);
    // With a hybrid clock x, a stopping rate still leaves both pre-filled patterns as they were.
    EXPECT_FALSE(rates(stopped, given));
    EXPECT_EQ(stopped, 0xa5a5a5a5u);
    EXPECT_EQ(given, 0x5a5a5a5au);
}

TEST_F(ClockRatesTest, AClockIndexOutsideTheStaticClocksSetsNoBit) {
    rate(0, 1, 40, 0);
    uint32_t stopped = 0, given = 0;
    // Clock 40 sets no bit, yet the call still returns true.
    EXPECT_TRUE(rates(stopped, given));
    EXPECT_EQ(stopped, 0u);
    EXPECT_EQ(given, 0u);
}

TEST_F(InitialStateTest, TheProcessAnalysesRunForEveryStaticProcess) {
    Edge* edge = model.edge(1, 0, 1);
    model.processes[1]->setEdges({EdgeRef(edge)});
    model.system.analyseProcesses();
    // Q has one entry per location. Its only edge leaves location 0, so that first entry holds one
    // edge.
    ASSERT_EQ(model.processes[1]->outgoing.size(), 2u);
    EXPECT_EQ(model.processes[1]->outgoing[0].size(), 1u);

    model.x->hybrid = true;
    // A local upper bound on hybrid clock x in Q.busy makes x count as active there, and
    // checkHybridClocks must reject it.
    model.location(1, 1)->localBounds.addUpperBound(1, 5);
    try {
        model.system.checkHybridClocks();
        ADD_FAILURE() << "an active hybrid clock passed";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "Hybrid clock x should not be active in Q");
    }
}

} // namespace
