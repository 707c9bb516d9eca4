/*
 * Checks the discrete part of a state through TestState: the sizes it takes from its System, and
 * copying with the copy constructor and with copyFrom. It also checks equalDiscrete, the growing
 * of process slots, the urgency and committed queries, and the handing of print to the System. The
 * location array holds the static processes first and the dynamic slots after them, so with three
 * static processes slot 3 is the first dynamic one. Which parts each operation copies or compares
 * differs, and the tables below pin this down part by part.
 */
#include "runtime/DiscreteState.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/Location.h"
#include "runtime/System.h"
#include "TestState.h"

namespace {

// A System with three static processes and one dynamic one; locations are only
// compared, so distinct addresses stand for them.
class DiscreteStateTest : public ::testing::Test {
protected:
    // Three static processes, one dynamic, two state variables, one meta variable and one
    // floating-point variable, which are the sizes the first test expects.
    DiscreteStateTest() {
        system.processes.resize(3);
        system.dynamicProcesses.resize(1);
        system.addStateVariable("x", 0, 9, 0, false);
        system.addStateVariable("y", 0, 9, 0, false);
        system.addMetaVariable("m", 0, 9, 0);
        system.addFPVariable("d", 0.0, false);
    }
    // i must stay below 8, the size of places; the pointers are never dereferenced.
    Location* location(int i) { return reinterpret_cast<Location*>(&places[i]); }

    System system;
    long places[8] = {};
};

// Every integer starts at 0, the dynamic slot 3 starts empty and there are no extra processes.
TEST_F(DiscreteStateTest, FreshStateHasTheSystemsSizesWithZerosAndEmptyDynamicSlots) {
    TestState state(&system);
    EXPECT_EQ(state.getSystem(), &system);
    EXPECT_EQ(state.getIntValues(), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(state.getMetaValues(), std::vector<int32_t>{0});
    EXPECT_EQ(state.getFPValues().size(), 1u);
    EXPECT_EQ(state.getStaticCount(), 3u);
    EXPECT_EQ(state.getDynamicCount(), 1u);
    EXPECT_EQ(state.getLocation(3), nullptr);
    EXPECT_EQ(state.getSymbolicState(), nullptr);
    EXPECT_EQ(state.getConcreteState(), nullptr);
    EXPECT_EQ(state.getExtraProcessCount(), 0);
}

TEST_F(DiscreteStateTest, CopyTakesEverythingButTheResultSlot) {
    TestState state(&system);
    for (int i = 0; i < 4; ++i)
        state.setLocation(i, location(i));
    state.getIntValues() = {1, 2};
    state.getMetaValues() = {3};
    state.getFPValues() = {4.5};
    state.doubleResult = 8.0;
    // The copy takes locations and all value arrays, but doubleResult starts again at 0.0.
    TestState copy(state);
    EXPECT_EQ(copy.getIntValues(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(copy.getMetaValues(), std::vector<int32_t>{3});
    EXPECT_EQ(copy.getFPValues(), std::vector<double>{4.5});
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(copy.getLocation(i), location(i));
    EXPECT_EQ(copy.doubleResult, 0.0);
    // The copy owns its own array.
    copy.setLocation(0, location(7));
    // The source's slot 0 is unchanged after the copy's slot 0 is rewritten.
    EXPECT_EQ(state.getLocation(0), location(0));
}

// copyFrom takes the static locations, integers and meta values, but keeps the target's own
// dynamic slot 3 and floating-point values.
TEST_F(DiscreteStateTest, CopyFromLeavesFloatingPointValuesAndDynamicSlotsAlone) {
    TestState source(&system);
    for (int i = 0; i < 4; ++i)
        source.setLocation(i, location(i));
    source.getIntValues() = {1, 2};
    source.getMetaValues() = {3};
    source.getFPValues() = {4.5};

    TestState target(&system);
    target.setLocation(3, location(6));
    target.getFPValues() = {-1.0};
    target.copyFrom(source);
    EXPECT_EQ(target.getLocation(0), location(0));
    EXPECT_EQ(target.getLocation(2), location(2));
    EXPECT_EQ(target.getLocation(3), location(6));
    EXPECT_EQ(target.getIntValues(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(target.getMetaValues(), std::vector<int32_t>{3});
    EXPECT_EQ(target.getFPValues(), std::vector<double>{-1.0});
    // The states are still equal, because equalDiscrete ignores the two parts copyFrom left alone.
    EXPECT_TRUE(target.equalDiscrete(source));
}

TEST_F(DiscreteStateTest, EqualDiscreteComparesStaticLocationsAndIntegersOnly) {
    // Builds two equal states for each case; only b is then changed.
    auto prepared = [&] {
        TestState s(&system);
        for (int i = 0; i < 3; ++i)
            s.setLocation(i, location(i));
        s.getIntValues() = {5, 6};
        return s;
    };
    const struct {
        const char* change;
        std::function<void(TestState&)> apply;
        bool equal;
    } cases[] = {
        {"nothing", [](TestState&) {}, true},
        {"meta value", [](TestState& s) { s.getMetaValues()[0] = 9; }, true},
        {"floating-point value", [](TestState& s) { s.getFPValues()[0] = 9.5; }, true},
        {"dynamic slot", [&](TestState& s) { s.setLocation(3, location(5)); }, true},
        {"result slot", [](TestState& s) { s.doubleResult = 3.0; }, true},
        {"last static location", [&](TestState& s) { s.setLocation(2, location(5)); }, false},
        {"integer value", [](TestState& s) { s.getIntValues()[1] = 7; }, false},
        {"integer count", [](TestState& s) { s.getIntValues().push_back(0); }, false},
    };
    // Both directions are checked, so a one-sided comparison would show as a failing case.
    for (const auto& c : cases) {
        TestState a = prepared();
        TestState b = prepared();
        c.apply(b);
        EXPECT_EQ(a.equalDiscrete(b), c.equal) << c.change;
        EXPECT_EQ(b.equalDiscrete(a), c.equal) << c.change;
    }
}

// ensureProcessSlots(n) returns false when the state already has at least n dynamic slots, and
// true when it grows. addProcessSlots(2) grows by two, from 3 to 5. Existing slots keep their
// locations and the new ones are null.
TEST_F(DiscreteStateTest, ProcessSlotsGrowOnlyAndNewOnesAreEmpty) {
    TestState state(&system);
    for (int i = 0; i < 4; ++i)
        state.setLocation(i, location(i));
    EXPECT_FALSE(state.ensureProcessSlots(1));
    EXPECT_FALSE(state.ensureProcessSlots(0));
    EXPECT_EQ(state.getDynamicCount(), 1u);

    EXPECT_TRUE(state.ensureProcessSlots(3));
    EXPECT_EQ(state.getDynamicCount(), 3u);
    EXPECT_TRUE(state.addProcessSlots(2));
    EXPECT_EQ(state.getDynamicCount(), 5u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(state.getLocation(i), location(i));
    for (uint32_t i = 4; i < 8; ++i)
        EXPECT_EQ(state.getLocation(i), nullptr);

    // A copy of a grown state has all of its slots.
    state.setLocation(7, location(7));
    TestState copy(state);
    EXPECT_EQ(copy.getDynamicCount(), 5u);
    // The copy's array has the grown size, so slot 7 is in range.
    EXPECT_EQ(copy.getLocation(7), location(7));
}

// With no processes and no variables, a copy still compares equal. The test expects
// addProcessSlots(0) to return true, and ensureProcessSlots(1) to add one empty slot.
TEST(DiscreteStateEmptyTest, SystemWithoutProcessesOrVariablesMakesAnEmptyState) {
    System system;
    TestState state(&system, 1);
    TestState copy(state);
    EXPECT_TRUE(copy.equalDiscrete(state));
    EXPECT_TRUE(copy.addProcessSlots(0));
    EXPECT_TRUE(copy.ensureProcessSlots(1));
    EXPECT_EQ(copy.getLocation(0), nullptr);
}

// Three static slots and two dynamic ones.
class LocationUrgencyTest : public ::testing::Test {
protected:
    LocationUrgencyTest() {
        system.processes.resize(3);
        system.dynamicProcesses.resize(2);
    }
    // Slots 0 to 2 are the static ones and 3 and 4 the dynamic ones, in argument order.
    TestState stateAt(Location* a, Location* b, Location* c, Location* d, Location* e) {
        TestState state(&system);
        Location* all[] = {a, b, c, d, e};
        for (uint32_t i = 0; i < 5; ++i)
            state.setLocation(i, all[i]);
        return state;
    }
    System system;
    Location plain{0, 0, 0, "plain", false, false};
    Location urgent{1, 0, 1, "urgent", false, true};
    Location committed{2, 0, 2, "committed", true, false};
};

// The mask's nonzero entries pick static slots 0 and 1. From the table: hasUrgentLocation also
// counts a committed static location as urgent. hasUrgentLocationIn(nullptr) covers dynamic slots
// too, while a mask ignores them. hasCommittedLocation looks at static slots only, while
// hasCommittedInstance includes dynamic ones. Null dynamic slots are skipped.
TEST_F(LocationUrgencyTest, QueriesLookAtTheSlotsTheySay) {
    const uint8_t firstTwo[] = {1, 1, 0};
    const struct {
        const char* name;
        TestState state;
        bool urgentStatic, urgentInMask, urgentInAll, committedStatic, committedAny;
    } cases[] = {
        {"all plain", stateAt(&plain, &plain, &plain, &plain, nullptr), false, false, false, false, false},
        {"urgent static", stateAt(&plain, &urgent, &plain, nullptr, nullptr), true, true, true, false, false},
        {"committed static outside the mask", stateAt(&plain, &plain, &committed, nullptr, nullptr), true, false,
         true, true, true},
        {"urgent dynamic", stateAt(&plain, &plain, &plain, nullptr, &urgent), false, false, true, false, false},
        {"committed dynamic", stateAt(&plain, &plain, &plain, &committed, nullptr), false, false, true, false,
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.hasUrgentLocation(), c.urgentStatic) << c.name;
        EXPECT_EQ(c.state.hasUrgentLocationIn(firstTwo), c.urgentInMask) << c.name;
        EXPECT_EQ(c.state.hasUrgentLocationIn(nullptr), c.urgentInAll) << c.name;
        EXPECT_EQ(c.state.hasCommittedLocation(), c.committedStatic) << c.name;
        EXPECT_EQ(c.state.hasCommittedInstance(), c.committedAny) << c.name;
    }
}

// print returns the stream it was given and writes exactly what System::printState writes for the
// state with a null third argument.
TEST(DiscreteStatePrintTest, WritesTheSystemsTextOfTheWholeState) {
    System system;
    system.addStateVariable("x", 0, 9, 3, false);
    TestState state(&system);
    state.getIntValues()[0] = 3;
    std::ostringstream expected;
    system.printState(state, expected, nullptr);
    std::ostringstream out;
    EXPECT_EQ(&state.print(out), &out);
    EXPECT_EQ(out.str(), expected.str());
    EXPECT_NE(out.str().find("x=3"), std::string::npos);
}

} // namespace
