#pragma once
// The check of a scenario query: the observer of the chart composed into a private
// copy of the loaded model and checked there.

class AbstractJob;
class ModelChecker;

void checkScenarioQuery(ModelChecker& checker, AbstractJob& job);
