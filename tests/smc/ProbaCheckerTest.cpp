// The probability driver on small compiled models: the frame's run loop, flags and
// keys, the sequential test, the estimate with its interval and histogram, witness
// runs, the probability log and the refusals of its settings.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "DriverFixture.h"
#include "SmcTestModels.h"
#include "base/Exceptions.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/Location.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "smc/ProbaChecker.h"
#include "smc/QuerySinks.h"
#include "smc/StatisticalDriver.h"

namespace {

using smctest::DriverFixture;
using smctest::DriverSettings;
using smctest::StoppingJob;
using smctest::exactModel;
using smctest::timeLockModel;
using smctest::uniformModel;
using smctest::zenoModel;
using namespace storage;

// Each query gets a fresh driver from this helper; the tests reassign `driver` before every new
// job, so run and success counts never carry over from an earlier query.
std::unique_ptr<ProbaChecker> checker() { return std::make_unique<ProbaChecker>(); }

// When every run has the same outcome, the test reaches its verdict after the same number of runs
// whichever way it goes, and the feedback is just the run count in the form "(N runs) ".
TEST(ProbaChecker, TheSequentialTestDecidesAGoalAlwaysOrNeverReachedIn173Runs) {
    DriverFixture f(uniformModel);
    DriverSettings s;
    s.probability = 0.5;
    // Hit or Miss is reached within 20 time units in every run, so the goal holds in each run;
    // P.Never is never reached.
    auto always = f.job("Pr[<=20](<> P.Hit || P.Miss) >= 0.5");
    auto driver = checker();
    EXPECT_TRUE(f.run(*driver, *always, s));
    EXPECT_EQ(driver->runs(), 173);
    EXPECT_EQ(f.feedback, "(173 runs) ");

    auto never = f.job("Pr[<=20](<> P.Never) >= 0.5");
    driver = checker();
    EXPECT_FALSE(f.run(*driver, *never, s));
    EXPECT_EQ(driver->runs(), 173);
    EXPECT_EQ(f.feedback, "(173 runs) ");
    // A verdict of "no" is a normal result here, not an error.
    EXPECT_FALSE(never->runEndedOnError);
}

TEST(ProbaChecker, TheSequentialEstimateEndsAfter31RunsForCertainOutcomes) {
    DriverFixture f(uniformModel);
    auto never = f.job("Pr[<=20](<> P.Never)");
    auto driver = checker();
    EXPECT_TRUE(f.run(*driver, *never));
    EXPECT_EQ(driver->runs(), 31);
    EXPECT_EQ(never->value, 0.0);
    EXPECT_EQ(never->lower, 0.0);
    // 0.19975 is 1 - 0.001^(1/31), the one-sided upper bound for no success in 31 runs that the
    // statistics tests check; the same number mirrored gives the lower bound 0.80025 below.
    EXPECT_NEAR(never->upper, 0.19975, 5e-6);
    EXPECT_EQ(never->histogram.buckets, nullptr);

    auto always = f.job("Pr[<=20](<> P.Hit || P.Miss)");
    driver = checker();
    EXPECT_TRUE(f.run(*driver, *always));
    EXPECT_EQ(driver->runs(), 31);
    EXPECT_EQ(always->value, 1.0);
    EXPECT_NEAR(always->lower, 0.80025, 5e-6);
    EXPECT_EQ(always->upper, 1.0);
    // Every run reached the goal, each at its own time within the invariant.
    EXPECT_EQ(always->histogram.runCount, 31u);
    EXPECT_EQ(always->histogram.remainingRuns, 0u);
    EXPECT_TRUE(always->histogram.realValued);
    EXPECT_GE(always->histogram.minimum, 0.0);
    EXPECT_LE(always->histogram.maximum, 10.0);
    EXPECT_EQ(always->histogram.label, "run duration in time");
}

// The number after the semicolon fixes the run count: 12 here, so the driver does exactly 12 runs
// and no sequential stop applies.
TEST(ProbaChecker, AGoalHoldingInitiallyEndsEveryRunBeforeItsFirstStep) {
    DriverFixture f(uniformModel);
    auto job = f.job("Pr[<=20;12](<> P.Start)");
    DriverSettings s;
    s.traceOption = 1;
    auto driver = checker();
    EXPECT_TRUE(f.run(*driver, *job, s));
    EXPECT_EQ(driver->runs(), 12);
    EXPECT_EQ(job->value, 1.0);
    EXPECT_EQ(job->histogram.minimum, 0.0);
    EXPECT_EQ(job->histogram.maximum, 0.0);
    // A witness is still kept in mode 1, but it holds the initial state only, with no transitions.
    ASSERT_NE(job->getConcreteTrace(), nullptr);
    EXPECT_EQ(job->getConcreteTrace()->transitionsAdded(), 0);
    EXPECT_TRUE(job->getConcreteTrace()->runs().empty());
}

TEST(ProbaChecker, AStepBoundCountsTransitionsAndZeroEndsEveryRunAtOnce) {
    DriverFixture f(uniformModel);
    // With a bound of zero steps, no transition may be taken. The goal needs one, so no run
    // reaches it and the value is 0.
    auto none = f.job("Pr[#<=0;10](<> P.Hit || P.Miss)");
    auto driver = checker();
    EXPECT_TRUE(f.run(*driver, *none));
    EXPECT_EQ(none->value, 0.0);

    auto one = f.job("Pr[#<=1;10](<> P.Hit || P.Miss)");
    driver = checker();
    EXPECT_TRUE(f.run(*driver, *one));
    EXPECT_EQ(one->value, 1.0);
    // Step counts are whole values: every run took its one transition.
    EXPECT_FALSE(one->histogram.realValued);
    EXPECT_EQ(one->histogram.minimum, 1.0);
    EXPECT_EQ(one->histogram.maximum, 1.0);
    EXPECT_EQ(one->histogram.label, "run length in steps");
}

// Every run of exactModel reaches B at exactly time 5. The bound is inclusive, so <=5 counts it
// and <=4 does not.
TEST(ProbaChecker, AGoalReachedExactlyAtTheTimeBoundCountsAndOneLaterDoesNot) {
    DriverFixture f(exactModel);
    auto atBound = f.job("Pr[<=5;4](<> P.B)");
    auto driver = checker();
    EXPECT_TRUE(f.run(*driver, *atBound));
    EXPECT_EQ(atBound->value, 1.0);
    EXPECT_EQ(atBound->histogram.maximum, 5.0);

    auto before = f.job("Pr[<=4;4](<> P.B)");
    driver = checker();
    EXPECT_TRUE(f.run(*driver, *before));
    EXPECT_EQ(before->value, 0.0);
}

TEST(ProbaChecker, AClockBoundIsReadFromTheModelsClockAndLabelsTheHistogram) {
    DriverFixture f(exactModel);
    auto job = f.job("Pr[x<=5;3](<> P.B)");
    // Bound kinds as used here are 2 for a named clock; StoppingJob below uses 1 for a plain time
    // bound such as Pr[<=20].
    ASSERT_EQ(job->boundKind, 2);
    auto driver = checker();
    EXPECT_TRUE(f.run(*driver, *job));
    EXPECT_EQ(job->value, 1.0);
    EXPECT_EQ(job->histogram.maximum, 5.0);
    EXPECT_EQ(job->histogram.label, "x");
}

// Theta plus or minus delta must lie within [0, 1], and the two hypotheses must differ. For
// example, 0.995 + 0.01 gives 1.005 and is refused.
TEST(ProbaChecker, RefusedTestSettingsThrowBeforeAnyRunAndLeaveNoTimeClock) {
    struct Case {
        double theta, deltaMinus, deltaPlus;
        const char* message;
    };
    const Case cases[] = {
        {0.995, 0.01, 0.01, "Invalid theta+delta = 1.005"},
        {0.005, 0.01, 0.01, "Invalid theta-delta = -0.005"},
        // Equal hypotheses can never be told apart.
        {0.5, 0.0, 0.0, "Invalid theta-delta = 0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DriverFixture f(uniformModel);
        // The clock count is taken before the run. Connecting adds a time clock, so an unchanged
        // count afterwards shows the driver cleaned up even though the run threw.
        const std::size_t clocks = f.system().clockCount();
        auto job = f.job("Pr[<=20](<> P.Hit) >= 0.5");
        DriverSettings s;
        s.probability = c.theta;
        s.deltaMinus = c.deltaMinus;
        s.deltaPlus = c.deltaPlus;
        auto driver = checker();
        try {
            f.run(*driver, *job, s);
            ADD_FAILURE() << "no refusal";
        } catch (const RuntimeException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(driver->runs(), 0);
        EXPECT_EQ(f.system().clockCount(), clocks);
        EXPECT_FALSE(f.system().hasTime());
    }
}

TEST(ProbaChecker, AnIntervalLevelOutOfRangeIsARefusalNotACrash) {
    DriverFixture f(uniformModel);
    auto job = f.job("Pr[<=20](<> P.Hit)");
    DriverSettings s;
    s.alpha = 3.0;
    auto driver = checker();
    // Alpha is far outside any valid level. The refusal comes as an exception, and the time clock
    // is still gone afterwards.
    EXPECT_THROW(f.run(*driver, *job, s), RuntimeException);
    EXPECT_FALSE(f.system().hasTime());
}

TEST(ProbaChecker, SpawnedInstancesTakePartInTheRuns) {
    // The spawned instance is the only one that can reach the goal: the transition
    // stage must know its slot.
    DriverFixture f(R"(
int done;
dynamic T(int a);
process T(int a) {
  state A, B;
  urgent A;
  init A;
  trans A -> B { assign done = a; };
}
process P() {
  state S, Idle;
  urgent S;
  init S;
  trans S -> Idle { assign spawn T(4); };
}
system P;
)");
    // Three steps are enough: one for P to spawn T, and one for T to assign done = 4.
    auto job = f.job("Pr[#<=3;5](<> done == 4)");
    auto driver = checker();
    EXPECT_TRUE(f.run(*driver, *job)) << f.feedback;
    EXPECT_EQ(job->value, 1.0) << f.feedback;
}

TEST(ProbaChecker, TimeClockExistsOnlyWhileTheDriverIsConnected) {
    DriverFixture f(uniformModel);
    const std::size_t clocks = f.system().clockCount();
    auto job = f.job("Pr[<=20;3](<> P.Hit)");
    ProbaChecker driver;
    // `send` hands over the settings without running anything. The time clock exists only between
    // connect and disconnect: one more clock than the model declares.
    f.send(driver, *job, DriverSettings());
    driver.connect();
    EXPECT_TRUE(f.system().hasTime());
    EXPECT_EQ(f.system().clockCount(), clocks + 1);
    driver.disconnect();
    EXPECT_FALSE(f.system().hasTime());
    EXPECT_EQ(f.system().clockCount(), clocks);
}

// A box query counts a run as a success when the negated property, here P.Never, is never reached.
// Every run therefore succeeds.
TEST(ProbaChecker, ABoxFormWhoseNegatedPropertyIsNeverReachedSucceedsEveryRun) {
    DriverFixture f(uniformModel);
    auto job = f.job("Pr[<=20]([] !P.Never)");
    auto driver = checker();
    EXPECT_TRUE(f.run(*driver, *job));
    EXPECT_EQ(job->value, 1.0);
    EXPECT_EQ(driver->successCount(), driver->runs());
    // Nothing reached the negated property: no value, no buckets.
    EXPECT_EQ(job->histogram.buckets, nullptr);
    EXPECT_EQ(job->histogram.bucketCount, 0u);
}

TEST(ProbaChecker, AZenoModelEndsTheQueryWithTheZenoTextAndNoDecision) {
    DriverFixture f(zenoModel);
    auto job = f.job("Pr[<=10](<> P.B) >= 0.5");
    DriverSettings s;
    s.probability = 0.5;
    auto driver = checker();
    EXPECT_FALSE(f.run(*driver, *job, s));
    // The very first run exceeds the step limit, so no run is counted, and the error text replaces
    // the verdict.
    EXPECT_EQ(f.feedback, "Run exceeds 100000 steps: probably Zeno behavior.\n");
    EXPECT_TRUE(job->runEndedOnError);
    EXPECT_EQ(driver->runs(), 0);
}

TEST(ProbaChecker, ASimulationErrorEndsTheQueryWithItsReportAndNoRunCount) {
    DriverFixture f(timeLockModel);
    // With this seed the first runs end well; a later one locks.
    base::RandomGenerator::setSeed(11);
    auto job = f.job("Pr[<=100](<> P.Ok)");
    auto driver = checker();
    EXPECT_FALSE(f.run(*driver, *job));
    EXPECT_GT(driver->runs(), 0);
    EXPECT_NE(f.feedback.find("Lock"), std::string::npos) << f.feedback;
    // When the query ends on a simulation error, the feedback carries the error report instead of
    // the "(N runs)" count.
    EXPECT_EQ(f.feedback.find("runs)"), std::string::npos);
    EXPECT_TRUE(job->runEndedOnError);
    // No estimate was written.
    EXPECT_EQ(job->histogram.buckets, nullptr);
    // A negative value means the estimate was never written.
    EXPECT_LT(job->value, 0.0);
}

TEST(ProbaChecker, AStopRequestBeforeTheFirstRunGivesNoRuns) {
    DriverFixture f(uniformModel);
    auto job = f.job("Pr[<=20](<> P.Hit) >= 0.5");
    DriverSettings s;
    s.probability = 0.5;
    ProbaChecker driver;
    // The stop flag is set before connect and put, so put returns false before any run starts. The
    // feedback still reports the count, zero.
    SimpleStop stop;
    driver.setSink(&stop);
    f.send(driver, *job, s);
    bool request = true;
    driver.setProperty(VERIFIER_STOP, &request);
    driver.connect();
    std::unique_ptr<ConcreteState> initial(f.system().createInitialConcreteState());
    EXPECT_FALSE(driver.put(initial.get()));
    driver.disconnect();
    EXPECT_EQ(driver.runs(), 0);
    EXPECT_EQ(f.feedback, "(0 runs) ");
}

// The job is built by hand as a StoppingJob so it can request a stop partway through. Its
// expression, bound and kind are copied from a parsed query; boundKind 1 with value 20 corresponds
// to Pr[<=20].
TEST(ProbaChecker, AStopRequestDuringTheRunsEndsTheQueryAfterTheCurrentRun) {
    DriverFixture f(uniformModel);
    auto parsed = f.job("Pr[<=20](<> P.Hit || P.Miss) >= 0.5");
    PropertyEntry entry;
    entry.kind = parsed->getKind();
    entry.formula = parsed->getFormula();
    StoppingJob job(entry);
    job.addExpression(parsed->getExpressionSource(0), parsed->getExpression(0));
    job.boundKind = 1;
    job.boundValue = 20;
    job.runCount = -1;
    DriverSettings s;
    s.probability = 0.5;
    // Progress calls reach the job only when the driver is not silent, as the next test shows, so
    // silent is turned off here.
    s.silent = false;
    ProbaChecker driver;
    job.driver = &driver;
    job.stopAt = 7; // the seventh run: each run reaches the goal in its one step
    EXPECT_FALSE(f.run(driver, job, s));
    // The stop takes effect only after the current run has finished, so the seventh run still
    // counts.
    EXPECT_EQ(driver.runs(), 7);
    EXPECT_EQ(f.feedback, "(7 runs) ");
}

TEST(ProbaChecker, ProgressIsReportedOncePerStepUnlessSilent) {
    DriverFixture f(uniformModel);
    DriverSettings s;
    s.silent = false;
    auto loud = f.job("Pr[<=20;5](<> P.Never)");
    auto driver = checker();
    f.run(*driver, *loud, s);
    // Each run: one step to leave Start, one that finds time stopped at the end.
    EXPECT_GE(loud->ticks, 5);

    s.silent = true;
    auto quiet = f.job("Pr[<=20;5](<> P.Never)");
    driver = checker();
    f.run(*driver, *quiet, s);
    EXPECT_EQ(quiet->ticks, 0);
}

TEST(ProbaChecker, WitnessModesKeepNoRunTheFirstRunOrTheFastestRun) {
    DriverFixture f(uniformModel);
    DriverSettings s;
    auto none = f.job("Pr[<=20;40](<> P.Hit)");
    auto driver = checker();
    f.run(*driver, *none, s);
    EXPECT_EQ(none->getConcreteTrace(), nullptr);

    // Mode 2 keeps the run that reached the goal earliest; mode 0, the default, keeps none.
    s.traceOption = 2;
    auto fastest = f.job("Pr[<=20;40](<> P.Hit)");
    driver = checker();
    f.run(*driver, *fastest, s);
    ASSERT_NE(fastest->getConcreteTrace(), nullptr);
    ConcreteState* end = fastest->getConcreteTrace()->currentState();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->getLocation(0)->name, "Hit");
    // The kept run is the one that reached the goal earliest of all.
    ASSERT_GT(fastest->histogram.runCount - fastest->histogram.remainingRuns, 1u);
    // The kept run's end state carries the bound clock at the moment of the goal, and that value
    // equals the smallest goal time in the histogram.
    EXPECT_EQ(boundClockValue(nullptr, *end), fastest->histogram.minimum);
}

TEST(ProbaChecker, WitnessModeTwoKeepsTheOlderOfEquallyFastRuns) {
    // Every run that reaches Hit does so in one step: with the same seed, mode 2
    // keeps the same run as mode 1, the first.
    DriverFixture f(uniformModel);
    DriverSettings s;
    s.traceOption = 1;
    base::RandomGenerator::setSeed(5);
    auto first = f.job("Pr[#<=3;30](<> P.Hit)");
    auto driver = checker();
    f.run(*driver, *first, s);
    s.traceOption = 2;
    base::RandomGenerator::setSeed(5);
    auto kept = f.job("Pr[#<=3;30](<> P.Hit)");
    driver = checker();
    f.run(*driver, *kept, s);
    ASSERT_NE(first->getConcreteTrace(), nullptr);
    ASSERT_NE(kept->getConcreteTrace(), nullptr);
    // This requires at least two hits out of 30, so mode 2 actually had equally fast runs to
    // choose between.
    ASSERT_GT(kept->value * 30, 1.5);
    const auto& a = first->getConcreteTrace()->runs();
    const auto& b = kept->getConcreteTrace()->runs();
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    // The first step is a delay. Equal delays show that both modes kept the same run under the
    // same seed.
    EXPECT_TRUE(a[0].isDelay());
    EXPECT_EQ(a[0].delay(), b[0].delay());
}

TEST(ProbaChecker, AnEvaluationErrorHandsTheRecordedRunToTheJobAndGoesOn) {
    DriverFixture f(smctest::outOfRangeModel);
    auto job = f.job("Pr[<=10](<> P.B)");
    DriverSettings s;
    s.traceOption = 1;
    auto driver = checker();
    // The evaluation error propagates as an exception. By then the recorded run has already been
    // handed to the job as its trace, and the time clock has been removed.
    EXPECT_THROW(f.run(*driver, *job, s), CannotEvaluateExpression);
    ASSERT_NE(job->getConcreteTrace(), nullptr);
    ASSERT_NE(job->getConcreteTrace()->currentState(), nullptr);
    EXPECT_FALSE(f.system().hasTime());
}

TEST(ProbaChecker, TheLogHoldsOneCharacterPerRunAndIsEchoedAfterTheRuns) {
    DriverFixture f(uniformModel);
    // mkstemp creates a unique file. It is closed at once because the driver opens the log by
    // name.
    char name[] = "/tmp/korvan-probalog-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    DriverSettings s;
    s.log = true;
    s.logFile = name;
    auto job = f.job("Pr[<=20;9](<> P.Hit)");
    auto driver = checker();
    testing::internal::CaptureStdout();
    f.run(*driver, *job, s);
    const std::string echoed = testing::internal::GetCapturedStdout();
    std::ifstream in(name);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name);
    ASSERT_EQ(written.size(), 9u);
    EXPECT_EQ(written.find_first_not_of("01"), std::string::npos);
    // The log has one '0' or '1' per run, so the count of '1's is the number of successes, that is
    // value times 9.
    EXPECT_EQ(static_cast<double>(std::count(written.begin(), written.end(), '1')), job->value * 9);
    EXPECT_EQ(echoed, "Simulations log: [" + written + "]\n");

    // A log that cannot be opened: the query runs, nothing is echoed.
    s.logFile = "/nonexistent-directory/log";
    auto quiet = f.job("Pr[<=20;9](<> P.Hit)");
    driver = checker();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(f.run(*driver, *quiet, s));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(driver->runs(), 9);
}

TEST(ProbaChecker, DumpStateWritesEachOutcomeAndFinalStateToStandardError) {
    DriverFixture f(uniformModel);
    auto job = f.job("Pr[<=20;6](<> P.Hit)");
    auto driver = checker();
    // The variable turns on dumping of each run's outcome and final state. It is unset right
    // afterwards so other tests are unaffected.
    setenv("KORVAN_DUMP_STATE", "1", 1);
    testing::internal::CaptureStderr();
    f.run(*driver, *job);
    const std::string dumped = testing::internal::GetCapturedStderr();
    unsetenv("KORVAN_DUMP_STATE");
    std::istringstream lines(dumped);
    std::string line;
    int count = 0, hits = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_GE(line.size(), 2u);
        EXPECT_TRUE(line[0] == '0' || line[0] == '1') << line;
        EXPECT_EQ(line[1], ' ');
        const bool hit = line.find("P.Hit") != std::string::npos;
        // The outcome digit is 1 exactly when the dumped final state shows P.Hit.
        EXPECT_EQ(line[0] == '1', hit) << line;
        hits += hit;
    }
    EXPECT_EQ(count, 6);
    EXPECT_EQ(hits, static_cast<int>(job->value * 6));
}

TEST(ProbaChecker, TheRemainingRunEstimateStartsAt201AndCountsDown) {
    DriverFixture f(uniformModel);
    ProbaChecker driver;
    // Before any run, the remaining-run estimate is 201, and statistic 0 reads 0.
    EXPECT_EQ(static_cast<uint32_t>(driver.getStatistic(ProbaChecker::remainingRunsStatistic)), 201u);
    EXPECT_EQ(driver.getStatistic(0), 0);
    auto job = f.job("Pr[<=20;250](<> P.Hit)");
    f.run(driver, *job);
    // 201 - 250 kept as a 32-bit counter.
    EXPECT_EQ(static_cast<uint32_t>(driver.getStatistic(ProbaChecker::remainingRunsStatistic)),
              static_cast<uint32_t>(-49));
    double tiny = 1e-300;
    // A tiny epsilon would make the remaining-run estimate huge. Reading it must still not trap.
    driver.setProperty(VERIFIER_EPSILON, &tiny);
    (void)driver.getStatistic(ProbaChecker::remainingRunsStatistic); // no overflow trap
}

} // namespace
