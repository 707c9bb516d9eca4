/*
 * Compares two bounded path formulas. put runs the first and then the second operand from the same
 * initial state, scores each pair in every bucket with CompareTestConstants::update, and stops
 * once every bucket is decided or a stop is requested. The test constants are checked once per put
 * from the settings that setProperty stored; readOperands then takes bounds, goals and clocks from
 * the job. runOperand rewires the shared delay stage and query before each run, so both operands
 * use one stage pipeline. With a grid, each bucket judges the outcomes against its own bound, and
 * the decisions become the job's comparison curve.
 */
#include "smc/ProbaCompareChecker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "base/Exceptions.h"
#include "base/ProcessFigures.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "smc/QuerySinks.h"
#include "storage/ConfigurationKeys.h"

namespace {

// A goal reached on the bound's last representable step still counts.
constexpr double boundTolerance = 2.220446049250313e-16;

// A grid of this many points could not be held: it is refused before the attempt, as
// exhausted memory.
bool gridTooLarge(double points) {
    // Falls back on 2^40 bytes when the system figures are missing; the page file size is
    // preferred over physical memory.
    uint64_t bytes = uint64_t(1) << 40;
    base::SystemMemoryInfo info;
    if (base::getSystemMemoryInfo(info)) {
        if (info.totalPageFile > 0)
            bytes = info.totalPageFile;
        else if (info.totalPhysical > 0)
            bytes = info.totalPhysical;
    }
    // Each point costs a bucket, a double in gridPoints and one in the curve values.
    const double perPoint = sizeof(CompareBucket) + 2 * sizeof(double);
    // The negated comparison also refuses a NaN point count.
    return !(points * perPoint <= static_cast<double>(bytes));
}

} // namespace

CompareTestConstants::CompareTestConstants(double deltaMinus, double deltaPlus, double alpha, double beta, double u0,
                                           double u1) {
    // Example: both deltas at 0.01 give pHigh = 0.99 and pLow = 0.98, so concordantStep =
    // ln(0.98/0.99) ≈ -0.0102 and discordantStep = ln(0.02/0.01) ≈ 0.693.
    const double pHigh = 1.0 - deltaPlus;
    const double pLow = pHigh - deltaMinus;
    if (pHigh <= 0 || pHigh >= 1)
        throw RuntimeException("Invalid theta+delta = %g", pHigh);
    // Equal limits make both agreement steps 0: the test would never leave its start.
    if (pLow <= 0 || pLow >= 1 || pLow == pHigh)
        throw RuntimeException("Invalid theta-delta = %g", pLow);
    if (u0 <= 0)
        throw RuntimeException("u0 must be > 0");
    if (u1 <= 0)
        throw RuntimeException("u1 must be > 0");
    if (u0 >= u1)
        throw RuntimeException("u0 and u1 must respect u0 < u1");
    concordantStep = std::log(pLow / pHigh);
    discordantStep = std::log((1 - pLow) / (1 - pHigh));
    lowerBound = std::log(beta / (1 - alpha));
    upperBound = std::log((1 - beta) / alpha);
    // Example: u0 = 0.9 and u1 = 1.1 give K = ln(1.1/0.9) ≈ 0.2007 and slope ≈ ln(2.1/1.9) / K ≈
    // 0.499. With alpha = beta = 0.001 the lines start near -34.4 and +34.4.
    const double k = std::log(u1) - std::log(u0);
    slope = std::log((u1 + 1) / (u0 + 1)) / k;
    lowerLineStart = lowerBound / k;
    upperLineStart = upperBound / k;
}

void CompareTestConstants::update(CompareBucket& bucket, bool c, bool d) const {
    // Decided buckets are left as they are; differ still takes pairs for the ratio test.
    if (bucket.state != CompareBucket::running && bucket.state != CompareBucket::differ)
        return;
    const bool concordant = c == d;
    if (concordant)
        ++bucket.concordant;
    else
        ++bucket.discordant;
    // Concordant pairs walk the agreement sum down toward lowerBound and agreement, discordant
    // ones up toward upperBound and differ.
    if (bucket.state == CompareBucket::running) {
        bucket.agreementSum += concordant ? concordantStep : discordantStep;
        if (lowerBound >= bucket.agreementSum) {
            // Reaching agreement returns before the ratio test, even for a discordant pair.
            bucket.state = CompareBucket::agree;
            return;
        }
        if (bucket.agreementSum >= upperBound)
            bucket.state = CompareBucket::differ;
    }
    // Only discordant pairs enter the ratio test, and firstOnly counts those in which the first
    // operand alone succeeded.
    if (concordant)
        return;
    if (c)
        ++bucket.firstOnly;
    // Both lines move by the slope with each discordant pair; the lower line is checked first, so
    // firstSmaller wins if both conditions hold.
    bucket.lowerLine += slope;
    bucket.upperLine += slope;
    if (bucket.lowerLine >= bucket.firstOnly)
        bucket.state = CompareBucket::firstSmaller;
    else if (bucket.firstOnly >= bucket.upperLine)
        bucket.state = CompareBucket::firstLarger;
}

ProbaCompareChecker::ProbaCompareChecker() {
    // The pointer is kept so that runOperand can point the query at each operand's goal and flags.
    query = new ConcreteQuery();
    registerStages(new ConcreteDelay(true), new ConcreteTrans(), query, new JobProgressFilter<ConcreteState>());
}

void ProbaCompareChecker::setProperty(const char* key, void* value) {
    using namespace storage;
    if (!takeFrameKey(key, value)) {
        if (key == VERIFIER_JOB)
            job = static_cast<AbstractJob*>(value);
        else if (key == VERIFIER_DELTAMINUS)
            deltaMinus = *static_cast<double*>(value);
        else if (key == VERIFIER_DELTAPLUS)
            deltaPlus = *static_cast<double*>(value);
        else if (key == VERIFIER_ALPHA)
            alpha = *static_cast<double*>(value);
        else if (key == VERIFIER_BETA)
            beta = *static_cast<double*>(value);
        else if (key == VERIFIER_RATIO_U0)
            u0 = *static_cast<double*>(value);
        else if (key == VERIFIER_RATIO_U1)
            u1 = *static_cast<double*>(value);
        else if (key == VERIFIER_HISTOBARS)
            histogramBars = *static_cast<int32_t*>(value);
        else if (key == VERIFIER_HISTOWIDTH)
            histogramWidth = *static_cast<double*>(value);
        else if (key == VERIFIER_CMPPARAM)
            parametric = *static_cast<bool*>(value);
    }
    // Every key is forwarded, whether it was taken here or not.
    forwardProperty(key, value);
}

void ProbaCompareChecker::readOperands() {
    // The operands are reset first, so a put without a job compares two empty operands rather than
    // the last job's.
    operands[0] = Operand();
    operands[1] = Operand();
    if (job == nullptr)
        return;
    operands[0].boundKind = job->boundKind;
    operands[0].bound = job->boundValue;
    operands[0].pathCode = job->firstOperandKind;
    operands[1].boundKind = job->secondBoundKind;
    operands[1].bound = job->secondBoundValue;
    operands[1].pathCode = job->secondOperandKind;
    operands[0].goal = job->getExpression(0);
    operands[1].goal = job->getExpression(1);
    // The bound clocks close the expression list, the first operand's before the
    // second's.
    const int32_t last = job->expressionCount() - 1;
    // Example: with six expressions and both bounds on clocks, expressions 4 and 5 are the clocks;
    // with one clock bound only, it is expression 5.
    if (operands[0].boundKind == 2 && operands[1].boundKind == 2) {
        operands[0].clock = job->getExpression(last - 1);
        operands[1].clock = job->getExpression(last);
    } else if (operands[0].boundKind == 2) {
        operands[0].clock = job->getExpression(last);
    } else if (operands[1].boundKind == 2) {
        operands[1].clock = job->getExpression(last);
    }
}

bool ProbaCompareChecker::runOperand(const Operand& operand, const ConcreteState& initial, bool& outcome,
                                     double& endValue) {
    RunRules rules;
    rules.resetInstances = false;
    rules.reconnectOnSpawn = false;
    rules.boundClock = operand.boundKind == 2 ? operand.clock.get() : nullptr;

    // Bound kinds 1 and 2 are both time bounds; the clock is used only for kind 2.
    timeBounded = operand.boundKind != 0;
    bound = operand.bound;
    delayStage->setBoundClock(operand.boundKind == 2 ? operand.clock : ExpressionRef());
    delayStage->timeBound = timeBounded ? bound : 0;
    // The query and the delay stage are pointed at this operand's goal before every run, since the
    // other operand's run left them on its own.
    query->setProperty(storage::VERIFIER_EXPRESSION, operand.goal.get());
    delayStage->setProperty(storage::VERIFIER_EXPRESSION, operand.goal.get());

    bool runDone = false;
    bool goalReached = false;
    query->runDone = &runDone;
    query->goalReached = &goalReached;
    ConcreteState& state = beginRun(initial, rules);
    if (!performRun(state, runDone, rules))
        return false;

    // A blocked run counts as not meeting the goal.
    outcome = !runBlocked && goalReached;
    if (timeBounded) {
        endValue = boundClockValue(rules.boundClock, state);
        // A goal met later than the bound plus the tolerance does not count.
        if (outcome && !(operand.bound + boundTolerance >= endValue))
            outcome = false;
    } else {
        // A step-bounded run ends at its goal or at its bound: its step count is what
        // the grid points count.
        endValue = stepCount;
    }
    // Box operands arrive as negated goals, so the outcome is flipped to mean that the box held.
    if (operand.pathCode == boxCode)
        outcome = !outcome;
    return true;
}

bool ProbaCompareChecker::finish(bool verdict, bool reportRuns, int32_t runs) {
    // No run count is written after a failed run.
    if (reportRuns)
        writeRunCount(runs);
    noteRunOutcome();
    // Clearing the pointers stops the query from writing into locals of a finished runOperand.
    query->runDone = nullptr;
    query->goalReached = nullptr;
    if (sink != nullptr)
        sink->put(&verdict);
    return verdict;
}

bool ProbaCompareChecker::put(ConcreteState* initial) {
    startQuery();
    // Built first, so invalid settings throw before any grid is allocated or any run is made.
    const CompareTestConstants tests(deltaMinus, deltaPlus, alpha, beta, u0, u1);
    readOperands();

    const Operand& first = operands[0];
    const Operand& second = operands[1];
    gridPoints.clear();
    // A grid needs a parametric comparison with equal bounds of one family, both in steps or both
    // in time; otherwise a single bucket judges the whole outcomes.
    const bool grid = parametric && first.bound == second.bound &&
                      ((first.boundKind == 0 && second.boundKind == 0) ||
                       (first.boundKind != 0 && second.boundKind != 0));
    double width = histogramWidth;
    uint64_t count = 1;
    if (grid) {
        const double b = first.bound;
        if (width > 0) {
            // Example: bound 100 and width 30 give floor(3.33) + 1 = 4 points at 30, 60, 90 and
            // 120.
            double points = std::floor(b / width) + 1;
            if (!(points >= 1))
                points = 1;
            if (gridTooLarge(points))
                throw std::bad_alloc();
            count = static_cast<uint64_t>(points);
        } else {
            // Without a width, the bar count falls back to 200 and is stored in the member; the
            // width then follows as bound / bars.
            if (histogramBars <= 0)
                histogramBars = 200;
            count = static_cast<uint64_t>(histogramBars);
            if (gridTooLarge(static_cast<double>(count)))
                throw std::bad_alloc();
            width = b / static_cast<double>(count);
        }
        gridPoints.resize(count);
        double t = 0.0;
        for (double& point : gridPoints) {
            t += width;
            point = t;
        }
    }
    CompareBucket start;
    start.lowerLine = tests.lowerLineStart;
    start.upperLine = tests.upperLineStart;
    // Every bucket starts running, with its lines at the derived start values.
    buckets.assign(count, start);

    // A stop requested before any run ends with a false verdict and zero runs reported.
    if (stopRequested)
        return finish(false, true, 0);

    // Pairs are not limited: counted wide, reported up to the largest int32.
    int64_t pairs = 0;
    const auto runsOf = [](int64_t count) {
        // Each pair is two runs, and the count is clamped at the int32 maximum.
        return static_cast<int32_t>(std::min<int64_t>(2 * count, std::numeric_limits<int32_t>::max()));
    };
    for (;;) {
        bool o1 = false;
        bool o2 = false;
        double e1 = 0.0;
        double e2 = 0.0;
        // The second operand is not run when the first fails; either failure ends the query
        // without a run count.
        if (!runOperand(first, *initial, o1, e1) || !runOperand(second, *initial, o2, e2))
            return finish(false, false, 0);
        ++pairs;

        bool allDecided = true;
        for (std::size_t k = 0; k < buckets.size(); ++k) {
            bool c = o1;
            bool d = o2;
            if (grid) {
                const double t = gridPoints[k];
                // At grid point t a diamond outcome counts when its goal was met by t, and a box
                // outcome when its run ended at t or later.
                c = o1 && (first.pathCode == boxCode ? e1 >= t : t >= e1);
                d = o2 && (second.pathCode == boxCode ? e2 >= t : t >= e2);
            }
            tests.update(buckets[k], c, d);
            // Every bucket gets every pair, decided or not, and update leaves the decided ones
            // alone.
            allDecided = allDecided && buckets[k].decided();
        }
        if (allDecided)
            break;
        if (stopRequested)
            return finish(false, true, runsOf(pairs));
    }

    // The last bucket, the largest grid bound or the only bucket, alone sets the verdict.
    const int32_t last = buckets.back().state;
    const bool verdict = last == CompareBucket::agree || last == CompareBucket::firstLarger;
    if (grid && job != nullptr) {
        ComparisonCurve& curve = job->comparison;
        auto values = std::make_unique<double[]>(count);
        for (uint64_t k = 0; k < count; ++k) {
            switch (buckets[k].state) {
            case CompareBucket::firstLarger:
                values[k] = 1.0;
                break;
            case CompareBucket::agree:
                values[k] = 0.5;
                break;
            case CompareBucket::firstSmaller:
                values[k] = 0.0;
                break;
            default:
                // The loop leaves normally only when every bucket is decided, so no other state
                // can appear here.
                throw Bug("Incomplete stats");
            }
        }
        curve.label = first.boundKind != 0 ? "time" : "steps";
        curve.lowerEnd = 0.0;
        // The curve spans count widths from 0, up to the last grid point.
        curve.upperEnd = static_cast<double>(count) * width;
        curve.bucketWidth = width;
        curve.bucketCount = count;
        curve.values = std::move(values);
    }
    return finish(verdict, true, runsOf(pairs));
}

SmcDriver* createProbaCompareChecker(FilterConfiguration&) { return new ProbaCompareChecker(); }
