// Simulate queries checked end to end by the model checker: verdicts, the run filter's
// summary, the switch points of observed clock predicates and the discretisation of
// runs that observe floating-point values.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "../engine/ModelCheckerFixture.h"
#include "SmcTestModels.h"
#include "base/RandomGenerator.h"
#include "engine/VerifierOptions.h"
#include "smc/ProbaSimulator.h"
#include "smc/SmcDriverRegistration.h"
#include "smc/records/HistogramPlot.h"
#include "smc/records/CompactConcreteTrace.h"

namespace {

using enginetest::CheckedModel;

// The options as the server sets them for statistical queries.
VerifierOptions statisticalOptions() {
    VerifierOptions options;
    options.setStatisticalDefaults();
    return options;
}

// What the model checker said about a query, for failure messages.
std::string said(CheckedModel& model) {
    std::string text = model.checker->getResultText();
    for (const auto& error : model.document->errorList())
        text += "; " + error.message;
    return text;
}

const char* const counter = smctest::counterModel;
const char* const passing = smctest::passingModel;

class SimulateQuery : public ::testing::Test {
protected:
    void SetUp() override {
        registerSmcDrivers();
        base::RandomGenerator::setSeed(99);
    }
};

TEST_F(SimulateQuery, VerdictsAndSummaries) {
    const struct {
        const char* query;
        char letter;
        const char* feedback;
        uint64_t recorded;
        uint64_t total;
    } cases[] = {
        {"simulate[<=10; 3]{n, x}", 'T', "", 3, 3},
        {"simulate[<=10; 3]{n} : n < 0", 'F', "Tried 3 runs in total and found 0 accepting runs.", 0, 3},
        {"simulate[<=100; 10]{n} : 2 : n >= 2", 'T', "Tried 2 runs in total and found 2 accepting runs.", 2, 2},
    };
    for (const auto& c : cases) {
        CheckedModel model(counter, statisticalOptions());
        EXPECT_EQ(model.check(c.query), c.letter) << c.query;
        EXPECT_EQ(model.checker->getResultText(), c.feedback) << c.query;
        const SimulationTrajectories& curves = model.job->trajectories;
        EXPECT_EQ(curves.recordedRuns, c.recorded) << c.query;
        EXPECT_EQ(curves.totalRuns, c.total) << c.query;
        EXPECT_EQ(curves.series.front().runs.size(), c.recorded) << c.query;
    }
}

TEST_F(SimulateQuery, AnObservedClockPredicateStepsWhereItSwitches) {
    CheckedModel model(passing, statisticalOptions());
    ASSERT_EQ(model.check("simulate[<=10; 1]{x > 3}"), 'T');
    const TrajectoryRun& run = model.job->trajectories.series.at(0).runs.at(0);
    // The strict bound switches 1e-9 after 3, with a point 1e-8 on either side.
    bool before = false;
    bool after = false;
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
        if (std::fabs(run[i].time - (3 + 1e-9 - 1e-8)) < 1e-12 && run[i].value == 0) {
            before = true;
            after = std::fabs(run[i + 1].time - (3 + 1e-9 + 1e-8)) < 1e-12 && run[i + 1].value == 1;
        }
    }
    EXPECT_TRUE(before && after);
    std::ostringstream plot;
    writeSimulationsPlot(model.job->trajectories, plot, *model.job);
    EXPECT_EQ(plot.str().rfind("P 'Simulations (1)' 'time' 'value'\\\nD 'x > 3' l 0xff0000 ", 0), 0u) << plot.str();
}

// Delays taken in the witness run.
uint64_t delays(const CompactConcreteTrace& trace) {
    uint64_t count = 0;
    for (const RunEntry& entry : trace.runs())
        if (entry.isDelay())
            count += entry.repetitions();
    return count;
}

TEST_F(SimulateQuery, OnlyFloatingPointObservationsDiscretiseTheRuns) {
    const struct {
        const char* query;
        bool discretised;
    } cases[] = {
        {"simulate[<=10; 1]{x * 1.5}", true},
        {"simulate[<=10; 1]{x, x > 3}", false},
    };
    for (const auto& c : cases) {
        VerifierOptions options = statisticalOptions();
        options.traceKind = 1;
        CheckedModel model(passing, options);
        ASSERT_EQ(model.check(c.query), 'T') << c.query << ": " << said(model);
        EXPECT_EQ(model.system().propertyUsesFloat, c.discretised) << c.query;
        const CompactConcreteTrace* witness = model.job->getConcreteTrace();
        ASSERT_NE(witness, nullptr) << c.query;
        // Steps of 0.01 over ten time units, or the two delays to 5 and beyond.
        if (c.discretised)
            EXPECT_GE(delays(*witness), 500u) << c.query;
        else
            EXPECT_LE(delays(*witness), 3u) << c.query;
    }
    // Any other kind of query clears the flag again.
    CheckedModel model(passing, statisticalOptions());
    ASSERT_EQ(model.check("simulate[<=10; 1]{x * 1.5}"), 'T');
    ASSERT_TRUE(model.system().propertyUsesFloat);
    model.check("E<> P.B");
    EXPECT_FALSE(model.system().propertyUsesFloat);
}

TEST_F(SimulateQuery, TheXLabelFollowsTheRunBound) {
    const struct {
        const char* query;
        const char* label;
    } cases[] = {
        {"simulate[#<=4; 1]{x}", "steps"},
        {"simulate[<=4; 1]{x}", "time"},
        {"simulate[x<=4; 1]{x}", "x"},
    };
    for (const auto& c : cases) {
        CheckedModel model(passing, statisticalOptions());
        ASSERT_EQ(model.check(c.query), 'T') << c.query << ": " << said(model);
        std::ostringstream plot;
        writeSimulationsPlot(model.job->trajectories, plot, *model.job);
        EXPECT_EQ(plot.str().rfind(std::string("P 'Simulations (1)' '") + c.label + "' 'value'\\\n", 0), 0u)
            << plot.str();
    }
}

TEST_F(SimulateQuery, ANonFiniteObservedValueIsAnErrorOfTheQuery) {
    CheckedModel model(R"(
double d = 1e300;
clock x;
process P() { state A { x <= 1 }; init A; trans A -> A { guard x >= 1; assign d = d * 1e5, x = 0; }; }
system P;
)",
                       statisticalOptions());
    EXPECT_EQ(model.check("simulate[<=10; 2]{d}"), 'E');
    ASSERT_FALSE(model.document->errorList().empty());
    EXPECT_EQ(model.document->errorList().back().message, "Overflow on observed variable: d");
}

// Statistically: the filter holds in 30% of the runs.
TEST_F(SimulateQuery, AFilterAcceptsItsShareOfTheRuns) {
    CheckedModel model(R"(
clock x;
process P() { state A { x <= 10 }, Hit, Miss; init A; trans A -> Hit { guard x <= 3; }, A -> Miss { guard x > 3; }; }
system P;
)",
                       statisticalOptions());
    ASSERT_EQ(model.check("simulate[<=20; 2000]{x} : P.Hit"), 'T');
    const SimulationTrajectories& curves = model.job->trajectories;
    EXPECT_EQ(curves.totalRuns, 2000u);
    // The exact interval of the accepted share at 99.9% holds the probability.
    EXPECT_LE(clopperPearsonLower(curves.recordedRuns, curves.totalRuns, 0.001), 0.3);
    EXPECT_GE(clopperPearsonUpper(curves.recordedRuns, curves.totalRuns, 0.001), 0.3);
}

}  // namespace

namespace {

TEST_F(SimulateQuery, AForeachSeriesGetsOneCurvePerSpawnedProcess) {
    CheckedModel model(R"(
dynamic T(int k);
clock x;
process T(int k) { state A; init A; }
process P() {
  state S { x <= 1 }, S2 { x <= 2 }, S3;
  init S;
  trans S -> S2 { guard x >= 1; assign spawn T(10); }, S2 -> S3 { guard x >= 2; assign spawn T(20); };
}
system P;
)",
                       statisticalOptions());
    ASSERT_EQ(model.check("simulate[<=5; 2]{foreach (t : T) x}"), 'T') << said(model);
    const std::vector<SimulationSeries>& series = model.job->trajectories.series;
    // The series as written, then two per run: each run spawns two new processes.
    ASSERT_EQ(series.size(), 5u);
    EXPECT_EQ(series[0].instance, -1);
    for (const auto& one : series[0].runs)
        EXPECT_TRUE(one.empty());
    for (std::size_t run = 0; run < 2; ++run) {
        const SimulationSeries& first = series[1 + 2 * run];
        const SimulationSeries& second = series[2 + 2 * run];
        EXPECT_EQ(first.text, "x");
        ASSERT_EQ(first.runs.size(), 2u);
        ASSERT_FALSE(first.runs[run].empty());
        ASSERT_FALSE(second.runs[run].empty());
        // Each curve starts where its process became active.
        EXPECT_EQ(first.runs[run].front().time, 1.0);
        EXPECT_EQ(first.runs[run].front().value, 1.0);
        EXPECT_EQ(second.runs[run].front().time, 2.0);
        EXPECT_EQ(second.runs[run].front().value, 2.0);
        EXPECT_TRUE(first.runs[1 - run].empty());
    }
    // The first run's processes are gone from the first pass of the second run on.
    EXPECT_TRUE(series[1].gone);
    EXPECT_TRUE(series[2].gone);
}

}  // namespace
