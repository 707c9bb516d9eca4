/*
 * Exercises SymbolicState, a discrete state (locations, integer and meta values) paired with a
 * clock zone held as a federation. The tests run on the StateTestSystem, which has three clocks;
 * clock 1 prints as x and clock 2 as y. States come from the System's pool through
 * newSymbolicState and go back with recycle, so every test recycles what it takes. A new request
 * returns the most recently recycled state with its old contents. Copies share one zone body until
 * one side changes it, which sharesBodyWith checks. The cost function and tauClock are static, so
 * tests that set them restore them before ending.
 */
#include "runtime/SymbolicState.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/Exceptions.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/ClockExpr.h"
#include "StateTestSystem.h"

namespace {

using dbm::fed_t;
using dbm::rawBound;

// Every clock >= 0 and the given constraints (i, j, raw bound).
fed_t zoneOf(uint32_t dim, std::initializer_list<dbm::DbmConstraint> constraints) {
    fed_t f(dim);
    f.setAllClocksNonNegative();
    for (const dbm::DbmConstraint& c : constraints)
        f.constrain(c.i, c.j, c.bound);
    return f;
}

// Fixture giving each test its own StateTestSystem, so pooled states and added clocks do not carry
// over between tests.
class SymbolicStateTest : public ::testing::Test {
protected:
    // A state of the test System with both processes idle, a = 2, b = 0, m = 7 and
    // the given zone.
    SymbolicState* made(const fed_t& zone) {
        // A pooled state keeps its old contents, so every field the tests rely on is set here;
        // storeIndex -1 and storeHint 0 match what a state from an empty pool has.
        SymbolicState* state = model.system.newSymbolicState();
        state->setLocation(0, model.location(0, 0));
        state->setLocation(1, model.location(1, 0));
        state->getIntValues() = {2, 0};
        state->getMetaValues() = {7};
        state->zone = zone;
        state->storeHint = 0;
        state->storeIndex = -1;
        return state;
    }

    StateTestSystem model;
};

TEST_F(SymbolicStateTest, AStateFromAnEmptyPoolHasNoEntryAndAnEmptyZoneOfTheClockDimension) {
    SymbolicState* state = model.system.newSymbolicState();
    EXPECT_EQ(state->storeIndex, -1);
    EXPECT_EQ(state->storeHint, 0u);
    EXPECT_TRUE(state->zone.isEmpty());
    // Dimension 3 is the reference clock plus x and y.
    EXPECT_EQ(state->zone.dimension(), 3u);
    EXPECT_EQ(state->getSymbolicState(), state);
    EXPECT_EQ(state->getConcreteState(), nullptr);
    state->recycle();
}

TEST_F(SymbolicStateTest, ThePoolHandsBackTheMostRecentlyRecycledStateWithItsOldContents) {
    SymbolicState* first = made(zoneOf(3, {{1, 0, rawBound(5, false)}}));
    SymbolicState* second = made(zoneOf(3, {{2, 0, rawBound(1, true)}}));
    second->storeIndex = 12;
    second->storeHint = 1;
    second->getIntValues()[0] = 9;
    const fed_t secondZone = second->zone;
    first->recycle();
    second->recycle();

    // The pool is last-in first-out: second comes back first, then first, and the free list is
    // then empty.
    SymbolicState* again = model.system.newSymbolicState();
    EXPECT_EQ(again, second);
    EXPECT_EQ(again->storeIndex, 12);
    EXPECT_EQ(again->storeHint, 1u);
    EXPECT_EQ(again->getIntValues()[0], 9);
    // Recycling does not clear the zone; the returned state still shares second's zone body.
    EXPECT_TRUE(again->zone.sharesBodyWith(secondZone));
    EXPECT_EQ(model.system.newSymbolicState(), first);
    EXPECT_TRUE(model.system.freeStates.empty());
    first->recycle();
    again->recycle();
}

TEST_F(SymbolicStateTest, PooledStatesAreDroppedWhenTheClocksChange) {
    made(zoneOf(3, {}))->recycle();
    // addTime adds a clock, so pooled zones would have the wrong dimension; the pool is emptied
    // and new states get dimension 4.
    model.system.addTime();
    EXPECT_TRUE(model.system.freeStates.empty());
    SymbolicState* state = model.system.newSymbolicState();
    EXPECT_EQ(state->zone.dimension(), 4u);
    state->recycle();
}

TEST_F(SymbolicStateTest, CloneDiscreteTakesThePooledStateAndKeepsItsRecycledZone) {
    SymbolicState* source = made(zoneOf(3, {{2, 0, rawBound(8, false)}}));
    SymbolicState* old = made(zoneOf(3, {{1, 0, rawBound(3, false)}}));
    const fed_t oldZone = old->zone;
    old->recycle();

    source->setLocation(1, model.location(1, 1));
    source->getIntValues() = {4, -3};
    source->getMetaValues() = {50};
    source->storeHint = 1;
    source->storeIndex = 33;

    // cloneDiscrete takes old from the pool and copies only the discrete part and the store fields
    // from source; its zone stays old's x <= 3, not source's y <= 8.
    SymbolicState* clone = source->cloneDiscrete();
    EXPECT_EQ(clone, old);
    EXPECT_TRUE(clone->zone.sharesBodyWith(oldZone));
    EXPECT_EQ(clone->getLocation(1), model.location(1, 1));
    EXPECT_EQ(clone->getIntValues(), (std::vector<int32_t>{4, -3}));
    EXPECT_EQ(clone->getMetaValues(), std::vector<int32_t>{50});
    EXPECT_EQ(clone->storeHint, 1u);
    EXPECT_EQ(clone->storeIndex, 33);
    clone->recycle();
    source->recycle();
}

TEST_F(SymbolicStateTest, CopiesShareTheZoneUntilOneSideChangesIt) {
    SymbolicState* source = made(zoneOf(3, {{1, 0, rawBound(5, false)}}));
    source->storeIndex = 4;
    // Both copy and clone give a new state that shares source's zone body and carries its
    // storeIndex.
    for (SymbolicState* copy : {source->copy(), source->clone()}) {
        EXPECT_NE(copy, source);
        EXPECT_TRUE(copy->zone.sharesBodyWith(source->zone));
        EXPECT_EQ(copy->storeIndex, 4);
        EXPECT_EQ(copy->relation(*source), dbm::Equal);
        // Resetting x in the copy gives the copy its own zone body, while source keeps x <= 5.
        copy->resetClock(1, 0);
        EXPECT_FALSE(copy->zone.sharesBodyWith(source->zone));
        EXPECT_EQ(source->zone.relation(zoneOf(3, {{1, 0, rawBound(5, false)}})), dbm::Equal);
        copy->recycle();
    }
    source->recycle();
}

TEST_F(SymbolicStateTest, AssignCopyToAndAssignDiscrete) {
    SymbolicState* a = made(zoneOf(3, {{1, 0, rawBound(5, false)}}));
    a->getIntValues() = {6, 1};
    a->storeIndex = 8;
    SymbolicState* b = made(zoneOf(3, {{2, 0, rawBound(2, false)}}));
    const fed_t bZone = b->zone;

    // copyTo copies the discrete values and store fields into b but leaves b's zone as it was.
    a->copyTo(*b);
    EXPECT_EQ(b->getIntValues(), (std::vector<int32_t>{6, 1}));
    EXPECT_EQ(b->storeIndex, 8);
    EXPECT_TRUE(b->zone.sharesBodyWith(bZone));

    b->getIntValues()[0] = 0;
    // assign also takes a's zone, sharing its body.
    b->assign(*a);
    EXPECT_EQ(b->getIntValues()[0], 6);
    EXPECT_TRUE(b->zone.sharesBodyWith(a->zone));

    // assignDiscrete takes b's discrete part and leaves a with the zone where every clock is only
    // known to be nonnegative.
    a->assignDiscrete(*b);
    fed_t unconstrained(3);
    unconstrained.setAllClocksNonNegative();
    EXPECT_EQ(a->zone.relation(unconstrained), dbm::Equal);
    a->recycle();
    b->recycle();
}

TEST_F(SymbolicStateTest, ClockValuesAreRefusedWithTheCallersRange) {
    SymbolicState* state = made(zoneOf(3, {}));
    try {
        // Clock values cannot be set or read as doubles in a symbolic state; the exception names
        // the clock, carries the caller's source range and has no state number (-1).
        state->setClockValue(2, 1.5, {10, 20});
        ADD_FAILURE() << "setClockValue did not throw";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "SymbolicState: clock: y <- double");
        EXPECT_EQ(e.start, 10);
        EXPECT_EQ(e.end, 20);
        EXPECT_EQ(e.stateNumber, -1);
    }
    double value = 0;
    try {
        state->getClockValue(1, value, {3, 4});
        ADD_FAILURE() << "getClockValue did not throw";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "SymbolicState: clock: x -> double");
        EXPECT_EQ(e.start, 3);
        EXPECT_EQ(e.end, 4);
    }
    state->recycle();
}

TEST_F(SymbolicStateTest, ConstrainTestsTheZoneWithoutChangingItWhileConstrainAllNarrowsIt) {
    // 2 <= x <= 4
    SymbolicState* state = made(zoneOf(3, {{1, 0, rawBound(4, false)}, {0, 1, rawBound(-2, false)}}));
    const fed_t before = state->zone;
    // constrain only asks whether the zone meets the bound: x <= 2 is met at x = 2, but x < 2 is
    // not.
    EXPECT_TRUE(state->constrain(1, 0, rawBound(2, false)));
    EXPECT_FALSE(state->constrain(1, 0, rawBound(2, true)));
    EXPECT_TRUE(state->constrainDouble(1, 0, -100.0, true));
    // The zone body is still the one saved before, so none of the test calls wrote to it.
    EXPECT_TRUE(state->zone.sharesBodyWith(before));

    const dbm::DbmConstraint atMost3{1, 0, rawBound(3, false)};
    // constrainAll narrows the zone itself; 2 <= x <= 3 remains and it returns true.
    EXPECT_TRUE(state->constrainAll(&atMost3, 1));
    EXPECT_EQ(state->zone.relation(zoneOf(3, {{1, 0, rawBound(3, false)}, {0, 1, rawBound(-2, false)}})),
              dbm::Equal);
    const dbm::DbmConstraint below1{1, 0, rawBound(1, false)};
    // x <= 1 leaves nothing of 2 <= x <= 3, so it returns false and the zone is empty.
    EXPECT_FALSE(state->constrainAll(&below1, 1));
    EXPECT_TRUE(state->zone.isEmpty());
    state->recycle();
}

TEST_F(SymbolicStateTest, ResetAndCopyActOnEveryZone) {
    fed_t two = zoneOf(3, {{1, 0, rawBound(1, false)}});
    fed_t other = zoneOf(3, {{0, 1, rawBound(-5, false)}});
    // two now holds two zones, x <= 1 and x >= 5, because other's zones are appended to it.
    two.moveZonesToBack(other);
    SymbolicState* state = made(two);
    // After x := 3 and then y := x, each zone must hold x = 3 and y = x.
    state->resetClock(1, 3);
    state->copyClock(2, 1);
    for (const dbm::DbmListNode* node = state->zone.head(); node != nullptr; node = node->next) {
        // The matrix is row-major with dimension 3, so entry i * 3 + j bounds clock i minus clock
        // j: x <= 3, -x <= -3, y - x <= 0 and x - y <= 0.
        const dbm::RawBound* m = node->zone.matrix();
        EXPECT_EQ(m[1 * 3 + 0], rawBound(3, false));
        EXPECT_EQ(m[0 * 3 + 1], rawBound(-3, false));
        EXPECT_EQ(m[2 * 3 + 1], rawBound(0, false));
        EXPECT_EQ(m[1 * 3 + 2], rawBound(0, false));
    }
    state->recycle();
}

TEST_F(SymbolicStateTest, RelationComparesDiscretePartsThenZones) {
    const fed_t small = zoneOf(3, {{1, 0, rawBound(2, false)}});
    const fed_t large = zoneOf(3, {{1, 0, rawBound(5, false)}});
    const fed_t apart = zoneOf(3, {{2, 0, rawBound(2, false)}});
    struct Case {
        const char* what;
        fed_t mine, theirs;
        dbm::relation_t expected;
    };
    const Case cases[] = {
        {"equal zones", small, small, dbm::Equal},
        {"superset", large, small, dbm::Superset},
        {"subset", small, large, dbm::Subset},
        {"different", small, apart, dbm::Different},
    };
    for (const Case& c : cases) {
        SymbolicState* mine = made(c.mine);
        SymbolicState* theirs = made(c.theirs);
        theirs->getMetaValues()[0] = 99;  // meta values are not compared
        EXPECT_EQ(mine->relation(*theirs), c.expected) << c.what;
        mine->recycle();
        theirs->recycle();
    }

    SymbolicState* mine = made(small);
    SymbolicState* theirs = made(small);
    // With equal zones, a different location or integer value alone makes the states Different.
    theirs->setLocation(1, model.location(1, 1));
    EXPECT_EQ(mine->relation(*theirs), dbm::Different) << "locations differ";
    theirs->setLocation(1, model.location(1, 0));
    theirs->getIntValues()[1] = 1;
    EXPECT_EQ(mine->relation(*theirs), dbm::Different) << "integers differ";
    mine->recycle();
    theirs->recycle();
}

TEST_F(SymbolicStateTest, RelationWithACostFunctionWeighsTheCosts) {
    // The cost is the meta value, which the discrete comparison leaves out.
    SymbolicState::setCostFunction([](SymbolicState& s) { return s.getMetaValues()[0]; });
    const fed_t small = zoneOf(3, {{1, 0, rawBound(2, false)}});
    const fed_t large = zoneOf(3, {{1, 0, rawBound(5, false)}});
    const fed_t apart = zoneOf(3, {{2, 0, rawBound(2, false)}});
    struct Case {
        fed_t mine, theirs;
        int32_t myCost, theirCost;
        dbm::relation_t expected;
    };
    // Lower cost counts as better. A state is a Superset when its zone contains the other's and
    // its cost is no higher, and a Subset in the mirrored case. It is Different when zone and cost
    // point opposite ways. For example, large against small with costs 4 and 3 is Different, and
    // costs -2 and 1 compare like any others.
    const Case cases[] = {
        {small, small, 5, 3, dbm::Subset},    {small, small, 3, 5, dbm::Superset},
        {small, small, 4, 4, dbm::Equal},     {large, small, 3, 3, dbm::Superset},
        {large, small, 2, 3, dbm::Superset},  {large, small, 4, 3, dbm::Different},
        {small, large, 4, 3, dbm::Subset},    {small, large, 3, 3, dbm::Subset},
        {small, large, 2, 3, dbm::Different}, {small, apart, 0, 0, dbm::Different},
        {small, small, -2, 1, dbm::Superset},
    };
    for (const Case& c : cases) {
        SymbolicState* mine = made(c.mine);
        SymbolicState* theirs = made(c.theirs);
        mine->getMetaValues()[0] = c.myCost;
        theirs->getMetaValues()[0] = c.theirCost;
        EXPECT_EQ(mine->relation(*theirs), c.expected) << "costs " << c.myCost << " and " << c.theirCost;
        EXPECT_EQ(SymbolicState::getCost(*mine), c.myCost);
        mine->recycle();
        theirs->recycle();
    }
    // The cost function is static; clearing it keeps later tests from seeing it, and with none set
    // getCost gives 0.
    SymbolicState::setCostFunction(nullptr);
    SymbolicState* state = made(small);
    EXPECT_EQ(SymbolicState::getCost(*state), 0);
    state->recycle();
}

TEST_F(SymbolicStateTest, DelayWithoutRateInformationNeverReadsTheRates) {
    // The rate's clock expression counts its evaluations; with hasClockRates not set here, delay
    // must not evaluate it.
    int evaluations = 0;
    model.location(0, 0)->addRate(expr([&](PublicState*) { return ++evaluations, 2; }),
                                  ExpressionRef(new DoubleConstant(0.0)), 0);
    SymbolicState* state = made(zoneOf(3, {{1, 0, rawBound(1, false)}, {2, 0, rawBound(1, false)}}));
    state->delay();
    EXPECT_EQ(evaluations, 0);
    // Delay lifts the upper bounds x <= 1 and y <= 1 to infinity.
    EXPECT_EQ(state->zone.maxUpperBoundRaw(1), dbm::rawInfinity);
    EXPECT_EQ(state->zone.maxUpperBoundRaw(2), dbm::rawInfinity);
    EXPECT_FALSE(model.system.stopWatchUsed);
    state->recycle();
}

TEST_F(SymbolicStateTest, DelayKeepsAStoppedClockWhereItIs) {
    model.system.hasClockRates = true;
    // With rate information on, a rate of 0 for the clock the first expression yields (2, y) keeps
    // y at 0 while x delays freely, and stopWatchUsed is set.
    model.location(0, 0)->addRate(ExpressionRef(new Constant(2)), ExpressionRef(new DoubleConstant(0.0)), 0);
    SymbolicState* state = made(fed_t(3));
    state->zone.setAllClocksZero();
    state->delay();
    EXPECT_TRUE(model.system.stopWatchUsed);
    EXPECT_EQ(state->zone.maxUpperBoundRaw(1), dbm::rawInfinity);
    EXPECT_EQ(state->zone.maxUpperBoundRaw(2), rawBound(0, false));

    // A rate of 1 stops nothing.
    model.system.stopWatchUsed = false;
    // The old rate entry is removed first, so only the rate 1 entry applies.
    model.location(0, 0)->rates.clear();
    model.location(0, 0)->addRate(ExpressionRef(new Constant(2)), ExpressionRef(new DoubleConstant(1.0)), 0);
    state->zone.setAllClocksZero();
    state->delay();
    EXPECT_FALSE(model.system.stopWatchUsed);
    EXPECT_EQ(state->zone.maxUpperBoundRaw(2), dbm::rawInfinity);
    state->recycle();
}

class ClientTextTest : public SymbolicStateTest {
protected:
    // Returns what writeForClient writes for the state.
    std::string clientText(SymbolicState* state) {
        std::ostringstream out;
        state->writeForClient(out);
        return out.str();
    }
};

TEST_F(ClientTextTest, LocationsMinimalConstraintsAndValues) {
    // #depth becomes a second meta value; its value, 12 below, does not appear in the value line.
    model.system.addMetaVariable("#depth", 0, 100, 0);
    // x - y <= 0 and y - x <= 0 (x = y), y < 5; the rest follows from these, and x
    // stands for both towards the reference clock.
    SymbolicState* state =
        made(zoneOf(3, {{1, 2, rawBound(0, false)}, {2, 1, rawBound(0, false)}, {2, 0, rawBound(5, true)}}));
    state->setLocation(1, model.location(1, 1));
    state->getIntValues() = {3, -4};
    state->getMetaValues() = {7, 12};
    // The strictness bit is turned round: 1 for <, 0 for <=.
    EXPECT_EQ(clientText(state), "0 1 \n.\n"
                                 "0 1 0\n.\n"
                                 "1 0 11\n.\n"
                                 "1 2 0\n.\n"
                                 "2 1 0\n.\n"
                                 ".\n"
                                 "3 -4 7 \n.\n");
    state->recycle();
}

TEST_F(ClientTextTest, TheStartZoneAndAnEmptyValueLine) {
    // A system built here with one process, one location and clock x but no integer or meta
    // variables, so the value line is empty.
    System empty;
    empty.addClock("t(0)", 0.0, false);
    empty.addClock("x", 0.0, false);
    empty.addProcess(new Process(1, "P"), false);
    empty.reserveLocations(1);
    Location* only = empty.locations.create(0, 0, "l", false, false, false);
    SymbolicState* plain = empty.newSymbolicState();
    plain->setLocation(0, only);
    plain->zone.setAllClocksZero();
    // x = 0: x - 0 <= 0 and 0 - x <= 0, raw 1 written as 0.
    EXPECT_EQ(clientText(plain), "0 \n.\n0 1 0\n.\n1 0 0\n.\n.\n\n.\n");
    plain->recycle();
}

TEST_F(ClientTextTest, TauIsLeftOutAndWhatItImpliesIsWrittenDirectly) {
    // Adding #tau makes it clock 3, so the zones here have dimension 4.
    model.system.addClock("#tau", 0.0, false);
    // x <= tau <= y <= 4: x - y <= 0 holds only through tau in the minimal graph.
    const fed_t zone =
        zoneOf(4, {{1, 3, rawBound(0, false)}, {3, 2, rawBound(0, false)}, {2, 0, rawBound(4, false)}});
    SymbolicState* state = made(zone);
    // While tauClock is -1, tau is written like any clock, and x - y <= 0 is not written because
    // it follows through tau.
    const std::string withTau = clientText(state);
    EXPECT_NE(withTau.find("1 3 0\n"), std::string::npos) << withTau;
    EXPECT_EQ(withTau.find("1 2 0\n"), std::string::npos) << withTau;

    // tauClock is static, so it is set only around the call and put back to -1 before any check
    // can fail.
    SymbolicState::tauClock = 3;
    const std::string text = clientText(state);
    SymbolicState::tauClock = -1;
    // y <= 4 is raw 9 and is written as 8; the values are a = 2, b = 0 and m = 7.
    EXPECT_EQ(text, "0 0 \n.\n"
                    "0 1 0\n.\n"
                    "1 2 0\n.\n"
                    "2 0 8\n.\n"
                    ".\n"
                    "2 0 7 \n.\n");
    // Leaving tau out works on a copy; the state keeps its shared body and its x - tau entry.
    EXPECT_TRUE(state->zone.sharesBodyWith(zone)) << "the state's zone was changed";
    EXPECT_EQ(state->zone.head()->zone.matrix()[1 * 4 + 3], rawBound(0, false)) << "the state's zone was changed";
    state->recycle();
}

TEST_F(ClientTextTest, AStateWithAnEmptyZoneIsNotWritten) {
    // fed_t(3) holds no zone, so writeForClient throws Bug instead of writing.
    SymbolicState* state = made(fed_t(3));
    std::ostringstream out;
    EXPECT_THROW(state->writeForClient(out), Bug);
    state->recycle();
}

TEST_F(SymbolicStateTest, DebugTextNamesTheClocksOfEveryZone) {
    fed_t zones = zoneOf(3, {{0, 1, rawBound(-1, false)}, {1, 0, rawBound(5, false)}});
    fed_t second = zoneOf(3, {{1, 2, rawBound(3, true)}});
    zones.moveZonesToBack(second);
    SymbolicState* state = made(zones);
    const uint8_t mask[] = {0, 1};
    std::ostringstream locations;
    state->printLocations(locations, mask);
    std::ostringstream variables;
    state->printVariables(variables);

    std::ostringstream out;
    state->writeDebug(out, mask);
    // The debug text is a newline, the locations, each zone as its nonredundant constraints in
    // parentheses joined by "or", then the variables; x-y<=5 follows from x <= 5 and y >= 0.
    EXPECT_EQ(out.str(), "\n" + locations.str() + "\n(x>=1, x<=5, x-y<=5) or (x-y<3) " + variables.str() + "\n");

    SymbolicState* one = made(zoneOf(3, {{0, 2, rawBound(-2, true)}}));
    std::ostringstream single;
    one->writeDebug(single, nullptr);
    // A single zone is written without parentheses, as y>2.
    EXPECT_NE(single.str().find("\ny>2 "), std::string::npos) << single.str();
    one->recycle();
    state->recycle();
}

TEST_F(SymbolicStateTest, AClockDisjunctionLeavesTheUnionOfBothParts) {
    const ExpressionRef either(
        new OrExpr(clockConstraint(1, 0, 2), clockConstraint(0, 1, -5)));
    SymbolicState* state = made(zoneOf(3, {}));
    // x <= 2 or x >= 5: evaluating it narrows the zone to the union of both parts and returns 1.
    EXPECT_EQ(either->evaluate(state), 1);
    fed_t expected = zoneOf(3, {{1, 0, rawBound(2, false)}});
    expected.unionWith(zoneOf(3, {{0, 1, rawBound(-5, false)}}));
    EXPECT_EQ(state->zone.exactRelation(expected), dbm::Equal);

    // 3 <= x <= 4 meets neither part.
    state->zone = zoneOf(3, {{1, 0, rawBound(4, false)}, {0, 1, rawBound(-3, false)}});
    // With neither part met, the result is 0 and the zone is emptied.
    EXPECT_EQ(either->evaluate(state), 0);
    EXPECT_TRUE(state->zone.isEmpty());
    state->recycle();
}

TEST_F(SymbolicStateTest, SupremumAndInfimumOfAClockOverAUnionOfZones) {
    // 1 <= x <= 2 or 3 < x <= 7.
    fed_t zones = zoneOf(3, {{1, 0, rawBound(2, false)}, {0, 1, rawBound(-1, false)}});
    fed_t later = zoneOf(3, {{1, 0, rawBound(7, false)}, {0, 1, rawBound(-3, true)}});
    zones.moveZonesToBack(later);
    SymbolicState* state = made(zones);
    const ExpressionRef sup(new ClockSupExpr(ExpressionRef(new Constant(1)), {1}));
    const ExpressionRef inf(new ClockInfExpr(ExpressionRef(new Constant(1)), {1}));
    // Both take clock 1 and return a raw bound: the supremum x <= 7 comes from the second zone and
    // the infimum 1 (non-strict) from the first.
    EXPECT_EQ(sup->evaluate(state), rawBound(7, false));
    EXPECT_EQ(inf->evaluate(state), rawBound(1, false));

    state->zone = fed_t(3);
    // Over an empty zone both give INT32_MIN.
    EXPECT_EQ(sup->evaluate(state), INT32_MIN);
    EXPECT_EQ(inf->evaluate(state), INT32_MIN);
    state->recycle();
}

} // namespace
