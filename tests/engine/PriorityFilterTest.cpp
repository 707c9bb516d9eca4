#include "engine/PriorityFilter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "CompiledSystem.h"
#include "RecordingSink.h"
#include "TransitionTestModel.h"
#include "engine/TransitionFilter.h"
#include "runtime/ChannelPriority.h"

namespace {

using enginetest::clockBound;
using enginetest::nameOf;

using enginetest::constant;
using enginetest::RecordingSink;
using enginetest::TransitionModel;

constexpr std::size_t warmStates = 16;

// The enumeration, the priority stage and a sink that takes every state. The pool is
// filled beforehand, so every state in play comes from it: once the sink gives its
// states back, the pool holds exactly its first count again, unless a state was lost
// or given back twice.
struct PriorityModel : TransitionModel {
    explicit PriorityModel(uint32_t clocks = 0) : TransitionModel(clocks) {}

    Edge* named(const std::string& name, Process* p, int32_t sync = 0, ExpressionRef clockGuard = ExpressionRef())
    {
        Edge* e = edge(p, 0, 1, sync, ExpressionRef(), clockGuard);
        names[e] = name;
        return e;
    }

    // Bit (higher, lower) of the channel-priority matrix.
    void prefer(int32_t higher, int32_t lower)
    {
        const auto n = static_cast<uint32_t>(ChannelTable::channels.size());
        if (system->channelPriorities.empty())
            system->channelPriorities = ChannelPriorityMatrix::cleared(n);
        ChannelPriorityMatrix(system->channelPriorities, n).set(static_cast<uint32_t>(higher), static_cast<uint32_t>(lower));
    }

    // grouped: the System's priorities are a total order.
    void connect(bool grouped)
    {
        finish();
        system->priorityLevels = grouped;
        std::vector<SymbolicState*> warm;
        for (std::size_t i = 0; i < warmStates; ++i)
            warm.push_back(new SymbolicState(system.get()));
        for (SymbolicState* s : warm)
            s->recycle();
        configure(enumeration);
        configure(priorities);
        enumeration.setSink(&priorities);
        priorities.setSink(&sink);
    }

    // The source at the initial locations with the given upper bound on x1 (none: -1).
    SymbolicState* source(int32_t xAtMost = -1)
    {
        SymbolicState* s = state(std::vector<int32_t>(system->processes.size(), 0));
        if (xAtMost >= 0)
            s->zone.constrain(1, 0, dbm::rawBound(xAtMost, false));
        return s;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const auto& item : sink.transitions()) {
            std::string text;
            for (Edge* e : item.edges)
                text += (text.empty() ? "" : ",") + names.at(e);
            result.push_back(text);
        }
        return result;
    }

    bool holdsX(const SymbolicState* s, int32_t x) const
    {
        const int32_t point[] = {0, x};
        return s->zone.containsIntPoint(point, 2);
    }

    std::map<const Edge*, std::string> names;
    TransitionFilter enumeration;
    PriorityFilter priorities;
    RecordingSink sink;
};

TEST(PriorityFilter, WithoutTransitionsOnlyTheEndMarkerLeavesAndTheSourceGoesBack)
{
    PriorityModel model;
    Process* p = model.process("P", 2);
    model.edge(p, 0, 1, 0, constant(0));
    model.connect(false);
    model.enumeration.put(model.source());
    ASSERT_EQ(model.sink.items.size(), 1u);
    EXPECT_TRUE(model.sink.items[0].end);
    EXPECT_EQ(model.pooled(), warmStates);
}

struct DiscreteCase {
    const char* behaviour;
    std::function<void(PriorityModel&)> build;
    std::vector<std::string> expected;
};

void PrintTo(const DiscreteCase& c, std::ostream* out) { *out << c.behaviour; }

const DiscreteCase discreteCases[] = {
    {"a channel of higher priority suppresses the lower one",
     [](PriorityModel& m) {
         const int32_t a = m.channel("a");
         const int32_t b = m.channel("b");
         m.prefer(b, a);
         Process* p = m.process("P", 2);
         Process* q = m.process("Q", 2);
         m.named("sa", p, a);
         m.named("sb", p, b);
         m.named("ra", q, -a);
         m.named("rb", q, -b);
     },
     {"sb,rb"}},
    {"transitions neither of which takes priority both come out",
     [](PriorityModel& m) {
         const int32_t a = m.channel("a");
         Process* p = m.process("P", 2, {}, 1);
         Process* q = m.process("Q", 2, {}, 1);
         m.named("s", p, a);
         m.named("r", q, -a);
         m.named("i", q);
     },
     {"i", "s,r"}},
    {"the process of higher level wins among internal edges",
     [](PriorityModel& m) {
         m.channel("unused");
         Process* p = m.process("P", 2, {}, 1);
         Process* q = m.process("Q", 2, {}, 2);
         m.named("low", p);
         m.named("high", q);
     },
     {"high"}},
    {"a broadcast ranks by the level of its sender alone",
     [](PriorityModel& m) {
         const int32_t b = m.channel("b", true);
         Process* sender = m.process("S", 2, {}, 1);
         Process* receiver = m.process("R", 2, {}, 5);
         Process* other = m.process("O", 2, {}, 3);
         m.named("send", sender, b);
         m.named("receive", receiver, -b);
         m.named("step", other);
     },
     {"step"}},
};

class DiscretePriorities : public ::testing::TestWithParam<std::tuple<DiscreteCase, bool>> {};

TEST_P(DiscretePriorities, OnlyUndominatedTransitionsComeOutWithStatesOfTheirOwn)
{
    const auto& [testCase, grouped] = GetParam();
    PriorityModel model;
    testCase.build(model);
    model.connect(grouped);
    SymbolicState* source = model.source();
    model.enumeration.put(source);

    std::vector<std::string> texts = model.texts();
    std::vector<std::string> expected = testCase.expected;
    if (grouped) {
        // The grouped resolution sorts; among equals the order is not fixed.
        std::sort(texts.begin(), texts.end());
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(texts, expected) << testCase.behaviour;
    ASSERT_FALSE(model.sink.items.empty());
    EXPECT_TRUE(model.sink.items.back().end);
    std::set<SymbolicState*> states;
    for (const auto& item : model.sink.transitions()) {
        states.insert(item.state);
        EXPECT_EQ(item.blocking, ExpressionRef());
    }
    EXPECT_EQ(states.size(), expected.size()) << "each transition has a state of its own";
    if (!grouped && !expected.empty()) {
        EXPECT_EQ(model.sink.transitions().back().state, source) << "the last survivor takes the source itself";
    }
    model.sink.release();
    EXPECT_EQ(model.pooled(), warmStates);
}

INSTANTIATE_TEST_SUITE_P(PriorityFilter, DiscretePriorities,
                         ::testing::Combine(::testing::ValuesIn(discreteCases), ::testing::Bool()),
                         [](const auto& info) {
                             return nameOf(std::get<0>(info.param).behaviour) +
                                    (std::get<1>(info.param) ? "Grouped" : "Pairwise");
                         });

// Channel b takes priority over a; b's sender is guarded by x >= 5, a is unguarded;
// the source has x in [0, 10].
void buildClockedChannels(PriorityModel& m, ExpressionRef higherGuard)
{
    const int32_t a = m.channel("a");
    const int32_t b = m.channel("b");
    m.prefer(b, a);
    Process* p = m.process("P", 2);
    Process* q = m.process("Q", 2);
    m.named("sa", p, a);
    m.named("sb", p, b, higherGuard);
    m.named("ra", q, -a);
    m.named("rb", q, -b);
}

TEST(PriorityFilter, WithClocksTheLowerTransitionIsRestrictedToWhereTheHigherIsDisabled)
{
    for (bool grouped : {false, true}) {
        PriorityModel model(1);
        buildClockedChannels(model, clockBound(0, 1, -5));  // x >= 5
        model.connect(grouped);
        model.enumeration.put(model.source(10));

        const auto items = model.sink.transitions();
        ASSERT_EQ(items.size(), 2u) << "grouped " << grouped;
        // Arrival order pairwise (a before b); priority order when grouped.
        const auto& higher = grouped ? items[0] : items[1];
        const auto& lower = grouped ? items[1] : items[0];
        EXPECT_EQ(model.names.at(higher.edges[0]), "sb");
        EXPECT_EQ(model.names.at(lower.edges[0]), "sa");

        // The higher one keeps the whole source zone: its own guard is applied later.
        EXPECT_EQ(higher.blocking, ExpressionRef());
        EXPECT_TRUE(model.holdsX(higher.state, 0));
        EXPECT_TRUE(model.holdsX(higher.state, 10));
        // The lower one only where x < 5, and says so in its blocking condition.
        EXPECT_TRUE(model.holdsX(lower.state, 4));
        EXPECT_FALSE(model.holdsX(lower.state, 5));
        ASSERT_NE(lower.blocking, ExpressionRef());
        SymbolicState* late = model.source(10);
        late->zone.constrain(0, 1, dbm::rawBound(-6, false));  // x >= 6
        EXPECT_EQ(lower.blocking->evaluate(late), 0);
        late->recycle();

        model.sink.release();
        EXPECT_EQ(model.pooled(), warmStates);
    }
}

TEST(PriorityFilter, WithClocksAHigherTransitionEnabledEverywhereLeavesNoLowerOne)
{
    for (bool grouped : {false, true}) {
        PriorityModel model(1);
        buildClockedChannels(model, clockBound(0, 1, 0));  // x >= 0
        model.connect(grouped);
        model.enumeration.put(model.source(10));
        EXPECT_EQ(model.texts(), std::vector<std::string>{"sb,rb"}) << "grouped " << grouped;
        model.sink.release();
        EXPECT_EQ(model.pooled(), warmStates);
    }
}

TEST(PriorityFilter, GroupedWithClocksLaterGroupsCarryTheConditionsOfEveryGroupAbove)
{
    // Three levels c < b < a, guarded x >= 8 (a) and x >= 4 (b): c is left x < 4.
    PriorityModel model(1);
    const int32_t a = model.channel("a");
    const int32_t b = model.channel("b");
    const int32_t c = model.channel("c");
    model.prefer(a, b);
    model.prefer(b, c);
    model.prefer(a, c);
    Process* p = model.process("P", 2);
    Process* q = model.process("Q", 2);
    model.named("sc", p, c);
    model.named("sb", p, b, clockBound(0, 1, -4));
    model.named("sa", p, a, clockBound(0, 1, -8));
    model.named("rc", q, -c);
    model.named("rb", q, -b);
    model.named("ra", q, -a);
    model.connect(true);
    model.enumeration.put(model.source(10));

    ASSERT_EQ(model.texts(), (std::vector<std::string>{"sa,ra", "sb,rb", "sc,rc"}));
    const auto items = model.sink.transitions();
    EXPECT_EQ(items[0].blocking, ExpressionRef());
    EXPECT_TRUE(model.holdsX(items[1].state, 7));
    EXPECT_FALSE(model.holdsX(items[1].state, 8));
    EXPECT_TRUE(model.holdsX(items[2].state, 3));
    EXPECT_FALSE(model.holdsX(items[2].state, 4));
    // The condition of the lowest group holds where neither a nor b is enabled.
    ASSERT_NE(items[2].blocking, ExpressionRef());
    SymbolicState* between = model.source(10);
    between->zone.constrain(0, 1, dbm::rawBound(-5, false));
    between->zone.constrain(1, 0, dbm::rawBound(6, false));  // x in [5, 6]
    EXPECT_EQ(items[2].blocking->evaluate(between), 0);
    between->recycle();
    model.sink.release();
    EXPECT_EQ(model.pooled(), warmStates);
}

TEST(PriorityFilter, ABroadcastIsDisabledOnlyByItsSendersGuard)
{
    // The receiver's guard x <= 3 fails on part of the zone, but the broadcast still
    // takes place there (with the sender alone), so the lower step never does.
    PriorityModel model(1);
    const int32_t b = model.channel("b", true);
    Process* sender = model.process("S", 2, {}, 5);
    Process* receiver = model.process("R", 2, {}, 0);
    Process* other = model.process("O", 2, {}, 1);
    model.named("send", sender, b);
    model.named("receive", receiver, -b, clockBound(1, 0, 3));
    model.named("step", other);
    model.connect(false);
    model.enumeration.put(model.source(10));
    EXPECT_EQ(model.texts(), std::vector<std::string>{"send,receive"});
    model.sink.release();
    EXPECT_EQ(model.pooled(), warmStates);
}

TEST(PriorityFilter, AConditionThatCannotBeEvaluatedLosesNoStateAndLeavesNoBatchBehind)
{
    for (bool grouped : {false, true}) {
        PriorityModel model(1);
        ExpressionRef broken(new enginetest::Unevaluable);
        buildClockedChannels(model, broken);
        model.connect(grouped);
        EXPECT_THROW(model.enumeration.put(model.source(10)), CannotEvaluateExpression) << "grouped " << grouped;
        model.sink.release();
        EXPECT_EQ(model.pooled(), warmStates) << "grouped " << grouped;

        // The next state starts a batch of its own.
        model.sink.items.clear();
        model.names.clear();
        Process* p = model.system->processes[0];
        p->outgoing[0].clear();
        model.enumeration.connect();
        model.enumeration.put(model.source(10));
        EXPECT_EQ(model.sink.transitions().size(), 0u);
        ASSERT_EQ(model.sink.items.size(), 1u);
        EXPECT_TRUE(model.sink.items[0].end);
        model.sink.release();
        EXPECT_EQ(model.pooled(), warmStates);
    }
}

} // namespace

namespace compiled {

// The declared priorities of a compiled model reach the stage: "b" over "a", and the
// process Q over P.
TEST(PriorityFilter, FollowsTheDeclaredPrioritiesOfACompiledModel)
{
    CompiledSystem model(R"(
        clock x;
        chan a, b;
        chan priority a < b;
        process P() {
            state A, B;
            init A;
            trans A -> B { sync a!; },
                  A -> B { guard x >= 5; sync b!; },
                  A -> A { };
        }
        process Q() {
            state A, B;
            init A;
            trans A -> B { sync a?; },
                  A -> B { sync b?; },
                  A -> A { guard x > 7; };
        }
        system P < Q;
    )");
    System& system = model.system();
    system.analyseProcesses();
    ASSERT_TRUE(system.usesPriorities);
    TransitionFilter enumeration;
    PriorityFilter priorities;
    RecordingSink sink;
    for (pipeline::Connectable* stage : std::initializer_list<pipeline::Connectable*>{&enumeration, &priorities}) {
        stage->setProperty(storage::VERIFIER_SYSTEM, &system);
        stage->connect();
    }
    enumeration.setSink(&priorities);
    priorities.setSink(&sink);

    SymbolicState* state = system.createInitialState();
    state->delay();
    state->zone.constrain(1, 0, dbm::rawBound(10, false));  // x in [0, 10]
    enumeration.put(state);

    std::map<std::string, const enginetest::RecordedItem*> byText;
    const auto items = sink.transitions();
    for (const auto& item : items) {
        std::string text;
        for (Edge* e : item.edges)
            text += e->process->name + ":" + e->syncText + ";";
        byText[text] = &item;
    }
    ASSERT_EQ(byText.count("P:b!;Q:b?;"), 1u);
    ASSERT_EQ(byText.count("P:a!;Q:a?;"), 1u);
    // b's transition keeps the zone; a's is left where b's guard fails.
    const int32_t low[] = {0, 4};
    const int32_t high[] = {0, 6};
    EXPECT_TRUE(byText["P:b!;Q:b?;"]->state->zone.containsIntPoint(high, 2));
    EXPECT_TRUE(byText["P:a!;Q:a?;"]->state->zone.containsIntPoint(low, 2));
    EXPECT_FALSE(byText["P:a!;Q:a?;"]->state->zone.containsIntPoint(high, 2));
    // P's internal step ranks below every transition in which Q takes part, and the
    // pair on a is enabled everywhere; Q's own step ranks with the pairs.
    EXPECT_EQ(byText.count("P:tau;"), 0u);
    EXPECT_EQ(byText.count("Q:tau;"), 1u);
    EXPECT_EQ(items.size(), 3u);
}

} // namespace compiled
