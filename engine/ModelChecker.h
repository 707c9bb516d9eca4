#pragma once
// The checker of one loaded model. It compiles the document once, keeps the compiled
// System, owns the registry of named stages and, before each query, prepares the
// System and its own settings for the options and the query at hand.
//
// The model checker keeps a plain pointer to its document: whoever owns the document
// must drop the model checker first.

#include "base/Object.h"
#include "engine/FilterConfiguration.h"
#include "engine/Path.h"
#include "engine/VerifierOptions.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/SymbolicState.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Mavo {
class TimedAutomataSystem;
}
namespace pipeline {
class Connectable;
}
class AbstractJob;
class Expression;
class Trace;
class Compiler;
class System;
class Variable;

class ModelChecker : public base::Object {
public:
    using CostFunction = SymbolicState::CostFunction;

    // Takes its own copy of the options; nothing is compiled yet.
    ModelChecker(Mavo::TimedAutomataSystem* document, const VerifierOptions& options);
    ~ModelChecker() override;
    ModelChecker(const ModelChecker&) = delete;
    ModelChecker& operator=(const ModelChecker&) = delete;

    // Forgets what the last preparation set up for a query: the pipeline, the "#tau"
    // clock and the global cost function. The compiled System stays.
    virtual void reset();
    // Brings the System and the settings in line with the options and the query: see
    // the steps in the implementation. A compile error leaves no System behind.
    virtual void prepare(const ExtrapolationInfo& info, bool extrapolateLu);

    // What a check of one job gives back.
    struct CheckResult {
        int32_t loopIndex = -1;  // the state closing a witness loop, -1 for none
        int32_t traceIndex = -1; // the goal or the loop's first state, -1 for none
        bool satisfied = false;
    };

    // Checks one query: sets the property up, prepares, runs the chain of its kind
    // and stores the verdict, traces and result text in the job. Refusals of the query
    // go through the job's reportError.
    void checkJob(AbstractJob& job);
    // The answer text of the last check (statistical and sup/inf texts).
    std::string getResultText() const { return resultText; }
    // Rebuilds the trace of a verdict from the given state; null when it cannot.
    PathRef generateTrace(SymbolicState* start, Trace& trace, Expression* goal);

    // The one preparation after construction; compile and evaluation errors of the
    // model are recorded as errors of the document instead of escaping.
    void initialise();

    // Null before a preparation compiled the document.
    base::ObjectRef<System> getSystem() const { return system; }
    Mavo::TimedAutomataSystem* getDocument() const { return document; }
    FilterConfiguration& getFilterConfiguration() { return filters; }
    const VerifierOptions& getOptions() const { return options; }

    // The process-wide variables that the cost functions read, null when absent.
    static Variable* depthVariable;
    static Variable* distVariable;

    // Cost functions of optimal traces.
    // The smallest lower bound of "#tau" over the zones; 0x3fffffff for no zone.
    static int32_t infimumTau(SymbolicState& state);
    static int32_t depthCost(SymbolicState& state);
    static int32_t distancePriority(SymbolicState& state);

private:
    // Preparation steps, numbered as the preparation runs them.
    void compileDocument();               // 4
    void chooseCriterion();               // 6
    void takeOverSystemSettings(bool lu); // 7
    void installCostFunctions();          // 8
    void collectExtrapolationInfo(const ExtrapolationInfo& info); // 9
    void refuseUnsupportedExtrapolation(); // 10, its refusal
    void findSpecialVariables();          // 11

    // Drops compiler and System and empties the process-wide tables that the
    // compilation filled.
    void releaseCompilation();

    Mavo::TimedAutomataSystem* document; // not owned
    base::ObjectRef<Compiler> compiler;
    base::ObjectRef<System> system;
    bool hasNonZeroClockAssignments = false;
    bool hasDifferenceConstraints = false;
    bool extrapolateLu = false;
    CostFunction infCost;
    CostFunction supCost;
    CostFunction pruningCost;
    FilterConfiguration filters;
    std::unique_ptr<pipeline::Connectable> pipeline;
    AbstractJob* job = nullptr; // not owned; the job being checked
    int32_t lastKind = -1;
    ExtrapolationInfo extrapolationInfo;
    VerifierOptions options;
    std::string resultText;
};
