/*
 * Tests the System registry, which hands out global indices, state slots and per-kind lists as
 * clocks, variables, constants and processes are added and removed. Static variables take the next
 * index in variables. The first dynamic one first adds "#time" as the last static clock and takes
 * dynamicIndexBase, and later ones take the indices after it. Adding or removing "#time" and
 * "#tau" is refused once they are no longer last. describe and slotOf turn the registry's state
 * into values that tables of expected results can compare.
 */
#include "runtime/System.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/Variable.h"
#include "TestExpression.h"
#include "TestState.h"

namespace {

// Global indices at or above this value belong to dynamic variables.
constexpr uint64_t base = System::dynamicIndexBase;

// The registry's lists and counters that are not empty, as text.
std::string describe(const System& s) {
    std::ostringstream out;
    // Only nonzero counts are written, in a fixed order, so the expected strings list just what an
    // operation changed.
    auto field = [&](const char* name, uint64_t value) {
        if (value != 0)
            out << name << "=" << value << " ";
    };
    field("variables", s.variables.size());
    field("dynamicVariables", s.dynamicVariables.size());
    field("intVariables", s.intVariables.size());
    field("dynamicIntVariables", s.dynamicIntVariables.size());
    field("metaVariables", s.metaVariables.size());
    field("stateVariables", s.stateVariables.size());
    field("dynamicStateVariables", s.dynamicStateVariables.size());
    field("fpVariables", s.fpVariables.size());
    field("dynamicFPVariables", s.dynamicFPVariables.size());
    field("clocks", s.clocks.size());
    field("dynamicClocks", s.dynamicClocks.size());
    field("intCount", s.intCount);
    field("dynamicIntCount", s.dynamicIntCount);
    field("metaCount", s.metaCount);
    field("fpCount", s.fpCount);
    field("dynamicFPCount", s.dynamicFPCount);
    return out.str();
}

// The state slot (or clock index) a variable was given; -1 for kinds without one.
int64_t slotOf(const Variable* v) {
    // The first matching kind decides; kinds without a slot of their own (constants, system meta
    // variables, location predicates) give -1, as the registry table expects.
    if (auto* x = dynamic_cast<const StateVariable*>(v))
        return int64_t(x->index);
    if (auto* x = dynamic_cast<const StateMetaVariable*>(v))
        return int64_t(x->index);
    if (auto* x = dynamic_cast<const FPVariable*>(v))
        return int64_t(x->index);
    // Boolean elements report the int slot (word) they are packed into.
    if (auto* x = dynamic_cast<const StateBitVariable*>(v))
        return int64_t(x->word);
    if (auto* x = dynamic_cast<const ClockVariable*>(v))
        return x->clock;
    return -1;
}

template <typename T>
void expectBug(const std::function<void()>& call, const char* message) {
    try {
        call();
        ADD_FAILURE() << "no Bug: " << message;
    } catch (const T& bug) {
        EXPECT_STREQ(bug.what(), message);
    }
}

TEST(SystemTest, FreshSystemHasNoTimeAndItsDefaultFlags) {
    System system;
    // timeClock -1 means there is no "#time"; removeTime then changes nothing.
    EXPECT_EQ(system.timeClock, -1);
    EXPECT_FALSE(system.hasTime());
    system.removeTime();
    EXPECT_EQ(describe(system), "");
    EXPECT_TRUE(system.generalRates);
    EXPECT_TRUE(system.spawnPermitted);
    EXPECT_FALSE(system.observedValuesDependOnClocks);
    EXPECT_FALSE(system.modestUpdates);
    EXPECT_FALSE(system.beforeUpdate);
    EXPECT_FALSE(system.afterUpdate);
}

// Every row starts from a System with the reference clock and one integer variable.
TEST(SystemTest, RegistryGivesIndicesSlotsAndListsPerOperation) {
    // t(0) takes index 0 and clock 0, and a takes index 1 and int slot 0, so each static addition
    // gets index 2.
    const std::string baseline = "variables=2 intVariables=1 stateVariables=1 clocks=1 intCount=1 ";
    // Dynamic rows add "#time" as the second static clock before the variable.
    const std::string withTime = "variables=3 dynamicVariables=1 intVariables=1 stateVariables=1 ";
    Location place(0, 0, 0, "idle", false, false);
    // Meta variables count as state variables but not as integer ones; system meta variables,
    // constants and location predicates appear only in variables.
    const struct {
        const char* name;
        std::function<Variable*(System&)> add;
        uint64_t globalIndex;
        int64_t slot;
        std::string lists;
    } rows[] = {
        {"static clock", [](System& s) { return s.addClock("c", 0.0, false); }, 2, 1,
         "variables=3 intVariables=1 stateVariables=1 clocks=2 intCount=1 "},
        {"dynamic clock", [](System& s) { return s.addClock("c", 0.0, true); }, base, 2,
         withTime + "clocks=2 dynamicClocks=1 intCount=1 "},
        {"static integer", [](System& s) { return s.addStateVariable("x", 0, 5, 1, false); }, 2, 1,
         "variables=3 intVariables=2 stateVariables=2 clocks=1 intCount=2 "},
        {"dynamic integer", [](System& s) { return s.addStateVariable("x", 0, 5, 1, true); }, base, 1,
         "variables=3 dynamicVariables=1 intVariables=1 dynamicIntVariables=1 stateVariables=1 "
         "dynamicStateVariables=1 clocks=2 intCount=1 dynamicIntCount=1 "},
        {"meta", [](System& s) { return s.addMetaVariable("m", 0, 5, 1); }, 2, 0,
         "variables=3 intVariables=1 metaVariables=1 stateVariables=2 clocks=1 intCount=1 metaCount=1 "},
        {"static floating point", [](System& s) { return s.addFPVariable("d", 1.5, false); }, 2, 0,
         "variables=3 intVariables=1 stateVariables=2 fpVariables=1 clocks=1 intCount=1 fpCount=1 "},
        {"dynamic floating point", [](System& s) { return s.addFPVariable("d", 1.5, true); }, base, 0,
         withTime + "dynamicStateVariables=1 dynamicFPVariables=1 clocks=2 intCount=1 dynamicFPCount=1 "},
        {"static system meta", [](System& s) { return s.addSystemMetaVariable("s", 0, 5, 1, false); }, 2, -1,
         "variables=3 intVariables=1 stateVariables=1 clocks=1 intCount=1 "},
        {"dynamic system meta", [](System& s) { return s.addSystemMetaVariable("s", 0, 5, 1, true); }, base, -1,
         withTime + "clocks=2 intCount=1 "},
        {"static system meta double", [](System& s) { return s.addSystemMetaFPVariable("f", 0.5, false); }, 2, -1,
         "variables=3 intVariables=1 stateVariables=1 clocks=1 intCount=1 "},
        {"dynamic system meta double", [](System& s) { return s.addSystemMetaFPVariable("f", 0.5, true); }, base,
         -1, withTime + "clocks=2 intCount=1 "},
        {"static constant", [](System& s) { return s.addConstant(7, false); }, 2, -1,
         "variables=3 intVariables=1 stateVariables=1 clocks=1 intCount=1 "},
        {"dynamic constant", [](System& s) { return s.addConstant(7, true); }, base, -1,
         withTime + "clocks=2 intCount=1 "},
        {"static double constant", [](System& s) { return s.addFPConstant(0.5, false); }, 2, -1,
         "variables=3 intVariables=1 stateVariables=1 clocks=1 intCount=1 "},
        {"dynamic double constant", [](System& s) { return s.addFPConstant(0.5, true); }, base, -1,
         withTime + "clocks=2 intCount=1 "},
        {"static booleans", [](System& s) { return s.addStateBits("b", 0, {true}, false).front(); }, 2, 1,
         "variables=3 intVariables=2 stateVariables=2 clocks=1 intCount=2 "},
        {"dynamic booleans", [](System& s) { return s.addStateBits("b", 0, {true}, true).front(); }, base, 1,
         "variables=3 dynamicVariables=1 intVariables=1 dynamicIntVariables=1 stateVariables=1 "
         "dynamicStateVariables=1 clocks=2 intCount=1 dynamicIntCount=1 "},
        {"static location predicate", [&](System& s) { return s.addLocationVariable(0, &place, false); }, 2, -1,
         "variables=3 intVariables=1 stateVariables=1 clocks=1 intCount=1 "},
        {"dynamic location predicate", [&](System& s) { return s.addLocationVariable(0, &place, true); }, base, -1,
         withTime + "clocks=2 intCount=1 "},
        {"system meta booleans", [](System& s) { return s.addSystemMetaBits("b", 0, {true}).front(); }, 2, -1,
         "variables=3 intVariables=1 stateVariables=1 clocks=1 intCount=1 "},
    };
    // Each row starts a fresh System, so lists from earlier rows cannot add up.
    for (const auto& row : rows) {
        System system;
        system.addClock("t(0)", 0.0, false);
        system.addStateVariable("a", 0, 1, 0, false);
        ASSERT_EQ(describe(system), baseline);

        // Dynamic rows get index base because "#time" took index 2 as clock 1; so a dynamic clock
        // gets clock 2, and a dynamic integer gets slot 1 after the one static slot.
        Variable* v = row.add(system);
        EXPECT_EQ(v->globalIndex, row.globalIndex) << row.name;
        EXPECT_EQ(system.variableAt(row.globalIndex), v) << row.name;
        // Each variable reads only itself.
        EXPECT_EQ(v->reads, (std::set<uint32_t>{uint32_t(row.globalIndex)})) << row.name;
        EXPECT_EQ(v->dynamic, row.globalIndex >= base) << row.name;
        EXPECT_EQ(slotOf(v), row.slot) << row.name;
        EXPECT_EQ(describe(system), row.lists) << row.name;
        // Only dynamic rows cause "#time", which hasTime reports.
        EXPECT_EQ(system.hasTime(), row.globalIndex >= base) << row.name;
    }
}

TEST(SystemTest, LocationPredicateIsNamedLikeItsLocation) {
    System system;
    Location place(0, 1, 0, "idle", false, false);
    // The predicate takes the location's name and keeps the process number and location pointer it
    // was given.
    LocationVariable* at = system.addLocationVariable(1, &place, false);
    EXPECT_EQ(at->getName(), "idle");
    EXPECT_EQ(at->process, 1u);
    EXPECT_EQ(at->location, &place);
}

TEST(SystemTest, FirstDynamicVariableFindsTimeAsTheLastStaticClock) {
    System system;
    system.addClock("t(0)", 0.0, false);
    // The first dynamic variable adds "#time" as static index 1 and clock 1 before taking base.
    StateVariable* x = system.addStateVariable("P(1).x", 0, 3, 0, true);
    ASSERT_EQ(system.variables.size(), 2u);
    EXPECT_EQ(system.variables[1]->getName(), "#time");
    EXPECT_EQ(system.timeClock, 1);
    EXPECT_EQ(system.clocks, (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(x->globalIndex, base);
    EXPECT_EQ(system.dynamicIntVariables, std::vector<uint64_t>{base});
    // The second dynamic variable follows the first.
    EXPECT_EQ(system.addConstant(2, true)->globalIndex, base + 1);
    // "#time" is added only once.
    EXPECT_EQ(system.clocks.size(), 2u);
}

TEST(SystemTest, AddingTimeTwiceGivesTheSameClock) {
    System system;
    system.addClock("t(0)", 0.0, false);
    ClockVariable* time = system.addTime();
    EXPECT_EQ(time->getName(), "#time");
    EXPECT_EQ(time->clock, 1);
    // A second addTime returns the existing clock instead of adding another.
    EXPECT_EQ(system.addTime(), time);
    EXPECT_EQ(system.clocks.size(), 2u);
    // removeTime drops both the "#time" variable and its clock entry.
    system.removeTime();
    EXPECT_FALSE(system.hasTime());
    EXPECT_EQ(describe(system), "variables=1 clocks=1 ");
}

TEST(SystemTest, TimeThatIsNoLongerLastCannotBeAddedOrRemoved) {
    // Each adds a static variable behind "#time".
    const std::function<void(System&)> after[] = {
        [](System& s) { s.addClock("late", 0.0, false); },
        [](System& s) { s.addConstant(1, false); },
    };
    for (const auto& add : after) {
        System system;
        system.addClock("t(0)", 0.0, false);
        system.addTime();
        add(system);
        const std::string before = describe(system);
        expectBug<Bug>([&] { system.addTime(); }, "Add: #time is not the last variable!");
        expectBug<Bug>([&] { system.removeTime(); }, "Remove: #time is not the last variable!");
        // Both refusals must leave lists, counters and timeClock untouched.
        EXPECT_EQ(describe(system), before);
        EXPECT_EQ(system.timeClock, 1);
    }
}

TEST(SystemTest, TauIsRemovedOnlyAsTheLastClockAndVariable) {
    System system;
    system.addClock("t(0)", 0.0, false);
    system.addClock("#tau", 0.0, false);
    // "#tau" at clock 1 is last, so it is removed, leaving t(0).
    system.removeTau(1);
    EXPECT_EQ(describe(system), "variables=1 clocks=1 ");

    system.addClock("#tau", 0.0, false);
    system.addClock("x", 0.0, false);
    testing::internal::CaptureStderr();
    // A refused removal prints the variable names to stderr, one per line, before throwing.
    expectBug<Bug>([&] { system.removeTau(1); }, "Remove: #tau is not the last variable!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "t(0)\n#tau\nx\n");
    EXPECT_EQ(describe(system), "variables=3 clocks=3 ");

    testing::internal::CaptureStderr();
    // Passing x's clock index is refused with the same message; the captured text is read only to
    // end the capture.
    expectBug<Bug>([&] { system.removeTau(2); }, "Remove: #tau is not the last variable!");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(describe(system), "variables=3 clocks=3 ");
}

TEST(SystemTest, BooleanArrayPacksThirtyTwoElementsPerSlot) {
    System system;
    system.addStateVariable("a", 0, 1, 0, false);
    std::vector<bool> values(33, false);
    values[31] = true;
    values[32] = true;
    // 33 elements starting at 4: the first 32 fill word 1 (word 0 is a), and the last starts word
    // 2, so intCount is 3.
    std::vector<StateBitVariable*> bits = system.addStateBits("flags", 4, values, false);
    ASSERT_EQ(bits.size(), 33u);
    EXPECT_EQ(system.intCount, 3u);
    EXPECT_EQ(bits[0]->getName(), "flags[4]");
    EXPECT_EQ(bits[32]->getName(), "flags[36]");
    EXPECT_EQ(bits[0]->word, 1u);
    EXPECT_EQ(bits[31]->word, 1u);
    // Element 31 is the top bit of its word, which as an int32 is INT32_MIN.
    EXPECT_EQ(bits[31]->mask, INT32_MIN);
    EXPECT_EQ(bits[32]->word, 2u);
    EXPECT_EQ(bits[32]->mask, 1);
    // initial holds the element's start value as 0 or 1.
    EXPECT_EQ(bits[32]->initial, 1);
    // Each element is its own integer variable: a plus 33.
    EXPECT_EQ(system.intVariables.size(), 34u);

    TestState state(&system);
    EXPECT_TRUE(bits[32]->setValue(&state, 1));
    EXPECT_TRUE(bits[31]->setValue(&state, 1));
    // Setting bits writes into the packed words: word 1 gets bit 31 and word 2 gets bit 0.
    EXPECT_EQ(state.getIntValues(), (std::vector<int32_t>{0, INT32_MIN, 1}));

    // Dynamic elements go behind the static slots.
    std::vector<StateBitVariable*> dynamicBits = system.addStateBits("d", 0, std::vector<bool>(2), true);
    // Two dynamic elements fit in one word, numbered after the three static words.
    EXPECT_EQ(dynamicBits[1]->word, 3u);
    EXPECT_EQ(system.dynamicIntCount, 1u);
}

TEST(SystemTest, SystemMetaBooleansAreOneVariableEachWithTheirValue) {
    System system;
    // Names are numbered from the start value 1; each element is its own variable with a maximum
    // of 1 and takes no int slot.
    std::vector<SystemMetaVariable*> bits = system.addSystemMetaBits("m", 1, {true, false});
    ASSERT_EQ(bits.size(), 2u);
    EXPECT_EQ(bits[0]->getName(), "m[1]");
    EXPECT_EQ(bits[1]->getName(), "m[2]");
    EXPECT_EQ(bits[0]->initial, 1);
    EXPECT_EQ(bits[1]->initial, 0);
    EXPECT_EQ(bits[0]->max, 1);
    EXPECT_EQ(system.intCount, 0u);
}

TEST(SystemTest, DepthIsAddedOnceAndCountedByTheAfterUpdate) {
    System system;
    system.addDepthVariable();
    Variable* depth = system.findVariable("#depth");
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->min, 0);
    EXPECT_EQ(depth->max, INT32_MAX);
    Expression* update = system.afterUpdate.get();
    // A second call adds neither a variable nor a new afterUpdate.
    system.addDepthVariable();
    EXPECT_EQ(system.variables.size(), 1u);
    EXPECT_EQ(system.afterUpdate.get(), update);

    TestState state(&system);
    // Two after-updates raise #depth from 0 to 2.
    system.afterUpdate->evaluate(&state);
    system.afterUpdate->evaluate(&state);
    EXPECT_EQ(depth->getValue(&state), 2);

    // #dist is also added only once; together with #depth the meta count is 2.
    system.addDistVariable();
    system.addDistVariable();
    Variable* dist = system.findVariable("#dist");
    ASSERT_NE(dist, nullptr);
    EXPECT_EQ(dist->min, INT32_MIN);
    EXPECT_EQ(dist->max, INT32_MAX);
    EXPECT_EQ(system.metaCount, 2u);
}

TEST(SystemTest, UpdatesRunInTheOrderTheyWereAdded) {
    System system;
    std::vector<std::string> order;
    auto recorder = [&](const char* name) {
        // Each recorder appends its name when evaluated, ignoring the state, so evaluate can be
        // called with null.
        return ExpressionRef(new TestExpression([&order, name](PublicState*) { order.push_back(name); return 0; }));
    };
    system.addBeforeUpdate(recorder("before 1"));
    system.addBeforeUpdate(recorder("before 2"));
    system.addAfterUpdate(recorder("after 1"));
    system.addAfterUpdate(recorder("after 2"));
    system.addAfterUpdate(recorder("after 3"));
    // beforeUpdate and afterUpdate each chain their additions in the order they were added.
    system.beforeUpdate->evaluate(nullptr);
    system.afterUpdate->evaluate(nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"before 1", "before 2", "after 1", "after 2", "after 3"}));
}

TEST(SystemTest, LookupsByNameAndClock) {
    System system;
    system.addClock("t(0)", 0.0, false);
    ClockVariable* x = system.addClock("x", 0.0, false);
    system.addStateVariable("v", 0, 1, 0, false);
    Variable* twin = system.addStateVariable("v", 0, 1, 0, false);
    ClockVariable* y = system.addClock("P(1).y", 0.0, true);
    system.addStateVariable("P(1).w", 0, 1, 0, true);

    // With two variables named v, the one found is not the later twin.
    EXPECT_NE(system.findVariable("v"), twin);
    // Names are matched case-sensitively.
    EXPECT_EQ(system.findVariable("V"), nullptr);
    EXPECT_EQ(system.findVariable("P(1).w"), nullptr);  // dynamic variables are not searched
    // clockVariable looks up by clock index: x is 1, "#time" took 2 when y was added, so y is 3
    // and 4 is unused.
    EXPECT_EQ(system.clockVariable(1), x);
    EXPECT_EQ(system.clockVariable(3), y);
    EXPECT_EQ(y->clock, 3);
    EXPECT_EQ(system.clockVariable(4), nullptr);

    const std::set<uint32_t> indices = {uint32_t(x->globalIndex), uint32_t(twin->globalIndex),
                                        uint32_t(y->globalIndex), 999};
    // clockIndicesOf maps clocks' global indices to clock numbers and drops twin and the unknown
    // 999.
    EXPECT_EQ(system.clockIndicesOf(indices), (std::set<uint32_t>{1, 3}));
}

TEST(SystemTest, RemovingAVariableCutsItsListBackAndLeavesTheIndexLists) {
    System system;
    system.addStateVariable("a", 0, 1, 0, false);
    system.addConstant(1, false);
    system.addConstant(2, false);
    system.addConstant(3, true);
    system.addConstant(4, true);
    // Removing index 1 cuts variables back to that length, so both static constants and "#time" go
    // too.
    system.removeVariable(1);
    EXPECT_EQ(system.variables.size(), 1u);  // "#time" went with the constants
    EXPECT_EQ(system.dynamicVariables.size(), 2u);
    // Dynamic removal cuts dynamicVariables the same way, from base + 1 on.
    system.removeVariable(base + 1);
    EXPECT_EQ(system.dynamicVariables.size(), 1u);
    EXPECT_EQ(system.variableAt(base + 1), nullptr);
    EXPECT_EQ(system.variableAt(1), nullptr);
    // intVariables and clocks keep the entries they had.
    EXPECT_EQ(system.intVariables, std::vector<uint64_t>{0});
    EXPECT_EQ(system.clocks.size(), 1u);
}

// Byte code keeps the global index it was compiled with: a spawn registers dynamic
// variables, the run ends ("#time" goes), a property compiles a function (its cells
// are static variables) and the next run adds "#time" again.
TEST(SystemTest, StaticRegistrationsAfterASpawnLeaveEveryDynamicIndexUnchanged) {
    System system;
    system.addClock("t(0)", 0.0, false);
    system.addStateVariable("g", 0, 9, 0, false);
    StateVariable* x = system.addStateVariable("P(0).x", 0, 100, 0, true);
    FPVariable* d = system.addFPVariable("P(0).d", 0.0, true);
    const uint64_t xIndex = x->globalIndex;
    const uint64_t dIndex = d->globalIndex;

    // "#time" is removed first, so the two function cells become static indices 2 and 3 and
    // "#time" comes back as 4.
    system.removeTime();
    system.addSystemMetaVariable("f.a", INT32_MIN, INT32_MAX, 0, false);
    system.addSystemMetaVariable("f.result", INT32_MIN, INT32_MAX, 0, false);
    system.addTime();
    StateVariable* y = system.addStateVariable("P(1).x", 0, 100, 0, true);

    // Dynamic indices stay at base and after, so indices kept from before still find x and d.
    EXPECT_EQ(x->globalIndex, xIndex);
    EXPECT_EQ(d->globalIndex, dIndex);
    EXPECT_EQ(system.variableAt(xIndex), x);
    EXPECT_EQ(system.variableAt(dIndex), d);
    EXPECT_EQ(system.variableAt(y->globalIndex), y);
    EXPECT_EQ(system.variableAt(4), system.findVariable("#time"));

    // Values written through the registry's look-up land in the instance's own slots.
    TestState state(&system);
    // Both vectors are sized to the static plus dynamic counts before any write.
    state.getIntValues().resize(system.intCount + system.dynamicIntCount, 0);
    state.getFPValues().resize(system.fpCount + system.dynamicFPCount, 0.0);
    EXPECT_TRUE(system.variableAt(xIndex)->setValue(&state, 42));
    EXPECT_TRUE(system.variableAt(y->globalIndex)->setValue(&state, 7));
    EXPECT_TRUE(system.variableAt(dIndex)->setDoubleValue(&state, 2.5));
    EXPECT_EQ(x->getValue(&state), 42);
    EXPECT_EQ(y->getValue(&state), 7);
    EXPECT_EQ(d->getDoubleValue(&state), 2.5);
    // g holds slot 0, x slot 1 and P(1).x slot 2.
    EXPECT_EQ(state.getIntValues(), (std::vector<int32_t>{0, 42, 7}));
}

TEST(SystemTest, FindsOnlyStaticProcessesByExactName) {
    System system;
    Process* p = new Process(0, "P");
    system.addProcess(p, false);
    system.addProcess(new Process(0, "P"), false);
    system.addProcess(new Process(0, "D(1)"), true);
    // The first of the two processes named P is the one found; other case and dynamic processes do
    // not match.
    EXPECT_EQ(system.findProcess("P"), p);
    EXPECT_EQ(system.findProcess("p"), nullptr);
    EXPECT_EQ(system.findProcess("D(1)"), nullptr);
}

TEST(SystemTest, VisitorSeesEachStaticProcessInOrderAndTheSystemLast) {
    struct Visitor : ModelVisitor {
        void visitProcess(Process& p) override { seen.push_back(p.name); }
        void visitSystem(System&) override { seen.push_back("system"); }
        std::vector<std::string> seen;
    } visitor;
    System system;
    system.addProcess(new Process(0, "P"), false);
    system.addProcess(new Process(0, "Q"), false);
    system.addProcess(new Process(0, "D(1)"), true);
    // accept visits static processes in the order added, skips the dynamic D(1) and ends with
    // visitSystem.
    system.accept(visitor);
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"P", "Q", "system"}));
}

} // namespace
