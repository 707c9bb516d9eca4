// MITL progression steps per second on a conjunction of an until and a release (depth
// 3) along a recorded run of the two-process model; comparison pairs and expectation
// runs per second through the model checker on the same model, with the heap
// allocations per pair and per run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "SmcModels.h"
#include "base/RandomGenerator.h"
#include "engine/AbstractJob.h"
#include "engine/ModelChecker.h"
#include "frontend/ModelLoader.h"
#include "frontend/PropertyBuilder.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/ConcreteState.h"
#include "runtime/MitlExpr.h"
#include "runtime/System.h"
#include "smc/ConcreteMitlQuery.h"
#include "smc/SmcDriverRegistration.h"
#include "storage/ConfigurationKeys.h"

namespace {

using benchmodels::allocations;

// The shared two-process model, also the file that CheckedModel reads and edits.
const std::string& modelPath = benchmodels::twoProcessModel;

class BenchJob : public AbstractJob {
public:
    explicit BenchJob(const PropertyEntry& property) : AbstractJob(property) {}
    void resetStatisticsCache() override {}
    void progress() override {}
    // A checker error throws, which stops the benchmark instead of letting it measure a failed
    // query.
    void reportError(const std::string& message) override { throw std::runtime_error(message); }
};

struct CheckedModel {
    CheckedModel() {
        // The statistical drivers are registered before a checker is made, and the static channel
        // table is emptied because each runQueries builds a new model.
        registerSmcDrivers();
        ChannelTable::clear();
        // Statistical queries want broadcast channels: the same model with its channel
        // declared so.
        std::ifstream file(modelPath);
        std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Only the first declaration "chan go;" becomes "broadcast chan go;"; without it the model
        // loads unchanged.
        const std::size_t at = xml.find("chan go;");
        if (at != std::string::npos)
            xml.insert(at, "broadcast ");
        if (Mavo::loadXmlModel(xml.c_str(), document, true) < 0 || !document.errorList().empty())
            throw std::runtime_error("model not loaded: " + modelPath);
        VerifierOptions options;
        options.setStatisticalDefaults();
        options.parametricComparison = false;
        checker = new ModelChecker(&document, options);
        checker->initialise();
    }
    // Releases the checker in the destructor body, before any member is destroyed.
    ~CheckedModel() { checker = nullptr; }

    std::unique_ptr<BenchJob> job(const std::string& query) {
        PropertyBuilder properties(document);
        properties.parse(query.c_str());
        // Exactly one property must come out of the text; the message then gives the first error
        // or, with none, "no property".
        if (properties.getProperties().size() != 1 || !document.errorList().empty())
            throw std::runtime_error("query not parsed: " + query + ": " +
                                     (document.errorList().empty() ? std::string("no property")
                                                                   : document.errorList().front().message));
        return std::make_unique<BenchJob>(properties.getProperties().front());
    }

    // The run count of the feedback text "(n runs) ...".
    int64_t runs() const {
        const std::string text = checker->getResultText();
        // E.g. "(1362 runs) ..." gives atoll("1362 runs) ...") = 1362; text without a leading
        // parenthesis gives 0.
        return text.size() > 1 && text[0] == '(' ? std::atoll(text.c_str() + 1) : 0;
    }

    Mavo::TimedAutomataSystem document;
    base::ObjectRef<ModelChecker> checker;
};

void BM_MitlProgressionSteps(benchmark::State& st) {
    benchmodels::LoadedModel model(modelPath);
    System& system = *model.system;
    PropertyBuilder properties(model.document);
    properties.parse("Pr(((Sender.Ready || Sender.Sent || Sender.Idle) U[0,100000] rounds < 0) && "
                     "(rounds < 0 R[0,100000] rounds >= 0))");
    if (properties.getProperties().size() != 1 || !model.document.errorList().empty())
        throw std::runtime_error("formula not parsed");
    // Only the first formula of the parsed property is compiled.
    const MitlRef formula = model.compiler->compileMitlFormula(properties.getProperties().front().formula[0]);

    // A recorded run: the states and the delays before them.
    system.addTime();
    // A fixed seed records the same run on every execution.
    base::RandomGenerator::setSeed(1);
    double delayTaken = 0.0;
    std::vector<std::unique_ptr<ConcreteState>> states;
    std::vector<double> delays;
    // Copies each state the stages deliver, with the delay that the delay stage wrote into
    // delayTaken just before.
    struct Recorder : pipeline::Sink<ConcreteState> {
        bool put(ConcreteState* state) override {
            states->push_back(std::make_unique<ConcreteState>(*state));
            delays->push_back(*delay);
            return true;
        }
        std::vector<std::unique_ptr<ConcreteState>>* states;
        std::vector<double>* delays;
        double* delay;
    } recorder;
    recorder.states = &states;
    recorder.delays = &delays;
    recorder.delay = &delayTaken;
    {
        // The stages live only in this block, so the monitor below works on recorded copies alone.
        benchmodels::RunStages stages(system, &recorder);
        stages.delay.setProperty(storage::VERIFIER_SMCDELAYVARIABLE, &delayTaken);
        stages.trans.connect();
        std::unique_ptr<ConcreteState> state(system.createInitialConcreteState());
        states.push_back(std::make_unique<ConcreteState>(*state));
        // The initial state comes first, with no delay before it.
        delays.push_back(0.0);
        // Records up to 2000 states, or fewer if the run errors or blocks.
        while (states.size() < 2000 && !stages.error && !stages.blocked)
            stages.delay.put(state.get());
    }

    ConcreteMitlQuery monitor;
    bool decided = false;
    bool verdict = false;
    double delta = 0.0;
    // The monitor reports and reads through these locals, so they must be set before startRun and
    // stay alive through the loop.
    monitor.decided = &decided;
    monitor.verdict = &verdict;
    monitor.delaySource = &delta;
    std::size_t next = 1;
    monitor.startRun(formula, *states[0]);
    int64_t steps = 0;
    for (auto _ : st) {
        // A run that is used up or already decided restarts from the first state, untimed, so only
        // progression steps are measured.
        if (next == states.size() || decided) {
            st.PauseTiming();
            next = 1;
            decided = false;
            monitor.startRun(formula, *states[0]);
            st.ResumeTiming();
        }
        // The delay is set before the put, so the monitor sees the delay that led to states[next].
        delta = delays[next];
        benchmark::DoNotOptimize(monitor.put(states[next].get()));
        ++next;
        ++steps;
    }
    st.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    // Terms and depth describe the formula at the last step only, not a maximum.
    st.counters["terms"] = monitor.currentTerms();
    st.counters["depth"] = monitor.currentDepth();
    states.clear();
    system.removeTime();
}
BENCHMARK(BM_MitlProgressionSteps);

// Runs of one query through the model checker: rate and heap allocations per unit.
void runQueries(benchmark::State& st, const std::string& query, double runsPerUnit, const char* unit) {
    CheckedModel model;
    int64_t units = 0;
    uint64_t allocated = 0;
    uint32_t seed = 1;
    for (auto _ : st) {
        // Parsing the query and seeding stay untimed; the seed changes each iteration so the runs
        // differ.
        st.PauseTiming();
        auto job = model.job(query);
        base::RandomGenerator::setSeed(seed++);
        st.ResumeTiming();
        // The counter is read without ordering, so it is exact only if the checker allocates on
        // this thread.
        const uint64_t before = allocations.load(std::memory_order_relaxed);
        model.checker->checkJob(*job);
        allocated += allocations.load(std::memory_order_relaxed) - before;
        // Runs are divided per unit and truncated, e.g. 1362 runs at 2 runs per pair give 681
        // pairs.
        units += static_cast<int64_t>(static_cast<double>(model.runs()) / runsPerUnit);
    }
    st.counters[std::string(unit) + "/s"] = benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsRate);
    // With no completed unit, the allocations per unit report 0 instead of dividing by zero.
    st.counters[std::string("allocations/") + unit] =
        units > 0 ? static_cast<double>(allocated) / static_cast<double>(units) : 0.0;
}

void BM_ComparisonPairs(benchmark::State& st) {
    // Both operands agree in every pair: the agreement test runs 681 pairs of whole
    // runs to the bound.
    runQueries(st, "Pr[<=30](<> rounds < 0) >= Pr[<=30](<> rounds < 0)", 2.0, "pair");
}
BENCHMARK(BM_ComparisonPairs)->Unit(benchmark::kMillisecond);

void BM_ExpectationRuns(benchmark::State& st) {
    // Each run of the expectation query counts as one unit.
    runQueries(st, "E[<=30; 2000](max: rounds)", 1.0, "run");
}
BENCHMARK(BM_ExpectationRuns)->Unit(benchmark::kMillisecond);

} // namespace
