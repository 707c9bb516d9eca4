/*
 * Tests the waiting stack's last-in, first-out handling of successor items, each holding a state,
 * a null-terminated transition array and an optional blocking condition. The fixture takes three
 * states from a list test model and builds three one-edge transition arrays. The tests put items
 * in, then check that they come out in reverse order. They also check that transitions come back
 * as the stack's own interned copy, that the stack holds its own reference to each condition, that
 * items with no edge are accepted but dropped, and how the "Load" statistic, clear and reuse
 * behave.
 */
#include "storage/WaitingStack.h"

#include "ListTestModel.h"
#include "base/Exceptions.h"
#include "pipeline/StatisticsCollector.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Expression.h"
#include "storage/ConfigurationKeys.h"

#include <gtest/gtest.h>

#include <vector>

using namespace storage;

namespace {

// Edges are used by address only here: the stack interns the arrays.
Edge* fakeEdge(uintptr_t n) { return reinterpret_cast<Edge*>(n * 16); }

struct StackFixture {
    StackFixture()
    {
        for (uintptr_t i = 0; i < 3; ++i) {
            // i + 1 keeps every fake edge non-null, because fakeEdge(0) would read as the
            // terminator; for example the third array holds address 3 * 16 = 48.
            transitions[i][0] = fakeEdge(i + 1);
            // The null entry ends each transition array, and the tests check that it survives
            // interning.
            transitions[i][1] = nullptr;
        }
        for (SymbolicState*& s : states)
            s = model.state(0, 0, {{0, 1}});
    }
    ~StackFixture()
    {
        // The destructor body runs before the members are destroyed, so each state is recycled
        // while the model that made it is still alive.
        for (SymbolicState* s : states)
            s->recycle();
    }
    listtest::ListModel model;
    WaitingStack stack;
    Edge* transitions[3][2];
    SymbolicState* states[3];
};

TEST(WaitingStackTest, ItemsComeOutInReverseOrderWithTheirConditions)
{
    StackFixture f;
    ExpressionRef condition(new Constant(1));
    for (int i = 0; i < 3; ++i) {
        // Only the middle item carries the condition, so the order and reference checks can tell
        // it apart from the null conditions around it.
        Successor item{f.states[i], f.transitions[i], i == 1 ? condition.get() : nullptr};
        EXPECT_TRUE(f.stack.put(&item));
    }
    // The stack keeps its own reference to the condition.
    const int32_t before = condition->refCount();
    EXPECT_EQ(f.stack.size(), 3);
    for (int i = 2; i >= 0; --i) {
        Successor out{};
        ASSERT_TRUE(f.stack.get(&out));
        EXPECT_EQ(out.state, f.states[i]);
        ASSERT_NE(out.transition, nullptr);
        EXPECT_EQ(out.transition[0], fakeEdge(static_cast<uintptr_t>(i) + 1));
        EXPECT_EQ(out.transition[1], nullptr);
        // Interned: not the caller's buffer.
        EXPECT_NE(out.transition, f.transitions[i]);
        EXPECT_EQ(out.blocking, i == 1 ? condition.get() : nullptr);
    }
    // Popping the middle item gives up the stack's own reference, so the count falls by exactly
    // one from the value measured after the puts.
    EXPECT_EQ(condition->refCount(), before - 1);
    Successor untouched{f.states[0], nullptr, nullptr};
    // A get on the empty stack returns false and must leave the output item as it was.
    EXPECT_FALSE(f.stack.get(&untouched));
    EXPECT_EQ(untouched.state, f.states[0]);
}

TEST(WaitingStackTest, ItemsWithoutTransitionAreNotStored)
{
    StackFixture f;
    Edge* empty[1] = {nullptr};
    // The closing item has a transition array whose first entry is already the terminator, so it
    // carries no edge.
    Successor closing{f.states[0], empty, nullptr};
    Successor bare{f.states[1], nullptr, nullptr};
    EXPECT_TRUE(f.stack.put(&closing));
    EXPECT_TRUE(f.stack.put(&bare));
    EXPECT_TRUE(f.stack.put(nullptr));
    // All three puts report success, yet none of them is stored.
    EXPECT_EQ(f.stack.size(), 0);
    Successor out{};
    EXPECT_FALSE(f.stack.get(&out));
}

TEST(WaitingStackTest, LoadStatisticAndClear)
{
    StackFixture f;
    base::ObjectRef<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    // Attaching the collector makes the stack register its statistics, and the test finds "Load"
    // under id 2 in the "Waiting stack" group.
    f.stack.setProperty(VERIFIER_STATISTICS, static_cast<StatisticsCollector*>(collector.get()));
    const StatisticsDescription* load = collector->lookup("Load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->id, 2);
    EXPECT_EQ(load->group, "Waiting stack");
    ExpressionRef condition(new Constant(1));
    const int32_t before = condition->refCount();
    for (int i = 0; i < 2; ++i) {
        Successor item{f.states[i], f.transitions[i], condition.get()};
        f.stack.put(&item);
    }
    // Load counts the items currently stored: two puts give 2.
    EXPECT_EQ(f.stack.getStatistic(2), 2);
    f.stack.clear();
    EXPECT_EQ(f.stack.getStatistic(2), 0);
    // Clear drops the stack's references to both conditions, so the count returns to its value
    // before the puts.
    EXPECT_EQ(condition->refCount(), before);
    try {
        // Id 1 is not registered by the stack, so asking for it throws Bug with this message.
        f.stack.getStatistic(1);
        FAIL() << "no exception";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Unknown statistics ID");
    }
    // Usable again after clear.
    Successor item{f.states[2], f.transitions[2], nullptr};
    f.stack.put(&item);
    Successor out{};
    ASSERT_TRUE(f.stack.get(&out));
    EXPECT_EQ(out.state, f.states[2]);
}

} // namespace
