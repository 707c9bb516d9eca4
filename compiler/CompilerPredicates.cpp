// Runtime expressions from document expressions: predicates keep their clock structure
// as clock-expression objects, everything clock-free becomes one byte-code snippet.

#include <climits>
#include <set>
#include <string>

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "compiler/Compiler.h"
#include "compiler/CompilerSwitches.h"
#include "compiler/Program.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/ClockExpr.h"
#include "runtime/DynamicSumExpression.h"
#include "runtime/ForeachExpr.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

using namespace Mavo;

namespace {

// Copies the expression's source range onto a compiled result. A null result passes through
// unchanged.
ExpressionRef stamped(ExpressionRef result, const expression_t& e)
{
    if (result) {
        result->range = e.sourceRange();
    }
    return result;
}

// Casts each cell to unsigned for the runtime's index sets.
std::set<uint32_t> toIndexSet(const cell_set_t& cells)
{
    std::set<uint32_t> result;
    for (int32_t cell : cells) {
        result.insert(static_cast<uint32_t>(cell));
    }
    return result;
}

} // namespace

// deadlock is what a DEADLOCK node compiles to. A null reference forbids the node.
ExpressionRef Compiler::compilePredicate(const expression_t& e, const ExpressionRef& deadlock)
{
    return stamped(buildPredicate(e, deadlock), e);
}

// Integer-like sub-expressions end the recursion as byte code. Everything else keeps its clock
// structure as expression objects.
ExpressionRef Compiler::buildPredicate(const expression_t& e, const ExpressionRef& deadlock)
{
    if (e.type().isIntegerLike()) {
        return compileIntExpression(e);
    }
    switch (e.kind()) {
    case AND: {
        // The second operand first: code addresses follow this order.
        const ExpressionRef right = buildPredicate(e[1], deadlock);
        const ExpressionRef left = buildPredicate(e[0], deadlock);
        return makeClockConjunction(left, right);
    }
    // Unlike AND, OR builds the left operand first.
    case OR: {
        const ExpressionRef left = buildPredicate(e[0], deadlock);
        const ExpressionRef right = buildPredicate(e[1], deadlock);
        return ExpressionRef(new OrExpr(left, right));
    }
    case LT:
    case LE:
    case EQ:
    case NEQ:
    case GE:
    case GT:
        return stamped(compileConstraint(e), e);
    case NOT:
        return buildPredicate(e[0], deadlock)->negate();
    // Quantifiers are unrolled over the bound's constant range, substituting each value for the
    // bound symbol. An empty range gives 1 for FORALL and 0 for EXISTS and SUM. For the range
    // 0..2, FORALL yields ((b0 and b1) and b2), EXISTS builds the same shape with or, and SUM adds
    // one term per value.
    case FORALL:
    case EXISTS:
    case SUM: {
        const identifier_t bound = e[0].designatedSymbol();
        const auto bounds = bound.type().rangeBounds();
        const int32_t lower = evaluateConstant(bounds.first);
        const int32_t upper = evaluateConstant(bounds.second);
        if (lower > upper) {
            return makeConstantExpression(e.kind() == FORALL ? 1 : 0);
        }
        const expression_t& body = e[1];
        // Widened so that an upper bound of INT_MAX ends the loop.
        if (e.kind() == SUM) {
            base::ObjectRef<SumExpr> sum(new SumExpr());
            for (int64_t v = lower; v <= upper; ++v) {
                sum->addTerm(buildPredicate(replaceSymbolByInt(body, bound, static_cast<int32_t>(v)), deadlock));
            }
            return ExpressionRef(sum.get());
        }
        ExpressionRef result = buildPredicate(replaceSymbolByInt(body, bound, lower), deadlock);
        for (int64_t v = static_cast<int64_t>(lower) + 1; v <= upper; ++v) {
            const ExpressionRef next = buildPredicate(replaceSymbolByInt(body, bound, static_cast<int32_t>(v)), deadlock);
            result = e.kind() == FORALL ? makeClockConjunction(result, next) : ExpressionRef(new OrExpr(result, next));
        }
        return result;
    }
    case DEADLOCK:
        if (!deadlock) {
            // Invariants, guards and MITL atoms have no deadlock predicate to stand in.
            const source_range_t r = e.sourceRange();
            throw CompileError("$Cannot_build_expression", r.start, r.end);
        }
        return deadlock;
    default:
        throw Bug("Operation " + std::to_string(e.kind()) + " not supported.");
    }
}

ExpressionRef Compiler::compileExpression(const expression_t& e, bool doubleResult)
{
    return stamped(buildExpression(e, doubleResult), e);
}

// Same as compileExpression with an integer result.
ExpressionRef Compiler::compileIntExpression(const expression_t& e)
{
    return stamped(buildExpression(e, false), e);
}

// Dynamic foreach and sum get a fresh loop variable ranging from -1 to INT_MAX: a system meta
// variable for foreach and a state variable for sum. The variable is bound by name together with
// its template before the body is compiled. An unknown template is a Bug.
ExpressionRef Compiler::buildExpression(const expression_t& e, bool doubleResult)
{
    const uint32_t start = program->currentAddress();
    if (e.kind() == FOREACH_DYNAMIC || e.kind() == SUM_DYNAMIC) {
        const bool foreach = e.kind() == FOREACH_DYNAMIC;
        Variable* variable = foreach ? static_cast<Variable*>(system->addSystemMetaVariable("FOREACH", -1, INT_MAX, -1, true))
                                     : static_cast<Variable*>(system->addStateVariable("SUM", -1, INT_MAX, -1, true));
        template_rec_t* t = document->findDynamicTemplate(e[1].designatedSymbol().name());
        if (t == nullptr) {
            throw Bug("temp should not be nullptr at this time");
        }
        const std::string name = e[0].designatedSymbol().name();
        dynamicLoopVariables[name] = variable;
        dynamicLoopTemplates[name] = t;
        const expression_t& body = e[2];
        if (foreach) {
            // The binding stays: later references through the name still need it.
            ExpressionRef built;
            // A body that fits a guard is wrapped as a predicate; any other body becomes
            // double-valued code.
            if (body.type().fitsGuard()) {
                built = ExpressionRef(new ValueClockExpr(compilePredicate(body, ExpressionRef())));
            } else {
                built = stamped(buildExpression(body, true), body);
            }
            return ExpressionRef(new ForeachExpr(body.text(false), variable, t->dynamicIndex, built));
        }
        // Unlike foreach, a dynamic sum always wraps its body as a predicate and removes the
        // name's binding once done.
        const ExpressionRef wrapped(new ValueClockExpr(compilePredicate(body, ExpressionRef())));
        ExpressionRef result(new DynamicSumExpression(t, wrapped, variable));
        result->timeDependent = true;
        dynamicLoopVariables.erase(name);
        dynamicLoopTemplates.erase(name);
        return result;
    }

    // All other expressions become code starting at start. The double form ends with DoubleRet,
    // and both forms end with Halt.
    if (doubleResult) {
        emitDouble(e, true);
        emit(e, Opcode::DoubleRet);
    } else {
        emitValue(e);
    }
    emit(e, Opcode::Halt);

    // The read cells include every cell an index in the expression may reach, not just those read
    // directly.
    cell_set_t reads, writes;
    analyser->collectReads(e, reads);
    possible_index_set_t possible;
    analyser->collectPossibleIndex(e, possible);
    ExpressionAnalyser::addCells(possible, reads);
    analyser->collectWrites(e, writes);
    if (compilerSwitches().compileOnly) {
        compileOnlyRecords().addExpression(static_cast<int32_t>(start), reads, writes, e.text(false));
    }
    ExpressionRef result = program->makeExpression(start, toIndexSet(reads), toIndexSet(writes));
    if (e.type().isKind(TYPE_DYNAMIC_SUM)) {
        result->timeDependent = true;
    }
    return result;
}

namespace {

// Compiles e as an integer expression and pairs it with the clock indices among the cells e may
// index. Shared by the supremum and infimum forms.
template <typename Bound>
ExpressionRef clockBound(Compiler& compiler, const expression_t& e)
{
    possible_index_set_t possible;
    compiler.analyser->collectPossibleIndex(e, possible);
    cell_set_t cells;
    ExpressionAnalyser::addCells(possible, cells);
    const ExpressionRef clock = compiler.compileIntExpression(e);
    return ExpressionRef(new Bound(clock, compiler.system->clockIndicesOf(toIndexSet(cells))));
}

} // namespace

ExpressionRef Compiler::compileClockSup(const expression_t& e) { return clockBound<ClockSupExpr>(*this, e); }

ExpressionRef Compiler::compileClockInf(const expression_t& e) { return clockBound<ClockInfExpr>(*this, e); }

// Processes measures in list order. Each measure's value and, if present, its guard are compiled
// as integer code and appended. An absent guard stays a null reference.
void Compiler::compileProgressMeasures(const std::list<progress_rec_t>& measures)
{
    for (const progress_rec_t& measure : measures) {
        ExpressionRef guard;
        if (!measure.guard.isNull()) {
            guard = stamped(buildExpression(measure.guard, false), measure.guard);
        }
        const ExpressionRef value = stamped(buildExpression(measure.measure, false), measure.measure);
        system->progressMeasures.emplace_back(guard, value);
    }
}
