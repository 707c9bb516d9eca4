/*
 * Shared machinery of the statistical drivers. takeFrameKey and takeJob store settings, and
 * registerStages and wireChain build the delay, transition and query chain, whose stages write
 * flags owned here. connect and disconnect bracket a query by adding and removing the System's
 * "#time". A query calls startQuery; each run then calls beginRun to reset a reused state copy and
 * optional trace, and performRun to step the chain until the bound, a flag or an error ends it.
 * The witness helpers move a recorded trace to the job.
 */
#include "smc/StatisticalDriver.h"

#include <algorithm>
#include <string>

#include "runtime/CannotEvaluateExpression.h"
#include "runtime/System.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "smc/KeptState.h"
#include "storage/ConfigurationKeys.h"

StatisticalDriver::~StatisticalDriver() {
    // The stages go first: they may still hold the job's expressions.
    filters.clear();
}

bool StatisticalDriver::takeFrameKey(const char* key, void* value) {
    using namespace storage;
    if (key == VERIFIER_SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == VERIFIER_SILENT) {
        // A null value reads as not silent.
        silent = value != nullptr && *static_cast<bool*>(value);
    } else if (key == VERIFIER_OPTIONTRACE) {
        // A null value selects mode 0, in which recordingWanted is never true.
        traceOption = value != nullptr ? *static_cast<int32_t*>(value) : 0;
    } else if (key == VERIFIER_FEEDBACK) {
        feedback = static_cast<std::string*>(value);
    } else if (key == VERIFIER_STOP) {
        // A request carries true; a missing value still asks to stop.
        stopRequested = value == nullptr || *static_cast<bool*>(value);
    } else if (key == VERIFIER_SMCSTRATEGY) {
        strategy = static_cast<base::Object*>(value);
    } else {
        // Unknown keys are left to the caller to forward to the stages.
        return false;
    }
    return true;
}

void StatisticalDriver::takeJob(AbstractJob* newJob, ExpressionRef* clockHolder) {
    job = newJob;
    if (job == nullptr)
        return;
    bound = job->boundValue;
    // Bound kinds: 0 steps, 1 global time, 2 a clock of the model.
    timeBounded = job->boundKind != 0;
    // Without a holder or an expression, a clock-bounded job keeps whatever clock the delay stage
    // already had.
    if (job->boundKind == 2 && clockHolder != nullptr && job->expressionCount() > 0) {
        *clockHolder = job->getLastExpression();
        if (delayStage != nullptr)
            delayStage->setBoundClock(*clockHolder);
    }
    if (delayStage != nullptr)
        delayStage->timeBound = timeBounded ? bound : 0;
}

void StatisticalDriver::registerStages(ConcreteDelay* delay, ConcreteTrans* trans,
                                       pipeline::Sink<ConcreteState>* query,
                                       JobProgressFilter<ConcreteState>* progress) {
    delayStage = filters.add(delay);
    transStage = filters.add(trans);
    querySink = filters.add(query);
    progressFilter = filters.add(progress);
    // The stages write these members directly; the addresses stay valid because the destructor
    // clears the stages before the members go.
    delayStage->errorFlag = &simulationError;
    delayStage->blockedFlag = &runBlocked;
    delayStage->querySink = querySink;
    transStage->errorFlag = &simulationError;
    // Only the transition stage advances stepCount, which performRun compares with a step bound.
    transStage->stepCounter = &stepCount;
}

void StatisticalDriver::wireChain() {
    if (progressFilter != nullptr)
        progressFilter->setSink(delayStage);
    delayStage->setSink(transStage);
    transStage->setSink(querySink);
    // Silent drivers, or those without a progress stage, enter at the delay stage, so no progress
    // is reported.
    head = silent || progressFilter == nullptr ? static_cast<pipeline::Sink<ConcreteState>*>(delayStage)
                                               : progressFilter;
}

void StatisticalDriver::connect() {
    // The chain is wired before the stages are connected.
    wireChain();
    if (system != nullptr) {
        system->addTime();
        // timeAdded lets disconnect remove "#time" only when connect added it.
        timeAdded = true;
        system->clearStatistics();
    }
    if (delayStage != nullptr)
        delayStage->timeBound = timeBounded ? bound : 0;
    // The transition stage gets the delay stage's remembered entries before filters.connect runs.
    if (transStage != nullptr && delayStage != nullptr)
        transStage->delayBits = &delayStage->rememberedBits();
    filters.connect();
}

void StatisticalDriver::disconnect() {
    if (timeAdded && system != nullptr) {
        timeAdded = false;
        // The flag is cleared first so a repeated disconnect removes "#time" once.
        system->removeTime();
    }
    filters.disconnect();
}

void StatisticalDriver::startQuery() {
    simulationError = false;
    // Baseline for performRun's check for spawned processes.
    seenDynamicSlots = system != nullptr ? system->dynamicProcessCount() : 0;
    currentTrace.reset();
    witness.reset();
    recording = false;
}

ConcreteState& StatisticalDriver::beginRun(const ConcreteState& initial, const RunRules& rules) {
    runBlocked = false;
    stepCount = 0;
    // Decided per run: in mode 1 recording stops once a witness is held.
    recording = recordingWanted();
    if (recording) {
        // Traces of dropped runs are reused; only a kept witness costs a new one.
        if (currentTrace)
            currentTrace->clearSteps();
        else
            currentTrace = std::make_unique<CompactConcreteTrace>(initial);
    }
    // When not recording, both stages receive null.
    CompactConcreteTrace* trace = runTrace();
    delayStage->traceRecorder = trace;
    transStage->traceRecorder = trace;
    delayStage->resetRun();
    // Dynamic slots grown in an earlier run stay, emptied.
    assignKeptState(runState, initial, true);
    if (rules.resetInstances)
        runState->resetDynamicInstances();
    return *runState;
}

bool StatisticalDriver::performRun(ConcreteState& state, bool& runDone, const RunRules& rules) {
    // The query is tested once before any step, so a goal holding in the initial state ends the
    // run with no step taken.
    querySink->put(&state);
    int32_t stepsSinceCheck = 0;
    double valueAtCheck = 0.0;
    try {
        for (;;) {
            // runDone may have been raised by the query sink and runBlocked by the delay stage
            // during the previous step.
            if (runDone || runBlocked || (rules.stopCondition != nullptr && *rules.stopCondition))
                break;
            if (timeBounded) {
                const double now = boundClockValue(rules.boundClock, state);
                // Strictly greater, so a run whose clock equals the bound takes another step.
                if (now > bound) {
                    runDone = true;
                    break;
                }
                // Every zenoStepLimit + 1 steps the clock must have moved more than the threshold.
                // For example, with threshold 0.3, a clock at 5.0 that reaches only 5.2 by the
                // next check ends the query.
                if (stepsSinceCheck > zenoStepLimit) {
                    // Written as a negation so a NaN clock also counts as Zeno.
                    if (!(now > valueAtCheck + rules.zenoThreshold)) {
                        if (feedback != nullptr)
                            *feedback = "Run exceeds " + std::to_string(zenoStepLimit) +
                                        " steps: probably Zeno behavior.\n";
                        simulationError = true;
                        return false;
                    }
                    valueAtCheck = now;
                    stepsSinceCheck = 0;
                }
            } else if (stepCount >= bound) {
                runDone = true;
                break;
            }
            // Compared with the last count seen, not the start, so each change reconnects the
            // transition stage once.
            if (rules.reconnectOnSpawn && system != nullptr && system->dynamicProcessCount() != seenDynamicSlots) {
                seenDynamicSlots = system->dynamicProcessCount();
                transStage->connect();
            }
            // One put drives one step through the whole chain from the head.
            head->put(&state);
            if (simulationError)
                return false;
            ++stepsSinceCheck;
        }
    } catch (const CannotEvaluateExpression& error) {
        // Only a recorded run becomes the witness. It replaces any held one and is handed to the
        // job before a copy of the exception is thrown on.
        if (CompactConcreteTrace* trace = runTrace()) {
            trace->setCurrentState(state);
            witness = std::move(currentTrace);
            recording = false;
            handWitnessToJob();
        }
        throw CannotEvaluateExpression(error);
    }
    return true;
}

void StatisticalDriver::keepRunAsWitness(const ConcreteState& finalState) {
    // An unrecorded run changes nothing, so a mode-1 driver keeps its first witness.
    if (!recording || !currentTrace)
        return;
    currentTrace->setCurrentState(finalState);
    witness = std::move(currentTrace);
    recording = false;
}

void StatisticalDriver::handWitnessToJob() {
    // The witness is dropped here whether or not a job was there to take it.
    if (witness && job != nullptr)
        job->setConcreteTrace(witness);
    witness.reset();
}

void StatisticalDriver::writeRunCount(int32_t runs) {
    // A reported error keeps its text in feedback.
    if (!simulationError && feedback != nullptr)
        *feedback = "(" + std::to_string(runs) + " runs) ";
}

void StatisticalDriver::noteRunOutcome() {
    if (job != nullptr)
        job->runEndedOnError = simulationError;
}
