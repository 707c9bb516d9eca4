/*
 * Compiles a timed-automata document into a System and prepares a filter configuration and a
 * reachability pipeline for the current job. It then runs the search that fits the query kind and
 * turns the outcome into a job status and result text. checkJob and checkJobs wrap each job in
 * checkGuarded, which turns exceptions into error statuses or refusals. Inside, setupProperty
 * compiles the formula into the job's expressions, and checkProperty calls prepare (which may keep
 * the previous pipeline), decides how certain the verdict can be, dispatches through check and
 * hands the result to conclude. State shared across checks includes the static depthVariable and
 * distVariable, SymbolicState::tauClock and the global state cost function; reset and
 * releaseCompilation undo these. stopTarget names the running stage only while a run is in
 * progress, so requestStop can reach it.
 */
#include "engine/ModelChecker.h"

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "compiler/Compiler.h"
#include "engine/AbstractJob.h"
#include "engine/BlockingSuccessorFilter.h"
#include "engine/DeadlockExpr.h"
#include "engine/ExtrapolationFilter.h"
#include "engine/JobProgressFilter.h"
#include "engine/LeadsToChecker.h"
#include "engine/ListFactories.h"
#include "engine/LivenessChecker.h"
#include "engine/LivenessTransitionFilter.h"
#include "engine/LocalExtrapolationFilter.h"
#include "engine/PriorityFilter.h"
#include "engine/ReachabilityFilter.h"
#include "engine/ResultSinks.h"
#include "engine/ScenarioCheck.h"
#include "engine/SmcDrivers.h"
#include "engine/SortingFilters.h"
#include "engine/SuccessorFilterBroadcast.h"
#include "engine/TraceRebuilding.h"
#include "engine/TransitionFilter.h"
#include "frontend/PropertyBuilder.h"
#include "model/TimedAutomataSystem.h"
#include "pipeline/Connectable.h"
#include "pipeline/Filter.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ChannelTable.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/ConcreteState.h"
#include "runtime/EdgeVector.h"
#include "runtime/MitlExpr.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "storage/CSS.h"
#include "storage/ConfigurationKeys.h"
#include "storage/SymmetryFilter.h"

#include <boost/math/policies/error_handling.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

// Static so the static cost functions, which have no checker instance, can read them; set by
// findSpecialVariables, and both are null when the variable was not added, which makes those
// functions return 0.
Variable* ModelChecker::depthVariable = nullptr;
Variable* ModelChecker::distVariable = nullptr;

namespace {

// Trace criteria of the options.
constexpr int32_t criterionFastest = 1;
constexpr int32_t criterionSlowest = 2;
constexpr int32_t criterionShortest = 3;

// The smallest lower bound of "#tau" over the zones of the state; empty when there is
// no zone.
int32_t smallestTauLowerBound(const SymbolicState& state, int32_t empty)
{
    // reset stores -1 when no "#tau" clock was added, so a negative index, or one outside the
    // zone's dimension, yields the empty value.
    const int32_t tau = SymbolicState::tauClock;
    const uint32_t dim = state.zone.dimension();
    if (tau < 0 || static_cast<uint32_t>(tau) >= dim)
        return empty;
    bool any = false;
    int64_t result = empty;
    // The zone is a list of matrices; the result is the smallest bound over all of them, so the
    // union's earliest time counts.
    for (const dbm::DbmListNode* node = state.zone.head(); node != nullptr; node = node->next) {
        const dbm::RawBound* m = node->zone.matrix();
        // A node without a matrix adds nothing; if no node has one, any stays false and the empty
        // value is returned.
        if (m == nullptr)
            continue;
        // Entry tau of the matrix bounds 0 minus tau; the shift drops the low bit and the negation
        // turns it into tau's lower bound, e.g. a raw -6 gives -3 and then 3.
        const int64_t bound = -(static_cast<int64_t>(m[tau]) >> 1);
        result = any ? std::min(result, bound) : bound;
        any = true;
    }
    return static_cast<int32_t>(result);
}

} // namespace

// Nothing is compiled here; compileDocument runs lazily from prepare or setupProperty.
ModelChecker::ModelChecker(Mavo::TimedAutomataSystem* document, const VerifierOptions& options)
    : document(document), options(options)
{
}

ModelChecker::~ModelChecker()
{
    // reset needs system still alive to remove the "#tau" clock, so it runs before
    // releaseCompilation drops the System.
    ModelChecker::reset();
    traceStore = nullptr;
    deadlock = nullptr;
    releaseCompilation();
}

// Drops the compiled model together with everything that points into it, so nothing from one
// compilation leaks into the next.
void ModelChecker::releaseCompilation()
{
    compiler = nullptr;
    system = nullptr;
    // These point at variables of the System just released; cleared, the cost functions fall back
    // to 0 instead of reading freed variables.
    depthVariable = nullptr;
    distVariable = nullptr;
    // The numbering of channels and the interned transitions belong to the compiled
    // model: the next compilation starts them afresh.
    ChannelTable::clear();
    EdgeVectorSet::clear();
}

// Undoes what one check set up (sup/inf feedback, the pipeline, the added "#tau" clock and the
// global cost function) while keeping the compiled system.
void ModelChecker::reset()
{
    supFeedback.reset();
    supIsClock.clear();
    pipeline.reset();
    if (SymbolicState::tauClock != -1) {
        // With no system left, only the index is cleared, since there is no clock to remove.
        if (system)
            system->removeTau(static_cast<uint32_t>(SymbolicState::tauClock));
        SymbolicState::tauClock = -1;
    }
    SymbolicState::setCostFunction(nullptr);
}

// Prepares with empty bounds and lower/upper extrapolation on, recording compile and evaluation
// errors in the document instead of letting them escape.
void ModelChecker::initialise()
{
    try {
        prepare(ExtrapolationInfo(), true);
    } catch (const CannotEvaluateExpression& e) {
        document->recordError({e.start, e.end}, e.what(), e.text);
    } catch (const CompileError& e) {
        document->recordError({e.start, e.end}, e.what(), "");
    }
}

// The numbered steps depend on their order: the criterion adds "#tau" or "#depth" before cost
// functions, extrapolation bounds and the special-variable lookup use them, and the pipeline is
// built last from the finished configuration.
void ModelChecker::prepare(const ExtrapolationInfo& info, bool lu)
{
    if (reusable(info, lu))           // 1
        return;
    // Taken before reset, so the next prepare's reusable can tell whether the pipeline in place
    // was built for an AG or EF query.
    lastKind = job != nullptr ? static_cast<int32_t>(job->getKind()) : -1; // 2
    reset();                          // 3
    if (!system)
        compileDocument();            // 4
    // checkJob hands scenario jobs to checkScenarioQuery without calling setupProperty, so their
    // expressions are compiled here.
    if (job != nullptr && job->getKind() == QUERY_SCENARIO)
        setupProperty(*job);          // 5
    chooseCriterion();                // 6
    takeOverSystemSettings(lu);       // 7
    installCostFunctions();           // 8
    collectExtrapolationInfo(info);   // 9
    refuseUnsupportedExtrapolation(); // 10
    // chooseExtrapolation reads hasDifferenceConstraints from step 9 and the tau clock from step
    // 6.
    configureFilters(chooseExtrapolation());
    findSpecialVariables();           // 11
    fillContext();                    // 12
    makePipeline();                   // 13, 14
}

// Keeps the previous pipeline only when both the previous and the current query are AG or EF and
// every setting that shapes the state space is unchanged: no start state, the same bounds, no cost
// functions, representation other than 2, reuse on and the same lower/upper choice.
bool ModelChecker::reusable(const ExtrapolationInfo& info, bool lu)
{
    if (job == nullptr || !system || (lastKind != QUERY_AG && lastKind != QUERY_EF) ||
        (job->getKind() != QUERY_AG && job->getKind() != QUERY_EF))
        return false;
    ExtrapolationInfo collected;
    system->accept(collected);
    // Sets hasDifferenceConstraints as a side effect; once true it blocks reuse until
    // collectExtrapolationInfo recomputes it.
    if (!collected.getDifferences().empty() || !info.getDifferences().empty()) {
        hasDifferenceConstraints = true;
        return false;
    }
    // The cost members were left by the previous installCostFunctions, so any criterion from that
    // check prevents reuse.
    return !hasDifferenceConstraints && job->getStartState() == nullptr && info.equals(extrapolationInfo) &&
           !infCost && !supCost && !pruningCost && options.stateRepresentation != 2 && options.reuseStateSpace &&
           lu == extrapolateLu && pipeline != nullptr;
}

void ModelChecker::compileDocument()
{
    // Kept only once the whole compilation has succeeded, so a failed one leaves no
    // half-built System to be used by the next command.
    try {
        // Built into locals; the members change only after analyseProcesses has also succeeded.
        base::ObjectRef<Compiler> made(new Compiler(document));
        base::ObjectRef<System> compiled = made->compileSystem();
        compiled->analyseProcesses();
        compiler = made;
        system = compiled;
    } catch (...) {
        // Also clears the channel table and transition set that the failed compilation may have
        // partly filled.
        releaseCompilation();
        throw;
    }
}

// Search orders 0 to 2 drop the criterion unless traces of kind 2 are asked for; orders 3 and 4
// need one; order 5 adds the "#dist" variable read by distancePriority.
void ModelChecker::chooseCriterion()
{
    switch (options.searchOrder) {
    case 0:
    case 1:
    case 2:
        // Trace kind 2 is the only kind whose sink in checkReachability minimises a cost, so only
        // it keeps a criterion here.
        if (options.traceKind != 2)
            options.traceCriterion = 0;
        break;
    case 3:
    case 4:
        if (options.traceCriterion == 0)
            throw SystemException(
                "$Cannot_use_search_order_based_on_an_optimality_criterion_without_an_optimality_criterion");
        break;
    case 5:
        system->addDistVariable();
        break;
    default:
        break;
    }
    if (options.traceCriterion == criterionFastest) {
        // Taken before addClock, so it is the new clock's index: with 3 clocks, "#tau" becomes
        // clock 3.
        SymbolicState::tauClock = static_cast<int32_t>(system->clockCount());
        system->addClock("#tau", 0.0, false);
    } else if (options.traceCriterion == criterionShortest) {
        system->addDepthVariable();
    }
}

// extrapolateLu is compared by reusable and read by configureChecker; the clock-assignment flag
// decides under-approximation in checkProperty.
void ModelChecker::takeOverSystemSettings(bool lu)
{
    system->checkHybridClocks();
    extrapolateLu = lu;
    system->modestUpdates = options.modest;
    hasNonZeroClockAssignments = compiler->hasNonZeroClockAssignments();
}

void ModelChecker::installCostFunctions()
{
    if (options.traceCriterion == criterionFastest) {
        // Only fastest and shortest install cost functions; slowest leaves all three null.
        infCost = pruningCost = &ModelChecker::infimumTau;
        supCost = nullptr;
        SymbolicState::setCostFunction(nullptr);
    } else if (options.traceCriterion == criterionShortest) {
        infCost = supCost = pruningCost = &ModelChecker::depthCost;
        // Among equal zones, the one reached in fewer steps covers the other.
        SymbolicState::setCostFunction(&ModelChecker::depthCost);
    } else {
        infCost = supCost = pruningCost = nullptr;
        SymbolicState::setCostFunction(nullptr);
    }
}

void ModelChecker::collectExtrapolationInfo(const ExtrapolationInfo& info)
{
    // Starts from an empty set, so bounds of an earlier job do not carry over.
    extrapolationInfo = ExtrapolationInfo();
    extrapolationInfo.merge(info);
    if (options.traceCriterion == criterionFastest)
        extrapolationInfo.addUpperBound(static_cast<uint32_t>(SymbolicState::tauClock), 0x3fffffff);
    // With floating-point invariants or operations the system is not visited, and only differences
    // in the given bounds count.
    if (system->floatInvariants || system->usesFloat) {
        hasDifferenceConstraints = !extrapolationInfo.getDifferences().empty();
    } else {
        // Visits a copy, so the stored bounds stay those of the query; the copy only decides the
        // flag.
        ExtrapolationInfo completed(extrapolationInfo);
        system->accept(completed);
        hasDifferenceConstraints = !completed.getDifferences().empty();
    }
}

void ModelChecker::refuseUnsupportedExtrapolation()
{
    // Fastest and slowest traces are refused once any difference constraint appears, in the
    // query's bounds or in the model.
    if (hasDifferenceConstraints &&
        (options.traceCriterion == criterionFastest || options.traceCriterion == criterionSlowest))
        throw SystemException("$Cannot_find_slowest_or_fastest_trace_for_models_with_difference_constraints");
}

void ModelChecker::findSpecialVariables()
{
    // Found by name; null when chooseCriterion did not add the variable.
    depthVariable = system->findVariable("#depth");
    distVariable = system->findVariable("#dist");
}

int32_t ModelChecker::infimumTau(SymbolicState& state)
{
    // With no zone, or no "#tau" clock, the value returned equals the upper bound that
    // collectExtrapolationInfo registers for "#tau".
    return smallestTauLowerBound(state, 0x3fffffff);
}

int32_t ModelChecker::depthCost(SymbolicState& state)
{
    return depthVariable != nullptr ? depthVariable->getValue(&state) : 0;
}

int32_t ModelChecker::distancePriority(SymbolicState& state)
{
    return distVariable != nullptr ? distVariable->getValue(&state) : 0;
}

PathRef ModelChecker::generateTrace(SymbolicState* start, Trace& trace, Expression* goal)
{
    // Uses the current filters, so the trace is rebuilt with the same stages as the search that
    // found it.
    return ::generateTrace(filters, start, trace, goal);
}

namespace {

// Noted once at start: present with any value, an empty one too, means on.
const bool sweepLineSwitchedOff = std::getenv("KORVAN_DISABLE_SWEEPLINE") != nullptr;
// Read once at static initialisation; configureFilters adds symmetry reduction only while this is
// false.
const bool symmetrySwitchedOff = std::getenv("KORVAN_DISABLE_SYMMETRY") != nullptr;

// For these kinds a found state or witness refutes the property, so conclude turns a satisfied
// search into NOT_SATISFIED.
constexpr int32_t safetyKinds[] = {QUERY_AG, QUERY_AF, QUERY_LEADS_TO, QUERY_AG_STAR, QUERY_SCENARIO};

bool isSafetyKind(int32_t kind)
{
    return std::find(std::begin(safetyKinds), std::end(safetyKinds), kind) != std::end(safetyKinds);
}

bool isStatistical(int32_t kind)
{
    // Relies on the statistical kinds lying in one contiguous range from box test to MITL, plus
    // two kinds outside it.
    return (kind >= QUERY_PROBA_BOX_TEST && kind <= QUERY_MITL) || kind == 41 || kind == 42;
}

bool isLivenessFamily(int32_t kind)
{
    // The same four kinds for which configureFilters sets up the liveness stages.
    return kind == QUERY_EG || kind == QUERY_AF || kind == QUERY_LEADS_TO || kind == QUERY_SCENARIO;
}

// The cost functions as the stages take them with their keys.
int32_t tauKey(SymbolicState* state) { return ModelChecker::infimumTau(*state); }
// Adapters with the pointer signature that storage::StateFunction keys take.
int32_t depthKey(SymbolicState* state) { return ModelChecker::depthCost(*state); }
int32_t distKey(SymbolicState* state) { return ModelChecker::distancePriority(*state); }

pipeline::Connectable* makeProgressFilter(FilterConfiguration&)
{
    // Ignores the configuration; each call makes a new progress stage.
    return new JobProgressFilter<SymbolicState>;
}

// printf's "%g": six significant digits, shortest form.
std::string number(double value)
{
    char buffer[64];
    // For example 0.95 prints "0.95" and 0.0000001 prints "1e-07"; the buffer holds any "%g"
    // output.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

double clamp01(double value)
{
    // Keeps printed probabilities in range, e.g. 1.03 becomes 1 and -0.02 becomes 0.
    return std::min(1.0, std::max(0.0, value));
}

// The initial upper field of a clock's sup/inf record; appendSupInfText prints it as "< inf".
constexpr int32_t strictInfinity = 0x7ffffffe;

// Refusal of a query by the engine: the check ends and the job reports the message.
struct QueryRefused {
    // checkGuarded catches it and passes the message to the job's reportError.
    std::string message;
};

// Compared by text in checkGuarded: a RuntimeException carrying exactly this message becomes a
// refusal even for symbolic queries.
constexpr char localExtrapolationRefusal[] = "$Local_extrapolation_is_used_with_diagonal_constraints";

// Clears the stop target however the run ends.
struct StopTargetScope {
    // Bound to the checker's stopTarget member, which requestStop reads.
    pipeline::Connectable*& target;
    StopTargetScope(pipeline::Connectable*& target, pipeline::Connectable* value) : target(target)
    {
        target = value;
    }
    // Runs on every exit, exceptions included, so requestStop never reaches a stage whose run has
    // ended.
    ~StopTargetScope() { target = nullptr; }
};

} // namespace

// ---- preparation steps 10 to 14 ----

int32_t ModelChecker::chooseExtrapolation() const
{
    // Returns 1 to 4, mapped by configureFilters: an explicit option wins, difference constraints
    // default to 2, and e.g. an EF query without deadlock on a model without priorities, guarded
    // broadcast or clock copies gets 4.
    if (hasDifferenceConstraints)
        return options.extrapolation != 0 ? options.extrapolation : 2;
    if (options.extrapolation != 0)
        return options.extrapolation;
    // Kinds ordered after QUERY_LEADS_TO, and formulas mentioning deadlock, get the location-based
    // choice 3.
    if (job != nullptr && (job->getKind() > QUERY_LEADS_TO || containsDeadlock(job->getFormula())))
        return 3;
    if (system->usesPriorities || system->broadcastClockGuards || system->hasClockCopies)
        return 3;
    return 4;
}

// Rebuilds the configuration from scratch: set binds a stage to a factory, alias makes one stage
// name resolve to another, erase removes one.
void ModelChecker::configureFilters(int32_t chosen)
{
    filters = FilterConfiguration();
    filters.set(filters::PROGRESS, makeProgressFilter);
    // Search order 2 sorts successors randomly and 4 by cost; other orders add no sorting stage.
    if (options.searchOrder == 2)
        filters.set(filters::SORTING, createRandomSortingFilter<FilterConfiguration>);
    else if (options.searchOrder == 4)
        filters.set(filters::SORTING, createCostSortingFilter<FilterConfiguration>);
    // Symmetry reduction needs scalarsets and is skipped whenever traces are kept.
    if (compiler && compiler->hasScalarsets() && !symmetrySwitchedOff && options.traceKind == 0)
        filters.set(filters::SYMMETRY, storage::createSymmetryFilter<FilterConfiguration>);
    const bool priorities = system && system->usesPriorities;
    const bool guardedBroadcast = system && system->broadcastClockGuards;
    if (priorities)
        filters.alias(filters::COPY, filters::PRIORITY);
    if (guardedBroadcast)
        filters.set(filters::SUCCESSOR, createSuccessorFilterBroadcast);
    // Synchronisation kind 2 replaces the transition stage of both the reachability and the
    // liveness searches.
    if (system && system->syncKind == 2) {
        filters.set(filters::TRANSITION, createCSPTransitionFilter);
        filters.set(filters::TRANSITION_LIVENESS, createCSPTransitionFilter);
    }
    // A scenario is checked by the leads-to search too, so it needs the same stages.
    const int32_t kind = job != nullptr ? static_cast<int32_t>(job->getKind()) : -1;
    // Without priorities or guarded broadcast the liveness stages keep their defaults.
    if (kind == QUERY_EG || kind == QUERY_AF || kind == QUERY_LEADS_TO || kind == QUERY_SCENARIO) {
        if (priorities) {
            filters.set(filters::TRANSITION_LIVENESS, guardedBroadcast
                                                          ? createLivenessTransitionsWithPrioritiesAndBroadcast
                                                          : createLivenessTransitionsWithPriorities);
            filters.set(filters::SUCCESSOR_LIVENESS, createBlockingSuccessorFilter);
        } else if (guardedBroadcast) {
            filters.set(filters::TRANSITION_LIVENESS, createLivenessTransitionsWithBroadcast);
            filters.set(filters::SUCCESSOR_LIVENESS, createBlockingSuccessorFilter);
        }
    }
    switch (chosen) {
    case 0:
        // chooseExtrapolation never returns 0, since each of its branches gives a non-zero value.
        throw Bug("Unreachable");
    case 1:
        filters.erase(filters::EXTRAPOLATION);
        break;
    case 2:
        filters.alias(filters::EXTRAPOLATION, filters::DIFFERENCE_EXTRAPOLATION);
        break;
    case 3:
        // With a "#tau" clock the lower/upper variant is used, without one the plain local one.
        filters.alias(filters::EXTRAPOLATION, SymbolicState::tauClock == -1 ? filters::LOCAL_EXTRAPOLATION
                                                                           : filters::LU_LOCAL_EXTRAPOLATION);
        break;
    case 4:
        filters.alias(filters::EXTRAPOLATION, filters::LU_LOCAL_EXTRAPOLATION);
        break;
    default:
        break;
    }
    // Follows whatever the extrapolation stage was mapped to above.
    filters.alias(filters::WEXO_EXTRAPOLATION, filters::EXTRAPOLATION);
    filters.set(filters::PASSED_WAITING_LIST, createPassedWaitingList);
    filters.set(filters::PASSED_LIST, createPassedList);
    // configureChecker reads this to turn lower/upper extrapolation off under choice 3.
    extrapolation = chosen;
    // The configuration was replaced at the start, so its context is filled again.
    fillContext();
}

void ModelChecker::fillContext()
{
    // The system pointer is not owned; it stays valid while the checker holds system.
    filters.context.representation = options.stateRepresentation;
    filters.context.searchOrder = options.searchOrder;
    filters.context.traceKind = options.traceKind;
    filters.context.system = system.get();
    filters.context.sweepLineDisabled = sweepLineSwitchedOff;
}

void ModelChecker::makePipeline()
{
    // A store is made only when traces are asked for; trace kind 0 keeps none.
    if (options.traceKind == 0)
        traceStore = nullptr;
    else
        traceStore = new MemoryTraceStore;
    // Built from the configuration just made, replacing any earlier pipeline.
    pipeline.reset(filters.create(filters::REACHABILITY));
    // checkReachability and checkLeadsTo cast the pipeline to a successor stage, so any other
    // stage type is refused here.
    if (pipeline && dynamic_cast<ReachabilityFilter::SuccessorStage*>(pipeline.get()) == nullptr)
        throw Bug("The reachability stage is not a filter of successors");
    // A null pipeline is accepted here; checkReachability throws when it finds none.
    if (pipeline)
        configureChecker(*pipeline);
}

void ModelChecker::configureChecker(pipeline::Connectable& chain)
{
    const bool compact = options.stateRepresentation == 1;
    // Each configured chain gets its own state set, compact under representation 1.
    base::ObjectRef<storage::CSS> store(new storage::CSS(system.get(), compact));
    bool reduce = compact;
    chain.setProperty(storage::VERIFIER_REDUCE, &reduce);
    chain.setProperty(storage::VERIFIER_COLOR_STATE_SET, store.get());
    chain.setProperty(storage::VERIFIER_REUSE, &options.reuseStateSpace);
    chain.setProperty(storage::VERIFIER_SYSTEM, system.get());
    chain.setProperty(storage::VERIFIER_TRACESTORE, static_cast<TraceStore*>(traceStore.get()));
    chain.setProperty(storage::VERIFIER_EXPRESSION_INFO, &extrapolationInfo);
    bool silent = !options.verbose;
    chain.setProperty(storage::VERIFIER_SILENT, &silent);
    bool reuseKeys = options.searchOrder == 0;
    chain.setProperty(storage::VERIFIER_REUSE_KEYS, &reuseKeys);
    const int32_t criterion = options.traceCriterion;
    // Fastest ranks by "#tau", shortest by "#depth"; slowest has no key, and pruning always uses
    // the infimum key.
    const storage::StateFunction infKey =
        criterion == criterionFastest ? tauKey : criterion == criterionShortest ? depthKey : nullptr;
    const storage::StateFunction supKey = criterion == criterionShortest ? depthKey : nullptr;
    chain.setProperty(storage::VERIFIER_PRUNING, storage::keyValueOf(infKey));
    chain.setProperty(storage::VERIFIER_INFCOST, storage::keyValueOf(infKey));
    chain.setProperty(storage::VERIFIER_SUPCOST, storage::keyValueOf(supKey));
    int32_t passedSize = static_cast<int32_t>(options.hashTableBits);
    chain.setProperty(storage::VERIFIER_PASSEDSIZE, &passedSize);
    int32_t space = options.spaceConsumption;
    chain.setProperty(storage::VERIFIER_SPACEOPT, &space);
    chain.setProperty(storage::VERIFIER_SCALARSET_INFO, compiler ? compiler->getScalarsetInfo() : nullptr);
    // Lower/upper bounds are unsound for the features that make the choice location
    // based, so that choice never runs them, whatever the query asked for.
    bool lu = options.extrapolation != 0 ? options.extrapolation == 4 : extrapolateLu;
    // For example, option 0 with extrapolateLu true gives true, but chosen extrapolation 3 forces
    // it back to false.
    if (extrapolation == 3)
        lu = false;
    chain.setProperty(storage::VERIFIER_EXTRAPOLATE_LU, &lu);
    // Order 3 explores by the infimum key; order 5 by the "#dist" value, with target ordering
    // switched on.
    if (options.searchOrder == 3) {
        chain.setProperty(storage::VERIFIER_PRIORITYFUNCTION, storage::keyValueOf(infKey));
    } else if (options.searchOrder == 5) {
        chain.setProperty(storage::VERIFIER_TARGET_ORDER, nullptr);
        chain.setProperty(storage::VERIFIER_PRIORITYFUNCTION, storage::keyValueOf(distKey));
    }
}

void ModelChecker::requestStop()
{
    // checkJobs reads the flag between jobs; a stage is told only if a run is in progress.
    stopRequested = true;
    if (stopTarget != nullptr) {
        bool stop = true;
        stopTarget->setProperty(storage::VERIFIER_STOP, &stop);
    }
}

base::ObjectRef<PropertyBuilder> ModelChecker::createPropertyBuilder()
{
    return base::ObjectRef<PropertyBuilder>(new PropertyBuilder(*document));
}

// ---- property set-up ----

void ModelChecker::setupProperty(AbstractJob& job)
{
    // checkJob calls this before any prepare, so the document may not have been compiled yet.
    if (!system)
        compileDocument();
    // A new deadlock expression each time, tied to the filter configuration in place at this call.
    deadlock = new DeadlockExpr(filters, system.get());
    // Clears earlier expressions, so setting up the same job twice (checkJob, then checkProperty)
    // does not add them twice.
    job.clearExpressions();
    job.trajectories.clear();
    const Mavo::expression_t& formula = job.getFormula();
    Compiler& c = *compiler;
    switch (job.getKind()) {
    case QUERY_AG:
    case QUERY_AF:
    case QUERY_AG_STAR:
        // Negated so the search looks for a state that breaks the invariant; conclude then reads a
        // find as a refutation.
        job.addExpression(formula[0], c.compilePredicate(formula[0], deadlock)->negate());
        break;
    case QUERY_EF:
    case QUERY_EG:
    case QUERY_EF_STAR:
        job.addExpression(formula[0], c.compilePredicate(formula[0], deadlock));
        break;
    case QUERY_LEADS_TO:
        // Expression 0 is the premise and 1 the negated consequence; checkLeadsTo's checker reads
        // both.
        job.addExpression(formula[0], c.compilePredicate(formula[0], deadlock));
        job.addExpression(formula[1], c.compilePredicate(formula[1], deadlock)->negate());
        break;
    case QUERY_PROBA_BOX_TEST:
    case QUERY_PROBA_DIAMOND_TEST:
    case QUERY_PROBA_BOX_ESTIMATE:
    case QUERY_PROBA_DIAMOND_ESTIMATE:
    case QUERY_PROBA_COMPARE:
    case QUERY_EXPECTATION:
        setupStatistical(job);
        break;
    case QUERY_SIMULATE:
    case QUERY_SIMULATE_FILTERED:
        setupSimulation(job);
        break;
    case QUERY_MITL: {
        base::ObjectRef<MitlExpr> mitl = c.compileMitlFormula(formula[0]);
        job.addExpression(formula[0], ExpressionRef(mitl.get()));
        break;
    }
    case QUERY_SUP:
    case QUERY_INF:
        setupSupInf(job);
        break;
    case QUERY_SCENARIO:
        // Only the leads-to form of a scenario gets expressions; any other scenario gets none
        // here.
        if (!formula.isNull() && formula.kind() == Mavo::SCENARIO_LEADS_TO) {
            job.addExpression(formula[0], c.compilePredicate(formula[0], deadlock));
            job.addExpression(formula[1], c.compilePredicate(formula[1], deadlock)->negate());
        }
        break;
    default:
        throw Bug("Invalid property type");
    }
    // Only simulations keep a floating-point flag for the property, set in setupSimulation.
    if (job.getKind() != QUERY_SIMULATE && job.getKind() != QUERY_SIMULATE_FILTERED)
        system->propertyUsesFloat = false;
}

void ModelChecker::setupStatistical(AbstractJob& job)
{
    const Mavo::expression_t& formula = job.getFormula();
    Compiler& c = *compiler;
    const PropertyKind kind = job.getKind();
    // Operands are laid out as bound kind and value at 0 and 1, path kind at 2 and predicate at 3,
    // then the same for the second operand at 4 to 7.
    if (kind == QUERY_PROBA_COMPARE) {
        job.firstOperandKind = formula[2].intValue();
        ExpressionRef first = c.compilePredicate(formula[3], deadlock);
        // A box path fails where its predicate fails, so the negation is what a run looks for.
        job.addExpression(formula[3], job.firstOperandKind == Mavo::BOX_PATH ? first->negate() : first);
        job.secondOperandKind = formula[6].intValue();
        ExpressionRef second = c.compilePredicate(formula[7], deadlock);
        job.addExpression(formula[7], job.secondOperandKind == Mavo::BOX_PATH ? second->negate() : second);
        setupBound(job, formula[0], formula[1]);
        setupBound(job, formula[4], formula[5], true);
        return;
    }
    if (kind == QUERY_EXPECTATION) {
        job.runCount = c.evaluateConstant(formula[0]);
        // Fewer than one run is refused with the expression's source range, so the error points at
        // it.
        if (job.runCount < 1) {
            const Mavo::source_range_t range = formula[0].sourceRange();
            throw CannotEvaluateExpression("$Invalid_run_count:\n" + formula[0].text() + "\n",
                                           range.start, range.end);
        }
        const Mavo::expression_t& observed = formula[4];
        // Clock observations are compiled as integer expressions, others as general ones.
        job.clockOperand = observed.type().isKind(Mavo::TYPE_CLOCK);
        job.addExpression(observed, job.clockOperand ? c.compileIntExpression(observed)
                                                     : c.compileExpression(observed, true));
        job.maximum = c.evaluateConstant(formula[3]);
        setupBound(job, formula[1], formula[2]);
        return;
    }
    // Layout: run count at 0, bound at 1 and 2, goal at 3, and at 4 the probability of a test or
    // the until-condition of an estimate.
    job.runCount = c.evaluateConstant(formula[0]);
    const bool box = kind == QUERY_PROBA_BOX_TEST || kind == QUERY_PROBA_BOX_ESTIMATE;
    ExpressionRef goal = c.compilePredicate(formula[3], deadlock);
    job.addExpression(formula[3], box ? goal->negate() : goal);
    if (kind == QUERY_PROBA_BOX_TEST || kind == QUERY_PROBA_DIAMOND_TEST) {
        job.value = formula[4].doubleValue();
    } else {
        // -1 marks that no probability threshold is compared.
        job.value = -1.0;
        // The condition that must hold until the goal: where it fails the run stops.
        job.addExpression(formula[4], c.compilePredicate(formula[4], deadlock)->negate());
    }
    setupBound(job, formula[1], formula[2]);
}

void ModelChecker::setupSimulation(AbstractJob& job)
{
    const Mavo::expression_t& formula = job.getFormula();
    Compiler& c = *compiler;
    const bool filtered = job.getKind() == QUERY_SIMULATE_FILTERED;
    const uint32_t count = formula.subCount();
    // A negative run count becomes 0 runs.
    job.trajectories.runsRequested = static_cast<uint64_t>(std::max(0, c.evaluateConstant(formula[0])));
    setupBound(job, formula[1], formula[2]);
    uint32_t end = count;
    // With at least five subexpressions the last two are the filter predicate and the accepted-run
    // limit; e.g. 7 subexpressions observe 3 and 4, with the predicate at 5 and the limit at 6.
    if (filtered && count >= 5) {
        end = count - 2;
        job.trajectories.predicate = c.compilePredicate(formula[end], deadlock);
        job.trajectories.hasPredicate = true;
        job.trajectories.acceptedLimit = static_cast<uint64_t>(std::max(0, formula[end + 1].intValue()));
    }
    // A simulation discretises its runs by the floating-point work of what it
    // observes, so the flag is the observed expressions' alone.
    const bool modelUsesFloat = system->usesFloat;
    // Cleared so compiling the observed expressions sets it only for them; the model's value is
    // restored afterwards, on failure too.
    system->usesFloat = false;
    system->propertyUsesFloat = false;
    c.clockRead = false;
    try {
        for (uint32_t i = 3; i < end; ++i) {
            const Mavo::expression_t& observed = formula[i];
            const Mavo::type_t type = observed.type();
            ExpressionRef compiled;
            // Dynamic foreach and expressions that fit neither a guard nor an invariant are
            // compiled as values; the rest become predicates.
            if (observed.kind() == Mavo::FOREACH_DYNAMIC || (!type.fitsGuard() && !type.fitsInvariant())) {
                compiled = c.compileExpression(observed, true);
            } else {
                // Plotted as a value that switches inside a delay.
                compiled = new ValueClockExpr(c.compilePredicate(observed, deadlock));
                compiled->timeDependent = true;
            }
            SimulationSeries series;
            series.text = observed.text();
            series.expression = compiled;
            series.isClock = type.isKind(Mavo::TYPE_CLOCK);
            job.trajectories.series.push_back(std::move(series));
        }
    } catch (...) {
        system->usesFloat = modelUsesFloat;
        throw;
    }
    // Read before restoring the model's flag, which would otherwise overwrite the observed
    // expressions' one.
    system->propertyUsesFloat = system->usesFloat;
    system->observedValuesDependOnClocks = c.clockRead;
    system->usesFloat = modelUsesFloat;
}

void ModelChecker::setupSupInf(AbstractJob& job)
{
    const Mavo::expression_t& formula = job.getFormula();
    Compiler& c = *compiler;
    const bool sup = job.getKind() == QUERY_SUP;
    // Expression 0 is the condition; each list element follows at index i + 1, the index
    // appendSupInfText reads back.
    job.addExpression(formula[0], c.compilePredicate(formula[0], deadlock));
    const Mavo::expression_t& list = formula[1];
    const uint32_t count = list.subCount();
    // At least one record, so the array handed to the search as feedback exists even for an empty
    // list.
    supFeedback.reset(new SupInfBound[std::max<uint32_t>(count, 1)]);
    supIsClock.assign(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const Mavo::expression_t& element = list[i];
        SupInfBound& record = supFeedback[i];
        record.found = false;
        if (element.type().isKind(Mavo::TYPE_CLOCK)) {
            supIsClock[i] = true;
            // Clock records start unfound with these fields; the array is passed to the search as
            // feedback in checkReachability.
            record.upper = strictInfinity;
            record.lower = 1;
            job.addExpression(element, sup ? c.compileClockSup(element) : c.compileClockInf(element));
        } else {
            // Integer records start from the analysed range of the expression.
            const Mavo::bounds_t range = c.analyser->getRange(element);
            record.upper = range.upper;
            record.lower = range.lower;
            job.addExpression(element, c.compileIntExpression(element));
        }
    }
}

void ModelChecker::setupBound(AbstractJob& job, const Mavo::expression_t& kind, const Mavo::expression_t& value,
                              bool second)
{
    // Evaluated before the kind is checked, so a value that is not constant fails even when the
    // kind is an expression.
    const int32_t bound = compiler->evaluateConstant(value);
    int32_t boundKind = 2;
    if (kind.kind() == Mavo::CONSTANT) {
        // 0 counts steps, anything else time.
        const bool time = kind.intValue() != 0;
        // Step bounds need at least 1 and time bounds at least 0: a time bound of 0 passes, a step
        // bound of 0 is refused.
        if (bound < (time ? 0 : 1))
            throw CannotEvaluateExpression("$Invalid_bound_value:\n" + value.text() + "\n", 0, 0x7fffffff);
        boundKind = time ? 1 : 0;
    } else {
        // A kind that is not constant gets kind 2 and its own compiled integer expression.
        job.addExpression(kind, compiler->compileIntExpression(kind));
    }
    if (second) {
        job.secondBoundKind = boundKind;
        job.secondBoundValue = bound;
    } else {
        job.boundKind = boundKind;
        job.boundValue = bound;
    }
}

// ---- checking ----

void ModelChecker::checkJob(AbstractJob& job)
{
    // The stop flag and result text are cleared per call, so a stop from an earlier check does not
    // carry over.
    stopRequested = false;
    resultText.clear();
    checkGuarded(job, [&] {
        // Scenarios take their own path; prepare sets up their expressions.
        if (job.getKind() == QUERY_SCENARIO) {
            checkScenarioQuery(*this, job);
            return;
        }
        setupProperty(job);
        ExtrapolationInfo info;
        // Collects the bounds the compiled expressions need for extrapolation.
        job.acceptOnExpressions(info);
        checkProperty(info, job);
    });
}

void ModelChecker::checkJobs(const std::vector<AbstractJob*>& jobs)
{
    stopRequested = false;
    // With reuse, every job is set up first and their bounds merged into one set, so each prepare
    // sees the same bounds and reusable can keep the pipeline.
    if (options.reuseStateSpace) {
        // One set of bounds for every query, so that each search can go on with the
        // state space of the one before.
        ExtrapolationInfo info;
        for (AbstractJob* each : jobs)
            checkGuarded(*each, [&] {
                setupProperty(*each);
                each->acceptOnExpressions(info);
            });
        for (AbstractJob* each : jobs) {
            // Checked before each job here, but after each job in the path below.
            if (stopRequested)
                break;
            resultText.clear();
            // Jobs whose set-up failed were already marked as errors and are skipped.
            if (each->getStatus() == AbstractJob::ERROR)
                continue;
            checkGuarded(*each, [&] { checkProperty(info, *each); });
        }
        return;
    }
    for (AbstractJob* each : jobs) {
        resultText.clear();
        checkGuarded(*each, [&] {
            setupProperty(*each);
            ExtrapolationInfo info;
            each->acceptOnExpressions(info);
            checkProperty(info, *each);
        });
        if (stopRequested)
            break;
    }
}

void ModelChecker::checkGuarded(AbstractJob& job, const std::function<void()>& work)
{
    // Clears the checker's job member on every exit, so no later call sees a finished job.
    struct JobScope {
        AbstractJob*& held;
        ~JobScope() { held = nullptr; }
    } scope{this->job};
    // Runtime, boost evaluation and domain errors become refusals only for statistical queries;
    // for symbolic ones they propagate.
    const bool statistical = isStatistical(job.getKind());
    std::string refusal;
    try {
        // The return skips reportError, which only refusals reach.
        work();
        return;
    } catch (const CannotEvaluateExpression& e) {
        document->recordError({e.start, e.end}, e.what(), e.text);
        job.setStatus(AbstractJob::ERROR);
        // A trace to the failing state is attached only when the exception names a state held in
        // the store.
        if (e.stateNumber != -1 && traceStore && e.stateNumber < traceStore->size())
            job.setTraces(traceStore->getTrace(e.stateNumber), traceStore->createTrace(e.stateNumber, -1));
        return;
    } catch (const CompileError& e) {
        document->recordError({e.start, e.end}, e.what(), "");
        job.setStatus(AbstractJob::ERROR);
        return;
    } catch (const QueryRefused& e) {
        refusal = e.message;
    } catch (const SuccessorException&) {
        // Always propagates unchanged rather than being reported as a refusal.
        throw;
    } catch (const SystemException& e) {
        refusal = e.what();
    } catch (const RuntimeException& e) {
        if (!statistical && std::string(e.what()) != localExtrapolationRefusal)
            throw;
        refusal = e.what();
    } catch (const boost::math::evaluation_error& e) {
        if (!statistical)
            throw;
        refusal = e.what();
    } catch (const std::domain_error& e) {
        if (!statistical)
            throw;
        refusal = e.what();
    }
    job.reportError(refusal);
}

void ModelChecker::checkProperty(const ExtrapolationInfo& info, AbstractJob& job)
{
    const int32_t kind = job.getKind();
    const bool statistical = isStatistical(kind);
    // Symbolic checks refuse models with floating-point operations or clock guards on urgent
    // edges.
    if (system && !statistical) {
        if (system->usesFloat)
            throw SystemException("$Symbolic_property_cannot_be_checked_on_models_with_floating_point_operations");
        if (system->urgentClockGuards)
            throw SystemException("$Clock_guards_are_not_allowed_on_urgent_edges");
    }
    this->job = &job;
    job.setStatus(AbstractJob::CHECKING);
    const bool withDeadlock = containsDeadlock(job.getFormula());
    // Setting -1 both before and after prepare stops this check from reusing a pipeline and stops
    // the next one from reusing this.
    if (withDeadlock)
        lastKind = -1;
    supFeedback.reset();
    supIsClock.clear();
    resultText.clear();
    // Lower/upper extrapolation is offered only to AG, EF and their starred forms, and never when
    // deadlock appears.
    prepare(ExtrapolationInfo(info), (kind == QUERY_AG || kind == QUERY_EF || kind == QUERY_AG_STAR ||
                                      kind == QUERY_EF_STAR) && !withDeadlock);
    if (withDeadlock)
        lastKind = -1;
    // prepare replaced the filter configuration, so the property is set up again with a deadlock
    // expression tied to the new one.
    setupProperty(job);

    const int32_t rep = options.stateRepresentation;
    bool approximate = false;
    bool takeTrace = true;
    // Under bit-state hashing a missed goal may only have collided; the convex hull's
    // liveness lists widen and drop states, so they cannot refute either.
    bool uncertainFalse = false;
    bool replayGoal = false;
    const char* underApproximation =
        "$Cannot_use_under-approximation_for_system_with_expressions_over_clock_differences_and_non-zero_"
        "assignments_to_clocks";
    // Statistical runs use no zones: the zone abstractions do not make them uncertain.
    if (!statistical) {
        const int32_t ext = options.extrapolation;
        // Difference constraints without non-zero clock assignments make the search an
        // over-approximation, unless the extrapolation option rules that out below.
        bool over = hasDifferenceConstraints && !hasNonZeroClockAssignments;
        // Lower and upper bounds asked for on a model with priorities, guarded broadcast
        // receivers or clock copies: a receiver left out where its guard fails brings a
        // bound that the bounds do not hold, so a reachable verdict may be wrong.
        if (ext == 4)
            over = over || !extrapolateLu || system->usesPriorities || system->broadcastClockGuards ||
                   system->hasClockCopies;
        else if (ext != 3)
            over = false;
        // Under representation 2 a missed goal may only have collided, so no negative verdict is
        // certain.
        uncertainFalse = rep == 2;
        // Difference constraints with non-zero clock assignments are refused under representation
        // 2 and otherwise give an approximate verdict with no trace.
        if (hasDifferenceConstraints && hasNonZeroClockAssignments) {
            if (rep == 2)
                throw QueryRefused{underApproximation};
            approximate = true;
            takeTrace = false;
        } else if (rep == 3) {
            // Under representation 3, over-approximation drops the trace; AG and EF stay exact
            // only with a trace store; other kinds are approximate, and the liveness family cannot
            // refute either.
            if (over) {
                approximate = true;
                takeTrace = false;
            } else if (kind == QUERY_AG || kind == QUERY_EF) {
                if (!traceStore) {
                    approximate = true;
                } else {
                    // The run checks the trace itself only under trace kind 1 from the
                    // initial state; otherwise the kept goal is replayed afterwards.
                    replayGoal = options.traceKind == 2 || job.getStartState() != nullptr;
                }
            } else {
                approximate = true;
                uncertainFalse = uncertainFalse || isLivenessFamily(kind);
            }
        } else if (over) {
            // Outside representation 3, an over-approximation is refused under 2 and otherwise
            // approximate without a trace.
            if (rep == 2)
                throw QueryRefused{underApproximation};
            approximate = true;
            takeTrace = false;
        }
    }

    const CheckResult result = check();
    // For example, an EF query under representation 3 with trace kind 2 whose found trace does not
    // replay turns approximate and shows no trace.
    if (replayGoal && result.satisfied && result.traceIndex != -1 && !goalReplays(result.traceIndex)) {
        approximate = true;
        takeTrace = false;
    }
    if (result.traceIndex != -1 && takeTrace && traceStore) {
        job.setTraces(traceStore->getTrace(result.traceIndex),
                      traceStore->createTrace(result.traceIndex, result.loopIndex));
    }
    // Stopwatches make every symbolic verdict approximate.
    if (!statistical && !approximate && system->stopWatchUsed)
        approximate = true;
    conclude(job, result, approximate, uncertainFalse);
}

// Follows parents from the found trace to its root, starts from a fresh initial state stored at
// that root and tries to reach the goal again; the start is recycled on both paths.
bool ModelChecker::goalReplays(int32_t traceIndex)
{
    TraceRef trace = traceStore->getTrace(traceIndex);
    SymbolicState* start = initialState();
    int32_t root = traceIndex;
    while (traceStore->parentOf(root) != -1)
        root = traceStore->parentOf(root);
    start->storeIndex = root;
    ExpressionRef goal = job->getExpression(0);
    try {
        const bool replays = static_cast<bool>(generateTrace(start, *trace, goal.get()));
        start->recycle();
        return replays;
    } catch (...) {
        start->recycle();
        throw;
    }
}

ModelChecker::CheckResult ModelChecker::check()
{
    // Sup and inf run the reachability search but count as satisfied even when nothing stops it.
    switch (job->getKind()) {
    case QUERY_AG:
    case QUERY_EF:
        return checkReachability(false);
    case QUERY_SUP:
    case QUERY_INF:
        return checkReachability(true);
    case QUERY_EG:
    case QUERY_AF:
        return checkLiveness();
    case QUERY_LEADS_TO:
    case QUERY_SCENARIO:
        return checkLeadsTo();
    case QUERY_PROBA_BOX_TEST:
    case QUERY_PROBA_DIAMOND_TEST:
    case QUERY_PROBA_BOX_ESTIMATE:
    case QUERY_PROBA_DIAMOND_ESTIMATE:
    case QUERY_PROBA_COMPARE:
    case QUERY_EXPECTATION:
    case QUERY_SIMULATE:
    case QUERY_SIMULATE_FILTERED:
    case QUERY_MITL:
        return checkStatistical();
    default:
        throw Bug("Unsupported property type.");
    }
}

// ---- run builders ----

SymbolicState* ModelChecker::initialState()
{
    // A check from a state of the front end starts from that whole state, not only
    // from its zone.
    SymbolicState* start =
        job != nullptr && job->getStartState() != nullptr ? job->getStartState()->copy() : system->createInitialState();
    // The start gets a root entry in the trace store, with an empty transition and parent -1;
    // without a store its index is -1.
    start->storeIndex = traceStore ? traceStore->put(emptyTransition(), -1) : -1;
    return start;
}

// satisfiedDefault is the verdict when the sink catches no state.
ModelChecker::CheckResult ModelChecker::checkReachability(bool satisfiedDefault)
{
    if (!pipeline)
        throw Bug("The reachability search has no pipeline");
    auto* search = dynamic_cast<ReachabilityFilter::SuccessorStage*>(pipeline.get());
    std::unique_ptr<StopSink> sink;
    // The same cost key configureChecker gave the pipeline.
    const storage::StateFunction cost = options.traceCriterion == criterionFastest    ? tauKey
                                        : options.traceCriterion == criterionShortest ? depthKey
                                                                                       : nullptr;
    // Trace kinds 0 and 1 stop at the first state found; kind 2 keeps looking for one of least
    // cost.
    if (options.traceKind == 0 || options.traceKind == 1)
        sink = std::make_unique<StopSink>(search, cost);
    else if (options.traceKind == 2)
        sink = std::make_unique<MinCostSink>(search, cost);
    else
        throw Bug("Cannot handle the requested trace type.");
    StopTargetScope target(stopTarget, search);
    if (job->getCollector() != nullptr)
        search->setProperty(storage::VERIFIER_STATISTICS, job->getCollector());
    search->setSink(sink.get());
    search->setProperty(storage::VERIFIER_JOB, job);
    search->setProperty(storage::VERIFIER_SUP_FEEDBACK, supFeedback.get());
    ExpressionRef condition = job->getExpression(0);
    search->setProperty(storage::VERIFIER_EXPRESSION, condition.get());
    // Matches checkProperty: only then does the search check the trace itself, so no replay is
    // needed.
    if (options.traceKind != 0 && options.stateRepresentation == 3 && job->getStartState() == nullptr)
        search->setProperty(storage::VERIFIER_CHECKTRACE, nullptr);
    search->connect();
    storage::Successor item{initialState(), emptyTransition(), nullptr};
    try {
        search->put(&item);
    } catch (...) {
        // The sink dies with this call, so it is detached before the exception leaves.
        search->disconnect();
        search->setSink(nullptr);
        throw;
    }
    search->disconnect();
    search->setSink(nullptr);
    CheckResult result;
    // The caught state's store index is where the trace to it begins.
    if (sink->getState() != nullptr) {
        result.traceIndex = sink->getState()->storeIndex;
        result.satisfied = true;
    } else {
        result.satisfied = satisfiedDefault;
    }
    return result;
}

ModelChecker::CheckResult ModelChecker::checkLiveness()
{
    // A new checker per run, so no state set is shared with the reachability pipeline.
    auto checker = std::make_unique<LivenessChecker>(filters);
    return runWitnessSearch(*checker, true);
}

ModelChecker::CheckResult ModelChecker::checkLeadsTo()
{
    auto* reachability = dynamic_cast<ReachabilityFilter::SuccessorStage*>(pipeline.get());
    if (reachability == nullptr)
        throw Bug("The leads-to search has no pipeline");
    // Works on top of the pipeline's reachability stage.
    auto checker = std::make_unique<LeadsToChecker>(reachability, filters);
    // The leads-to search reads the job's two expressions itself.
    return runWitnessSearch(*checker, false);
}

ModelChecker::CheckResult ModelChecker::runWitnessSearch(WitnessSearch& checker, bool sendExpression)
{
    TraceStopSink sink(&checker);
    if (job->getCollector() != nullptr)
        checker.setProperty(storage::VERIFIER_STATISTICS, job->getCollector());
    // The checker gets its own state set and properties, set up as for the pipeline.
    configureChecker(checker);
    checker.setSink(&sink);
    checker.setProperty(storage::VERIFIER_JOB, job);
    ExpressionRef condition = job->getExpression(0);
    if (sendExpression)
        checker.setProperty(storage::VERIFIER_EXPRESSION, condition.get());
    StopTargetScope target(stopTarget, &checker);
    checker.connect();
    storage::Successor item{initialState(), emptyTransition(), nullptr};
    try {
        checker.put(&item);
    } catch (...) {
        checker.disconnect();
        throw;
    }
    checker.disconnect();
    CheckResult result;
    // The pair holds the trace index first and the loop index second.
    result.loopIndex = sink.getPair().second;
    result.traceIndex = sink.getPair().first;
    result.satisfied = sink.isFound();
    return result;
}

ModelChecker::CheckResult ModelChecker::checkStatistical()
{
    // The kind picks a driver factory; a missing factory, or one that makes no driver, ends in a
    // refusal.
    const int32_t kind = job->getKind();
    const SmcDriverFactories& table = smcDriverFactories();
    SmcDriverFactory factory = nullptr;
    const char* name = nullptr;
    enum class Run { Probability, Mitl, Comparison, Expectation, Simulation } run;
    if (kind == QUERY_MITL) {
        factory = table.probaMitl;
        run = Run::Mitl;
        name = "MITL queries";
    } else if (kind == QUERY_PROBA_COMPARE) {
        factory = table.probaCompareChecker;
        run = Run::Comparison;
        name = "Probability comparisons";
    } else if (kind == QUERY_EXPECTATION) {
        factory = table.probaEChecker;
        run = Run::Expectation;
        name = "Expectation queries";
    } else if (kind == QUERY_SIMULATE || kind == QUERY_SIMULATE_FILTERED) {
        factory = table.probaSimulator;
        run = Run::Simulation;
        name = "Simulate queries";
    } else {
        factory = table.probaChecker;
        run = Run::Probability;
        name = "Probability queries";
    }
    if (factory == nullptr)
        throw QueryRefused{std::string(name) + " are not available yet"};

    std::unique_ptr<SmcDriver> driver(factory(filters));
    if (!driver)
        throw QueryRefused{std::string(name) + " are not available yet"};
    SimpleStop stop;
    driver->setSink(&stop);
    // Simulations have no goal: a constant 0 serves as their expression and stop condition.
    ExpressionRef expression = run == Run::Simulation ? ExpressionRef(new Constant(0)) : job->getExpression(0);
    bool silent = !options.verbose;
    auto send = [&](const char* key, void* value) { driver->setProperty(key, value); };
    send(storage::VERIFIER_SYSTEM, system.get());
    send(storage::VERIFIER_SILENT, &silent);
    send(storage::VERIFIER_JOB, job);
    // Every kind of run receives the same strategy.
    void* strategy = getStrategy();
    // The indifference region, time step and error bounds of the sequential tests.
    auto sendTestSettings = [&] {
        send(storage::VERIFIER_DELTAMINUS, &options.deltaMinus);
        send(storage::VERIFIER_DELTAPLUS, &options.deltaPlus);
        send(storage::VERIFIER_DELTATIME, &options.discretization);
        send(storage::VERIFIER_ALPHA, &options.alpha);
        send(storage::VERIFIER_BETA, &options.beta);
    };
    switch (run) {
    case Run::Probability:
    case Run::Mitl:
        send(storage::VERIFIER_EXPRESSION, expression.get());
        send(storage::VERIFIER_PROBABILITY, &job->value);
        sendTestSettings();
        send(storage::VERIFIER_EPSILON, &options.epsilon);
        send(storage::VERIFIER_HISTOWIDTH, &options.histogramBarWidth);
        send(storage::VERIFIER_HISTOBARS, &options.histogramBarCount);
        send(storage::VERIFIER_SMCCOVER, &options.smcCoverage);
        send(storage::VERIFIER_FEEDBACK, &resultText);
        send(storage::VERIFIER_SMCLOG, &options.smcLog);
        send(storage::VERIFIER_SMCLOGFILENAME, &options.probabilityLog);
        send(storage::VERIFIER_SMCSTRATEGY, strategy);
        if (run == Run::Mitl)
            send(storage::VERIFIER_MEASUREMITLDEPTH, &options.measureMitlDepth);
        break;
    case Run::Comparison:
        send(storage::VERIFIER_RATIO_U0, &options.u0);
        send(storage::VERIFIER_RATIO_U1, &options.u1);
        sendTestSettings();
        send(storage::VERIFIER_HISTOWIDTH, &options.histogramBarWidth);
        send(storage::VERIFIER_HISTOBARS, &options.histogramBarCount);
        send(storage::VERIFIER_FEEDBACK, &resultText);
        send(storage::VERIFIER_CMPPARAM, &options.parametricComparison);
        send(storage::VERIFIER_SMCCOVER, &options.smcCoverage);
        send(storage::VERIFIER_SMCSTRATEGY, strategy);
        break;
    case Run::Expectation:
        send(storage::VERIFIER_EXPRESSION, expression.get());
        send(storage::VERIFIER_NBRUNS, &job->runCount);
        send(storage::VERIFIER_HISTOWIDTH, &options.histogramBarWidth);
        send(storage::VERIFIER_HISTOBARS, &options.histogramBarCount);
        send(storage::VERIFIER_FEEDBACK, &resultText);
        send(storage::VERIFIER_SMCCOVER, &options.smcCoverage);
        send(storage::VERIFIER_SMCSTRATEGY, strategy);
        send(storage::VERIFIER_DELTATIME, &options.discretization);
        break;
    case Run::Simulation:
        send(storage::VERIFIER_EXPRESSION, expression.get());
        send(storage::VERIFIER_SMCSTOPCONDITION, expression.get());
        send(storage::VERIFIER_FEEDBACK, &resultText);
        send(storage::VERIFIER_SMCRESOLUTION, &options.resolution);
        send(storage::VERIFIER_DELTATIME, &options.discretization);
        send(storage::VERIFIER_SMCSAMPLINGTIME, &options.samplingTime);
        send(storage::VERIFIER_SMCSTRATEGY, strategy);
        break;
    }
    send(storage::VERIFIER_OPTIONTRACE, &options.traceKind);
    if (job->getCollector() != nullptr)
        send(storage::VERIFIER_STATISTICS, job->getCollector());

    StopTargetScope target(stopTarget, driver.get());
    driver->connect();
    try {
        std::unique_ptr<ConcreteState> initial(system->createInitialConcreteState());
        SymbolicState* start = job->getStartState();
        // A simulation from a front-end state copies that state and takes one valuation of its
        // zone.
        if (run == Run::Simulation && start != nullptr) {
            initial->copyFrom(*start);
            start->zone.getValuation(initial->getValuation());
        }
        // With coverage on, the initial locations count as entered.
        if (options.smcCoverage)
            initial->markLocationsEntered();
        driver->put(initial.get());
    } catch (...) {
        driver->disconnect();
        throw;
    }
    driver->disconnect();
    CheckResult result;
    // The verdict is whatever the stop sink recorded.
    result.satisfied = stop.getResult();
    return result;
}

// ---- verdicts ----

void ModelChecker::conclude(AbstractJob& job, const CheckResult& result, bool approximate, bool uncertainFalse)
{
    const int32_t kind = job.getKind();
    const bool safety = isSafetyKind(kind);
    int32_t status;
    // E.g. an AG search that finds a state gives NOT_SATISFIED, or MAYBE_NOT_SATISFIED when
    // approximate; finding nothing under uncertainFalse gives MAYBE_SATISFIED, while an exact EF
    // find gives SATISFIED.
    if (result.satisfied) {
        if (approximate)
            status = safety ? AbstractJob::MAYBE_NOT_SATISFIED : AbstractJob::MAYBE_SATISFIED;
        else
            status = safety ? AbstractJob::NOT_SATISFIED : AbstractJob::SATISFIED;
    } else if (uncertainFalse) {
        status = safety ? AbstractJob::MAYBE_SATISFIED : AbstractJob::MAYBE_NOT_SATISFIED;
    } else {
        status = safety ? AbstractJob::SATISFIED : AbstractJob::NOT_SATISFIED;
    }
    job.setStatus(status);
    // Sup/inf and statistical queries also get result text; the other kinds leave it as the run
    // left it.
    if (kind == QUERY_SUP || kind == QUERY_INF)
        appendSupInfText(job);
    else if (isStatistical(kind))
        appendStatisticalText(job, status);
}

void ModelChecker::appendStatisticalText(AbstractJob& job, int32_t status)
{
    // After a simulation error or a Zeno run the runs decided nothing: the report
    // the driver wrote stands alone.
    if (job.runEndedOnError)
        return;
    const bool satisfied = status == AbstractJob::SATISFIED || status == AbstractJob::MAYBE_SATISFIED;
    // Confidence printed from alpha, e.g. alpha 0.05 gives "0.95".
    const std::string alpha = number(1.0 - options.alpha);
    switch (job.getKind()) {
    case QUERY_PROBA_BOX_TEST:
    case QUERY_PROBA_DIAMOND_TEST: {
        const char* path = job.getKind() == QUERY_PROBA_BOX_TEST ? "[] ..." : "<> ...";
        // E.g. value 0.9 and deltaPlus 0.01 print "H0: Pr(<> ...) >= 0.91"; the rejected case uses
        // value minus deltaMinus.
        if (satisfied)
            resultText += std::string("H0: Pr(") + path + ") >= " + number(job.value + options.deltaPlus) +
                          "\nwith confidence " + number(1.0 - options.beta) + ".\n";
        else
            resultText += std::string("H1: Pr(") + path + ") <= " + number(job.value - options.deltaMinus) +
                          "\nwith confidence " + alpha + ".\n";
        break;
    }
    case QUERY_PROBA_BOX_ESTIMATE:
    case QUERY_PROBA_DIAMOND_ESTIMATE:
        // Estimates get text only when satisfied, with the interval ends clamped into 0 to 1.
        if (satisfied) {
            const char* path = job.getKind() == QUERY_PROBA_BOX_ESTIMATE ? "[] ..." : "<> ...";
            resultText += std::string("Pr(") + path + ") in [" + number(clamp01(job.lower)) + "," +
                          number(clamp01(job.upper)) + "]\nwith confidence " + alpha + ".\n";
        }
        break;
    case QUERY_PROBA_COMPARE:
        if (satisfied)
            resultText += "Pr(..)/Pr(..) >= " + number(options.u1);
        else
            resultText += "Pr(..)/Pr(..) <= " + number(options.u0);
        resultText += " with confidence " + alpha + ".\n";
        break;
    case QUERY_EXPECTATION:
        // A non-zero maximum flag prints the maximum form, zero the minimum form.
        if (satisfied)
            resultText += (job.maximum != 0 ? "E(max) = " : "E(min) = ") + number(job.value) + "\n";
        break;
    case QUERY_MITL:
        // E.g. value 0.98 with epsilon 0.05 prints the interval [0.93,1] after clamping.
        if (satisfied)
            resultText += "Pr(MITL ) in [" + number(clamp01(job.value - options.epsilon)) + "," +
                          number(clamp01(job.value + options.epsilon)) + "]\nwith confidence " + alpha + ".\n";
        break;
    default:
        break;
    }
}

void ModelChecker::appendSupInfText(AbstractJob& job)
{
    const bool sup = job.getKind() == QUERY_SUP;
    const Mavo::expression_t& formula = job.getFormula();
    // Replaces any earlier text rather than appending.
    resultText = std::string(sup ? "sup{" : "inf{") + formula[0].text() + "}:\n";
    for (std::size_t i = 0; i < supIsClock.size(); ++i) {
        const SupInfBound& record = supFeedback[i];
        resultText += job.getExpressionSource(static_cast<int32_t>(i + 1)).text();
        if (supIsClock[i]) {
            // The low bit picks the operator and the rest is the constant: raw 11 prints " <= 5"
            // for sup, raw 10 prints " < 5".
            const int32_t raw = sup ? record.lower : record.upper;
            if (!record.found)
                resultText += " ???\n";
            else if (sup && raw == strictInfinity)
                resultText += " < inf\n";
            else if (sup)
                resultText += std::string((raw & 1) != 0 ? " <= " : " < ") + std::to_string(raw >> 1) + "\n";
            else
                resultText += std::string((raw & 1) != 0 ? " >= " : " > ") + std::to_string(raw >> 1) + "\n";
        } else {
            // Integer records print the chosen field as a plain number.
            resultText += std::string(sup ? " <= " : " >= ") + std::to_string(sup ? record.lower : record.upper) +
                          "\n";
        }
    }
}
