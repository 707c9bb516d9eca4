/*
 * Tests ConcreteDelay, the stage that, for a concrete state, lets every process propose a delay
 * and then takes the smallest. A bounded window gives a uniform draw from the earliest enabling
 * time, an unbounded one gives the enabling time plus an exponential of the exit rate, and an
 * urgent or committed process must act now. The stage advances clocks at their rates, keeps and
 * counts down losing proposals unless the system resamples, and passes the step to its sink. A
 * goal or stop condition can cut the step and end it in the query sink. Time locks and hybrid
 * guards set the error flag and feedback. An infinite delay sets the blocked flag unless a time
 * bound lets the stage jump past it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SmcTestSystem.h"
#include "base/Exceptions.h"
#include "base/RandomGenerator.h"
#include "runtime/CannotEvaluateExpression.h"
#include "smc/ConcreteDelay.h"
#include "smc/records/CompactConcreteTrace.h"
#include "storage/ConfigurationKeys.h"

namespace {

using namespace smctest;
using storage::VERIFIER_DELTATIME;
using storage::VERIFIER_EXPRESSION;
using storage::VERIFIER_FEEDBACK;
using storage::VERIFIER_SMCCOVER;
using storage::VERIFIER_SMCDELAYVARIABLE;
using storage::VERIFIER_SMCSTOPCONDITION;
using storage::VERIFIER_SYSTEM;

constexpr double inf = std::numeric_limits<double>::infinity();

// x >= c for a real c, as a floating-point bound reaches the state.
ExpressionRef clockAtLeast(uint32_t clock, double c) {
    // Encodes x >= c as 0 - x <= -c. Inside the delay stage the state it sees narrows the window,
    // so the condition cuts the delay at the moment it becomes true.
    return lambda([=](PublicState* s) { return s->constrainDouble(0, clock, -c, false) ? 1 : 0; });
}

// The delay stage with its sinks and the driver's flags.
struct DelayChain {
    // records receives each ordinary step; query receives every step, including those cut by a
    // goal or stop condition. watchGoal is passed on to the stage.
    explicit DelayChain(TestSystem& model, bool watchGoal = false) : delay(watchGoal) {
        delay.setProperty(VERIFIER_SYSTEM, &model.system);
        delay.setProperty(VERIFIER_FEEDBACK, &feedback);
        delay.errorFlag = &error;
        delay.blockedFlag = &blocked;
        delay.stopFlag = &stop;
        delay.querySink = &query;
        delay.setSink(&records);
    }

    ConcreteDelay delay;
    RecordSink records;
    RecordingSink query;
    bool error = false;
    bool blocked = false;
    bool stop = false;
    std::string feedback;
};

struct Moments {
    double mean = 0;
    double variance = 0;
    double min = inf;
    double max = -inf;
};

// Gives the mean, the extremes and the sample variance with divisor n - 1, so at least two values
// are needed.
Moments momentsOf(const std::vector<double>& values) {
    Moments m;
    for (double v : values) {
        m.mean += v;
        m.min = std::min(m.min, v);
        m.max = std::max(m.max, v);
    }
    m.mean /= static_cast<double>(values.size());
    for (double v : values)
        m.variance += (v - m.mean) * (v - m.mean);
    m.variance /= static_cast<double>(values.size() - 1);
    return m;
}

// The delays of many first steps from the initial state, each one sampled anew.
std::vector<double> firstDelays(TestSystem& model, int count) {
    // resetRun before each put keeps a proposal remembered from the previous sample from carrying
    // into the next, so each delay is a fresh draw.
    base::RandomGenerator::setSeed(11);
    DelayChain chain(model);
    std::vector<double> delays;
    for (int k = 0; k < count; ++k) {
        auto state = model.initialState();
        chain.delay.resetRun();
        EXPECT_TRUE(chain.delay.put(state.get()));
        delays.push_back(chain.records.last.delay);
    }
    return delays;
}

TEST(ConcreteDelay, DelaysOfABoundedWindowAreUniformFromTheEarliestEnablingTime) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.at(0, 0)->invariant = constraints({upperBound(1, 4)});
    model.edge(0, 0, 1, {lowerBound(1, 1)});
    model.finish();
    const Moments m = momentsOf(firstDelays(model, 4000));
    // Uniform on [1, 4): mean 2.5, variance 0.75; margins of about five standard errors.
    EXPECT_GE(m.min, 1.0);
    EXPECT_LT(m.max, 4.0);
    EXPECT_NEAR(m.mean, 2.5, 0.07);
    EXPECT_NEAR(m.variance, 0.75, 0.06);
}

TEST(ConcreteDelay, DelaysOfAnUnboundedWindowAreTheEnablingTimePlusAnExponentialOfTheExitRate) {
    TestSystem model;
    model.process("P", {"A", "B"});
    // With no invariant the window is unbounded, so the draw is the enabling time x = 1 plus an
    // exponential with rate 2, whose mean is 1/2 and variance 1/4.
    model.at(0, 0)->expRate = real(2.0);
    model.edge(0, 0, 1, {lowerBound(1, 1)});
    model.finish();
    const Moments m = momentsOf(firstDelays(model, 4000));
    // 1 + Exp(2): mean 1.5, variance 0.25.
    EXPECT_GE(m.min, 1.0);
    EXPECT_NEAR(m.mean, 1.5, 0.04);
    EXPECT_NEAR(m.variance, 0.25, 0.04);
}

TEST(ConcreteDelay, ClocksAdvanceUnderTheirRatesAndTheStepIsRecorded) {
    TestSystem model;
    model.process("P", {"A", "B"});
    // x runs at rate 2, so x <= 4 ends the window at delay 2; y is stopped.
    model.at(0, 0)->invariant = constraints({upperBound(1, 4)});
    model.at(0, 0)->addRate(constant(1), real(2.0), 0);
    model.at(0, 0)->addRate(constant(2), real(0.0), 0);
    model.edge(0, 0, 1, {upperBound(1, 4)});
    model.finish();
    DelayChain chain(model);
    bool coverage = true;
    double delayVariable = -1;
    chain.delay.setProperty(VERIFIER_SMCCOVER, &coverage);
    chain.delay.setProperty(VERIFIER_SMCDELAYVARIABLE, &delayVariable);
    auto state = model.initialState();
    // y starts at 0.75 and runs at rate 0, so after the delay it must still be 0.75.
    state->getValuation()[2] = 0.75;
    CompactConcreteTrace trace(*state);
    chain.delay.traceRecorder = &trace;

    // The location spends d time units, so with coverage on the stage adds d to its timeSpent and
    // writes d to the delay variable.
    ASSERT_TRUE(chain.delay.put(state.get()));
    const double d = chain.records.last.delay;
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 2.0);
    EXPECT_EQ(chain.records.last.process, 0);
    EXPECT_FALSE(chain.records.last.urgent);
    EXPECT_EQ(chain.records.last.state, state.get());
    EXPECT_DOUBLE_EQ(state->getValuation()[1], 2 * d);
    EXPECT_EQ(state->getValuation()[2], 0.75);
    // The copy from before the step.
    ASSERT_NE(chain.records.last.before, nullptr);
    EXPECT_EQ(chain.records.last.before->getValuation()[1], 0.0);
    EXPECT_EQ(delayVariable, d);
    EXPECT_EQ(model.at(0, 0)->timeSpent, d);
    ASSERT_EQ(trace.runs().size(), 1u);
    EXPECT_EQ(trace.runs()[0].delay(), d);
    EXPECT_EQ(chain.query.calls, 1);
    EXPECT_EQ(chain.records.calls, 1);
}

// The zero-delay cases and the timed ones at the edges of the race.
TEST(ConcreteDelay, ZeroDelayStepsNameAProcessThatMustActNow) {
    // build adds the edges and flags of one case to the two processes P and Q.
    struct Case {
        const char* name;
        void (*build)(TestSystem&);
        int64_t process;  // -2: either of P and Q
    };
    // In order: Q is committed with an edge; P is urgent; Q sends on an urgent channel; P's
    // invariant x <= 0 is met at x = 0; both are urgent. The expected process is the one that must
    // act in each.
    const Case cases[] = {
        {"only committed processes with an enabled edge",
         [](TestSystem& m) {
             m.at(1, 0)->committed = true;
             m.edge(0, 0, 1);
             m.edge(1, 0, 1);
         },
         1},
        {"an urgent location without edge",
         [](TestSystem& m) {
             m.at(0, 0)->urgent = true;
             m.edge(1, 0, 1, {lowerBound(1, 1)});
         },
         0},
        {"an enabled urgent send",
         [](TestSystem& m) {
             const int32_t c = m.channel("go", true);
             m.edge(1, 0, 1, {}, c);
             m.at(0, 0)->invariant = constraints({upperBound(1, 5)});
             m.edge(0, 0, 1, {lowerBound(1, 1)});
         },
         1},
        {"an invariant bound reached now",
         [](TestSystem& m) {
             m.at(0, 0)->invariant = constraints({upperBound(1, 0)});
             m.edge(0, 0, 1);
             m.edge(1, 0, 1, {lowerBound(1, 1)});
         },
         0},
        {"two urgent locations",
         [](TestSystem& m) {
             m.at(0, 0)->urgent = true;
             m.at(1, 0)->urgent = true;
         },
         -2},
    };
    for (const Case& c : cases) {
        TestSystem model;
        model.process("P", {"A", "B"});
        model.process("Q", {"A", "B"});
        c.build(model);
        model.finish();
        DelayChain chain(model);
        bool seen[2] = {false, false};
        // Forty draws must each be zero-delay and urgent. Where either process may act, both must
        // be drawn at least once.
        for (int k = 0; k < 40; ++k) {
            auto state = model.initialState();
            ASSERT_TRUE(chain.delay.put(state.get())) << c.name;
            EXPECT_TRUE(chain.records.last.urgent) << c.name;
            EXPECT_EQ(state->getValuation()[1], 0.0) << c.name;
            const int64_t p = chain.records.last.process;
            ASSERT_TRUE(p == 0 || p == 1) << c.name;
            seen[p] = true;
            if (c.process >= 0) {
                EXPECT_EQ(p, c.process) << c.name;
            }
        }
        if (c.process == -2) {
            EXPECT_TRUE(seen[0] && seen[1]) << c.name;
        }
        EXPECT_FALSE(chain.error) << c.name;
    }
}

// P is committed but its only edge is disabled, and Q's enabled edge does not help because Q is
// not committed. The stage reports the whole state as time-locked and passes nothing on.
TEST(ConcreteDelay, ACommittedStateWithoutEnabledCommittedEdgeIsTimeLocked) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.process("Q", {"A", "B"});
    model.at(0, 0)->committed = true;
    model.edge(0, 0, 1, {}, 0, [](PublicState*) { return false; });
    model.edge(1, 0, 1);
    model.finish();
    DelayChain chain(model);
    auto state = model.initialState();
    EXPECT_FALSE(chain.delay.put(state.get()));
    EXPECT_TRUE(chain.error);
    EXPECT_EQ(chain.feedback, "State\n( P.A Q.A )\n[ x=0 y=0 ]\nn=0 \nis time-locked.\n");
    EXPECT_EQ(chain.records.calls, 0);
}

// The invariant x <= 4 forces a move by delay 4, but the only edge's guard is false, so the
// location itself is reported as time-locked.
TEST(ConcreteDelay, ABoundedInvariantThatNoEdgeCanLeaveIsTimeLocked) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.at(0, 0)->invariant = constraints({upperBound(1, 4)});
    model.edge(0, 0, 1, {}, 0, [](PublicState*) { return false; });
    model.finish();
    DelayChain chain(model);
    auto state = model.initialState();
    EXPECT_FALSE(chain.delay.put(state.get()));
    EXPECT_TRUE(chain.error);
    EXPECT_EQ(chain.feedback, "Location P.A\n[ x=0 y=0 ]\nn=0 \nis time-locked.\n");
}

// Both processes are enabled exactly at x = 2, where their invariants end, so both propose 2.0 and
// the tie is drawn at random. Each is expected about 100 times in 200.
TEST(ConcreteDelay, EqualProposalsAreBothInTheRaceAndOneIsDrawn) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.process("Q", {"A", "B"});
    for (uint32_t p = 0; p < 2; ++p) {
        model.at(p, 0)->invariant = constraints({upperBound(1, 2)});
        model.edge(p, 0, 1, {lowerBound(1, 2)});
    }
    model.finish();
    DelayChain chain(model);
    int drawn[2] = {0, 0};
    for (int k = 0; k < 200; ++k) {
        auto state = model.initialState();
        chain.delay.resetRun();
        ASSERT_TRUE(chain.delay.put(state.get()));
        EXPECT_EQ(chain.records.last.delay, 2.0);
        ++drawn[chain.records.last.process];
    }
    EXPECT_GT(drawn[0], 60);
    EXPECT_GT(drawn[1], 60);
}

// Neither process has an edge or invariant, so every proposal is infinite. Without a time bound
// the stage records an infinite delay and sets the blocked flag. With bound 10, y goes from 3 to
// 10 + 0.1, a delay of 7.1.
TEST(ConcreteDelay, WhenEveryProposalIsInfiniteTheRunIsBlockedUnlessATimeBoundIsSet) {
    for (int32_t timeBound : {0, 10}) {
        TestSystem model;
        model.process("P", {"A"});
        model.process("Q", {"A"});
        // x is stopped: it keeps its value also under an unbounded delay.
        model.at(0, 0)->addRate(constant(1), real(0.0), 0);
        model.finish();
        DelayChain chain(model);
        chain.delay.timeBound = timeBound;
        auto state = model.initialState();
        state->getValuation()[2] = 3.0;
        ASSERT_TRUE(chain.delay.put(state.get()));
        const int64_t p = chain.records.last.process;
        EXPECT_TRUE(p == 0 || p == 1);
        EXPECT_EQ(state->getValuation()[1], 0.0);
        if (timeBound == 0) {
            EXPECT_TRUE(chain.blocked);
            EXPECT_EQ(chain.records.last.delay, inf);
        } else {
            // To 0.1 past the bound on the last clock (y, from 3).
            EXPECT_FALSE(chain.blocked);
            EXPECT_DOUBLE_EQ(chain.records.last.delay, 7.1);
            EXPECT_DOUBLE_EQ(state->getValuation()[2], 10.1);
        }
    }
}

// With x as the bound clock at rate 4 from 2, the jump needs (10.1 - 2) / 4 = 2.025. Given no
// expression, boundClockValue reads the last clock y; given x, it reads 10.1.
TEST(ConcreteDelay, TheJumpToTheTimeBoundFollowsTheBoundClockAndItsRate) {
    TestSystem model;
    model.process("P", {"A"});
    model.at(0, 0)->addRate(constant(1), real(4.0), 0);
    model.finish();
    DelayChain chain(model);
    chain.delay.timeBound = 10;
    chain.delay.setBoundClock(constant(1));
    auto state = model.initialState();
    state->getValuation()[1] = 2.0;
    ASSERT_TRUE(chain.delay.put(state.get()));
    EXPECT_DOUBLE_EQ(chain.records.last.delay, (10.1 - 2.0) / 4.0);
    EXPECT_DOUBLE_EQ(boundClockValue(nullptr, *state), state->getValuation()[2]);
    ExpressionRef x = constant(1);
    EXPECT_DOUBLE_EQ(boundClockValue(x.get(), *state), 10.1);
}

// With a bound flag, a delay that would cross the bound stops exactly on it rather than 0.1 past,
// and the step goes only to the query sink.
TEST(ConcreteDelay, WithABoundFlagADelayPastTheTimeBoundEndsAtTheBoundWithoutTransition) {
    struct Case {
        const char* name;
        int32_t timeBound;
        bool flagged;
        bool blocked;       // P has no edge: every proposal is infinite
        double xRate;       // x is the bound clock when its rate is not 1
        double delay;
        bool atBound;
    };
    // P leaves A at x = 4 unless it is blocked; y keeps the time.
    const Case cases[] = {
        {"a delay crossing the bound", 3, true, false, 1.0, 3.0, true},
        {"a delay ending on the bound", 4, true, false, 1.0, 4.0, false},
        {"a bound clock at rate 2", 3, true, false, 2.0, 1.5, true},
        {"every proposal infinite", 3, true, true, 1.0, 3.0, true},
        {"no flag", 3, false, false, 1.0, 4.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSystem model;
        model.process("P", {"A", "B"});
        if (!c.blocked) {
            model.at(0, 0)->invariant = constraints({upperBound(1, 4)});
            model.edge(0, 0, 1, {lowerBound(1, 4)});
        }
        if (c.xRate != 1.0)
            model.at(0, 0)->addRate(constant(1), real(c.xRate), 0);
        model.finish();
        DelayChain chain(model);
        bool atBound = false;
        if (c.flagged)
            chain.delay.boundFlag = &atBound;
        chain.delay.timeBound = c.timeBound;
        if (c.xRate != 1.0)
            chain.delay.setBoundClock(constant(1));
        auto state = model.initialState();
        ASSERT_TRUE(chain.delay.put(state.get()));
        EXPECT_EQ(atBound, c.atBound);
        EXPECT_DOUBLE_EQ(state->getValuation()[2], c.delay);
        EXPECT_EQ(chain.query.calls, 1);
        EXPECT_EQ(chain.records.calls, c.atBound ? 0 : 1);
        EXPECT_FALSE(chain.blocked);
    }
}

TEST(ConcreteDelay, DiscretisedStepsWithoutWinnerMoveByTheTimeStepOrToTheNearestInvariantEnd) {
    struct Case {
        double x;
        double expected;
    };
    // From x = 0 the proposal lies in [5, 10), beyond the time step; from 9.875 the
    // invariant ends before the step would.
    for (const Case c : {Case{0.0, 0.25}, Case{9.875, 0.125}}) {
        TestSystem model;
        model.system.floatInvariants = true;
        model.process("P", {"A", "B"});
        model.at(0, 0)->invariant = constraints({upperBound(1, 10)});
        model.edge(0, 0, 1, {lowerBound(1, 11)});
        if (c.x == 0.0)
            model.edge(0, 0, 1, {lowerBound(1, 5)});
        model.finish();
        DelayChain chain(model);
        double step = 0.25;
        chain.delay.setProperty(VERIFIER_DELTATIME, &step);
        auto state = model.initialState();
        state->getValuation()[1] = c.x;
        ASSERT_TRUE(chain.delay.put(state.get()));
        EXPECT_EQ(chain.records.last.process, -1) << c.x;
        EXPECT_DOUBLE_EQ(chain.records.last.delay, c.expected) << c.x;
        // A discretised proposal is not remembered.
        EXPECT_EQ(chain.delay.rememberedBits()[0], 0) << c.x;
    }
}

TEST(ConcreteDelay, AnExitRateAtOrBelowEpsilonOrNotANumberMakesNoProposal) {
    // P's edge is always enabled and P has no invariant, so P could propose only from its exit
    // rate. With a rate of 0, 1e-17 or NaN it proposes nothing, Q wins at x = 3, and nothing is
    // remembered for P.
    for (double rate : {0.0, 1e-17, std::numeric_limits<double>::quiet_NaN()}) {
        TestSystem model;
        model.process("P", {"A", "B"});
        model.process("Q", {"A", "B"});
        model.at(0, 0)->expRate = real(rate);
        model.edge(0, 0, 1);
        model.at(1, 0)->invariant = constraints({upperBound(1, 3)});
        model.edge(1, 0, 1, {lowerBound(1, 3)});
        model.finish();
        DelayChain chain(model);
        auto state = model.initialState();
        ASSERT_TRUE(chain.delay.put(state.get()));
        EXPECT_EQ(chain.records.last.process, 1) << rate;
        EXPECT_EQ(chain.records.last.delay, 3.0) << rate;
        EXPECT_EQ(chain.delay.rememberedBits()[0], 0) << rate;
    }
}

// With no rate and no bound, a guard that x can still reach is an error. A guard that never holds
// leaves an infinite delay that only marks the run blocked.
TEST(ConcreteDelay, AnUnboundedLocationWithoutRateIsAnErrorOnlyWhenAnEdgeCanBecomeEnabled) {
    {
        TestSystem model;
        model.process("P", {"A", "B"});
        model.edge(0, 0, 1, {lowerBound(1, 2)});
        model.finish();
        DelayChain chain(model);
        auto state = model.initialState();
        try {
            chain.delay.put(state.get());
            ADD_FAILURE() << "no exception";
        } catch (const SystemException& error) {
            EXPECT_STREQ(error.what(), "Location P.A has unbounded delay but no positive rate.");
        }
    }
    {
        TestSystem model;
        model.process("P", {"A", "B"});
        model.edge(0, 0, 1, {}, 0, [](PublicState*) { return false; });
        model.finish();
        DelayChain chain(model);
        auto state = model.initialState();
        EXPECT_TRUE(chain.delay.put(state.get()));
        EXPECT_EQ(chain.records.last.delay, inf);
        EXPECT_TRUE(chain.blocked);
    }
}

TEST(ConcreteDelay, AGoalBecomingTrueInsideTheDelayCutsItAndEndsTheStepInTheQuerySink) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.at(0, 0)->invariant = constraints({upperBound(1, 4)});
    model.edge(0, 0, 1, {lowerBound(1, 4)});
    model.finish();
    for (bool answer : {true, false}) {
        // The goal x >= 1.5 becomes true inside the window [0, 4], so the delay is cut at 1.5. put
        // returns the query sink's answer, and the ordinary sink is not called.
        DelayChain chain(model, true);
        chain.query.answer = answer;
        ExpressionRef goal = clockAtLeast(1, 1.5);
        chain.delay.setProperty(VERIFIER_EXPRESSION, goal.get());
        auto state = model.initialState();
        EXPECT_EQ(chain.delay.put(state.get()), answer);
        EXPECT_EQ(state->getValuation()[1], 1.5);
        EXPECT_EQ(chain.query.calls, 1);
        EXPECT_EQ(chain.records.calls, 0);
    }
}

TEST(ConcreteDelay, AStopConditionEndsTheStepWhenItHoldsNowOrBecomesTrueInsideTheDelay) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.at(0, 0)->invariant = constraints({upperBound(1, 4)});
    model.edge(0, 0, 1, {lowerBound(1, 4)});
    model.finish();
    struct Case {
        const char* name;
        ExpressionRef stop;
        bool stopped;
        double delay;
    };
    // A condition that holds from the start still lets the full delay of 4.0 run, but the step
    // then ends in the query sink. The stop flag starts at the opposite of the expected value, so
    // the check proves the stage wrote it, false included.
    const Case cases[] = {
        {"holds now", constant(1), true, 4.0},
        {"becomes true at 2.5", clockAtLeast(1, 2.5), true, 2.5},
        {"never holds", constant(0), false, 4.0},
    };
    for (const Case& c : cases) {
        DelayChain chain(model);
        chain.stop = !c.stopped;
        chain.delay.setProperty(VERIFIER_SMCSTOPCONDITION, c.stop.get());
        auto state = model.initialState();
        EXPECT_TRUE(chain.delay.put(state.get())) << c.name;
        EXPECT_EQ(chain.stop, c.stopped) << c.name;
        EXPECT_EQ(state->getValuation()[1], c.delay) << c.name;
        EXPECT_EQ(chain.records.calls, c.stopped ? 0 : 1) << c.name;
        EXPECT_EQ(chain.query.calls, 1) << c.name;
    }
}

// The zero-delay step of an urgent location also checks the stop condition before passing the step
// on.
TEST(ConcreteDelay, AStopConditionThatHoldsEndsAZeroDelayStepToo) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.at(0, 0)->urgent = true;
    model.edge(0, 0, 1);
    model.finish();
    for (bool holds : {true, false}) {
        DelayChain chain(model);
        ExpressionRef stop = constant(holds ? 1 : 0);
        chain.delay.setProperty(VERIFIER_SMCSTOPCONDITION, stop.get());
        auto state = model.initialState();
        EXPECT_TRUE(chain.delay.put(state.get())) << holds;
        EXPECT_EQ(chain.stop, holds) << holds;
        EXPECT_EQ(chain.query.calls, 1) << holds;
        EXPECT_EQ(chain.records.calls, holds ? 0 : 1) << holds;
    }
}

// P: x <= 10, leaves from x >= 5; Q: y <= 1, leaves at y = 1 and resets y.
struct RaceFixture : ::testing::Test {
    // Q wins every step at delay 1, when y reaches 1. P's proposal, drawn in [5, 10), loses and is
    // kept.
    RaceFixture() {
        model.process("P", {"A", "B"});
        model.process("Q", {"A"});
        model.at(0, 0)->invariant = constraints({upperBound(1, 10)});
        model.edge(0, 0, 1, {lowerBound(1, 5)});
        model.at(1, 0)->invariant = constraints({upperBound(2, 1)});
        model.edge(1, 0, 0, {lowerBound(2, 1)});
        model.finish();
        state = model.initialState();
    }

    // Q's transition as the transition stage would fire it.
    void fireQ(DelayChain& chain) {
        // Clearing Q's remembered bit makes Q draw again. y is reset, but x keeps the time already
        // elapsed.
        chain.delay.rememberedBits()[1] = 0;
        state->getValuation()[2] = 0.0;
    }

    TestSystem model;
    std::unique_ptr<ConcreteState> state;
};

TEST_F(RaceFixture, ALosingProposalIsKeptAndCountedDown) {
    DelayChain chain(model);
    ASSERT_TRUE(chain.delay.put(state.get()));
    EXPECT_EQ(chain.records.last.process, 1);
    EXPECT_EQ(chain.records.last.delay, 1.0);
    // P's kept remainder is at least 5 - 1 = 4 after the first step and must fall by exactly the
    // next step of 1.
    const double kept = chain.delay.remainingDelays()[0];
    EXPECT_GE(kept, 4.0);
    EXPECT_EQ(chain.delay.rememberedBits()[0], 1);
    fireQ(chain);
    ASSERT_TRUE(chain.delay.put(state.get()));
    EXPECT_EQ(chain.records.last.process, 1);
    EXPECT_EQ(chain.delay.remainingDelays()[0], kept - 1.0);
}

TEST_F(RaceFixture, TheResampleFlagMakesEveryStepDrawAnew) {
    model.system.resample = true;
    DelayChain chain(model);
    ASSERT_TRUE(chain.delay.put(state.get()));
    const double first = chain.delay.remainingDelays()[0];
    fireQ(chain);
    ASSERT_TRUE(chain.delay.put(state.get()));
    // Equality with the counted-down value would mean P's proposal was kept and not drawn again.
    EXPECT_NE(chain.delay.remainingDelays()[0], first - 1.0);
    // Drawn from x = 2: at least 3 before the step of 1.
    EXPECT_GE(chain.delay.remainingDelays()[0], 2.0);
}

TEST_F(RaceFixture, TheSameSeedAndStageOrderGiveTheSameRun) {
    // Each call re-seeds, builds a fresh chain and resets the clocks by hand between three runs,
    // so equal seeds must give equal kept proposals. The first two values must differ, which shows
    // each run draws anew.
    auto run = [this]() {
        base::RandomGenerator::setSeed(1234);
        DelayChain chain(model);
        auto s = model.initialState();
        std::vector<double> kept;
        for (int k = 0; k < 3; ++k) {
            chain.delay.resetRun();
            EXPECT_TRUE(chain.delay.put(s.get()));
            kept.push_back(chain.delay.remainingDelays()[0]);
            s->getValuation()[1] = 0.0;
            s->getValuation()[2] = 0.0;
        }
        return kept;
    };
    const std::vector<double> first = run();
    EXPECT_EQ(run(), first);
    EXPECT_NE(first[0], first[1]);
}

TEST(ConcreteDelay, AnInvariantThatDoesNotHoldBeforeTheDelayIsABug) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.at(0, 0)->invariant = constraints({upperBound(1, 4)});
    model.edge(0, 0, 1);
    model.finish();
    DelayChain chain(model);
    auto state = model.initialState();
    // x = 5 already breaks x <= 4 before any delay, which the stage treats as an internal error
    // and not as a time lock.
    state->getValuation()[1] = 5.0;
    try {
        chain.delay.put(state.get());
        ADD_FAILURE() << "no exception";
    } catch (const Bug& error) {
        EXPECT_STREQ(error.what(), "State does not satisfy invariant");
    }
}

TEST(ConcreteDelay, AnEvaluationErrorPassesThrough) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.at(0, 0)->invariant =
        lambda([](PublicState*) -> int32_t { throw CannotEvaluateExpression("Division by zero", 3, 7); });
    model.finish();
    DelayChain chain(model);
    auto state = model.initialState();
    // The evaluation error from the invariant reaches the caller unchanged.
    EXPECT_THROW(chain.delay.put(state.get()), CannotEvaluateExpression);
    // The stage is still usable afterwards.
    model.at(0, 0)->invariant = ExpressionRef();
    state->setLocation(0, model.at(0, 1));
    EXPECT_TRUE(chain.delay.put(state.get()));
}

TEST(ConcreteDelay, AHybridGuardEnabledWithoutUrgentChannelIsReported) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.at(0, 0)->invariant = constraints({upperBound(1, 4)});
    Edge* hybrid = model.edge(0, 0, 1, {upperBound(1, 4)});
    // Marking the guard as a floating clock guard makes it a general hybrid guard. Enabled at x =
    // 0 without an urgent channel, it is reported as an error with the location in the feedback.
    hybrid->guard->floatingClockGuard = true;
    model.finish();
    DelayChain chain(model);
    auto state = model.initialState();
    EXPECT_FALSE(chain.delay.put(state.get()));
    EXPECT_TRUE(chain.error);
    EXPECT_EQ(chain.feedback,
              "Location P.A\n[ x=0 y=0 ]\nn=0 \nhas a general hybrid guard enabled without urgent channel.");

    // On an urgent channel (here a receive, which does not make the process urgent by
    // itself) the edge's process proposes no delay at all.
    TestSystem urgent;
    urgent.process("P", {"A", "B"});
    urgent.at(0, 0)->invariant = constraints({upperBound(1, 4)});
    // A negative channel number marks a receive on that channel.
    Edge* receiving = urgent.edge(0, 0, 1, {upperBound(1, 4)}, -urgent.channel("now", true));
    receiving->guard->floatingClockGuard = true;
    urgent.finish();
    DelayChain urgentChain(urgent);
    auto urgentState = urgent.initialState();
    EXPECT_TRUE(urgentChain.delay.put(urgentState.get()));
    EXPECT_EQ(urgentChain.records.last.delay, 0.0);
    EXPECT_FALSE(urgentChain.error);
}

TEST(ConcreteDelay, AProcessWaitingToReceiveOnAnUrgentChannelIsNotUrgent) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.process("Q", {"A", "B"});
    const int32_t c = model.channel("go", true);
    // P only receives on the urgent channel and is not urgent by that. Q's urgent send needs x >=
    // 2 and falls exactly when it becomes enabled, so Q wins at delay 2 with a non-urgent step.
    model.edge(0, 0, 1, {}, -c);
    model.at(1, 0)->invariant = constraints({upperBound(1, 5)});
    model.edge(1, 0, 1, {lowerBound(1, 2)}, c);
    model.finish();
    DelayChain chain(model);
    EXPECT_FALSE(chain.delay.hasEnabledUrgentEdge(model.initialState().get(), 0));
    auto state = model.initialState();
    ASSERT_TRUE(chain.delay.put(state.get()));
    EXPECT_FALSE(chain.records.last.urgent);
    EXPECT_EQ(chain.records.last.process, 1);
    // The urgent send falls at its enabling time.
    EXPECT_EQ(chain.records.last.delay, 2.0);
    EXPECT_FALSE(chain.error);
}

TEST(ConcreteDelay, EnabledEdgeTestsLookAtTheStateAsItIsNow) {
    TestSystem model;
    model.process("P", {"A", "B"});
    const int32_t c = model.channel("go", true);
    const int32_t b = model.channel("all", true, true);
    model.edge(0, 0, 1, {lowerBound(1, 2)}, c);
    model.edge(0, 1, 0, {lowerBound(1, 3)}, b);
    model.finish();
    DelayChain chain(model);
    auto state = model.initialState();
    // At x = 0 the guard x >= 2 is false, so the edge counts as neither enabled nor
    // urgent-enabled, even though it becomes enabled later.
    EXPECT_FALSE(chain.delay.hasEnabledEdge(state.get(), 0));
    EXPECT_FALSE(chain.delay.hasEnabledUrgentEdge(state.get(), 0));
    state->getValuation()[1] = 2.0;
    EXPECT_TRUE(chain.delay.hasEnabledEdge(state.get(), 0));
    EXPECT_TRUE(chain.delay.hasEnabledUrgentEdge(state.get(), 0));
    state->setLocation(0, model.at(0, 1));
    // At B the only edge needs x >= 3, so at x = 2 it is not yet enabled; raising x to 3 enables
    // it.
    EXPECT_FALSE(chain.delay.hasEnabledUrgentEdge(state.get(), 0));
    state->getValuation()[1] = 3.0;
    EXPECT_TRUE(chain.delay.hasEnabledUrgentEdge(state.get(), 0));
}

} // namespace
