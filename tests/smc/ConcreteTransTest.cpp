/*
 * Tests the stage that fires one transition of a simulated timed system, alone and behind the
 * delay stage. Given a state and an acting process, the stage picks one enabled edge: uniformly
 * among plain edges, or by weight within a branch group. A channel send also moves every enabled
 * receiver in the other processes. The stage then updates the state in place and hands it to the
 * next sink. On input nondeterminism, a time-lock or a broken invariant it instead sets the error
 * flag and writes a description to the feedback string. TransChain wires the stage to a recording
 * sink, and RunChain puts the delay stage in front so that whole steps run; fixed seeds keep the
 * draw counts reproducible.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "SmcTestSystem.h"
#include "base/RandomGenerator.h"
#include "runtime/CannotEvaluateExpression.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "smc/records/CompactConcreteTrace.h"
#include "storage/ConfigurationKeys.h"

namespace {

using namespace smctest;
using storage::VERIFIER_FEEDBACK;
using storage::VERIFIER_SMCCOVER;
using storage::VERIFIER_SYSTEM;

// The transition stage with the driver's flags and a recording query sink.
struct TransChain {
    // The system, feedback string and driver pointers are all set before connect(). Afterwards
    // bits is filled with one entry per process, all 1; the stage clears a process's entry when it
    // forgets that process's proposal.
    explicit TransChain(TestSystem& model) {
        trans.setProperty(VERIFIER_SYSTEM, &model.system);
        trans.setProperty(VERIFIER_FEEDBACK, &feedback);
        trans.errorFlag = &error;
        trans.stepCounter = &steps;
        trans.delayBits = &bits;
        trans.setSink(&query);
        trans.connect();
        bits.assign(model.processes.size(), 1);
    }

    // Builds the successor record that names the state to change in place, the acting process (-1
    // for none) and whether the step took zero delay. It returns put's result, which the tests
    // expect to be false whenever the error flag is set.
    bool step(ConcreteState* state, int64_t process, bool urgent = false) {
        ConcreteSuccessor record;
        record.state = state;
        record.process = process;
        record.urgent = urgent;
        return trans.put(&record);
    }

    ConcreteTrans trans;
    // Counts how often the stage passed a state on, and returns the answer the tests configure.
    RecordingSink query;
    std::vector<uint8_t> bits;
    // Stays 0 until a transition actually fires.
    int32_t steps = 0;
    bool error = false;
    std::string feedback;
};

// How often each location of process 0 is reached from its initial location.
std::vector<int> targetCounts(TestSystem& model, int draws, int64_t process = 0) {
    // Reseeding makes every call replay the same random sequence. A fresh initial state per draw
    // means each draw starts from location 0, and the counts are indexed by process 0's local
    // location index.
    base::RandomGenerator::setSeed(5);
    TransChain chain(model);
    std::vector<int> counts(model.processes[0]->locations.size(), 0);
    for (int k = 0; k < draws; ++k) {
        auto state = model.initialState();
        EXPECT_TRUE(chain.step(state.get(), process));
        ++counts[static_cast<std::size_t>(state->getLocation(0)->localIndex)];
    }
    return counts;
}

TEST(ConcreteTrans, TwoEnabledInternalEdgesAreDrawnAboutEquallyOften) {
    TestSystem model;
    model.process("P", {"A", "B", "C"});
    model.edge(0, 0, 1);
    model.edge(0, 0, 2);
    model.finish();
    // Both edges leave A with no guard, so every one of the 2000 draws must land on B or C.
    const std::vector<int> counts = targetCounts(model, 2000);
    // Binomial(2000, 1/2): standard deviation about 22.
    EXPECT_NEAR(counts[1], 1000, 110);
    EXPECT_EQ(counts[1] + counts[2], 2000);
}

TEST(ConcreteTrans, ABranchPointIsResolvedByItsWeights) {
    TestSystem model;
    model.process("P", {"A", "B", "C"});
    Edge* light = model.edge(0, 0, 1);
    Edge* heavy = model.edge(0, 0, 2);
    // A shared branch group makes the two edges one branch point. With weights 1 and 3, C is
    // chosen with probability 3/4, so about 3000 of 4000.
    light->branchGroup = heavy->branchGroup = 1;
    light->probability = constant(1);
    heavy->probability = constant(3);
    model.finish();
    const std::vector<int> counts = targetCounts(model, 4000);
    // Binomial(4000, 3/4): standard deviation about 27.
    EXPECT_NEAR(counts[2], 3000, 140);
    EXPECT_EQ(counts[1] + counts[2], 4000);
}

TEST(ConcreteTrans, ABranchPointWithoutWeightIsNoCandidate) {
    // Weights 0 and 0, or a sum below 0, leave nothing to draw by.
    for (const auto& [other, weight] : {std::pair{true, 0}, std::pair{false, 0}, std::pair{false, -2}}) {
        TestSystem model;
        model.process("P", {"A", "B", "C", "D"});
        Edge* first = model.edge(0, 0, 1);
        Edge* second = model.edge(0, 0, 2);
        first->branchGroup = second->branchGroup = 4;
        first->probability = constant(weight);
        second->probability = constant(weight == 0 ? 0 : 1);
        if (other)
            model.edge(0, 0, 3);
        model.finish();
        TransChain chain(model);
        for (int k = 0; k < 20; ++k) {
            auto state = model.initialState();
            ASSERT_TRUE(chain.step(state.get(), 0));
            EXPECT_EQ(state->getLocation(0), other ? model.at(0, 3) : model.at(0, 0));
        }
        // Each of the 20 steps still passed the state downstream. After them, a zero-delay step
        // with nothing to fire is reported as a time-lock.
        if (!other) {
            // As if no edge were enabled: passed on unchanged, the proposal forgotten.
            EXPECT_EQ(chain.query.calls, 20);
            EXPECT_EQ(chain.bits[0], 0);
            auto state = model.initialState();
            EXPECT_FALSE(chain.step(state.get(), 0, true));
            EXPECT_TRUE(chain.error);
        }
    }
}

// P sends on c; Q and R may receive.
struct SyncFixture : ::testing::Test {
    // A positive channel id marks a send and its negation a receive. ownReceive lets P receive on
    // the channel it sends on.
    SyncFixture() {
        model.process("P", {"A", "B"});
        model.process("Q", {"A", "B", "C"});
        model.process("R", {"A", "B"});
        c = model.channel("c");
        send = model.edge(0, 0, 1, {}, c);
        ownReceive = model.edge(0, 0, 0, {}, -c);
        receiveQ = model.edge(1, 0, 1, {}, -c);
        receiveR = model.edge(2, 0, 1, {}, -c);
    }

    TestSystem model;
    int32_t c = 0;
    Edge* send = nullptr;
    Edge* ownReceive = nullptr;
    Edge* receiveQ = nullptr;
    Edge* receiveR = nullptr;
};

TEST_F(SyncFixture, EveryEnabledReceiverJoinsTheSendInSlotOrder) {
    model.finish();
    TransChain chain(model);
    auto state = model.initialState();
    // The trace records each fired transition as a null-terminated edge array: the send first,
    // then the receivers by process. P's own receive is not in it because P is the sender.
    CompactConcreteTrace trace(*state);
    chain.trans.traceRecorder = &trace;
    ASSERT_TRUE(chain.step(state.get(), 0));
    EXPECT_EQ(state->getLocation(0), model.at(0, 1));
    EXPECT_EQ(state->getLocation(1), model.at(1, 1));
    EXPECT_EQ(state->getLocation(2), model.at(2, 1));
    ASSERT_EQ(trace.runs().size(), 1u);
    Edge* const* taken = trace.runs()[0].transition();
    EXPECT_EQ(taken[0], send);
    EXPECT_EQ(taken[1], receiveQ);
    EXPECT_EQ(taken[2], receiveR);
    EXPECT_EQ(taken[3], nullptr);
    // Every participant forgets its proposal; the step is counted.
    EXPECT_EQ(chain.bits, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(chain.steps, 1);
}

TEST_F(SyncFixture, AReceiverWhoseClockGuardFailsNowDoesNotJoin) {
    // Clock x is 0 in the initial state, so R's guard x >= 2 fails and only Q joins.
    receiveR->setGuard(byteCodeGuard({lowerBound(1, 2)}), constraints({lowerBound(1, 2)}), "x >= 2");
    model.finish();
    TransChain chain(model);
    auto state = model.initialState();
    ASSERT_TRUE(chain.step(state.get(), 0));
    EXPECT_EQ(state->getLocation(1), model.at(1, 1));
    EXPECT_EQ(state->getLocation(2), model.at(2, 0));
}

TEST_F(SyncFixture, TwoEnabledReceiversInOneProcessViolateInputDeterminism) {
    // Q now has two enabled receives from A on c, to B and to C. The stage reports the location
    // and passes nothing on.
    model.edge(1, 0, 2, {}, -c);
    model.finish();
    TransChain chain(model);
    auto state = model.initialState();
    EXPECT_FALSE(chain.step(state.get(), 0));
    EXPECT_TRUE(chain.error);
    EXPECT_EQ(chain.feedback, "Location Q.A\n[ x=0 y=0 ]\nn=0 \nviolates input determinism.");
    EXPECT_EQ(chain.query.calls, 0);
}

TEST(ConcreteTrans, ASendWithoutReceiverFiresAlone) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.process("Q", {"A", "B"});
    const int32_t c = model.channel("c");
    model.edge(0, 0, 1, {}, c);
    // Q's receive guard is always false, so P's send fires without a partner and the state goes
    // downstream once.
    model.edge(1, 0, 1, {}, -c, [](PublicState*) { return false; });
    model.finish();
    TransChain chain(model);
    auto state = model.initialState();
    ASSERT_TRUE(chain.step(state.get(), 0));
    EXPECT_EQ(state->getLocation(0), model.at(0, 1));
    EXPECT_EQ(state->getLocation(1), model.at(1, 0));
    EXPECT_EQ(chain.query.calls, 1);
}

TEST(ConcreteTrans, WithoutEnabledEdgeATimedStepPassesTheStateOnAndAZeroDelayStepIsTimeLocked) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.process("Q", {"A", "B"});
    // P's only edge needs x >= 5 while x is 0. The state is passed on unchanged, only P's bit is
    // cleared, and no step is counted.
    model.edge(0, 0, 1, {lowerBound(1, 5)});
    model.finish();
    TransChain chain(model);
    auto state = model.initialState();
    ASSERT_TRUE(chain.step(state.get(), 0));
    EXPECT_EQ(state->getLocation(0), model.at(0, 0));
    EXPECT_EQ(chain.query.calls, 1);
    EXPECT_EQ(chain.bits, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(chain.steps, 0);

    // A zero-delay step for Q, which has no edge at all, is a time-lock. The sink is not called a
    // second time.
    EXPECT_FALSE(chain.step(state.get(), 1, true));
    EXPECT_TRUE(chain.error);
    EXPECT_EQ(chain.feedback, "State\n( P.A Q.A )\n[ x=0 y=0 ]\nn=0 \nis time-locked.\n");
    EXPECT_EQ(chain.query.calls, 1);
}

TEST(ConcreteTrans, ATransitionIntoABrokenInvariantIsReportedWithTheStateItMade) {
    TestSystem model;
    model.process("P", {"A", "B"});
    // B's invariant is x <= 1, and x is set to 2 below, so entering B breaks it.
    model.at(0, 1)->invariant = constraints({upperBound(1, 1)});
    Edge* edge = model.edge(0, 0, 1);
    StateVariable* n = model.n;
    edge->setUpdate(lambda([n](PublicState* s) { return n->setValue(s, 7) ? 1 : 0; }), "n = 7");
    model.finish();
    TransChain chain(model);
    auto state = model.initialState();
    state->getValuation()[1] = 2.0;
    EXPECT_FALSE(chain.step(state.get(), 0));
    EXPECT_TRUE(chain.error);
    EXPECT_EQ(chain.feedback,
              "Location P.B\n[ x=2 y=0 ]\nn=7 \nviolates model sanity with transition\nP.A->P.B { , tau, n = 7 }\n");
    // The failed step leaves the updated state in place, at location B with n = 7, and the
    // feedback describes that state.
    EXPECT_EQ(state->getLocation(0), model.at(0, 1));
    EXPECT_EQ(model.n->getValue(state.get()), 7);
    EXPECT_EQ(chain.query.calls, 0);
}

TEST(ConcreteTrans, NoActingProcessFiresNothing) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.edge(0, 0, 1);
    model.finish();
    TransChain chain(model);
    // The sink would answer false, yet the step succeeds, because with process -1 the stage
    // neither fires an edge nor calls the sink.
    chain.query.answer = false;
    auto state = model.initialState();
    EXPECT_TRUE(chain.step(state.get(), -1));
    EXPECT_EQ(state->getLocation(0), model.at(0, 0));
    EXPECT_EQ(chain.query.calls, 0);
}

TEST(ConcreteTrans, CoverageCountsEdgeVisitsAndLocationEntries) {
    TestSystem model;
    model.process("P", {"A", "B"});
    Edge* edge = model.edge(0, 0, 1);
    model.finish();
    TransChain chain(model);
    bool coverage = true;
    // The coverage flag is set after connect(); the three steps below each increment the edge's
    // visit count and B's entry count.
    chain.trans.setProperty(VERIFIER_SMCCOVER, &coverage);
    for (int k = 0; k < 3; ++k) {
        auto state = model.initialState();
        ASSERT_TRUE(chain.step(state.get(), 0));
    }
    EXPECT_EQ(edge->visitCount, 3u);
    EXPECT_EQ(model.at(0, 1)->enteredCount, 3u);
}

TEST(ConcreteTrans, AnEvaluationErrorOfAGuardPassesThrough) {
    TestSystem model;
    model.process("P", {"A", "B"});
    // The guard throws while it is being evaluated, and the exception is expected to leave put
    // unhandled.
    model.edge(0, 0, 1, {}, 0, [](PublicState*) -> bool { throw CannotEvaluateExpression("Index out of range", 1, 2); });
    model.finish();
    TransChain chain(model);
    auto state = model.initialState();
    EXPECT_THROW(chain.step(state.get(), 0), CannotEvaluateExpression);
}

// Whole steps: the delay stage feeding the transition stage.
struct RunChain {
    // Both stages share one error flag and one feedback string. The transition stage reads and
    // clears the delay stage's remembered bits instead of a vector of its own. Data flows from
    // delay to trans to query.
    explicit RunChain(TestSystem& model) : delay(false) {
        delay.setProperty(VERIFIER_SYSTEM, &model.system);
        delay.setProperty(VERIFIER_FEEDBACK, &feedback);
        trans.setProperty(VERIFIER_SYSTEM, &model.system);
        trans.setProperty(VERIFIER_FEEDBACK, &feedback);
        delay.errorFlag = trans.errorFlag = &error;
        delay.blockedFlag = &blocked;
        trans.delayBits = &delay.rememberedBits();
        delay.setSink(&trans);
        trans.setSink(&query);
        trans.connect();
    }

    ConcreteDelay delay;
    ConcreteTrans trans;
    RecordingSink query;
    bool error = false;
    bool blocked = false;
    std::string feedback;
};

TEST(RandomRun, AnEdgeIsTakenOnlyWhileItsClockGuardHolds) {
    TestSystem model;
    model.process("P", {"Start", "Hit", "Miss"});
    // Start's invariant x <= 10 bounds the delay. Hit needs x <= 3 and Miss needs x > 3 (strict),
    // so every run must leave Start.
    model.at(0, 0)->invariant = constraints({upperBound(1, 10)});
    model.edge(0, 0, 1, {upperBound(1, 3)});
    model.edge(0, 0, 2, {lowerBound(1, 3, true)});
    model.finish();
    base::RandomGenerator::setSeed(2024);
    RunChain chain(model);
    const int runs = 3000;
    int hits = 0;
    for (int k = 0; k < runs; ++k) {
        auto state = model.initialState();
        // Clears the delay stage's per-run memory so that each run starts fresh.
        chain.delay.resetRun();
        ASSERT_TRUE(chain.delay.put(state.get()));
        const double x = state->getValuation()[1];
        const Location* reached = state->getLocation(0);
        ASSERT_NE(reached, model.at(0, 0)) << x;
        // The guard of the edge taken held at the moment it was taken.
        if (reached == model.at(0, 1)) {
            ++hits;
            EXPECT_LE(x, 3.0);
        } else {
            EXPECT_GT(x, 3.0);
        }
    }
    // The delay is uniform on [0, 10): Binomial(3000, 0.3), standard deviation 25.
    EXPECT_NEAR(hits, 900, 125);
    EXPECT_FALSE(chain.error);
}

TEST(RandomRun, AProcessWaitingToReceiveOnAnUrgentChannelIsJoinedWhenTheSendComes) {
    TestSystem model;
    model.process("P", {"A", "B"});
    model.process("Q", {"A", "B"});
    // The second argument makes the channel urgent. P waits to receive on it, and Q sends once x
    // >= 2, which its invariant x <= 5 allows.
    const int32_t c = model.channel("go", true);
    model.edge(0, 0, 1, {}, -c);
    model.at(1, 0)->invariant = constraints({upperBound(1, 5)});
    model.edge(1, 0, 1, {lowerBound(1, 2)}, c);
    model.finish();
    RunChain chain(model);
    auto state = model.initialState();
    ASSERT_TRUE(chain.delay.put(state.get()));
    EXPECT_FALSE(chain.error);
    // The run must stop at exactly x = 2, where Q's send guard first holds, and both processes
    // must move together.
    EXPECT_EQ(state->getValuation()[1], 2.0);
    EXPECT_EQ(state->getLocation(0), model.at(0, 1));
    EXPECT_EQ(state->getLocation(1), model.at(1, 1));
}

TEST(RandomRun, AnUrgentLocationWithoutEnabledEdgeEndsTheRunTimeLocked) {
    TestSystem model;
    model.process("P", {"A"});
    // An urgent location with no outgoing edges lets no time pass and offers nothing to fire, so
    // the delay stage's put fails with a time-lock report.
    model.at(0, 0)->urgent = true;
    model.finish();
    RunChain chain(model);
    auto state = model.initialState();
    EXPECT_FALSE(chain.delay.put(state.get()));
    EXPECT_TRUE(chain.error);
    EXPECT_EQ(chain.feedback, "State\n( P.A )\n[ x=0 y=0 ]\nn=0 \nis time-locked.\n");
}

} // namespace
