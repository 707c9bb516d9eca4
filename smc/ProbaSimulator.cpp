/*
 * Runs simulate queries. put gives every series one run slot per requested run, then repeats
 * beginRun and performSimulationRun for each run. Each pass of a run adds series for newly active
 * foreach processes, records one point per series, may write interpolated samples, and pushes the
 * state one step through the chain that wireChain builds. PostDelay and PrePostDelay record points
 * inside a step, sharing lastPoints, the tolerance and the run slot with the driver through
 * pointers that put sets. endRun flushes held-back points, keeps or drops the run by the filter,
 * and may take it as the witness. Runs are stored at slot recordedRuns, so a rejected run's slot
 * is reused.
 */
#include "smc/ProbaSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/CannotEvaluateExpression.h"
#include "runtime/System.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "smc/PrePostDelay.h"
#include "smc/QuerySinks.h"
#include "storage/ConfigurationKeys.h"

namespace {

// The observed value of a series on the state; a foreach series is evaluated for its
// process.
double observe(SimulationSeries& series, ConcreteState& state) {
    // A foreach series shares its expression with its template, so the process number must be set
    // before every evaluation.
    Expression* expression = series.expression.get();
    if (expression->isForeach())
        expression->setVal(series.instance);
    expression->evaluate(&state);
    return state.doubleResult;
}

// A point offered to the series' run in the slot, with the LastPoint kept up to date.
void offerPoint(SimulationSeries& series, LastPoint& last, int32_t slot, double x, double value,
                double tolerance) {
    // A false result leaves the point pending in last, and endRun appends a pending point when the
    // run ends. Time and value are always updated, so the latest observation is the one flushed.
    last.stored = addTrajectoryPoint(series.runs.at(static_cast<std::size_t>(slot)), x, value, tolerance, last,
                                     series, series.expression->range);
    last.time = x;
    last.value = value;
}

} // namespace

bool PostDelay::put(ConcreteSuccessor* item) {
    // A delay that never ends blocks the run: there is no point after it, and its
    // infinite clock values are no overflow of the model.
    if (item != nullptr && item->state != nullptr && std::isfinite(item->delay) && trajectories != nullptr &&
        lastPoints != nullptr) {
        ConcreteState& state = *item->state;
        const double x = abscissa(state);
        std::vector<SimulationSeries>& series = trajectories->series;
        // series and lastPoints are parallel by index, and the loop stops at the shorter of the
        // two.
        for (std::size_t k = 0; k < series.size() && k < lastPoints->size(); ++k) {
            if (recordsNothing(series[k]))
                continue;
            offerPoint(series[k], (*lastPoints)[k], runSlot, x, observe(series[k], state), tolerance);
        }
    }
    // The item is passed on even when no point was recorded, so the step always reaches the
    // transition stage.
    return sink != nullptr ? sink->put(item) : true;
}

ProbaSimulator::ProbaSimulator() {
    query = new ConcreteQuery;
    dummySink = filters.add(new SMCDummySink);
    // Both delay stages read the driver's step count through this address.
    prePostDelay = filters.add(new PrePostDelay(&stepCount));
    postDelay = filters.add(new PostDelay(&stepCount));
    registerStages(new ConcreteDelay(false), new ConcreteTrans, query, new JobProgressFilter<ConcreteState>);
    delayStage->stopFlag = &stopConditionFlag;
    query->runDone = &predicateMet;
    query->goalReached = &goalFlag;
}

ProbaSimulator::~ProbaSimulator() { boundClock = ExpressionRef(); }

void ProbaSimulator::setProperty(const char* key, void* value) {
    using namespace storage;
    // A frame key taken here is still forwarded below.
    if (takeFrameKey(key, value)) {
    } else if (key == VERIFIER_JOB) {
        takeJob(static_cast<AbstractJob*>(value), &boundClock);
        // Without a job there is no filter and no predicate.
        hasPredicate = job != nullptr && job->trajectories.hasPredicate;
        predicate = job != nullptr ? job->trajectories.predicate : ExpressionRef();
    } else if (key == VERIFIER_SMCRESOLUTION) {
        resolution = *static_cast<int32_t*>(value);
    } else if (key == VERIFIER_SMCSAMPLINGTIME) {
        samplingTime = *static_cast<double*>(value);
    }
    // "verifier:STATISTICS" is dropped: no figure is registered.
    forwardProperty(key, value);
}

void ProbaSimulator::wireChain() {
    progressFilter->setSink(delayStage);
    delayStage->setSink(prePostDelay);
    prePostDelay->setSink(postDelay);
    postDelay->setSink(transStage);
    // Without a run filter, states after the transition end in the sink that accepts everything.
    transStage->setSink(hasPredicate ? static_cast<pipeline::Sink<ConcreteState>*>(query) : dummySink);
    // head is where performSimulationRun pushes each state. A silent driver leaves the progress
    // filter out of that path.
    head = silent ? static_cast<pipeline::Sink<ConcreteState>*>(delayStage) : progressFilter;
}

void ProbaSimulator::connect() {
    query->runDone = &predicateMet;
    query->goalReached = &goalFlag;
    if (hasPredicate) {
        query->setProperty(storage::VERIFIER_EXPRESSION, predicate.get());
        delayStage->setProperty(storage::VERIFIER_EXPRESSION, predicate.get());
        // The delay stage hands states to the query sink, so the filter is also checked inside
        // delays.
        delayStage->querySink = query;
    } else {
        delayStage->querySink = nullptr;
    }
    StatisticalDriver::connect();
}

int32_t ProbaSimulator::getStatistic(int32_t id) {
    // For example, 10 runs to do with 3 done report 7.
    return id == remainingRunsStatistic ? runsToDo - runsDone : 0;
}

void ProbaSimulator::openSamplingLog(int32_t run) {
    // clear resets the stream's error flags, so a reopen works after a failed open or write.
    samplingLog.close();
    samplingLog.clear();
    samplingLog.open("sampling-" + std::to_string(run) + ".log", std::ios::out | std::ios::trunc);
}

bool ProbaSimulator::put(ConcreteState* initial) {
    startQuery();
    if (job == nullptr || initial == nullptr) {
        // Nothing to run and nowhere to record.
        bool verdict = false;
        if (sink != nullptr)
            sink->put(&verdict);
        return verdict;
    }
    SimulationTrajectories& curves = job->trajectories;
    std::vector<SimulationSeries>& series = curves.series;
    // The tolerance within which points merge: one resolution step of the bound.
    const double tolerance = resolution != 0 ? static_cast<double>(bound) / static_cast<double>(resolution) : 0.0;
    // A request of 5e9 runs is cut to 2147483647.
    runsToDo = static_cast<int32_t>(std::min<uint64_t>(curves.runsRequested, INT32_MAX));
    runsDone = 0;
    curves.recordedRuns = 0;
    lastPoints.assign(series.size(), LastPoint{});
    prePostDelay->lastPoints = postDelay->lastPoints = &lastPoints;
    prePostDelay->tolerance = postDelay->tolerance = tolerance;
    // activeBefore starts empty, so the first state creates series for every process already
    // active.
    seenDynamicSlots = system != nullptr ? system->dynamicProcessCount() : 0;
    activeBefore.clear();

    // A negative interval would never advance the sampling clock.
    if (samplingTime > 0) {
        previousValues.assign(series.size(), 0.0);
        openSamplingLog(0);
    }
    if (std::getenv("KORVAN_DUMP_STATE") != nullptr) {
        tailLog.clear();
        tailLog.open("simulation_tail.log", std::ios::out | std::ios::trunc);
    }
    const std::size_t slots = static_cast<std::size_t>(runsToDo > 0 ? runsToDo : 0);
    for (SimulationSeries& one : series) {
        // The -1 marks a series as a template, which expandForeach expands and recordPoints does
        // not record itself.
        one.runs.resize(slots);
        one.instance = -1;
    }

    RunRules rules;
    rules.boundClock = boundClock.get();
    bool trim = false;
    while (!stopRequested && runsToDo > 0) {
        for (LastPoint& last : lastPoints)
            last.stored = true;
        // The slot is the count of kept runs, not of tried runs, so rejected runs leave no gap.
        const int32_t slot = static_cast<int32_t>(curves.recordedRuns);
        prePostDelay->runSlot = postDelay->runSlot = slot;
        ConcreteState& state = beginRun(*initial, rules);
        predicateMet = false;
        firstPass = true;
        startWritten = false;

        RunEnd end;
        try {
            end = performSimulationRun(state);
        } catch (const CannotEvaluateExpression& error) {
            if (runTrace() != nullptr) {
                keepRunAsWitness(state);
                handWitnessToJob();
            }
            // Both logs are closed before the exception leaves, since put's normal closing is
            // skipped.
            samplingLog.close();
            tailLog.close();
            throw CannotEvaluateExpression(error);
        }
        if (end == RunEnd::error) {
            // Nothing of the failed run is kept.
            for (SimulationSeries& one : series)
                if (static_cast<std::size_t>(slot) < one.runs.size())
                    one.runs[static_cast<std::size_t>(slot)].clear();
            break;
        }
        // Without a filter every run counts as accepting.
        endRun(state, !hasPredicate || end == RunEnd::accepted);
        // For example, with acceptedLimit 4, the fourth accepted run stops the query even after
        // only 9 of 20 runs. trim then cuts every series to 4 slots. An acceptedLimit of 0 means
        // no limit.
        if (runsDone >= runsToDo || (curves.acceptedLimit != 0 && curves.recordedRuns >= curves.acceptedLimit)) {
            trim = true;
            break;
        }
        if (samplingTime > 0)
            openSamplingLog(runsDone);
    }
    if (trim) {
        for (SimulationSeries& one : series)
            one.runs.resize(static_cast<std::size_t>(curves.recordedRuns));
    }

    // With a filter, tried runs that were rejected do not count towards the verdict.
    bool verdict = curves.recordedRuns > 0;
    curves.totalRuns = static_cast<uint64_t>(runsDone);
    if (sink != nullptr)
        sink->put(&verdict);
    samplingLog.close();
    tailLog.close();
    if (hasPredicate && feedback != nullptr) {
        const std::string summary = "Tried " + std::to_string(runsDone) + " runs in total and found " +
                                    std::to_string(curves.recordedRuns) + " accepting runs.";
        // After a simulation error or a Zeno run the report stays readable before
        // the summary: replacing it would make a stopped query look complete.
        if (simulationError)
            *feedback += summary;
        else
            *feedback = summary;
    }
    handWitnessToJob();
    noteRunOutcome();
    return verdict;
}

// Each pass first reads the flags the previous step set in the chain, then records the state that
// step produced, then takes the next step.
ProbaSimulator::RunEnd ProbaSimulator::performSimulationRun(ConcreteState& state) {
    std::vector<SimulationSeries> added;
    int32_t passesSinceCheck = 0;
    double valueAtCheck = 0.0;
    for (;;) {
        if (simulationError)
            return RunEnd::error;
        if (runBlocked)
            return RunEnd::normal;
        double x;
        if (timeBounded) {
            x = boundClockValue(boundClock.get(), state);
            // A pass past the bound ends the run without recording that state. For example, with
            // bound 10 and a step reaching 10.4, there is no point at 10.4.
            if (x > bound) {
                runBlocked = true;
                return RunEnd::normal;
            }
        } else {
            x = static_cast<double>(stepCount);
        }
        added.clear();
        // New series are appended only after recordPoints, because appendSeries gives them their
        // first point at this x, and recordPoints would otherwise record it twice.
        expandForeach(state, added);
        recordPoints(state, x);
        appendSeries(state, added, x);
        if (samplingLog.is_open())
            writeSample(x);
        // The point at the bounding step is recorded before the run ends.
        if (!timeBounded && stepCount >= bound)
            return RunEnd::normal;
        if (timeBounded) {
            // Once more than zenoStepLimit passes have gone by since the last check, x must exceed
            // its value then by more than 0.3. For example, 5.0 at the check and 5.2 now ends the
            // run as Zeno.
            if (passesSinceCheck > zenoStepLimit) {
                if (!(x > valueAtCheck + 0.3)) {
                    if (feedback != nullptr)
                        *feedback = "Run exceeds " + std::to_string(zenoStepLimit) +
                                    " steps: probably Zeno behavior.\n";
                    simulationError = true;
                    return RunEnd::error;
                }
                valueAtCheck = x;
                passesSinceCheck = 0;
            }
            ++passesSinceCheck;
        }
        // Checked after recording, so the accepting state's point is kept.
        if (hasPredicate && predicateMet)
            return RunEnd::accepted;
        if (system != nullptr && system->dynamicProcessCount() != seenDynamicSlots) {
            seenDynamicSlots = system->dynamicProcessCount();
            transStage->connect();
        }
        head->put(&state);
    }
}

void ProbaSimulator::expandForeach(ConcreteState& state, std::vector<SimulationSeries>& added) {
    // Template series are those with instance -1. A process number active now but not at the last
    // call gets a new series, so a process that disappears and returns gets a second series.
    const std::vector<DynamicTemplateRecord>* records = state.getInstances();
    std::set<int32_t> active;
    bool any = false;
    for (SimulationSeries& one : job->trajectories.series) {
        Expression* expression = one.expression.get();
        if (!expression->isForeach() || one.instance != -1)
            continue;
        any = true;
        const int32_t range = expression->getBoundRange();
        // A template whose range has no record adds no processes.
        if (records == nullptr || range < 0 || static_cast<std::size_t>(range) >= records->size())
            continue;
        const DynamicTemplateRecord& record = (*records)[static_cast<std::size_t>(range)];
        for (int32_t number : record.slots) {
            active.insert(number);
            if (activeBefore.count(number) != 0)
                continue;
            SimulationSeries created;
            created.text = expression->getBoundName();
            created.expression = one.expression;
            created.isClock = false;
            created.instance = number;
            created.gone = false;
            // Sized to runsToDo, so the slot recordedRuns is in range like in every other series.
            created.runs.resize(static_cast<std::size_t>(runsToDo));
            added.push_back(std::move(created));
        }
    }
    // activeBefore changes only when some template exists; with templates but no records it
    // becomes empty.
    if (any)
        activeBefore = std::move(active);
}

void ProbaSimulator::recordPoints(ConcreteState& state, double x) {
    std::vector<SimulationSeries>& series = job->trajectories.series;
    const std::vector<DynamicTemplateRecord>* records = state.getInstances();
    const int32_t slot = static_cast<int32_t>(job->trajectories.recordedRuns);
    for (std::size_t k = 0; k < series.size(); ++k) {
        SimulationSeries& one = series[k];
        Expression* expression = one.expression.get();
        if (expression->isForeach()) {
            if (one.instance == -1)
                continue;
            bool live = false;
            const int32_t range = expression->getBoundRange();
            // Once gone, a series stays gone for the rest of the query, even if its process number
            // returns.
            if (!one.gone && records != nullptr && range >= 0 && static_cast<std::size_t>(range) < records->size()) {
                for (int32_t number : (*records)[static_cast<std::size_t>(range)].slots)
                    live = live || number == one.instance;
            }
            if (!live) {
                one.gone = true;
                continue;
            }
        }
        // The tolerance is the one put gave both delay stages.
        offerPoint(one, lastPoints[k], slot, x, observe(one, state), prePostDelay->tolerance);
    }
}

void ProbaSimulator::appendSeries(ConcreteState& state, std::vector<SimulationSeries>& added, double x) {
    std::vector<SimulationSeries>& series = job->trajectories.series;
    const std::size_t slot = static_cast<std::size_t>(job->trajectories.recordedRuns);
    for (SimulationSeries& created : added) {
        const double value = observe(created, state);
        // The run is empty, so the point goes in as it is; a value that is not
        // finite is refused like any other.
        LastPoint last{true, x, value};
        addTrajectoryPoint(created.runs.at(slot), x, value, 0.0, last, created, created.expression->range);
        // series and lastPoints grow together to keep their indices parallel; previousValues does
        // the same when sampling is on.
        series.push_back(std::move(created));
        lastPoints.push_back(last);
        if (samplingTime > 0)
            previousValues.push_back(value);
    }
}

void ProbaSimulator::writeSample(double x) {
    // The first pass, and any pass at x 0, only seed the previous values. Several passes at time 0
    // therefore leave the last of them as the start line.
    if (firstPass || x == 0) {
        for (std::size_t k = 0; k < lastPoints.size(); ++k)
            previousValues[k] = lastPoints[k].value;
        previousX = x;
        nextSample = samplingTime;
        firstPass = false;
        startWritten = false;
        return;
    }
    // The start line is written lazily, at the first pass past the seed.
    if (!startWritten) {
        samplingLog << previousX;
        for (double value : previousValues)
            samplingLog << ' ' << value;
        samplingLog << '\n';
        startWritten = true;
    }
    // Linear interpolation between the previous and the current pass. For example, 10 at x 2, 20
    // at x 3 and nextSample 2.5 give 15. Several samples can fall in one pass: with samplingTime
    // 0.5, the sample at 3.0 gives 20 and stops at 3.5.
    while (x >= nextSample) {
        samplingLog << nextSample;
        for (std::size_t k = 0; k < lastPoints.size(); ++k) {
            const double previous = previousValues[k];
            const double current = lastPoints[k].value;
            // Two passes at one abscissa: the later value stands.
            const double value = x == previousX ? current
                                                : previous + (current - previous) * (nextSample - previousX) /
                                                                 (x - previousX);
            samplingLog << ' ' << value;
        }
        samplingLog << '\n';
        nextSample += samplingTime;
    }
    for (std::size_t k = 0; k < lastPoints.size(); ++k)
        previousValues[k] = lastPoints[k].value;
    previousX = x;
}

// With no witness, or one without a state, any run is better. Otherwise the run with the smaller
// clock wins, or with fewer steps when runs are bounded by steps.
bool ProbaSimulator::betterThanWitness(ConcreteState& state) {
    const CompactConcreteTrace* held = heldWitness();
    if (held == nullptr || held->currentState() == nullptr)
        return true;
    if (timeBounded)
        return boundClockValue(boundClock.get(), state) < boundClockValue(boundClock.get(), *held->currentState());
    return stepCount < held->transitionCount();
}

void ProbaSimulator::endRun(ConcreteState& state, bool accepting) {
    SimulationTrajectories& curves = job->trajectories;
    std::vector<SimulationSeries>& series = curves.series;
    const std::size_t slot = static_cast<std::size_t>(curves.recordedRuns);
    // Points held back by the tolerance are flushed so each curve ends at the run's last
    // observation.
    for (std::size_t k = 0; k < series.size(); ++k) {
        if (!lastPoints[k].stored)
            series[k].runs.at(slot).push_back({lastPoints[k].time, lastPoints[k].value});
    }
    if (tailLog.is_open()) {
        // One line per run, with time and value pairs in series order.
        for (const LastPoint& last : lastPoints)
            tailLog << ' ' << last.time << ' ' << last.value;
        tailLog << '\n';
    }
    if (accepting && runTrace() != nullptr && (traceOption == 1 || betterThanWitness(state)))
        keepRunAsWitness(state);
    // A rejected run's slot is cleared and recordedRuns stays, so the next run writes over the
    // same slot. runsDone still counts it.
    if (hasPredicate && !accepting) {
        for (SimulationSeries& one : series)
            one.runs.at(slot).clear();
    } else {
        ++curves.recordedRuns;
    }
    ++runsDone;
    samplingLog.close();
    tailLog.flush();
}

void writeSimulationsPlot(const SimulationTrajectories& trajectories, std::ostream& out, const AbstractJob& job) {
    std::string boundText;
    // A bound kind of 2 or more takes its label from the text of the job's last expression.
    // Otherwise the text stays empty.
    if (job.boundKind >= 2 && job.expressionCount() > 0)
        boundText = job.getLastExpressionSource().text();
    writeSimulationsPlot(trajectories, out, job.boundKind, boundText);
}

SmcDriver* createProbaSimulator(FilterConfiguration&) { return new ProbaSimulator; }
