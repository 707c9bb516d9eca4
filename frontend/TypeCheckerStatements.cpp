// Checks of function bodies and of query formulas.

#include "frontend/TypeChecker.h"

namespace Mavo {

namespace {

// Runs the visitor on a statement and yields 0 for a null one, so optional parts such as a missing
// else branch or loop body can be passed straight in.
int32_t visit(Statement* statement, StatementVisitor& visitor) { return statement ? statement->dispatch(visitor) : 0; }

// The kinds of a symbol that stands for a variable of a block (the walk's rule).
bool namesVariable(const identifier_t& symbol)
{
    const type_t type = symbol.type();
    // A symbol counts as a variable only if it has a type, is not a typedef and carries user data;
    // onBlockStatement casts that user data to variable_rec_t, so this test guards the cast.
    if (type == type_t() || type.kind() == TYPE_TYPEDEF || symbol.userData() == nullptr) {
        return false;
    }
    // Records are matched by the exact kind of the bare element, while the other kinds are matched
    // through isKind.
    const type_t element = type.bareElement();
    return element.isKind(TYPE_INT) || element.isKind(TYPE_DOUBLE) || element.isKind(TYPE_BOOL) ||
           element.isKind(TYPE_CLOCK) || element.isKind(TYPE_CHANNEL) || element.isKind(TYPE_SCALAR) ||
           element.kind() == TYPE_RECORD;
}

// Formulas whose operands are not path formulas of their own: statistical, control,
// refinement, simulation, sup/inf, scenario and MITL queries check their operands by
// their own rules.
bool exemptFromNesting(int32_t kind)
{
    // The bounded ranges rely on the order of the formula-kind constants, so any kind declared
    // between the bounds of a pair is exempted as well.
    return (kind >= SIMULATION_LE && kind <= REFINEMENT_GE) || (kind >= PROB_TEST_BOX && kind <= SIMULATE_FILTERED) ||
           (kind >= CONTROL && kind <= CONSISTENCY) || kind == IMPLEMENTATION_QUERY ||
           kind == SPECIFICATION_QUERY || (kind >= SUPREMUM && kind <= SCENARIO) || kind == MITL_FORMULA;
}

} // namespace

// ---- statements ----

int32_t TypeChecker::onEmptyStatement(EmptyStatement*) { return 0; }

int32_t TypeChecker::onExprStatement(ExprStatement* stat)
{
    // The expression may assign, so it goes through checkAssignmentExpression rather than
    // checkExpression; every statement handler here returns 0.
    checkAssignmentExpression(stat->expr);
    return 0;
}

int32_t TypeChecker::onAssertStatement(AssertStatement* stat)
{
    // The side-effect test runs only after the expression type-checks, so an ill-typed assertion
    // gets its type errors but no second error.
    if (!stat->expr.isNull() && checkExpression(stat->expr) && stat->expr.writesAnything()) {
        reportError(stat->expr, "$Assertion_must_be_side-effect_free");
    }
    return 0;
}

int32_t TypeChecker::onForStatement(ForStatement* stat)
{
    // Init and step may assign and are checked as assignments; the condition is checked only when
    // present, so a loop with an empty condition passes.
    checkAssignmentExpression(stat->init);
    if (!stat->cond.isNull() && checkExpression(stat->cond)) {
        checkCondition(stat->cond);
    }
    checkAssignmentExpression(stat->step);
    visit(stat->body.get(), *this);
    return 0;
}

int32_t TypeChecker::onIterationStatement(IterationStatement* stat)
{
    // A null symbol means no iteration variable was declared, and the body is still visited. An
    // int or scalar type that also has the range kind passes; one without it gets
    // "$Range_expected", and any other kind gets "$Scalar_set_or_integer_expected".
    if (!stat->symbol.isNull()) {
        const type_t type = stat->symbol.type();
        checkDeclaredType(type, false, false);
        if (type.isKind(TYPE_INT) || type.isKind(TYPE_SCALAR)) {
            if (!type.isKind(TYPE_RANGE)) {
                reportTypeError(type, "$Range_expected");
            }
        } else {
            reportTypeError(type, "$Scalar_set_or_integer_expected");
        }
    }
    visit(stat->body.get(), *this);
    return 0;
}

int32_t TypeChecker::onWhileStatement(WhileStatement* stat)
{
    if (!stat->cond.isNull() && checkExpression(stat->cond)) {
        checkCondition(stat->cond);
    }
    visit(stat->body.get(), *this);
    return 0;
}

int32_t TypeChecker::onDoWhileStatement(DoWhileStatement* stat)
{
    if (!stat->cond.isNull() && checkExpression(stat->cond)) {
        checkCondition(stat->cond);
    }
    visit(stat->body.get(), *this);
    return 0;
}

int32_t TypeChecker::onBlockStatement(BlockStatement* stat)
{
    // The frame's declarations are handled before any statement is visited, so initialisers are
    // already rewritten when the body is checked; a null frame gives a count of 0.
    const scope_t& frame = stat->frame;
    const uint32_t count = frame.isNull() ? 0 : frame.symbolCount();
    for (uint32_t i = 0; i < count; ++i) {
        const identifier_t symbol = frame.symbolAt(i);
        if (symbol.isNull()) {
            continue;
        }
        // Every non-null symbol has its declared type checked, including typedefs and others that
        // namesVariable rejects.
        checkDeclaredType(symbol.type(), false, false);
        if (!namesVariable(symbol)) {
            continue;
        }
        auto* variable = static_cast<variable_rec_t*>(symbol.userData());
        const expression_t init = variable->initialiser;
        // Locals are set when the function runs, so they need not be constant.
        if (init.isNull() || !checkExpression(init)) {
            continue;
        }
        // A side-effecting initialiser is reported and left as it is; otherwise it is replaced by
        // the result of checkInitialiser for the declared type.
        if (init.writesAnything()) {
            reportError(init, "$Initialiser_must_be_side-effect_free");
        } else {
            variable->initialiser = checkInitialiser(symbol.type(), init);
        }
    }
    for (const statement_ptr& statement : stat->statements) {
        visit(statement.get(), *this);
    }
    return 0;
}

int32_t TypeChecker::onIfStatement(IfStatement* stat)
{
    if (!stat->cond.isNull() && checkExpression(stat->cond)) {
        checkCondition(stat->cond);
    }
    visit(stat->thenBranch.get(), *this);
    visit(stat->elseBranch.get(), *this);
    return 0;
}

int32_t TypeChecker::onReturnStatement(ReturnStatement* stat)
{
    const expression_t value = stat->value;
    // An ill-typed value has been reported already.
    if (value.isNull() || !checkExpression(value) || currentFunction == nullptr ||
        currentFunction->symbol.isNull()) {
        return 0;
    }
    const type_t signature = currentFunction->symbol.type();
    // The value is checked against the first child of the function's type, in the same way as an
    // argument.
    if (signature != type_t() && signature.childCount() > 0) {
        checkArgument(signature.childType(0), value);
    }
    return 0;
}

// ---- query formulas ----

void TypeChecker::checkProperty(expression_t formula)
{
    // A formula that fails to type-check is not examined further, because its errors have already
    // been reported.
    if (formula.isNull() || !checkExpression(formula)) {
        return;
    }
    if (formula.writesAnything()) {
        reportError(formula, "$Property_must_be_side-effect_free");
    }
    const int32_t kind = formula.kind();
    // A CONSISTENCY formula of graph type is exempt only from the formula-shape test; the other
    // checks still apply to it.
    const bool consistencyGraph = kind == CONSISTENCY && formula.type().isKind(TYPE_TIGRAPH);
    if (!consistencyGraph && !fitsFormulaExpr(formula)) {
        reportError(formula, "$Property_must_be_a_valid_formula");
    }
    // For ordinary formulas, each direct operand must be a plain constraint. A path quantifier
    // under another one is reported once per offending operand.
    if (!exemptFromNesting(kind)) {
        const uint32_t count = operandCountOf(formula);
        for (uint32_t i = 0; i < count; ++i) {
            if (!fitsConstraintExpr(formula[i])) {
                reportError(formula[i], "$Nesting_of_path_quantifiers_is_not_allowed");
            }
        }
    }
    if (kind == CONTROL_WITH_PREFIX) {
        checkControlClockBounds(formula);
    }
    // MITL quantifiers are accepted only under a formula whose own kind is MITL_FORMULA.
    if (kind != MITL_FORMULA && containsMitlQuantifier(formula)) {
        reportError(formula, "MITL inside forall or exists in non-MITL property");
    }
}

void TypeChecker::checkControlClockBounds(const expression_t& e)
{
    // The walk is depth-first, so nested comparisons are reported before the comparison that
    // encloses them.
    if (e.isNull()) {
        return;
    }
    const uint32_t count = operandCountOf(e);
    for (uint32_t i = 0; i < count; ++i) {
        checkControlClockBounds(e[i]);
    }
    const int32_t kind = e.kind();
    // Only binary comparisons are examined, and the test relies on the comparison kinds lying
    // contiguously from LT to GT.
    if (kind < LT || kind > GT || count != 2) {
        return;
    }
    const expression_t& a = e[0];
    const expression_t& b = e[1];
    const bool clockValue = isClockExpr(a) && isIntegerLikeExpr(b);
    const bool valueClock = isIntegerLikeExpr(a) && isClockExpr(b);
    bool wrongStrictness = false;
    // Examples: x <= 5 (clock, value, LE) and 5 < x (value, clock, LT) are flagged, while x < 5
    // and 5 <= x pass. With == or != a clock on either side is flagged.
    switch (kind) {
    case LE:
    case GT:
        wrongStrictness = clockValue;
        break;
    case LT:
    case GE:
        wrongStrictness = valueClock;
        break;
    default: // == and !=
        wrongStrictness = clockValue || valueClock;
        break;
    }
    if (wrongStrictness) {
        reportError(e, "$Clock_lower_bound_must_be_weak_and_upper_bound_strict");
        // Returning here keeps one comparison from also being reported for clock differences.
        return;
    }
    if ((isClockExpr(a) && isClockExpr(b)) || (isDiffExpr(a) && isIntExpr(b)) || (isIntExpr(a) && isDiffExpr(b))) {
        reportError(e, "$Clock_differences_are_not_supported");
    }
}

bool TypeChecker::checkClockExpression(expression_t e)
{
    // Returns true only for a well-typed, side-effect-free clock expression. Each failure reports
    // exactly one error and returns false, so callers need not report again.
    if (!checkExpression(e)) {
        return false;
    }
    if (!isClockExpr(e)) {
        reportError(e, "$Clock_expected");
        return false;
    }
    if (e.writesAnything()) {
        reportError(e, "$Index_must_be_side-effect_free");
        return false;
    }
    return true;
}

} // namespace Mavo
