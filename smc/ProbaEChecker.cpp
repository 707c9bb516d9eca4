/*
 * Estimates the expected value of an expression over a fixed number of runs. Each run passes
 * through the delay, transition and value-watching stages, and the value sink's maximum or minimum
 * for that run is collected. After the last requested run the mean becomes the job's value and the
 * collected values its histogram. connect reads the job, so the job must be set through
 * setProperty before it.
 */
#include "smc/ProbaEChecker.h"

#include <algorithm>
#include <string>

#include "model/Expression.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "smc/QuerySinks.h"
#include "storage/ConfigurationKeys.h"

namespace {

// The operands of an expectation formula: runs, bound kind, bound, selector, value.
constexpr uint32_t selectorOperand = 3;
constexpr uint32_t valueOperand = 4;

} // namespace

ProbaEChecker::ProbaEChecker() {
    valueSink = new ConcreteValue();
    // The delay stage does not cut delays at a goal: the value is watched through the
    // expression key only.
    registerStages(new ConcreteDelay(false), new ConcreteTrans(), valueSink, new JobProgressFilter<ConcreteState>());
    // The delay stage's bound flag and the run rules' stop condition share boundReached, which put
    // clears before each run.
    delayStage->boundFlag = &boundReached;
}

void ProbaEChecker::setProperty(const char* key, void* value) {
    using namespace storage;
    if (!takeFrameKey(key, value)) {
        if (key == VERIFIER_JOB)
            takeJob(static_cast<AbstractJob*>(value), &boundClock);
        else if (key == VERIFIER_NBRUNS)
            runsRequested = *static_cast<int32_t*>(value);
        else if (key == VERIFIER_HISTOBARS)
            histogramBars = *static_cast<int32_t*>(value);
        else if (key == VERIFIER_HISTOWIDTH)
            histogramWidth = *static_cast<double*>(value);
    }
    forwardProperty(key, value);
}

void ProbaEChecker::connect() {
    // Set before the base connects the stages; without a job the sink watches a value that is not
    // a clock.
    valueSink->isClock = job != nullptr && job->clockOperand;
    StatisticalDriver::connect();
}

bool ProbaEChecker::put(ConcreteState* initial) {
    bool verdict = true;
    values.clear();
    double sum = 0.0;
    int32_t runsDone = 0;
    startQuery();

    RunRules rules;
    rules.resetInstances = false;
    rules.reconnectOnSpawn = false;
    rules.boundClock = boundClock.get();
    rules.stopCondition = &boundReached;

    // A run count below 1 or an early stop skips all runs: the verdict stays true and zero runs
    // are reported.
    if (runsRequested >= 1 && !stopRequested) {
        // Room for the values up front, within reason: a run then allocates nothing.
        values.reserve(static_cast<std::size_t>(std::min(runsRequested, 1 << 16)));
        for (;;) {
            bool runDone = false;
            boundReached = false;
            ConcreteState& state = beginRun(*initial, rules);
            // The sink's extremes are reset per run, so each value belongs to one run.
            valueSink->reset();
            if (!performRun(state, runDone, rules)) {
                verdict = false;
                break;
            }
            // The job's maximum flag picks which extreme is collected.
            const double value = job != nullptr && job->maximum != 0 ? valueSink->maximum : valueSink->minimum;
            values.push_back(value);
            sum += value;
            ++runsDone;
            if (runsDone == runsRequested) {
                // Only the last run of a completed query is kept as witness.
                keepRunAsWitness(state);
                if (job != nullptr) {
                    job->value = sum / runsDone;
                    const Mavo::expression_t& formula = job->getFormula();
                    // With a value operand in the formula, its selector chooses the label, and the
                    // operand's text and type fill the label and value kind; otherwise the job
                    // flag chooses and the values count as real.
                    const bool complete = !formula.isNull() && formula.subCount() > valueOperand;
                    const bool maximum =
                        complete ? formula[selectorOperand].intValue() != 0 : job->maximum != 0;
                    std::string label = maximum ? "max: " : "min: ";
                    bool realValued = true;
                    if (complete) {
                        label += formula[valueOperand].text();
                        realValued = !formula[valueOperand].type().isIntegerLike();
                    }
                    job->histogram.build(realValued, static_cast<uint64_t>(histogramBars > 0 ? histogramBars : 0),
                                         histogramWidth, values, static_cast<uint64_t>(runsDone), label);
                }
                break;
            }
            // A stop request ends the runs without setting the job's value or histogram, while the
            // verdict stays true.
            if (stopRequested)
                break;
        }
    }

    writeRunCount(runsDone);
    noteRunOutcome();
    handWitnessToJob();
    if (sink != nullptr)
        sink->put(&verdict);
    return verdict;
}

SmcDriver* createProbaEChecker(FilterConfiguration&) { return new ProbaEChecker(); }
