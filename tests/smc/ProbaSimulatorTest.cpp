// The simulation driver on compiled models: runs, run filters, sampling logs,
// witness runs and the ends of a simulation by error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CompiledSystem.h"
#include "SmcTestModels.h"
#include "base/RandomGenerator.h"
#include "engine/AbstractJob.h"
#include "engine/ResultSinks.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/ConcreteState.h"
#include "smc/ProbaSimulator.h"
#include "storage/ConfigurationKeys.h"

namespace {

using namespace storage;

// Counts progress calls in `ticks`; the other hooks do nothing, so a test can check how often the
// driver reports progress.
class SimulationJob : public AbstractJob {
public:
    SimulationJob() : AbstractJob(PropertyEntry()) {}
    void resetStatisticsCache() override {}
    void progress() override { ++ticks; }
    void reportError(const std::string&) override {}
    int ticks = 0;
};

// A compiled model and the job of one simulate query over it, run by the driver as
// the model checker's simulation run does.
class Simulation {
public:
    // Processes are analysed before any state is created. The seed is fixed so every simulation in
    // these tests repeats exactly.
    explicit Simulation(const std::string& model) : compiled(model) {
        compiled.system().analyseProcesses();
        base::RandomGenerator::setSeed(4711);
    }
    ~Simulation() {
        // The job's expressions belong to the compiled System.
        job.reset();
    }

    // Each observed expression becomes one series, and the driver adds one curve of (time, value)
    // points to it per run.
    void observe(const std::string& text) {
        SimulationSeries series;
        series.text = text;
        series.expression = compiled.compiler().compileExpression(compiled.parse(text), true);
        job->trajectories.series.push_back(std::move(series));
    }
    // The predicate decides which runs are accepted. A nonzero limit stops the simulation once
    // that many runs have been accepted.
    void filter(const std::string& text, uint64_t limit = 0) {
        job->trajectories.predicate = compiled.compiler().compilePredicate(compiled.parse(text), ExpressionRef());
        job->trajectories.hasPredicate = true;
        job->trajectories.acceptedLimit = limit;
    }
    // kind 0: steps, 1: time.
    void bound(int32_t kind, int32_t value) {
        job->boundKind = kind;
        job->boundValue = value;
    }

    // The properties are set as the driver expects them, and then one put of the initial state
    // performs every requested run.
    bool run(int32_t runs) {
        job->trajectories.runsRequested = static_cast<uint64_t>(runs);
        ProbaSimulator driver;
        SimpleStop stop;
        driver.setSink(&stop);
        // The same constant 0 stands in for both the query expression and the stop condition.
        ExpressionRef none(new Constant(0));
        double step = 0.01;
        System& system = compiled.system();
        driver.setProperty(VERIFIER_SYSTEM, &system);
        driver.setProperty(VERIFIER_SILENT, &silent);
        driver.setProperty(VERIFIER_JOB, job.get());
        driver.setProperty(VERIFIER_EXPRESSION, none.get());
        driver.setProperty(VERIFIER_SMCSTOPCONDITION, none.get());
        driver.setProperty(VERIFIER_FEEDBACK, &feedback);
        driver.setProperty(VERIFIER_SMCRESOLUTION, &resolution);
        driver.setProperty(VERIFIER_DELTATIME, &step);
        driver.setProperty(VERIFIER_SMCSAMPLINGTIME, &samplingTime);
        driver.setProperty(VERIFIER_SMCSTRATEGY, nullptr);
        driver.setProperty(VERIFIER_OPTIONTRACE, &traceOption);
        driver.connect();
        // This guard disconnects the driver even when put throws, as it does on an overflow in a
        // test below. The exception then reaches the caller with the driver disconnected.
        struct Disconnect {
            ProbaSimulator& driver;
            ~Disconnect() { driver.disconnect(); }
        } disconnect{driver};
        std::unique_ptr<ConcreteState> initial(system.createInitialConcreteState());
        const bool verdict = driver.put(initial.get());
        // The sink's result and the returned verdict must agree.
        EXPECT_EQ(stop.getResult(), verdict);
        // Remaining runs are the requested runs minus those done. For example, 20 requested with
        // an error in the third run leaves 18.
        EXPECT_EQ(driver.getStatistic(ProbaSimulator::remainingRunsStatistic), runs - driver.runs());
        EXPECT_EQ(driver.getStatistic(1), 0);
        return verdict;
    }

    const SimulationTrajectories& curves() const { return job->trajectories; }
    const TrajectoryRun& curve(std::size_t series, std::size_t run) const {
        return job->trajectories.series.at(series).runs.at(run);
    }

    CompiledSystem compiled;
    std::unique_ptr<SimulationJob> job = std::make_unique<SimulationJob>();
    std::string feedback;
    int32_t resolution = 256;
    double samplingTime = 0;
    int32_t traceOption = 0;
    bool silent = true;
};

const char* const counter = smctest::counterModel;

TEST(ProbaSimulator, WithoutAFilterEveryRunIsRecorded) {
    Simulation s(counter);
    s.observe("n");
    s.observe("x");
    s.bound(1, 10);
    EXPECT_TRUE(s.run(5));
    EXPECT_EQ(s.feedback, "");
    EXPECT_EQ(s.curves().recordedRuns, 5u);
    EXPECT_EQ(s.curves().totalRuns, 5u);
    EXPECT_FALSE(s.job->runEndedOnError);
    for (std::size_t r = 0; r < 5; ++r) {
        const TrajectoryRun& n = s.curve(0, r);
        ASSERT_GE(n.size(), 2u);
        EXPECT_EQ(n.front().time, 0.0);
        EXPECT_EQ(n.front().value, 0.0);
        // Ten time units count to between 5 and 10.
        EXPECT_GE(n.back().value, 5.0);
        EXPECT_LE(n.back().value, 10.0);
        // The last point of each run lies past the time bound of 10.
        EXPECT_GT(n.back().time, 10.0);
        for (std::size_t i = 1; i < n.size(); ++i) {
            EXPECT_GE(n[i].time, n[i - 1].time);
            EXPECT_GE(n[i].value, n[i - 1].value);
        }
        for (const TrajectoryPoint& p : s.curve(1, r)) {
            EXPECT_GE(p.value, 0.0);
            EXPECT_LE(p.value, 2.0);
        }
    }
}

TEST(ProbaSimulator, ProgressIsReportedOnlyWhenNotSilent) {
    for (bool silent : {true, false}) {
        Simulation s(counter);
        s.observe("n");
        s.bound(1, 10);
        s.silent = silent;
        EXPECT_TRUE(s.run(2));
        if (silent)
            EXPECT_EQ(s.job->ticks, 0);
        else
            EXPECT_GE(s.job->ticks, 10);
    }
}

TEST(ProbaSimulator, AFilterThatNeverHoldsRecordsNothing) {
    Simulation s(counter);
    s.observe("n");
    s.filter("n < 0");
    s.bound(1, 10);
    EXPECT_FALSE(s.run(5));
    // The verdict is false when no run is accepted, and the summary counts every run that was
    // tried.
    EXPECT_EQ(s.feedback, "Tried 5 runs in total and found 0 accepting runs.");
    EXPECT_EQ(s.curves().totalRuns, 5u);
    EXPECT_EQ(s.curves().recordedRuns, 0u);
    EXPECT_TRUE(s.curves().series[0].runs.empty());
}

TEST(ProbaSimulator, StopsOnceTheAcceptedLimitIsReached) {
    Simulation s(counter);
    s.observe("n");
    s.filter("n >= 2", 3);
    s.bound(1, 100);
    // With a limit of 3, the simulation stops after three runs out of the 10 requested. Each curve
    // ends at the first point where n reaches 2.
    EXPECT_TRUE(s.run(10));
    EXPECT_EQ(s.feedback, "Tried 3 runs in total and found 3 accepting runs.");
    EXPECT_EQ(s.curves().totalRuns, 3u);
    ASSERT_EQ(s.curves().series[0].runs.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r)
        EXPECT_EQ(s.curve(0, r).back().value, 2.0) << "an accepted run ends where the filter holds";
}

TEST(ProbaSimulator, AFilterMetAsTheRunPassesItsBoundDoesNotAccept) {
    // The filter holds from x > 3 on; the delay stops there.
    const char* const model = smctest::passingModel;
    const struct {
        int32_t bound;
        uint64_t accepted;
    } cases[] = {{3, 0}, {4, 4}};
    for (const auto& c : cases) {
        Simulation s(model);
        s.observe("x");
        s.filter("x > 3");
        s.bound(1, c.bound);
        // With bound 3, x > 3 is never met within the bound. With bound 4, every run is accepted.
        EXPECT_EQ(s.run(4), c.accepted > 0);
        EXPECT_EQ(s.curves().recordedRuns, c.accepted) << "bound " << c.bound;
        EXPECT_EQ(s.feedback, "Tried 4 runs in total and found " + std::to_string(c.accepted) + " accepting runs.");
    }
}

TEST(ProbaSimulator, AStepBoundOfZeroRecordsTheInitialPointOnly) {
    Simulation s(counter);
    s.observe("n");
    s.observe("x");
    // A step bound of zero allows no transition, so each curve holds only the point at step 0.
    s.bound(0, 0);
    EXPECT_TRUE(s.run(3));
    for (std::size_t series = 0; series < 2; ++series)
        for (std::size_t r = 0; r < 3; ++r) {
            ASSERT_EQ(s.curve(series, r).size(), 1u);
            EXPECT_EQ(s.curve(series, r)[0].time, 0.0);
            EXPECT_EQ(s.curve(series, r)[0].value, 0.0);
        }
}

TEST(ProbaSimulator, AStepBoundCountsTransitionsOnTheAxis) {
    Simulation s(counter);
    s.observe("n");
    s.bound(0, 4);
    EXPECT_TRUE(s.run(2));
    for (std::size_t r = 0; r < 2; ++r) {
        const TrajectoryRun& n = s.curve(0, r);
        // n counts the steps: every point on the diagonal, up to (4, 4).
        ASSERT_GE(n.size(), 2u);
        // The axis counts steps and n goes up by one per step, so each point has time equal to
        // value.
        for (const TrajectoryPoint& p : n)
            EXPECT_EQ(p.time, p.value);
        EXPECT_EQ(n.back().time, 4.0);
    }
}

// Runs in a folder of their own, for the files the driver writes into the working
// folder.
class SimulationFiles : public ::testing::Test {
protected:
    // Each test gets its own folder named after it; any leftover folder of that name is removed
    // first. Logs are written to the working folder, so the test changes into this one.
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("korvan-simulate-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        // The old working folder is restored before the test folder is deleted, so later tests do
        // not run in a removed folder.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
        unsetenv("KORVAN_DUMP_STATE");
    }
    // Returns an empty string when the file cannot be read.
    static std::string read(const std::string& name) {
        std::ifstream in(name);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path previous;
    std::filesystem::path folder;
};

// Passes at the times 0, 7 and 12, then one at 20 past the bound 15.
const char* const steps = R"(
int n;
clock x;
process P() {
  state A { x <= 7 }, B { x <= 12 }, C { x <= 20 };
  init A;
  trans A -> B { guard x >= 7; assign n = n + 1; }, B -> C { guard x >= 12; assign n = n + 1; }, C -> C { guard x >= 20; };
}
system P;
)";

TEST_F(SimulationFiles, EachRunHasASamplingLogAtTheInterval) {
    Simulation s(steps);
    s.observe("n");
    s.observe("x");
    s.bound(1, 15);
    s.samplingTime = 5;
    EXPECT_TRUE(s.run(2));
    // At 5: n from 0 (time 0) to 1 (time 7); at 10: from 1 (time 7) to 2 (time 12).
    // x follows the time.
    const std::string expected = "0 0 0\n5 0.714286 5\n10 1.6 10\n";
    // Each line holds the time followed by each observed series. Samples come at 0, 5 and 10, and
    // n is interpolated between its changes, for example 5/7 ≈ 0.714286 at time 5.
    EXPECT_EQ(read("sampling-0.log"), expected);
    EXPECT_EQ(read("sampling-1.log"), expected);
    // Two runs give exactly two logs. The tail log appears only when KORVAN_DUMP_STATE is set.
    EXPECT_FALSE(std::filesystem::exists("sampling-2.log"));
    EXPECT_FALSE(std::filesystem::exists("simulation_tail.log"));
}

TEST_F(SimulationFiles, ALogThatCannotBeOpenedDoesNotStopTheSimulation) {
    // A folder where the first run's log should go.
    std::filesystem::create_directories("sampling-0.log");
    Simulation s(steps);
    s.observe("n");
    s.bound(1, 15);
    s.samplingTime = 5;
    EXPECT_TRUE(s.run(2));
    EXPECT_EQ(s.curves().recordedRuns, 2u);
    EXPECT_EQ(read("sampling-1.log"), "0 0\n5 0.714286\n10 1.6\n");
}

TEST_F(SimulationFiles, NoSamplingLogWithoutAPositiveInterval) {
    // Intervals of 0 and below both turn sampling off.
    for (double interval : {0.0, -1.0}) {
        Simulation s(steps);
        s.observe("n");
        s.bound(1, 15);
        s.samplingTime = interval;
        EXPECT_TRUE(s.run(1));
        EXPECT_FALSE(std::filesystem::exists("sampling-0.log")) << interval;
    }
}

TEST_F(SimulationFiles, TheTailLogHoldsTheLastPointOfEveryRun) {
    setenv("KORVAN_DUMP_STATE", "1", 1);
    Simulation s(steps);
    s.observe("n");
    s.bound(1, 15);
    EXPECT_TRUE(s.run(2));
    // Each run's last point is at time 20 with n = 2, past the bound of 15, one line per run.
    EXPECT_EQ(read("simulation_tail.log"), " 20 2\n 20 2\n");
}

TEST(ProbaSimulator, WitnessRunsFollowTheTraceOption) {
    const char* const model = R"(
int n;
clock x;
process P() { state A { x <= 4 }; init A; trans A -> A { guard x >= 1; assign n = n + 1, x = 0; }; }
system P;
)";
    for (int32_t option : {0, 1, 2}) {
        Simulation s(model);
        s.observe("n");
        s.filter("n >= 3");
        s.bound(1, 100);
        s.traceOption = option;
        EXPECT_TRUE(s.run(20));
        const CompactConcreteTrace* witness = s.job->getConcreteTrace();
        if (option == 0) {
            EXPECT_EQ(witness, nullptr);
            continue;
        }
        ASSERT_NE(witness, nullptr) << option;
        ASSERT_NE(witness->currentState(), nullptr);
        const ClockValuation& end = witness->currentState()->getValuation();
        // The test reads the last clock of the valuation as the run's time and compares it with
        // the recorded curves.
        const double time = end[end.count() - 1];
        // An accepted run ends at its last recorded point: the first one, or the
        // earliest of all.
        double expected = s.curve(0, 0).back().time;
        if (option == 2)
            for (const TrajectoryRun& run : s.curves().series[0].runs)
                expected = std::min(expected, run.back().time);
        EXPECT_EQ(time, expected) << option;
        // A run is accepted once n reaches 3, which takes three transitions.
        EXPECT_EQ(witness->transitionCount(), 3);
    }
}

// Half the runs end in B, where time cannot pass beyond 3 and nothing can happen.
const char* const timeLocking = R"(
clock x;
process P() { state A { x <= 2 }, B { x <= 3 }, C; init A; trans A -> B { guard x >= 1; }, A -> C { guard x >= 1; }; }
system P;
)";

// A simulation of the model whose third run ends in B: the first seed that makes it
// so. The filter, when given, holds in C.
std::unique_ptr<Simulation> lockedInThirdRun(bool filtered) {
    // Seeds are tried in order until the third run locks. That is the case when exactly two runs
    // finished before the error.
    for (uint64_t seed = 1; seed < 200; ++seed) {
        auto s = std::make_unique<Simulation>(timeLocking);
        base::RandomGenerator::setSeed(seed);
        s->observe("x");
        if (filtered)
            s->filter("P.C");
        s->bound(1, 10);
        s->run(20);
        if (s->curves().totalRuns == 2)
            return s;
    }
    ADD_FAILURE() << "no seed locks the third run";
    return nullptr;
}

TEST(ProbaSimulator, ATimeLockEndsTheSimulationWithItsReport) {
    std::unique_ptr<Simulation> s = lockedInThirdRun(false);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->curves().recordedRuns, 2u);
    EXPECT_TRUE(s->job->runEndedOnError);
    // `rfind` at position 0 checks that the feedback starts with the location of the lock.
    EXPECT_EQ(s->feedback.rfind("Location P.B\n", 0), 0u) << s->feedback;
    // The last 16 characters are "is time-locked." followed by the newline.
    EXPECT_EQ(s->feedback.substr(s->feedback.size() - 16), "is time-locked.\n") << s->feedback;
    // Nothing is trimmed, and the failed run left nothing in its slot.
    ASSERT_EQ(s->curves().series[0].runs.size(), 20u);
    EXPECT_FALSE(s->curve(0, 1).empty());
    EXPECT_TRUE(s->curve(0, 2).empty());
}

TEST(ProbaSimulator, WithAFilterTheSummaryFollowsTheErrorReport) {
    std::unique_ptr<Simulation> s = lockedInThirdRun(true);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->curves().recordedRuns, 2u);
    EXPECT_TRUE(s->job->runEndedOnError);
    EXPECT_EQ(s->feedback.rfind("Location P.B\n", 0), 0u) << s->feedback;
    const std::string end = "is time-locked.\nTried 2 runs in total and found 2 accepting runs.";
    ASSERT_GE(s->feedback.size(), end.size()) << s->feedback;
    // With a filter, the acceptance summary follows the error report rather than replacing it.
    EXPECT_EQ(s->feedback.substr(s->feedback.size() - end.size()), end);
}

TEST(ProbaSimulator, AStepBoundedRunEndsWhereNothingCanHappen) {
    // After 5 P rests in B for good: the delay stage finds no end of the delay.
    Simulation s(smctest::passingModel);
    s.observe("x");
    s.bound(0, 10);
    EXPECT_TRUE(s.run(2));
    EXPECT_EQ(s.feedback, "");
    EXPECT_FALSE(s.job->runEndedOnError);
    for (std::size_t r = 0; r < 2; ++r) {
        // Steps on the axis: x reaches 5 at step 0 and keeps it after step 1.
        const TrajectoryRun& x = s.curve(0, r);
        ASSERT_FALSE(x.empty());
        // After step 1 nothing can happen, so the run ends there even though the step bound allows
        // 10.
        EXPECT_EQ(x.back().time, 1.0);
        EXPECT_EQ(x.back().value, 5.0);
    }
}

TEST(ProbaSimulator, ANonFiniteObservedValueEndsTheQueryWithTheRunAsWitness) {
    Simulation s(R"(
double d = 1e300;
clock x;
process P() { state A { x <= 1 }; init A; trans A -> A { guard x >= 1; assign d = d * 1e5, x = 0; }; }
system P;
)");
    s.observe("d");
    s.bound(1, 10);
    s.traceOption = 1;
    try {
        // d is multiplied by 1e5 at each step: 1e305 after the first step, then past the largest
        // double at the second, which is not finite.
        s.run(2);
        FAIL() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Overflow on observed variable: d");
        // The exception's text field holds the observed expression as written.
        EXPECT_EQ(e.text, "d");
    }
    ASSERT_NE(s.job->getConcreteTrace(), nullptr);
    EXPECT_NE(s.job->getConcreteTrace()->currentState(), nullptr);
}

// Only the system and the job are given. The stop flag makes put return false before any run, so
// the total stays 0.
TEST(ProbaSimulator, AStopRequestBeforeTheRunsGivesNoRun) {
    Simulation s(counter);
    s.observe("n");
    s.bound(1, 10);
    s.job->trajectories.runsRequested = 3;
    ProbaSimulator driver;
    SimpleStop stop;
    driver.setSink(&stop);
    bool yes = true;
    System& system = s.compiled.system();
    driver.setProperty(VERIFIER_SYSTEM, &system);
    driver.setProperty(VERIFIER_JOB, s.job.get());
    driver.setProperty(VERIFIER_STOP, &yes);
    driver.connect();
    std::unique_ptr<ConcreteState> initial(system.createInitialConcreteState());
    EXPECT_FALSE(driver.put(initial.get()));
    driver.disconnect();
    EXPECT_EQ(s.curves().totalRuns, 0u);
}

}  // namespace
