// Clock comparisons brought into the one form the runtime clock expressions evaluate:
// x_i - x_j < c or x_i - x_j <= c, with i, j and c computed by byte-code snippets.

#include <cstdint>
#include <set>

#include "base/Exceptions.h"
#include "compiler/ClockDifference.h"
#include "compiler/CompileError.h"
#include "compiler/Compiler.h"
#include "compiler/Program.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/ClockExpr.h"
#include "runtime/Constraint.h"
#include "runtime/Location.h"
#include "runtime/System.h"

using namespace Mavo;

namespace {

// Bounds beyond this leave no room for the strictness bit and for infinity.
constexpr int64_t boundLimit = 1073741822;

// The clock of one side of the difference: its index snippet, the clocks it can denote
// and, through reads, what the snippet reads.
struct ClockSide {
    ExpressionRef index;
    std::set<uint32_t> candidates;
};

} // namespace

ExpressionRef Compiler::compileConstraint(const expression_t& e)
{
    const source_range_t position = e.sourceRange();
    switch (e.kind()) {
    case LT:
    case LE:
    case GE:
    case GT:
        break;
    case NEQ: {
        const type_t type = e.type();
        const expression_t rewritten = expression_t::makeBinary(
            OR, expression_t::makeBinary(LT, e[0], e[1], position, type),
            expression_t::makeBinary(GT, e[0], e[1], position, type), position, type);
        return compilePredicate(rewritten, ExpressionRef());
    }
    case EQ: {
        const type_t type = e.type();
        if (type.isKind(TYPE_INVARIANT_WITH_RATE)) {
            if (!type.isKind(TYPE_COST)) {
                const bool rateLeft = e[0].type().isKind(TYPE_RATE);
                const expression_t rateForm = rateLeft ? e[0] : e[1];
                const expression_t value = rateLeft ? e[1] : e[0];
                const bool notConstant = !value.type().isIntegerLike() && !value.type().isKind(TYPE_CONST);
                const ExpressionRef rate = compileExpression(value, true);
                const ExpressionRef clock = compileIntExpression(rateForm[0]);
                if (currentLocation == nullptr) {
                    throw Bug("Rate equation outside an invariant");
                }
                currentLocation->addRate(clock, rate, notConstant ? 1 : 0);
                if (notConstant) {
                    system->floatInvariants = true;
                }
            }
            // Within the invariant the equation itself counts as true.
            return makeConstantExpression(1);
        }
        const expression_t rewritten = expression_t::makeBinary(
            AND, expression_t::makeBinary(LE, e[0], e[1], position, type),
            expression_t::makeBinary(GE, e[0], e[1], position, type), position, type);
        return compilePredicate(rewritten, ExpressionRef());
    }
    default:
        throw Bug("Cannot normalise constraint of this kind");
    }

    ClockDifference difference;
    difference.addTerm(e[0], true);
    difference.addTerm(e[1], false);
    if (e.kind() == GE || e.kind() == GT) {
        std::swap(difference.plus, difference.minus);
        if (!difference.bound.isNull()) {
            difference.bound = expression_t::makeUnary(UNARY_MINUS, difference.bound,
                                                       source_range_t::unpositioned(), difference.bound.type());
        }
    }

    std::set<uint32_t> reads;
    auto side = [&](const expression_t& term) {
        ClockSide result;
        if (term.isNull()) {
            result.index = makeConstantExpression(0);
            return result;
        }
        possible_index_set_t possible;
        analyser->collectPossibleIndex(term, possible);
        cell_set_t cells;
        ExpressionAnalyser::addCells(possible, cells);
        cell_set_t termReads;
        analyser->collectReads(term, termReads);
        for (int32_t cell : cells) {
            result.candidates.insert(static_cast<uint32_t>(cell));
            reads.insert(static_cast<uint32_t>(cell));
        }
        for (int32_t cell : termReads) {
            reads.insert(static_cast<uint32_t>(cell));
        }
        result.index = compileIntExpression(term);
        return result;
    };
    // Emission order i, j, bound: code addresses and listings follow from it.
    const ClockSide i = side(difference.plus);
    const ClockSide j = side(difference.minus);
    const bool strict = e.kind() == LT || e.kind() == GT;

    ExpressionRef bound;
    std::pair<int32_t, int32_t> interval{0, 0};
    if (difference.bound.isNull()) {
        bound = makeConstantExpression(0);
    } else if (difference.bound.type().isKind(TYPE_DOUBLE)) {
        const ExpressionRef real = compileExpression(difference.bound, true);
        return ExpressionRef(new DoubleClockExpr(i.index, j.index, real, strict, false));
    } else {
        bound = compileIntExpression(difference.bound);
        const bounds_t range = analyser->getRange(difference.bound);
        if (static_cast<int64_t>(range.lower) < -boundLimit || static_cast<int64_t>(range.upper) > boundLimit) {
            throw CompileError("$Out_of_range_clock_constraint", position.start, position.end);
        }
        interval = {range.lower, range.upper};
        // A bound that is a lone variable reads it too, though the read set of a name
        // alone is empty: count what it may designate, as expression snippets do.
        cell_set_t boundReads;
        analyser->collectReads(difference.bound, boundReads);
        possible_index_set_t designated;
        analyser->collectPossibleIndex(difference.bound, designated);
        ExpressionAnalyser::addCells(designated, boundReads);
        for (int32_t cell : boundReads) {
            reads.insert(static_cast<uint32_t>(cell));
        }
    }
    const Constraint constraint(i.index, j.index, bound, strict, system->clockIndicesOf(i.candidates),
                                system->clockIndicesOf(j.candidates), interval, reads);
    return ExpressionRef(new ClockExpr(constraint));
}
