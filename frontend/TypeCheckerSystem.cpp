// Checks of the automata and the other system parts: locations, edges, instances,
// IO declarations, progress measures, gantt charts, scenario-chart elements and
// channel priorities, with the flags they leave in the document.

#include "frontend/TypeChecker.h"

#include <algorithm>
#include <list>

namespace Mavo {

namespace {

// A null expression counts as not having the kind, so callers need no separate null check.
bool typed(const expression_t& e, node_kind_t kind) { return !e.isNull() && e.type().isKind(kind); }

void checkSymbolTypes(TypeChecker& checker, const scope_t& scope)
{
    // A null scope is skipped, for example an edge or gantt entry without a select.
    if (scope.isNull()) {
        return;
    }
    for (uint32_t i = 0; i < scope.symbolCount(); ++i) {
        const identifier_t symbol = scope.symbolAt(i);
        if (!symbol.isNull()) {
            checker.checkDeclaredType(symbol.type(), false, false);
        }
    }
}

} // namespace

void TypeChecker::reportTypeMismatch(const expression_t& e, const char* ending)
{
    const type_t type = e.type();
    // A missing type is printed as fixed text instead of calling text() on an empty type.
    const std::string typeText = type == type_t() ? std::string("type(158)") : type.text();
    reportError(e, "$Expression_of_type " + typeText + ending);
}

// A channel expression c[i1]...[in] of a priority or an IO declaration must name one
// fixed channel.
void TypeChecker::checkChannelIndices(const expression_t& channel)
{
    // Array layers are removed first, so a whole array of channels passes the channel test as well
    // as a single element.
    type_t type = channel.type();
    while (type.isKind(TYPE_ARRAY)) {
        type = type.elementType();
    }
    if (!type.isKind(TYPE_CHANNEL)) {
        reportError(channel, "$Channel_expected");
        return;
    }
    // The loop walks from the outermost subscript inward. For c[i][j], j is checked first, then
    // level becomes c[i] and i is checked, and c ends the loop. The side-effect test applies only
    // to indices that are computable at compile time.
    for (expression_t level = channel; level.kind() == ARRAY_ELEMENT && operandCountOf(level) == 2;
         level = level[0]) {
        const expression_t& index = level[1];
        if (!computableAtCompileTime(index)) {
            reportError(index, "$Must_be_computable_at_compile_time");
        } else if (index.writesAnything()) {
            reportError(index, "$Index_must_be_side-effect_free");
        }
    }
}

void TypeChecker::onLocation(location_rec_t& location)
{
    const expression_t invariant = location.invariant;
    // An invariant that fails to type-check gets no further errors, and the exponential rate is
    // still checked.
    if (!invariant.isNull() && checkExpression(invariant)) {
        if (!fitsInvariantWithRateExpr(invariant)) {
            reportTypeMismatch(invariant, " $cannot_be_used_as_an_invariant");
        } else if (invariant.writesAnything()) {
            reportError(invariant, "$Invariant_must_be_side-effect_free");
        } else {
            // The invariant is split apart. Its conjunction replaces the invariant and its cost
            // rate is stored on the location, so later stages see the split form. More than one
            // cost rate is reported, but the split result is kept anyway.
            InvariantSplitter splitter;
            splitter.add(invariant, false);
            location.invariant = splitter.conjunction();
            location.costRate = splitter.costRate;
            if (splitter.costRateCount > 1) {
                reportError(invariant, "$Only_one_cost_rate_is_allowed");
            }
            if (splitter.clockRate) {
                document->markClockRateInvariant();
            }
            if (splitter.strict) {
                document->markStrictInvariant();
            }
        }
    }
    const expression_t rate = location.exponentialRate;
    if (!rate.isNull() && checkExpression(rate)) {
        // The exponential rate may be integer-like, a fraction or a double; anything else gets
        // "$Number_expected".
        if (!isIntegerLikeExpr(rate) && rate.kind() != FRACTION && !isDoubleExpr(rate)) {
            reportError(rate, "$Number_expected");
        }
    }
}

void TypeChecker::noteSynchronisationStyle(const expression_t& sync)
{
    // syncStyle records the first style seen: 0 means none yet, 1 means IO (direction 0 or 1) and
    // 2 means CSP (direction 2). Other directions leave the state alone. Example: an edge with
    // direction 1 sets style 1, and a later edge with direction 2 sets syncMixed and reports
    // "$Assumed_IO_but_found_CSP_synchronization" at that sync. onIODecl shares this state.
    const int32_t direction = sync.syncDirection();
    const bool io = direction == 0 || direction == 1;
    if (syncStyle == 0) {
        if (io) {
            syncStyle = 1;
        } else if (direction == 2) {
            syncStyle = 2;
        }
    } else if (syncStyle == 1 && direction == 2) {
        syncMixed = true;
        reportError(sync, "$Assumed_IO_but_found_CSP_synchronization");
    } else if (syncStyle == 2 && io) {
        syncMixed = true;
        reportError(sync, "$Assumed_CSP_but_found_IO_synchronization");
    }
}

void TypeChecker::onEdge(edge_rec_t& edge)
{
    checkSymbolTypes(*this, edge.select);

    const expression_t guard = edge.guard;
    bool strict = false;
    if (!guard.isNull()) {
        if (checkExpression(guard)) {
            if (!fitsGuardExpr(guard)) {
                reportTypeMismatch(guard, " $cannot_be_used_as_a_guard");
            } else if (guard.writesAnything()) {
                reportError(guard, "$Guard_must_be_side-effect_free");
            }
        }
        // The strict-bound tests run even on a guard that failed type-checking or is not a valid
        // guard. A strict lower bound marks the document only on a controllable edge, and strict
        // keeps either bound for the later urgent-edge warning.
        const bool lower = hasStrictLowerClockBound(guard);
        if (lower && edge.controllable) {
            document->markStrictControllableGuard();
        }
        strict = lower || hasStrictUpperClockBound(guard);
    }

    const expression_t sync = edge.sync;
    if (!sync.isNull() && checkExpression(sync)) {
        // The channel is the sync's first operand. A sync without operands gives a null channel,
        // and the error is then placed on the sync itself.
        const expression_t channel = operandCountOf(sync) > 0 ? sync[0] : expression_t();
        const type_t channelType = channel.type();
        const int32_t direction = sync.syncDirection();
        if (!channelType.isKind(TYPE_CHANNEL)) {
            reportError(channel.isNull() ? sync : channel, "$Channel_expected");
        } else if (sync.writesAnything()) {
            reportError(sync, "$Synchronisation_must_be_side-effect_free");
        } else {
            // Any guard that is not integer-like is treated as a clock guard.
            const bool clockGuard = !guard.isNull() && !isIntegerLikeExpr(guard);
            const bool urgent = channelType.isKind(TYPE_URGENT);
            const bool broadcastReceive = channelType.isKind(TYPE_BROADCAST) && direction == 0;
            bool determinismTest = false;
            // Example: an urgent broadcast receive with clock guard x > 2 skips this branch and
            // takes the next one. It sets urgentClockGuard, warns, and still runs the determinism
            // test because it is a broadcast receive.
            if (broadcastReceive && !(urgent && clockGuard)) {
                if (clockGuard) {
                    document->broadcastClockGuard = true;
                }
                determinismTest = true;
            } else if (urgent && clockGuard) {
                document->urgentClockGuard = true;
                reportWarning(sync, "$Clock_guards_are_not_allowed_on_urgent_edges");
                determinismTest = broadcastReceive;
            }
            // The determinism warning needs a guard that is constantly true and an edge with a
            // null target location.
            if (determinismTest && guard.isConstantTrue() && edge.targetLocation == nullptr) {
                reportWarning(sync, "SMC requires input edges to be deterministic");
            }
            if (strict && urgent) {
                reportWarning(guard, "$Strict_bounds_on_urgent_edges_may_not_make_sense");
            }
        }
        // The style is noted for every well-typed sync, even one that just failed the channel or
        // side-effect test.
        noteSynchronisationStyle(sync);
        if (refinementMode) {
            // Under refinement checking, CSP syncs (direction 2) are warned about, inputs (0) are
            // expected to be controllable and outputs (1) uncontrollable.
            if (direction == 2) {
                reportWarning(sync, "$CSP_synchronisations_are_incompatible_with_refinement_checking");
            } else if (direction == 0 && !edge.controllable) {
                reportWarning(sync, "$Inputs_should_be_controllable_for_refinement_checking");
            } else if (direction == 1 && edge.controllable) {
                reportWarning(sync, "$Outputs_should_be_uncontrollable_for_refinement_checking");
            }
        }
    }

    checkAssignmentExpression(edge.assignment);

    const expression_t probability = edge.probability;
    if (!probability.isNull() && checkExpression(probability)) {
        // A probability must be numeric and side-effect-free, and only the first failing test is
        // reported.
        if (!probability.type().isNumeric()) {
            reportTypeMismatch(probability, " $cannot_be_used_as_a_probability");
        } else if (probability.writesAnything()) {
            reportError(probability, "$Probability_must_be_side-effect_free");
        }
    }
}

void TypeChecker::onInstance(instance_rec_t& instance)
{
    const type_t type = instance.symbol.isNull() ? type_t() : instance.symbol.type();
    if (type != type_t()) {
        for (uint32_t i = 0; i < type.childCount(); ++i) {
            checkDeclaredType(type.childType(i), false, false);
        }
    }
    if (instance.parameters.isNull()) {
        return;
    }
    // Only the parameters at positions unboundCount up to unboundCount + argumentCount are
    // checked, clipped to the parameter count. Example: with unboundCount 2, argumentCount 3 and 4
    // parameters, positions 2 and 3 are checked. Parameters with no entry in argumentMap are
    // skipped.
    const uint64_t first = instance.unboundCount;
    const uint64_t end = std::min<uint64_t>(first + instance.argumentCount, instance.parameters.symbolCount());
    for (uint64_t i = first; i < end; ++i) {
        const identifier_t parameter = instance.parameters.symbolAt(static_cast<uint32_t>(i));
        const auto bound = instance.argumentMap.find(parameter);
        if (bound == instance.argumentMap.end()) {
            continue;
        }
        const expression_t argument = bound->second;
        if (argument.isNull() || !checkExpression(argument)) {
            continue;
        }
        if (argument.writesAnything()) {
            reportError(argument, "$Argument_must_be_side-effect_free");
            continue;
        }
        const type_t parameterType = parameter.type();
        bool meetsNeed;
        // Non-reference parameters and those with a const part need an argument computable at
        // compile time; a non-const reference needs an argument that designates a fixed location.
        // checkArgument runs only once that need is met, so a failing argument gets a single
        // error.
        if (!parameterType.isKind(TYPE_REF) || parameterType.hasConstPart()) {
            meetsNeed = computableAtCompileTime(argument);
        } else {
            meetsNeed = designatesFixedLocation(argument);
        }
        if (!meetsNeed) {
            reportError(argument, "$Incompatible_argument");
        } else {
            checkArgument(parameterType, argument);
        }
    }
}

void TypeChecker::onIODecl(iodecl_rec_t& ioDecl)
{
    // Each parameter must be an integer, computable at compile time and side-effect-free; only the
    // first failing test is reported.
    for (const expression_t& parameter : ioDecl.parameters) {
        if (parameter.isNull() || !checkExpression(parameter)) {
            continue;
        }
        if (!isIntExpr(parameter)) {
            reportError(parameter, "$Integer_expected");
        } else if (!computableAtCompileTime(parameter)) {
            reportError(parameter, "$Must_be_computable_at_compile_time");
        } else if (parameter.writesAnything()) {
            reportError(parameter, "$Index_must_be_side-effect_free");
        }
    }

    // This follows the same style machine as noteSynchronisationStyle, applied per declaration. A
    // declaration holding both IO channels and CSP syncs while the style is unset picks IO and is
    // mixed at once. Nothing here clears syncMixed, so every later declaration reports the mixing
    // error again.
    const bool io = !ioDecl.inputs.empty() || !ioDecl.outputs.empty();
    const bool csp = !ioDecl.cspSyncs.empty();
    if (syncStyle == 0) {
        if (io) {
            syncStyle = 1;
            syncMixed = syncMixed || csp;
        } else if (csp) {
            syncStyle = 2;
        }
    } else if ((syncStyle == 1 && csp) || (syncStyle == 2 && io)) {
        syncMixed = true;
    }
    if (syncMixed) {
        // Without a handshake channel the declaration's first channel or parameter
        // carries the position.
        expression_t at;
        if (csp) {
            at = ioDecl.cspSyncs.front();
        } else if (!ioDecl.inputs.empty()) {
            at = ioDecl.inputs.front();
        } else if (!ioDecl.outputs.empty()) {
            at = ioDecl.outputs.front();
        } else if (!ioDecl.parameters.empty()) {
            at = ioDecl.parameters.front();
        }
        reportError(at, "$CSP_and_IO_synchronisations_cannot_be_mixed");
    }
    // The document receives the current style after each declaration, so the last declaration
    // visited decides its final value.
    document->syncStyle = syncStyle;

    // Only input and output channels have their indices checked; CSP syncs are not passed to
    // checkChannelIndices.
    for (const std::list<expression_t>* channels : {&ioDecl.inputs, &ioDecl.outputs}) {
        for (const expression_t& channel : *channels) {
            if (!channel.isNull() && checkExpression(channel)) {
                checkChannelIndices(channel);
            }
        }
    }
}

void TypeChecker::onProgressMeasure(progress_rec_t& progress)
{
    // Both expressions are type-checked before the tests. The guard is optional, but the measure
    // is tested in every case.
    checkExpression(progress.guard);
    checkExpression(progress.measure);
    if (!progress.guard.isNull() && !isIntegerLikeExpr(progress.guard)) {
        reportError(progress.guard, "$Progress_guard_must_evaluate_to_a_boolean");
    }
    if (!isIntegerLikeExpr(progress.measure)) {
        reportError(progress.measure, "$Progress_measure_must_evaluate_to_a_value");
    }
}

void TypeChecker::onGanttChart(gantt_rec_t& chart)
{
    checkSymbolTypes(*this, chart.parameters);
    for (gantt_entry_t& entry : chart.entries) {
        checkSymbolTypes(*this, entry.select);
        checkExpression(entry.predicate);
        // A predicate passes if it is either integer-like or a constraint, so constraint
        // expressions are accepted as well as plain values.
        if (!isIntegerLikeExpr(entry.predicate) && !fitsConstraintExpr(entry.predicate)) {
            reportError(entry.predicate, "$Boolean_expected");
        }
        checkExpression(entry.mapping);
        if (!isIntegerLikeExpr(entry.mapping)) {
            reportError(entry.mapping, "$Integer_expected");
        }
    }
}

void TypeChecker::onMessage(lsc_message_rec_t& message)
{
    const expression_t label = message.label;
    if (label.isNull() || !checkExpression(label)) {
        return;
    }
    // As with edge syncs, the channel is the label's first operand, and a label without operands
    // takes the error itself.
    const expression_t channel = operandCountOf(label) > 0 ? label[0] : expression_t();
    if (!typed(channel, TYPE_CHANNEL)) {
        reportError(channel.isNull() ? label : channel, "$Channel_expected");
    } else if (label.writesAnything()) {
        reportError(label, "$Message_must_be_side-effect_free");
    }
}

void TypeChecker::onCondition(lsc_condition_rec_t& condition)
{
    const expression_t label = condition.label;
    if (label.isNull() || !checkExpression(label)) {
        return;
    }
    // A condition is held to the same guard test as an edge guard.
    if (!fitsGuardExpr(label)) {
        reportTypeMismatch(label, " $cannot_be_used_as_a_condition");
    } else if (label.writesAnything()) {
        reportError(label, "$Condition_must_be_side-effect_free");
    }
}

void TypeChecker::onLscUpdate(lsc_update_rec_t& update)
{
    if (!update.label.isNull()) {
        checkAssignmentExpression(update.label);
    }
}

void TypeChecker::leaveSystem(TimedAutomataSystem& system)
{
    // This runs after the whole system has been visited, and the head and every tail entry of each
    // priority are checked the same way.
    const auto checkChannel = [this](const expression_t& channel) {
        // An empty entry stands for the default priority.
        if (!channel.isNull() && checkExpression(channel)) {
            checkChannelIndices(channel);
        }
    };
    for (chan_priority_rec_t& priority : system.chanPriorityList()) {
        checkChannel(priority.head);
        for (const chan_priority_rec_t::entry_t& entry : priority.tail) {
            checkChannel(entry.channel);
        }
    }
}

} // namespace Mavo
