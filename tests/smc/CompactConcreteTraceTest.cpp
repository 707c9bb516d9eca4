/*
 * Tests CompactConcreteTrace, which records a random run as a copy of its initial state plus a
 * list of runs. Each run is either a delay or an interned edge set, with a repetition count, and
 * equal steps in a row join into one run. Writing the trace replays the run from the initial
 * state: it advances clocks at the rates of the current locations and applies each transition's
 * update. The tests cover joining, the count limit checked through raw words, replay arithmetic
 * and snapping, the current-state copy, the reserved run list, and the job taking ownership of a
 * trace.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "SmcTestSystem.h"
#include "engine/AbstractJob.h"
#include "smc/records/CompactConcreteTrace.h"

namespace {

using namespace smctest;

// NaN never compares equal to itself, so NaN delays must never join a run.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// P: A -> B (n := n + 5), B -> A.
struct TraceFixture : ::testing::Test {
    TraceFixture() {
        model.process("P", {"A", "B"});
        forth = model.edge(0, 0, 1);
        StateVariable* n = model.n;
        // The update adds 5 to n and returns 1 when setValue accepts the new value, 0 otherwise;
        // its text "n += 5" shows up in the written transitions.
        forth->setUpdate(lambda([n](PublicState* s) { return n->setValue(s, n->getValue(s) + 5) ? 1 : 0; }),
                         "n += 5");
        back = model.edge(0, 1, 0);
        model.finish();
        state = model.initialState();
    }

    // Serialises the trace to a string with the console serializer, which is the form compared in
    // the writing tests.
    std::string written(const CompactConcreteTrace& trace) {
        std::ostringstream out;
        ConsoleSerializer serializer;
        trace.write(out, serializer);
        return out.str();
    }

    TestSystem model;
    Edge* forth = nullptr;
    Edge* back = nullptr;
    std::unique_ptr<ConcreteState> state;
};

struct RunShape {
    bool delay;
    uint64_t repetitions;
    bool operator==(const RunShape&) const = default;
};

// Reduces each run to its kind and repetition count so whole traces can be compared with ==.
std::vector<RunShape> runsOf(const CompactConcreteTrace& trace) {
    std::vector<RunShape> runs;
    for (const RunEntry& entry : trace.runs())
        runs.push_back({entry.isDelay(), entry.repetitions()});
    return runs;
}

TEST_F(TraceFixture, EqualStepsInARowJoinIntoOneRun) {
    Edge* forthOnly[] = {forth, nullptr};
    // A step is a delay (>= 0 or NaN) or, written as -1, the transition forth.
    struct Case {
        const char* name;
        std::vector<double> steps;
        std::vector<RunShape> runs;
        int32_t transitions;
    };
    const Case cases[] = {
        {"no steps", {}, {}, 0},
        {"first delay of an empty trace", {0.5}, {{true, 1}}, 0},
        {"equal delays", {0.5, 0.5, 0.5}, {{true, 3}}, 0},
        {"a transition twice", {-1, -1}, {{false, 2}}, 2},
        {"delay, transition, delay", {0.5, -1, 0.5}, {{true, 1}, {false, 1}, {true, 1}}, 1},
        {"different delays", {0.5, 0.25}, {{true, 1}, {true, 1}}, 0},
        {"NaN delays never join", {0.5, nan, nan}, {{true, 1}, {true, 1}, {true, 1}}, 0},
    };
    // Every case starts a fresh trace from the same initial state. Because no run reaches its
    // count limit, transitionCount (the sum of repetitions) equals transitionsAdded (the calls to
    // addTransition).
    for (const Case& c : cases) {
        CompactConcreteTrace trace(*state);
        for (double step : c.steps) {
            if (step == -1)
                trace.addTransition(forthOnly);
            else
                trace.addDelay(step);
        }
        EXPECT_EQ(runsOf(trace), c.runs) << c.name;
        EXPECT_EQ(trace.transitionCount(), c.transitions) << c.name;
        EXPECT_EQ(trace.transitionsAdded(), c.transitions) << c.name;
    }
}

// The two-edge set {forth, back} is one transition. The three sets all differ, so none of them
// join, even though forthOnly's edge also appears in both.
TEST_F(TraceFixture, ATransitionOfSeveralEdgesCountsOnceAndDifferentTransitionsDoNotJoin) {
    Edge* forthOnly[] = {forth, nullptr};
    Edge* backOnly[] = {back, nullptr};
    Edge* both[] = {forth, back, nullptr};
    CompactConcreteTrace trace(*state);
    trace.addTransition(both);
    trace.addTransition(forthOnly);
    trace.addTransition(backOnly);
    EXPECT_EQ(runsOf(trace), (std::vector<RunShape>{{false, 1}, {false, 1}, {false, 1}}));
    EXPECT_EQ(trace.transitionCount(), 3);
    // Stored interned: the run holds the set's copy, not the caller's array.
    EXPECT_EQ(trace.runs()[1].transition(), EdgeVector::intern(forthOnly).get());
}

// appendRun places runs built from raw words. The delay word holds the bit pattern of 0.5, so it
// matches the next addDelay, and the transition word holds the interned pointer. The first run is
// already at its limit, so the equal delay starts a new run. The second run's count word rises by
// one to 0x7FFFFFFFFFFFFFFF on the first equal transition, and the next one starts a fresh run
// whose word is 1.
TEST_F(TraceFixture, ARunStopsAtItsCountLimitAndTheNextEqualStepStartsANewOne) {
    uint64_t halfBits;
    const double half = 0.5;
    std::memcpy(&halfBits, &half, sizeof halfBits);
    Edge* forthOnly[] = {forth, nullptr};
    const auto interned = reinterpret_cast<uint64_t>(EdgeVector::intern(forthOnly).get());

    CompactConcreteTrace trace(*state);
    trace.appendRun(RunEntry::fromWords(0xFFFFFFFFFFFFFFFFull, halfBits));
    trace.addDelay(0.5);
    trace.appendRun(RunEntry::fromWords(0x7FFFFFFFFFFFFFFEull, interned));
    trace.addTransition(forthOnly);
    trace.addTransition(forthOnly);
    ASSERT_EQ(trace.runs().size(), 4u);
    EXPECT_EQ(trace.runs()[0].countWord(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(trace.runs()[1].countWord(), 0x8000000000000001ull);
    EXPECT_EQ(trace.runs()[2].countWord(), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(trace.runs()[3].countWord(), 1u);
    // The sum is beyond int32: the count stops at its largest value.
    EXPECT_EQ(trace.transitionCount(), INT32_MAX);
    // Only the two addTransition calls count as added; the appended runs do not.
    EXPECT_EQ(trace.transitionsAdded(), 2);
}

TEST_F(TraceFixture, TheConsoleFormReplaysTheRunFromItsInitialState) {
    Edge* forthOnly[] = {forth, nullptr};
    CompactConcreteTrace trace(*state);
    trace.addDelay(0.5);
    trace.addDelay(0.5);
    trace.addTransition(forthOnly);
    trace.addTransition(forthOnly);
    // The two equal delays form one run of two, yet each is written as its own delay line,
    // followed by one state with x = 0.5 + 0.5 = 1. Each transition is followed by the state it
    // reached, so n goes 0, 5, 10.
    EXPECT_EQ(written(trace),
              "state\n( P.A ) n=0 \n[ x=0 y=0 ]\n\n"
              "delay 0.5\n\ndelay 0.5\n\n"
              "state\n( P.A ) n=0 \n[ x=1 y=1 ]\n\n"
              "transition\nP.A->P.B { , tau, n += 5 }\n\n"
              "state\n( P.B ) n=5 \n[ x=1 y=1 ]\n\n"
              "transition\nP.A->P.B { , tau, n += 5 }\n\n"
              "state\n( P.B ) n=10 \n[ x=1 y=1 ]\n\n");
    // Writing changes nothing: the second writing is the first.
    EXPECT_EQ(written(trace), written(trace));
    // The replay works on a copy, so the stored initial valuation stays at 0.
    EXPECT_EQ(trace.initialState().getValuation()[1], 0.0);
}

TEST_F(TraceFixture, AnEmptyTraceWritesOnlyItsInitialState) {
    CompactConcreteTrace trace(*state);
    EXPECT_EQ(written(trace), "state\n( P.A ) n=0 \n[ x=0 y=0 ]\n\n");
    EXPECT_EQ(trace.transitionCount(), 0);
}

// advance adds delay times rate to each clock; a result within 1e-10 of a whole number is set to
// it. For example 0 + 2.9999999999999 gives 3, and -3 + 1e-11 gives -3, while 2.5 stays as it is.
// The same rates vector is reused across the cases.
TEST_F(TraceFixture, ReplayedClocksWithinATenBillionthOfAWholeNumberSnapToIt) {
    struct Case {
        double start;
        double delay;
        double replayed;
    };
    const Case cases[] = {
        {0.0, 2.9999999999999, 3.0},
        {0.0, 1e-11, 0.0},
        {0.0, 0.5, 0.5},
        {0.0, 2.5, 2.5},         // a half is not near a whole number
        {5e9, 0.5, 5e9 + 0.5},   // beyond the int range: no integer conversion
        {5e9, 1e-11, 5e9},
        {-3.0, 1e-11, -3.0},
    };
    std::vector<double> rates;
    for (const Case& c : cases) {
        ConcreteState replayed(*state);
        replayed.getValuation()[1] = c.start;
        CompactConcreteTrace::advance(replayed, c.delay, rates);
        EXPECT_EQ(replayed.getValuation()[1], c.replayed) << c.start << " + " << c.delay;
    }
}

// At rate 2 for x and 0 for y, a delay of 1.5 replays to x = 3 and y = 0.
TEST_F(TraceFixture, TheReplayRunsClocksAtTheRatesOfTheCurrentLocations) {
    model.at(0, 0)->addRate(constant(1), real(2.0), 0);
    model.at(0, 0)->addRate(constant(2), real(0.0), 0);
    CompactConcreteTrace trace(*state);
    trace.addDelay(1.5);
    const std::string text = written(trace);
    EXPECT_NE(text.find("[ x=3 y=0 ]"), std::string::npos) << text;
}

// The spawned process's location sets x's rate to 3. After a 2.0 delay x is 2 * 3 = 6, while y
// keeps the default rate 1 and reaches 2. ensureProcessSlots gives the state a slot for process 1
// before that location is set.
TEST(CompactConcreteTrace, TheReplayTakesTheRatesOfSpawnedProcesses) {
    TestSystem model;
    model.process("P", {"A"});
    model.finish();
    // A spawned instance whose location runs x at rate 3.
    auto* spawned = new Process(1, "S");
    model.system.addProcess(spawned, true);
    Location* running = model.system.locations.create(spawned->index, 0, "RunShape", false, false, false);
    spawned->setLocation(0, running);
    running->addRate(constant(1), real(3.0), 0);
    auto state = model.initialState();
    state->ensureProcessSlots(1);
    state->setLocation(1, running);

    CompactConcreteTrace trace(*state);
    trace.addDelay(2.0);
    std::vector<double> rates;
    ConcreteState replayed(*state);
    CompactConcreteTrace::advance(replayed, 2.0, rates);
    EXPECT_EQ(replayed.getValuation()[1], 6.0);
    EXPECT_EQ(replayed.getValuation()[2], 2.0);
}

// setCurrentState stores a copy: changing the source afterwards to 7 leaves 4 in the trace until
// the next call replaces it.
TEST_F(TraceFixture, TheCurrentStateIsACopyReplacedByTheNextOne) {
    CompactConcreteTrace trace(*state);
    EXPECT_EQ(trace.currentState(), nullptr);
    state->getValuation()[1] = 4.0;
    trace.setCurrentState(*state);
    state->getValuation()[1] = 7.0;
    ASSERT_NE(trace.currentState(), nullptr);
    EXPECT_EQ(trace.currentState()->getValuation()[1], 4.0);
    trace.setCurrentState(*state);
    EXPECT_EQ(trace.currentState()->getValuation()[1], 7.0);
}

TEST_F(TraceFixture, TheRunListHasItsRoomFromTheStart) {
    CompactConcreteTrace trace(*state);
    EXPECT_GE(trace.runs().capacity(), CompactConcreteTrace::reservedRuns);
}

// A job with no-op hooks that is used only to hold a trace.
class WitnessJob : public AbstractJob {
public:
    WitnessJob() : AbstractJob(PropertyEntry()) {}
    void resetStatisticsCache() override {}
    void progress() override {}
    void reportError(const std::string&) override {}
};

// setConcreteTrace takes the unique_ptr by reference and moves out of it, so the caller's pointer
// becomes null and the job owns the trace.
TEST_F(TraceFixture, TheJobTakesTheWitnessRunAndDropsTheOneItHeld) {
    WitnessJob job;
    EXPECT_EQ(job.getConcreteTrace(), nullptr);
    auto first = std::make_unique<CompactConcreteTrace>(*state);
    first->addDelay(1.0);
    CompactConcreteTrace* kept = first.get();
    job.setConcreteTrace(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(job.getConcreteTrace(), kept);
    // The second replaces the first, which the job destroys (the leak checker would
    // see it otherwise).
    auto second = std::make_unique<CompactConcreteTrace>(*state);
    kept = second.get();
    job.setConcreteTrace(second);
    EXPECT_EQ(job.getConcreteTrace(), kept);
    // Zero runs shows the held trace is the second, which had no delay added.
    EXPECT_EQ(job.getConcreteTrace()->runs().size(), 0u);
}

} // namespace
