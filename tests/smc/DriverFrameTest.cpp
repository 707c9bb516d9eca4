// The frame that the statistical drivers share, seen through a driver built on it
// with stages that record what reaches them, and its query sinks.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "runtime/ConcreteState.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "smc/QuerySinks.h"
#include "smc/StatisticalDriver.h"

namespace {

using namespace storage;

// Shared log that each recording stage appends its name to when it receives the feedback key, so
// the order of entries is the order in which the driver forwarded that one key to its stages.
struct Journal {
    std::vector<std::string> entries;
};

// Delay stage that logs "delay" on the feedback key and then passes every key, that one included,
// on to ConcreteDelay, so it still behaves as the stage it stands for.
class RecordingDelay : public ConcreteDelay {
public:
    explicit RecordingDelay(Journal& journal) : ConcreteDelay(true), journal(journal) {}
    void setProperty(const char* key, void* value) override {
        // Keys are compared as pointers, not as text, so only the VERIFIER_FEEDBACK constant
        // itself adds an entry; a different string with the same characters would not.
        if (key == VERIFIER_FEEDBACK)
            journal.entries.push_back("delay");
        ConcreteDelay::setProperty(key, value);
    }
    // A reference, so the journal must outlive the stage; each test declares the journal before
    // the driver that owns the stages.
    Journal& journal;
};

// Transition stage that logs "transition" on the feedback key and forwards every key to
// ConcreteTrans.
class RecordingTrans : public ConcreteTrans {
public:
    explicit RecordingTrans(Journal& journal) : journal(journal) {}
    void setProperty(const char* key, void* value) override {
        if (key == VERIFIER_FEEDBACK)
            journal.entries.push_back("transition");
        ConcreteTrans::setProperty(key, value);
    }
    Journal& journal;
};

// Query stage that logs "query" on the feedback key and also counts every state offered to it
// before ConcreteQuery judges it, which shows how often a run consults the goal.
class RecordingQuery : public ConcreteQuery {
public:
    explicit RecordingQuery(Journal& journal) : journal(journal) {}
    void setProperty(const char* key, void* value) override {
        if (key == VERIFIER_FEEDBACK)
            journal.entries.push_back("query");
        ConcreteQuery::setProperty(key, value);
    }
    bool put(ConcreteState* state) override {
        // The offer is counted before the base judges it, so an offer that ends the run is counted
        // too.
        ++offers;
        return ConcreteQuery::put(state);
    }
    Journal& journal;
    int offers = 0;
};

// Progress stage that logs "progress" on the feedback key and forwards every key to the job
// progress filter.
class RecordingProgress : public JobProgressFilter<ConcreteState> {
public:
    explicit RecordingProgress(Journal& journal) : journal(journal) {}
    void setProperty(const char* key, void* value) override {
        if (key == VERIFIER_FEEDBACK)
            journal.entries.push_back("progress");
        JobProgressFilter<ConcreteState>::setProperty(key, value);
    }
    Journal& journal;
};

// A driver of a fixed number of runs on the frame alone: counts the runs that reach
// the goal.
class ProbeDriver : public StatisticalDriver {
public:
    // The driver keeps its own pointer to the query stage so that put can wire the run flags into
    // it. The stages are registered as delay, transition, query and progress, and the first test
    // shows that keys then reach them in the reverse order.
    explicit ProbeDriver(Journal& journal) {
        query = new RecordingQuery(journal);
        registerStages(new RecordingDelay(journal), new RecordingTrans(journal), query,
                       new RecordingProgress(journal));
    }
    void setProperty(const char* key, void* value) override {
        // The frame gets each key first. Only a key it declines that is also the job is read here,
        // and takeJob fills clock. Every key, taken or not, is then forwarded to the stages.
        if (!takeFrameKey(key, value) && key == VERIFIER_JOB)
            takeJob(static_cast<AbstractJob*>(value), &clock);
        forwardProperty(key, value);
    }
    // Makes up to runs simulations from the initial state. It stops early on a stop request or
    // when performRun returns false. Each finished run adds one to done, adds one to reached if
    // the query raised goalReached, and appends its step count to steps.
    bool put(ConcreteState* initial) override {
        startQuery();
        bool runDone = false, goalReached = false;
        // The query stage writes through these pointers into locals of this call, so the flags
        // must stay alive for the whole loop and be cleared before each run.
        query->runDone = &runDone;
        query->goalReached = &goalReached;
        RunRules rules;
        for (int run = 0; run < runs && !stopRequested; ++run) {
            runDone = goalReached = false;
            ConcreteState& state = beginRun(*initial, rules);
            // A false result ends the loop without counting the run in progress.
            if (!performRun(state, runDone, rules))
                break;
            reached += goalReached;
            ++done;
            steps.push_back(stepCount);
        }
        // The tests read this count back as feedback text such as "(5 runs) ".
        writeRunCount(done);
        noteRunOutcome();
        // The verdict only reports whether a simulation error occurred, not whether the goal was
        // reached. It is also given to the sink because runWith checks that the sink and the
        // return value agree.
        bool verdict = !simulationError;
        if (sink != nullptr)
            sink->put(&verdict);
        return verdict;
    }
    RecordingQuery* query;
    ExpressionRef clock;
    // Five runs, matching the run count written into the tests' queries.
    int runs = 5;
    int done = 0;
    int reached = 0;
    std::vector<int32_t> steps;
};

// The invariant x <= 1 forces P out of A by time 1, and B's guard and invariant make the move to C
// happen exactly at time 2. C has no outgoing transition, so a run reaches C after exactly two
// transitions.
const char* twoStepModel = R"(
clock x;
process P() {
  state A { x <= 1 }, B { x <= 2 }, C;
  init A;
  trans A -> B { }, B -> C { guard x >= 2; };
}
system P;
)";

// Setting one key shows the forwarding order: the stage registered last is the first to receive
// it.
TEST(DriverFrame, KeysReachTheStagesNewestFirst) {
    Journal journal;
    ProbeDriver driver(journal);
    std::string feedback;
    driver.setProperty(VERIFIER_FEEDBACK, &feedback);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"progress", "query", "transition", "delay"}));
}

// For the bounds 0, 1, 2 and 5, each run takes min(bound, 2) steps because P stops in C after two.
// Only bounds of 2 or more let all five runs reach C; bound 1 stops every run in B.
TEST(DriverFrame, StepBoundsEndRunsAfterThatManyTransitions) {
    smctest::DriverFixture f(twoStepModel);
    for (int32_t bound : {0, 1, 2, 5}) {
        SCOPED_TRACE(bound);
        Journal journal;
        ProbeDriver driver(journal);
        auto job = f.job("Pr[#<=" + std::to_string(bound) + ";5](<> P.C)");
        f.run(driver, *job);
        ASSERT_EQ(driver.done, 5);
        for (int32_t steps : driver.steps)
            EXPECT_EQ(steps, std::min(bound, 2));
        EXPECT_EQ(driver.reached, bound >= 2 ? 5 : 0);
        EXPECT_EQ(f.feedback, "(5 runs) ");
    }
}

// P.A holds in the initial state, so each run ends at its first offer: five offers for five runs
// and zero steps each, although the time bound of 10 is far away.
TEST(DriverFrame, TheQuerySinkJudgesTheInitialStateAndEveryStep) {
    smctest::DriverFixture f(twoStepModel);
    Journal journal;
    ProbeDriver driver(journal);
    auto initially = f.job("Pr[<=10;5](<> P.A)");
    f.run(driver, *initially);
    EXPECT_EQ(driver.reached, 5);
    // Offered once per run, before any step.
    EXPECT_EQ(driver.query->offers, 5);
    for (int32_t steps : driver.steps)
        EXPECT_EQ(steps, 0);
}

// A run ends only once time has passed its bound, not when time equals it. With bound 3 the step
// to time 4 is still taken and counted, so every run records 4 steps. Nothing leads to C, so no
// run reaches it.
TEST(DriverFrame, ARunStepsUntilTimeHasPassedItsBound) {
    // Every step lets exactly one time unit pass.
    smctest::DriverFixture f(R"(
clock x;
process P() {
  state A { x <= 1 }, C;
  init A;
  trans A -> A { guard x >= 1; assign x = 0; };
}
system P;
)");
    Journal journal;
    ProbeDriver driver(journal);
    // At time 3 the bound still holds; the step to time 4 passes it.
    auto job = f.job("Pr[<=3;5](<> P.C)");
    f.run(driver, *job);
    EXPECT_EQ(driver.reached, 0);
    ASSERT_EQ(driver.steps.size(), 5u);
    for (int32_t steps : driver.steps)
        EXPECT_EQ(steps, 4);
}

// A fresh value holds NaN in last. One put of the initial state sets last, minimum and maximum all
// to d's initial 2.5, which is the contribution of a run that ends before its first step.
TEST(ConcreteValue, ARunEndingBeforeItsFirstStepHasTheInitialValueThrice) {
    smctest::DriverFixture f(R"(
clock x;
double d = 2.5;
process P() { state A; init A; }
system P;
)");
    ConcreteValue value;
    EXPECT_TRUE(std::isnan(value.last));
    value.expression = f.model.compiler().compileExpression(f.model.parse("d"), true);
    std::unique_ptr<ConcreteState> initial(f.system().createInitialConcreteState());
    EXPECT_TRUE(value.put(initial.get()));
    EXPECT_EQ(value.last, 2.5);
    EXPECT_EQ(value.minimum, 2.5);
    EXPECT_EQ(value.maximum, 2.5);

    // A clock is read from the valuation by its index.
    ConcreteValue clock;
    clock.isClock = true;
    clock.expression = f.model.compiler().compileExpression(f.model.parse("x"), false);
    // Writing 4.0 and then 1.0 into the clock's slot shows that last follows the newest put while
    // minimum and maximum keep the extremes, 1.0 and 4.0.
    initial->getValuation()[1] = 4.0;
    clock.put(initial.get());
    initial->getValuation()[1] = 1.0;
    clock.put(initial.get());
    EXPECT_EQ(clock.last, 1.0);
    EXPECT_EQ(clock.minimum, 1.0);
    EXPECT_EQ(clock.maximum, 4.0);
    // reset brings last back to NaN, as in a fresh value.
    clock.reset();
    EXPECT_TRUE(std::isnan(clock.last));
}

// With the goal P.B, the initial state in A is rejected and neither flag changes. After the
// expression is replaced with P.A, the same state is accepted and both runDone and goalReached are
// raised together. The dummy sink accepts the state.
TEST(QuerySinks, TheQueryRaisesBothFlagsOnlyWhenTheGoalHolds) {
    smctest::DriverFixture f(twoStepModel);
    ConcreteQuery query;
    bool done = false, reached = false;
    query.runDone = &done;
    query.goalReached = &reached;
    ExpressionRef goal = f.model.compiler().compilePredicate(f.model.parse("P.B"), ExpressionRef());
    query.setProperty(VERIFIER_EXPRESSION, goal.get());
    std::unique_ptr<ConcreteState> initial(f.system().createInitialConcreteState());
    EXPECT_FALSE(query.put(initial.get()));
    EXPECT_FALSE(done);
    EXPECT_FALSE(reached);
    ExpressionRef start = f.model.compiler().compilePredicate(f.model.parse("P.A"), ExpressionRef());
    // The expression can be replaced after construction, and the next put judges by the newest
    // one.
    query.setProperty(VERIFIER_EXPRESSION, start.get());
    EXPECT_TRUE(query.put(initial.get()));
    EXPECT_TRUE(done);
    EXPECT_TRUE(reached);
    SMCDummySink dummy;
    EXPECT_TRUE(dummy.put(initial.get()));
}

} // namespace
