#pragma once
// Compile-time analysis of the model's integer expressions: value ranges, the cells an
// expression may read, the cells it certainly writes, and the places an lvalue may
// denote. Names are resolved in the compiler's symbol table relative to one scope
// entry, which the compiler moves in and out of templates as it compiles them.
//
// Every range rule holds every value the expression can take at run time: bounds are
// computed in 64 bits, and a rule whose result leaves the 32-bit range (where the
// machine wraps) gives the whole 32-bit range.

#include "base/Object.h"
#include "model/Bounds.h"
#include "model/Expression.h"
#include "model/StatementVisitors.h"
#include "model/Symbols.h"
#include "model/Type.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

class Symbol;

// What the analysis needs of the compiler that owns it.
class CompilerServices {
public:
    virtual ~CompilerServices() = default;
    // The value of a constant integer expression, computed without a state; raises
    // CannotEvaluateExpression when it has none.
    virtual int32_t evaluateConstant(const Mavo::expression_t& expr) = 0;
    // The value of the runtime variable of an absolute cell when that variable is
    // static; nothing when it is not.
    virtual std::optional<int32_t> staticCellValue(int32_t cell) = 0;
};

// A range that cannot be given.
class UndefinedRangeException : public std::logic_error {
public:
    explicit UndefinedRangeException(const std::string& message) : std::logic_error(message) {}
};

// One place an lvalue may denote: its entry and the absolute index of its first cell.
struct PossibleIndex {
    Symbol* symbol = nullptr; // not owned
    int32_t cell = 0;

    bool operator<(const PossibleIndex& other) const
    {
        if (symbol != other.symbol) {
            return std::less<const Symbol*>()(symbol, other.symbol);
        }
        return cell < other.cell;
    }
    bool operator==(const PossibleIndex& other) const { return symbol == other.symbol && cell == other.cell; }
};

using possible_index_set_t = std::set<PossibleIndex>;
using cell_set_t = std::set<int32_t>;

class ExpressionAnalyser : public base::Object {
public:
    explicit ExpressionAnalyser(CompilerServices* compiler);

    void setScope(Symbol* symbol) { scope = symbol; }
    Symbol* getScope() const { return scope; }

    Mavo::bounds_t getRange(const Mavo::expression_t& expr);
    Mavo::bounds_t getRange(const Mavo::type_t& type);
    // The range a variable reference may hold according to its declaration.
    Mavo::bounds_t getDeclaredRange(const Mavo::expression_t& expr);
    // Range of left op right, op being the expression kind of a binary operator.
    Mavo::bounds_t rangeOfBinary(const Mavo::expression_t& left, int32_t op, const Mavo::expression_t& right);
    // The operator rule on two operand ranges; op must be one that rangeOfBinary takes.
    static Mavo::bounds_t applyOperator(const Mavo::bounds_t& left, int32_t op, const Mavo::bounds_t& right);
    static bool isRangeOperator(int32_t op);

    // The entry an lvalue-like expression names, or null.
    Symbol* resolveSymbol(const Mavo::expression_t& expr);
    void collectPossibleIndex(const Mavo::expression_t& expr, possible_index_set_t& indexes);
    // The single place an lvalue denotes, or (null, 0) when there are none or several.
    PossibleIndex uniqueLocation(const Mavo::expression_t& expr);
    // Every cell of every place.
    static void addCells(const possible_index_set_t& indexes, cell_set_t& cells);

    void collectReads(const Mavo::expression_t& expr, cell_set_t& reads);
    void collectWrites(const Mavo::expression_t& expr, cell_set_t& writes);
    // The reads of a function body on their own.
    void collectFunctionReads(Symbol* function, cell_set_t& reads);

private:
    friend class FunctionAnalyserRead;
    // Function bodies already walked for one read set: a recursive function is walked once.
    using walked_set_t = std::set<const Symbol*>;

    void collectReads(const Mavo::expression_t& expr, cell_set_t& reads, walked_set_t& walked);
    void addCellsOf(const Mavo::expression_t& expr, cell_set_t& cells);
    void walkFunctionBody(Symbol* function, cell_set_t& reads, walked_set_t& walked);
    Mavo::bounds_t rangeOfSum(const Mavo::expression_t& expr);
    int32_t evaluate(const Mavo::expression_t& expr);

    Symbol* scope = nullptr;             // not owned
    CompilerServices* compiler = nullptr; // not owned
};

// Collects the reads of a function body: every expression of every statement goes to
// the analyser's read collection.
class FunctionAnalyserRead : public Mavo::ExpressionVisitor {
public:
    FunctionAnalyserRead(ExpressionAnalyser* analyser, cell_set_t& reads);
    ~FunctionAnalyserRead() override {}
    void onExpression(Mavo::expression_t expr) override;

private:
    friend class ExpressionAnalyser;
    FunctionAnalyserRead(ExpressionAnalyser* analyser, cell_set_t& reads, ExpressionAnalyser::walked_set_t& walked);

    ExpressionAnalyser* analyser; // not owned
    cell_set_t& reads;
    ExpressionAnalyser::walked_set_t ownWalked;
    ExpressionAnalyser::walked_set_t* walked;
};
