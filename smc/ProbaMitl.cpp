/*
 * Estimates the probability of an MITL formula: plannedRuns sets the number of runs from alpha and
 * epsilon, and put starts each run from the initial state, hands the formula to the monitor stage
 * and drives steps through performMitlRun until the monitor reports a decision. The monitor writes
 * its decision and verdict into this driver's fields through the pointers connect gives it.
 * Satisfying runs add their decision time to the histogram data and may become the job's witness.
 * The job, epsilon and alpha arrive through setProperty before put reads them.
 */
#include "smc/ProbaMitl.h"

#include <cmath>
#include <limits>
#include <string>

#include "runtime/CannotEvaluateExpression.h"
#include "runtime/System.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteMitlQuery.h"
#include "smc/ConcreteTrans.h"
#include "storage/ConfigurationKeys.h"

ProbaMitl::ProbaMitl() {
    mitlQuery = new ConcreteMitlQuery();
    registerStages(new ConcreteDelay(true), new ConcreteTrans(), mitlQuery, new JobProgressFilter<ConcreteState>());
    // The monitor observes the states after transitions only: a delay's time reaches
    // it through the delay variable.
    delayStage->querySink = nullptr;
}

// The ceiling of ln(2/alpha) / (2·epsilon²). For example, alpha 0.05 and epsilon 0.05 give ln 40 ≈
// 3.689 over 0.005, which is 737.8 and rounds up to 738 runs. With the NaN defaults, every
// comparison fails, so the result is 0. An alpha of 2 or more makes the logarithm 0 or negative,
// which also gives 0.
int32_t ProbaMitl::plannedRuns(double alpha, double epsilon) {
    // A precision of 0 cannot be reached by any number of runs.
    if (!(epsilon > 0))
        return 0;
    const double runs = std::ceil(std::log(2.0 / alpha) / (epsilon * (epsilon + epsilon)));
    if (!(runs >= 1.0))
        return 0;
    // Very fine precisions saturate here. For example, epsilon 1e-6 asks for about 1.8e12 runs,
    // which is cut to the largest int32.
    if (runs >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(runs);
}

// Every key, whether taken here or not, still reaches the stages through forwardProperty.
void ProbaMitl::setProperty(const char* key, void* value) {
    using namespace storage;
    if (key == VERIFIER_SYSTEM || key == VERIFIER_SILENT || key == VERIFIER_OPTIONTRACE || key == VERIFIER_FEEDBACK) {
        takeFrameKey(key, value);
    } else if (key == VERIFIER_JOB) {
        job = static_cast<AbstractJob*>(value);
        timeBounded = true;
        delayStage->setProperty(VERIFIER_SMCDELAYVARIABLE, &delayVariable);
        // With no job the formula is empty, so put plans no run and returns false.
        formula = job != nullptr ? asMitlFormula(job->getExpression(0).get()) : MitlRef();
    } else if (key == VERIFIER_EPSILON) {
        epsilon = *static_cast<double*>(value);
    } else if (key == VERIFIER_ALPHA) {
        alpha = *static_cast<double*>(value);
    } else if (key == VERIFIER_HISTOBARS) {
        histogramBars = *static_cast<int32_t*>(value);
    } else if (key == VERIFIER_HISTOWIDTH) {
        histogramWidth = *static_cast<double*>(value);
    } else if (key == VERIFIER_MEASUREMITLDEPTH) {
        measure = *static_cast<bool*>(value);
        if (measure)
            mitlQuery->measure = true;
    } else if (key == VERIFIER_SMCRESOLUTION) {
        resolution = *static_cast<int32_t*>(value);
    }
    forwardProperty(key, value);
}

void ProbaMitl::connect() {
    // The runs have no time bound: they end when the formula is decided.
    timeBounded = true;
    bound = 0;
    StatisticalDriver::connect();
    // The monitor writes decided and verdict, which the run loop and put read. The delay stage
    // writes delayVariable through the address setProperty gave it, and the monitor reads it as
    // the length of the delay.
    mitlQuery->decided = &decided;
    mitlQuery->verdict = &verdict;
    mitlQuery->delaySource = &delayVariable;
}

// For example, 738 planned runs with 200 done report 538.
int32_t ProbaMitl::getStatistic(int32_t id) { return id == 3 ? runCount - runsDone : 0; }

// Each pass clears the delay variable, records the clock before the step as decisionTime, and
// pushes the state one step through head. When decided turns true, decisionTime therefore holds
// the clock at the start of the deciding step.
ProbaMitl::RunEnd ProbaMitl::performMitlRun(ConcreteState& state, double& decisionTime) {
    int32_t sinceCheck = 0;
    double timeAtCheck = 0.0;
    decisionTime = 0.0;
    for (;;) {
        if (decided)
            break;
        delayVariable = 0.0;
        decisionTime = boundClockValue(nullptr, state);
        head->put(&state);
        // A reported step leaves the state as it was: the run cannot go on.
        if (simulationError)
            return RunEnd::error;
        // After zenoStepLimit + 1 steps the clock must have moved more than zenoThreshold past its
        // value at the last check. For example, 0 at the check and 0.8 now makes the run Zeno.
        if (++sinceCheck > zenoStepLimit) {
            const double now = boundClockValue(nullptr, state);
            if (!(now > timeAtCheck + zenoThreshold))
                return RunEnd::zeno;
            timeAtCheck = now;
            sinceCheck = 0;
        }
        // A changed number of dynamic processes reconnects the transition stage, so its
        // transitions match the processes now present.
        if (system != nullptr && system->dynamicProcessCount() != seenDynamicSlots) {
            seenDynamicSlots = system->dynamicProcessCount();
            transStage->connect();
        }
        if (runBlocked) {
            // The last progression, over the infinite delay the blocked step left.
            mitlQuery->put(&state);
            break;
        }
    }
    return RunEnd::finished;
}

bool ProbaMitl::put(ConcreteState* initial) {
    startQuery();
    runCount = plannedRuns(alpha, epsilon);
    runsDone = 0;
    int32_t satisfied = 0;
    decisionTimes.clear();
    seenDynamicSlots = system != nullptr ? system->dynamicProcessCount() : 0;
    // False up front when no run is planned or there is no formula; the loop then never runs.
    bool result = runCount > 0 && formula;
    RunEnd end = RunEnd::finished;

    RunRules rules;
    while (runsDone < runCount && formula) {
        // Reset before each run, because the monitor only ever sets them.
        decided = false;
        verdict = false;
        ConcreteState& state = beginRun(*initial, rules);
        mitlQuery->startRun(formula, state);
        double decisionTime = 0.0;
        try {
            end = performMitlRun(state, decisionTime);
        } catch (const CannotEvaluateExpression& error) {
            if (runTrace() != nullptr) {
                keepRunAsWitness(state);
                handWitnessToJob();
            }
            // The run is kept as the witness first, if traces are on, so the failing run can still
            // be shown.
            throw CannotEvaluateExpression(error);
        }
        mitlQuery->endRun();
        if (end == RunEnd::zeno) {
            if (feedback != nullptr)
                *feedback = "Run exceeds " + std::to_string(zenoStepLimit) + " steps: probably Zeno behavior.\n";
            simulationError = true;
            break;
        }
        if (verdict) {
            // An infinite decision time is clamped to the largest double, so the histogram gets a
            // finite value.
            decisionTimes.push_back(std::min(decisionTime, std::numeric_limits<double>::max()));
            ++satisfied;
            if (runTrace() != nullptr) {
                const CompactConcreteTrace* held = heldWitness();
                // With traceOption 1, each satisfying run replaces the witness, so the last one
                // stays. Otherwise a run replaces it only when its clock is smaller than the held
                // witness's final clock.
                if (traceOption == 1 || held == nullptr ||
                    (held->currentState() != nullptr &&
                     boundClockValue(nullptr, *held->currentState()) > boundClockValue(nullptr, state)))
                    keepRunAsWitness(state);
            }
        }
        // A run that ended on an error is not counted in runsDone.
        if (end == RunEnd::error)
            break;
        ++runsDone;
    }

    if (simulationError) {
        // Runs cut short by a report estimate nothing: the share of the planned runs
        // would be biased towards 0 with an interval that does not hold.
        result = false;
    } else if (result && job != nullptr) {
        // For example, 369 satisfying runs out of 738 give 0.5, and epsilon 0.05 gives [0.45,
        // 0.55]. A p of 0.02 gives a lower bound of 0.
        const double p = static_cast<double>(satisfied) / runCount;
        job->value = p;
        job->lower = p - epsilon > 0 ? p - epsilon : 0.0;
        job->upper = p + epsilon < 1 ? p + epsilon : 1.0;
        // Negative bar counts become 0. The histogram's total is the planned run count, not the
        // number of satisfying runs.
        job->histogram.build(true, static_cast<uint64_t>(histogramBars > 0 ? histogramBars : 0), histogramWidth,
                             decisionTimes, static_cast<uint64_t>(runCount), "run duration in time");
    }
    writeRunCount(runsDone);
    noteRunOutcome();
    handWitnessToJob();
    if (sink != nullptr)
        sink->put(&result);
    return result;
}

SmcDriver* createProbaMitl(FilterConfiguration&) { return new ProbaMitl(); }
