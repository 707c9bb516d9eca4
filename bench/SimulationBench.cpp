// Recording the curves of simulate queries: points offered per second to the
// thinning of a run (a straight stream, which collapses to its ends, and a zig-zag,
// which keeps every corner), and simulate runs per second on the two-process model
// observing two clocks, with and without an observed clock predicate (whose switch
// points cost one extra evaluation per delay and two more per switch).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "SmcModels.h"
#include "base/RandomGenerator.h"
#include "engine/ResultSinks.h"
#include "runtime/ConcreteState.h"
#include "runtime/System.h"
#include "smc/ProbaSimulator.h"
#include "smc/records/SimulationTrajectories.h"
#include "storage/ConfigurationKeys.h"

namespace {

void offerPoints(benchmark::State& state, bool zigZag) {
    SimulationSeries series;
    series.text = "v";
    TrajectoryRun run;
    run.reserve(1 << 16);
    LastPoint last{true, 0, 0};
    double t = 0;
    for (auto _ : state) {
        if (run.size() > (1 << 15))
            run.clear();
        t += 0.5;
        const double v = zigZag ? static_cast<double>(static_cast<int64_t>(t) % 2) : t;
        last.stored = addTrajectoryPoint(run, t, v, 0.1, last, series, Mavo::source_range_t{0, 1});
        last.time = t;
        last.value = v;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OfferStraightPoints(benchmark::State& state) { offerPoints(state, false); }
void BM_OfferZigZagPoints(benchmark::State& state) { offerPoints(state, true); }
BENCHMARK(BM_OfferStraightPoints);
BENCHMARK(BM_OfferZigZagPoints);

using benchmodels::LoadedModel;

// Ten runs of 100 time units per iteration.
void BM_SimulateRuns(benchmark::State& state) {
    LoadedModel model(benchmodels::twoProcessModel);
    base::RandomGenerator::setSeed(1);
    const bool withPredicate = state.range(0) != 0;
    constexpr int32_t runs = 10;
    for (auto _ : state) {
        state.PauseTiming();
        auto job = std::make_unique<benchmodels::QuietJob>();
        job->boundKind = 1;
        job->boundValue = 100;
        job->trajectories.runsRequested = runs;
        const char* observed[] = {"Sender.x", "Receiver.y", "Sender.x >= 2"};
        for (int i = 0; i < (withPredicate ? 3 : 2); ++i) {
            SimulationSeries series;
            series.text = observed[i];
            series.expression = model.observed(observed[i], i == 2);
            job->trajectories.series.push_back(std::move(series));
        }
        ProbaSimulator driver;
        SimpleStop stop;
        driver.setSink(&stop);
        bool silent = true;
        std::string feedback;
        ExpressionRef none(new Constant(0));
        int32_t resolution = 256;
        double step = 0.01;
        driver.setProperty(storage::VERIFIER_SYSTEM, model.system.get());
        driver.setProperty(storage::VERIFIER_SILENT, &silent);
        driver.setProperty(storage::VERIFIER_JOB, job.get());
        driver.setProperty(storage::VERIFIER_EXPRESSION, none.get());
        driver.setProperty(storage::VERIFIER_SMCSTOPCONDITION, none.get());
        driver.setProperty(storage::VERIFIER_FEEDBACK, &feedback);
        driver.setProperty(storage::VERIFIER_SMCRESOLUTION, &resolution);
        driver.setProperty(storage::VERIFIER_DELTATIME, &step);
        driver.connect();
        std::unique_ptr<ConcreteState> initial(model.system->createInitialConcreteState());
        state.ResumeTiming();
        benchmark::DoNotOptimize(driver.put(initial.get()));
        state.PauseTiming();
        driver.disconnect();
        initial.reset();
        job.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * runs);
}
BENCHMARK(BM_SimulateRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
