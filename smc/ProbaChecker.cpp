/*
 * Runs the probability queries. put repeats bounded random runs from one initial state through the
 * registered delay, transition, query and progress stages, and scores each run 1 or 0 from whether
 * the goal was reached and from the box form. The scores either feed Wald's ratio test or are
 * counted into a Clopper-Pearson estimate. setProperty must come first: it fills the settings, the
 * job and the bound clock that put reads, and theta decides between testing and estimating. The
 * stages share the run flags with put by pointer, and after the loop the run count, witness and
 * verdict go to the job and the sink.
 */
#include "smc/ProbaChecker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <stdexcept>

#include <boost/math/distributions/binomial.hpp>

#include "base/Exceptions.h"
#include "engine/SmcDrivers.h"
#include "model/NodeKind.h"
#include "runtime/System.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "smc/QuerySinks.h"
#include "storage/ConfigurationKeys.h"

namespace {

// A goal met this little past the time bound still counts: the delay stage cuts at
// the bound in floating point.
constexpr double boundTolerance = 2.220446049250313e-16;

// The log file of one query, closed however put ends.
class LogFile {
public:
    // Opens the file only when logging is on and a name was given; a failed fopen leaves file
    // null, so isOpen reports false and put writes nothing.
    LogFile(bool enabled, const std::string* name) {
        if (enabled && name != nullptr)
            file = std::fopen(name->c_str(), "w");
    }
    // Closing in the destructor covers the exception paths out of put, where put's own close is
    // never reached.
    ~LogFile() { close(); }
    // Copying is removed so that one FILE handle is never closed twice.
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool isOpen() const { return file != nullptr; }
    void write(char c) { std::fputc(c, file); }
    void close() {
        if (file != nullptr)
            std::fclose(file);
        // Resetting to null makes a second close, such as the destructor's after put's own, do
        // nothing.
        file = nullptr;
    }

private:
    std::FILE* file = nullptr;
};

// Truncates into 64 bits without leaving the range; NaN counts as 0.
int64_t saturatingInt64(double value) {
    // A NaN compares unequal to itself, so this test catches it.
    if (!(value == value))
        return 0;
    // This literal rounds to 2^63 as a double, the first value past the int64 range; casting it or
    // anything larger would be undefined.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    // -2^63 is exactly the int64 minimum, so everything at or below it maps there.
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

} // namespace

// Each end is computed only when it can differ from 0 or 1: with k = 0 the lower end stays 0, with
// k = n the upper end stays 1, and the other end then takes the whole alpha. Example: k = 0, n =
// 10, alpha = 0.05 gives [0, 1 - 0.05^(1/10)], about [0, 0.259].
ClopperPearson clopperPearson(int32_t k, int32_t n, double alpha) {
    using Binomial = boost::math::binomial_distribution<double>;
    const double trials = n;
    const double successes = k;
    ClopperPearson interval{0.0, 1.0};
    if (k != 0)
        interval.lower = Binomial::find_lower_bound_on_p(trials, successes, k == n ? alpha : alpha / 2,
                                                         Binomial::clopper_pearson_exact_interval);
    if (k != n)
        interval.upper = Binomial::find_upper_bound_on_p(trials, successes, k == 0 ? alpha : alpha / 2,
                                                         Binomial::clopper_pearson_exact_interval);
    return interval;
}

int32_t fewestRunsForWidth(double alpha, double epsilon) {
    // The narrowest interval after n runs is that of k = 0, [0, 1 - alpha^(1/n)];
    // it is no wider than 2 epsilon from n >= ln(alpha) / ln(1 - 2 epsilon) on. One
    // run less than that is left as a margin against rounding.
    if (!(alpha > 0 && alpha < 1) || !(epsilon > 0 && 2 * epsilon < 1))
        return 1;
    // Example: alpha = 0.001 and epsilon = 0.1 give ln 0.001 / ln 0.8 ≈ 30.96, floored to 30,
    // minus 1: 29 runs.
    const double n = std::floor(std::log(alpha) / std::log1p(-2 * epsilon)) - 1;
    // The negated test also turns a NaN into 1.
    if (!(n > 1))
        return 1;
    return n >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(n);
}

// Stages run in the order registered: delay, transition, the query that reports runDone and
// goalReached, then progress. The delay stage's stop flag points at stopConditionMet, which put
// clears before each run and reads after it.
ProbaChecker::ProbaChecker() {
    query = new ConcreteQuery;
    registerStages(new ConcreteDelay(true), new ConcreteTrans, query, new JobProgressFilter<ConcreteState>);
    delayStage->stopFlag = &stopConditionMet;
}

// Releasing the bound clock in the body happens before any base class is destroyed.
ProbaChecker::~ProbaChecker() { boundClock = ExpressionRef(); }

void ProbaChecker::setProperty(const char* key, void* value) {
    using namespace storage;
    // Frame keys are taken by the base; every key, taken here or not, is still forwarded to the
    // stages at the end.
    if (takeFrameKey(key, value)) {
    } else if (key == VERIFIER_JOB) {
        takeJob(static_cast<AbstractJob*>(value), &boundClock);
        if (job != nullptr) {
            const PropertyKind kind = job->getKind();
            // Box forms arrive as the negated property to reach, so put scores with reached !=
            // boxForm.
            boxForm = kind == QUERY_PROBA_BOX_TEST || kind == QUERY_PROBA_BOX_ESTIMATE;
            // For the diamond estimate the job's second expression becomes the delay stage's stop
            // condition.
            if (kind == QUERY_PROBA_DIAMOND_ESTIMATE) {
                ExpressionRef stop = job->getExpression(1);
                delayStage->setProperty(VERIFIER_SMCSTOPCONDITION, stop.get());
            }
        }
    } else if (key == VERIFIER_PROBABILITY) {
        theta = *static_cast<double*>(value);
        // A theta of 0 or below selects estimation, a positive one the ratio test. Until this key
        // arrives, estimating keeps its default of true.
        estimating = theta <= 0;
    } else if (key == VERIFIER_EPSILON) {
        epsilon = *static_cast<double*>(value);
    } else if (key == VERIFIER_DELTAMINUS) {
        deltaMinus = *static_cast<double*>(value);
    } else if (key == VERIFIER_DELTAPLUS) {
        deltaPlus = *static_cast<double*>(value);
    } else if (key == VERIFIER_ALPHA) {
        alpha = *static_cast<double*>(value);
    } else if (key == VERIFIER_BETA) {
        beta = *static_cast<double*>(value);
    } else if (key == VERIFIER_HISTOWIDTH) {
        histogramWidth = *static_cast<double*>(value);
    } else if (key == VERIFIER_HISTOBARS) {
        histogramBars = *static_cast<int32_t*>(value);
    } else if (key == VERIFIER_SMCLOG) {
        logEnabled = *static_cast<bool*>(value);
    } else if (key == VERIFIER_SMCLOGFILENAME) {
        // Only the pointer is kept, so the string must outlive put.
        logFileName = static_cast<const std::string*>(value);
    }
    // "verifier:STATISTICS" is dropped: no figure is registered.
    forwardProperty(key, value);
}

int32_t ProbaChecker::getStatistic(int32_t id) {
    if (id != remainingRunsStatistic)
        return 0;
    // Recomputed on each call from alpha and epsilon. Example: alpha = 0.001, epsilon = 0.1: ln
    // 2000 ≈ 7.60, divided by 0.02 gives 380.05, divided by 1.9 gives 200.02, and the ceiling is
    // 201.
    const double expected = std::ceil(std::log(2 / alpha) / (epsilon * 2 * epsilon) / 1.9);
    // runsDone counts the finished runs of the current put, so the figure falls by one per run and
    // goes negative once the runs pass the expectation.
    const int64_t remaining = saturatingInt64(expected) - runsDone;
    // Kept modulo 2^32, as a 32-bit counter would hold it.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(remaining)));
}

std::string ProbaChecker::histogramLabel() const {
    // The bound operand of the formula: 0 steps, 1 time, or a clock.
    const Mavo::expression_t& formula = job->getFormula();
    // A missing formula, or one without a bound operand, falls back on timeBounded to pick the
    // label.
    if (formula.isNull() || formula.nodePtr()->subs.size() < 2) {
        return timeBounded ? "run duration in time" : "run length in steps";
    }
    const Mavo::expression_t& operand = formula[1];
    if (!operand.isNull() && operand.kind() == Mavo::CONSTANT) {
        const int32_t v = operand.intValue();
        if (v == 0)
            return "run length in steps";
        if (v == 1)
            return "run duration in time";
    }
    // Any other operand, such as a clock, is labelled by its own text.
    return operand.text();
}

void ProbaChecker::writeEstimate(const std::vector<double>& values) {
    if (job == nullptr)
        return;
    // put calls this only after at least one run, so the division and the interval are defined.
    const ClopperPearson interval = clopperPearson(successes, runsDone, alpha);
    job->value = static_cast<double>(successes) / runsDone;
    job->lower = interval.lower;
    job->upper = interval.upper;
    // Negative bar counts are clamped to 0 before the unsigned cast. values holds only the end
    // values of reached runs, while runsDone counts every run.
    job->histogram.build(timeBounded, static_cast<uint64_t>(std::max(histogramBars, 0)), histogramWidth, values,
                         static_cast<uint64_t>(runsDone), histogramLabel());
}

void ProbaChecker::keepBetterWitness(ConcreteState& state) {
    // With no held witness, the first reaching run is kept outright.
    const CompactConcreteTrace* held = heldWitness();
    if (held != nullptr) {
        // Mode 2 only: a faster run replaces the held one; a tie keeps the older.
        bool faster;
        if (timeBounded) {
            ConcreteState* heldEnd = held->currentState();
            // The held run's bound clock at its end is compared with the new run's; a held trace
            // without an end state is never replaced.
            faster = heldEnd != nullptr &&
                     boundClockValue(boundClock.get(), *heldEnd) >
                         boundClockValue(boundClock.get(), state);
        } else {
            faster = stepCount < held->transitionCount();
        }
        if (!faster)
            return;
    }
    keepRunAsWitness(state);
}

bool ProbaChecker::put(ConcreteState* initial) {
    // The counters are reset per query, so runs() and successCount() describe this query only.
    startQuery();
    successes = 0;
    runsDone = 0;
    bool verdict = false;
    std::string logText;
    std::vector<double> values;
    // Opened before any run, so each outcome is written as soon as it is known.
    LogFile log(logEnabled, logFileName);

    double a = 0, b = 0, lowerBound = 0, upperBound = 0, sum = 0;
    if (!estimating) {
        // p0 is the upper limit and p1 the lower one. A score of 1 adds a = ln(p1/p0), a 0 adds b.
        // Example: theta 0.5 and both deltas 0.01 give p0 = 0.51 and p1 = 0.49, so a ≈ -0.040 and
        // b ≈ +0.040; alpha = beta = 0.001 put the bounds at about -6.91 and +6.91.
        const double p0 = theta + deltaPlus;
        const double p1 = theta - deltaMinus;
        if (!(p0 > 0 && p0 < 1))
            throw RuntimeException("Invalid theta+delta = %g", p0);
        // Equal hypotheses would never be told apart: the runs would not end.
        if (!(p1 > 0 && p1 < 1) || p1 == p0)
            throw RuntimeException("Invalid theta-delta = %g", p1);
        a = std::log(p1 / p0);
        b = std::log((1 - p1) / (1 - p0));
        lowerBound = std::log(beta / (1 - alpha));
        upperBound = std::log((1 - beta) / alpha);
    }

    bool runDone = false;
    bool goalReached = false;
    query->runDone = &runDone;
    query->goalReached = &goalReached;
    RunRules rules;
    rules.stopCondition = &stopConditionMet;
    rules.boundClock = boundClock.get();
    const int32_t requested = job != nullptr ? job->runCount : 0;
    // A positive runCount from the job fixes the number of estimate runs; otherwise runs go on
    // until the interval is narrow enough.
    const bool sequential = estimating && requested <= 0;
    // Computed once, so that no interval is computed for run counts where it cannot yet be narrow
    // enough.
    const int32_t fewestRuns = sequential ? fewestRunsForWidth(alpha, epsilon) : 0;

    try {
        while (!stopRequested) {
            // The query and the delay stage write these flags by pointer during the run, so they
            // are cleared first to keep one run's result out of the next.
            runDone = false;
            goalReached = false;
            stopConditionMet = false;
            ConcreteState& state = beginRun(*initial, rules);
            // A failed run or a simulation error ends the query with a false verdict and no
            // estimate.
            if (!performRun(state, runDone, rules) || simulationError) {
                verdict = false;
                break;
            }
            // A run cut by the stop condition, or a blocked run, does not count as reaching the
            // goal.
            bool reached = goalReached && !stopConditionMet && !runBlocked;
            if (reached && timeBounded && !(boundClockValue(rules.boundClock, state) <= bound + boundTolerance))
                reached = false;
            // In the box forms a success means the negated goal was never reached, hence the flip
            // by boxForm.
            const int t = reached != boxForm ? 1 : 0;

            // Only reaching runs are witness candidates, and only while a trace is recorded.
            if (reached && runTrace() != nullptr)
                keepBetterWitness(state);
            const char outcome = t == 1 ? '1' : '0';
            if (log.isOpen()) {
                logText.push_back(outcome);
                log.write(outcome);
            }
            // Looked up on every run: when the environment variable is set, each outcome and
            // masked end state go to stderr.
            if (std::getenv("KORVAN_DUMP_STATE") != nullptr) {
                std::cerr << outcome << ' ';
                state.printMasked(std::cerr, nullptr);
            }
            ++runsDone;

            if (estimating) {
                successes += t;
                // The histogram data: the bound clock or the step count at which each reaching run
                // met its goal.
                if (reached)
                    values.push_back(timeBounded ? boundClockValue(rules.boundClock, state)
                                                 : static_cast<double>(stepCount));
                bool done;
                if (sequential) {
                    done = false;
                    if (runsDone >= fewestRuns) {
                        const ClopperPearson interval = clopperPearson(successes, runsDone, alpha);
                        // Example: epsilon 0.1 requires a width of at most 0.2.
                        done = interval.upper - interval.lower <= 2 * epsilon;
                    }
                } else {
                    // Here requested is positive, since a non-sequential estimate needs a positive
                    // runCount.
                    done = runsDone >= requested;
                }
                if (done) {
                    writeEstimate(values);
                    verdict = true;
                    break;
                }
            } else {
                // Mostly 1s push the sum down toward lowerBound and a true verdict; mostly 0s push
                // it up toward upperBound and a false one.
                sum += t == 1 ? a : b;
                if (sum <= lowerBound) {
                    verdict = true;
                    break;
                }
                if (sum >= upperBound) {
                    verdict = false;
                    break;
                }
            }
        }
    } catch (const std::domain_error& error) {
        // Settings the interval cannot take are refusals of the query.
        throw RuntimeException("%s", error.what());
    } catch (const boost::math::evaluation_error& error) {
        // A failed evaluation inside the interval computation is converted the same way.
        throw RuntimeException("%s", error.what());
    }

    // Reached on every loop exit that did not throw, a stop request included, whose verdict is
    // false.
    writeRunCount(runsDone);
    if (log.isOpen()) {
        log.close();
        // The whole outcome string goes to stdout once, after the file is closed.
        std::cout << "Simulations log: [" << logText << "]\n";
    }
    handWitnessToJob();
    noteRunOutcome();
    // The verdict is handed to the sink by address and also returned.
    if (sink != nullptr)
        sink->put(&verdict);
    return verdict;
}

SmcDriver* createProbaChecker(FilterConfiguration&) { return new ProbaChecker; }
