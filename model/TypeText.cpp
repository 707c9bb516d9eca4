// The two texts of a type. The tree text names every node and goes into messages; the
// declaration text is model syntax (int[0,5], urgent chan, typedef ...) and is parsed
// again when functions are copied as text, so both are fixed character for character.

#include "model/Expression.h"
#include "model/Symbols.h"
#include "model/Type.h"

#include <boost/format.hpp>
#include <ostream>

namespace Mavo {

namespace {

const char* treeWord(int32_t kind)
{
    switch (kind) {
    case TYPE_RATE: return "rate";
    case TYPE_FRACTION: return "fraction";
    case TYPE_CONST: return "const";
    case TYPE_ARRAY: return "array";
    case TYPE_UNKNOWN: return "unknown";
    case TYPE_VOID: return "void";
    case TYPE_CLOCK: return "clock";
    case TYPE_INT: return "int";
    case TYPE_DOUBLE: return "double";
    case TYPE_BOOL: return "bool";
    case TYPE_SCALAR: return "scalar";
    case TYPE_LOCATION: return "location";
    case TYPE_CHANNEL: return "channel";
    case TYPE_COST: return "cost";
    case TYPE_INVARIANT: return "invariant";
    case TYPE_GUARD: return "guard";
    case TYPE_DIFF: return "diff";
    case TYPE_CONSTRAINT: return "constraint";
    case TYPE_FORMULA: return "formula";
    case TYPE_BRANCHPOINT: return "branchpoint";
    case TYPE_TIGRAPH: return "TIgraph";
    case TYPE_INSTANCE_LINE: return "instance line";
    case TYPE_MESSAGE: return "message";
    case TYPE_CONDITION: return "condition";
    case TYPE_UPDATE: return "update";
    case TYPE_RANGE: return "range";
    case TYPE_LABEL: return "label";
    case TYPE_RECORD: return "struct";
    case TYPE_REF: return "ref";
    case TYPE_URGENT: return "urgent";
    case TYPE_COMMITTED: return "committed";
    case TYPE_BROADCAST: return "broadcast";
    case TYPE_TYPEDEF: return "def";
    case TYPE_PROCESS: return "process";
    case TYPE_INSTANCE: return "instance";
    case TYPE_FUNCTION: return "function";
    case TYPE_LSC_INSTANCE: return "LSC instance";
    case TYPE_PROCESS_VAR: return "PROCESSVAR";
    default: return nullptr;
    }
}

const char* declarationWord(int32_t kind)
{
    switch (kind) {
    case TYPE_RATE: return "rate";
    case TYPE_CONST: return "const";
    case TYPE_UNKNOWN: return "unknown";
    case TYPE_VOID: return "void";
    case TYPE_CLOCK: return "clock";
    case TYPE_INT: return "int";
    case TYPE_DOUBLE: return "double";
    case TYPE_BOOL: return "bool";
    case TYPE_SCALAR: return "scalar";
    case TYPE_CHANNEL: return "chan";
    case TYPE_COST: return "cost";
    case TYPE_INVARIANT: return "invariant";
    case TYPE_GUARD: return "guard";
    case TYPE_DIFF: return "diff";
    case TYPE_CONSTRAINT: return "constraint";
    case TYPE_FORMULA: return "formula";
    case TYPE_RECORD: return "struct";
    case TYPE_REF: return "ref";
    case TYPE_URGENT: return "urgent";
    case TYPE_COMMITTED: return "committed";
    case TYPE_BROADCAST: return "broadcast";
    case TYPE_PROCESS: return "process";
    case TYPE_INSTANCE: return "instance";
    case TYPE_FUNCTION: return "function";
    default: return nullptr;
    }
}

// The word of a kind that has none of its own.
std::string kindNumber(int32_t kind) { return (boost::format("type(%1%)") % kind).str(); }

// Child i, or an empty type when a maker left the node short.
type_t childOf(const type_t& type, uint32_t i) { return i < type.childCount() ? type.childType(i) : type_t(); }

std::string labelOf(const type_t& type, uint32_t i) { return i < type.childCount() ? type.childLabel(i) : std::string(); }

expression_t boundOf(const type_t& carrier) { return carrier == type_t() ? expression_t() : carrier.boundExpression(); }

std::string boundText(const expression_t& bound) { return bound.isNull() ? std::string() : bound.text(false); }

// The size between the brackets of an array declaration.
std::string arraySizeText(const type_t& array)
{
    const type_t size = array.arrayIndexType();
    if (size == type_t()) {
        return std::string();
    }
    // A size given as a number n is the range 0 to n - 1: its upper bound is the
    // subtraction whose left operand is n itself.
    const expression_t upper = size.rangeBounds().second;
    if (!upper.isNull() && upper.kind() == MINUS && !upper.nodePtr()->subs.empty()) {
        return boundText(upper[0]);
    }
    // A size given as a type is written as the type: its name when it has one.
    if (size.kind() == TYPE_LABEL) {
        return labelOf(size, 0);
    }
    return size.declarationText();
}

std::string rangeDeclarationText(const type_t& range)
{
    std::string text = childOf(range, 0).declarationText();
    const expression_t lower = boundOf(childOf(range, 1));
    const expression_t upper = boundOf(childOf(range, 2));
    // The plain int of the language is the range of 16-bit integers.
    const bool plainInt = !lower.isNull() && !upper.isNull() && lower.intValue() == -32768 && upper.intValue() == 32767;
    if (!plainInt) {
        text += '[';
        text += boundText(lower);
        text += ',';
        text += boundText(upper);
        text += ']';
    }
    return text;
}

} // namespace

std::string type_t::text() const
{
    if (!node) {
        return "unknown";
    }
    const expression_t bound = boundExpression();
    if (!bound.isNull()) {
        return '"' + bound.text(false) + '"';
    }
    const char* word = treeWord(kind());
    std::string text = "(";
    text += word ? std::string(word) : kindNumber(kind());
    for (uint32_t i = 0; i < childCount(); ++i) {
        text += ' ';
        const std::string& label = childLabel(i);
        if (!label.empty()) {
            text += label;
            text += ':';
        }
        text += childType(i).text();
    }
    text += ')';
    return text;
}

std::string type_t::declarationText() const
{
    if (!node) {
        return "unknown";
    }
    if (!boundExpression().isNull()) {
        return std::string();
    }
    switch (kind()) {
    case TYPE_ARRAY: return childOf(*this, 0).declarationText() + '[' + arraySizeText(*this) + ']';
    case TYPE_RANGE: return rangeDeclarationText(*this);
    case TYPE_LABEL: return labelOf(*this, 0);
    case TYPE_TYPEDEF: return "typedef " + childOf(*this, 0).declarationText() + ' ' + labelOf(*this, 0);
    default: break;
    }
    const char* word = declarationWord(kind());
    std::string text = word ? std::string(word) : kindNumber(kind());
    for (uint32_t i = 0; i < childCount(); ++i) {
        text += ' ';
        const std::string& label = childLabel(i);
        if (!label.empty()) {
            text += label;
            text += ':';
        }
        text += childType(i).declarationText();
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, const type_t& type) { return out << type.text(); }

std::ostream& operator<<(std::ostream& out, const identifier_t& symbol)
{
    if (!symbol.isNull()) {
        out << symbol.type().text() << ' ' << symbol.name();
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const scope_t& scope)
{
    out << '{';
    const uint32_t count = scope.isNull() ? 0 : scope.symbolCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) {
            out << ", ";
        }
        out << scope.symbolAt(i);
    }
    return out << '}';
}

} // namespace Mavo
