#pragma once
// The check of a scenario query. The observer of the chart is composed into a private
// copy of the installed model, read again from the model's text: the copy is compiled
// (the composition reads the runtime processes), composed, compiled anew and checked for
// the observer's leads-to property between "lmin" and "lmax" as a leads-to query. The
// installed document and the model checker's System never change.
//
// The composed copy is kept after the check, so that the verdict and its trace are
// written over the model the trace runs through. The channel numbers, the interned
// transitions and the current System are process-wide and describe the composed model
// afterwards: once the answer is written (or the query refused) the caller releases the
// copy and drops the installed model checker, and the next command makes a new one.

#include <string>

namespace Mavo {
class TimedAutomataSystem;
}
class AbstractJob;
class ModelChecker;

// The text the installed document was loaded from (an XML model) and its syntax. The
// server sets it whenever it installs a model; a scenario query on another document is
// an internal error.
void setInstalledModelText(const Mavo::TimedAutomataSystem* document, const std::string& text, bool newSyntax);

// Answers the scenario query of the job over a composed copy of the checker's model.
// A chart that cannot be composed is refused through the job's reportError; verdict,
// traces and compiled expressions go into the job; errors of the check are recorded in
// the installed document. The model checker's refusals (SystemException) pass through.
void checkScenarioQuery(ModelChecker& checker, AbstractJob& job);

// The model checker of the composed copy of the last scenario query; null when there is
// none. Its System and registry are those the job's traces run through.
ModelChecker* scenarioModelChecker();
// Drops the composed copy. Jobs whose traces came from it must not replay them after.
void releaseScenarioModel();
