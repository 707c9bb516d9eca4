// The typing rules of expressions. Operands are checked first; a node with an
// ill-typed operand is left alone, so every ill-typed part is reported once.

#include "frontend/TypeChecker.h"

namespace Mavo {

namespace {

type_t basic(node_kind_t kind) { return type_t::makeBasic(kind); }

// Null-safe kind test: a null expression has no type and answers false, so a rule can test an
// operand without first checking that it is present.
bool typed(const expression_t& e, node_kind_t kind) { return !e.isNull() && e.type().isKind(kind); }

// Builtin functions by the argument classes they take and the type they give.
enum class builtin_t { intOfInteger, doubleOfNumbers, intOfNumber, ldexp, boolOfNumber };

// Maps a builtin kind to the arguments it takes and the type it gives. Any kind not listed falls
// to doubleOfNumbers, so a builtin not named here takes numbers and gives a double. For example,
// LDEXP_F takes a number and then an integer, and ISNAN_F takes a number and gives a bool.
builtin_t builtinClass(int32_t kind)
{
    switch (kind) {
    case ABS_F:
    case FPCLASSIFY_F:
        return builtin_t::intOfInteger;
    case FINT_F:
    case ILOGB_F:
        return builtin_t::intOfNumber;
    case LDEXP_F:
        return builtin_t::ldexp;
    case ISFINITE_F:
    case ISINF_F:
    case ISNAN_F:
    case ISNORMAL_F:
    case SIGNBIT_F:
    case ISUNORDERED_F:
        return builtin_t::boolOfNumber;
    default:
        return builtin_t::doubleOfNumbers;
    }
}

// Assumes the comparison kinds from LT to GT are contiguous. The EQ and NEQ branches of
// ruleComparison are reached only through this test, so those kinds must lie in this range.
bool isComparisonKind(int32_t kind) { return kind >= LT && kind <= GT; }

} // namespace

// Checks bottom-up: every operand is checked before its parent's rule runs. A null expression
// counts as well typed, which lets callers pass optional parts such as a missing guard or update.
bool TypeChecker::checkExpression(expression_t e)
{
    if (e.isNull()) {
        return true;
    }
    // Bounded by what the node holds, so indexing e[i] below stays within the node's operands.
    const uint32_t count = operandCountOf(e);
    bool operandsFine = true;
    // Does not stop at the first failing operand, so each ill-typed sibling reports its own
    // problem.
    for (uint32_t i = 0; i < count; ++i) {
        if (!checkExpression(e[i])) {
            operandsFine = false;
        }
    }
    // The parent's rule is skipped and false is passed upward. Containing expressions therefore
    // stay silent and each problem is reported once.
    if (!operandsFine) {
        return false;
    }
    type_t result;
    if (!applyRule(e, result)) {
        return false;
    }
    // An empty result means the kind has no typing rule, or its rule chose not to retype the node.
    // The type assigned when the node was built is kept.
    if (result != type_t()) {
        e.assignType(result);
    }
    return true;
}

// Answers false when the expression failed; result stays empty for a kind without a
// rule, which keeps its type.
bool TypeChecker::applyRule(expression_t& e, type_t& result)
{
    // Each branch either hands off to a rule that sets matched, or returns at once. A direct
    // return skips the generic "$Type_error" report at the end of this method.
    const int32_t kind = e.kind();
    bool reported = false;
    bool matched = false;
    // AND, OR and XOR lie within the arithmetic range up to MAXIMUM. They are excluded here so
    // that they reach ruleLogic and not ruleArithmetic.
    if (kind <= MAXIMUM && kind != AND && kind != OR && kind != XOR) {
        matched = ruleArithmetic(e, result);
    } else if (kind == AND || kind == OR || kind == XOR || kind == NOT) {
        matched = ruleLogic(e, result);
    } else if (isComparisonKind(kind)) {
        matched = ruleComparison(e, result);
    } else if (kind == UNARY_MINUS) {
        matched = ruleArithmetic(e, result);
    } else if (kind == RATE) {
        // A rate may be taken only of a cost or a clock. Any other operand, or a wrong operand
        // count, ends in the generic type error.
        if (operandCountOf(e) == 1 && (isCostExpr(e[0]) || isClockExpr(e[0]))) {
            result = basic(TYPE_RATE);
            matched = true;
        }
    } else if (kind == FRACTION) {
        if (operandCountOf(e) == 2 && isIntegerLikeExpr(e[0]) && isIntegerLikeExpr(e[1])) {
            result = basic(TYPE_FRACTION);
            matched = true;
        }
    } else if (isAssignmentKind(kind) || (kind >= POST_INCREMENT && kind <= PRE_DECREMENT)) {
        matched = ruleAssignment(e, result, reported);
    } else if (kind == ARRAY_ELEMENT) {
        if (operandCountOf(e) != 2) {
            // A malformed element node is left untyped here without a report.
            return true;
        }
        const expression_t& array = e[0];
        const expression_t& index = e[1];
        if (!typed(array, TYPE_ARRAY)) {
            reportError(array, "$Array_expected");
            return false;
        }
        // The array's index type is either an integer range or a scalar set. It decides which
        // index is acceptable: any integer-like index for an integer range, and only an index of
        // the same scalar set for a scalar set.
        const type_t size = array.type().arrayIndexType();
        if (size.isKind(TYPE_INT) && isIntegerLikeExpr(index)) {
            // fine
        } else if (size.isKind(TYPE_SCALAR) && typed(index, TYPE_SCALAR)) {
            if (!isSameScalarType(index.type(), size)) {
                reportError(index, "$Incompatible_type");
                return false;
            }
        } else {
            // Reported, yet the element is typed and its parents are checked on.
            reportError(index, "$Incompatible_type");
        }
        // Reached both when the index fits and after the reported mismatch in the else branch
        // above. The element type is taken from the array either way.
        result = array.type().elementType();
        return true;
    } else if (kind == INLINE_IF) {
        if (operandCountOf(e) != 3) {
            return true;
        }
        if (!isIntegerLikeExpr(e[0])) {
            reportError(e, "$First_argument_of_inline_if_must_be_an_integer");
            return false;
        }
        // Both branches must be compatible. The node then takes the type of the then-branch, e[1].
        if (!inlineIfCompatible(e[1].type(), e[2].type())) {
            reportError(e, "$Incompatible_arguments_to_inline_if");
            return false;
        }
        result = e[1].type();
        return true;
    } else if (kind == COMMA) {
        if (operandCountOf(e) != 2) {
            return true;
        }
        for (uint32_t i = 0; i < 2; ++i) {
            // Each side must be a value or void. A comma therefore cannot join clock constraints
            // or formulas.
            if (!isValueType(e[i].type()) && !isVoidExpr(e[i])) {
                reportError(e[i], "$Incompatible_type_for_comma_expression");
                return false;
            }
        }
        // The left operand's value is discarded, so only its effect matters. It is warned about
        // when it appears to have none.
        warnIfNoEffect(e[0]);
        result = e[1].type();
        return true;
    } else if (kind == FUNCALL) {
        const uint32_t count = operandCountOf(e);
        if (count == 0) {
            return true;
        }
        // A callee that is not typed as a function is passed over silently, and the call keeps its
        // built type.
        const type_t signature = e[0].type();
        if (!signature.isKind(TYPE_FUNCTION)) {
            return true;
        }
        bool fine = true;
        const type_t function = signature.bare();
        // Argument j is matched with child type j of the bare signature. The loop stops at
        // whichever runs out first, so surplus arguments or parameters are not examined here.
        for (uint32_t j = 1; j < function.childCount() && j < count; ++j) {
            if (!checkArgument(function.childType(j), e[j])) {
                fine = false;
            }
        }
        // No result is set, so the call keeps the type it was built with. A failure skips the
        // generic report; the argument problems go through checkArgument.
        return fine;
    } else if (kind == FORALL || kind == EXISTS || kind == SUM) {
        matched = ruleQuantifier(e, result);
    } else if (isBuiltinKind(kind)) {
        matched = ruleBuiltin(e, result, reported);
    } else if (kind >= SPAWN && kind <= SUM_DYNAMIC) {
        matched = ruleDynamic(e, result, reported);
    } else if ((kind >= EF && kind <= PMAX) || (kind >= PROB_TEST_BOX && kind <= SIMULATE_FILTERED) ||
               (kind >= CONTROL && kind <= BOUNDED_CONTROL) || kind == SUPREMUM || kind == INFIMUM ||
               kind == SCENARIO || kind == SCENARIO_LEADS_TO || (kind >= MITL_FORMULA && kind <= MITL_ATOM)) {
        matched = ruleQuery(e, result, reported);
    } else if ((kind >= SIMULATION_LE && kind <= BACKSLASH) || (kind >= CONSISTENCY && kind <= SUM_LIST)) {
        matched = ruleRefinement(e, result, reported);
    } else {
        // Identifiers, constants, lists, members, synchronisations and the other kinds
        // without a rule keep the type they were built with.
        return true;
    }
    // A rule that matched has set result. A rule that failed has either reported its own error, as
    // flagged by reported, or gets the generic "$Type_error" here.
    if (matched) {
        return true;
    }
    if (!reported) {
        reportError(e, "$Type_error");
    }
    // Clears anything a failing rule may have stored, so checkExpression assigns nothing.
    result = type_t();
    return false;
}

// The order of tests matters. Two integer-like operands always give int, so 2 + 3 is int. Clock
// and difference forms come next, and any other pair of numeric values gives double.
bool TypeChecker::ruleArithmetic(const expression_t& e, type_t& result)
{
    const int32_t kind = e.kind();
    if (kind == UNARY_MINUS) {
        if (operandCountOf(e) != 1) {
            return false;
        }
        if (isIntegerLikeExpr(e[0])) {
            result = basic(TYPE_INT);
            return true;
        }
        if (isNumericValueExpr(e[0])) {
            result = basic(TYPE_DOUBLE);
            return true;
        }
        return false;
    }
    if (operandCountOf(e) != 2) {
        return false;
    }
    const expression_t& a = e[0];
    const expression_t& b = e[1];
    if (isIntegerLikeExpr(a) && isIntegerLikeExpr(b)) {
        result = basic(TYPE_INT);
        return true;
    }
    // The operators from MOD to BIT_RSHIFT accept only the integer pair handled above.
    if (kind >= MOD && kind <= BIT_RSHIFT) {
        return false;
    }
    if (kind == PLUS) {
        // Clock plus integer gives a clock in either order. For example, x + 3 with x a clock is
        // typed clock.
        if ((isIntExpr(a) && isClockExpr(b)) || (isClockExpr(a) && isIntExpr(b))) {
            result = basic(TYPE_CLOCK);
            return true;
        }
        if ((isDiffExpr(a) && isIntExpr(b)) || (isIntExpr(a) && isDiffExpr(b))) {
            result = basic(TYPE_DIFF);
            return true;
        }
    } else if (kind == MINUS) {
        // Clock minus integer stays a clock only in that order. Clock minus clock gives a
        // difference, so x - y is typed diff.
        if (isClockExpr(a) && isIntExpr(b)) {
            result = basic(TYPE_CLOCK);
            return true;
        }
        if ((isDiffExpr(a) && isIntExpr(b)) || (isIntExpr(a) && isDiffExpr(b)) || (isClockExpr(a) && isClockExpr(b))) {
            result = basic(TYPE_DIFF);
            return true;
        }
    }
    if (isNumericValueExpr(a) && isNumericValueExpr(b)) {
        result = basic(TYPE_DOUBLE);
        return true;
    }
    return false;
}

// NOT gives a bool for an integer-like operand, and a constraint for one that fits a constraint.
bool TypeChecker::ruleLogic(const expression_t& e, type_t& result)
{
    const int32_t kind = e.kind();
    if (kind == NOT) {
        if (operandCountOf(e) != 1) {
            return false;
        }
        if (isIntegerLikeExpr(e[0])) {
            result = basic(TYPE_BOOL);
            return true;
        }
        if (fitsConstraintExpr(e[0])) {
            result = basic(TYPE_CONSTRAINT);
            return true;
        }
        return false;
    }
    if (operandCountOf(e) != 2) {
        return false;
    }
    const expression_t& a = e[0];
    const expression_t& b = e[1];
    // Two integer-like operands always give a bool, which is the only outcome for XOR.
    if (isIntegerLikeExpr(a) && isIntegerLikeExpr(b)) {
        result = basic(TYPE_BOOL);
        return true;
    }
    if (kind == AND) {
        const struct {
            bool (*fits)(const expression_t&);
            node_kind_t type;
        } ladder[] = {{fitsInvariantExpr, TYPE_INVARIANT},
                      {fitsInvariantWithRateExpr, TYPE_INVARIANT_WITH_RATE},
                      {fitsGuardExpr, TYPE_GUARD},
                      {fitsConstraintExpr, TYPE_CONSTRAINT},
                      {fitsFormulaExpr, TYPE_FORMULA}};
        // The ladder runs from the narrowest class to the widest. The first class that both
        // operands fit becomes the type of the conjunction, so two parts that fit an invariant
        // give an invariant rather than a guard.
        for (const auto& step : ladder) {
            if (step.fits(a) && step.fits(b)) {
                result = basic(step.type);
                return true;
            }
        }
        return false;
    }
    if (kind == OR) {
        // A disjunction keeps a clock condition only beside a plain boolean.
        const struct {
            bool (*fits)(const expression_t&);
            node_kind_t type;
        } ladder[] = {{fitsInvariantExpr, TYPE_INVARIANT},
                      {fitsInvariantWithRateExpr, TYPE_INVARIANT_WITH_RATE},
                      {fitsGuardExpr, TYPE_GUARD}};
        for (const auto& step : ladder) {
            // One side must be a plain integer-like value. For example, when x < 5 fits an
            // invariant and b is an integer, x < 5 || b is typed invariant.
            if ((isIntegerLikeExpr(a) && step.fits(b)) || (step.fits(a) && isIntegerLikeExpr(b))) {
                result = basic(step.type);
                return true;
            }
        }
        // When both sides carry clock conditions, the disjunction can only be a constraint.
        if (fitsConstraintExpr(a) && fitsConstraintExpr(b)) {
            result = basic(TYPE_CONSTRAINT);
            return true;
        }
    }
    return false;
}

bool TypeChecker::ruleComparison(const expression_t& e, type_t& result)
{
    if (operandCountOf(e) != 2) {
        return false;
    }
    const int32_t kind = e.kind();
    const expression_t& a = e[0];
    const expression_t& b = e[1];
    // The clock forms of an equality: clock with clock or with an int, or a difference with an
    // int. Double bounds are not included here.
    const bool clockForm = (isClockExpr(a) && isClockExpr(b)) || (isClockExpr(a) && isIntExpr(b)) ||
                           (isIntExpr(a) && isClockExpr(b)) || (isDiffExpr(a) && isIntExpr(b)) ||
                           (isIntExpr(a) && isDiffExpr(b));
    const bool bothNumeric = isNumericValueExpr(a) && isNumericValueExpr(b);
    if (kind == EQ) {
        // For EQ the clock form is tested before general equality, so x == 5 with x a clock gives
        // a guard. A rate equated to a number gives an invariant with rate.
        if (clockForm) {
            result = basic(TYPE_GUARD);
        } else if (comparableForEquality(a.type(), b.type())) {
            result = basic(TYPE_BOOL);
        } else if ((typed(a, TYPE_RATE) && isNumericValueExpr(b)) || (isNumericValueExpr(a) && typed(b, TYPE_RATE))) {
            result = basic(TYPE_INVARIANT_WITH_RATE);
        } else if (bothNumeric) {
            result = basic(TYPE_BOOL);
        } else {
            return false;
        }
        return true;
    }
    if (kind == NEQ) {
        // For NEQ, general equality comes first, and a clock form that is not comparable becomes a
        // constraint.
        if (comparableForEquality(a.type(), b.type())) {
            result = basic(TYPE_BOOL);
        } else if (clockForm) {
            result = basic(TYPE_CONSTRAINT);
        } else if (bothNumeric) {
            result = basic(TYPE_BOOL);
        } else {
            return false;
        }
        return true;
    }
    // The remaining relational kinds: an integer pair gives a bool. A clock or difference against
    // a clock or any number gives an invariant, so x <= 3.5 is typed invariant.
    if (isIntegerLikeExpr(a) && isIntegerLikeExpr(b)) {
        result = basic(TYPE_BOOL);
    } else if ((isClockExpr(a) && isClockExpr(b)) || (isClockExpr(a) && isNumberExpr(b)) ||
               (isNumberExpr(a) && isClockExpr(b)) || (isDiffExpr(a) && isNumberExpr(b)) ||
               (isNumberExpr(a) && isDiffExpr(b))) {
        result = basic(TYPE_INVARIANT);
    } else if (bothNumeric) {
        result = basic(TYPE_BOOL);
    } else {
        return false;
    }
    return true;
}

bool TypeChecker::ruleAssignment(const expression_t& e, type_t& result, bool& reported)
{
    const int32_t kind = e.kind();
    const uint32_t count = operandCountOf(e);
    if (count == 0) {
        return false;
    }
    const expression_t& a = e[0];
    // Set at the start because every failure below reports its own error. It is reset only for a
    // wrong operand count, which leaves the generic report to applyRule.
    reported = true;
    if (kind >= POST_INCREMENT && kind <= PRE_DECREMENT) {
        // For increments the lvalue test comes before the type test. A constant operand therefore
        // reports only "$Left_hand_side_value_expected".
        if (!isModifiableLvalue(a)) {
            reportError(a, "$Left_hand_side_value_expected");
            return false;
        }
        if (!isIntExpr(a)) {
            reportError(e, "$Integer_expected");
            return false;
        }
        result = basic(TYPE_INT);
        return true;
    }
    if (count != 2) {
        reported = false;
        return false;
    }
    const expression_t& b = e[1];
    if (kind == ASSIGN) {
        // The type test comes first here. A mismatched assignment to a non-lvalue therefore
        // reports only the type mismatch.
        if (!assignable(a.type(), b.type(), false)) {
            reportError(e, "$Incompatible_types");
            return false;
        }
        if (!isModifiableLvalue(a)) {
            reportError(a, "$Left_hand_side_value_expected");
            return false;
        }
    } else if (kind == ASSIGN_PLUS) {
        // Both problems are reported, and the update is still typed and passes.
        if ((isIntExpr(a) || isCostExpr(a)) && isIntegerLikeExpr(b)) {
            if (!isModifiableLvalue(a)) {
                reportError(a, "$Left_hand_side_value_expected");
            }
        } else {
            reportError(e, "$Increment_operator_can_only_be_used_for_integers_and_cost_variables");
        }
    } else {
        // The other compound operators require integer-like values on both sides.
        if (!isIntegerLikeExpr(a) || !isIntegerLikeExpr(b)) {
            reportError(e, "$Non-integer_types_must_use_regular_assignment_operator");
            return false;
        }
        if (!isModifiableLvalue(a)) {
            reportError(a, "$Left_hand_side_value_expected");
            return false;
        }
    }
    // An assignment takes the type of its left side.
    result = a.type();
    return true;
}

bool TypeChecker::ruleQuantifier(const expression_t& e, type_t& result)
{
    if (operandCountOf(e) != 2) {
        return false;
    }
    const expression_t& variable = e[0];
    const expression_t& body = e[1];
    // A bound variable is typed through its symbol. Its declared type is checked like any
    // declaration.
    const type_t variableType = variable.symbol().isNull() ? variable.type() : variable.symbol().type();
    checkDeclaredType(variableType, false, false);
    const int32_t kind = e.kind();
    // SUM gives int over an integer body and double over another numeric one. The quantifiers give
    // bool over an integer-like body.
    if (kind == SUM) {
        if (isIntegerLikeExpr(body)) {
            result = basic(TYPE_INT);
        } else if (isNumericValueExpr(body)) {
            result = basic(TYPE_DOUBLE);
        } else {
            reportError(body, "$Number_expected");
            return false;
        }
    } else if (isIntegerLikeExpr(body)) {
        result = basic(TYPE_BOOL);
    } else if (kind == FORALL && fitsInvariantExpr(body)) {
        result = basic(TYPE_INVARIANT);
    } else if (kind == FORALL && fitsInvariantWithRateExpr(body)) {
        result = basic(TYPE_INVARIANT_WITH_RATE);
    } else if (kind == FORALL && fitsGuardExpr(body)) {
        result = basic(TYPE_GUARD);
    } else if (fitsConstraintExpr(body)) {
        result = basic(TYPE_CONSTRAINT);
    } else {
        reportError(body, "$Boolean_expected");
        return false;
    }
    // A body with side effects is reported, yet the quantifier keeps its type and passes.
    if (body.writesAnything()) {
        reportError(body, "$Expression_must_be_side-effect_free");
    }
    return true;
}

bool TypeChecker::ruleBuiltin(const expression_t& e, type_t& result, bool& reported)
{
    const int32_t kind = e.kind();
    const uint32_t count = operandCountOf(e);
    const builtin_t form = builtinClass(kind);
    // The last argument is looked at first; the first one that fails is reported.
    for (uint32_t i = count; i-- > 0;) {
        const expression_t& argument = e[i];
        // Only the second argument of ldexp is an integer. For ldexp(2.0, 3), index 1 is checked
        // first as an integer and index 0 then as a number. The number of arguments is not checked
        // here.
        bool integer = form == builtin_t::intOfInteger || (form == builtin_t::ldexp && i == 1);
        if (integer) {
            if (!isIntegerLikeExpr(argument)) {
                reportError(argument, "$Integer_expected");
                reported = true;
                return false;
            }
        } else if (!isNumericValueExpr(argument)) {
            reportError(argument, "$Number_expected");
            reported = true;
            return false;
        }
    }
    switch (form) {
    case builtin_t::intOfInteger:
    case builtin_t::intOfNumber:
        result = basic(TYPE_INT);
        break;
    case builtin_t::boolOfNumber:
        result = basic(TYPE_BOOL);
        break;
    default:
        result = basic(TYPE_DOUBLE);
        break;
    }
    return true;
}

bool TypeChecker::ruleDynamic(const expression_t& e, type_t& result, bool& reported)
{
    const int32_t kind = e.kind();
    const uint32_t count = operandCountOf(e);
    // Set up front because every failure path below reports a message of its own.
    reported = true;
    const auto templateNamed = [this, &e, count]() -> template_rec_t* {
        if (count == 0) {
            return nullptr;
        }
        // The first operand's designated symbol is looked up by name among the dynamic templates.
        // A null symbol or an unknown name gives nullptr.
        const identifier_t symbol = e[0].designatedSymbol();
        return symbol.isNull() ? nullptr : document->findDynamicTemplate(symbol.name());
    };
    switch (kind) {
    case SPAWN: {
        template_rec_t* templ = templateNamed();
        if (templ == nullptr) {
            reportError(e, "Appears as an attempt to spawn a non-dynamic template");
            return false;
        }
        const uint32_t parameters = templ->parameters.isNull() ? 0 : templ->parameters.symbolCount();
        // One operand names the template and the rest are arguments. For example, two parameters
        // require three operands.
        if (count != parameters + 1) {
            reportError(e, "Wrong number of arguments");
            return false;
        }
        for (uint32_t i = 0; i < parameters; ++i) {
            // A failing argument stops the check before the isDefined test. reported stays true,
            // so no generic error is added.
            if (!checkArgument(templ->parameters.symbolAt(i).type(), e[i + 1])) {
                return false;
            }
        }
        if (!templ->isDefined) {
            reportError(e, "Template is only declared - not defined");
            return false;
        }
        result = basic(TYPE_INT);
        return true;
    }
    case EXIT:
        // Exit is rejected both when no template is current and when the current one is not
        // dynamic.
        if (currentTemplate == nullptr || !currentTemplate->isDynamic) {
            reportError(e, "Exit can only be used in templates declared as dynamic");
            return false;
        }
        result = basic(TYPE_INT);
        return true;
    case NUMOF:
        if (templateNamed() == nullptr) {
            reportError(e, "Not a dynamic template");
            return false;
        }
        result = basic(TYPE_INT);
        return true;
    case SUM_DYNAMIC: {
        // The body is the third operand. When it is missing, a null expression fails every test
        // below and leads to the error.
        const expression_t body = count > 2 ? e[2] : expression_t();
        if (isIntegerLikeExpr(body) || isDoubleClockOrDiffExpr(body)) {
            result = body.type();
            return true;
        }
        if (fitsInvariantExpr(body) || fitsGuardExpr(body)) {
            result = basic(TYPE_DYNAMIC_SUM);
            return true;
        }
        reportError(e, "A sum can only  be made over integer, double, invariant or guard expressions.");
        return false;
    }
    default:
        // The quantifiers and foreach over dynamic templates keep their types.
        reported = false;
        return true;
    }
}

bool TypeChecker::ruleQuery(const expression_t& e, type_t& result, bool& reported)
{
    const int32_t kind = e.kind();
    const uint32_t count = operandCountOf(e);
    // Sets the formula type and answers true, so it can end a chain of && tests.
    const auto formula = [&result]() {
        result = basic(TYPE_FORMULA);
        return true;
    };
    const auto wrongCount = [this, &e, &reported]() {
        reportError(e, "Bug: wrong number of arguments");
        reported = true;
        return false;
    };
    switch (kind) {
    case EF:
    case EG:
    case AF:
    case AG:
    case AG_STAR:
    case EF_STAR:
    case PMAX:
    case CONTROL:
    case EF_CONTROL:
    case CONTROL_TOPT_TWO:
    case CONTROL_TOPT_ONE:
    case CONTROL_TOPT:
        return count > 0 && fitsFormulaExpr(e[0]) && formula();
    case LEADS_TO:
    case A_UNTIL:
    case A_WEAK_UNTIL:
    case AG_AND_AF:
    case SCENARIO_LEADS_TO:
        return count == 2 && fitsFormulaExpr(e[0]) && fitsFormulaExpr(e[1]) && formula();
    case PROB_TEST_BOX:
    case PROB_TEST_DIAMOND:
    case PROB_ESTIMATE_BOX:
    case PROB_ESTIMATE_DIAMOND: {
        // Both the kind-bounded operand count and the raw number of operands must be exactly five.
        if (count != 5 || e.nodePtr()->subs.size() != 5) {
            return wrongCount();
        }
        reported = true;
        bool fine = true;
        if (checkIntegerLiteral(e[0])) {
            // The test forms come before the estimate forms in the kind order. In the test forms
            // an explicit positive run count is rejected.
            if (kind <= PROB_TEST_DIAMOND && e[0].intValue() > 0) {
                reportError(e[0], "Explicit number of runs is not supported here");
                fine = false;
            }
        } else {
            fine = false;
        }
        // Each check runs even after an earlier one failed, because fine is placed on the right of
        // &&. All problems are therefore reported in one pass.
        fine = checkClockOrIntConstant(e[1]) && fine;
        fine = checkConstantInteger(e[2]) && fine;
        fine = checkSideEffectFreeCondition(e[3]) && fine;
        if (kind <= PROB_TEST_DIAMOND) {
            fine = checkProbabilityBound(e[4]) && fine;
        } else {
            fine = checkEstimateFormula(kind, e[4]) && fine;
        }
        return fine && formula();
    }
    case PROB_COMPARE: {
        if (count != 8 || e.nodePtr()->subs.size() != 8) {
            return wrongCount();
        }
        reported = true;
        bool fine = true;
        // Two sides of four operands each, starting at 0 and 4, are checked in the same order.
        for (uint32_t side = 0; side < 8; side += 4) {
            fine = checkClockOrIntConstant(e[side]) && fine;
            fine = checkConstantInteger(e[side + 1]) && fine;
            fine = checkPathQuantifierCode(e[side + 2]) && fine;
            fine = checkSideEffectFreeCondition(e[side + 3]) && fine;
        }
        return fine && formula();
    }
    case EXPECTATION: {
        if (count != 5 || e.nodePtr()->subs.size() != 5) {
            return wrongCount();
        }
        reported = true;
        bool fine = checkIntegerLiteral(e[0]);
        fine = checkClockOrIntConstant(e[1]) && fine;
        fine = checkConstantInteger(e[2]) && fine;
        fine = checkAggregationOperator(e[3]) && fine;
        fine = checkPropertyValue(e[4]) && fine;
        return fine && formula();
    }
    case SIMULATE:
    case SIMULATE_FILTERED: {
        // A filtered simulation ends with two more operands: a side-effect-free condition and an
        // integer literal.
        const uint32_t fixedTail = kind == SIMULATE_FILTERED ? 2 : 0;
        if (count < 3 + fixedTail) {
            return wrongCount();
        }
        reported = true;
        bool fine = true;
        if (checkIntegerLiteral(e[0])) {
            if (e[0].intValue() < 1) {
                reportError(e[0], "$Invalid_run_count");
                fine = false;
            }
        } else {
            fine = false;
        }
        fine = checkClockOrIntConstant(e[1]) && fine;
        fine = checkConstantInteger(e[2]) && fine;
        if (kind == SIMULATE_FILTERED) {
            fine = checkSideEffectFreeCondition(e[count - 2]) && fine;
            fine = checkIntegerLiteral(e[count - 1]) && fine;
        }
        if (!fine) {
            return false;
        }
        // The operands between the first three and the fixed tail are property values. For
        // example, a filtered query with six operands has a single value, at index 3. They are
        // checked only after the leading fields pass, and the first failing one stops the loop.
        for (uint32_t i = 3; i < count - fixedTail; ++i) {
            if (!checkPropertyValue(e[i])) {
                return false;
            }
        }
        return formula();
    }
    case CONTROL_WITH_PREFIX: {
        // A malformed prefix form fails without a message of its own, so the generic type error is
        // reported.
        if (count != 2 || e[0].kind() != LIST || !fitsFormulaExpr(e[1])) {
            return false;
        }
        const expression_t& list = e[0];
        const uint32_t elements = operandCountOf(list);
        for (uint32_t i = 0; i < elements; ++i) {
            if (!fitsFormulaExpr(list[i])) {
                return false;
            }
        }
        return formula();
    }
    case BOUNDED_CONTROL: {
        if (count != 3) {
            return false;
        }
        // Both checks run before their results are combined, so each problem is reported.
        const bool bound = checkClockOrIntConstant(e[0]);
        const bool value = checkConstantInteger(e[1]);
        if (!bound || !value) {
            reported = true;
            return false;
        }
        return fitsFormulaExpr(e[2]) && formula();
    }
    case SUPREMUM:
    case INFIMUM: {
        if (count != 2) {
            return false;
        }
        if (!isIntegerLikeExpr(e[0]) && !fitsConstraintExpr(e[0])) {
            reportError(e[0], "$Boolean_expected");
            reported = true;
            return false;
        }
        const expression_t& list = e[1];
        if (list.kind() != LIST) {
            return false;
        }
        const uint32_t elements = operandCountOf(list);
        for (uint32_t i = 0; i < elements; ++i) {
            const expression_t& element = list[i];
            // Each bound element must be either a side-effect-free integer-like value or a clock.
            if (isIntegerLikeExpr(element)) {
                if (element.writesAnything()) {
                    reportError(element, "$Expression_must_be_side-effect_free");
                    reported = true;
                    return false;
                }
            } else if (!isClockExpr(element)) {
                reportError(element, "$Type_error");
                reported = true;
                return false;
            }
        }
        return formula();
    }
    default:
        // Scenario queries and the MITL forms are formulas once their operands check.
        return formula();
    }
}

bool TypeChecker::ruleRefinement(const expression_t& e, type_t& result, bool& reported)
{
    const int32_t kind = e.kind();
    const uint32_t count = operandCountOf(e);
    // Set up front; each count check resets it, so a malformed node gets the generic error.
    reported = true;
    // Accepts any identifier or a graph. processOrGraph is stricter and accepts only identifiers
    // of processes.
    const auto processExpression = [](const expression_t& x) {
        return typed(x, TYPE_TIGRAPH) || x.kind() == IDENTIFIER;
    };
    const auto processOrGraph = [](const expression_t& x) { return typed(x, TYPE_TIGRAPH) || isProcessIdentifier(x); };
    switch (kind) {
    case SIMULATION_LE:
    case SIMULATION_GE: {
        if (count != 2) {
            reported = false;
            return false;
        }
        // SIMULATION_LE takes the restriction on its left and SIMULATION_GE takes it on its right.
        // Both sides are reported before the check fails.
        const uint32_t restriction = kind == SIMULATION_LE ? 0 : 1;
        const uint32_t composition = 1 - restriction;
        const bool restrictionFine = e[restriction].kind() == RESTRICT;
        if (!restrictionFine) {
            reportError(e[restriction], "$Composition_of_processes_expected");
        }
        if (!isProcessComposition(e[composition])) {
            reportError(e[composition], "$Composition_of_processes_expected");
            return false;
        }
        if (!restrictionFine) {
            return false;
        }
        result = basic(TYPE_FORMULA);
        return true;
    }
    case REFINEMENT_LE:
    case REFINEMENT_GE: {
        if (count != 2) {
            reported = false;
            return false;
        }
        bool fine = true;
        for (uint32_t i = 0; i < 2; ++i) {
            if (!processExpression(e[i])) {
                reportError(e[i], "$Process_expression_expected");
                fine = false;
            }
        }
        if (!fine) {
            return false;
        }
        result = basic(TYPE_FORMULA);
        return true;
    }
    case DISJUNCTION_LIST:
    case CONJUNCTION_LIST:
    case SUM_LIST: {
        // The lists have no fixed count. An empty list passes and is typed as a graph.
        bool fine = true;
        for (uint32_t i = 0; i < count; ++i) {
            if (!processExpression(e[i])) {
                reportError(e[i], "$Process_expression_expected");
                fine = false;
            }
        }
        if (!fine) {
            return false;
        }
        result = basic(TYPE_TIGRAPH);
        return true;
    }
    case BACKSLASH: {
        if (count != 2) {
            reported = false;
            return false;
        }
        bool fine = true;
        for (uint32_t i = 0; i < 2; ++i) {
            if (!processOrGraph(e[i])) {
                reportError(e[i], "$Process_expression_expected");
                fine = false;
            }
        }
        if (!fine) {
            return false;
        }
        result = basic(TYPE_TIGRAPH);
        return true;
    }
    case CONSISTENCY: {
        if (count != 2) {
            reported = false;
            return false;
        }
        // The process and the formula are both examined, so both problems can be reported
        // together.
        const bool processFine = processOrGraph(e[0]);
        if (!processFine) {
            reportError(e[0], "$Process_expression_expected");
        }
        if (!fitsFormulaExpr(e[1])) {
            reportError(e[1], "$Property_must_be_a_valid_formula");
            return false;
        }
        if (!processFine) {
            return false;
        }
        result = basic(TYPE_TIGRAPH);
        return true;
    }
    case RESTRICT: {
        if (count != 2) {
            reported = false;
            return false;
        }
        const bool compositionFine = isProcessComposition(e[0]);
        if (!compositionFine) {
            reportError(e[0], "$Composition_of_processes_expected");
        }
        // The restricted channels: a list of channel expressions.
        bool channels = e[1].kind() == LIST;
        for (uint32_t i = 0; channels && i < operandCountOf(e[1]); ++i) {
            channels = typed(e[1][i], TYPE_CHANNEL);
        }
        if (!channels) {
            reportError(e[1], "$List_of_channels_expected");
            return false;
        }
        if (!compositionFine) {
            return false;
        }
        result = basic(TYPE_FORMULA);
        return true;
    }
    case IMPLEMENTATION_QUERY:
    case SPECIFICATION_QUERY:
        if (count != 1 || !processOrGraph(e[0])) {
            // The report goes on the operand when there is exactly one, and on the whole node
            // otherwise.
            reportError(count == 1 ? e[0] : e, "$Process_expression_expected");
            return false;
        }
        result = basic(TYPE_FORMULA);
        return true;
    default:
        reported = false;
        return false;
    }
}

bool TypeChecker::checkAssignmentExpression(expression_t e)
{
    if (e.isNull()) {
        return true;
    }
    // A failed check has already been reported below, so nothing more is said here.
    if (!checkExpression(e)) {
        return false;
    }
    // An update must be a value or void. A clock constraint or a formula is rejected here.
    if (!isValueType(e.type()) && !isVoidExpr(e)) {
        reportError(e, "$Invalid_assignment_expression");
        return false;
    }
    // An edge without an update holds the constant 1.
    if (e.kind() == CONSTANT && e.intValue() == 1) {
        return true;
    }
    // Any other update is warned about when it appears to have no effect.
    warnIfNoEffect(e);
    return true;
}

} // namespace Mavo
