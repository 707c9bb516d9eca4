// The probability driver: runs and transitions per second with a fixed run count on
// the two-process model, for a time bound of about 10 transitions per run and one of
// about 100; the interval recomputation of the sequential estimate per run; building
// the sample histogram per value.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SmcModels.h"
#include "base/RandomGenerator.h"
#include "engine/ResultSinks.h"
#include "runtime/ConcreteState.h"
#include "runtime/System.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "smc/ProbaChecker.h"
#include "smc/QuerySinks.h"
#include "smc/records/SampleHistogram.h"
#include "storage/ConfigurationKeys.h"

namespace {

using benchmodels::LoadedModel;
using benchmodels::QuietJob;

const std::string& modelPath = benchmodels::twoProcessModel;

// The mean number of transitions of a run to the time bound, from the bare stages.
double transitionsPerRun(System& system, int32_t bound, int runs) {
    system.addTime();
    int32_t steps = 0;
    SMCDummySink query;
    benchmodels::RunStages stages(system, &query);
    ConcreteDelay& delay = stages.delay;
    const bool& error = stages.error;
    const bool& blocked = stages.blocked;
    delay.timeBound = bound;
    stages.trans.stepCounter = &steps;
    stages.trans.connect();
    std::unique_ptr<ConcreteState> initial(system.createInitialConcreteState());
    int64_t total = 0;
    for (int r = 0; r < runs; ++r) {
        ConcreteState state(*initial);
        delay.resetRun();
        steps = 0;
        while (boundClockValue(nullptr, state) <= bound && !error && !blocked)
            delay.put(&state);
        total += steps;
    }
    system.removeTime();
    return static_cast<double>(total) / runs;
}

// One put of the driver with a fixed run count and a goal no run reaches, so that
// every run goes to the time bound.
void BM_ProbaCheckerFixedRuns(benchmark::State& st) {
    const int32_t bound = static_cast<int32_t>(st.range(0));
    const int32_t runsPerQuery = 2000;
    LoadedModel model(modelPath);
    System& system = *model.system;
    base::RandomGenerator::setSeed(1);
    const double perRun = transitionsPerRun(system, bound, 2000);

    PropertyEntry entry;
    entry.kind = QUERY_PROBA_DIAMOND_ESTIMATE;
    QuietJob job(entry);
    job.addExpression(Mavo::expression_t(), model.predicate("rounds >= 1000000"));
    job.addExpression(Mavo::expression_t(), model.predicate("false"));
    job.boundKind = 1;
    job.boundValue = bound;
    job.runCount = runsPerQuery;
    std::string feedback;
    bool silent = true;
    double estimate = -1.0;
    int64_t runs = 0;
    for (auto _ : st) {
        ProbaChecker driver;
        SimpleStop stop;
        driver.setSink(&stop);
        driver.setProperty(storage::VERIFIER_SYSTEM, &system);
        driver.setProperty(storage::VERIFIER_SILENT, &silent);
        driver.setProperty(storage::VERIFIER_JOB, &job);
        ExpressionRef goal = job.getExpression(0);
        driver.setProperty(storage::VERIFIER_EXPRESSION, goal.get());
        driver.setProperty(storage::VERIFIER_PROBABILITY, &estimate);
        driver.setProperty(storage::VERIFIER_FEEDBACK, &feedback);
        driver.connect();
        std::unique_ptr<ConcreteState> initial(system.createInitialConcreteState());
        driver.put(initial.get());
        initial.reset();
        driver.disconnect();
        runs += driver.runs();
    }
    st.counters["runs/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    st.counters["transitions/s"] =
        benchmark::Counter(static_cast<double>(runs) * perRun, benchmark::Counter::kIsRate);
    st.counters["transitions/run"] = perRun;
}
BENCHMARK(BM_ProbaCheckerFixedRuns)->Arg(13)->Arg(130)->ArgName("bound")->Unit(benchmark::kMillisecond);

// The interval of the sequential estimate after n runs with 30% successes: what each
// run past the first few costs on top of the run itself.
void BM_SequentialEstimateInterval(benchmark::State& st) {
    const int32_t n = static_cast<int32_t>(st.range(0));
    const int32_t k = n * 3 / 10;
    for (auto _ : st)
        benchmark::DoNotOptimize(clopperPearson(k, n, 0.001));
}
BENCHMARK(BM_SequentialEstimateInterval)->Arg(50)->Arg(500)->Arg(5000);

void BM_SampleHistogramBuild(benchmark::State& st) {
    const int64_t count = st.range(0);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> draw(0.0, 100.0);
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& v : values)
        v = draw(random);
    for (auto _ : st) {
        SampleHistogram histogram;
        histogram.build(true, 0, 0, values, static_cast<uint64_t>(count) * 2, "values");
        benchmark::DoNotOptimize(histogram.maxBucketCount);
    }
    st.SetItemsProcessed(st.iterations() * count);
}
BENCHMARK(BM_SampleHistogramBuild)->Arg(1000)->Arg(100000);

} // namespace
