// Queries checked end to end through ModelChecker::checkJob, as the server checks
// them: every generated model with a query that holds (so the search explores the
// whole state space), for state representations 0 to 3 and search orders 0 and 1.
// Reported: explored and stored states per second, the peak resident memory, the
// verdict and the preparation time (compilation and configuration).
//
// Run one model and configuration per process for clean memory figures, e.g.
//   korvan-bench-ModelCheckerBench --benchmark_filter='Fischer10/1/0$'
// The models come from bench/models/generate.py (python3 must be on the path).

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "GeneratedModels.h"
#include "base/ProcessFigures.h"
#include "engine/AbstractJob.h"
#include "engine/ModelChecker.h"
#include "frontend/ModelLoader.h"
#include "frontend/PropertyBuilder.h"
#include "model/TimedAutomataSystem.h"
#include "pipeline/StatisticsCollector.h"
#include "runtime/ChannelTable.h"
#include "runtime/System.h"

namespace {

using benchmodels::generate;

// Counts explored states and samples the resident memory now and then.
class CountingJob : public AbstractJob {
public:
    explicit CountingJob(const PropertyEntry& entry) : AbstractJob(entry) {}
    void resetStatisticsCache() override {}
    void progress() override
    {
        if ((++explored & 4095) == 0)
            usage.updatePeaks();
    }
    void reportError(const std::string& message) override { throw std::runtime_error(message); }

    uint64_t explored = 0;
    base::ProcessUsage usage;
};

int32_t storedStates(const AbstractJob& job)
{
    const StatisticsDescription* size = job.getCollector()->lookup("Size");
    return size != nullptr ? size->provider->getStatistic(size->id) : 0;
}

void checkModel(benchmark::State& state, const std::string& arguments, const std::string& query,
                int32_t extrapolation = 0)
{
    const std::string text = generate(arguments);
    VerifierOptions options;
    options.setStatisticalDefaults();
    options.extrapolation = extrapolation;
    options.stateRepresentation = static_cast<int32_t>(state.range(0));
    options.searchOrder = static_cast<int32_t>(state.range(1));
    // Progress reports are how the search counts what it explores.
    options.verbose = true;
    for (auto _ : state) {
        ChannelTable::clear();
        Mavo::TimedAutomataSystem document;
        if (Mavo::loadXmlModel(text.c_str(), document, true) != 0 || document.anyErrors())
            throw std::runtime_error("the model does not load: " + arguments);
        const auto started = std::chrono::steady_clock::now();
        base::ObjectRef<ModelChecker> checker(new ModelChecker(&document, options));
        checker->initialise();
        PropertyBuilder properties(document);
        properties.parse(query.c_str());
        if (properties.getProperties().size() != 1 || document.anyErrors())
            throw std::runtime_error("the query does not parse: " + query);
        CountingJob job(properties.getProperties().front());
        const auto prepared = std::chrono::steady_clock::now();
        checker->checkJob(job);
        const auto finished = std::chrono::steady_clock::now();
        job.usage.updatePeaks();

        const double prepare = std::chrono::duration<double>(prepared - started).count();
        const double search = std::chrono::duration<double>(finished - prepared).count();
        state.SetIterationTime(search);
        state.counters["prepare_s"] = prepare;
        state.counters["explored"] = static_cast<double>(job.explored);
        state.counters["stored"] = storedStates(job);
        state.counters["explored_per_s"] = static_cast<double>(job.explored) / search;
        state.counters["stored_per_s"] = storedStates(job) / search;
        state.counters["peak_rss_MiB"] = static_cast<double>(job.usage.residentMemory) / 1024.0;
        // 2 satisfied, 3 not satisfied, 4 maybe satisfied, 5 maybe not satisfied.
        state.counters["verdict"] = job.getStatus();
        checker = nullptr;
    }
}

void configurations(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"rep", "order"});
    for (int64_t representation = 0; representation <= 3; ++representation)
        for (int64_t order = 0; order <= 1; ++order)
            bench->Args({representation, order});
    bench->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

std::string fischerMutex(int n)
{
    std::string formula = "A[] ";
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j)
            formula += (formula.size() > 4 ? " && " : "") + std::string("!(P") + std::to_string(i) + ".cs && P" +
                       std::to_string(j) + ".cs)";
    return formula;
}

std::string trainMutex(int n)
{
    std::string formula = "A[] ";
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            formula += (formula.size() > 4 ? " && " : "") + std::string("!(Train") + std::to_string(i) +
                       ".Cross && Train" + std::to_string(j) + ".Cross)";
    return formula;
}

std::string fddiToken(int n)
{
    auto holding = [](int i) {
        const std::string s = "ST" + std::to_string(i);
        return "(" + s + ".ZSync || " + s + ".ZAsync || " + s + ".YSync || " + s + ".YAsync)";
    };
    std::string formula = "A[] ";
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            formula += (formula.size() > 4 ? " && " : "") + std::string("!(") + holding(i) + " && " + holding(j) + ")";
    return formula;
}

// K = 10 as in the usual figures of Fischer's protocol.
BENCHMARK_CAPTURE(checkModel, Fischer6, "fischer 6 10", fischerMutex(6))->Apply(configurations);
BENCHMARK_CAPTURE(checkModel, Fischer10, "fischer 10 10", fischerMutex(10))->Apply(configurations);
// The generated model's own invariants either fail early or ask about deadlock, which
// its guarded broadcast refuses: this one holds, so the whole state space is explored.
const char* const csmaInvariant = "A[] S1.Wait || S1.Transm || S1.Retry";
BENCHMARK_CAPTURE(checkModel, CsmaCd8, "csmacd 8", csmaInvariant)->Apply(configurations);
BENCHMARK_CAPTURE(checkModel, CsmaCd12, "csmacd 12", csmaInvariant)->Apply(configurations);
// Its guarded broadcast makes the automatic choice location based without lower and
// upper bounds; asked for explicitly, they give the figures of other checkers.
BENCHMARK_CAPTURE(checkModel, CsmaCd8LowerUpper, "csmacd 8", csmaInvariant, 4)->Apply(configurations);
BENCHMARK_CAPTURE(checkModel, CsmaCd12LowerUpper, "csmacd 12", csmaInvariant, 4)->Apply(configurations);
BENCHMARK_CAPTURE(checkModel, TrainGate5, "traingate 5", trainMutex(5))->Apply(configurations);
BENCHMARK_CAPTURE(checkModel, Fddi10, "fddi 10", fddiToken(10))->Apply(configurations);

} // namespace
