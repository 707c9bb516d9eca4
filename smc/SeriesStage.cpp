/*
 * Configures the series-recording stage from the job. It computes the x coordinate of curve
 * points: the bound clock's value for time-bounded jobs, else the driver's step count. It also
 * tells which foreach series record nothing.
 */
#include "smc/SeriesStage.h"

#include "engine/AbstractJob.h"
#include "smc/ConcreteDelay.h"
#include "storage/ConfigurationKeys.h"

void SeriesStage::setProperty(const char* key, void* value) {
    if (key != storage::VERIFIER_JOB)
        return;
    AbstractJob* job = static_cast<AbstractJob*>(value);
    trajectories = job != nullptr ? &job->trajectories : nullptr;
    // Any bound kind other than 0 makes the abscissa a time. Only kind 2 with at least one
    // expression takes the last expression as the bound clock. A null job clears trajectories and
    // the flag but leaves boundClock unchanged.
    timeBounded = job != nullptr && job->boundKind != 0;
    if (job != nullptr && job->boundKind == 2 && job->expressionCount() > 0)
        boundClock = job->getLastExpression();
}

double SeriesStage::abscissa(ConcreteState& state) const {
    if (timeBounded)
        return boundClockValue(boundClock.get(), state);
    // Without a step counter every point lies at x = 0.
    return stepCount != nullptr ? static_cast<double>(*stepCount) : 0.0;
}

bool recordsNothing(const SimulationSeries& series) {
    return series.expression->isForeach() && (series.instance == -1 || series.gone);
}
