/*
 * Tests the waiting orders that makeStateOrder builds for kinds 0, 1 and 2, as first-in-first-out,
 * last-in-first-out and priority orders, and tests PriorityOrder, QueueOrder and StackOrder
 * directly. Each item is a char pushed together with a state pointer. That pointer is really a
 * PrioritySlot, and only the function set under VERIFIER_PRIORITYFUNCTION reads it. drain() pops
 * until pop() returns false, so the result is the whole order in sequence. Other settings, such as
 * VERIFIER_RANDOMISE, go through setProperty as well.
 */
#include "storage/WaitingOrder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

using namespace storage;

namespace {

// Orders never look inside the state: the priority function alone reads it. Here a
// "state" is a slot holding its priority, so the orders are tested apart from states.
struct alignas(alignof(std::max_align_t)) PrioritySlot {
    int32_t priority;
};

// The alignment attribute on PrioritySlot gives the slot the strictest fundamental alignment, so
// its address is suitably aligned for the cast.
SymbolicState* stateOf(PrioritySlot& slot)
{
    return reinterpret_cast<SymbolicState*>(&slot);
}

int32_t priorityOf(SymbolicState* state)
{
    return reinterpret_cast<PrioritySlot*>(state)->priority;
}

std::vector<char> drain(StateOrder<char>& order)
{
    std::vector<char> out;
    char item;
    while (order.pop(item))
        out.push_back(item);
    return out;
}

void pushAll(StateOrder<char>& order, const std::vector<std::pair<char, int32_t>>& items)
{
    for (auto [item, priority] : items) {
        // The slot dies at the end of each iteration, so its priority can only be read while
        // push() runs.
        PrioritySlot slot{priority};
        order.push(stateOf(slot), item);
    }
}

} // namespace

TEST(WaitingOrder, EachKindHandsOutItsItemsInItsOrder)
{
    struct Case {
        int32_t kind;
        std::vector<std::pair<char, int32_t>> pushes;
        std::vector<char> pops;
    };
    const Case cases[] = {
        {0, {{'a', 0}, {'b', 0}, {'c', 0}}, {'a', 'b', 'c'}},
        {1, {{'a', 0}, {'b', 0}, {'c', 0}}, {'c', 'b', 'a'}},
        // Ascending priority, newest first among equals.
        {2, {{'a', 5}, {'b', 3}, {'c', 5}, {'d', 3}}, {'d', 'b', 'c', 'a'}},
        {2, {{'a', -7}, {'b', 1 << 30}, {'c', -(1 << 30)}}, {'c', 'a', 'b'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<StateOrder<char>> order(makeStateOrder<char>(c.kind));
        ASSERT_NE(order, nullptr);
        int32_t (*function)(SymbolicState*) = priorityOf;
        order->setProperty(VERIFIER_PRIORITYFUNCTION, keyValueOf(function));
        pushAll(*order, c.pushes);
        EXPECT_EQ(order->size(), static_cast<int64_t>(c.pushes.size()));
        EXPECT_EQ(drain(*order), c.pops);
        EXPECT_EQ(order->size(), 0);
    }
}

TEST(WaitingOrder, AnUnknownKindMakesNoOrder)
{
    // Only 0, 1 and 2 name a kind.
    for (int32_t kind : {-1, 3, 5})
        EXPECT_EQ(makeStateOrder<char>(kind), nullptr) << kind;
}

TEST(WaitingOrder, PopOnAnEmptyOrderLeavesTheOutParameterAlone)
{
    for (int32_t kind : {0, 1, 2}) {
        std::unique_ptr<StateOrder<char>> order(makeStateOrder<char>(kind));
        order->setProperty(VERIFIER_PRIORITYFUNCTION, keyValueOf(priorityOf));
        char out = 'x';
        EXPECT_FALSE(order->pop(out));
        EXPECT_EQ(out, 'x');
        pushAll(*order, {{'a', 1}});
        EXPECT_TRUE(order->pop(out));
        EXPECT_FALSE(order->pop(out));
        EXPECT_EQ(out, 'a');
    }
}

TEST(WaitingOrder, APriorityEmptiedAndFilledAgainStartsAFreshBucket)
{
    PriorityOrder<char> order;
    order.setProperty(VERIFIER_PRIORITYFUNCTION, keyValueOf(priorityOf));
    pushAll(order, {{'a', 2}, {'b', 4}});
    char out = 0;
    // Popping 'a' empties priority 2 while 'b' is still waiting at 4.
    ASSERT_TRUE(order.pop(out));
    EXPECT_EQ(out, 'a');
    pushAll(order, {{'c', 2}, {'d', 2}, {'e', 1}});
    // e has the lowest priority (1). Then priority 2 holds only the new c and d, newest first, and
    // b at 4 comes last.
    EXPECT_EQ(drain(order), (std::vector<char>{'e', 'd', 'c', 'b'}));
}

TEST(WaitingOrder, RandomiseFollowsTheParityOfTheSeededGenerator)
{
    // The expected order is worked out from the same seeded generator: an even draw
    // puts the item at the front of its priority, an odd one at the back.
    std::srand(12345);
    std::deque<char> expected;
    const char items[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    for (char item : items) {
        // One draw per push, in the same order the order itself will draw.
        if ((std::rand() & 1) != 0)
            expected.push_back(item);
        else
            expected.push_front(item);
    }

    PriorityOrder<char> order;
    order.setProperty(VERIFIER_PRIORITYFUNCTION, keyValueOf(priorityOf));
    int on = 1;
    order.setProperty(VERIFIER_RANDOMISE, &on);
    // Reseeding replays the same draws, on the assumption that the order calls rand() once per
    // push and nothing else calls it in between.
    std::srand(12345);
    for (char item : items)
        pushAll(order, {{item, 0}});
    EXPECT_EQ(drain(order), std::vector<char>(expected.begin(), expected.end()));

    // A null value switches it off again: newest first, whatever the generator says.
    order.setProperty(VERIFIER_RANDOMISE, nullptr);
    pushAll(order, {{'a', 0}, {'b', 0}, {'c', 0}, {'d', 0}});
    EXPECT_EQ(drain(order), (std::vector<char>{'d', 'c', 'b', 'a'}));
}

TEST(WaitingOrder, AKeyWithEqualTextAtAnotherAddressIsIgnored)
{
    PriorityOrder<char> order;
    order.setProperty(VERIFIER_PRIORITYFUNCTION, keyValueOf(priorityOf));
    char sameText[] = "verifier:RANDOMISE";
    int on = 1;
    // The key is the same text at a different address, so the setting is ignored and the order
    // stays newest first.
    order.setProperty(sameText, &on);
    std::srand(1);
    pushAll(order, {{'a', 0}, {'b', 0}, {'c', 0}, {'d', 0}, {'e', 0}, {'f', 0}});
    EXPECT_EQ(drain(order), (std::vector<char>{'f', 'e', 'd', 'c', 'b', 'a'}));
}

TEST(WaitingOrder, ACloneIsEmptyOfTheSameKindWithoutSettings)
{
    PriorityOrder<char> order;
    order.setProperty(VERIFIER_PRIORITYFUNCTION, keyValueOf(priorityOf));
    pushAll(order, {{'a', 3}});
    std::unique_ptr<StateOrder<char>> clone(order.clone());
    EXPECT_EQ(clone->size(), 0);
    ASSERT_NE(dynamic_cast<PriorityOrder<char>*>(clone.get()), nullptr);
    // No priority function came with it: every item has the same priority.
    pushAll(*clone, {{'x', 9}, {'y', 1}});
    // Without a priority function, 'x' (9) and 'y' (1) come out newest first, not by their
    // priorities.
    EXPECT_EQ(drain(*clone), (std::vector<char>{'y', 'x'}));

    QueueOrder<char> queue;
    std::unique_ptr<StateOrder<char>> queueClone(queue.clone());
    EXPECT_NE(dynamic_cast<QueueOrder<char>*>(queueClone.get()), nullptr);
    StackOrder<char> stack;
    std::unique_ptr<StateOrder<char>> stackClone(stack.clone());
    EXPECT_NE(dynamic_cast<StackOrder<char>*>(stackClone.get()), nullptr);
}

TEST(WaitingOrder, OnlyThePriorityOrderLooksAtStates)
{
    // Queue and stack orders never read states, so their priority slots are never read.
    EXPECT_FALSE(QueueOrder<char>().usesState());
    EXPECT_FALSE(StackOrder<char>().usesState());
    EXPECT_TRUE(PriorityOrder<char>().usesState());
}
