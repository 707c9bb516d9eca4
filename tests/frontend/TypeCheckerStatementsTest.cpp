/*
 * Tests statement, iteration and query checking on hand-built documents. The fixture declares the
 * globals i (int[0,9]), b, d, x and y, and each test wraps statements in the body of a new
 * function. Most tests walk the whole document and match messages to nodes with errorAt and
 * warningAt. The iteration and property tests call the shared checker() on one node at a time,
 * clearing errors first so each count covers only that case.
 */
#include "TypeCheckerFixture.h"

namespace korvan_test {
namespace {

class TypeCheckerStatements : public CheckerFixture {
public:
    TypeCheckerStatements()
    {
        i = global("i", intRange(0, 9));
        b = global("b", basic(TYPE_BOOL));
        d = global("d", basic(TYPE_DOUBLE));
        x = global("x", basic(TYPE_CLOCK));
        y = global("y", basic(TYPE_CLOCK));
    }

    // A function returning the given type whose body is one block with the statements.
    function_rec_t& functionWith(const type_t& returnType, std::vector<Statement*> statements)
    {
        // The number of functions declared so far makes the name unique: the first function is
        // "f0", the next "f1".
        function_rec_t& f = function("f" + std::to_string(doc.globalDeclarations().functions.size()), returnType, {});
        // Kept in frame so addVariableToFunction can add locals to the latest function's scope;
        // each call replaces it.
        frame = doc.globalDeclarations().scope.makeChild();
        f.body = std::make_unique<BlockStatement>(frame);
        for (Statement* statement : statements) {
            f.body->push(statement);
        }
        return f;
    }

    identifier_t i, b, d, x, y;
    scope_t frame;
};

TEST_F(TypeCheckerStatements, ExpressionStatementsWithoutEffectWarn)
{
    const expression_t read = id(i);
    const expression_t written = assign(ASSIGN, id(i), num(1));
    const expression_t lastOfComma = id(b);
    // Reading i has no effect. The assignment has one. The comma's bare last operand b is warned
    // at b itself, not at the comma. Exit raises nothing. That gives two warnings in total.
    functionWith(basic(TYPE_VOID), {new ExprStatement(read), new ExprStatement(written),
                                    new ExprStatement(bin(COMMA, assign(ASSIGN, id(i), num(2)), lastOfComma)),
                                    new ExprStatement(expression_t::makeExit(nextRange()))});
    walk();
    EXPECT_EQ(warnings(), (Messages{"$Expression_does_not_have_any_effect", "$Expression_does_not_have_any_effect"}));
    EXPECT_EQ(warningAt(read), "$Expression_does_not_have_any_effect");
    EXPECT_EQ(warningAt(lastOfComma), "$Expression_does_not_have_any_effect");
}

TEST_F(TypeCheckerStatements, ConditionsMustBeIntegerLike)
{
    const expression_t ifCondition = real(1.5);
    const expression_t whileCondition = id(x);
    const expression_t doCondition = id(d);
    const expression_t forCondition = bin(LT, id(x), num(3));
    const expression_t fine = id(i);
    // Only while (i) passes. The double literal, the clock, the double variable and the clock
    // comparison are each refused, while the for loop's init and increment raise nothing.
    functionWith(basic(TYPE_VOID),
                 {new IfStatement(ifCondition, new EmptyStatement()), new WhileStatement(fine, new EmptyStatement()),
                  new WhileStatement(whileCondition, new EmptyStatement()),
                  new DoWhileStatement(new EmptyStatement(), doCondition),
                  new ForStatement(assign(ASSIGN, id(i), num(0)), forCondition, un(POST_INCREMENT, id(i)),
                                   new EmptyStatement())});
    walk();
    EXPECT_EQ(errorAt(ifCondition), "$Boolean_expected");
    EXPECT_EQ(errorAt(whileCondition), "$Boolean_expected");
    EXPECT_EQ(errorAt(doCondition), "$Boolean_expected");
    EXPECT_EQ(errorAt(forCondition), "$Boolean_expected");
    EXPECT_EQ(errors().size(), 4u);
}

TEST_F(TypeCheckerStatements, NestedStatementsAreCheckedToo)
{
    const expression_t inner = real(2.5);
    const expression_t elseBranch = id(i);
    functionWith(basic(TYPE_VOID),
                 {new IfStatement(id(b), new WhileStatement(inner, new EmptyStatement()), new ExprStatement(elseBranch))});
    walk();
    EXPECT_EQ(errorAt(inner), "$Boolean_expected");
    EXPECT_EQ(warningAt(elseBranch), "$Expression_does_not_have_any_effect");
}

TEST_F(TypeCheckerStatements, IterationsRangeOverBoundedIntegersOrScalarSets)
{
    // An unbounded const int needs a range, while int[0,3] and the labelled scalar set pass. A
    // positioned double is refused. Each message is expected at the variable's type.
    struct row_t {
        const char* what;
        type_t type;
        std::string expected;
    } rows[] = {
        {"int", type_t::makePrefixed(basic(TYPE_INT), TYPE_CONST, nextRange()), "$Range_expected"},
        {"int[0,3]", intRange(0, 3), ""},
        {"scalar set", type_t::makeLabel(rangeOver(basic(TYPE_SCALAR), num(0), num(2)), "#scalarset0", nextRange()), ""},
        {"double", positioned(TYPE_DOUBLE), "$Scalar_set_or_integer_expected"},
    };
    for (const row_t& row : rows) {
        // Cleared per row so the count covers this row alone; the checker itself is reused across
        // rows.
        doc.errors.clear();
        const scope_t iterationFrame = doc.globalDeclarations().scope.makeChild();
        const identifier_t variable = iterationFrame.declare("v", row.type);
        // Built on the stack and passed straight to the checker, without any walk.
        IterationStatement iteration(variable, iterationFrame, new EmptyStatement());
        checker().onIterationStatement(&iteration);
        EXPECT_EQ(errorAt(row.type), row.expected) << row.what;
        EXPECT_EQ(errors().size(), row.expected.empty() ? 0u : 1u) << row.what;
    }
}

TEST_F(TypeCheckerStatements, AssertionsMustNotWrite)
{
    const expression_t writing = bin(GT, un(POST_INCREMENT, id(i)), num(0));
    // The test expects only the increment to be refused. The assert on 1.5 raises nothing.
    functionWith(basic(TYPE_VOID), {new AssertStatement(writing), new AssertStatement(real(1.5))});
    walk();
    EXPECT_EQ(errors(), Messages{"$Assertion_must_be_side-effect_free"});
    EXPECT_EQ(errorAt(writing), "$Assertion_must_be_side-effect_free");
}

TEST_F(TypeCheckerStatements, LocalInitialisersNeedNoConstantsButNoSideEffects)
{
    function_rec_t& f = functionWith(basic(TYPE_VOID), {});
    const expression_t writing = un(POST_INCREMENT, id(i));
    // y1's increment is refused, but y2 may read the non-constant i. p's fields are reordered by
    // name into "1, 2". The urgent prefix is flagged at u's type.
    doc.addVariableToFunction(f, frame, intRange(0, 9), "y1", writing);
    variable_rec_t& fromVariable = doc.addVariableToFunction(f, frame, intRange(0, 9), "y2", bin(PLUS, id(i), num(1)));
    const type_t pair = record({basic(TYPE_INT), basic(TYPE_INT)}, {"a", "b"});
    variable_rec_t& structured = doc.addVariableToFunction(f, frame, pair, "p", initList({num(2), num(1)}, {"b", "a"}));
    const type_t urgentInt = type_t::makePrefixed(intRange(0, 1), TYPE_URGENT, nextRange());
    doc.addVariableToFunction(f, frame, urgentInt, "u", expression_t());
    walk();
    EXPECT_EQ(errorAt(writing), "$Initialiser_must_be_side-effect_free");
    EXPECT_EQ(errorAt(urgentInt), "$Prefix_urgent_only_allowed_for_locations_and_channels");
    EXPECT_EQ(errors().size(), 2u);
    EXPECT_EQ(fromVariable.initialiser.text(), "i + 1");
    EXPECT_EQ(structured.initialiser.text(), "1, 2");
}

TEST_F(TypeCheckerStatements, ReturnedValuesMustFitTheReturnType)
{
    const expression_t wrong = real(1.5);
    // Returning 1.5 where int[0,9] is expected fails. The test expects neither a bare return in an
    // int function nor an int returned as a double to raise anything.
    functionWith(intRange(0, 9), {new ReturnStatement(wrong)});
    functionWith(intRange(0, 9), {new ReturnStatement()});
    functionWith(basic(TYPE_DOUBLE), {new ReturnStatement(id(i))});
    walk();
    EXPECT_EQ(errors(), Messages{"$Incompatible_argument"});
    EXPECT_EQ(errorAt(wrong), "$Incompatible_argument");
}

TEST_F(TypeCheckerStatements, AnIllTypedReturnedValueIsReportedOnce)
{
    // d % 2 is ill typed, and the test expects only "$Type_error", with no second message about
    // the returned value.
    const expression_t bad = bin(MOD, id(d), num(2));
    functionWith(intRange(0, 9), {new ReturnStatement(bad)});
    walk();
    EXPECT_EQ(errors(), Messages{"$Type_error"});
}

class TypeCheckerProperties : public TypeCheckerStatements {
public:
    // Clears errors, checks one formula and joins its messages with "|", in the order they were
    // recorded.
    std::string messagesOf(const expression_t& formula)
    {
        doc.errors.clear();
        checker().checkProperty(formula);
        std::string text;
        for (const std::string& message : errors()) {
            text += text.empty() ? message : "|" + message;
        }
        return text;
    }
};

TEST_F(TypeCheckerProperties, FormulasOfQueries)
{
    const auto until = [this](const expression_t& left, const expression_t& right) {
        // An MITL until with left operand, bounds 0 and 5, and right operand.
        return expression_t::makeList(MITL_UNTIL, {left, num(0), num(5), right}, nextRange(), type_t());
    };
    // Rows give a readable formula, the built expression and the joined messages expected, ""
    // meaning none.
    struct row_t {
        const char* what;
        expression_t formula;
        std::string expected;
    } rows[] = {
        {"E<> (b && i > 0)", un(EF, bin(AND, id(b), bin(GT, id(i), num(0)))), ""},
        {"E<> deadlock", un(EF, expression_t::makeDeadlock(nextRange())), ""},
        {"A[] x < 3", un(AG, bin(LT, id(x), num(3))), ""},
        {"b --> x > 2", bin(LEADS_TO, id(b), bin(GT, id(x), num(2))), ""},
        {"E<> i++ > 0", un(EF, bin(GT, un(POST_INCREMENT, id(i)), num(0))), "$Property_must_be_side-effect_free"},
        {"E<> E<> b", un(EF, un(EF, id(b))), "$Nesting_of_path_quantifiers_is_not_allowed"},
        {"E<> MITL until", un(EF, until(id(b), id(b))), "$Nesting_of_path_quantifiers_is_not_allowed"},
        {"a clock", id(x), "$Property_must_be_a_valid_formula"},
        {"simulate", list(SIMULATE, {num(1), num(1), num(10), id(i)}), ""},
        {"ill typed", un(EF, bin(MOD, id(d), num(1))), "$Type_error"},
    };
    for (const row_t& row : rows) {
        EXPECT_EQ(messagesOf(row.formula), row.expected) << row.what;
    }
}

TEST_F(TypeCheckerProperties, ControlQueriesTakeWeakLowerAndStrictUpperClockBounds)
{
    const auto control = [this](const expression_t& goal) {
        // A control query: an empty list followed by an E<> goal.
        return bin(CONTROL_WITH_PREFIX, list(LIST, {}), un(EF, goal));
    };
    // A weak lower bound (x >= 5) or a strict upper bound (x < 5, 5 > x) passes, whichever side
    // the clock is on. Weak upper, strict lower and equality are refused, and so is any comparison
    // of two clocks. Each message is also expected at the bound node itself.
    struct row_t {
        const char* what;
        expression_t bound;
        std::string expected;
    } rows[] = {
        {"x <= 5", bin(LE, id(x), num(5)), "$Clock_lower_bound_must_be_weak_and_upper_bound_strict"},
        {"x > 5", bin(GT, id(x), num(5)), "$Clock_lower_bound_must_be_weak_and_upper_bound_strict"},
        {"x == 5", bin(EQ, id(x), num(5)), "$Clock_lower_bound_must_be_weak_and_upper_bound_strict"},
        {"5 < x", bin(LT, num(5), id(x)), "$Clock_lower_bound_must_be_weak_and_upper_bound_strict"},
        {"x >= 5", bin(GE, id(x), num(5)), ""},
        {"x < 5", bin(LT, id(x), num(5)), ""},
        {"5 > x", bin(GT, num(5), id(x)), ""},
        {"x - y < 3", bin(LT, bin(MINUS, id(x), id(y)), num(3)), "$Clock_differences_are_not_supported"},
        {"x < y", bin(LT, id(x), id(y)), "$Clock_differences_are_not_supported"},
    };
    for (const row_t& row : rows) {
        const expression_t formula = control(row.bound);
        EXPECT_EQ(messagesOf(formula), row.expected) << row.what;
        if (!row.expected.empty()) {
            EXPECT_EQ(errorAt(row.bound), row.expected) << row.what;
        }
    }
}

TEST_F(TypeCheckerProperties, MitlQuantifiersBelongInMitlFormulas)
{
    const auto quantified = [this] {
        // An MITL exists node built already typed as bool.
        return expression_t::makeTernary(MITL_EXISTS, id(i), id(i), id(b), nextRange(), basic(TYPE_BOOL));
    };
    EXPECT_EQ(messagesOf(un(MITL_FORMULA, quantified())), "");
    const expression_t nested = un(EF, id(b));
    // Inside an MITL formula the quantifier passes. Under AND next to an E<>, the nesting message
    // lands on the E<> and a second, plain-text message follows.
    EXPECT_EQ(messagesOf(bin(AND, nested, quantified())),
              "$Nesting_of_path_quantifiers_is_not_allowed|MITL inside forall or exists in non-MITL property");
    EXPECT_EQ(errorAt(nested), "$Nesting_of_path_quantifiers_is_not_allowed");
}

} // namespace
} // namespace korvan_test
