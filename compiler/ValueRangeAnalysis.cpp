/*
 * Computes integer value ranges of model expressions, and the cells they read and write. getRange
 * recurses over an expression, combining sub-ranges with an interval rule per operator, and falls
 * back to declared types through the symbol tree set as scope. resolveSymbol maps names to
 * entries, while collectPossibleIndex lists every (entry, cell) pair an lvalue might denote.
 * collectReads and collectWrites build cell sets from those pairs; reads follow called functions'
 * bodies through FunctionAnalyserRead, with a walked set that stops revisits. Ranges are computed
 * in 64 bits and widen to the full 32-bit range whenever a bound escapes it.
 */
#include "compiler/ValueRangeAnalysis.h"

#include "base/Exceptions.h"
#include "compiler/Symbol.h"
#include "model/Declarations.h"
#include "model/NodeKind.h"
#include "model/Statement.h"
#include "model/TypeException.h"

#include <algorithm>
#include <limits>

using namespace Mavo;

namespace {

using wide_t = int64_t;

constexpr wide_t int32Min = std::numeric_limits<int32_t>::min();
constexpr wide_t int32Max = std::numeric_limits<int32_t>::max();

// The answer whenever a computation leaves the 32-bit range.
const bounds_t fullRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());

// A range computed in 64 bits. The machine wraps on overflow, so a bound outside the
// 32-bit range means the values can be anything.
bounds_t fit(wide_t lower, wide_t upper)
{
    // E.g. [2147483000, 2147483647] + [1000, 1000] has an upper bound past int32Max, so the result
    // is the full range rather than a clipped one.
    if (lower < int32Min || lower > int32Max || upper < int32Min || upper > int32Max) {
        return fullRange;
    }
    return {static_cast<int32_t>(lower), static_cast<int32_t>(upper)};
}

bounds_t fitCorners(std::initializer_list<wide_t> corners)
{
    // Used where an operation's extremes lie at the corners of the operand ranges: the min and max
    // over the candidates bound the result.
    return fit(std::min(corners), std::max(corners));
}

bool containsZero(const bounds_t& r) { return r.lower <= 0 && 0 <= r.upper; }
bool isZero(const bounds_t& r) { return r.lower == 0 && r.upper == 0; }

// [1, 1] always true, [0, 0] always false, [0, 1] either.
bounds_t truthOf(const bounds_t& r) { return {containsZero(r) ? 0 : 1, isZero(r) ? 0 : 1}; }

// The sub-expression, or an empty one where a malformed node holds fewer than its kind
// prescribes.
expression_t sub(const expression_t& expr, uint32_t i)
{
    const auto* node = expr.nodePtr();
    return node && i < node->subs.size() ? node->subs[i] : expression_t();
}

[[noreturn]] void unsupported(const expression_t& expr)
{
    throw Bug(boost::format("Expression not supported (%1%)") % static_cast<int32_t>(expr.kind()));
}

int32_t operatorOfCompoundAssignment(int32_t kind)
{
    switch (kind) {
    case ASSIGN_PLUS: return PLUS;
    case ASSIGN_MINUS: return MINUS;
    case ASSIGN_MULT: return MULT;
    case ASSIGN_DIV: return DIV;
    case ASSIGN_MOD: return MOD;
    case ASSIGN_AND: return BIT_AND;
    case ASSIGN_OR: return BIT_OR;
    case ASSIGN_XOR: return BIT_XOR;
    case ASSIGN_LSHIFT: return BIT_LSHIFT;
    // Any kind not listed maps to right shift, so only compound-assignment kinds may be passed.
    default: return BIT_RSHIFT;
    }
}

// All values of both operands lie in [-p, p - 1] for the returned power of two p, and
// so does every bitwise combination of them (the bits above stay copies of the sign).
wide_t bitwiseSpan(const bounds_t& l, const bounds_t& r)
{
    wide_t magnitude = 0;
    for (wide_t v : {wide_t{l.lower}, wide_t{l.upper}, wide_t{r.lower}, wide_t{r.upper}}) {
        // A negative v needs the same bits as -v - 1; e.g. -8 counts as 7, which gives p = 8 and
        // the span [-8, 7].
        magnitude = std::max(magnitude, v >= 0 ? v : -v - 1);
    }
    wide_t p = 1;
    while (p <= magnitude) {
        p <<= 1;
    }
    return p;
}

bounds_t bitwiseRange(const bounds_t& l, int32_t op, const bounds_t& r)
{
    const wide_t p = bitwiseSpan(l, r);
    const bool leftMayBeNegative = l.lower < 0;
    const bool rightMayBeNegative = r.lower < 0;
    const bool leftMayBeNonNegative = l.upper >= 0;
    const bool rightMayBeNonNegative = r.upper >= 0;
    bool mayBeNegative = false;
    bool mayBeNonNegative = false;
    wide_t lower = -p;
    wide_t upper = p - 1;
    switch (op) {
    case BIT_AND:
        // Negative only when both are; a non-negative operand bounds the result.
        mayBeNegative = leftMayBeNegative && rightMayBeNegative;
        mayBeNonNegative = leftMayBeNonNegative || rightMayBeNonNegative;
        if (!leftMayBeNegative) {
            upper = std::min<wide_t>(upper, l.upper);
        }
        if (!rightMayBeNegative) {
            upper = std::min<wide_t>(upper, r.upper);
        }
        break;
    case BIT_OR:
        // Negative when either is; of two non-negative operands it is at least each.
        mayBeNegative = leftMayBeNegative || rightMayBeNegative;
        mayBeNonNegative = leftMayBeNonNegative && rightMayBeNonNegative;
        if (!mayBeNegative) {
            // E.g. [2, 5] | [3, 4]: p is 8 and no operand can be negative, so the result is [3,
            // 7].
            lower = std::max(l.lower, r.lower);
        }
        break;
    default: // BIT_XOR: negative when the signs differ
        mayBeNegative = (leftMayBeNegative && rightMayBeNonNegative) || (rightMayBeNegative && leftMayBeNonNegative);
        mayBeNonNegative =
            (leftMayBeNonNegative && rightMayBeNonNegative) || (leftMayBeNegative && rightMayBeNegative);
        break;
    }
    if (!mayBeNegative) {
        // The sign tests then narrow the span: when no result can be negative the lower bound
        // rises to 0, and when no result can be non-negative the upper bound drops to -1.
        lower = std::max<wide_t>(lower, 0);
    }
    if (!mayBeNonNegative) {
        upper = -1;
    }
    return fit(lower, upper);
}

bounds_t shiftRange(const bounds_t& l, int32_t op, const bounds_t& r)
{
    // A negative count fails at run time, the others act modulo 32.
    const wide_t lowCount = std::max<wide_t>(r.lower, 0);
    const wide_t highCount = r.upper;
    if (highCount < lowCount) {
        return bounds_t::makeEmpty();
    }
    wide_t s0 = 0;
    wide_t s1 = 31;
    // The reduced counts keep their order only when the whole count range lies within one block of
    // 32; e.g. counts [30, 33] cross a block boundary and fall back to shifts 0 to 31.
    if (highCount - lowCount < 32 && lowCount / 32 == highCount / 32) {
        s0 = lowCount % 32;
        s1 = highCount % 32;
    }
    // Both shifts are monotone in the value and in the count, so the corners bound them.
    if (op == BIT_LSHIFT) {
        return fitCorners({wide_t{l.lower} * (wide_t{1} << s0), wide_t{l.lower} * (wide_t{1} << s1),
                           wide_t{l.upper} * (wide_t{1} << s0), wide_t{l.upper} * (wide_t{1} << s1)});
    }
    return fitCorners({wide_t{l.lower} >> s0, wide_t{l.lower} >> s1, wide_t{l.upper} >> s0, wide_t{l.upper} >> s1});
}

bounds_t divisionRange(const bounds_t& l, const bounds_t& r)
{
    wide_t d1 = r.lower;
    wide_t d2 = r.upper;
    // A divisor range touching or spanning zero is replaced by the divisors nearest zero on each
    // side, since they give the largest quotients; e.g. [0, 4] uses 1 and 4, and [-3, 5] uses -1
    // and 1.
    if (wide_t{r.lower} * wide_t{r.upper} <= 0) {
        // The divisors next to zero bound the quotient; division by zero itself fails.
        if (r.lower == 0 && r.upper == 0) {
            d1 = 1;
            d2 = -1;
        } else if (r.lower == 0) {
            d1 = 1;
        } else if (r.upper == 0) {
            d2 = -1;
        } else {
            d1 = -1;
            d2 = 1;
        }
    }
    // Integer division truncates toward zero, so with a divisor of fixed sign the quotient is
    // monotone in both operands and the corners bound it.
    return fitCorners({l.lower / d1, l.lower / d2, l.upper / d1, l.upper / d2});
}

bounds_t remainderRange(const bounds_t& l, const bounds_t& r)
{
    // Two constants give the exact remainder. Otherwise the result keeps the dividend's sign and
    // stays within the largest divisor magnitude; e.g. [-5, 10] % [3, 4] gives [-4, 4].
    if (l.lower == l.upper && r.lower == r.upper && r.lower != 0) {
        const wide_t value = wide_t{l.lower} % wide_t{r.lower};
        return fit(value, value);
    }
    const wide_t m = std::max(std::abs(wide_t{r.lower}), std::abs(wide_t{r.upper}));
    return fit(std::max(-m, std::min<wide_t>(l.lower, 0)), std::min(m, std::max<wide_t>(l.upper, 0)));
}

} // namespace

ExpressionAnalyser::ExpressionAnalyser(CompilerServices* compiler) : compiler(compiler) {}

int32_t ExpressionAnalyser::evaluate(const expression_t& expr)
{
    if (!compiler) {
        throw Bug("ExpressionAnalyser: no compiler to evaluate a constant");
    }
    return compiler->evaluateConstant(expr);
}

bool ExpressionAnalyser::isRangeOperator(int32_t op)
{
    return (op >= PLUS && op <= OR) || op == MINIMUM || op == MAXIMUM || (op >= LT && op <= GT);
}

bounds_t ExpressionAnalyser::applyOperator(const bounds_t& l, int32_t op, const bounds_t& r)
{
    switch (op) {
    case PLUS: return fit(wide_t{l.lower} + r.lower, wide_t{l.upper} + r.upper);
    case MINUS: return fit(wide_t{l.lower} - r.upper, wide_t{l.upper} - r.lower);
    case MULT:
        return fitCorners({wide_t{l.lower} * r.lower, wide_t{l.lower} * r.upper, wide_t{l.upper} * r.lower,
                           wide_t{l.upper} * r.upper});
    case DIV: return divisionRange(l, r);
    case MOD: return remainderRange(l, r);
    case BIT_AND:
    case BIT_OR:
    case BIT_XOR: return bitwiseRange(l, op, r);
    case BIT_LSHIFT:
    case BIT_RSHIFT: return shiftRange(l, op, r);
    case AND:
        // The logical operators give truth ranges: AND is surely true only when neither side can
        // be zero, and surely false when either side is exactly zero.
        return {!containsZero(l) && !containsZero(r) ? 1 : 0, isZero(l) || isZero(r) ? 0 : 1};
    case OR:
        return {!containsZero(l) || !containsZero(r) ? 1 : 0, isZero(l) && isZero(r) ? 0 : 1};
    case MINIMUM: return {std::min(l.lower, r.lower), std::min(l.upper, r.upper)};
    case MAXIMUM: return {std::max(l.lower, r.lower), std::max(l.upper, r.upper)};
    // A comparison gives [1, 1] when every pair of values satisfies it, [0, 0] when none can, and
    // [0, 1] otherwise; e.g. [1, 3] < [5, 9] gives [1, 1].
    case LT: return {l.upper < r.lower ? 1 : 0, l.lower < r.upper ? 1 : 0};
    case LE: return {l.upper <= r.lower ? 1 : 0, l.lower <= r.upper ? 1 : 0};
    case GT: return {l.lower > r.upper ? 1 : 0, l.upper > r.lower ? 1 : 0};
    case GE: return {l.lower >= r.upper ? 1 : 0, l.upper >= r.lower ? 1 : 0};
    // EQ is surely true only when both ranges together hold a single value, and possible only when
    // they overlap.
    case EQ: return {l.join(r).size() <= 1 ? 1 : 0, (l & r).isEmpty() ? 0 : 1};
    case NEQ: return {(l & r).isEmpty() ? 1 : 0, l.join(r).size() > 1 ? 1 : 0};
    default: throw Bug(boost::format("Not a range operator (%1%)") % op);
    }
}

bounds_t ExpressionAnalyser::rangeOfBinary(const expression_t& left, int32_t op, const expression_t& right)
{
    const bounds_t l = getRange(left);
    const bounds_t r = getRange(right);
    if (!isRangeOperator(op)) {
        throw UndefinedRangeException("rangeOfBinary: " + left.text() + " " + right.text());
    }
    return applyOperator(l, op, r);
}

bounds_t ExpressionAnalyser::getRange(const type_t& type)
{
    switch (type.kind()) {
    case TYPE_CONST:
    case TYPE_LABEL:
    case TYPE_REF:
    case TYPE_URGENT:
    case TYPE_COMMITTED:
    case TYPE_META:
    case TYPE_ARRAY:
        if (type.childCount() > 0) {
            return getRange(type.childType(0));
        }
        break;
    // A plain int gets [-32768, 32767], not the full 32 bits.
    case TYPE_INT: return {-32768, 32767};
    case TYPE_BOOL:
    case TYPE_LOCATION: return {0, 1};
    case TYPE_RANGE: {
        const auto [lower, upper] = type.rangeBounds();
        if (!lower.isNull() && !upper.isNull()) {
            const int32_t low = evaluate(lower);
            return {low, evaluate(upper)};
        }
        break;
    }
    default: break;
    }
    // Wrapper kinds with no child and ranges without both bounds also end here.
    throw UndefinedRangeException("ExpressionAnalyser::getRange(type_t): " + type.text());
}

bounds_t ExpressionAnalyser::getRange(const expression_t& expr)
{
    if (expr.isNull()) {
        throw UndefinedRangeException("getRange: ");
    }
    const int32_t kind = expr.kind();
    switch (kind) {
    case PLUS: case MINUS: case MULT: case DIV: case MOD: case BIT_AND: case BIT_OR: case BIT_XOR:
    case BIT_LSHIFT: case BIT_RSHIFT: case AND: case OR: case MINIMUM: case MAXIMUM:
    case LT: case LE: case EQ: case NEQ: case GE: case GT:
        return rangeOfBinary(sub(expr, 0), kind, sub(expr, 1));
    case NOT: {
        const bounds_t t = truthOf(getRange(sub(expr, 0)));
        // The truth range is flipped; e.g. operand [0, 5] has truth [0, 1] and gives [0, 1], while
        // operand [2, 4] gives [0, 0].
        return {1 - t.upper, 1 - t.lower};
    }
    case SUM: return rangeOfSum(expr);
    case ASSIGN: {
        const bounds_t declared = getDeclaredRange(sub(expr, 0));
        // The result is the right side's range intersected with the left side's declared range.
        return declared & getRange(sub(expr, 1));
    }
    case ASSIGN_PLUS: case ASSIGN_MINUS: case ASSIGN_DIV: case ASSIGN_MOD: case ASSIGN_MULT:
    case ASSIGN_AND: case ASSIGN_OR: case ASSIGN_XOR: case ASSIGN_LSHIFT: case ASSIGN_RSHIFT: {
        const bounds_t declared = getDeclaredRange(sub(expr, 0));
        // x op= e is ranged as x op e and then intersected with x's declared range.
        return declared & rangeOfBinary(sub(expr, 0), operatorOfCompoundAssignment(kind), sub(expr, 1));
    }
    case IDENTIFIER:
    case DOT:
    case ARRAY_ELEMENT: return getDeclaredRange(expr);
    case CONSTANT: return bounds_t::singleton(expr.intValue());
    case POST_INCREMENT:
    // A post-increment or post-decrement yields the old value, so its range is the operand's.
    case POST_DECREMENT: return getRange(sub(expr, 0));
    case PRE_INCREMENT: {
        // A value beyond the declared range fails its assignment.
        const bounds_t d = getDeclaredRange(sub(expr, 0));
        return fit(wide_t{d.lower} + 1, d.upper);
    }
    case PRE_DECREMENT: {
        const bounds_t d = getDeclaredRange(sub(expr, 0));
        return fit(d.lower, wide_t{d.upper} - 1);
    }
    case UNARY_MINUS: {
        const bounds_t r = getRange(sub(expr, 0));
        // Negation swaps the bounds; e.g. -[-2147483648, 0] gives 2147483648 at the upper end,
        // which leaves 32 bits and so becomes the full range.
        return fit(-wide_t{r.upper}, -wide_t{r.lower});
    }
    case INLINE_IF: {
        const bounds_t t = truthOf(getRange(sub(expr, 0)));
        // A condition that is surely true or surely false takes only that branch's range;
        // otherwise the two branch ranges are joined.
        if (t.lower == 1) {
            return getRange(sub(expr, 1));
        }
        if (t.upper == 0) {
            return getRange(sub(expr, 2));
        }
        return getRange(sub(expr, 1)).join(getRange(sub(expr, 2)));
    }
    // A comma expression's value is its second operand.
    case COMMA: return getRange(sub(expr, 1));
    // A call is ranged by its result type.
    case FUNCALL: return getRange(expr.type());
    default: throw UndefinedRangeException("getRange: " + expr.text());
    }
}

bounds_t ExpressionAnalyser::rangeOfSum(const expression_t& expr)
{
    const expression_t variable = sub(expr, 0);
    const identifier_t symbol = variable.isNull() ? identifier_t() : variable.symbol();
    if (symbol.isNull()) {
        throw UndefinedRangeException("getRange: " + expr.text());
    }
    const auto [lowerBound, upperBound] = symbol.type().rangeBounds();
    if (lowerBound.isNull() || upperBound.isNull()) {
        throw UndefinedRangeException("getRange: " + expr.text());
    }
    const wide_t lower = evaluate(lowerBound);
    const wide_t upper = evaluate(upperBound);
    if (lower > upper) {
        return bounds_t::makeEmpty();
    }
    const expression_t body = sub(expr, 1);
    wide_t sumLower = 0;
    wide_t sumUpper = 0;
    // Each value of the bound variable is substituted into the body and ranged on its own, so the
    // cost grows with that variable's range; e.g. summing i over [0, 2] gives [3, 3].
    for (wide_t k = lower; k <= upper; ++k) {
        const auto value = static_cast<int32_t>(k);
        const expression_t instance = body.replaceByExpression(symbol, expression_t::makeInt(value, variable.sourceRange()));
        const bounds_t r = getRange(instance);
        sumLower += r.lower;
        sumUpper += r.upper;
        if (sumLower < int32Min || sumUpper > int32Max) {
            // The sum wraps at run time: any value.
            return fullRange;
        }
    }
    return fit(sumLower, sumUpper);
}

bounds_t ExpressionAnalyser::getDeclaredRange(const expression_t& expr)
{
    Symbol* s = resolveSymbol(expr);
    if (!s) {
        return getRange(expr.type());
    }
    // A parameter is ranged by its argument when it has one. A reference parameter is ranged by
    // the type of the entry its argument names, and falls back to the argument's own range when
    // that names no entry.
    if (s->isParameter) {
        if (s->isReference) {
            if (s->binding.isNull()) {
                return getRange(s->type);
            }
            if (Symbol* target = resolveSymbol(s->binding)) {
                return getRange(target->type);
            }
        }
        return s->binding.isNull() ? getRange(s->type) : getRange(s->binding);
    }
    // A constant is ranged by joining the static values of every cell it may denote; a cell
    // without a static value throws Bug.
    if (s->type.isKind(TYPE_CONST)) {
        possible_index_set_t indexes;
        collectPossibleIndex(expr, indexes);
        bounds_t result = bounds_t::makeEmpty();
        for (const PossibleIndex& place : indexes) {
            const std::optional<int32_t> value = compiler ? compiler->staticCellValue(place.cell) : std::nullopt;
            if (!value) {
                throw Bug("Problem in getDeclaredRange(). Please report this.");
            }
            result = result.join(bounds_t::singleton(*value));
        }
        return result;
    }
    return getRange(s->type);
}

Symbol* ExpressionAnalyser::resolveSymbol(const expression_t& expr)
{
    if (expr.isNull()) {
        return nullptr;
    }
    switch (expr.kind()) {
    case ARRAY_ELEMENT: {
        Symbol* r = resolveSymbol(sub(expr, 0));
        // References are followed down to their referenced entry before stepping into the array's
        // element child.
        while (r && r->isReference) {
            r = r->firstChild.get();
        }
        return r ? r->firstChild.get() : nullptr;
    }
    case DOT: {
        const expression_t record = sub(expr, 0);
        // A field of a call's result has no entry in the tree, so null is returned and
        // getDeclaredRange falls back to the expression's type.
        if (!record.isNull() && record.kind() == FUNCALL) {
            return nullptr;
        }
        Symbol* r = resolveSymbol(record);
        if (!r) {
            throw TypeException("$Invalid_type " + expr.text());
        }
        while (r && r->isReference) {
            r = r->firstChild.get();
        }
        return r ? r->findField(expr.indexValue()) : nullptr;
    }
    default: return scope ? scope->lookup(expr.designatedSymbolConst()) : nullptr;
    }
}

void ExpressionAnalyser::collectPossibleIndex(const expression_t& expr, possible_index_set_t& indexes)
{
    if (expr.isNull()) {
        return;
    }
    const int32_t kind = expr.kind();
    if (isAssignmentKind(kind)) {
        collectPossibleIndex(sub(expr, 0), indexes);
        return;
    }
    switch (kind) {
    case IDENTIFIER: {
        Symbol* s = scope ? scope->lookup(expr.symbol()) : nullptr;
        if (!s) {
            return;
        }
        if (s->isReference) {
            if (!s->isParameter) {
                throw Bug(boost::format("Not Implemented: %1%") % "collectPossibleIndex");
            }
            collectPossibleIndex(s->binding, indexes);
            return;
        }
        // A plain identifier denotes one place: its entry at its absolute cell.
        indexes.insert({s, static_cast<int32_t>(s->absoluteOffset())});
        return;
    }
    case ARRAY_ELEMENT: {
        const bounds_t r = getRange(sub(expr, 1));
        possible_index_set_t arrays;
        collectPossibleIndex(sub(expr, 0), arrays);
        for (const PossibleIndex& array : arrays) {
            Symbol* element = array.symbol->firstChild.get();
            if (!element) {
                continue;
            }
            // Only indices inside both the index range and the array bounds are listed. E.g. an
            // array [0..3] of 2-cell elements at cell 10, with index range [2, 5], yields cells 14
            // and 16.
            const wide_t first = std::max(r.lower, array.symbol->arrayLower);
            const wide_t last = std::min(r.upper, array.symbol->arrayUpper);
            for (wide_t k = first; k <= last; ++k) {
                const wide_t cell = array.cell + (k - array.symbol->arrayLower) * wide_t{element->size};
                indexes.insert({element, static_cast<int32_t>(cell)});
            }
        }
        return;
    }
    case PRE_INCREMENT:
    case PRE_DECREMENT: collectPossibleIndex(sub(expr, 0), indexes); return;
    case DOT: {
        possible_index_set_t records;
        collectPossibleIndex(sub(expr, 0), records);
        for (const PossibleIndex& record : records) {
            Symbol* field = record.symbol->findField(expr.indexValue());
            if (!field) {
                return;
            }
            if (field->isReference) {
                if (!field->isParameter) {
                    throw Bug(boost::format("Not Implemented: %1%") % "collectPossibleIndex");
                }
                collectPossibleIndex(field->binding, indexes);
            } else {
                // A field's place is its record's cell plus the field's offset relative to the
                // record.
                indexes.insert({field, static_cast<int32_t>(record.cell + wide_t{field->offset})});
            }
        }
        return;
    }
    case INLINE_IF:
        // Either branch of a conditional may be the place, so both contribute.
        collectPossibleIndex(sub(expr, 1), indexes);
        collectPossibleIndex(sub(expr, 2), indexes);
        return;
    case COMMA: collectPossibleIndex(sub(expr, 1), indexes); return;
    default: break;
    }
    // Other kinds denote no place and add nothing; only the kinds in these ranges are rejected.
    if (kind == XOR || (kind >= SIMULATION_LE && kind <= BACKSLASH) || (kind >= A_UNTIL && kind <= INFIMUM) ||
        kind == SCENARIO_LEADS_TO || (kind >= TYPE_UNKNOWN && kind <= MITL_FORALL) || kind == FOREACH_DYNAMIC ||
        kind > PROCESS_MEMBER) {
        unsupported(expr);
    }
}

PossibleIndex ExpressionAnalyser::uniqueLocation(const expression_t& expr)
{
    possible_index_set_t indexes;
    collectPossibleIndex(expr, indexes);
    // A null symbol when the place is ambiguous or there is none.
    return indexes.size() == 1 ? *indexes.begin() : PossibleIndex{};
}

void ExpressionAnalyser::addCells(const possible_index_set_t& indexes, cell_set_t& cells)
{
    for (const PossibleIndex& place : indexes) {
        // A place covers size consecutive cells from its first one, so an array or record place
        // marks all of its cells.
        const uint32_t size = place.symbol ? place.symbol->size : 0;
        for (uint32_t i = 0; i < size; ++i) {
            cells.insert(static_cast<int32_t>(place.cell + wide_t{i}));
        }
    }
}

void ExpressionAnalyser::addCellsOf(const expression_t& expr, cell_set_t& cells)
{
    possible_index_set_t indexes;
    collectPossibleIndex(expr, indexes);
    addCells(indexes, cells);
}

void ExpressionAnalyser::collectReads(const expression_t& expr, cell_set_t& reads)
{
    walked_set_t walked;
    collectReads(expr, reads, walked);
}

void ExpressionAnalyser::collectReads(const expression_t& expr, cell_set_t& reads, walked_set_t& walked)
{
    if (expr.isNull()) {
        return;
    }
    const int32_t kind = expr.kind();
    // The operands are walked for the reads in their own indices, then every cell of each
    // operand's places is added as read.
    if ((kind >= PLUS && kind <= MAXIMUM) || (kind >= FRACTION && kind <= GT)) {
        collectReads(sub(expr, 0), reads, walked);
        collectReads(sub(expr, 1), reads, walked);
        addCellsOf(sub(expr, 0), reads);
        addCellsOf(sub(expr, 1), reads);
        return;
    }
    if (isAssignmentKind(kind)) {
        collectReads(sub(expr, 0), reads, walked);
        collectReads(sub(expr, 1), reads, walked);
        // For an assignment only the right side's cells are added as read; the left side is walked
        // just for the cells its indices read.
        addCellsOf(sub(expr, 1), reads);
        return;
    }
    // Builtins past ABS_F and dynamic kinds add no reads.
    if ((kind > ABS_F && kind <= LAST_BUILTIN) || isDynamicKind(kind)) {
        return;
    }
    switch (kind) {
    case RATE:
    case NOT:
    case ABS_F:
    case UNARY_MINUS:
    case POST_INCREMENT:
    case PRE_INCREMENT:
    case POST_DECREMENT:
    case PRE_DECREMENT:
        collectReads(sub(expr, 0), reads, walked);
        addCellsOf(sub(expr, 0), reads);
        return;
    case IDENTIFIER:
    case CONSTANT:
    // A lone identifier reads nothing here; its cells are added by the enclosing node that uses
    // its value.
    case PROCESS_MEMBER: return;
    case FORALL:
    case EXISTS:
    // Quantifiers and sums walk only their body.
    case SUM: collectReads(sub(expr, 1), reads, walked); return;
    case COMMA:
        collectReads(sub(expr, 0), reads, walked);
        collectReads(sub(expr, 1), reads, walked);
        return;
    case ARRAY_ELEMENT:
        collectReads(sub(expr, 0), reads, walked);
        collectReads(sub(expr, 1), reads, walked);
        // The index's cells are read; the array part contributes only the reads of its own
        // indices.
        addCellsOf(sub(expr, 1), reads);
        return;
    case SYNC:
    case DOT: collectReads(sub(expr, 0), reads, walked); return;
    case INLINE_IF:
        for (uint32_t i = 0; i < 3; ++i) {
            collectReads(sub(expr, i), reads, walked);
        }
        // Only the condition's places are added here; the branches' cells are added by whatever
        // node uses the conditional's value.
        addCellsOf(sub(expr, 0), reads);
        return;
    case LIST:
        for (uint32_t i = 0; i < expr.subCount(); ++i) {
            collectReads(sub(expr, i), reads, walked);
            addCellsOf(sub(expr, i), reads);
        }
        return;
    case FUNCALL: {
        // Operand 0 is the callee. Each argument's cells are read, then the callee's body is
        // walked, except for a callee reached through DOT.
        for (uint32_t i = 1; i < expr.subCount(); ++i) {
            collectReads(sub(expr, i), reads, walked);
            addCellsOf(sub(expr, i), reads);
        }
        const expression_t callee = sub(expr, 0);
        if (!callee.isNull() && callee.kind() != DOT) {
            if (Symbol* function = resolveSymbol(callee)) {
                walkFunctionBody(function, reads, walked);
            }
        }
        return;
    }
    default: unsupported(expr);
    }
}

void ExpressionAnalyser::walkFunctionBody(Symbol* function, cell_set_t& reads, walked_set_t& walked)
{
    // The insert fails for an entry already walked, which stops endless recursion through
    // recursive calls and repeat walks of shared callees.
    if (!walked.insert(function).second || !function->type.isKind(TYPE_FUNCTION)) {
        return;
    }
    auto* record = static_cast<function_rec_t*>(function->record);
    if (!record || !record->body) {
        return;
    }
    // The body's names are resolved in the function's own entry.
    ExpressionAnalyser inner(compiler);
    inner.setScope(function);
    FunctionAnalyserRead visitor(&inner, reads, walked);
    record->body->dispatch(visitor);
}

void ExpressionAnalyser::collectFunctionReads(Symbol* function, cell_set_t& reads)
{
    if (!function) {
        return;
    }
    walked_set_t walked;
    walkFunctionBody(function, reads, walked);
}

void ExpressionAnalyser::collectWrites(const expression_t& expr, cell_set_t& writes)
{
    if (expr.isNull()) {
        return;
    }
    const int32_t kind = expr.kind();
    if (isBuiltinKind(kind) || isDynamicKind(kind)) {
        return;
    }
    if ((kind >= PLUS && kind <= BIT_RSHIFT) || kind == MINIMUM || kind == MAXIMUM ||
        (kind >= FRACTION && kind <= GT) || kind == ARRAY_ELEMENT || kind == COMMA) {
        collectWrites(sub(expr, 0), writes);
        collectWrites(sub(expr, 1), writes);
        return;
    }
    if (isAssignmentKind(kind) || (kind >= POST_INCREMENT && kind <= PRE_DECREMENT)) {
        // Only a place known for certain is written on every evaluation.
        collectWrites(sub(expr, 0), writes);
        if (isAssignmentKind(kind)) {
            collectWrites(sub(expr, 1), writes);
        }
        // A target with several possible places, such as a[i] where i may take several values,
        // adds no written cell, since none is certain.
        const PossibleIndex place = uniqueLocation(sub(expr, 0));
        if (place.symbol) {
            addCells({place}, writes);
        }
        return;
    }
    switch (kind) {
    case IDENTIFIER:
    case CONSTANT:
    case FUNCALL:
    // No writes are collected for a call.
    case PROCESS_MEMBER: return;
    case AND:
    case OR:
    case XOR:
    case RATE:
    case NOT:
    case UNARY_MINUS:
    case DOT:
    case SYNC: collectWrites(sub(expr, 0), writes); return;
    case FORALL:
    case EXISTS:
    case SUM: collectWrites(sub(expr, 1), writes); return;
    case INLINE_IF: {
        collectWrites(sub(expr, 0), writes);
        cell_set_t whenTrue;
        cell_set_t whenFalse;
        collectWrites(sub(expr, 1), whenTrue);
        collectWrites(sub(expr, 2), whenFalse);
        // A conditional surely writes only the cells that both branches write.
        std::set_intersection(whenTrue.begin(), whenTrue.end(), whenFalse.begin(), whenFalse.end(),
                              std::inserter(writes, writes.end()));
        return;
    }
    default: unsupported(expr);
    }
}

// This constructor uses the visitor's own walked set, so a walk begun here starts with nothing
// visited.
FunctionAnalyserRead::FunctionAnalyserRead(ExpressionAnalyser* analyser, cell_set_t& reads)
    : analyser(analyser), reads(reads), walked(&ownWalked)
{
}

FunctionAnalyserRead::FunctionAnalyserRead(ExpressionAnalyser* analyser, cell_set_t& reads,
                                           ExpressionAnalyser::walked_set_t& walked)
    : analyser(analyser), reads(reads), walked(&walked)
{
}

// Every expression in a walked body adds its reads to the shared cell set, using the walked set it
// was given.
void FunctionAnalyserRead::onExpression(expression_t expr) { analyser->collectReads(expr, reads, *walked); }
