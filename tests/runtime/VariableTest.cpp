/*
 * Checks each variable kind of the runtime against a TestState: how it lists itself, which slot it
 * reads and writes, which values it refuses and how, how doubles truncate, and what it does
 * without a state or past the end of the state's vectors. The fixture sizes the System before the
 * state is built from it, so every state vector has two entries. Most tests run a table of cases
 * and tag each failure with its input.
 */
#include "runtime/Variable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "base/Exceptions.h"
#include "runtime/Location.h"
#include "runtime/System.h"
#include "TestState.h"

namespace {

// Renders a variable through its stream operator so a test can compare the whole listing.
std::string listing(const Variable& variable) {
    std::ostringstream out;
    out << variable;
    return out.str();
}

// A System whose states have two integer, two meta and two floating-point slots.
class VariableTest : public ::testing::Test {
protected:
    // Runs inside the initializer of state, before DiscreteState is built from the System; system
    // is declared before state, so it is already constructed when these counts are set.
    static System* sized(System& system) {
        system.intCount = 2;
        system.metaVariables = {0, 0};
        system.fpVariables = {0, 0};
        return &system;
    }
    System system;
    TestState state{sized(system)};
};

// A System with two static processes.
class LocationVariableTest : public ::testing::Test {
protected:
    // Two process entries, so that a state built from this system can hold locations for processes
    // 0 and 1 as the test sets them.
    LocationVariableTest() { system.processes.resize(2); }
    System system;
};

// The forms fix the listing layout: the global index, the kind, then kind-specific fields, where a
// state variable gives min, max, initial value and slot index before its name. The base kind ends
// in a newline, a system meta variable leaves out its initial value, and the double constant
// leaves out the index.
TEST_F(VariableTest, ListingFormsOfEveryKind) {
    const struct {
        std::shared_ptr<Variable> variable;
        std::string form;
    } cases[] = {
        {std::make_shared<Variable>(0, 0, 0, "v", false), "3:unknown\n"},
        {std::make_shared<StateVariable>(2, 0, 10, "x", 1), "3:var:0:10:2:1:x"},
        {std::make_shared<StateMetaVariable>(2, -4, 10, "m", 1), "3:meta:-4:10:2:1:m"},
        {std::make_shared<StateBitVariable>("flags[3]", 35, true, 2), "3:var:0:1:1:2:flags[3]"},
        {std::make_shared<StateMetaBitVariable>("g[0]", 0, false, 1), "3:meta:0:1:0:1:g[0]"},
        {std::make_shared<SystemMetaVariable>(5, -1, 9, "s"), "3:sys_meta:-1:9:s"},
        {std::make_shared<SystemMetaFPVariable>(2.5, "f"), "3:sys_meta_fpvar:2.5:f"},
        {std::make_shared<FPVariable>(1.25, "d", 4), "3:fpvar:1.25:4:d"},
        {std::make_shared<ConstantVariable>(-7, false), "3:const:-7"},
        {std::make_shared<ConstantFPVariable>(0.5), "const:0.5"},
        {std::make_shared<ClockVariable>("c", 2, 0.0), "3:clock:2:c"},
    };
    for (const auto& c : cases) {
        c.variable->addRef();  // held by the shared pointer, never released through the count
        // Every listing starts with the global index, so all cases share the same one.
        c.variable->globalIndex = 3;
        EXPECT_EQ(listing(*c.variable), c.form);
    }
}

// Values outside 0..10, including INT32_MIN, are refused and leave the last accepted value, 10, in
// integer slot 1; slot 0 is never touched and evaluate reads the same value as getValue.
TEST_F(VariableTest, StateVariableReadsAndWritesItsSlotWithinItsRange) {
    StateVariable x(2, 0, 10, "x", 1);
    const struct {
        int32_t value;
        bool assigned;
        int32_t after;
    } cases[] = {{5, true, 5}, {0, true, 0}, {10, true, 10}, {11, false, 10}, {-1, false, 10}, {INT32_MIN, false, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(x.setValue(&state, c.value), c.assigned) << c.value;
        EXPECT_EQ(x.getValue(&state), c.after) << c.value;
        EXPECT_EQ(state.getIntValues()[1], c.after);
        EXPECT_EQ(x.evaluate(&state), c.after);
    }
    EXPECT_EQ(state.getIntValues()[0], 0);
    EXPECT_FALSE(x.isStatic());
}

// A meta variable writes the meta vector at its index while the integer vector at that index stays
// 0; the refused 6 is above max 5 and leaves -5 in place.
TEST_F(VariableTest, MetaVariableUsesTheMetaVector) {
    StateMetaVariable m(0, -5, 5, "m", 1);
    EXPECT_TRUE(m.setValue(&state, -5));
    EXPECT_FALSE(m.setValue(&state, 6));
    EXPECT_EQ(state.getMetaValues()[1], -5);
    EXPECT_EQ(state.getIntValues()[1], 0);
    EXPECT_EQ(m.getValue(&state), -5);
}

TEST_F(VariableTest, BitVariablesSetTheirBitForAnyNonzeroValue) {
    StateBitVariable bit("b[33]", 33, false, 1);
    StateMetaBitVariable metaBit("c[31]", 31, false, 0);
    // Position 33 acts on bit 1 of the slot, so any nonzero value turns 0x10 into 0x12 and zero
    // turns it back, leaving the other bits alone.
    state.getIntValues()[1] = 0x10;
    EXPECT_TRUE(bit.setValue(&state, 5));
    EXPECT_EQ(bit.getValue(&state), 1);
    EXPECT_EQ(state.getIntValues()[1], 0x12);
    EXPECT_TRUE(bit.setValue(&state, 0));
    EXPECT_EQ(bit.getValue(&state), 0);
    EXPECT_EQ(state.getIntValues()[1], 0x10);

    // Position 31 is the sign bit, so setting it through -1 makes meta slot 0 read INT32_MIN while
    // integer slot 0 stays 0.
    EXPECT_TRUE(metaBit.setValue(&state, -1));
    EXPECT_EQ(metaBit.getValue(&state), 1);
    EXPECT_EQ(state.getMetaValues()[0], INT32_MIN);
    EXPECT_EQ(state.getIntValues()[0], 0);
}

TEST_F(VariableTest, SystemMetaVariableKeepsOneValueForAllStatesStartingAtItsLowerBound) {
    SystemMetaVariable s(5, 2, 9, "s");
    TestState other(&system);
    // Before initValue the variable reads its lower bound 2, not its initial 5; afterwards every
    // state, and a null state, sees the one value 5, and 10 is refused as above max 9.
    EXPECT_EQ(s.getValue(&state), 2);
    EXPECT_TRUE(s.initValue(&state, s.initial));
    EXPECT_EQ(s.getValue(&other), 5);
    EXPECT_FALSE(s.setValue(&state, 10));
    EXPECT_EQ(s.getValue(nullptr), 5);
}

TEST_F(VariableTest, FloatingPointVariablesTruncateTowardZeroAsIntegers) {
    FPVariable d(0.0, "d", 1);
    SystemMetaFPVariable f(0.0, "f");
    ConstantFPVariable k(0.0);
    // Doubles beyond the int32 range, and infinity, saturate at the int32 limits and NaN reads as
    // 0, while the double itself is kept exactly; NaN is left out of the exact check because it
    // never compares equal to itself.
    const struct {
        double value;
        int32_t truncated;
    } cases[] = {{2.9, 2},
                 {-2.9, -2},
                 {2147483647.9, INT32_MAX},
                 {-2147483648.9, INT32_MIN},
                 {1e20, INT32_MAX},
                 {-1e20, INT32_MIN},
                 {std::numeric_limits<double>::infinity(), INT32_MAX},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(d.setDoubleValue(&state, c.value));
        EXPECT_TRUE(f.setDoubleValue(&state, c.value));
        EXPECT_TRUE(k.initDoubleValue(&state, c.value));
        EXPECT_EQ(d.getValue(&state), c.truncated) << c.value;
        EXPECT_EQ(f.getValue(&state), c.truncated) << c.value;
        // A double constant reads as its initial value as an integer.
        EXPECT_EQ(k.getValue(&state), 0) << c.value;
        if (!std::isnan(c.value)) {
            EXPECT_EQ(d.getDoubleValue(&state), c.value);
            EXPECT_EQ(f.getDoubleValue(&state), c.value);
            EXPECT_EQ(k.getDoubleValue(&state), c.value);
        }
    }
    // An integer written to a double variable is stored as a double in floating-point slot 1.
    EXPECT_TRUE(d.setValue(&state, -7));
    EXPECT_EQ(state.getFPValues()[1], -7.0);
    EXPECT_TRUE(k.isStatic());
}

TEST_F(VariableTest, AssignmentsToConstantsAndLocationsAreBugs) {
    ConstantVariable c(3, false);
    ConstantFPVariable k(1.5);
    Variable base(0, 0, 0, "v", false);
    const std::function<void()> calls[] = {
        [&] { c.setValue(&state, 1); },       [&] { c.addValue(&state, 1); },
        [&] { c.setDoubleValue(&state, 1.0); }, [&] { k.setValue(&state, 1); },
        [&] { base.setValue(&state, 1); },    [&] { base.initValue(&state, 1); },
    };
    // Each call, including initValue on the base Variable and addValue on a constant, must throw
    // Bug with the same message; a call that returns is counted as a failure.
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "assigned";
        } catch (const Bug& bug) {
            EXPECT_STREQ(bug.what(), "Variable::setValue() should never be called.");
        }
    }
}

// initValue on a constant sets its value and collapses min and max onto it, leaving the state's
// integer vector unchanged; a constant built with true is not static.
TEST_F(VariableTest, ConstantInitValueSetsItsValueAndRangeWithoutTouchingTheState) {
    ConstantVariable c(0, false);
    EXPECT_TRUE(c.initValue(&state, 4));
    EXPECT_EQ(c.getValue(&state), 4);
    EXPECT_EQ(c.min, 4);
    EXPECT_EQ(c.max, 4);
    EXPECT_EQ(state.getIntValues(), (std::vector<int32_t>{0, 0}));
    EXPECT_TRUE(c.isStatic());
    EXPECT_FALSE(ConstantVariable(1, true).isStatic());
}

TEST_F(VariableTest, ClockVariableIsItsIndexAsAnIntegerAndTheClockAsADouble) {
    ClockVariable c("c", 2, 0.0);
    state.clocks[2] = 3.5;
    // As an integer the variable is its clock index 2, not the clock's value 3.5; only the double
    // accessors and setValue reach the state's clock 2.
    EXPECT_EQ(c.getValue(&state), 2);
    EXPECT_EQ(c.evaluate(&state), 2);
    EXPECT_TRUE(c.isStatic());
    EXPECT_EQ(c.getDoubleValue(&state), 3.5);

    // -1 is below min 0 and is refused with the clock left at 3.5.
    EXPECT_FALSE(c.setValue(&state, -1));
    EXPECT_EQ(state.clocks[2], 3.5);
    EXPECT_TRUE(c.setValue(&state, 0));
    EXPECT_EQ(state.clocks[2], 0.0);
    EXPECT_TRUE(c.setDoubleValue(&state, 1.25));
    EXPECT_EQ(state.clocks[2], 1.25);
    EXPECT_EQ(c.min, 0);
    EXPECT_EQ(c.max, 1073741823);
}

TEST_F(VariableTest, DoubleAssignmentIsRefusedWhenItsTruncationIsRefused) {
    StateVariable x(0, 0, 10, "x", 0);
    // A double is truncated toward zero before the range check, so -0.9 becomes 0 and is accepted
    // and 10.99 becomes 10; 11.5, -1.5, 1e10, NaN and negative infinity are refused and leave 10.
    const struct {
        double value;
        bool assigned;
        int32_t after;
    } cases[] = {{7.9, true, 7},
                 {-0.9, true, 0},
                 {10.99, true, 10},
                 {11.5, false, 10},
                 {-1.5, false, 10},
                 {1e10, false, 10},
                 {std::numeric_limits<double>::quiet_NaN(), false, 10},
                 {-std::numeric_limits<double>::infinity(), false, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(x.setDoubleValue(&state, c.value), c.assigned) << c.value;
        EXPECT_EQ(x.getValue(&state), c.after) << c.value;
    }
    // A variable without a range still refuses a value no integer can hold.
    StateBitVariable bit("b[0]", 0, false, 1);
    EXPECT_FALSE(bit.setDoubleValue(&state, std::numeric_limits<double>::quiet_NaN()));
    // 0.5 truncates to 0, so it is accepted and clears the bit.
    EXPECT_TRUE(bit.setDoubleValue(&state, 0.5));
    EXPECT_EQ(bit.getValue(&state), 0);
}

TEST_F(VariableTest, AddValueIsRefusedBeyondTheRangeAndBeyondThirtyTwoBits) {
    StateVariable x(0, 0, 10, "x", 0);
    // 9 plus 1 reaches max 10 and is accepted; one more would be 11 and is refused, leaving 10.
    state.getIntValues()[0] = 9;
    EXPECT_TRUE(x.addValue(&state, 1));
    EXPECT_FALSE(x.addValue(&state, 1));
    EXPECT_EQ(x.getValue(&state), 10);

    // At INT32_MAX one more would not fit in 32 bits, so the increment must leave the value as it
    // is; at 41 it adds one. evaluate returns 0 either way.
    SystemMetaVariable depth(0, 0, INT32_MAX, "#depth");
    depth.value = INT32_MAX;
    IncrementVariable increment(&depth);
    EXPECT_EQ(increment.evaluate(&state), 0);
    EXPECT_EQ(depth.value, INT32_MAX);
    depth.value = 41;
    EXPECT_EQ(increment.evaluate(&state), 0);
    EXPECT_EQ(depth.value, 42);
}

TEST_F(VariableTest, WriteBeyondTheIntegerVectorReportsTheOverflowOnlyForAnInRangeValue) {
    // Slot index 2 lies past the two-entry integer vector: an in-range 4 is refused with one line
    // on standard error naming the index, the table size and the variable, while 11 fails the
    // range first and prints nothing. The vector stays all zero in both cases.
    StateVariable x(0, 0, 10, "x", 2);
    const struct {
        int32_t value;
        std::string line;
    } cases[] = {{4, "overflow (2) in variable table(2): x\n"}, {11, ""}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(x.setValue(&state, c.value));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(state.getIntValues(), (std::vector<int32_t>{0, 0}));
    }
}

TEST_F(VariableTest, ReadsBeyondTheVectorsOrWithoutAStateGiveTheInitialValue) {
    StateVariable x(3, 0, 10, "x", 2);
    StateMetaVariable m(-4, -9, 9, "m", 7);
    StateBitVariable bit("b[0]", 0, true, 5);
    FPVariable d(1.5, "d", 2);
    // Indices past each vector and a null state both fall back to the initial value; the double
    // initial 1.5 reads as the integer 1.
    for (PublicState* s : {static_cast<PublicState*>(&state), static_cast<PublicState*>(nullptr)}) {
        EXPECT_EQ(x.getValue(s), 3);
        EXPECT_EQ(m.getValue(s), -4);
        EXPECT_EQ(bit.getValue(s), 1);
        EXPECT_EQ(d.getDoubleValue(s), 1.5);
        EXPECT_EQ(d.getValue(s), 1);
    }
    // Without a state nothing can be written.
    EXPECT_FALSE(StateVariable(0, 0, 10, "y", 0).setValue(nullptr, 1));
    EXPECT_FALSE(FPVariable(0.0, "e", 0).setDoubleValue(nullptr, 1.0));
    EXPECT_FALSE(ClockVariable("c", 1, 0.0).setValue(nullptr, 1));
}

TEST_F(VariableTest, LocationVariableListsTheLocationsKindUrgentFirst) {
    // Urgent wins when both flags are set, committed shows only without urgent, and neither leaves
    // an empty field between the colons.
    const struct {
        bool committed, urgent;
        std::string form;
    } cases[] = {{true, true, "6:location:urgent:L"},
                 {false, true, "6:location:urgent:L"},
                 {true, false, "6:location:committed:L"},
                 {false, false, "6:location::L"}};
    for (const auto& c : cases) {
        Location place(0, 0, 0, "L", c.committed, c.urgent);
        LocationVariable at("L", 1, &place);
        at.globalIndex = 6;
        EXPECT_EQ(listing(at), c.form);
    }
}

TEST_F(LocationVariableTest, TellsWhetherItsProcessIsInItsLocation) {
    Location here(0, 1, 0, "here", false, false);
    Location there(1, 1, 1, "there", false, false);
    LocationVariable at("here", 1, &here);
    TestState state(&system);
    // Only process 1's location decides the value: process 0 being in here still gives 0.
    state.setLocation(0, &here);
    state.setLocation(1, &there);
    EXPECT_EQ(at.getValue(&state), 0);
    EXPECT_EQ(at.evaluate(&state), 0);
    state.setLocation(1, &here);
    EXPECT_EQ(at.getValue(&state), 1);
    EXPECT_FALSE(at.isStatic());
    EXPECT_EQ(at.min, 0);
    EXPECT_EQ(at.max, 1);
    // Although bounded 0..1, the variable cannot be assigned: setValue throws Bug.
    try {
        at.setValue(&state, 1);
        ADD_FAILURE() << "assigned";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "Variable::setValue() should never be called.");
    }
}

TEST_F(VariableTest, VariablesAreInvisibleTriviallyNegatedExpressions) {
    // addStateVariable grows system.intCount after state was built, so the state's integer vector
    // is resized to match before x is written.
    StateVariable* x = system.addStateVariable("x", 0, 10, 0, false);
    state.getIntValues().resize(system.intCount);
    ExpressionRef negation = x->negate();
    // The negation reads 1 while x is 0 and 0 once x is 3, and records x's global index as the
    // only index it reads.
    EXPECT_EQ(negation->evaluate(&state), 1);
    x->setValue(&state, 3);
    EXPECT_EQ(negation->evaluate(&state), 0);
    EXPECT_EQ(negation->reads, (std::set<uint32_t>{static_cast<uint32_t>(x->globalIndex)}));
}

} // namespace
