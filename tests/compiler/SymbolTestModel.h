/*
 * Shared helpers for the symbol and range tests: shorthand builders for types and expressions at
 * one fixed source range, a compiler stub that evaluates integer constants and answers static cell
 * lookups from a map, a layout function that fills in sizes, bounds and offsets, and a Model tying
 * a root scope, a root symbol entry and an ExpressionAnalyser together. Model::declare keeps the
 * scope and the entry tree in step and hands out consecutive cells, so globals must be declared
 * through it for entryOf and cellOf to find them. The analyser reads constant values through the
 * FakeCompiler held in the same Model, whose staticCells map tests fill by absolute cell.
 */
#pragma once
// A small hand-built model for the compiler's table tests: global declarations with
// their symbol-table entries laid out in cells the way the compiler lays them out
// (leaves one cell, arrays element size times count, records the sum of their fields).

#include "base/Object.h"
#include "compiler/Symbol.h"
#include "compiler/ValueRangeAnalysis.h"
#include "model/Expression.h"
#include "model/NodeKind.h"
#include "model/Symbols.h"
#include "model/Type.h"
#include "runtime/CannotEvaluateExpression.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testmodel {

// Every node built by these helpers carries this range, so error positions are the same across
// tests.
inline constexpr Mavo::source_range_t at{1, 2};

// Evaluates integer constants only; static cells are those given a value.
class FakeCompiler : public CompilerServices {
public:
    // Only a non-null CONSTANT node gives a value; an identifier or any other kind throws
    // CannotEvaluateExpression.
    int32_t evaluateConstant(const Mavo::expression_t& expr) override
    {
        if (!expr.isNull() && expr.kind() == Mavo::CONSTANT) {
            return expr.intValue();
        }
        throw CannotEvaluateExpression("not a constant", at.start, at.end);
    }
    // Cells missing from staticCells give no value; tests add entries keyed by absolute cell.
    std::optional<int32_t> staticCellValue(int32_t cell) override
    {
        const auto found = staticCells.find(cell);
        return found == staticCells.end() ? std::nullopt : std::optional<int32_t>(found->second);
    }

    std::map<int32_t, int32_t> staticCells;
};

inline Mavo::type_t intType() { return Mavo::type_t::makeBasic(Mavo::TYPE_INT); }
inline Mavo::type_t boolType() { return Mavo::type_t::makeBasic(Mavo::TYPE_BOOL); }
inline Mavo::expression_t num(int32_t value) { return Mavo::expression_t::makeInt(value, at); }
inline Mavo::type_t ranged(int32_t lower, int32_t upper)
{
    return Mavo::type_t::makeRange(intType(), num(lower), num(upper), at);
}
inline Mavo::type_t arrayOf(const Mavo::type_t& element, int32_t count)
{
    // The index range is 0..count-1, so arrayOf(intType(), 3) has indexes 0 to 2.
    return Mavo::type_t::makeArray(element, ranged(0, count - 1), at);
}
inline Mavo::type_t constOf(const Mavo::type_t& type) { return Mavo::type_t::makePrefixed(type, Mavo::TYPE_CONST, at); }
inline Mavo::type_t refOf(const Mavo::type_t& type) { return Mavo::type_t::makePrefixed(type, Mavo::TYPE_REF, at); }

inline Mavo::expression_t id(const Mavo::identifier_t& symbol) { return Mavo::expression_t::makeIdentifier(symbol, at); }
inline Mavo::expression_t bin(Mavo::node_kind_t kind, const Mavo::expression_t& left, const Mavo::expression_t& right)
{
    // The result type is always int, whatever the operator kind.
    return Mavo::expression_t::makeBinary(kind, left, right, at, intType());
}
inline Mavo::expression_t un(Mavo::node_kind_t kind, const Mavo::expression_t& operand)
{
    return Mavo::expression_t::makeUnary(kind, operand, at, intType());
}
inline Mavo::expression_t cond(const Mavo::expression_t& c, const Mavo::expression_t& a, const Mavo::expression_t& b)
{
    return Mavo::expression_t::makeTernary(Mavo::INLINE_IF, c, a, b, at, intType());
}
inline Mavo::expression_t element(const Mavo::expression_t& array, const Mavo::expression_t& index)
{
    return bin(Mavo::ARRAY_ELEMENT, array, index);
}
inline Mavo::expression_t field(const Mavo::expression_t& record, int32_t index)
{
    return Mavo::expression_t::makeDot(record, index, at, intType());
}
inline Mavo::expression_t call(const Mavo::identifier_t& function, const std::vector<Mavo::expression_t>& arguments,
                               const Mavo::type_t& result)
{
    // A call is a FUNCALL list whose first item is the function's identifier, followed by the
    // arguments in order.
    std::vector<Mavo::expression_t> subs{id(function)};
    subs.insert(subs.end(), arguments.begin(), arguments.end());
    return Mavo::expression_t::makeList(Mavo::FUNCALL, subs, at, result);
}

// Sizes, bounds and offsets of an entry and its subtree from the absolute cell on;
// returns the entry's size.
inline uint32_t layout(Symbol* entry, uint32_t absolute)
{
    // The entry is placed at the given absolute cell before its children, so their relative
    // offsets are taken against it.
    entry->setAbsoluteOffset(absolute);
    if (entry->type.isKind(Mavo::TYPE_ARRAY)) {
        const auto [lower, upper] = entry->type.arrayIndexType().rangeBounds();
        entry->arrayLower = lower.intValue();
        entry->arrayUpper = upper.intValue();
        // Only the single element entry is laid out, at the array's first cell; the array's size
        // is the element size times the count, e.g. 3 cells per record times 3 records gives 9.
        const uint32_t elementSize = layout(entry->firstChild.get(), absolute);
        entry->size = elementSize * static_cast<uint32_t>(entry->arrayUpper - entry->arrayLower + 1);
    } else if (entry->type.isKind(Mavo::TYPE_RECORD)) {
        uint32_t next = absolute;
        // Fields follow one another, each starting where the previous one ended, and the record's
        // size is the total they advanced.
        for (Symbol* child = entry->firstChild.get(); child; child = child->nextSibling.get()) {
            next += layout(child, next);
        }
        entry->size = next - absolute;
    } else {
        // Any other type takes one cell.
        entry->size = 1;
    }
    return entry->size;
}

// Global declarations, their symbol table and an analyser over it.
class Model {
public:
    // The analyser gets the stub compiler and starts its lookups at the root entry.
    Model() : root(new Symbol()), analyser(new ExpressionAnalyser(&compiler)) { analyser->setScope(root.get()); }

    // Declares a global and lays it out at the next free cells.
    Mavo::identifier_t declare(const std::string& name, const Mavo::type_t& type, void* record = nullptr)
    {
        // The scope symbol and the root entry share name and type, and the entry takes the
        // identifier so that root lookups find it.
        const Mavo::identifier_t symbol = globals.declare(name, type, record);
        Symbol* entry = root->addSymbol(name, type, record);
        entry->identifier = symbol;
        // Cells are handed out one after another: an int then an int[4] take cell 0 and cells
        // 1..4, leaving nextCell at 5.
        nextCell += layout(entry, nextCell);
        return symbol;
    }
    Symbol* entryOf(const Mavo::identifier_t& symbol) const { return root->lookup(symbol); }
    int32_t cellOf(const Mavo::identifier_t& symbol) const
    {
        // Only valid for identifiers declared through declare; others have no root entry.
        return static_cast<int32_t>(entryOf(symbol)->absoluteOffset());
    }

    Mavo::scope_t globals = Mavo::scope_t::makeRoot();
    FakeCompiler compiler;
    base::ObjectRef<Symbol> root;
    base::ObjectRef<ExpressionAnalyser> analyser;
    uint32_t nextCell = 0;
};

} // namespace testmodel
