/*
 * Checks a concrete state, where every clock holds one double value, against the clock operations
 * the runtime applies to it. Constraints are tested on the valuation: a non-strict bound gets a
 * small rounding allowance and snaps a value that falls just past it, while a strict bound gets no
 * allowance. The tests also cover clock assignment, printing and the building of the initial
 * state. Further tests cover the per-template records that track live dynamic instances, which a
 * copy must duplicate. Last come the combined state that carries both a zone and a valuation, and
 * the clock supremum and infimum expressions. Every state is built on a fixture's model.system, so
 * the system must outlive the states made from it.
 */
#include "runtime/ConcreteState.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/ClockBoundExpr.h"
#include "runtime/ClockExpr.h"
#include "StateTestSystem.h"

namespace {

using dbm::rawBound;

// Each test gets a fresh model, so clocks or processes one test adds to the system never reach
// another.
class ConcreteStateTest : public ::testing::Test {
protected:
    StateTestSystem model;
};

// Each case is run through both constrain and constrainAll, so the two entry points are held to
// one rule. For example, 5.000000000000001 against <= 5 is inside the allowance: it holds and the
// value becomes exactly 5.0. The value 5.1 is outside it, so it fails and stays 5.1. Strict bounds
// never snap: 5.0 < 5 fails.
TEST_F(ConcreteStateTest, NonStrictBoundsTakeARoundingExcessAndPutTheValueOnTheBound) {
    struct Case {
        const char* what;
        double x;
        int32_t bound;
        bool strict;
        bool holds;
        double after;
    };
    const Case cases[] = {
        {"just above <= 5", 5.000000000000001, 5, false, true, 5.0},
        {"clearly above <= 5", 5.1, 5, false, false, 5.1},
        {"below <= 5", 4.5, 5, false, true, 4.5},
        {"at < 5", 5.0, 5, true, false, 5.0},
        {"just below < 5", 4.999999, 5, true, true, 4.999999},
        {"just above < 5", 5.000000000000001, 5, true, false, 5.000000000000001},
    };
    for (const Case& c : cases) {
        for (bool viaList : {false, true}) {
            // A new state on every pass, so a value snapped by the first pass cannot hide a
            // difference in the second.
            ConcreteState state(&model.system);
            state.getValuation()[1] = c.x;
            // Clock 1 minus the reference clock 0, so the bound is an upper bound on clock 1
            // alone.
            const dbm::DbmConstraint constraint{1, 0, rawBound(c.bound, c.strict)};
            const bool holds = viaList ? state.constrainAll(&constraint, 1) : state.constrain(1, 0, constraint.bound);
            EXPECT_EQ(holds, c.holds) << c.what << (viaList ? " (list)" : "");
            // An exact double comparison, because a held non-strict bound must leave the value
            // exactly on the bound.
            EXPECT_EQ(state.getValuation()[1], c.after) << c.what << (viaList ? " (list)" : "");
        }
    }
}

TEST_F(ConcreteStateTest, ARelativeTestOnAZeroValueFails) {
    // 0 - x <= -1 (x >= 1) with x = 0.5: the excess is divided by the reference clock's 0.
    ConcreteState state(&model.system);
    state.getValuation()[1] = 0.5;
    // Both entry points must reject the relative test, not only the single-constraint one.
    EXPECT_FALSE(state.constrain(0, 1, rawBound(-1, false)));
    const dbm::DbmConstraint constraint{0, 1, rawBound(-1, false)};
    EXPECT_FALSE(state.constrainAll(&constraint, 1));
}

// The first constraint holds and snaps clock 1 to 5.0. The second, 3.0 <= 2, fails and ends the
// list. The test checks that the earlier snap is not undone.
TEST_F(ConcreteStateTest, AFailingListKeepsTheAdjustmentsBeforeIt) {
    ConcreteState state(&model.system);
    state.getValuation()[1] = 5.000000000000001;
    state.getValuation()[2] = 3.0;
    const dbm::DbmConstraint list[] = {{1, 0, rawBound(5, false)}, {2, 0, rawBound(2, false)}};
    EXPECT_FALSE(state.constrainAll(list, 2));
    EXPECT_EQ(state.getValuation()[1], 5.0);
    // A count of zero checks nothing and reports success.
    EXPECT_TRUE(state.constrainAll(list, 0)) << "an empty list holds";
}

// constrainDouble tests clock i minus clock j against a real bound. Here 2.5 + 1e-15 - 0.5 against
// <= 2.0 holds within the allowance, and against <= 1.9 it fails. Once clock 1 is exactly 2.5, the
// strict < 2.0 fails on equality and < 2.0001 holds.
TEST_F(ConcreteStateTest, RealBoundsAreTestedWithoutChangingValues) {
    ConcreteState state(&model.system);
    state.getValuation()[1] = 2.5 + 1e-15;
    state.getValuation()[2] = 0.5;
    EXPECT_TRUE(state.constrainDouble(1, 2, 2.0, false));
    EXPECT_FALSE(state.constrainDouble(1, 2, 1.9, false));
    state.getValuation()[1] = 2.5;
    EXPECT_FALSE(state.constrainDouble(1, 2, 2.0, true));
    EXPECT_TRUE(state.constrainDouble(1, 2, 2.0001, true));
    // Unlike a snapped integer bound, a real-bound test leaves the valuation as it was.
    EXPECT_EQ(state.getValuation()[1], 2.5);
}

TEST_F(ConcreteStateTest, ClockAssignmentsSetValues) {
    ConcreteState state(&model.system);
    // resetClock stores the integer 4, which appears as 4.0 in the valuation.
    state.resetClock(1, 4);
    state.setClockValue(2, 1.25, Mavo::source_range_t::unpositioned());
    double y = 0;
    state.getClockValue(2, y, Mavo::source_range_t::unpositioned());
    EXPECT_EQ(y, 1.25);
    // The target clock comes first: clock 2 takes clock 1's value of 4.
    state.copyClock(2, 1);
    EXPECT_EQ(state.getValuation()[2], 4.0);
    // A concrete state reports itself as its concrete part and has no symbolic part.
    EXPECT_EQ(state.getConcreteState(), &state);
    EXPECT_EQ(state.getSymbolicState(), nullptr);
}

// print writes the discrete text first. After it come the clocks as name=value pairs, separated by
// spaces and ended by a newline, with clock 0 left out.
TEST_F(ConcreteStateTest, PrintWritesTheClocksButTheReferenceClockAfterTheStateText) {
    ConcreteState state(&model.system);
    state.setLocation(0, model.location(0, 0));
    state.setLocation(1, model.location(1, 0));
    state.getValuation()[1] = 1.5;
    // The integral value 2 is expected to print as "2", with no decimal part.
    state.getValuation()[2] = 2;
    std::ostringstream discrete;
    state.DiscreteState::print(discrete);
    std::ostringstream out;
    state.print(out);
    EXPECT_EQ(out.str(), discrete.str() + "x=1.5 y=2\n");
}

TEST_F(ConcreteStateTest, TheInitialStateHasInitialValuesAndClocks) {
    // Added before createInitialConcreteState, so the initial state must pick up these initial
    // values.
    FPVariable* f = model.system.addFPVariable("f", 0.75, false);
    ClockVariable* z = model.system.addClock("z", 3.5, false);
    ConcreteState* state = model.system.createInitialConcreteState();
    // Two integer variables and one meta variable, holding the model's initial values.
    EXPECT_EQ(state->getIntValues(), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(state->getMetaValues(), std::vector<int32_t>{7});
    EXPECT_EQ(f->getDoubleValue(state), 0.75);
    EXPECT_EQ(state->getValuation()[static_cast<std::size_t>(z->clock)], 3.5);
    EXPECT_EQ(state->getLocation(0), model.location(0, 0));
    EXPECT_EQ(state->getLocation(1), model.location(1, 0));
    // This model has no dynamic templates, so the state has no instance records.
    EXPECT_EQ(state->getInstances(), nullptr);
    // createInitialConcreteState hands the new state to the caller, who must delete it.
    delete state;
}

TEST_F(ConcreteStateTest, ACopyMadeAfterTimeWasRemovedHoldsTheCurrentClocks) {
    // addTime adds an extra clock at index 3, which the source is built with.
    model.system.addTime();
    ConcreteState source(&model.system);
    source.getValuation()[1] = 1.0;
    source.getValuation()[3] = 9.0;  // "#time"
    model.system.removeTime();
    // The copy is made after removeTime and is expected to hold only the system's current three
    // clocks.
    ConcreteState copy(source);
    // ASSERT, so the read of clock 1 below happens only when the size is right.
    ASSERT_EQ(copy.getValuation().count(), 3u);
    EXPECT_EQ(copy.getValuation()[1], 1.0);
}

// Three instances of one dynamic template, as a spawning run leaves them.
class DynamicInstancesTest : public ::testing::Test {
protected:
    // Registers one entry in dynamicTemplates and three processes added with the flag true, each
    // tied to template 0. The index of each process is what the instance records store.
    DynamicInstancesTest() {
        model.system.dynamicTemplates.push_back(nullptr);
        for (int n = 0; n < 3; ++n) {
            auto* process = new Process(2, "D" + std::to_string(n));
            model.system.addProcess(process, true);
            process->dynamicTemplate = 0;
            process->locations[0] = model.location(0, 0);
            dynamics.push_back(process);
        }
    }

    // Every instance live, in process order, at location l.
    void spawnAll(ConcreteState& state) {
        // Writes the record as a spawning run would leave it: three active, slots holding process
        // indices in creation order, and each instance given a location.
        DynamicTemplateRecord& record = (*state.getInstances())[0];
        record.activeCount = 3;
        record.slots.clear();
        for (Process* process : dynamics) {
            record.slots.push_back(process->index);
            state.setLocation(static_cast<uint32_t>(process->index), model.location(0, 0));
        }
    }

    // The record's process list is what exitInstance reorders, so this returns it in record order
    // for comparison with dynamics.
    std::vector<Process*> order(const ConcreteState& state) const {
        std::vector<Process*> processes;
        for (const ProcessRef& process : (*state.getInstances())[0].processes)
            processes.push_back(process.get());
        return processes;
    }

    StateTestSystem model;
    std::vector<Process*> dynamics;
};

// Before any spawn, the record lists every process object in creation order, with no live slots
// and null locations.
TEST_F(DynamicInstancesTest, TheInitialStateHoldsEveryProcessObjectIdle) {
    ConcreteState* state = model.system.createInitialConcreteState();
    ASSERT_NE(state->getInstances(), nullptr);
    const DynamicTemplateRecord& record = (*state->getInstances())[0];
    EXPECT_EQ(record.activeCount, 0u);
    EXPECT_TRUE(record.slots.empty());
    EXPECT_EQ(order(*state), dynamics);
    for (Process* process : dynamics)
        EXPECT_EQ(state->getLocation(static_cast<uint32_t>(process->index)), nullptr);
    delete state;
}

// Exiting the last live instance needs no swap. activeCount drops to 2, its slot goes and its
// location is cleared, while the process order stays as created.
TEST_F(DynamicInstancesTest, ExitOfTheLastInstanceOnlyShortensTheLivePart) {
    ConcreteState* state = model.system.createInitialConcreteState();
    spawnAll(*state);
    state->exitInstance(dynamics[2]->index);
    const DynamicTemplateRecord& record = (*state->getInstances())[0];
    EXPECT_EQ(record.activeCount, 2u);
    EXPECT_EQ(order(*state), dynamics);
    EXPECT_EQ(record.slots, (std::vector<int32_t>{dynamics[0]->index, dynamics[1]->index}));
    EXPECT_EQ(state->getLocation(static_cast<uint32_t>(dynamics[2]->index)), nullptr);
    EXPECT_NE(state->getLocation(static_cast<uint32_t>(dynamics[1]->index)), nullptr);
    delete state;
}

// Exiting position 0 moves the last live instance, dynamics[2], into its place and puts the exited
// process at position 2. Each moved process's instanceNumber follows its new position. The slots
// keep the live part in that new order.
TEST_F(DynamicInstancesTest, ExitOfTheFirstOfThreeMovesTheThirdIntoItsPlace) {
    ConcreteState* state = model.system.createInitialConcreteState();
    spawnAll(*state);
    state->exitInstance(dynamics[0]->index);
    const DynamicTemplateRecord& record = (*state->getInstances())[0];
    EXPECT_EQ(record.activeCount, 2u);
    EXPECT_EQ(order(*state), (std::vector<Process*>{dynamics[2], dynamics[1], dynamics[0]}));
    EXPECT_EQ(dynamics[2]->instanceNumber, 0);
    EXPECT_EQ(dynamics[0]->instanceNumber, 2);
    EXPECT_EQ(record.slots, (std::vector<int32_t>{dynamics[2]->index, dynamics[1]->index}));
    EXPECT_EQ(state->getLocation(static_cast<uint32_t>(dynamics[0]->index)), nullptr);

    // An instance that has ended cannot end again.
    state->exitInstance(dynamics[0]->index);
    // The second exit finds no live instance at that index and leaves the count at 2.
    EXPECT_EQ(record.activeCount, 2u);
    delete state;
}

// A reset ends every live instance at once but keeps all three process objects listed in the
// record.
TEST_F(DynamicInstancesTest, ResetEndsEveryInstanceAndKeepsTheProcessObjects) {
    ConcreteState* state = model.system.createInitialConcreteState();
    spawnAll(*state);
    state->resetDynamicInstances();
    const DynamicTemplateRecord& record = (*state->getInstances())[0];
    EXPECT_EQ(record.activeCount, 0u);
    EXPECT_TRUE(record.slots.empty());
    EXPECT_EQ(order(*state), dynamics);
    for (Process* process : dynamics)
        EXPECT_EQ(state->getLocation(static_cast<uint32_t>(process->index)), nullptr);
    delete state;
}

TEST_F(DynamicInstancesTest, ACopyHasRecordsOfItsOwn) {
    ConcreteState* source = model.system.createInitialConcreteState();
    spawnAll(*source);
    {
        ConcreteState copy(*source);
        // Different record containers, so changes to the copy cannot reach the source.
        ASSERT_NE(copy.getInstances(), source->getInstances());
        copy.exitInstance(dynamics[2]->index);
        EXPECT_EQ((*copy.getInstances())[0].activeCount, 2u);
    }
    EXPECT_EQ((*source->getInstances())[0].activeCount, 3u);
    EXPECT_EQ((*source->getInstances())[0].slots.size(), 3u);
    EXPECT_NE(source->getLocation(static_cast<uint32_t>(dynamics[2]->index)), nullptr);
    delete source;
}

TEST_F(ConcreteStateTest, ACombinedStateActsOnItsZoneAndItsValues) {
    ConcreteState concrete(&model.system);
    concrete.setLocation(0, model.location(0, 1));
    concrete.setLocation(1, model.location(1, 0));
    concrete.getIntValues() = {5, -1};
    concrete.getValuation()[1] = 2.5;
    concrete.getValuation()[2] = 0.5;

    // Built from the concrete state: it takes its locations, integers and valuation, and starts
    // with a zone where every clock is only non-negative.
    CCSymbolicState combined(concrete);
    EXPECT_EQ(combined.getLocation(0), model.location(0, 1));
    EXPECT_EQ(combined.getIntValues(), (std::vector<int32_t>{5, -1}));
    // Dimension 3 counts the reference clock plus the two clocks.
    dbm::fed_t unconstrained(3);
    unconstrained.setAllClocksNonNegative();
    EXPECT_EQ(combined.zone.relation(unconstrained), dbm::Equal);
    EXPECT_EQ(combined.getValuation()[1], 2.5);

    // A clock reset reaches both parts: the valuation gets 4.0 and the zone bounds clock 2 to at
    // most 4.
    combined.resetClock(2, 4);
    EXPECT_EQ(combined.getValuation()[2], 4.0);
    EXPECT_EQ(combined.zone.maxUpperBoundRaw(2), rawBound(4, false));
    // Clock 1 takes clock 2's value, and the zone's lower bound on clock 1 becomes the raw bound
    // for -4, that is, clock 1 at least 4.
    combined.copyClock(1, 2);
    EXPECT_EQ(combined.getValuation()[1], 4.0);
    EXPECT_EQ(combined.zone.maxLowerBoundRaw(1), rawBound(-4, false));

    // A real value reaches only the valuation.
    const dbm::fed_t before = combined.zone;
    combined.setClockValue(1, 7.25, Mavo::source_range_t::unpositioned());
    double value = 0;
    combined.getClockValue(1, value, Mavo::source_range_t::unpositioned());
    EXPECT_EQ(value, 7.25);
    // The zone still shares its storage with the snapshot taken before, so setClockValue wrote
    // nothing into it.
    EXPECT_TRUE(combined.zone.sharesBodyWith(before));
    EXPECT_EQ(concrete.getValuation()[1], 2.5) << "the concrete state is independent";
}

// The pool is primed with one recycled state, so the test can check that clone builds a new state
// instead of reusing the pooled one.
TEST_F(ConcreteStateTest, ACombinedCloneIsNewAndIndependent) {
    ConcreteState concrete(&model.system);
    concrete.setLocation(0, model.location(0, 0));
    concrete.setLocation(1, model.location(1, 0));
    CCSymbolicState combined(concrete);
    combined.storeIndex = 5;
    SymbolicState* pooled = model.system.newSymbolicState();
    // recycle returns the state to freeStates, which the size check below reads.
    pooled->recycle();

    SymbolicState* clone = combined.clone();
    EXPECT_NE(clone, pooled);
    EXPECT_EQ(model.system.freeStates.size(), 1u) << "the clone does not come from the pool";
    // storeIndex is carried over to the clone.
    EXPECT_EQ(clone->storeIndex, 5);
    EXPECT_TRUE(clone->zone.sharesBodyWith(combined.zone));
    clone->setClockValue(1, 3.0, Mavo::source_range_t::unpositioned());
    double value = -1;
    combined.getClockValue(1, value, Mavo::source_range_t::unpositioned());
    // The clone's new clock value does not reach the original, whose clock 1 keeps the starting
    // value 0.
    EXPECT_EQ(value, 0.0);
    // The clone belongs to the caller.
    delete clone;
}

// With clock 1 at 2.5, the supremum comes out as the non-strict raw bound for 3 and the infimum as
// the one for 2.
TEST_F(ConcreteStateTest, SupremumAndInfimumOfAClockValue) {
    ConcreteState state(&model.system);
    state.getValuation()[1] = 2.5;
    EXPECT_EQ(ExpressionRef(new ClockSupExpr(ExpressionRef(new Constant(1)), {1}))->evaluate(&state), rawBound(3, false));
    EXPECT_EQ(ExpressionRef(new ClockInfExpr(ExpressionRef(new Constant(1)), {1}))->evaluate(&state), rawBound(2, false));
}

} // namespace
