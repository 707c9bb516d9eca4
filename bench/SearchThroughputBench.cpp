// Whole state-space exploration as the model checker runs it for exact searches:
// lower/upper local extrapolation with the LU flag on, exact representations 0
// (plain zones) and 1 (compact: packed integers, minimal-graph zones), breadth- and
// depth-first order. Reports explored and stored states per second, the stored count
// and the peak resident memory of the whole process (ru_maxrss).
//
// Peak memory is a process-wide high-water mark, so run one case per process for
// per-model figures, e.g.
//     korvan-bench-SearchThroughputBench --benchmark_filter='explore/fischer10/representation:1/order:0'
// The models come from bench/models/generate.py (python3 must be on the path).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

#include "ExhaustiveSearch.h"

namespace {

using benchmodels::BenchJob;
using benchmodels::generate;
using benchmodels::SearchModel;

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void explore(benchmark::State& state, const std::string& arguments)
{
    const auto representation = static_cast<int32_t>(state.range(0));
    const auto order = static_cast<int32_t>(state.range(1));
    SearchModel model(generate(arguments), true, {representation, order, true});
    BenchJob job;
    std::size_t stored = 0;
    for (auto _ : state)
        stored = model.search(job);
    const double runs = static_cast<double>(state.iterations());
    state.counters["explored/s"] = benchmark::Counter(static_cast<double>(job.explored), benchmark::Counter::kIsRate);
    state.counters["stored/s"] = benchmark::Counter(static_cast<double>(stored) * runs, benchmark::Counter::kIsRate);
    state.counters["explored"] = static_cast<double>(job.explored) / runs;
    state.counters["stored"] = static_cast<double>(stored);
    state.counters["peakMiB"] = peakResidentMiB();
}

#define EXPLORE(name, arguments)                                                                                \
    BENCHMARK_CAPTURE(explore, name, std::string(arguments))                                                    \
        ->ArgsProduct({{0, 1}, {0, 1}})                                                                         \
        ->ArgNames({"representation", "order"})                                                                 \
        ->Unit(benchmark::kMillisecond)                                                                         \
        ->Iterations(1)

EXPLORE(fischer8, "fischer 8 10");
EXPLORE(fischer9, "fischer 9 10");
EXPLORE(fischer10, "fischer 10 10");
EXPLORE(csmacd8, "csmacd 8");
EXPLORE(csmacd10, "csmacd 10");
EXPLORE(csmacd12, "csmacd 12");
EXPLORE(traingate4, "traingate 4");
EXPLORE(traingate5, "traingate 5");
EXPLORE(fddi10, "fddi 10");

} // namespace
