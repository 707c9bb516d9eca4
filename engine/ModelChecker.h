#pragma once
// The checker of one loaded model. It compiles the document once, keeps the compiled
// System, owns the registry of named stages and, before each query, prepares the
// System and its own settings for the options and the query at hand.
//
// The model checker keeps a plain pointer to its document: whoever owns the document
// must drop the model checker first.

#include "base/Object.h"
#include "engine/DFSStack.h"
#include "engine/FilterConfiguration.h"
#include "engine/Path.h"
#include "engine/ReachabilitySupInf.h"
#include "engine/TraceStore.h"
#include "engine/VerifierOptions.h"
#include "pipeline/CompoundFilter.h"
#include "runtime/Expression.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/SymbolicState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Mavo {
class TimedAutomataSystem;
}
namespace pipeline {
class Connectable;
}
namespace Mavo {
class expression_t;
}
class AbstractJob;
class Expression;
class MemoryTraceStore;
class PropertyBuilder;
struct SupInfBound;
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
    // go through the job's reportError; errors in the query become errors of the
    // document and status 6.
    void checkJob(AbstractJob& job);
    // Checks the jobs in order until a stop is requested; with reuse, all of them are
    // set up first so that they share one set of clock bounds.
    void checkJobs(const std::vector<AbstractJob*>& jobs);
    // Compiles the job's formula into the job's expressions and bounds.
    virtual void setupProperty(AbstractJob& job);
    // The run bound of a statistical query from its kind and value operands; `second`
    // stores it as the second bound of a comparison.
    void setupBound(AbstractJob& job, const Mavo::expression_t& kind, const Mavo::expression_t& value,
                    bool second = false);
    // Refusals, preparation, the run and the verdict; the job is set up already.
    void checkProperty(const ExtrapolationInfo& info, AbstractJob& job);
    // Runs the chain of the current job's kind.
    virtual CheckResult check();
    // Rebuilds the registry for the options, the model and the chosen extrapolation
    // (1 none, 2 difference, 3 location based, 4 lower/upper).
    virtual void configureFilters(int32_t extrapolation);
    // A fresh stored-state set and the search keys, in their binding order.
    void configureChecker(pipeline::Connectable& chain);
    // The strategy handed to the statistical drivers; none in this system.
    virtual void* getStrategy() { return nullptr; }
    // Ends the running check as soon as its chain sees the request.
    void requestStop();
    base::ObjectRef<PropertyBuilder> createPropertyBuilder();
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
    // The extrapolation the last preparation chose (1 to 4).
    int32_t getExtrapolation() const { return extrapolation; }
    // The stage made from "reachability-filter" by the last preparation, or null.
    pipeline::Connectable* getPipeline() const { return pipeline.get(); }
    // One record per observed expression of a sup or inf query, null otherwise.
    const SupInfBound* getSupFeedback() const { return supFeedback.get(); }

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
    bool reusable(const ExtrapolationInfo& info, bool lu); // 1
    void refuseUnsupportedExtrapolation(); // 10, its refusal
    int32_t chooseExtrapolation() const;   // 10
    void findSpecialVariables();          // 11
    void fillContext();                   // 12
    void makePipeline();                  // 13, 14

    // Runs the work on the job; errors in the query become errors of the document,
    // refusals go through the job's reportError.
    void checkGuarded(AbstractJob& job, const std::function<void()>& work);

    // The run builders.
    CheckResult checkReachability(bool satisfiedDefault);
    CheckResult checkLiveness();
    CheckResult checkLeadsTo();
    // The liveness and leads-to searches: both end in a witness pair.
    using WitnessSearch = pipeline::CompoundFilter<storage::Successor, liveness::Witness>;
    CheckResult runWitnessSearch(WitnessSearch& checker, bool sendExpression);
    CheckResult checkStatistical();
    // The first item of a symbolic run: the initial state, or the job's start state.
    SymbolicState* initialState();
    // Whether the kept goal's trace replays from the run's first state.
    bool goalReplays(int32_t traceIndex);

    void setupStatistical(AbstractJob& job);
    void setupSimulation(AbstractJob& job);
    void setupSupInf(AbstractJob& job);
    // The verdict of the check and the answer text.
    void conclude(AbstractJob& job, const CheckResult& result, bool approximate, bool uncertainFalse);
    void appendStatisticalText(AbstractJob& job, int32_t status);
    void appendSupInfText(AbstractJob& job);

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
    int32_t extrapolation = 0;
    bool stopRequested = false;
    pipeline::Connectable* stopTarget = nullptr; // not owned
    base::ObjectRef<MemoryTraceStore> traceStore;
    ExpressionRef deadlock;
    std::unique_ptr<SupInfBound[]> supFeedback;
    std::vector<bool> supIsClock;
};
