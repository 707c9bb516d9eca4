// Stages on the hot path of every search with a trace or with progress reports: the
// trace-store stage records (and, when refused, takes back) one entry per successor,
// and the progress stage ticks the job once per explored state.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/AbstractJob.h"
#include "engine/JobProgressFilter.h"
#include "engine/TraceStore.h"
#include "engine/TraceStoreFilter.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"

namespace {

class AnsweringSink : public pipeline::Sink<storage::Successor> {
public:
    explicit AnsweringSink(bool accept) : accept(accept) {}
    bool put(storage::Successor*) override { return accept; }
    bool accept;
};

// Accepted successors: the store grows by one entry per item.
void TraceStoreAppend(benchmark::State& run)
{
    System system;
    system.addClock("t(0)", 0.0, false);
    SymbolicState* state = system.newSymbolicState();
    Edge* const transition[] = {nullptr};
    base::ObjectRef<MemoryTraceStore> store(new MemoryTraceStore);
    store->put(nullptr, -1);
    AnsweringSink sink(true);
    TraceStoreFilter filter;
    filter.setSink(&sink);
    filter.setProperty(storage::VERIFIER_TRACESTORE, store.get());
    storage::Successor item{state, transition, nullptr};
    for (auto _ : run) {
        // Each successor hangs under the previous one, as along a deep search path.
        benchmark::DoNotOptimize(filter.put(&item));
    }
    run.SetItemsProcessed(run.iterations());
    state->recycle();
}
BENCHMARK(TraceStoreAppend);

// Refused successors: each entry is appended and popped again.
void TraceStoreAppendAndPop(benchmark::State& run)
{
    System system;
    system.addClock("t(0)", 0.0, false);
    SymbolicState* state = system.newSymbolicState();
    Edge* const transition[] = {nullptr};
    base::ObjectRef<MemoryTraceStore> store(new MemoryTraceStore);
    store->put(nullptr, -1);
    AnsweringSink sink(false);
    TraceStoreFilter filter;
    filter.setSink(&sink);
    filter.setProperty(storage::VERIFIER_TRACESTORE, store.get());
    storage::Successor item{state, transition, nullptr};
    for (auto _ : run) {
        state->storeIndex = 0;
        benchmark::DoNotOptimize(filter.put(&item));
    }
    run.SetItemsProcessed(run.iterations());
    state->recycle();
}
BENCHMARK(TraceStoreAppendAndPop);

class CountingJob : public AbstractJob {
public:
    CountingJob() : AbstractJob(PropertyEntry()) {}
    void resetStatisticsCache() override {}
    void progress() override { ++ticks; }
    void reportError(const std::string&) override {}
    int64_t ticks = 0;
};

struct Item {
    int value;
};

class AcceptingSink : public pipeline::Sink<Item> {
public:
    bool put(Item* item) override { return item->value >= 0; }
};

void JobProgressPerItem(benchmark::State& run)
{
    base::ObjectRef<CountingJob> job(new CountingJob);
    AcceptingSink sink;
    JobProgressFilter<Item> filter;
    filter.setSink(&sink);
    filter.setProperty(storage::VERIFIER_JOB, job.get());
    Item item{1};
    for (auto _ : run)
        benchmark::DoNotOptimize(filter.put(&item));
    run.SetItemsProcessed(run.iterations());
    benchmark::DoNotOptimize(job->ticks);
}
BENCHMARK(JobProgressPerItem);

} // namespace
