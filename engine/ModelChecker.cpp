#include "engine/ModelChecker.h"

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "compiler/Compiler.h"
#include "engine/AbstractJob.h"
#include "engine/TraceRebuilding.h"
#include "model/TimedAutomataSystem.h"
#include "pipeline/Connectable.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ChannelTable.h"
#include "runtime/EdgeVector.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

#include <algorithm>
#include <cstdint>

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
    const int32_t tau = SymbolicState::tauClock;
    const uint32_t dim = state.zone.dimension();
    if (tau < 0 || static_cast<uint32_t>(tau) >= dim)
        return empty;
    bool any = false;
    int64_t result = empty;
    for (const dbm::DbmListNode* node = state.zone.head(); node != nullptr; node = node->next) {
        const dbm::RawBound* m = node->zone.matrix();
        if (m == nullptr)
            continue;
        const int64_t bound = -(static_cast<int64_t>(m[tau]) >> 1);
        result = any ? std::min(result, bound) : bound;
        any = true;
    }
    return static_cast<int32_t>(result);
}

} // namespace

ModelChecker::ModelChecker(Mavo::TimedAutomataSystem* document, const VerifierOptions& options)
    : document(document), options(options)
{
}

ModelChecker::~ModelChecker()
{
    reset();
    releaseCompilation();
}

void ModelChecker::releaseCompilation()
{
    compiler = nullptr;
    system = nullptr;
    depthVariable = nullptr;
    distVariable = nullptr;
    // The numbering of channels and the interned transitions belong to the compiled
    // model: the next compilation starts them afresh.
    ChannelTable::clear();
    EdgeVectorSet::clear();
}

void ModelChecker::reset()
{
    pipeline.reset();
    if (SymbolicState::tauClock != -1) {
        if (system)
            system->removeTau(static_cast<uint32_t>(SymbolicState::tauClock));
        SymbolicState::tauClock = -1;
    }
    SymbolicState::setCostFunction(nullptr);
}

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

void ModelChecker::prepare(const ExtrapolationInfo& info, bool lu)
{
    lastKind = job != nullptr ? static_cast<int32_t>(job->getKind()) : -1; // 2
    reset();                          // 3
    if (!system)
        compileDocument();            // 4
    chooseCriterion();                // 6
    takeOverSystemSettings(lu);       // 7
    installCostFunctions();           // 8
    collectExtrapolationInfo(info);   // 9
    refuseUnsupportedExtrapolation(); // 10
    findSpecialVariables();           // 11
}

void ModelChecker::compileDocument()
{
    // Kept only once the whole compilation has succeeded, so a failed one leaves no
    // half-built System to be used by the next command.
    try {
        base::ObjectRef<Compiler> made(new Compiler(document));
        base::ObjectRef<System> compiled = made->compileSystem();
        compiled->analyseProcesses();
        compiler = made;
        system = compiled;
    } catch (...) {
        releaseCompilation();
        throw;
    }
}

void ModelChecker::chooseCriterion()
{
    switch (options.searchOrder) {
    case 0:
    case 1:
    case 2:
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
        SymbolicState::tauClock = static_cast<int32_t>(system->clockCount());
        system->addClock("#tau", 0.0, false);
    } else if (options.traceCriterion == criterionShortest) {
        system->addDepthVariable();
    }
}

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
    extrapolationInfo = ExtrapolationInfo();
    extrapolationInfo.merge(info);
    if (options.traceCriterion == criterionFastest)
        extrapolationInfo.addUpperBound(static_cast<uint32_t>(SymbolicState::tauClock), 0x3fffffff);
    if (system->floatInvariants || system->usesFloat) {
        hasDifferenceConstraints = !extrapolationInfo.getDifferences().empty();
    } else {
        ExtrapolationInfo completed(extrapolationInfo);
        system->accept(completed);
        hasDifferenceConstraints = !completed.getDifferences().empty();
    }
}

void ModelChecker::refuseUnsupportedExtrapolation()
{
    if (hasDifferenceConstraints &&
        (options.traceCriterion == criterionFastest || options.traceCriterion == criterionSlowest))
        throw SystemException("$Cannot_find_slowest_or_fastest_trace_for_models_with_difference_constraints");
}

void ModelChecker::findSpecialVariables()
{
    depthVariable = system->findVariable("#depth");
    distVariable = system->findVariable("#dist");
}

int32_t ModelChecker::infimumTau(SymbolicState& state)
{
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
    return ::generateTrace(filters, start, trace, goal);
}

// Replaced by the full check of every kind.
void ModelChecker::checkJob(AbstractJob&)
{
    throw Bug("checkJob is not built yet");
}
