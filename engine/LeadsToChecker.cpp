/*
 * Wires the two searches in series and routes configuration to both. The job also splits its two
 * expressions between them, and connect sets both sinks before connecting either side.
 */
#include "engine/LeadsToChecker.h"

#include "engine/AbstractJob.h"
#include "runtime/Expression.h"
#include "storage/ConfigurationKeys.h"

LeadsToChecker::LeadsToChecker(SuccessorStage* reachability, FilterConfiguration& configuration)
    : reachability(reachability), liveness(filters.add(new LivenessChecker(configuration)))
{
}

void LeadsToChecker::setProperty(const char* key, void* value)
{
    // A null job is forwarded like any other key, without touching the expressions.
    if (key == storage::VERIFIER_JOB && value != nullptr) {
        auto* job = static_cast<AbstractJob*>(value);
        // The reachability stage only looks for p-states: no bound feedback here.
        reachability->setProperty(storage::VERIFIER_SUP_FEEDBACK, nullptr);
        // The expressions are set before the job key itself is forwarded below.
        ExpressionRef goal = job->getExpression(0);
        reachability->setProperty(storage::VERIFIER_EXPRESSION, goal.get());
        ExpressionRef predicate = job->getExpression(1);
        liveness->setProperty(storage::VERIFIER_EXPRESSION, predicate.get());
    }
    reachability->setProperty(key, value);
    filters.setProperty(key, value);
}

void LeadsToChecker::connect()
{
    // Both sinks are in place before either side connects.
    reachability->setSink(liveness);
    liveness->setSink(sink);
    reachability->connect();
    filters.connect();
}

void LeadsToChecker::disconnect()
{
    reachability->disconnect();
    filters.disconnect();
}

bool LeadsToChecker::put(storage::Successor* item)
{
    return reachability->put(item);
}
