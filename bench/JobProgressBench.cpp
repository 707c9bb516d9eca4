// The progress call that a search makes for every explored state: on its common path
// one comparison and one increment. Also the lap at which the clock is read, and a
// whole progress record.
//
//   korvan-bench-JobProgressBench

#include "server/Job.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <sstream>

namespace {

PropertyEntry reachability()
{
    PropertyEntry entry;
    entry.kind = QUERY_EF;
    return entry;
}

// Between two readings of the clock.
void progressCommonPath(benchmark::State& state)
{
    std::ostringstream out;
    base::ObjectRef<Job> job(new Job(reachability(), out));
    AbstractJob& checked = *job; // called through the engine's interface, as the progress stage does
    job->checkInterval = std::numeric_limits<int32_t>::max() / 2;
    for (auto _ : state) {
        checked.progress();
        if (job->callsSinceCheck >= job->checkInterval)
            job->callsSinceCheck = 0;
    }
    benchmark::DoNotOptimize(job->callsSinceCheck);
}
BENCHMARK(progressCommonPath);

// Every call reads the clock; laps stay short, so no record is written.
void progressReadingTheClock(benchmark::State& state)
{
    std::ostringstream out;
    base::ObjectRef<Job> job(new Job(reachability(), out));
    for (auto _ : state) {
        job->checkInterval = 0;
        job->callsSinceCheck = 1;
        job->progress();
    }
    benchmark::DoNotOptimize(out.str().size());
}
BENCHMARK(progressReadingTheClock);

// Reading the figures and writing one record.
void progressRecord(benchmark::State& state)
{
    std::ostringstream out;
    base::ObjectRef<Job> job(new Job(reachability(), out));
    for (auto _ : state) {
        job->readFigures();
        reportProgress(*job);
        out.str(std::string());
    }
}
BENCHMARK(progressRecord);

} // namespace
