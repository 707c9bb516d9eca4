#include "engine/ScenarioCheck.h"

#include "engine/AbstractJob.h"

void checkScenarioQuery(ModelChecker&, AbstractJob& job)
{
    job.reportError("Scenario queries are not available yet");
}
