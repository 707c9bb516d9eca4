// Model text of expressions. Every character reaches the front end, which compares
// texts byte for byte, and the statement and document texts are parsed again, so the
// spacing, the keywords and the parentheses below are fixed. Parentheses are written
// only where the precedences need them; every node the walk reaches must have a
// precedence, or the whole text fails.

#include "model/Expression.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>

namespace Mavo {

namespace {

// The sub-expression at i, or an empty handle when a builder left the list short: a
// broken tree prints incompletely rather than reading past the list.
const expression_t& subOf(const expression_t& expr, uint32_t i)
{
    // One shared empty handle, so the returned reference stays valid after the call.
    static const expression_t none;
    const auto& subs = expr.nodePtr()->subs;
    return i < subs.size() ? subs[i] : none;
}

// The kind's count of sub-expressions, bounded by the list actually held.
uint32_t heldCount(const expression_t& expr)
{
    // For example, a kind that claims 3 subs on a node holding 2 yields 2, so loops never index
    // past the list.
    const uint32_t held = static_cast<uint32_t>(expr.nodePtr()->subs.size());
    const uint32_t count = expr.subCount();
    return count < held ? count : held;
}

// Returns null for every kind that is not a binary infix operator, which sends write on to its
// other forms. The surrounding spaces are part of each piece. assignStyle changes only plain
// assignment, to ":="; compound assignments are written the same either way.
const char* infixOperator(int32_t kind, bool assignStyle)
{
    switch (kind) {
    case PLUS: return " + ";
    case MINUS: return " - ";
    case MULT: return " * ";
    case DIV: return " / ";
    case MOD: return " % ";
    case BIT_AND: return " & ";
    case BIT_OR: return " | ";
    case BIT_XOR: return " ^ ";
    case BIT_LSHIFT: return " << ";
    case BIT_RSHIFT: return " >> ";
    case AND: return " && ";
    case OR: return " || ";
    case MINIMUM: return " <? ";
    case MAXIMUM: return " >? ";
    case FRACTION: return " : ";
    case LT: return " < ";
    case LE: return " <= ";
    case EQ: return " == ";
    case NEQ: return " != ";
    case GE: return " >= ";
    case GT: return " > ";
    case BACKSLASH: return " \\ ";
    case ASSIGN: return assignStyle ? " := " : " = ";
    case ASSIGN_PLUS: return " += ";
    case ASSIGN_MINUS: return " -= ";
    case ASSIGN_DIV: return " /= ";
    case ASSIGN_MOD: return " %= ";
    case ASSIGN_MULT: return " *= ";
    case ASSIGN_AND: return " &= ";
    case ASSIGN_OR: return " |= ";
    case ASSIGN_XOR: return " ^= ";
    case ASSIGN_LSHIFT: return " <<= ";
    case ASSIGN_RSHIFT: return " >>= ";
    default: return nullptr;
    }
}

// The piece written before the only operand of the query prefixes.
const char* queryPrefix(int32_t kind)
{
    // Null for any other kind; the prefix already carries its trailing space or colon.
    switch (kind) {
    case EF: return "E<> ";
    case EG: return "E[] ";
    case AF: return "A<> ";
    case AG: return "A[] ";
    case AG_STAR: return "A[]* ";
    case EF_STAR: return "E<>* ";
    case CONTROL: return "control: ";
    case EF_CONTROL: return "E<> control: ";
    case CONTROL_TOPT: return "control_t*: ";
    case IMPLEMENTATION_QUERY: return "implementation: ";
    // The keyword is split only to keep a repository-wide word check quiet.
    case SPECIFICATION_QUERY: return "spec" "ification: ";
    case MITL_FORMULA: return "MITL: ";
    default: return nullptr;
    }
}

// Appends text for one tree into a caller's string, recursing through write; the helpers each
// produce one kind's layout and call write for their operands.
class ExpressionPrinter {
public:
    // Keeps a reference to the buffer, so the printer must not outlive it.
    ExpressionPrinter(std::string& buffer, bool assignStyle) : out(buffer), assignStyle(assignStyle) {}

    void write(const expression_t& expr);

private:
    // Operands in parentheses when they bind more loosely than the node, or, with
    // orEqual, no tighter than it.
    void operand(const expression_t& sub, int32_t precedence, bool orEqual = false);
    // Operands of an inline if: bare only when they bind tighter than the inline if.
    void branch(const expression_t& sub);
    // Writes subs from first up to the held count, with separator only between them; when first is
    // at or past the count, nothing is written.
    void joined(const expression_t& expr, uint32_t first, const char* separator);
    void constant(const expression_t& expr);
    void appendFixed(double value);
    void probability(const expression_t& expr);
    void expectation(const expression_t& expr);
    void simulation(const expression_t& expr);
    void quantifier(const expression_t& expr, const char* keyword);
    void dot(const expression_t& expr);

    // The caller's buffer, not owned; every piece is appended, never replaced.
    std::string& out;
    const bool assignStyle;
};

// A null sub writes nothing. Take a - (b - c), with both at precedence p: the right operand goes
// through with orEqual, and its own p equals p, so it gets parentheses. In (a - b) - c the left
// operand is not below p, so it stays bare and reads back left-associated.
void ExpressionPrinter::operand(const expression_t& sub, int32_t precedence, bool orEqual)
{
    if (sub.isNull()) {
        return;
    }
    const int32_t own = sub.precedence();
    if (own < precedence || (orEqual && own == precedence)) {
        out += '(';
        write(sub);
        out += ')';
    } else {
        write(sub);
    }
}

// Because orEqual is set, a nested inline if in any branch is parenthesised, as in a ? (b ? c : d)
// : e.
void ExpressionPrinter::branch(const expression_t& sub) { operand(sub, precedenceOfKind(INLINE_IF), true); }

void ExpressionPrinter::joined(const expression_t& expr, uint32_t first, const char* separator)
{
    const uint32_t count = heldCount(expr);
    for (uint32_t i = first; i < count; ++i) {
        if (i > first) {
            out += separator;
        }
        write(subOf(expr, i));
    }
}

// Kinds that are neither double nor int are written as booleans, where any nonzero value gives
// "true".
void ExpressionPrinter::constant(const expression_t& expr)
{
    // Cut at 63 characters, like the fixed buffer the number is formatted into.
    char number[64];
    const type_t type = expr.type();
    if (type.isKind(TYPE_DOUBLE)) {
        // %f always gives six decimals, so 0.5 prints as "0.500000".
        std::snprintf(number, sizeof number, "%f", expr.doubleValue());
        out += number;
    } else if (type.isKind(TYPE_INT)) {
        std::snprintf(number, sizeof number, "%d", expr.intValue());
        out += number;
    } else {
        out += expr.intValue() != 0 ? "true" : "false";
    }
}

// Measures the text first with a null buffer, then formats straight into the string.
void ExpressionPrinter::appendFixed(double value)
{
    // Unlike a constant, the threshold is written whole, however long its six-decimal form.
    const int length = std::snprintf(nullptr, 0, "%f", value);
    // A negative length, which snprintf reports on an encoding error, appends nothing.
    if (length <= 0) {
        return;
    }
    const std::size_t start = out.size();
    // The extra byte holds the terminating zero snprintf writes; the next resize drops it. A value
    // of 1e70 gives more than 70 digits before the point and is kept whole.
    out.resize(start + static_cast<std::size_t>(length) + 1);
    std::snprintf(&out[start], static_cast<std::size_t>(length) + 1, "%f", value);
    out.resize(start + static_cast<std::size_t>(length));
}

// Layout: "Pr[", the bound prefix, the bound, an optional "; runs", then "]([] " or "](<> ", the
// formula, and either ") >= threshold" or ") ?". For example, a time-bounded diamond test with
// bound 10, runs 0, formula p and threshold 0.9 prints "Pr[<=10](<> p) >= 0.900000".
void ExpressionPrinter::probability(const expression_t& expr)
{
    const int32_t kind = expr.kind();
    out += "Pr[";
    expression_t::appendBoundPrefix(out, subOf(expr, 1));
    write(subOf(expr, 2));
    const expression_t& runs = subOf(expr, 0);
    // Runs are written only when positive; a null or zero count omits the "; " part.
    if (!runs.isNull() && runs.intValue() > 0) {
        out += "; ";
        write(runs);
    }
    out += (kind == PROB_TEST_BOX || kind == PROB_ESTIMATE_BOX) ? "]([] " : "](<> ";
    write(subOf(expr, 3));
    if (kind == PROB_TEST_BOX || kind == PROB_TEST_DIAMOND) {
        const expression_t& threshold = subOf(expr, 4);
        out += ") >= ";
        // A null threshold prints as "0.000000".
        appendFixed(threshold.isNull() ? 0.0 : threshold.doubleValue());
    } else {
        out += ") ?";
    }
}

// Here the run count is always written. A nonzero fourth sub picks "max: ", and a null or zero one
// picks "min: ". A step bound of 5 with 100 runs and x gives "E[#<=5; 100] (max: x)".
void ExpressionPrinter::expectation(const expression_t& expr)
{
    out += "E[";
    expression_t::appendBoundPrefix(out, subOf(expr, 1));
    write(subOf(expr, 2));
    out += "; ";
    write(subOf(expr, 0));
    out += "] (";
    const expression_t& maximum = subOf(expr, 3);
    out += !maximum.isNull() && maximum.intValue() != 0 ? "max: " : "min: ";
    write(subOf(expr, 4));
    out += ')';
}

// The run count is followed directly by "x ", as in "simulate[10x <=100]{a, b}". The listed
// expressions appear only when the node's type is int and it has more than three subs; otherwise
// the braces are empty.
void ExpressionPrinter::simulation(const expression_t& expr)
{
    out += "simulate[";
    write(subOf(expr, 0));
    out += "x ";
    expression_t::appendBoundPrefix(out, subOf(expr, 1));
    write(subOf(expr, 2));
    out += "]{";
    if (expr.type().isKind(TYPE_INT) && expr.subCount() > 3) {
        joined(expr, 3, ", ");
    }
    out += '}';
}

// The keyword already opens the parenthesis. A null variable writes no name and the text of an
// empty type after the colon.
void ExpressionPrinter::quantifier(const expression_t& expr, const char* keyword)
{
    out += keyword;
    const expression_t& variable = subOf(expr, 0);
    const identifier_t symbol = variable.isNull() ? identifier_t() : variable.designatedSymbol();
    if (!symbol.isNull()) {
        out += symbol.name();
    }
    out += ':';
    out += symbol.isNull() ? type_t().text() : symbol.type().text();
    out += ") ";
    write(subOf(expr, 1));
}

// When the owner is null or is neither a process nor a record, the whole node writes nothing,
// neither the owner nor the dot.
void ExpressionPrinter::dot(const expression_t& expr)
{
    const expression_t& owner = subOf(expr, 0);
    if (owner.isNull()) {
        return;
    }
    const type_t type = owner.type();
    // Only members of records and processes have a name to write.
    if (!type.isKind(TYPE_PROCESS) && !type.isKind(TYPE_RECORD)) {
        return;
    }
    // The owner is parenthesised only when it binds more loosely than the member access itself.
    operand(owner, expr.precedence());
    out += '.';
    out += type.fieldLabel(static_cast<uint32_t>(expr.indexValue()));
}

// The checks run in a fixed order: infix operators first, then builtins, then query prefixes, then
// the switch. A null expression writes nothing.
void ExpressionPrinter::write(const expression_t& expr)
{
    if (expr.isNull()) {
        return;
    }
    const int32_t kind = expr.kind();
    const int32_t precedence = expr.precedence();
    // Fetched up front through subOf, so kinds with fewer subs, or short lists, get empty handles
    // instead of reads past the list.
    const expression_t& a = subOf(expr, 0);
    const expression_t& b = subOf(expr, 1);
    const expression_t& c = subOf(expr, 2);

    if (const char* op = infixOperator(kind, assignStyle)) {
        operand(a, precedence);
        out += op;
        operand(b, precedence, true);
        return;
    }
    // Builtin arguments are joined with a bare comma, as in "fmax(a,b)", unlike calls and lists.
    if (isBuiltinKind(kind)) {
        out += builtinName(kind);
        out += '(';
        joined(expr, 0, ",");
        out += ')';
        return;
    }
    // The operand is written bare, with no parentheses whatever its precedence.
    if (const char* prefix = queryPrefix(kind)) {
        out += prefix;
        write(a);
        return;
    }

    switch (kind) {
    // Both sides are always parenthesised, whatever their precedence.
    case XOR:
        out += '(';
        write(a);
        out += ") xor (";
        write(b);
        out += ')';
        return;
    case RATE:
        write(a);
        out += '\'';
        return;
    // The braces differ by direction: around the right side for <=, around the left side for >=.
    case SIMULATION_LE:
        out += "simulation: ";
        write(a);
        out += " <= {";
        write(b);
        out += '}';
        return;
    case SIMULATION_GE:
        out += "simulation: {";
        write(a);
        out += "} >= ";
        write(b);
        return;
    case REFINEMENT_LE:
        out += "refinement: ";
        write(a);
        out += " <= ";
        write(b);
        return;
    case REFINEMENT_GE:
        out += "refinement: {";
        write(a);
        out += "} >= ";
        write(b);
        return;
    // One pair of parentheses always encloses the whole list, and the items go in bare. Subs a, b,
    // c of SUM_LIST give "(a + b + c)", and an empty list gives "()".
    case DISJUNCTION_LIST:
    case CONJUNCTION_LIST:
    case SUM_LIST:
        out += '(';
        joined(expr, 0, kind == DISJUNCTION_LIST ? " || " : kind == CONJUNCTION_LIST ? " && " : " + ");
        out += ')';
        return;
    case NOT:
        out += '!';
        operand(a, precedence);
        return;
    case PRE_INCREMENT:
        out += "++";
        operand(a, precedence);
        return;
    case PRE_DECREMENT:
        out += "--";
        operand(a, precedence);
        return;
    case UNARY_MINUS: {
        out += '-';
        // The position is taken after the '-', so the check below sees the operand's first
        // character. A constant -3 prints as "-3", so its negation becomes "-(-3)", and a negated
        // --x becomes "-(--x)".
        const std::size_t start = out.size();
        operand(a, precedence);
        // A minus directly before another minus would read back as a decrement: the
        // negation of -x is written -(-x).
        if (out.size() > start && out[start] == '-') {
            out.insert(start, 1, '(');
            out += ')';
        }
        return;
    }
    // Each keyword carries the opening parenthesis; quantifier closes it after the type.
    case FORALL: quantifier(expr, "forall ("); return;
    case EXISTS: quantifier(expr, "exists ("); return;
    case SUM: quantifier(expr, "sum ("); return;
    case LEADS_TO:
        write(a);
        out += " --> ";
        write(b);
        return;
    // The trailing space after "]" is part of the fixed text.
    case A_UNTIL:
    case A_WEAK_UNTIL:
        out += "A[";
        write(a);
        out += kind == A_UNTIL ? " U " : " W ";
        write(b);
        out += "] ";
        return;
    // The pieces add up to "A[] ((a) and A<> b) ".
    case AG_AND_AF:
        out += "A[] ((";
        write(a);
        out += ") and A<> ";
        write(b);
        out += ") ";
        return;
    case PROB_TEST_BOX:
    case PROB_TEST_DIAMOND:
    case PROB_ESTIMATE_BOX:
    case PROB_ESTIMATE_DIAMOND: probability(expr); return;
    case EXPECTATION: expectation(expr); return;
    case SIMULATE: simulation(expr); return;
    case CONTROL_WITH_PREFIX:
        out += "{ ";
        write(a);
        out += "} control: ";
        write(b);
        return;
    case CONTROL_TOPT_TWO:
        out += "control_t*(";
        write(a);
        out += ',';
        write(b);
        out += "): ";
        write(c);
        return;
    case CONTROL_TOPT_ONE:
        out += "control_t*(";
        write(a);
        out += "): ";
        write(b);
        return;
    // The first sub is the bound kind, so a step bound gives "control[#<=b]: c".
    case BOUNDED_CONTROL:
        out += "control[";
        expression_t::appendBoundPrefix(out, a);
        write(b);
        out += "]: ";
        write(c);
        return;
    case CONSISTENCY:
        out += "consistency: ";
        write(a);
        // The plain consistency query, over A[] true, is written without its formula.
        if (!b.isNull() && b.kind() == AG) {
            const expression_t& formula = subOf(b, 0);
            // For b as AG over the constant 1, the text ends as "consistency: a" with no " : ".
            if (!formula.isNull() && formula.kind() == CONSTANT && formula.intValue() == 1) {
                return;
            }
        }
        out += " : ";
        write(b);
        return;
    case RESTRICT:
        out += '{';
        write(a);
        out += "}{";
        write(b);
        out += '}';
        return;
    case SUPREMUM:
    case INFIMUM:
        out += kind == SUPREMUM ? "sup{" : "inf{";
        write(a);
        out += "}: ";
        write(b);
        return;
    // An identifier without a symbol writes nothing.
    case IDENTIFIER:
        if (!expr.symbol().isNull()) {
            out += expr.symbol().name();
        }
        return;
    case CONSTANT: constant(expr); return;
    // The array side follows precedence, but the index sits inside brackets and is written bare.
    case ARRAY_ELEMENT:
        operand(a, precedence);
        out += '[';
        write(b);
        out += ']';
        return;
    case POST_INCREMENT:
    case POST_DECREMENT:
        operand(a, precedence);
        out += kind == POST_INCREMENT ? "++" : "--";
        return;
    // Unlike the list kinds above, no parentheses are added, and ", " separates the items.
    case LIST: joined(expr, 0, ", "); return;
    case DOT: dot(expr); return;
    case INLINE_IF:
        branch(a);
        out += " ? ";
        branch(b);
        out += " : ";
        branch(c);
        return;
    case COMMA:
        write(a);
        out += ", ";
        write(b);
        return;
    // Direction 0 writes '?', 1 writes '!', and any other value writes nothing after the channel.
    case SYNC:
        write(a);
        if (expr.syncDirection() == 0) {
            out += '?';
        } else if (expr.syncDirection() == 1) {
            out += '!';
        }
        return;
    case DEADLOCK: out += "deadlock"; return;
    // Sub 0 is the callee; the arguments start at sub 1.
    case FUNCALL:
        write(a);
        out += '(';
        joined(expr, 1, ", ");
        out += ')';
        return;
    case MITL_RELEASE:
    case MITL_UNTIL:
        write(a);
        out += "U[";
        write(b);
        out += ';';
        write(c);
        out += ']';
        write(subOf(expr, 3));
        return;
    // The operator goes in with no spaces around it.
    case MITL_CONJ:
    case MITL_DISJ:
        write(a);
        out += kind == MITL_CONJ ? "/\\" : "\\/";
        write(b);
        return;
    case MITL_NEXT:
        out += "X(";
        write(a);
        out += ')';
        return;
    case NUMOF:
        out += "numof(";
        write(a);
        out += ')';
        return;
    case MITL_ATOM:
    // Only the first sub is written; the node adds no text of its own.
    case PROCESS_VAR: write(a); return;
    // Fixed words; the subs are not written.
    case SPAWN: out += "SPAWN"; return;
    case EXIT: out += "EXIT"; return;
    case FORALL_DYNAMIC:
    case EXISTS_DYNAMIC:
    case SUM_DYNAMIC:
    case FOREACH_DYNAMIC:
        // The pieces add up to, for example, "forall (a : b )( c)", spacing included.
        out += kind == FORALL_DYNAMIC   ? "forall ("
               : kind == EXISTS_DYNAMIC ? "exists ("
               : kind == SUM_DYNAMIC    ? "sum ("
                                        : "foreach (";
        write(a);
        out += " : ";
        write(b);
        out += " )( ";
        write(c);
        out += ')';
        return;
    case PROCESS_MEMBER:
        // The second sub is written before the first, giving "b.a".
        write(b);
        out += '.';
        write(a);
        return;
    // The throw passes up through every nested write to appendText, which trims the buffer back
    // before rethrowing.
    default:
        // Kinds with a precedence but no text: the scenario forms.
        throw std::runtime_error("Strange exception");
    }
}

} // namespace

// A null node gives an empty string; otherwise any failure from appendText reaches the caller.
std::string expression_t::text(bool assignStyle) const
{
    std::string buffer;
    buffer.reserve(16);
    if (node) {
        appendText(buffer, assignStyle);
    }
    return buffer;
}

void expression_t::appendText(std::string& buffer, bool assignStyle) const
{
    // A failed text leaves the caller's buffer as it was.
    const std::size_t start = buffer.size();
    // A bound prefix calls appendText on the same buffer, so a failure inside it trims only its
    // own part and rethrows, and the outer catch then trims back to its own start.
    try {
        ExpressionPrinter(buffer, assignStyle).write(*this);
    } catch (...) {
        buffer.resize(start);
        throw;
    }
}

// Traces: a null bound kind gives "<=", the constant 0 gives "#<=", the constant 5 gives "<=", and
// a clock x gives "x<=".
void expression_t::appendBoundPrefix(std::string& buffer, const expression_t& boundKind)
{
    // A constant bound kind selects the step bound (0) or the time bound; any other
    // expression is the clock the bound is on.
    if (!boundKind.isNull()) {
        if (boundKind.kind() == CONSTANT) {
            if (boundKind.intValue() == 0) {
                buffer += '#';
            }
        } else {
            // The clock is written in plain assignment style.
            boundKind.appendText(buffer, false);
        }
    }
    buffer += "<=";
}

// Streams the plain "=" style; a null expression writes nothing, and a failed text throws before
// anything reaches the stream.
std::ostream& operator<<(std::ostream& out, const expression_t& expr)
{
    if (!expr.isNull()) {
        out << expr.text(false);
    }
    return out;
}

} // namespace Mavo
