/*
 * Tests the stage that turns one incoming symbolic state into its enabled transitions, each passed
 * downstream with that state, followed by a closing item with no edges. NamedModel labels edges so
 * that recorded items compare as strings, and Enumeration wires a model, a filter and a
 * RecordingSink, pushes one state through and checks every item before recycling the state.
 * Table-driven cases pin down emission order and committed-location rules. Further tests cover
 * broadcast combinations, reuse across systems, overflow and guard errors, who owns the state when
 * downstream throws, the multi-way CSP variant, the liveness stage, RestoreSource and two compiled
 * models.
 */
#include "engine/TransitionFilter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CompiledSystem.h"
#include "RecordingSink.h"
#include "TransitionTestModel.h"
#include "base/Exceptions.h"
#include "engine/FilterConfiguration.h"
#include "engine/CopySource.h"
#include "engine/PriorityFilter.h"
#include "engine/LivenessTransitionFilter.h"
#include "runtime/ChannelPriority.h"

namespace {

using enginetest::nameOf;

using enginetest::constant;
using enginetest::RecordingSink;
using enginetest::TransitionModel;

// Edges named for the expectations.
struct NamedModel : TransitionModel {
    using TransitionModel::TransitionModel;

    // Creates the edge through the base model and records its label under the edge pointer, so
    // texts can map recorded edges back to names.
    Edge* named(const std::string& name, Process* p, int32_t from, int32_t to, int32_t sync = 0,
                ExpressionRef integerGuard = ExpressionRef())
    {
        Edge* e = edge(p, from, to, sync, integerGuard);
        names[e] = name;
        return e;
    }

    // "a" for one edge, "(s,r)" for several.
    std::vector<std::string> texts(const std::vector<enginetest::RecordedItem>& items) const
    {
        // Edges of one item are joined in the order the item holds them, so expectations also fix
        // the order of participants. For example, edges s and r give "(s,r)", and a single edge a
        // gives "a".
        std::vector<std::string> result;
        for (const auto& item : items) {
            std::string text;
            for (Edge* e : item.edges)
                text += (text.empty() ? "" : ",") + names.at(e);
            result.push_back(item.edges.size() > 1 ? "(" + text + ")" : text);
        }
        return result;
    }

    // Labels of every edge made through named; texts uses at(), so an unlabelled edge in a
    // recorded item throws.
    std::map<const Edge*, std::string> names;
};

// Runs one state through a filter into a sink that leaves the state with its sender;
// the closing item hands the state to the test, which gives it back.
struct Enumeration {
    // Configures the filter for this model and points it at this run's sink. One filter may pass
    // through several Enumerations, each configuring it again for its own model.
    Enumeration(NamedModel& model, TransitionFilter& filter) : model(model), filter(filter)
    {
        model.configure(filter);
        filter.setSink(&sink);
    }

    std::vector<std::string> transitionsFrom(const std::vector<int32_t>& locations)
    {
        SymbolicState* state = model.state(locations);
        filter.put(state);
        // The last recorded item is the closing one. It must carry no edges and the very state
        // that was put.
        closing = sink.items.back();
        EXPECT_TRUE(closing.edges.empty()) << "the last item closes the batch";
        EXPECT_EQ(closing.state, state);
        for (const auto& item : sink.items)
            EXPECT_EQ(item.state, state) << "every item carries the incoming state itself";
        // The sink was built not to take the state with the closing item, so the test gives it
        // back to the pool once all items are checked.
        state->recycle();
        return model.texts(sink.transitions());
    }

    NamedModel& model;
    TransitionFilter& filter;
    // false: the sink leaves the state handed with the closing item to its sender.
    RecordingSink sink{false};
    enginetest::RecordedItem closing;
};

// One table row. build adds channels, processes and named edges to a fresh model, locations gives
// each process's current location in process order, and expected lists the transitions as texts
// writes them.
struct OrderCase {
    const char* behaviour;
    std::function<void(NamedModel&)> build;
    std::vector<int32_t> locations;
    std::vector<std::string> expected;
};

// Lets gtest print a failing case by its behaviour text rather than by the struct's bytes.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.behaviour; }

class EnumerationOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(EnumerationOrder, EmitsTheEnabledTransitionsInTheirOrder)
{
    NamedModel model;
    GetParam().build(model);
    model.finish();
    TransitionFilter filter;
    Enumeration run(model, filter);
    EXPECT_EQ(run.transitionsFrom(GetParam().locations), GetParam().expected);
    // One item more than the transitions: the closing item.
    EXPECT_EQ(run.sink.items.size(), GetParam().expected.size() + 1);
}

const OrderCase orderCases[] = {
    {"no enabled edge gives only the closing item",
     [](NamedModel& m) {
         Process* p = m.process("P", 2);
         // The only edge has a guard of constant 0, so nothing is enabled.
         m.named("off", p, 0, 1, 0, constant(0));
     },
     {0},
     {}},
    {"internal edges in process and edge order come before every synchronisation",
     [](NamedModel& m) {
         const int32_t a = m.channel("a");
         Process* p = m.process("P", 2);
         Process* q = m.process("Q", 2);
         Process* r = m.process("R", 2);
         m.named("s", p, 0, 1, a);
         // Internal edges come out by process, then by edge within a process (i2 before i3).
         // elsewhere leaves location 1, where R is not, and the pair (s,r) comes last although s
         // was added first.
         m.named("i1", p, 0, 1);
         m.named("r", q, 0, 1, -a);
         m.named("i2", q, 0, 1);
         m.named("i3", q, 0, 0);
         m.named("i4", r, 0, 1);
         m.named("elsewhere", r, 1, 0);
     },
     {0, 0, 0},
     {"i1", "i2", "i3", "i4", "(s,r)"}},
    {"synchronisations follow by increasing channel number, not by scan order",
     [](NamedModel& m) {
         const int32_t a = m.channel("a");
         const int32_t b = m.channel("b");
         Process* p = m.process("P", 2);
         Process* q = m.process("Q", 2);
         // The edges on b are added before those on a, yet a's pair comes first; a is the channel
         // created first.
         m.named("sb", p, 0, 1, b);
         m.named("sa", p, 0, 1, a);
         m.named("rb", q, 0, 1, -b);
         m.named("ra", q, 0, 1, -a);
     },
     {0, 0},
     {"(sa,ra)", "(sb,rb)"}},
    {"senders and receivers pair in list order",
     [](NamedModel& m) {
         const int32_t a = m.channel("a");
         Process* p = m.process("P", 2);
         Process* q = m.process("Q", 2);
         // Each sender meets each receiver, with the sender loop outermost: 2 x 2 gives four
         // pairs.
         m.named("s1", p, 0, 1, a);
         m.named("s2", p, 0, 0, a);
         m.named("r1", q, 0, 1, -a);
         m.named("r2", q, 0, 0, -a);
     },
     {0, 0},
     {"(s1,r1)", "(s1,r2)", "(s2,r1)", "(s2,r2)"}},
    {"a sender and a receiver of one process are never paired",
     [](NamedModel& m) {
         const int32_t a = m.channel("a");
         Process* p = m.process("P", 2);
         Process* q = m.process("Q", 2);
         m.named("s", p, 0, 1, a);
         // own belongs to the sending process P, so only Q's r can answer s.
         m.named("own", p, 0, 1, -a);
         m.named("r", q, 0, 1, -a);
     },
     {0, 0},
     {"(s,r)"}},
    {"a binary channel without receivers gives nothing",
     [](NamedModel& m) {
         const int32_t a = m.channel("a");
         Process* p = m.process("P", 2);
         Process* q = m.process("Q", 2);
         m.named("s", p, 0, 1, a);
         // notHere leaves location 1 while Q is at 0, so the binary send has no partner and
         // nothing comes out.
         m.named("notHere", q, 1, 0, -a);
     },
     {0, 0},
     {}},
    {"a broadcast without receivers gives the sender alone",
     [](NamedModel& m) {
         const int32_t b = m.channel("b", true);
         Process* p = m.process("P", 2);
         // Q has no edges at all, yet the broadcast send still comes out on its own.
         m.process("Q", 2);
         m.named("s", p, 0, 1, b);
     },
     {0, 0},
     {"s"}},
    {"edges whose integer guard fails or that leave other locations take no part",
     [](NamedModel& m) {
         const int32_t a = m.channel("a");
         Process* p = m.process("P", 2);
         Process* q = m.process("Q", 2);
         m.named("s", p, 0, 1, a);
         // sOff and rOff fail their constant-0 guards, and rElsewhere starts at location 1, which
         // leaves one sender and one receiver.
         m.named("sOff", p, 0, 1, a, constant(0));
         m.named("rOff", q, 0, 1, -a, constant(0));
         m.named("rElsewhere", q, 1, 0, -a);
         m.named("r", q, 0, 1, -a);
     },
     {0, 0},
     {"(s,r)"}},
};

// The behaviour text, passed through nameOf, names each instantiated case.
INSTANTIATE_TEST_SUITE_P(TransitionFilter, EnumerationOrder, ::testing::ValuesIn(orderCases),
                         [](const auto& info) { return nameOf(info.param.behaviour); });

TEST(TransitionFilter, BroadcastCombinesOneEdgePerReceivingProcessLowestProcessFastest)
{
    NamedModel model;
    const int32_t b = model.channel("b", true);
    std::vector<Process*> p;
    for (int i = 0; i < 6; ++i)
        p.push_back(model.process("P" + std::to_string(i), 2));
    model.named("s", p[0], 0, 1, b);
    model.named("t", p[0], 0, 0, b);
    // P0's own receiver never joins its own send. P2 has two receivers and P5 three, while P1, P3
    // and P4 have none and are left out rather than blocking the broadcast.
    model.named("ownReceiver", p[0], 0, 1, -b);
    model.named("a", p[2], 0, 1, -b);
    model.named("b", p[2], 0, 0, -b);
    model.named("x", p[5], 0, 1, -b);
    model.named("y", p[5], 0, 0, -b);
    model.named("z", p[5], 0, 1, -b);
    model.finish();
    TransitionFilter filter;
    Enumeration run(model, filter);

    // Receivers vary like an odometer with P2, the lowest receiving process, turning fastest: 2 x
    // 3 = 6 combinations per sender. That gives 12 in all, with every combination for s before any
    // for t.
    const std::vector<std::string> perSender = {"a,x", "b,x", "a,y", "b,y", "a,z", "b,z"};
    std::vector<std::string> expected;
    for (const char* sender : {"s", "t"})
        for (const std::string& receivers : perSender)
            expected.push_back(std::string("(") + sender + "," + receivers + ")");
    EXPECT_EQ(run.transitionsFrom({0, 0, 0, 0, 0, 0}), expected);
}

TEST(TransitionFilter, BroadcastCombinationsDependOnTheReceiversOfTheState)
{
    // The table is kept from one state to the next: a later state with fewer receivers
    // must not see the earlier state's entries.
    NamedModel model;
    const int32_t b = model.channel("b", true);
    Process* p = model.process("P", 2);
    Process* q = model.process("Q", 2);
    model.named("s", p, 0, 0, b);
    model.named("r1", q, 0, 1, -b);
    model.named("r2", q, 0, 1, -b);
    model.finish();
    TransitionFilter filter;
    Enumeration run(model, filter);
    EXPECT_EQ(run.transitionsFrom({0, 0}), (std::vector<std::string>{"(s,r1)", "(s,r2)"}));
    // Only the second state's items are compared, so the first run's records are dropped.
    run.sink.items.clear();
    // With Q at location 1 neither receiver leaves Q's location, so the broadcast sender goes
    // alone with no stale receivers from the first state.
    EXPECT_EQ(run.transitionsFrom({0, 1}), (std::vector<std::string>{"s"}));
}

// The same table shape as the enumeration order's.
using CommittedCase = OrderCase;

class CommittedRules : public ::testing::TestWithParam<CommittedCase> {};

TEST_P(CommittedRules, OnlyTransitionsWithACommittedParticipantComeOut)
{
    NamedModel model;
    GetParam().build(model);
    model.finish();
    TransitionFilter filter;
    Enumeration run(model, filter);
    // The behaviour text is repeated in the failure message.
    EXPECT_EQ(run.transitionsFrom(GetParam().locations), GetParam().expected) << GetParam().behaviour;
}

// Location 1 of every process is committed.
const CommittedCase committedCases[] = {
    {"an internal edge of a process at a non-committed location is dropped",
     [](NamedModel& m) {
         Process* p = m.process("P", 2, {1});
         Process* q = m.process("Q", 2, {1});
         // Q sits at committed location 1, so P's step from non-committed 0 is dropped while Q's
         // own step is kept.
         m.named("free", p, 0, 1);
         m.named("urgentStep", q, 1, 0);
     },
     {0, 1},
     {"urgentStep"}},
    {"a pair of non-committed processes is dropped, a pair with a committed receiver kept",
     [](NamedModel& m) {
         const int32_t a = m.channel("a");
         Process* p = m.process("P", 2, {1});
         Process* q = m.process("Q", 2, {1});
         Process* r = m.process("R", 2, {1});
         // P and Q are at 0 and R is at committed 1. (s,rq) has no committed participant and is
         // dropped, while (s,rr) is kept through R.
         m.named("s", p, 0, 1, a);
         m.named("rq", q, 0, 1, -a);
         m.named("rr", r, 1, 0, -a);
     },
     {0, 0, 1},
     {"(s,rr)"}},
    {"a pair with a committed sender is kept",
     [](NamedModel& m) {
         const int32_t a = m.channel("a");
         Process* p = m.process("P", 2, {1});
         Process* q = m.process("Q", 2, {1});
         m.named("s", p, 1, 0, a);
         m.named("r", q, 0, 1, -a);
     },
     {1, 0},
     {"(s,r)"}},
    {"a broadcast is dropped when no participant is committed",
     [](NamedModel& m) {
         const int32_t b = m.channel("b", true);
         Process* p = m.process("P", 2, {1});
         Process* q = m.process("Q", 2, {1});
         // R is committed but has no edges, while the broadcast's participants P and Q are both at
         // 0, so the broadcast is dropped.
         m.process("R", 2, {1});
         m.named("s", p, 0, 1, b);
         m.named("r", q, 0, 1, -b);
     },
     {0, 0, 1},
     {}},
    {"a broadcast is kept when a receiving process is committed",
     [](NamedModel& m) {
         const int32_t b = m.channel("b", true);
         Process* p = m.process("P", 2, {1});
         Process* q = m.process("Q", 2, {1});
         m.named("s", p, 0, 1, b);
         // Q's receiver leaves committed location 1, which keeps the whole broadcast.
         m.named("r", q, 1, 0, -b);
     },
     {0, 1},
     {"(s,r)"}},
};

INSTANTIATE_TEST_SUITE_P(TransitionFilter, CommittedRules, ::testing::ValuesIn(committedCases),
                         [](const auto& info) { return nameOf(info.param.behaviour); });

TEST(TransitionFilter, ConnectingToAnotherSystemSizesTheListsForIt)
{
    // One filter serves two models in turn, the second inside its own Enumeration after the first
    // has gone.
    TransitionFilter filter;
    {
        NamedModel small;
        const int32_t a = small.channel("a");
        Process* p = small.process("P", 2);
        Process* q = small.process("Q", 2);
        small.named("s", p, 0, 1, a);
        small.named("r", q, 0, 1, -a);
        small.finish();
        Enumeration run(small, filter);
        EXPECT_EQ(run.transitionsFrom({0, 0}), (std::vector<std::string>{"(s,r)"}));
    }
    // More processes, channels and edges per channel than the first model had.
    NamedModel large;
    large.channel("a");
    const int32_t b = large.channel("b", true);
    Process* p = large.process("P", 2);
    std::vector<std::string> expected;
    large.named("s", p, 0, 1, b);
    // Three receiving processes with one edge each give a single broadcast holding the sender and
    // all three receivers. Getting it shows the filter has adapted to the larger model.
    for (int i = 0; i < 3; ++i) {
        Process* q = large.process("Q" + std::to_string(i), 2);
        large.named("r" + std::to_string(i), q, 0, 1, -b);
    }
    large.finish();
    Enumeration run(large, filter);
    EXPECT_EQ(run.transitionsFrom({0, 0, 0, 0}), (std::vector<std::string>{"(s,r0,r1,r2)"}));
}

TEST(TransitionFilter, AnswersWhatTheClosingItemIsAnswered)
{
    NamedModel model;
    Process* p = model.process("P", 2);
    model.named("i", p, 0, 1);
    model.finish();
    TransitionFilter filter;
    model.configure(filter);
    RecordingSink sink(false);
    filter.setSink(&sink);
    SymbolicState* state = model.state({0});
    sink.onPut = [&](std::size_t index) { sink.answer = index == 0; };  // true for the transition only
    // The sink answers true for the transition and false for the closing item, and put returns
    // false, so put's result is the closing item's answer.
    EXPECT_FALSE(filter.put(state));
    ASSERT_EQ(sink.items.size(), 2u);
    // The sink does not keep the state, so the test recycles it.
    state->recycle();
}

TEST(TransitionFilter, RefusedSynchronisationValuesDropTheirEdges)
{
    struct OnlySending : TransitionFilter {
        // Keeping only positive values drops the receiving edge r (negative) and the internal edge
        // i (zero), which leaves the broadcast send alone.
        bool acceptsSync(int32_t sync) override { return sync > 0; }
    };
    NamedModel model;
    const int32_t b = model.channel("b", true);
    Process* p = model.process("P", 2);
    Process* q = model.process("Q", 2);
    model.named("i", p, 0, 1);
    model.named("s", p, 0, 1, b);
    model.named("r", q, 0, 1, -b);
    model.finish();
    OnlySending filter;
    Enumeration run(model, filter);
    EXPECT_EQ(run.transitionsFrom({0, 0}), (std::vector<std::string>{"s"}));
}

// Broadcast receivers of 33 processes with two enabled edges each: 2^33 combinations.
void buildExplosion(NamedModel& model, int32_t channel, bool multiWay)
{
    Process* sender = model.process("S", 2);
    model.named("i", sender, 0, 1);
    // In the broadcast variant S also sends. In the multi-way variant the 33 processes declare the
    // channel and use its positive value instead of receiving.
    if (!multiWay)
        model.named("s", sender, 0, 1, channel);
    for (int i = 0; i < 33; ++i) {
        Process* p = model.process("P" + std::to_string(i), 2);
        const int32_t value = multiWay ? channel : -channel;
        model.named("a" + std::to_string(i), p, 0, 1, value);
        model.named("b" + std::to_string(i), p, 0, 0, value);
        if (multiWay)
            p->addCspChannel(channel);
    }
    model.finish();
}

TEST(TransitionFilter, TooManyBroadcastCombinationsRaiseTheOverflowAndGiveTheStateBack)
{
    for (bool multiWay : {false, true}) {
        NamedModel model;
        const int32_t channel = model.channel("boom", !multiWay);
        buildExplosion(model, channel, multiWay);
        // The multi-way variant needs the CSP subclass, the broadcast one the plain filter.
        std::unique_ptr<TransitionFilter> filter(multiWay ? new CSPTransitionFilter : new TransitionFilter);
        Enumeration run(model, *filter);
        // 34 processes: S first, then the 33 receivers, all at location 0.
        SymbolicState* state = model.state(std::vector<int32_t>(34, 0));
        // Pool size before put. One more afterwards shows that the filter recycled the incoming
        // state when it threw.
        const std::size_t pooled = model.pooled();
        try {
            filter->put(state);
            ADD_FAILURE() << "no overflow, multi-way " << multiWay;
        } catch (const SuccessorException& e) {
            EXPECT_STREQ(e.what(), "$Combinatorial_explosion_caused_overflow");
            // The exception names the channel and describes the state, whose text includes S at
            // l0.
            EXPECT_EQ(e.channel(), "boom");
            EXPECT_NE(e.state().find("S.l0"), std::string::npos) << e.state();
        }
        EXPECT_EQ(model.pooled(), pooled + 1) << "multi-way " << multiWay;
        // The internal edge i had already reached the sink before the overflow was raised.
        EXPECT_EQ(model.texts(run.sink.transitions()), std::vector<std::string>{"i"});
    }
}

TEST(TransitionFilter, AGuardThatCannotBeEvaluatedIsReportedAtTheGuardWithTheStateBack)
{
    NamedModel model;
    Process* p = model.process("P", 2);
    ExpressionRef broken(new enginetest::Unevaluable);
    // The guard's source range must come back unchanged as the exception's start and end.
    broken->range = Mavo::source_range_t{40, 47};
    model.named("i", p, 0, 1);
    model.named("broken", p, 0, 1, 0, broken);
    model.finish();
    TransitionFilter filter;
    Enumeration run(model, filter);
    SymbolicState* state = model.state({0});
    const std::size_t pooled = model.pooled();
    try {
        filter.put(state);
        ADD_FAILURE() << "no evaluation error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_EQ(e.start, 40);
        EXPECT_EQ(e.end, 47);
    }
    // The filter gave the state back to the pool when the guard failed.
    EXPECT_EQ(model.pooled(), pooled + 1);
}

TEST(TransitionFilter, AnErrorDownstreamGivesTheStateBackOnlyWhileTheFilterOwnsIt)
{
    for (bool onClosing : {false, true}) {
        NamedModel model;
        Process* p = model.process("P", 2);
        model.named("i", p, 0, 1);
        model.finish();
        TransitionFilter filter;
        model.configure(filter);
        // Takes the state with the closing item, as a copy stage would.
        RecordingSink sink(onClosing);
        filter.setSink(&sink);
        // The sink throws on the transition at index 0 when onClosing is false, and on the closing
        // item at index 1 when it is true.
        sink.onPut = [&](std::size_t index) {
            if ((index == 1) == onClosing)
                throw std::runtime_error("downstream");
        };
        SymbolicState* state = model.state({0});
        const std::size_t pooled = model.pooled();
        EXPECT_THROW(filter.put(state), std::runtime_error);
        // A throw at the closing item comes after the sink took the state, so the pool is
        // unchanged. A throw at index 0 finds the state still with the filter, which recycles it.
        EXPECT_EQ(model.pooled(), onClosing ? pooled : pooled + 1) << "closing " << onClosing;
    }
}

TEST(CSPTransitionFilter, EveryDeclaringProcessTakesPartOnAMultiWayChannel)
{
    NamedModel model;
    const int32_t m = model.channel("m");
    const int32_t solo = model.channel("solo");
    Process* p = model.process("P", 2);
    Process* q = model.process("Q", 2);
    Process* r = model.process("R", 2);
    for (Process* declaring : {p, q, r})
        declaring->addCspChannel(m);
    p->addCspChannel(solo);  // declared by one process only: no multi-way channel
    model.named("p", p, 0, 1, m);
    model.named("q1", q, 0, 1, m);
    model.named("q2", q, 0, 0, m);
    model.named("r", r, 0, 1, m);
    model.named("soloSend", p, 0, 1, solo);
    model.named("receive", r, 0, 1, -m);
    model.named("internal", r, 0, 0);
    model.finish();
    CSPTransitionFilter filter;
    Enumeration run(model, filter);
    // Single-edge transitions come first in process order, then the multi-way combinations, with
    // Q's choice varying: 1 x 2 x 1 = 2.
    EXPECT_EQ(run.transitionsFrom({0, 0, 0}),
              (std::vector<std::string>{"soloSend", "receive", "internal", "(p,q1,r)", "(p,q2,r)"}));
}

TEST(CSPTransitionFilter, ADeclaringProcessWithoutAnEnabledEdgeBlocksTheChannel)
{
    NamedModel model;
    const int32_t m = model.channel("m");
    Process* p = model.process("P", 2);
    Process* q = model.process("Q", 2);
    Process* r = model.process("R", 2);
    for (Process* declaring : {p, q, r})
        declaring->addCspChannel(m);
    model.named("p", p, 0, 1, m);
    model.named("q", q, 0, 1, m);
    model.named("rOff", r, 0, 1, m, constant(0));
    model.named("rElsewhere", r, 1, 0, m);
    model.finish();
    CSPTransitionFilter filter;
    Enumeration run(model, filter);
    // At location 0 R's only m edge fails its guard, so no combination exists and nothing comes
    // out.
    EXPECT_EQ(run.transitionsFrom({0, 0, 0}), std::vector<std::string>{});
    run.sink.items.clear();
    // With R at 1 its edge rElsewhere is enabled, and the one combination appears.
    EXPECT_EQ(run.transitionsFrom({0, 0, 1}), (std::vector<std::string>{"(p,q,rElsewhere)"}));
}

TEST(CSPTransitionFilter, CommittedLocationsRestrictMultiWayAndSingleTransitions)
{
    NamedModel model;
    const int32_t m = model.channel("m");
    Process* p = model.process("P", 2, {1});
    Process* q = model.process("Q", 2, {1});
    Process* r = model.process("R", 2, {1});
    for (Process* declaring : {p, q})
        declaring->addCspChannel(m);
    model.named("p", p, 0, 1, m);
    model.named("q", q, 0, 1, m);
    model.named("qCommitted", q, 1, 0, m);
    model.named("rStep", r, 1, 0);
    model.named("pStep", p, 0, 0);
    model.finish();
    CSPTransitionFilter filter;
    Enumeration run(model, filter);
    // R committed elsewhere: neither P's step nor the pair of non-committed locations.
    EXPECT_EQ(run.transitionsFrom({0, 0, 1}), (std::vector<std::string>{"rStep"}));
    run.sink.items.clear();
    // Q is committed at 1, so its committed edge joins P's m edge. P and R at 0 have no committed
    // location, so pStep is dropped.
    EXPECT_EQ(run.transitionsFrom({0, 1, 0}), (std::vector<std::string>{"(p,qCommitted)"}));
}

TEST(TransitionFilter, RegisteredUnderBothTransitionNames)
{
    base::ObjectRef<FilterConfiguration> registry(new FilterConfiguration);
    // Both names create a plain TransitionFilter, not the CSP subclass.
    for (const char* name : {filters::TRANSITION, filters::TRANSITION_LIVENESS}) {
        std::unique_ptr<pipeline::Connectable> stage(registry->create(name));
        auto* filter = dynamic_cast<TransitionFilter*>(stage.get());
        EXPECT_NE(filter, nullptr) << name;
        EXPECT_EQ(dynamic_cast<CSPTransitionFilter*>(stage.get()), nullptr) << name;
    }
    // The priority name creates a PriorityFilter from the same registry.
    std::unique_ptr<pipeline::Connectable> priority(registry->create(filters::PRIORITY));
    EXPECT_NE(dynamic_cast<PriorityFilter*>(priority.get()), nullptr);
}

// The liveness transition stage over a model with one clock, its pool filled first so
// that the pool's size shows every state of the inner chain going back.
struct LivenessRun {
    LivenessRun(NamedModel& model, bool priorities, bool broadcast)
        : model(model), registry(new FilterConfiguration), stage(priorities, broadcast, *registry)
    {
        // finish runs here, so tests build all edges and guards before creating the run.
        model.finish();
        std::vector<SymbolicState*> warm;
        for (int i = 0; i < 16; ++i)
            warm.push_back(new SymbolicState(model.system.get()));
        for (SymbolicState* s : warm)
            s->recycle();
        stage.setSink(&sink);
        model.configure(stage);
    }

    NamedModel& model;
    base::ObjectRef<FilterConfiguration> registry;
    // The two flags go straight to the stage. The tests pass (true, false) with channel priorities
    // and (false, true) with broadcast clock guards.
    SpecialLivenessTransitionFilter stage;
    RecordingSink sink{false};
};

TEST(SpecialLivenessTransitionFilter, SurvivorsOfThePrioritiesLeaveWithTheGivenStateAndTheirConditions)
{
    NamedModel model(1);
    const int32_t a = model.channel("a");
    const int32_t b = model.channel("b");
    model.system->channelPriorities = ChannelPriorityMatrix::cleared(2);
    // A cleared 2 x 2 matrix, then one entry for b against a. sb is enabled only at x >= 5.
    ChannelPriorityMatrix(model.system->channelPriorities, 2).set(static_cast<uint32_t>(b), static_cast<uint32_t>(a));
    Process* p = model.process("P", 2);
    Process* q = model.process("Q", 2);
    model.named("sa", p, 0, 1, a);
    Edge* sb = model.named("sb", p, 0, 1, b);
    sb->guard = enginetest::clockBound(0, 1, -5);  // x >= 5
    model.named("ra", q, 0, 1, -a);
    model.named("rb", q, 0, 1, -b);
    LivenessRun run(model, true, false);

    SymbolicState* state = model.state({0, 0});
    // Caps clock 1 at 10, so the zone has points on both sides of sb's guard.
    state->zone.constrain(1, 0, dbm::rawBound(10, false));
    const std::size_t pooled = model.pooled();
    run.stage.put(state);

    EXPECT_EQ(model.texts(run.sink.transitions()), (std::vector<std::string>{"(sa,ra)", "(sb,rb)"}));
    ASSERT_EQ(run.sink.items.size(), 2u) << "the end marker stays inside";
    for (const auto& item : run.sink.items)
        EXPECT_EQ(item.state, state);
    // Only the first survivor, (sa,ra), carries a blocking condition; (sb,rb) carries none.
    EXPECT_NE(run.sink.items[0].blocking, ExpressionRef());
    EXPECT_EQ(run.sink.items[1].blocking, ExpressionRef());
    const int32_t inside[] = {0, 10};
    // The point with clock 1 at 10 is still inside, so the stage worked on copies and left the
    // given zone whole.
    EXPECT_TRUE(state->zone.containsIntPoint(inside, 2)) << "the given state is not restricted";
    // An unchanged pool means every copy the inner chain took went back.
    EXPECT_EQ(model.pooled(), pooled);
    state->recycle();
}

TEST(SpecialLivenessTransitionFilter, GuardedBroadcastReceiversSplitTransitionsOfTheGivenState)
{
    NamedModel model(1);
    const int32_t b = model.channel("b", true);
    Process* p = model.process("P", 2);
    Process* q = model.process("Q", 2);
    model.named("s", p, 0, 1, b);
    Edge* r = model.named("r", q, 0, 1, -b);
    r->guard = enginetest::clockBound(1, 0, 3);  // x <= 3
    // With broadcastClockGuards set, the receiver's guard x <= 3 splits the zone. (s,r) comes out
    // where it holds, and s alone, with a blocking condition, where it cannot.
    model.system->broadcastClockGuards = true;
    LivenessRun run(model, false, true);

    SymbolicState* state = model.state({0, 0});
    state->zone.constrain(1, 0, dbm::rawBound(10, false));
    const std::size_t pooled = model.pooled();
    run.stage.put(state);

    std::vector<std::string> texts = model.texts(run.sink.transitions());
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"(s,r)", "s"}));
    for (const auto& item : run.sink.items) {
        // None of these items is an end marker.
        EXPECT_FALSE(item.end);
        EXPECT_EQ(item.state, state);
        if (item.edges.size() == 1) {
            EXPECT_NE(item.blocking, ExpressionRef()) << "the sender alone only where the receiver cannot";
        }
    }
    EXPECT_EQ(model.pooled(), pooled);
    state->recycle();
}

TEST(RestoreSource, SwallowsTheEndMarkerAndPutsTheRememberedStateInPlaceOfTheComputedOne)
{
    NamedModel model;
    model.process("P", 1);
    model.finish();
    // Records every state the copy stage hands on, without recycling any.
    struct StateSink : pipeline::Sink<SymbolicState> {
        bool put(SymbolicState* state) override
        {
            states.push_back(state);
            return true;
        }
        std::vector<SymbolicState*> states;
    } inner;
    CopySource copy;
    copy.setSink(&inner);
    // RestoreSource is tied to the copy stage, from which it takes the remembered original state.
    RestoreSource restore(copy);
    RecordingSink outer(false);
    restore.setSink(&outer);

    SymbolicState* state = model.state({0});
    copy.put(state);
    ASSERT_EQ(inner.states.size(), 1u);
    EXPECT_NE(inner.states[0], state) << "the inner chain works on a copy";
    // A null put, the end marker, is swallowed: it answers true and nothing reaches outer.
    EXPECT_TRUE(restore.put(nullptr));
    EXPECT_TRUE(outer.items.empty());

    SymbolicState* computed = model.state({0});
    // A successor as the inner chain would produce it, holding its own computed state.
    storage::Successor item{computed, emptyTransition(), nullptr};
    const std::size_t pooled = model.pooled();
    outer.answer = false;
    // outer answers false, and restore returns that answer after swapping the state.
    EXPECT_FALSE(restore.put(&item));
    EXPECT_EQ(item.state, state);
    EXPECT_EQ(model.pooled(), pooled + 1) << "the computed state goes back";
    // The copy handed to inner and the original are both given back by the test.
    inner.states[0]->recycle();
    state->recycle();
}

} // namespace

namespace compiled {

TEST(TransitionFilter, EnumeratesACompiledModel)
{
    CompiledSystem model(R"(
        chan c;
        broadcast chan b;
        int n = 1;
        process P() {
            state A, B;
            init A;
            trans A -> B { guard n > 0; sync c!; },
                  A -> B { sync b!; },
                  A -> A { guard n > 5; };
        }
        process Q() {
            state A, B;
            init A;
            trans A -> B { sync c?; },
                  A -> B { sync b?; },
                  A -> A { };
        }
        system P, Q;
    )");
    System& system = model.system();
    // Indexes the edges by location, as the model checker's preparation does.
    system.analyseProcesses();
    TransitionFilter filter;
    // The filter reads the system from its properties, and connect runs before any put.
    filter.setProperty(storage::VERIFIER_SYSTEM, &system);
    filter.connect();
    RecordingSink sink(false);
    filter.setSink(&sink);
    SymbolicState* state = system.createInitialState();
    filter.put(state);
    std::vector<std::string> texts;
    for (const auto& item : sink.transitions()) {
        std::string text;
        for (Edge* e : item.edges)
            text += e->process->name + "." + e->syncText + ";";
        texts.push_back(text);
    }
    // Q's internal edge comes first as tau. P's internal edge fails n > 5 because n is 1. The pair
    // on c, declared first, comes before the pair on b.
    EXPECT_EQ(texts, (std::vector<std::string>{"Q.tau;", "P.c!;Q.c?;", "P.b!;Q.b?;"}));
    state->recycle();
}

} // namespace compiled

namespace compiled {

TEST(CSPTransitionFilter, EnumeratesACompiledModelWithMultiWaySynchronisation)
{
    CompiledSystem model(R"(
        chan m, n;
        process P() {
            state A, B;
            init A;
            trans A -> B { sync m; }, A -> B { sync n; };
        }
        process Q() {
            state A, B;
            init A;
            trans A -> B { sync m; }, A -> A { sync m; };
        }
        process R() {
            state A, B;
            init A;
            trans A -> B { sync m; };
        }
        system P, Q, R;
        IO P { m, n }
        IO Q { m }
        IO R { m }
    )");
    System& system = model.system();
    system.analyseProcesses();
    // The IO declarations must give the system this sync kind before the CSP filter runs.
    ASSERT_EQ(system.syncKind, 2);
    CSPTransitionFilter filter;
    filter.setProperty(storage::VERIFIER_SYSTEM, &system);
    filter.connect();
    RecordingSink sink(false);
    filter.setSink(&sink);
    SymbolicState* state = system.createInitialState();
    filter.put(state);
    std::vector<std::string> texts;
    for (const auto& item : sink.transitions()) {
        std::string text;
        for (Edge* e : item.edges)
            text += e->process->name + "." + e->target->name + ";";
        texts.push_back(text);
    }
    // n is P's alone: no multi-way channel, so its edge is a transition of its own.
    EXPECT_EQ(texts, (std::vector<std::string>{"P.B;", "P.B;Q.B;R.B;", "P.B;Q.A;R.B;"}));
    state->recycle();
}

} // namespace compiled
