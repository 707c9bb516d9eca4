// The checker's frame: construction, reporting, the shared predicates and type
// relations, and the checks of declarations (types, initialisers, functions, the free
// parameters of processes).

#include "frontend/TypeChecker.h"

#include "frontend/ExpressionTooDeep.h"

#include <algorithm>
#include <vector>

namespace Mavo {

namespace {

// The context passed with every error and warning this checker records.
const char* const checkingContext = "(typechecking)";

// A null expression never has a type, so every predicate built on this is false for it.
bool typed(const expression_t& e, node_kind_t kind) { return !e.isNull() && e.type().isKind(kind); }

bool isConstantOfKind(const expression_t& e, node_kind_t typeKind)
{
    return !e.isNull() && e.kind() == CONSTANT && e.type().isKind(typeKind);
}

} // namespace

// Takes the smaller of the declared operand count and the number of stored sub-nodes. Loops that
// index e[i] therefore stay within the stored operands even when the two counts disagree.
uint32_t operandCountOf(const expression_t& e)
{
    if (e.isNull()) {
        return 0;
    }
    return std::min<uint32_t>(e.subCount(), static_cast<uint32_t>(e.nodePtr()->subs.size()));
}

// ---- predicates on expressions ----

bool isIntExpr(const expression_t& e) { return typed(e, TYPE_INT); }
bool isClockExpr(const expression_t& e) { return typed(e, TYPE_CLOCK); }
bool isIntegerLikeExpr(const expression_t& e) { return !e.isNull() && e.type().isIntegerLike(); }
bool isVoidExpr(const expression_t& e) { return typed(e, TYPE_VOID); }
bool isDiffExpr(const expression_t& e) { return typed(e, TYPE_DIFF); }
bool isCostExpr(const expression_t& e) { return typed(e, TYPE_COST); }
bool isDoubleExpr(const expression_t& e) { return typed(e, TYPE_DOUBLE); }
// Only int and double count here, not clocks, differences or other integer-like kinds.
bool isNumberExpr(const expression_t& e) { return isIntExpr(e) || isDoubleExpr(e); }

bool isDoubleClockOrDiffExpr(const expression_t& e) { return isDoubleExpr(e) || isClockExpr(e) || isDiffExpr(e); }

// Accepts doubles, clocks, clock differences and every integer-like value.
bool isNumericValueExpr(const expression_t& e) { return isDoubleClockOrDiffExpr(e) || isIntegerLikeExpr(e); }

bool fitsInvariantExpr(const expression_t& e) { return !e.isNull() && e.type().fitsInvariant(); }

bool fitsInvariantWithRateExpr(const expression_t& e)
{
    // A plain invariant also fits where rates are allowed.
    return fitsInvariantExpr(e) || typed(e, TYPE_INVARIANT_WITH_RATE);
}

bool fitsGuardExpr(const expression_t& e) { return !e.isNull() && e.type().fitsGuard(); }
bool fitsConstraintExpr(const expression_t& e) { return !e.isNull() && e.type().fitsConstraint(); }
bool fitsFormulaExpr(const expression_t& e) { return !e.isNull() && e.type().fitsFormula(); }

bool isProcessIdentifier(const expression_t& e)
{
    return !e.isNull() && e.kind() == IDENTIFIER && e.type().isKind(TYPE_PROCESS);
}

// Every operand must be a process identifier. An empty list passes, because the loop never runs.
bool isProcessComposition(const expression_t& e)
{
    if (e.isNull() || e.kind() != LIST) {
        return false;
    }
    const uint32_t count = operandCountOf(e);
    for (uint32_t i = 0; i < count; ++i) {
        if (!isProcessIdentifier(e[i])) {
            return false;
        }
    }
    return true;
}

// A depth-first search that stops at the first MITL exists or forall node.
bool containsMitlQuantifier(const expression_t& e)
{
    if (e.isNull()) {
        return false;
    }
    if (e.kind() == MITL_EXISTS || e.kind() == MITL_FORALL) {
        return true;
    }
    const uint32_t count = operandCountOf(e);
    for (uint32_t i = 0; i < count; ++i) {
        if (containsMitlQuantifier(e[i])) {
            return true;
        }
    }
    return false;
}

namespace {

// Searches the sub-expressions before the node itself, for either orientation of a
// strict clock bound.
bool hasClockBound(const expression_t& e, bool lower)
{
    if (e.isNull()) {
        return false;
    }
    const uint32_t count = operandCountOf(e);
    for (uint32_t i = 0; i < count; ++i) {
        if (hasClockBound(e[i], lower)) {
            return true;
        }
    }
    // Only a node with two or more operands can itself be a bound.
    if (count < 2) {
        return false;
    }
    const expression_t& left = e[0];
    const expression_t& right = e[1];
    const bool valueLeftClockRight = isIntegerLikeExpr(left) && isClockExpr(right);
    const bool clockLeftValueRight = isClockExpr(left) && isIntegerLikeExpr(right);
    // For example, "x < 5" has the clock on the left, so it is an upper bound, and "5 < x" is a
    // lower bound. For GT the two roles swap. Non-strict comparisons are never counted.
    if (e.kind() == LT) {
        return lower ? valueLeftClockRight : clockLeftValueRight;
    }
    if (e.kind() == GT) {
        return lower ? clockLeftValueRight : valueLeftClockRight;
    }
    return false;
}

} // namespace

bool hasStrictLowerClockBound(const expression_t& e) { return hasClockBound(e, true); }
bool hasStrictUpperClockBound(const expression_t& e) { return hasClockBound(e, false); }

// ---- predicates on types ----

bool isValueType(const type_t& t)
{
    // A default-constructed type stands for no type and is never a value type.
    if (t == type_t()) {
        return false;
    }
    switch (t.kind()) {
    case TYPE_ARRAY:
        // An array is a value type exactly when its first child, the element, is one. An array
        // with no children is not.
        return t.childCount() > 0 && isValueType(t.childType(0));
    case TYPE_RECORD:
        // A record is a value type when every field is one. A record with no fields passes.
        for (uint32_t i = 0; i < t.childCount(); ++i) {
            if (!isValueType(t.childType(i))) {
                return false;
            }
        }
        return true;
    case TYPE_CLOCK:
    case TYPE_INT:
    case TYPE_DOUBLE:
    case TYPE_BOOL:
    case TYPE_SCALAR:
    case TYPE_COST:
        return true;
    default:
        // Any other kind is judged by its first child, and a kind without children is not a value
        // type.
        return t.childCount() > 0 && isValueType(t.childType(0));
    }
}

// Clocks, arrays, channels and every other unlisted kind are rejected. Void is not accepted here;
// onFunction admits it separately.
bool isValidReturnType(const type_t& t)
{
    if (t == type_t()) {
        return false;
    }
    switch (t.kind()) {
    case TYPE_INT:
    case TYPE_DOUBLE:
    case TYPE_BOOL:
    case TYPE_SCALAR:
        return true;
    case TYPE_RANGE:
    case TYPE_LABEL:
        return t.childCount() > 0 && isValidReturnType(t.childType(0));
    case TYPE_RECORD:
        for (uint32_t i = 0; i < t.childCount(); ++i) {
            if (!isValidReturnType(t.childType(i))) {
                return false;
            }
        }
        return true;
    default:
        return false;
    }
}

bool isSameScalarType(const type_t& a, const type_t& b)
{
    if (a == type_t() || b == type_t()) {
        return false;
    }
    const auto looksThrough = [](const type_t& t) {
        // Ref, const and meta wrappers are stripped from either side before the two types are
        // compared.
        return (t.kind() == TYPE_REF || t.kind() == TYPE_CONST || t.kind() == TYPE_META) && t.childCount() > 0;
    };
    if (looksThrough(a)) {
        return isSameScalarType(a.childType(0), b);
    }
    if (looksThrough(b)) {
        return isSameScalarType(a, b.childType(0));
    }
    if (a.kind() == TYPE_LABEL && b.kind() == TYPE_LABEL) {
        return a.childCount() > 0 && b.childCount() > 0 && a.childLabel(0) == b.childLabel(0) &&
               isSameScalarType(a.childType(0), b.childType(0));
    }
    if (a.kind() == TYPE_SCALAR && b.kind() == TYPE_SCALAR) {
        // Any two types of scalar kind match. Only labels and ranges add further conditions.
        return true;
    }
    if (a.kind() == TYPE_RANGE && b.kind() == TYPE_RANGE) {
        // A range needs at least three children, the same inner type, and bound expressions with
        // identical trees.
        if (a.childCount() < 3 || b.childCount() < 3 || !isSameScalarType(a.childType(0), b.childType(0))) {
            return false;
        }
        const auto boundsA = a.rangeBounds();
        const auto boundsB = b.rangeBounds();
        return boundsA.first.sameTree(boundsB.first) && boundsA.second.sameTree(boundsB.second);
    }
    return false;
}

// ---- invariant splitting ----

namespace {

// A chain is as deep as its number of parts plus its deepest part; past this many parts
// it could nest well beyond what the builders accept.
constexpr std::size_t longestChain = ExpressionTooDeep::maxDepth / 4;

} // namespace

// Each part keeps the type kind it is joined under, either a plain invariant or an invariant with
// rate.
void InvariantSplitter::conjoin(const expression_t& e, node_kind_t typeKind) { parts.push_back({e, typeKind}); }

expression_t InvariantSplitter::joined(const expression_t& left, const expression_t& right, const part_t& last)
{
    // The AND node takes its source range and type from the part it adds, so an invariant joined
    // with a rate part becomes a rate-carrying conjunction.
    return expression_t::makeBinary(AND, left, right, last.expression.sourceRange(), type_t::makeBasic(last.typeKind));
}

expression_t InvariantSplitter::conjunction() const
{
    // Starting from 1 makes an empty splitter yield true.
    expression_t result = expression_t::makeInt(1, source_range_t::unpositioned());
    // Up to longestChain parts are joined as a left-nested chain (((1 && p0) && p1) && p2). Beyond
    // that the balanced tree keeps the depth near the logarithm of the part count.
    if (parts.size() <= longestChain) {
        for (const part_t& part : parts) {
            result = joined(result, part.expression, part);
        }
        return result;
    }
    return joined(result, balanced(0, parts.size()), parts.back());
}

expression_t InvariantSplitter::balanced(std::size_t first, std::size_t last) const
{
    // Requires last > first. For five parts the result is (p0 && p1) && (p2 && (p3 && p4)): middle
    // 2 splits first, then middle 1 on the left and middle 3 on the right.
    if (last - first == 1) {
        return parts[first].expression;
    }
    const std::size_t middle = first + (last - first) / 2;
    return joined(balanced(first, middle), balanced(middle, last), parts[last - 1]);
}

void InvariantSplitter::add(const expression_t& e, bool insideOther)
{
    if (e.isNull()) {
        return;
    }
    // An invariant made with LT marks the whole invariant as strict, even when it sits inside
    // another form.
    if (fitsInvariantExpr(e)) {
        if (e.kind() == LT) {
            strict = true;
        }
        if (!insideOther) {
            conjoin(e, TYPE_INVARIANT);
        }
        return;
    }
    const uint32_t count = operandCountOf(e);
    // Conjunctions are flattened, so each conjunct becomes its own part.
    if (e.kind() == AND && count == 2) {
        add(e[0], insideOther);
        add(e[1], insideOther);
        return;
    }
    if (e.kind() == EQ && count == 2 && (typed(e[0], TYPE_RATE) || typed(e[1], TYPE_RATE))) {
        const bool rateLeft = typed(e[0], TYPE_RATE);
        const expression_t& rate = rateLeft ? e[0] : e[1];
        const expression_t& value = rateLeft ? e[1] : e[0];
        // A rate whose operand is a cost sets the cost rate and adds no part. Each such equation
        // overwrites the previous value and raises the count, so the count can show duplicates.
        if (operandCountOf(rate) > 0 && isCostExpr(rate[0])) {
            costRate = value;
            ++costRateCount;
        } else {
            // A clock rate equation is kept whole as a rate-carrying part, and the clockRate flag
            // is set.
            clockRate = true;
            if (!insideOther) {
                conjoin(e, TYPE_INVARIANT_WITH_RATE);
            }
        }
        return;
    }
    // Another form that carries rates: its rates still count, the form stays whole.
    if (count >= 2) {
        // Only the second operand is searched, with insideOther set. This lets the invariants and
        // clock rates inside it set their flags without adding parts of their own.
        add(e[1], true);
    }
    conjoin(e, TYPE_INVARIANT_WITH_RATE);
}

// ---- construction and reporting ----

TypeChecker::TypeChecker(TimedAutomataSystem* document, bool refinementMode)
    : document(document), refinementMode(refinementMode)
{
    // Every constant is known before the first declaration is checked.
    document->walk(computable);
    // These checks run after computable is filled, so compile-time tests inside them can succeed.
    checkExpression(document->beforeUpdateExpression());
    checkExpression(document->afterUpdateExpression());
}

TypeChecker::~TypeChecker() = default;

void TypeChecker::reportError(const expression_t& e, const std::string& message)
{
    // An error about a null expression is recorded with an unpositioned range.
    const source_range_t range = e.isNull() ? source_range_t::unpositioned() : e.sourceRange();
    document->recordError(range, message, checkingContext);
}

void TypeChecker::reportTypeError(const type_t& t, const std::string& message)
{
    // An error about the empty type is likewise recorded without a position.
    const source_range_t range = t == type_t() ? source_range_t::unpositioned() : t.sourceRange();
    document->recordError(range, message, checkingContext);
}

void TypeChecker::reportWarning(const expression_t& e, const std::string& message)
{
    const source_range_t range = e.isNull() ? source_range_t::unpositioned() : e.sourceRange();
    document->recordWarning(range, message, checkingContext);
}

// Always returns false.
bool TypeChecker::falseHook() { return false; }

bool TypeChecker::enterTemplate(template_rec_t& templ)
{
    currentTemplate = &templ;
    // Returns true for every template. The template stays current until leaveTemplate clears it.
    return true;
}

void TypeChecker::leaveTemplate(template_rec_t&) { currentTemplate = nullptr; }

// Instance lines need no checks here.
void TypeChecker::onInstanceLine(instance_line_rec_t&) {}

// ---- compile-time values ----

bool TypeChecker::computableAtCompileTime(const expression_t& e) const
{
    symbol_set_t reads;
    // An expression with no reads, such as 3 + 4, is computable at once. Calls to functions do not
    // stop it, but any read of a symbol outside computable does.
    e.gatherReads(reads, true);
    for (const identifier_t& symbol : reads) {
        if (symbol.isNull()) {
            return false; // a random draw
        }
        if (symbol.type().isKind(TYPE_FUNCTION) || computable.contains(symbol)) {
            continue;
        }
        return false;
    }
    return true;
}

// For example, a[2] designates a fixed location, while a[i] with a non-constant i does not. A
// comma looks at its right operand. Increments, member access and assignments look through to
// their target.
bool TypeChecker::designatesFixedLocation(const expression_t& e) const
{
    if (e.isNull()) {
        return false;
    }
    const uint32_t count = operandCountOf(e);
    switch (e.kind()) {
    case IDENTIFIER:
        return true;
    case ARRAY_ELEMENT:
        return count == 2 && designatesFixedLocation(e[0]) && computableAtCompileTime(e[1]);
    case COMMA:
        return count == 2 && designatesFixedLocation(e[1]);
    case PRE_INCREMENT:
    case PRE_DECREMENT:
    case DOT:
        return count > 0 && designatesFixedLocation(e[0]);
    default:
        return isAssignmentKind(e.kind()) && count > 0 && designatesFixedLocation(e[0]);
    }
}

// ---- type relations ----

namespace {

bool isRange(const type_t& t) { return t.isKind(TYPE_RANGE); }

bool sameBounds(const type_t& a, const type_t& b)
{
    const auto boundsA = a.rangeBounds();
    const auto boundsB = b.rangeBounds();
    return boundsA.first.sameTree(boundsB.first) && boundsA.second.sameTree(boundsB.second);
}

} // namespace

bool TypeChecker::typesEquivalent(const type_t& a, const type_t& b) const
{
    // Two ints match unless both are ranges, in which case the bounds must be the same trees. For
    // example, int[0,5] matches int but not int[0,6].
    if (a.isKind(TYPE_INT) && b.isKind(TYPE_INT)) {
        if (!isRange(a) || !isRange(b)) {
            return true;
        }
        return sameBounds(a, b);
    }
    if ((a.isKind(TYPE_BOOL) && b.isKind(TYPE_BOOL)) || (a.isKind(TYPE_CLOCK) && b.isKind(TYPE_CLOCK))) {
        return true;
    }
    if (a.isKind(TYPE_CHANNEL) && b.isKind(TYPE_CHANNEL)) {
        // Urgency must agree first, and only then the broadcast flag.
        if (a.isKind(TYPE_URGENT)) {
            return b.isKind(TYPE_URGENT);
        }
        if (b.isKind(TYPE_URGENT)) {
            return false;
        }
        return a.isKind(TYPE_BROADCAST) == b.isKind(TYPE_BROADCAST);
    }
    if (a.isKind(TYPE_RECORD) && b.isKind(TYPE_RECORD)) {
        const uint32_t fields = a.fieldCount();
        if (fields != b.fieldCount()) {
            return false;
        }
        for (uint32_t i = 0; i < fields; ++i) {
            // Fields are compared in order, by label and by type with prefixes kept, so the same
            // fields in another order differ.
            if (a.fieldLabel(i) != b.fieldLabel(i) ||
                !typesEquivalent(a.childTypeKeepingPrefixes(i), b.childTypeKeepingPrefixes(i))) {
                return false;
            }
        }
        return true;
    }
    if (a.isKind(TYPE_ARRAY) && b.isKind(TYPE_ARRAY)) {
        const type_t sizeA = a.arrayIndexType();
        const type_t sizeB = b.arrayIndexType();
        // Array sizes must be both integer ranges with identical bounds, or both the same scalar
        // type. Any mix is not equivalent.
        if (sizeA.isKind(TYPE_INT) && sizeB.isKind(TYPE_INT)) {
            return sameBounds(sizeA, sizeB) && typesEquivalent(a.elementType(), b.elementType());
        }
        if (sizeA.isKind(TYPE_SCALAR) && sizeB.isKind(TYPE_SCALAR)) {
            return isSameScalarType(sizeA, sizeB) && typesEquivalent(a.elementType(), b.elementType());
        }
        return false;
    }
    if (a.isKind(TYPE_SCALAR) && b.isKind(TYPE_SCALAR)) {
        return isSameScalarType(a, b);
    }
    // Doubles are the last case. Every other pair, voids included, is not equivalent.
    return a.isKind(TYPE_DOUBLE) && b.isKind(TYPE_DOUBLE);
}

bool TypeChecker::assignable(const type_t& target, const type_t& source, bool initialiserMode) const
{
    // In initialiser mode, a clock may only take a double beyond the shared rules. Outside it,
    // clocks and doubles accept any integer-like, double or clock source.
    if (initialiserMode) {
        if (target.isKind(TYPE_CLOCK) && source.isKind(TYPE_DOUBLE)) {
            return true;
        }
    } else if ((target.isKind(TYPE_CLOCK) || target.isKind(TYPE_DOUBLE)) &&
               (source.isIntegerLike() || source.isKind(TYPE_DOUBLE) || source.isKind(TYPE_CLOCK))) {
        return true;
    }
    // Any integer-like value goes into any integer-like target; range bounds are not compared.
    if (target.isIntegerLike() && source.isIntegerLike()) {
        return true;
    }
    return typesEquivalent(target, source);
}

bool TypeChecker::inlineIfCompatible(const type_t& a, const type_t& b) const
{
    return (a.isIntegerLike() && b.isIntegerLike()) || typesEquivalent(a, b);
}

bool TypeChecker::comparableForEquality(const type_t& a, const type_t& b) const
{
    // Equality also admits two process variables, which assignment does not.
    return (a.isIntegerLike() && b.isIntegerLike()) ||
           (a.isKind(TYPE_PROCESS_VAR) && b.isKind(TYPE_PROCESS_VAR)) || typesEquivalent(a, b);
}

bool TypeChecker::isModifiableLvalue(const expression_t& e) const
{
    if (e.isNull()) {
        return false;
    }
    const uint32_t count = operandCountOf(e);
    switch (e.kind()) {
    case PRE_INCREMENT:
    case PRE_DECREMENT:
        return true;
    case IDENTIFIER:
        // An identifier is modifiable only when its type is fully mutable. A constant is an lvalue
        // but is not modifiable.
        return e.type() != type_t() && e.type().isFullyMutable();
    case ARRAY_ELEMENT:
        return count > 0 && isModifiableLvalue(e[0]);
    case DOT:
        // A member of a process cannot be modified.
        return count > 0 && !e[0].type().isKind(TYPE_PROCESS) && isModifiableLvalue(e[0]);
    case INLINE_IF:
        // Both branches must be modifiable and of equivalent types, so either one can be written
        // through the result.
        return count == 3 && isModifiableLvalue(e[1]) && isModifiableLvalue(e[2]) &&
               typesEquivalent(e[1].type(), e[2].type());
    case COMMA:
        return count == 2 && isModifiableLvalue(e[1]);
    default:
        // The result of an assignment is itself a modifiable location.
        return isAssignmentKind(e.kind());
    }
}

bool TypeChecker::isLvalue(const expression_t& e) const
{
    if (e.isNull()) {
        return false;
    }
    const uint32_t count = operandCountOf(e);
    switch (e.kind()) {
    case PRE_INCREMENT:
    case PRE_DECREMENT:
    case IDENTIFIER:
        return true;
    case ARRAY_ELEMENT:
    case DOT:
        return count > 0 && isLvalue(e[0]);
    case INLINE_IF:
        return count == 3 && isLvalue(e[1]) && isLvalue(e[2]) && typesEquivalent(e[1].type(), e[2].type());
    case COMMA:
        return count == 2 && isLvalue(e[1]);
    default:
        return isAssignmentKind(e.kind());
    }
}

bool TypeChecker::argumentFits(const type_t& parameter, const expression_t& argument) const
{
    const bool reference = parameter.isKind(TYPE_REF);
    const bool modifiable = isModifiableLvalue(argument);
    // A non-const reference parameter accepts only a modifiable lvalue.
    if (reference && parameter != type_t() && !parameter.hasConstPart() && !modifiable) {
        return false;
    }
    const type_t argumentType = argument.type();
    if (parameter.isKind(TYPE_CHANNEL) && argumentType.isKind(TYPE_CHANNEL)) {
        // An urgent channel parameter takes any channel. A broadcast parameter refuses urgent
        // channels, and a plain parameter refuses both urgent and broadcast channels.
        if (parameter.isKind(TYPE_URGENT)) {
            return true;
        }
        if (parameter.isKind(TYPE_BROADCAST)) {
            return !argumentType.isKind(TYPE_URGENT);
        }
        return !argumentType.isKind(TYPE_URGENT) && !argumentType.isKind(TYPE_BROADCAST);
    }
    if (reference && modifiable) {
        // A reference bound to a modifiable argument needs an equivalent type, because mere
        // assignability would let the callee write a wider value.
        return typesEquivalent(argumentType, parameter);
    }
    return assignable(parameter, argumentType, false);
}

bool TypeChecker::checkArgument(const type_t& parameter, const expression_t& argument)
{
    if (argumentFits(parameter, argument)) {
        return true;
    }
    reportError(argument, "$Incompatible_argument");
    return false;
}

// ---- declared types ----

void TypeChecker::checkDeclaredType(const type_t& t, bool underConstOrMeta, bool insideStruct)
{
    if (t == type_t()) {
        return;
    }
    // The first child is the type under a prefix, or the empty type when there is none.
    const auto child = [&t]() { return t.childCount() > 0 ? t.childType(0) : type_t(); };
    switch (t.kind()) {
    case TYPE_CONST:
        // isKind looks through the prefixes, so const over an array of clocks is also rejected.
        if (t.isKind(TYPE_CLOCK)) {
            reportTypeError(t, "$Prefix_const_not_allowed_for_clocks");
        }
        checkDeclaredType(child(), true, insideStruct);
        return;
    case TYPE_META:
        if (t.isKind(TYPE_CLOCK)) {
            reportTypeError(t, "$Prefix_meta_not_allowed_for_clocks");
        }
        // Everything beneath const or meta is checked as such, so a kind that is neither int,
        // bool, double, range, record nor array is reported there.
        checkDeclaredType(child(), true, insideStruct);
        return;
    case TYPE_URGENT:
        if (!t.isKind(TYPE_LOCATION) && !t.isKind(TYPE_CHANNEL)) {
            reportTypeError(t, "$Prefix_urgent_only_allowed_for_locations_and_channels");
        }
        break;
    case TYPE_COMMITTED:
        if (!t.isKind(TYPE_LOCATION)) {
            reportTypeError(t, "$Prefix_committed_only_allowed_for_locations");
        }
        break;
    case TYPE_BROADCAST:
        if (!t.isKind(TYPE_CHANNEL)) {
            reportTypeError(t, "$Prefix_broadcast_only_allowed_for_channels");
        }
        break;
    case TYPE_HYBRID:
        if (!t.isKind(TYPE_CLOCK) && !(t.isKind(TYPE_ARRAY) && t.bareElement().isKind(TYPE_CLOCK))) {
            reportTypeError(t, "$Prefix_hybrid_only_allowed_for_clocks");
        }
        break;
    case TYPE_REF:
        if (!t.isIntegerLike() && !t.isKind(TYPE_ARRAY) && !t.isKind(TYPE_RECORD) && !t.isKind(TYPE_CHANNEL) &&
            !t.isKind(TYPE_CLOCK) && !t.isKind(TYPE_SCALAR) && !t.isKind(TYPE_DOUBLE)) {
            reportTypeError(t, "$Reference_to_this_type_not_allowed");
        }
        break;
    case TYPE_LABEL:
        break;
    case TYPE_ARRAY: {
        const type_t size = t.arrayIndexType();
        // The size must be a range, and it is checked on its own without the const or meta and
        // struct flags.
        if (size != type_t() && size.isKind(TYPE_RANGE)) {
            checkDeclaredType(size, false, false);
        } else {
            reportTypeError(t, "$Invalid_array_size");
        }
        break;
    }
    case TYPE_RECORD:
        for (uint32_t i = 0; i < t.childCount(); ++i) {
            // Each field keeps its prefixes and is checked with both flags set.
            checkDeclaredType(t.childTypeKeepingPrefixes(i), true, true);
        }
        return;
    case TYPE_RANGE: {
        if (!t.isKind(TYPE_INT) && !t.isKind(TYPE_SCALAR)) {
            reportTypeError(t, "$Range_over_this_type_not_allowed");
        }
        const auto bounds = t.rangeBounds();
        for (const expression_t& bound : {bounds.first, bounds.second}) {
            // A bound whose own check fails was already reported, so it is skipped to avoid a
            // second error.
            if (bound.isNull() || !checkExpression(bound)) {
                continue;
            }
            if (!isIntExpr(bound)) {
                reportError(bound, "$Integer_expected");
            } else if (!computableAtCompileTime(bound)) {
                reportError(bound, "$Must_be_computable_at_compile_time");
            }
        }
        return;
    }
    case TYPE_DOUBLE:
        if (insideStruct) {
            reportTypeError(t, "$This_type_cannot_be_declared_inside_a_struct");
        }
        return;
    case TYPE_INT:
    case TYPE_BOOL:
        return;
    default:
        if (underConstOrMeta) {
            reportTypeError(t, "$This_type_cannot_be_declared_const_or_meta");
        }
        return;
    }
    // The prefix kinds, labels and arrays continue down to their first child with the same flags.
    checkDeclaredType(child(), underConstOrMeta, insideStruct);
}

// ---- variables and initialisers ----

void TypeChecker::onVariable(variable_rec_t& variable)
{
    // A variable without a symbol gets the empty type, which checkDeclaredType ignores.
    const type_t type = variable.symbol.isNull() ? type_t() : variable.symbol.type();
    checkDeclaredType(type, false, false);
    const expression_t init = variable.initialiser;
    if (init.isNull()) {
        return;
    }
    // Each test stops at the first error. The checked initialiser replaces the stored one only
    // when every test passes.
    if (init.isDynamicKind() || init.containsDynamicKind()) {
        reportError(init, "Dynamic constructions cannot be used as initialisers");
        return;
    }
    if (!checkExpression(init)) {
        return;
    }
    if (!computableAtCompileTime(init)) {
        reportError(init, "$Must_be_computable_at_compile_time");
        return;
    }
    if (init.writesAnything()) {
        reportError(init, "$Initialiser_must_be_side-effect_free");
        return;
    }
    variable.initialiser = checkInitialiser(type, init);
}

namespace {

std::string elementLabel(const expression_t& list, uint32_t i)
{
    // Element labels are held as child labels of the list's type. The result is empty when there
    // is no type or the index is past its children.
    const type_t type = list.type();
    if (type == type_t() || i >= type.childCount()) {
        return {};
    }
    return type.childLabel(i);
}

} // namespace

expression_t TypeChecker::checkInitialiser(const type_t& t, const expression_t& init)
{
    // A directly assignable value is kept unchanged.
    if (assignable(t, init.type(), true)) {
        return init;
    }
    const bool isList = init.kind() == LIST;
    const uint32_t elements = isList ? operandCountOf(init) : 0;
    if (t.isKind(TYPE_ARRAY) && isList) {
        const type_t elementType = t.elementType();
        std::vector<expression_t> checked;
        checked.reserve(elements);
        for (uint32_t i = 0; i < elements; ++i) {
            // A labelled array element is reported but still checked. The number of elements is
            // not compared with the array size here.
            if (!elementLabel(init, i).empty()) {
                reportError(init[i], "$Field_name_not_allowed_in_array_initialiser");
            }
            checked.push_back(checkInitialiser(elementType, init[i]));
        }
        return expression_t::makeList(LIST, checked, init.sourceRange(), t);
    }
    const bool isRecord = t.isKind(TYPE_RECORD);
    if (isRecord || isList) {
        // Only a record has fields; a list for anything else has none to fill.
        const uint32_t fields = isRecord ? t.fieldCount() : 0;
        std::vector<expression_t> slots(fields);
        uint32_t field = 0;
        for (uint32_t j = 0; j < elements; ++j) {
            const std::string label = elementLabel(init, j);
            if (!label.empty()) {
                const int32_t index = isRecord ? t.fieldIndex(label) : -1;
                if (index < 0) {
                    reportError(init[j], "$Unknown_field");
                    break;
                }
                // A label moves the position, and unlabelled elements continue from there. For
                // example, struct {int a; int b; int c;} with {b: 1, 2} fills b and c, leaves a
                // empty, and reports an incomplete initialiser.
                field = static_cast<uint32_t>(index);
            }
            if (field >= fields) {
                reportError(init[j], "$Too_many_elements_in_initialiser");
                break;
            }
            // A field given twice keeps its first value and reports the second.
            if (slots[field].isNull()) {
                slots[field] = checkInitialiser(t.childTypeKeepingPrefixes(field), init[j]);
            } else {
                reportError(init[j], "$Multiple_initialisers_for_field");
            }
            ++field;
        }
        if (std::any_of(slots.begin(), slots.end(), [](const expression_t& slot) { return slot.isNull(); })) {
            reportError(init, "$Incomplete_initialiser");
        }
        // The list is rebuilt in field order with type t, even when some slots stay null after an
        // error.
        return expression_t::makeList(LIST, slots, init.sourceRange(), t);
    }
    // Anything else is reported and returned unchanged.
    reportError(init, "$Invalid_initialiser");
    return init;
}

// ---- functions and processes ----

void TypeChecker::onFunction(function_rec_t& function)
{
    const type_t signature = function.symbol.isNull() ? type_t() : function.symbol.type();
    if (signature != type_t() && signature.childCount() > 0) {
        const type_t returnType = signature.childType(0);
        checkDeclaredType(returnType, false, false);
        // Void is accepted as a return type beside the kinds isValidReturnType allows.
        if (!returnType.isKind(TYPE_VOID) && !isValidReturnType(returnType)) {
            reportTypeError(returnType, "$Invalid_return_type");
        }
    }
    BlockStatement* body = function.body.get();
    if (body == nullptr) {
        return;
    }
    // Statement checks need the enclosing function while the body is visited, so the field is
    // cleared right after.
    currentFunction = &function;
    body->dispatch(*this);
    currentFunction = nullptr;
    checkNoDynamicConstructs(body);

    // The write and read sets are filled after the body is checked. Locals and parameters are then
    // taken out of them.
    CollectChangesVisitor changes(function.writeSet);
    body->dispatch(changes);
    CollectDependenciesVisitor dependencies(function.readSet);
    body->dispatch(dependencies);
    // What remains is what a call reads and writes outside the function.
    for (const variable_rec_t& local : function.variables) {
        function.writeSet.erase(local.symbol);
        function.readSet.erase(local.symbol);
    }
    // The first child is the return type. For example, int f(int a, bool b) has three children and
    // two parameters.
    const uint32_t parameters = signature == type_t() || signature.childCount() == 0 ? 0 : signature.childCount() - 1;
    if (!body->frame.isNull()) {
        // The first symbols of the body's frame are taken as the parameters. The count is capped
        // so a shorter frame is not read past its end.
        const uint32_t held = std::min(parameters, body->frame.symbolCount());
        for (uint32_t i = 0; i < held; ++i) {
            const identifier_t parameter = body->frame.symbolAt(i);
            function.writeSet.erase(parameter);
            function.readSet.erase(parameter);
        }
    }
}

void TypeChecker::checkNoDynamicConstructs(BlockStatement* body)
{
    if (body == nullptr) {
        return;
    }
    std::vector<expression_t> found;
    CollectDynamicExpressions collector(found);
    body->dispatch(collector);
    // Every dynamic expression found is reported, not just the first.
    for (const expression_t& e : found) {
        reportError(e, "Dynamic constructs are only allowed on edges!");
    }
}

void TypeChecker::onProcess(process_rec_t& process)
{
    if (process.parameters.isNull()) {
        return;
    }
    // Only the first unboundCount parameters, the free ones, are checked, capped by the number of
    // symbols in the scope.
    const uint32_t count =
        static_cast<uint32_t>(std::min<uint64_t>(process.unboundCount, process.parameters.symbolCount()));
    for (uint32_t i = 0; i < count; ++i) {
        const identifier_t parameter = process.parameters.symbolAt(i);
        if (parameter.isNull()) {
            continue;
        }
        const type_t type = parameter.type();
        // A free parameter must be a scalar or a range type and must not be a reference.
        if ((!type.isKind(TYPE_SCALAR) && !type.isKind(TYPE_RANGE)) || type.isKind(TYPE_REF)) {
            reportTypeError(type, "$Free_process_parameters_must_be_a_bounded_integer_or_a_scalar");
        }
        // A free parameter that array sizes or selects depend on, directly or through arguments,
        // is reported.
        if (process.sizeParameters.count(parameter) != 0) {
            reportTypeError(type, "$Free_process_parameters_must_not_be_used_directly_or_indirectly_in_an_array_"
                                  "declaration_or_select_expression");
        }
    }
}

// ---- values of queries ----

bool TypeChecker::checkCondition(const expression_t& e)
{
    // Any integer-like value passes as a condition.
    if (isIntegerLikeExpr(e)) {
        return true;
    }
    reportError(e, "$Boolean_expected");
    return false;
}

bool TypeChecker::checkSideEffectFreeCondition(const expression_t& e)
{
    // Constraints over clocks also pass here, and the expression must write nothing.
    if (!isIntegerLikeExpr(e) && !fitsConstraintExpr(e)) {
        reportError(e, "$Boolean_expected");
        return false;
    }
    if (e.writesAnything()) {
        reportError(e, "$Property_must_be_side-effect_free");
        return false;
    }
    return true;
}

bool TypeChecker::checkPropertyValue(const expression_t& e)
{
    // A value may be integer-like, a clock, a double, a clock difference or a dynamic sum. A
    // constraint is also accepted.
    const bool value = isIntegerLikeExpr(e) || isClockExpr(e) || isDoubleExpr(e) || isDiffExpr(e) ||
                       typed(e, TYPE_DYNAMIC_SUM);
    if (!value && !fitsConstraintExpr(e)) {
        reportError(e, "$Integer_or_clock_expected");
        return false;
    }
    if (e.writesAnything()) {
        reportError(e, "$Property_must_be_side-effect_free");
        return false;
    }
    return true;
}

bool TypeChecker::checkClockOrIntConstant(const expression_t& e)
{
    if (isConstantOfKind(e, TYPE_INT) || isClockExpr(e)) {
        return true;
    }
    reportError(e, "$Clock_expected");
    return false;
}

bool TypeChecker::checkConstantInteger(const expression_t& e)
{
    // The compile-time test comes first, so a non-constant expression reports only that error.
    if (!computableAtCompileTime(e)) {
        reportError(e, "$Must_be_computable_at_compile_time");
        return false;
    }
    if (!isIntegerLikeExpr(e)) {
        reportError(e, "$Integer_expected");
        return false;
    }
    return true;
}

bool TypeChecker::checkIntegerLiteral(const expression_t& e)
{
    if (!computableAtCompileTime(e)) {
        reportError(e, "$Must_be_computable_at_compile_time");
        return false;
    }
    // The value must be a constant node of int type, so a computable expression that is not such a
    // node still fails.
    if (!isConstantOfKind(e, TYPE_INT)) {
        reportError(e, "$Integer_expected");
        return false;
    }
    return true;
}

bool TypeChecker::checkPathQuantifierCode(const expression_t& e)
{
    if (isConstantOfKind(e, TYPE_INT)) {
        return true;
    }
    reportError(e, "Bug: bad path quantifier");
    return false;
}

bool TypeChecker::checkAggregationOperator(const expression_t& e)
{
    if (!isConstantOfKind(e, TYPE_INT)) {
        reportError(e, "Bug: bad aggregation operator expression");
        return false;
    }
    // Only values up to 1 pass; values below 0 are not rejected here.
    if (e.intValue() > 1) {
        reportError(e, "Bug: bad aggregation operator value");
        return false;
    }
    return true;
}

bool TypeChecker::checkProbabilityBound(const expression_t& e)
{
    // Only a constant double node passes; an int constant does not.
    if (isConstantOfKind(e, TYPE_DOUBLE)) {
        return true;
    }
    reportError(e, "Floating point number expected as probability bound");
    return false;
}

bool TypeChecker::checkEstimateFormula(int32_t queryKind, const expression_t& e)
{
    // The condition that must hold until the goal: the constant true but for the until
    // form, whose left operand it is and which is checked as a query predicate. The
    // always form carries true here.
    return queryKind != PROB_ESTIMATE_DIAMOND || checkSideEffectFreeCondition(e);
}

void TypeChecker::warnIfNoEffect(const expression_t& e)
{
    // Exiting and spawning change the set of processes, which no write set shows.
    if (e.isNull() || e.kind() == EXIT || e.kind() == SPAWN) {
        return;
    }
    // For example, in "x = 1, y" the whole expression writes something, so only its right operand
    // y is checked again and warned about. Right-nested commas are followed to their end.
    if (!e.writesAnything()) {
        reportWarning(e, "$Expression_does_not_have_any_effect");
    } else if (e.kind() == COMMA && operandCountOf(e) == 2) {
        warnIfNoEffect(e[1]);
    }
}

} // namespace Mavo
