// Reading the chart (argument substitution, chart channels, the system's
// synchronisations, enabled regions, negated conditions) and building the observer's
// locations, edges and expressions.

#include "compiler/scenario/Translator.h"

#include "base/Exceptions.h"
#include "compiler/Compiler.h"
#include "compiler/ValueRangeAnalysis.h"
#include "compiler/scenario/FunctionCopy.h"
#include "model/NodeKind.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

using namespace Mavo;

namespace {

// Every expression built here gets this unpositioned range, because none of it comes from chart
// text.
constexpr source_range_t defaultRange = source_range_t::unpositioned();

// True only for an int constant equal to 1, and false for a null expression. conjoin and hasEdge
// treat such a guard as always true, and removeGuardedEdges spares edges whose guard is this
// constant.
bool isIntegerOne(const expression_t& e)
{
    return !e.isNull() && e.kind() == CONSTANT && e.type().isKind(TYPE_INT) && e.intValue() == 1;
}

// Relies on the comparison kinds lying next to each other from LT to GT in node_kind_t, so that
// the range covers exactly the six kinds oppositeComparison handles.
bool isComparison(node_kind_t kind) { return kind >= LT && kind <= GT; }

// Maps each comparison to its logical negation; for example x < 3 becomes x >= 3 and x == 1
// becomes x != 1. Any kind not listed falls through to LE, so only a comparison should be passed
// in.
node_kind_t oppositeComparison(node_kind_t kind)
{
    switch (kind) {
    case LT: return GE;
    case LE: return GT;
    case EQ: return NEQ;
    case NEQ: return EQ;
    case GE: return LT;
    default: return LE; // GT
    }
}

// An edge end is either a location or a branchpoint. The location's symbol is taken first, then
// the branchpoint's, and a null identifier if neither is set.
identifier_t endPoint(const location_rec_t* location, const branchpoint_rec_t* branchpoint)
{
    if (location != nullptr) {
        return location->symbol;
    }
    return branchpoint != nullptr ? branchpoint->symbol : identifier_t();
}

// Yields an empty name for a missing line or a line whose symbol is null, instead of reading
// through a null pointer.
std::string lineName(const instance_line_rec_t* line)
{
    return line == nullptr || line->symbol.isNull() ? std::string() : line->symbol.name();
}

// Counts the operands actually stored: the smaller of the declared subCount and the size of the
// node's subs vector. Indexing below this count cannot run past the vector, and a null expression
// counts as zero.
std::size_t heldOperands(const expression_t& e)
{
    return e.isNull() ? 0 : std::min<std::size_t>(e.subCount(), e.nodePtr()->subs.size());
}

// Of two operands of a conjunction, the type that is not a plain value (a clock guard,
// say) types the whole; otherwise it is a bool.
type_t conjunctionType(const expression_t& left, const expression_t& right)
{
    // The left operand is checked first, so when both operands have non-value types, the left
    // one's type wins.
    if (!left.type().isUnknown() && !left.type().isIntegerLike()) {
        return left.type();
    }
    if (!right.type().isUnknown() && !right.type().isIntegerLike()) {
        return right.type();
    }
    return type_t::makeBasic(TYPE_BOOL);
}

} // namespace

// ---- chart reading ----

void Translator::substituteArguments(expression_t& e, const instance_rec_t& instance)
{
    // A null expression has nothing to substitute.
    if (e.isNull()) {
        return;
    }
    // A compound expression is rewritten in place through each of its held operands, so only
    // leaves are ever replaced.
    if (e.subCount() > 0) {
        const std::size_t count = heldOperands(e);
        for (std::size_t i = 0; i < count; ++i) {
            substituteArguments(e[static_cast<uint32_t>(i)], instance);
        }
        return;
    }
    // A leaf that names a symbol is matched by name against the instance's parameters. The first
    // parameter with that name and a bound argument wins. A leaf with no match is left unchanged.
    const identifier_t symbol = e.designatedSymbolConst();
    if (symbol.isNull()) {
        return;
    }
    const std::string name = symbol.name();
    for (const auto& [parameter, argument] : instance.argumentMap) {
        // A parameter left free has no argument to take.
        if (argument.isNull() || parameter.isNull() || parameter.name() != name) {
            continue;
        }
        // The whole leaf becomes the argument's evaluated constant; for example a parameter id
        // bound to 2 turns c[id] into c[2].
        e = makeConstant(compiler.evaluateConstant(argument));
        return;
    }
}

bool Translator::matchesChartChannel(const expression_t& channel) const
{
    // A null channel matches nothing.
    if (channel.isNull()) {
        return false;
    }
    const identifier_t symbol = channel.designatedSymbolConst();
    // An array channel matches any label whose designated symbol has the same name, whatever the
    // index. Any channel also matches a label whose first operand, its channel part, has identical
    // text.
    const bool isArray = !symbol.isNull() && symbol.type().isKind(TYPE_ARRAY);
    const std::string text = channel.text();
    for (const lsc_message_rec_t& message : chartTemplate().messages) {
        if (message.label.isNull()) {
            continue;
        }
        if (isArray) {
            const identifier_t labelled = message.label.designatedSymbolConst();
            if (!labelled.isNull() && labelled.name() == symbol.name()) {
                return true;
            }
        }
        if (heldOperands(message.label) > 0 && message.label[0].text() == text) {
            return true;
        }
    }
    return false;
}

sync_list_t Translator::collectSyncs()
{
    sync_list_t syncs;
    // Keeps one sync per channel text: a later sync whose channel text has already been seen is
    // dropped, even if it differs in other operands.
    const auto add = [&syncs](const expression_t& sync) {
        const std::string text = sync[0].text();
        for (const expression_t& held : syncs) {
            if (held[0].text() == text) {
                return;
            }
        }
        syncs.push_back(sync);
    };
    // Processes without a template record contribute no syncs.
    for (process_rec_t& process : document.processList()) {
        if (process.templateRecord == nullptr) {
            continue;
        }
        for (const edge_rec_t& edge : process.templateRecord->edges) {
            if (edge.sync.isNull() || heldOperands(edge.sync) == 0) {
                continue;
            }
            // The copy is taken because substituteArguments rewrites in place and would otherwise
            // alter the template's own edge.
            expression_t sync = edge.sync.deepCopy();
            substituteArguments(sync, process);
            const expression_t& channel = sync[0];
            // A channel subscripted by a range-typed operand is expanded into one sync per value
            // of the analyser's bounds for that operand. For example, bounds 0..2 give c[0], c[1]
            // and c[2], each deduplicated separately by its text.
            if (channel.subCount() > 1 && heldOperands(channel) > 1 && channel[1].type().isKind(TYPE_RANGE)) {
                const bounds_t range = compiler.analyser->getRange(channel[1]);
                for (int64_t i = range.lower; i <= range.upper; ++i) {
                    expression_t element = sync.deepCopy();
                    element[0][1] = makeConstant(static_cast<int32_t>(i));
                    add(element);
                }
            } else {
                add(sync);
            }
        }
    }
    return syncs;
}

std::vector<lsc_region_t> Translator::enabledRegions(const lsc_cut_t& cut) const
{
    // Regions already in the cut are dropped; only the rest can be enabled.
    std::vector<lsc_region_t> remaining;
    for (const lsc_region_t& region : regions) {
        if (!cut.containsRegion(region.number)) {
            remaining.push_back(region);
        }
    }
    // lists holds, for each instance line, that line's remaining regions as regionsOf returns
    // them; its front is treated as the line's earliest.
    std::vector<std::vector<lsc_region_t>> lists;
    for (const instance_line_rec_t& line : chartTemplate().instanceLines) {
        lists.push_back(line.regionsOf(remaining));
    }
    std::vector<lsc_region_t> candidates;
    for (const std::vector<lsc_region_t>& list : lists) {
        if (list.empty()) {
            continue;
        }
        // A region that spans several lines is at the front of several lists, so duplicates are
        // skipped by region number.
        const int32_t number = list.front().number;
        if (std::none_of(candidates.begin(), candidates.end(),
                         [number](const lsc_region_t& r) { return r.number == number; })) {
            candidates.push_back(list.front());
        }
    }
    // Enabled only when it is the earliest remaining region on every line it involves.
    std::erase_if(candidates, [&lists](const lsc_region_t& candidate) {
        for (const std::vector<lsc_region_t>& list : lists) {
            for (std::size_t i = 1; i < list.size(); ++i) {
                if (list[i].number == candidate.number) {
                    return true;
                }
            }
        }
        return false;
    });
    // While any prechart region is a candidate, main chart regions are held back.
    if (std::any_of(candidates.begin(), candidates.end(), [](const lsc_region_t& r) { return r.inPrechart(); })) {
        std::erase_if(candidates, [](const lsc_region_t& r) { return !r.inPrechart(); });
    }
    // Regions without a message, such as a condition or an update alone, are taken before any
    // message. commitIfInstant then commits the location they leave.
    if (std::any_of(candidates.begin(), candidates.end(), [](const lsc_region_t& r) { return !r.hasMessage(); })) {
        std::erase_if(candidates, [](const lsc_region_t& r) { return r.hasMessage(); });
    }
    return candidates;
}

expression_t Translator::negateCondition(const expression_t& condition, bool record)
{
    // A null condition negates to a null expression and records nothing.
    if (condition.isNull()) {
        return {};
    }
    const node_kind_t kind = condition.kind();
    expression_t result;
    // With record set, a conjunction is split by De Morgan: each conjunct's negation is recorded
    // as its own alternative, and nothing is returned. For example, x < 3 && y == 1 records x >= 3
    // and y != 1. Nested conjunctions are split further.
    if (kind == AND && record) {
        negateCondition(condition[0], true);
        negateCondition(condition[1], true);
        return {};
    }
    // Not (a || b) becomes (not a) && (not b), built without recording the parts, so x < 3 || y ==
    // 1 records the single alternative x >= 3 && y != 1.
    if (kind == OR) {
        const expression_t right = negateCondition(condition[1], false);
        const expression_t left = negateCondition(condition[0], false);
        result = expression_t::makeBinary(AND, left, right, currentSourceRange(), conjunctionType(left, right));
    } else if (isComparison(kind)) {
        result = expression_t::makeBinary(oppositeComparison(kind), condition[0], condition[1],
                                          condition.sourceRange(), condition.type());
    } else {
        // Any other shape, a conjunction inside a disjunction included, is negated whole.
        result = expression_t::makeUnary(NOT, condition, currentSourceRange(), type_t::makeBasic(TYPE_BOOL));
    }
    // Callers clear alternatives before a recording call, so that afterwards it holds exactly this
    // condition's negations.
    if (record) {
        alternatives.push_back(result);
    }
    return result;
}

bool Translator::isNewPair(const lsc_message_rec_t& message, const std::vector<lsc_message_rec_t>& list)
{
    // Messages are compared by the process numbers of their sender and receiver lines. A false
    // result means this pair is already in the list, so each pair is guarded against only once.
    const int32_t sender = processNumber(lineName(message.source));
    const int32_t receiver = processNumber(lineName(message.target));
    for (const lsc_message_rec_t& other : list) {
        if (processNumber(lineName(other.source)) == sender && processNumber(lineName(other.target)) == receiver) {
            return false;
        }
    }
    return true;
}

// ---- locations and edges ----

std::string Translator::locationName(int32_t number) const
{
    // Location 0 is always the initial location. It is "lpmin" when the chart has a prechart and
    // "lmin" otherwise.
    if (number == 0) {
        return chartTemplate().hasPrechart ? "lpmin" : "lmin";
    }
    // These names must agree with those given by nameNewLocation and with "Err" from
    // addErrorEdges. Any other number n is named "id" followed by n, for example "id5".
    if (number == minLocation) {
        return "lmin";
    }
    if (number == maxLocation) {
        return "lmax";
    }
    if (number == errorLocation) {
        return "Err";
    }
    return "id" + std::to_string(number);
}

std::pair<std::string, int32_t> Translator::nameNewLocation(bool completesPrechart, bool full)
{
    if (currentTemplate == nullptr) {
        throw Bug("Observer location named outside a template");
    }
    // The new location's number is the index it will take: the current count of the template's
    // locations.
    const auto number = static_cast<int32_t>(currentTemplate->locations.size());
    // A full cut outranks completing the prechart. The number is recorded in maxLocation or
    // minLocation so that locationName later returns the same name.
    if (full) {
        maxLocation = number;
        return {"lmax", number};
    }
    if (completesPrechart) {
        minLocation = number;
        return {"lmin", number};
    }
    return {"id" + std::to_string(number), number};
}

void Translator::commitIfInstant(const lsc_region_t& region, int32_t sourceNumber,
                                 const std::vector<lsc_region_t>& enabled)
{
    // The source location is committed only when the region taken is the first enabled one and
    // carries no message. A committed source also gets no skip loops in addSkipLoops.
    if (!enabled.empty() && region.number == enabled.front().number && !region.hasMessage()) {
        procStateCommit(locationName(sourceNumber).c_str());
    }
}

expression_t Translator::rebindChartFunctions(const expression_t& e) const
{
    // Without an observer template there is no scope to rebind into, so the expression is returned
    // unchanged.
    if (e.isNull() || currentTemplate == nullptr) {
        return e;
    }
    symbol_map_t replacements;
    const scope_t& scope = currentTemplate->declarations.scope;
    // Each chart function is mapped to the symbol of the same name in the observer's scope when
    // the two differ. Functions not found in that scope keep their chart symbol.
    for (const function_rec_t& function : chartTemplate().declarations.functions) {
        const int32_t position = scope.indexOfName(function.symbol.name());
        if (position >= 0) {
            const identifier_t copy = scope.symbolAt(static_cast<uint32_t>(position));
            if (copy != function.symbol) {
                replacements[function.symbol] = copy;
            }
        }
    }
    return replaceSymbols(e, replacements);
}

void Translator::labelRegionEdge(const lsc_region_t& region)
{
    // Does nothing unless an edge is currently open.
    if (currentEdge == nullptr) {
        return;
    }
    if (region.hasCondition()) {
        currentEdge->guard = rebindChartFunctions(region.condition.label);
    }
    if (region.hasUpdate()) {
        currentEdge->assignment = rebindChartFunctions(region.update.label);
    }
    // The message part runs after the condition and update parts. It extends the guard they set
    // with the sender/receiver test, and appends to their assignment the reset of both variables
    // to 0.
    if (region.hasMessage()) {
        const lsc_message_rec_t& message = region.message;
        currentEdge->guard = rebindChartFunctions(conjoin(currentEdge->guard, senderReceiverGuard(message)));
        currentEdge->sync = rebindChartFunctions(message.label);
        currentEdge->assignment = rebindChartFunctions(appendUpdate(currentEdge->assignment, resetSenderReceiver()));
    }
}

void Translator::labelMessageEdge(const lsc_message_rec_t& message, bool withGuard, bool withReset)
{
    // A message numbered -1 gets no labels.
    if (message.number == -1 || currentEdge == nullptr) {
        return;
    }
    // withReset has effect only together with withGuard. The sync is always set, taken from the
    // label unchanged and without rebinding.
    if (withGuard) {
        currentEdge->guard = senderReceiverGuard(message);
        if (withReset) {
            currentEdge->assignment = resetSenderReceiver();
        }
    }
    currentEdge->sync = message.label;
}

bool Translator::hasEdge(const std::string& from, const std::string& to, const expression_t& sync) const
{
    // Both names are resolved before the template is checked.
    const identifier_t source = resolveOrThrow(from);
    const identifier_t target = resolveOrThrow(to);
    if (currentTemplate == nullptr) {
        return false;
    }
    for (const edge_rec_t& edge : currentTemplate->edges) {
        if (endPoint(edge.sourceLocation, edge.sourceBranchpoint) != source ||
            endPoint(edge.targetLocation, edge.targetBranchpoint) != target) {
            continue;
        }
        // With a null sync, any edge between the two ends counts. Otherwise the edge must carry
        // the same sync tree and a guard that is exactly the constant 1, so a null or any other
        // guard does not count.
        if (sync.isNull()) {
            return true;
        }
        if (!edge.sync.isNull() && edge.sync.sameTree(sync) && isIntegerOne(edge.guard)) {
            return true;
        }
    }
    return false;
}

void Translator::removeGuardedEdges(const std::string& from, const std::string& to, const expression_t& sync)
{
    // Removes the edges between the two ends that carry the same sync tree but any guard other
    // than the constant 1. The unguarded edge survives, and a null sync removes nothing.
    const identifier_t source = resolveOrThrow(from);
    const identifier_t target = resolveOrThrow(to);
    if (currentTemplate == nullptr) {
        return;
    }
    std::deque<edge_rec_t>& edges = currentTemplate->edges;
    const auto before = edges.size();
    std::erase_if(edges, [&](const edge_rec_t& edge) {
        return endPoint(edge.sourceLocation, edge.sourceBranchpoint) == source &&
               endPoint(edge.targetLocation, edge.targetBranchpoint) == target && !edge.sync.isNull() &&
               !sync.isNull() && edge.sync.sameTree(sync) && !isIntegerOne(edge.guard);
    });
    if (edges.size() != before) {
        // Erasing from the middle moves the records behind it.
        currentEdge = nullptr;
    }
}

// ---- expression builders ----

expression_t Translator::makeEquals(const std::string& name, int32_t value) const
{
    // Builds the bool test name == value.
    const identifier_t symbol = resolveOrThrow(name);
    return expression_t::makeBinary(EQ, expression_t::makeIdentifier(symbol, defaultRange),
                                    expression_t::makeInt(value, defaultRange), defaultRange,
                                    type_t::makeBasic(TYPE_BOOL));
}

expression_t Translator::makeAssign(const std::string& name, int32_t value) const
{
    const identifier_t symbol = resolveOrThrow(name);
    // The assignment takes the variable's own type.
    return expression_t::makeBinary(ASSIGN, expression_t::makeIdentifier(symbol, defaultRange),
                                    expression_t::makeInt(value, defaultRange), defaultRange, symbol.type());
}

expression_t Translator::makeBoolAssign(const std::string& name, bool value) const
{
    const identifier_t symbol = resolveOrThrow(name);
    // The constant is retyped as bool so that the assignment stores a bool rather than an int.
    expression_t constant = expression_t::makeInt(value ? 1 : 0, defaultRange);
    constant.assignType(type_t::makeBasic(TYPE_BOOL));
    return expression_t::makeBinary(ASSIGN, expression_t::makeIdentifier(symbol, defaultRange), constant,
                                    defaultRange, symbol.type());
}

expression_t Translator::makeFlagTest(const std::string& name, bool positive) const
{
    // A positive test is the flag itself; a negative test wraps it in NOT.
    const expression_t flag = expression_t::makeIdentifier(resolveOrThrow(name), defaultRange);
    if (positive) {
        return flag;
    }
    return expression_t::makeUnary(NOT, flag, defaultRange, type_t::makeBasic(TYPE_BOOL));
}

expression_t Translator::appendUpdate(const expression_t& first, const expression_t& second) const
{
    // A null or constant first part, such as a placeholder 1, is dropped. Otherwise the result is
    // the comma sequence "first, second", typed by the second part.
    if (first.isNull() || first.kind() == CONSTANT) {
        return second;
    }
    return expression_t::makeBinary(COMMA, first, second, defaultRange, second.type());
}

expression_t Translator::appendAssign(const expression_t& update, const std::string& name, int32_t value) const
{
    return appendUpdate(update, makeAssign(name, value));
}

expression_t Translator::appendBoolAssign(const expression_t& update, const std::string& name, bool value) const
{
    return appendUpdate(update, makeBoolAssign(name, value));
}

expression_t Translator::appendClear(const expression_t& update, const std::string& name) const
{
    return appendBoolAssign(update, name, false);
}

expression_t Translator::conjoin(const expression_t& left, const expression_t& right) const
{
    // Only the left side is checked for null or 1, so conjoin(g, 1) still builds g && 1.
    if (left.isNull() || isIntegerOne(left)) {
        return right;
    }
    return expression_t::makeBinary(AND, left, right, defaultRange, conjunctionType(left, right));
}

expression_t Translator::senderReceiverGuard(const lsc_message_rec_t& message)
{
    // For example, a sender on process 2 and a receiver on process 3 give senderVariable == 2 &&
    // receiverVariable == 3.
    const int32_t sender = processNumber(lineName(message.source));
    const int32_t receiver = processNumber(lineName(message.target));
    return conjoin(makeEquals(senderVariable, sender), makeEquals(receiverVariable, receiver));
}

expression_t Translator::resetSenderReceiver() const
{
    // Both variables go back to 0 in one comma sequence, after the message they identified has
    // been consumed.
    return appendUpdate(makeAssign(senderVariable, 0), makeAssign(receiverVariable, 0));
}
