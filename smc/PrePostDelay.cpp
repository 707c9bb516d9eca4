#include "smc/PrePostDelay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/AbstractJob.h"
#include "runtime/ClockBoundExpr.h"
#include "smc/ConcreteDelay.h"
#include "smc/KeptState.h"
#include "smc/records/CompactConcreteTrace.h"
#include "storage/ConfigurationKeys.h"

namespace {

// The two points around a switch lie this far before and after it.
constexpr double switchOffset = 1e-8;
// A clock this close to a whole number after the advance is that number, so that the
// next constraint test sees the bound it crossed exactly.
constexpr double snapDistance = 1e-10;

}  // namespace

void PCSDecorator::endDelayScan() {
    // The predicate starts to hold after the window's lower end, or stops holding
    // after its upper end; an unbounded window offers no switch.
    double candidate = window.lower > 0 ? window.lower : window.upper;
    if (candidate > std::numeric_limits<double>::max())
        candidate = -1;
    if (nextSwitch <= 0)
        nextSwitch = candidate;
    else if (candidate > 0 && candidate < nextSwitch)
        nextSwitch = candidate;
}

bool isClockPredicate(Expression* expression) {
    return expression != nullptr && expression->timeDependent && dynamic_cast<ValueClockExpr*>(expression) != nullptr;
}

bool PrePostDelay::put(ConcreteSuccessor* item) {
    if (item != nullptr && item->state != nullptr && item->before != nullptr && trajectories != nullptr &&
        lastPoints != nullptr) {
        ConcreteState& state = *item->state;
        bool ratesKnown = false;
        double end = 0.0;
        std::vector<SimulationSeries>& series = trajectories->series;
        for (std::size_t k = 0; k < series.size() && k < lastPoints->size(); ++k) {
            SimulationSeries& one = series[k];
            Expression* expression = one.expression.get();
            if (!isClockPredicate(expression))
                continue;
            if (recordsNothing(one))
                continue;
            if (!ratesKnown) {
                // Once per delay, for all series: the rates of the locations the delay
                // was spent in.
                CompactConcreteTrace::clockRates(state, rates);
                end = abscissa(state);
                ratesKnown = true;
            }
            recordSwitches(one, (*lastPoints)[k], *item->before, end);
        }
    }
    return sink != nullptr ? sink->put(item) : true;
}

void PrePostDelay::recordSwitches(SimulationSeries& series, LastPoint& last, ConcreteState& before, double end) {
    Expression* expression = series.expression.get();
    const bool foreach = expression->isForeach();
    TrajectoryRun& run = series.runs.at(static_cast<std::size_t>(runSlot));
    double t = last.time;
    double v = last.value;
    bool advanced = false;
    for (;;) {
        ConcreteState* current = advanced ? after.get() : &before;
        PCSDecorator scan(current, rates.data());
        if (foreach)
            expression->setVal(series.instance);
        expression->evaluate(&scan);
        const double d = scan.nextSwitch;
        if (d <= 0 || t + d > end)
            return;

        const double early = t + d - switchOffset;
        last.stored = addTrajectoryPoint(run, early, v, tolerance, last, series, expression->range);
        last.time = early;
        last.value = v;

        if (!advanced) {
            assignKeptState(after, before, false);
            advanced = true;
        }
        ClockValuation& valuation = after->getValuation();
        for (std::size_t i = 1; i < valuation.count(); ++i) {
            const double x = valuation[i] + rates[i] * (d + switchOffset);
            const double whole = std::nearbyint(x);
            valuation[i] = std::fabs(x - whole) < snapDistance ? whole : x;
        }
        if (foreach)
            expression->setVal(series.instance);
        expression->evaluate(after.get());
        const double v2 = after->doubleResult;
        const double t2 = abscissa(*after);
        last.stored = addTrajectoryPoint(run, t2, v2, tolerance, last, series, expression->range);
        last.time = t2;
        last.value = v2;
        t = t2;
        v = v2;
    }
}
