// Statements, function bodies and expressions compiled into runnable code.

#include <climits>

#include "base/Exceptions.h"
#include "compiler/Compiler.h"
#include "compiler/CompilerSwitches.h"
#include "compiler/Program.h"
#include "model/Declarations.h"
#include "model/Statement.h"
#include "model/StatementVisitors.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

using namespace Mavo;
using namespace compilerTypes;

namespace {

// Puts the scope back however the body's compilation ends.
class ScopeGuard {
public:
    // Saves the caller's current scope pointer, then points it at inner; the destructor writes the
    // saved pointer back, including when a body's dispatch throws. Copying is deleted so that only
    // one guard restores a given pointer.
    ScopeGuard(Symbol*& scope, Symbol* inner) : scope(scope), saved(scope) { scope = inner; }
    ~ScopeGuard() { scope = saved; }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

private:
    // A reference to the caller's pointer, so the guard must not outlive it.
    Symbol*& scope;
    Symbol* saved;
};

// The variables that iteration statements of a body range over.
class IterationVariables : public AbstractStatementVisitor {
public:
    // Records the symbol each iteration statement ranges over, then defers to the base visitor's
    // own handling; the set collapses repeats, and compileFunction only tests membership.
    int32_t onIterationStatement(IterationStatement* stat) override
    {
        symbols.insert(stat->symbol);
        return AbstractStatementVisitor::onIterationStatement(stat);
    }
    std::set<identifier_t> symbols;
};

} // namespace

int32_t Compiler::onEmptyStatement(EmptyStatement*) { return 0; }

// The statement's value is unused, so Pop drops it and the integer stack is the same height after
// the statement as before it.
int32_t Compiler::onExprStatement(ExprStatement* stat)
{
    emitExpression(stat->expr);
    emit(stat->expr, Opcode::Pop);
    return 0;
}

// Assert takes the value off the stack (I: x ->).
int32_t Compiler::onAssertStatement(AssertStatement* stat)
{
    emitValue(stat->expr);
    emit(stat->expr, Opcode::Assert);
    return 0;
}

// Code layout: init and Pop; loop: cond and JumpIfZero to exit; body; step and Pop; Jump loop;
// exit. With no condition there is no exit jump, so nothing here leaves the loop.
int32_t Compiler::onForStatement(ForStatement* stat)
{
    if (!stat->init.isNull()) {
        emitExpression(stat->init);
        emit(stat->init, Opcode::Pop);
    }
    // Taken before the condition so that each pass tests it again.
    const auto loop = static_cast<int32_t>(program->currentAddress());
    uint32_t exit = 0;
    const bool tested = !stat->cond.isNull();
    if (tested) {
        emitValue(stat->cond);
        exit = emitJump(rangeOf(stat->cond), Opcode::JumpIfZero);
    }
    if (stat->body) {
        stat->body->dispatch(*this);
    }
    if (!stat->step.isNull()) {
        emitExpression(stat->step);
        emit(stat->step, Opcode::Pop);
    }
    program->currentAddress();
    emit(stat->step, Opcode::Jump, {loop});
    // Patched only after the backward Jump exists, so a zero condition lands past it.
    if (tested) {
        patchHere(exit);
    }
    return 0;
}

// Layout: loop: cond; JumpIfZero exit; body; Jump loop; exit.
int32_t Compiler::onWhileStatement(WhileStatement* stat)
{
    const auto loop = static_cast<int32_t>(program->currentAddress());
    emitValue(stat->cond);
    const uint32_t exit = emitJump(rangeOf(stat->cond), Opcode::JumpIfZero);
    if (stat->body) {
        stat->body->dispatch(*this);
    }
    program->currentAddress();
    emit(stat->cond, Opcode::Jump, {loop});
    patchHere(exit);
    return 0;
}

// The body runs once before any test. Not turns the condition into a zero exactly when it held, so
// JumpIfZero goes back while it holds. For example, cond 3 gives 0 and the body repeats, while
// cond 0 gives 1 and execution falls through.
int32_t Compiler::onDoWhileStatement(DoWhileStatement* stat)
{
    const auto loop = static_cast<int32_t>(program->currentAddress());
    if (stat->body) {
        stat->body->dispatch(*this);
    }
    emitValue(stat->cond);
    emit(stat->cond, Opcode::Not);
    program->currentAddress();
    emit(stat->cond, Opcode::JumpIfZero, {loop});
    return 0;
}

// Without an else branch the false jump lands straight after the then branch and no extra Jump is
// emitted. With one, the then branch ends in a Jump over the else code.
int32_t Compiler::onIfStatement(IfStatement* stat)
{
    emitValue(stat->cond);
    const uint32_t toElse = emitJump(rangeOf(stat->cond), Opcode::JumpIfZero);
    if (stat->thenBranch) {
        stat->thenBranch->dispatch(*this);
    }
    if (!stat->elseBranch) {
        patchHere(toElse);
        return 0;
    }
    const uint32_t toEnd = emitJump(rangeOf(stat->cond), Opcode::Jump);
    patchHere(toElse);
    stat->elseBranch->dispatch(*this);
    patchHere(toEnd);
    return 0;
}

// Bounds are constants evaluated now, and an empty range emits nothing. The address stays under
// the body; Load consumes it for the test, and Increment (I: i x -> i) puts it back before the
// Jump. For lo 1 and hi 3: the body runs at 1, and 1-3 is nonzero so the variable becomes 2; the
// same happens at 2; at 3 the sum is 0 and the loop exits with the stack empty. The body must
// leave the stack as it found it.
int32_t Compiler::onIterationStatement(IterationStatement* stat)
{
    const auto bounds = stat->symbol.type().rangeBounds();
    const int32_t lo = evaluateConstant(bounds.first);
    const int32_t hi = evaluateConstant(bounds.second);
    if (hi < lo) {
        return 0;
    }
    // compileFunction gives iteration variables a cell, so a missing entry is an internal error.
    Symbol* entry = currentSymbol->lookup(stat->symbol);
    if (entry == nullptr) {
        throw Bug("Unknown identifier " + stat->symbol.name());
    }
    const auto address = static_cast<int32_t>(entry->absoluteOffset());
    // The variable's address stays on the stack while the body runs.
    emitPlain(Opcode::Push, {address});
    emitPlain(Opcode::Push, {lo});
    emitPlain(Opcode::Store);
    const auto loop = static_cast<int32_t>(program->currentAddress());
    if (stat->body) {
        stat->body->dispatch(*this);
    }
    emitPlain(Opcode::Load);
    // hi is negated in unsigned arithmetic, which wraps instead of overflowing when hi is INT_MIN,
    // and Plus wraps too.
    emitPlain(Opcode::Push, {static_cast<int32_t>(0u - static_cast<uint32_t>(hi))});
    emitPlain(Opcode::Plus);
    const uint32_t exit = emitJump(noSourceRange, Opcode::JumpIfZero);
    emitPlain(Opcode::Push, {address});
    emitPlain(Opcode::Push, {1});
    emitPlain(Opcode::Increment);
    program->currentAddress();
    emitPlain(Opcode::Jump, {loop});
    patchHere(exit);
    return 0;
}

// The destination address is pushed first. Double variables and arrays of doubles are filled from
// the double stack.
void Compiler::emitInitialisation(Symbol* entry, const expression_t& initialiser)
{
    const auto size = static_cast<int32_t>(entry->size);
    emit(initialiser, Opcode::Push, {static_cast<int32_t>(entry->absoluteOffset())});
    // Arrays of doubles go through the double stack too: their elements are doubles.
    if (entry->type.isKind(TYPE_DOUBLE) || isDoubleArray(entry->type)) {
        emitDouble(initialiser);
        emit(initialiser, Opcode::DoubleStoreN, {size});
    } else {
        emitValue(initialiser);
        // A non-bool initialiser for a bool cell is normalised by two Nots: 5 becomes 0, then 1,
        // and 0 stays 0.
        if (entry->type.isKind(TYPE_BOOL) && !initialiser.type().isKind(TYPE_BOOL)) {
            emit(initialiser, Opcode::Not);
            emit(initialiser, Opcode::Not);
        }
        emit(initialiser, Opcode::StoreN, {size});
    }
    // StoreN leaves the address behind (I: i x0 .. x(n-1) -> i); Pop clears it.
    emit(initialiser, Opcode::Pop);
}

// Bound symbols of the block's frame are initialised in frame order before any statement runs.
// Symbols that cannot be found or have no binding are skipped, and a null binding falls back to
// defaultInitialiser.
int32_t Compiler::onBlockStatement(BlockStatement* stat)
{
    if (!stat->frame.isNull()) {
        const uint32_t count = stat->frame.symbolCount();
        for (uint32_t i = 0; i < count; ++i) {
            Symbol* entry = currentSymbol->lookup(stat->frame.symbolAt(i));
            if (entry == nullptr || !entry->hasBinding) {
                continue;
            }
            emitInitialisation(entry, entry->binding.isNull() ? defaultInitialiser(entry) : entry->binding);
        }
    }
    for (const auto& statement : stat->statements) {
        if (statement) {
            statement->dispatch(*this);
        }
    }
    return 0;
}

// Without a value only Return is emitted. Otherwise Lid pushes the value held in the cell after
// the function's own cell, as the destination. A non-null entry from emitExpression means a block
// of entry->size cells copied with AssignN; otherwise a single Store. A clock-kind value counts as
// double only when it has two or more subexpressions and is not an access.
int32_t Compiler::onReturnStatement(ReturnStatement* stat)
{
    const expression_t& value = stat->value;
    if (value.isNull()) {
        emitPlain(Opcode::Return);
        return 0;
    }
    // The return cell follows the function's own cell.
    emit(value, Opcode::Lid, {static_cast<int32_t>(currentSymbol->absoluteOffset() + 1)});
    Symbol* entry = emitExpression(value);
    bool real;
    if (isClock(value)) {
        real = !(value.subCount() < 2 || isAccess(value));
    } else {
        real = isDouble(value) || isDifference(value) || isDoubleArray(value.type());
    }
    if (entry != nullptr) {
        emit(value, real ? Opcode::DoubleAssignN : Opcode::AssignN, {static_cast<int32_t>(entry->size)});
    } else {
        emit(value, real ? Opcode::DoubleStore : Opcode::Store);
    }
    emitPlain(Opcode::Return);
    return 0;
}

// The function's constant holds the current code address, and its global index becomes the
// function's offset; the "return" meta variable is added right after it. The first child is the
// result, and each later sibling gets cells under the function's name prefix. Siblings without a
// record are marked as parameters.
void Compiler::compileFunction(Symbol* function, bool dynamic)
{
    Variable* own = system->addConstant(static_cast<int32_t>(program->currentAddress()), dynamic);
    function->setAbsoluteOffset(static_cast<uint32_t>(own->globalIndex));
    system->addSystemMetaVariable("return", INT_MIN, INT_MAX, 0, dynamic);
    Symbol* result = function->firstChild.get();
    auto* record = static_cast<function_rec_t*>(function->record);
    IterationVariables iterations;
    if (record && record->body) {
        record->body->dispatch(iterations);
    }
    for (Symbol* entry = result ? result->nextSibling.get() : nullptr; entry; entry = entry->nextSibling.get()) {
        if (entry->record == nullptr) {
            entry->isParameter = 1;
        }
        if (iterations.symbols.count(entry->identifier) != 0) {
            // An iteration over an empty range never runs, so its variable needs no
            // cell; the range type would refuse one.
            const auto bounds = entry->type.rangeBounds();
            // For example, bounds 5..2 give the variable an index but size 0 and no cells.
            if (!bounds.first.isNull() && evaluateConstant(bounds.second) < evaluateConstant(bounds.first)) {
                entry->setAbsoluteOffset(static_cast<uint32_t>(nextVariableIndex(dynamic)));
                entry->size = 0;
                continue;
            }
        }
        createCells(function->name + ".", entry, dynamic);
    }
    {
        // The body compiles with the function as the current scope; the guard restores the old
        // scope when the block ends.
        ScopeGuard scope(currentSymbol, function);
        if (record && record->body) {
            record->body->dispatch(*this);
        }
    }
    // Only functions without a result or with a void result get a closing Return; others rely on
    // their return statements.
    if (result == nullptr || result->type.isKind(TYPE_VOID)) {
        emitPlain(Opcode::Return);
    }
}

// Halt ends a run at the expression's end. Read and write cells are gathered for the Program's
// expression record, and also for the compile-only listing when that switch is on.
ExpressionRef Compiler::compileProgramExpression(const expression_t& e)
{
    const uint32_t start = program->currentAddress();
    emitExpression(e);
    emit(e, Opcode::Halt);
    cell_set_t reads, writes;
    analyser->collectReads(e, reads);
    analyser->collectWrites(e, writes);
    if (compilerSwitches().compileOnly) {
        compileOnlyRecords().addExpression(static_cast<int32_t>(start), reads, writes, e.text(false));
    }
    const std::set<uint32_t> readSet(reads.begin(), reads.end());
    const std::set<uint32_t> writeSet(writes.begin(), writes.end());
    return program->makeExpression(start, readSet, writeSet);
}

// The count already held in process.dynamicExpressions is the number compiled so far. With 3 done
// and 5 given, only indices 3 and 4 are compiled; with equal counts nothing happens. Afterwards
// the scope is set to the process's parent, not to whatever scope was current before.
void Compiler::compileDynamicExpressions(Process& process, const std::vector<expression_t>& expressions)
{
    if (expressions.size() == process.dynamicExpressions.size()) {
        return;
    }
    enterScope(process.symbolEntry);
    for (size_t i = process.dynamicExpressions.size(); i < expressions.size(); ++i) {
        process.dynamicExpressions.push_back(compileProgramExpression(expressions[i]));
    }
    enterScope(process.symbolEntry->parent);
}
