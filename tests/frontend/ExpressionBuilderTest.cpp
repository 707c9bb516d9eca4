#include "frontend/ExpressionBuilder.h"

#include "BuilderProbe.h"
#include "base/Exceptions.h"
#include "model/NotSupportedException.h"
#include "model/TypeException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Mavo {
namespace {

using testing::BuilderProbe;

// Message texts only, in recorded order. Tests that care about positions read the entries
// themselves.
std::vector<std::string> errorTexts(TimedAutomataSystem& document)
{
    std::vector<std::string> texts;
    for (const diag_entry_t& entry : document.errorList()) {
        texts.push_back(entry.message);
    }
    return texts;
}

// The text of the TypeException that the call throws; fails the test when none is thrown.
std::string typeExceptionText(const std::function<void()>& call)
{
    // Only TypeException is caught; any other exception escapes and fails the test on its own.
    try {
        call();
    } catch (const TypeException& e) {
        return e.what();
    }
    // ADD_FAILURE is used rather than FAIL, because FAIL only works in functions that return void,
    // and this one returns a string.
    ADD_FAILURE() << "no TypeException";
    return {};
}

// Kinds from the root down the chain of first children.
std::vector<int32_t> kindChain(type_t type)
{
    std::vector<int32_t> kinds;
    // Stops at an unknown type or at a node with no children. For example, const int gives
    // {TYPE_CONST, TYPE_INT}. Only first children are followed, so a range's bound expressions are
    // not part of the chain.
    while (!type.isUnknown()) {
        kinds.push_back(type.kind());
        if (type.childCount() == 0) {
            break;
        }
        type = type.childType(0);
    }
    return kinds;
}

// Checks for null first, so an empty handle gives false instead of being read.
bool isIntConstant(const expression_t& e, int32_t value)
{
    return !e.isNull() && e.kind() == CONSTANT && e.type().isKind(TYPE_INT) && e.intValue() == value;
}

// The range a node or type carries when no markRange applied to it. Many expectations compare
// against it.
constexpr source_range_t unpositioned = source_range_t::unpositioned();

class ExpressionBuilderTest : public ::testing::Test {
protected:
    TimedAutomataSystem document;
    BuilderProbe builder{document};

    // Declares a global through the builder, as "int[lo,hi] name;" would.
    void declareGlobal(const char* name, int32_t prefix = 0)
    {
        // Pushes a type onto the type stack, which declVar then takes.
        builder.typeInt(prefix);
        // The false says no initialiser is on the expression stack. The declarations below that
        // pass true push their initialiser first.
        builder.declVar(name, false);
    }
};

// ---- types ----

TEST_F(ExpressionBuilderTest, PlainIntIsTheSixteenBitRangeAndConstIntIsUnbounded)
{
    // markRange applies to the next thing built, here the type.
    builder.markRange(5, 8);
    builder.typeInt(0);
    const type_t plain = builder.topTypeHere();
    EXPECT_EQ(kindChain(plain), (std::vector<int32_t>{TYPE_RANGE, TYPE_INT}));
    const auto [lower, upper] = plain.rangeBounds();
    // A plain int is a range from -32768 to 32767, made from constant nodes.
    EXPECT_TRUE(isIntConstant(lower, -32768));
    EXPECT_TRUE(isIntConstant(upper, 32767));
    EXPECT_EQ(plain.sourceRange(), (source_range_t{5, 8}));

    // Prefix code 1 wraps the int in const and adds no range, so const int is unbounded.
    builder.typeInt(1);
    EXPECT_EQ(kindChain(builder.topTypeHere()), (std::vector<int32_t>{TYPE_CONST, TYPE_INT}));
}

TEST_F(ExpressionBuilderTest, BoundedIntRangesOverTheGivenBoundsLowerBelow)
{
    // The lower bound is pushed first. typeBoundedInt pops both bounds, which leaves the
    // expression stack empty.
    builder.exprNar(2);
    builder.exprNar(9);
    // Prefix 8 adds the TYPE_META node, the same code the channel table below maps to meta.
    builder.typeBoundedInt(8);
    EXPECT_EQ(builder.depth(), 0u);
    const type_t type = builder.topTypeHere();
    EXPECT_EQ(kindChain(type), (std::vector<int32_t>{TYPE_META, TYPE_RANGE, TYPE_INT}));
    const auto [lower, upper] = type.rangeBounds();
    EXPECT_TRUE(isIntConstant(lower, 2));
    EXPECT_TRUE(isIntConstant(upper, 9));
}

TEST_F(ExpressionBuilderTest, PrefixCodesWrapTheTypeInTheirPrefixNodes)
{
    struct Case {
        int32_t code;
        std::vector<int32_t> chain;
    };
    // The codes combine as bits: 6 is 4 + 2 and stacks broadcast over urgent. As the table
    // asserts, codes 3 and 32 add no node.
    const Case cases[] = {
        {0, {TYPE_CHANNEL}},
        {1, {TYPE_CONST, TYPE_CHANNEL}},
        {2, {TYPE_URGENT, TYPE_CHANNEL}},
        {3, {TYPE_CHANNEL}},
        {4, {TYPE_BROADCAST, TYPE_CHANNEL}},
        {6, {TYPE_BROADCAST, TYPE_URGENT, TYPE_CHANNEL}},
        {8, {TYPE_META, TYPE_CHANNEL}},
        {16, {TYPE_HYBRID, TYPE_CHANNEL}},
        {32, {TYPE_CHANNEL}},
    };
    for (const Case& c : cases) {
        builder.typeChannel(c.code);
        // popType removes each case's type, so every case starts from an empty type stack.
        EXPECT_EQ(kindChain(builder.popType()), c.chain) << "prefix code " << c.code;
    }
}

TEST_F(ExpressionBuilderTest, BasicTypeOperationsMakeTheirKinds)
{
    builder.typeBool(0);
    builder.typeDouble(0);
    // Prefix 16 puts a clock under TYPE_HYBRID, the same as channel code 16.
    builder.typeClock(16);
    builder.typeVoid();
    ASSERT_EQ(builder.types().size(), 4u);
    EXPECT_EQ(kindChain(builder.types()[0]), (std::vector<int32_t>{TYPE_BOOL}));
    EXPECT_EQ(kindChain(builder.types()[1]), (std::vector<int32_t>{TYPE_DOUBLE}));
    EXPECT_EQ(kindChain(builder.types()[2]), (std::vector<int32_t>{TYPE_HYBRID, TYPE_CLOCK}));
    EXPECT_EQ(kindChain(builder.types()[3]), (std::vector<int32_t>{TYPE_VOID}));

    // typeDuplicate pushes a copy of the top type; the two pops then remove the copy and the void.
    builder.typeDuplicate();
    EXPECT_EQ(builder.types().size(), 5u);
    EXPECT_EQ(builder.types()[4], builder.types()[3]);
    builder.typePop();
    builder.typePop();
    EXPECT_EQ(builder.types().size(), 3u);
}

TEST_F(ExpressionBuilderTest, ScalarSetsAreNumberedRangesFromZeroToSizeMinusOne)
{
    // Each typeScalar pops its size. The sets are numbered in the order they are made, #scalarset0
    // and then #scalarset1.
    builder.exprNar(4);
    builder.typeScalar(0);
    builder.exprNar(2);
    builder.typeScalar(1);
    EXPECT_EQ(builder.depth(), 0u);

    const type_t first = builder.types()[0];
    EXPECT_EQ(first.kind(), TYPE_LABEL);
    EXPECT_EQ(first.childLabel(0), "#scalarset0");
    EXPECT_EQ(kindChain(first), (std::vector<int32_t>{TYPE_LABEL, TYPE_RANGE, TYPE_SCALAR}));
    const auto [lower, upper] = first.rangeBounds();
    EXPECT_TRUE(isIntConstant(lower, 0));
    // size - 1 stays a minus node over the size, not a folded constant.
    ASSERT_EQ(upper.kind(), MINUS);
    EXPECT_TRUE(isIntConstant(upper[0], 4));
    EXPECT_TRUE(isIntConstant(upper[1], 1));

    const type_t second = builder.types()[1];
    EXPECT_EQ(second.childLabel(0), "#scalarset1");
    // Prefix 1 puts TYPE_CONST between the label and the range.
    EXPECT_EQ(kindChain(second), (std::vector<int32_t>{TYPE_LABEL, TYPE_CONST, TYPE_RANGE, TYPE_SCALAR}));
}

TEST_F(ExpressionBuilderTest, ScalarSetInATemplateCarriesTheTemplateLabelAndRestrictsItsSize)
{
    // const int N = M + 1; with M a template parameter: the set's size depends on both.
    template_rec_t& record = document.declareTemplate("T", [] {
        scope_t parameters = scope_t::makeRoot();
        parameters.declare("M", type_t::makePrefixed(type_t::makeBasic(TYPE_INT), TYPE_CONST));
        return parameters;
    }(), true, "", "");
    builder.enterTemplate(record);
    // Builds const int N = M + 1: a const type, the operands M and 1, then PLUS, then declVar with
    // an initialiser.
    builder.typeInt(1);
    builder.exprId("M");
    builder.exprNar(1);
    builder.exprBinary(PLUS);
    builder.declVar("N", true);

    builder.exprId("N");
    // The scalar set sized by N is made while the template is open, so its type is labelled "T::"
    // over its own "#scalarset0" label.
    builder.typeScalar(0);
    const type_t type = builder.topTypeHere();
    EXPECT_EQ(type.kind(), TYPE_LABEL);
    EXPECT_EQ(type.childLabel(0), "T::");
    EXPECT_EQ(type.childType(0).childLabel(0), "#scalarset0");

    std::vector<std::string> restricted;
    for (const identifier_t& symbol : record.sizeParameters) {
        restricted.push_back(symbol.name());
    }
    // Both M and N, the names the size depends on, are recorded. They are sorted because the order
    // is not part of the expectation.
    std::sort(restricted.begin(), restricted.end());
    EXPECT_EQ(restricted, (std::vector<std::string>{"M", "N"}));
    builder.leaveTemplate();
}

TEST_F(ExpressionBuilderTest, TypeNameGivesTheTypedefsTypeLabelledWithItsName)
{
    // The bounds 0 and 3 give int[0,3], and declTypeDef then names that type small.
    builder.exprNar(0);
    builder.exprNar(3);
    builder.typeBoundedInt(0);
    builder.declTypeDef("small");
    EXPECT_TRUE(builder.namesType("small"));

    // Prefix 1 puts const over a label node that carries the typedef's name, with the range from
    // the typedef under it.
    builder.typeName(1, "small");
    const type_t type = builder.topTypeHere();
    EXPECT_EQ(kindChain(type), (std::vector<int32_t>{TYPE_CONST, TYPE_LABEL, TYPE_RANGE, TYPE_INT}));
    EXPECT_EQ(type.childType(0).childLabel(0), "small");
}

TEST_F(ExpressionBuilderTest, TypeNameOfAnUnknownOrNonTypeNamePushesVoidAndThrows)
{
    declareGlobal("x");
    EXPECT_FALSE(builder.namesType("x"));
    EXPECT_FALSE(builder.namesType("nothing"));
    for (const char* name : {"x", "nothing"}) {
        // For a variable name and for an unknown name alike, typeName pushes an unpositioned void
        // before throwing, so the type stack still has an entry for the caller that catches.
        EXPECT_EQ(typeExceptionText([&] { builder.typeName(0, name); }),
                  "$Identifier_is_undeclared_or_not_a_type_name");
        EXPECT_EQ(kindChain(builder.topTypeHere()), (std::vector<int32_t>{TYPE_VOID}));
        EXPECT_EQ(builder.topTypeHere().sourceRange(), unpositioned);
    }
}

// ---- constants, names and operators ----

TEST_F(ExpressionBuilderTest, BooleanAndDoubleConstants)
{
    builder.markRange(3, 7);
    // Only the true constant gets the range 3-7; by the time of the double two nodes later, the
    // range no longer applies.
    builder.exprTrue();
    builder.exprFalse();
    builder.exprDouble(2.5);
    const std::vector<expression_t>& stack = builder.getExpressions();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0].kind(), CONSTANT);
    EXPECT_EQ(stack[0].intValue(), 1);
    EXPECT_TRUE(stack[0].type().isKind(TYPE_BOOL));
    EXPECT_EQ(stack[0].sourceRange(), (source_range_t{3, 7}));
    EXPECT_EQ(stack[1].intValue(), 0);
    EXPECT_TRUE(stack[1].type().isKind(TYPE_BOOL));
    EXPECT_EQ(stack[2].doubleValue(), 2.5);
    EXPECT_TRUE(stack[2].type().isKind(TYPE_DOUBLE));
    EXPECT_EQ(stack[2].sourceRange(), unpositioned);
}

TEST_F(ExpressionBuilderTest, IdentifierResolvesToItsSymbol)
{
    declareGlobal("x");
    builder.exprId("x");
    const expression_t id = builder.top();
    EXPECT_EQ(id.kind(), IDENTIFIER);
    EXPECT_EQ(id.symbol().name(), "x");
    // The node holds the very symbol of the declared variable's record, not a symbol equal to it
    // only by name.
    EXPECT_EQ(id.symbol(), document.globalDeclarations().variables.back().symbol);
}

TEST_F(ExpressionBuilderTest, UnknownIdentifierLeavesFalseAndThrows)
{
    // Before throwing, an unknown identifier pushes false typed bool, so the stack still has one
    // operand in its place.
    EXPECT_EQ(typeExceptionText([&] { builder.exprId("ghost"); }), "$Unknown_identifier: ghost");
    ASSERT_EQ(builder.depth(), 1u);
    EXPECT_EQ(builder.top().kind(), CONSTANT);
    EXPECT_EQ(builder.top().intValue(), 0);
    EXPECT_TRUE(builder.top().type().isKind(TYPE_BOOL));
}

TEST_F(ExpressionBuilderTest, UnaryOperators)
{
    struct Case {
        int32_t op;
        int32_t kind; // -1: the operand itself stays
    };
    // Code 0 hands back the operand node itself; each other code wraps the operand in its kind.
    // The builder gives the wrapped nodes no type.
    const Case cases[] = {{0, -1}, {1, UNARY_MINUS}, {30, NOT}, {15, RATE}};
    for (const Case& c : cases) {
        builder.exprNar(7);
        const expression_t operand = builder.top();
        builder.exprUnary(c.op);
        const expression_t result = builder.popExpression();
        if (c.kind == -1) {
            EXPECT_EQ(result, operand);
        } else {
            EXPECT_EQ(result.kind(), c.kind);
            EXPECT_EQ(result[0], operand);
            EXPECT_TRUE(result.type().isUnknown());
        }
    }
}

TEST_F(ExpressionBuilderTest, OperatorsKeepOperandOrderAndTheirTypes)
{
    declareGlobal("x");
    builder.exprId("x");
    builder.exprNar(1);
    // A compound assignment takes the type of its left operand.
    builder.exprAssignment(ASSIGN_PLUS);
    expression_t e = builder.popExpression();
    EXPECT_EQ(e.kind(), ASSIGN_PLUS);
    EXPECT_EQ(e[0].kind(), IDENTIFIER);
    EXPECT_EQ(e.type(), e[0].type());

    builder.exprTrue();
    builder.exprNar(1);
    builder.exprDouble(2.0);
    // The inline if is typed int, from its first branch 1, although the other branch is a double.
    builder.exprInlineIf();
    e = builder.popExpression();
    EXPECT_EQ(e.kind(), INLINE_IF);
    EXPECT_TRUE(e.type().isKind(TYPE_INT));

    builder.exprNar(1);
    builder.exprDouble(2.0);
    // The comma takes the type of its last operand, the double.
    builder.exprComma();
    e = builder.popExpression();
    EXPECT_EQ(e.kind(), COMMA);
    EXPECT_TRUE(e.type().isKind(TYPE_DOUBLE));

    builder.exprId("x");
    // Pre-increment takes its operand's type. The post-decrement built on top of it is left
    // untyped.
    builder.exprPreIncrement();
    EXPECT_EQ(builder.top().type(), builder.top()[0].type());
    builder.exprPostDecrement();
    EXPECT_EQ(builder.top().kind(), POST_DECREMENT);
    EXPECT_TRUE(builder.top().type().isUnknown());

    builder.exprNar(1);
    builder.exprNar(2);
    builder.exprNar(3);
    // Pops the given count of operands and keeps them in push order.
    builder.exprNary(SUM_LIST, 3);
    e = builder.popExpression();
    EXPECT_EQ(e.kind(), SUM_LIST);
    EXPECT_EQ(e.subCount(), 3u);
    EXPECT_TRUE(isIntConstant(e[0], 1));
    EXPECT_TRUE(isIntConstant(e[2], 3));

    builder.exprNar(5);
    builder.exprNar(6);
    // Only 5 and 6 are popped for this node. With the flag set, the constant 1 is put first, and
    // the post-decrement node left on the stack earlier is not used.
    builder.exprTernary(A_UNTIL, true);
    e = builder.popExpression();
    EXPECT_TRUE(isIntConstant(e[0], 1));
    EXPECT_TRUE(isIntConstant(e[1], 5));
    EXPECT_TRUE(isIntConstant(e[2], 6));
}

TEST_F(ExpressionBuilderTest, ArrayElementTakesTheElementTypeWithItsPrefixes)
{
    // const int a[3] = ...
    builder.typeInt(1);
    // const int a[3] = {0, 0, 0}: the element type, the size, then one unnamed field initialiser
    // per element, gathered by an initialiser list of 3.
    builder.exprNar(3);
    builder.typeArrayOfSize(0);
    builder.exprNar(0);
    builder.declFieldInit("");
    builder.exprNar(0);
    builder.declFieldInit("");
    builder.exprNar(0);
    builder.declFieldInit("");
    builder.declInitialieserList(3);
    builder.declVar("a", true);

    builder.exprId("a");
    builder.exprNar(1);
    builder.exprArray();
    const expression_t element = builder.popExpression();
    EXPECT_EQ(element.kind(), ARRAY_ELEMENT);
    // The element keeps the element type's const prefix. There is no range, because const int is
    // unbounded.
    EXPECT_EQ(kindChain(element.type()), (std::vector<int32_t>{TYPE_CONST, TYPE_INT}));

    // Indexing a plain constant throws nothing and records nothing in the document; the element is
    // simply left untyped.
    builder.exprNar(1);
    builder.exprNar(0);
    builder.exprArray();
    EXPECT_TRUE(builder.top().type().isUnknown());
}

TEST_F(ExpressionBuilderTest, BuiltinFunctionsTakeTheFirstArgumentsType)
{
    builder.exprDouble(1.0);
    // sqrt is left untyped.
    builder.exprBuiltinFunction1(SQRT_F);
    EXPECT_EQ(builder.top().kind(), SQRT_F);
    EXPECT_TRUE(builder.top().type().isUnknown());
    builder.exprNar(2);
    // pow pops the sqrt node and 2 and is typed like its first argument.
    builder.exprBuiltinFunction2(POW_F);
    EXPECT_EQ(builder.top().kind(), POW_F);
    EXPECT_EQ(builder.top().type(), builder.top()[0].type());
    builder.exprNar(1);
    builder.exprNar(2);
    // fma pops three operands, the pow node, 1 and 2, so a single entry remains.
    builder.exprBuiltinFunction3(FMA_F);
    EXPECT_EQ(builder.depth(), 1u);
    EXPECT_EQ(builder.top().kind(), FMA_F);
    EXPECT_EQ(builder.top()[0].kind(), POW_F);
}

// ---- calls ----

class CallTest : public ExpressionBuilderTest {
protected:
    // int f(int a, int b) { return a; }
    void declareTwoArgumentFunction()
    {
        // The return type comes first; each declParameter then pops the type pushed just before
        // it. The body returns a.
        builder.typeInt(0);
        builder.typeInt(0);
        builder.declParameter("a", false);
        builder.typeInt(0);
        builder.declParameter("b", false);
        builder.declFuncBegin("f");
        builder.exprId("a");
        builder.returnStatement(true);
        builder.declFuncEnd();
    }
};

TEST_F(CallTest, FunctionCallIsTypedWithTheReturnType)
{
    declareTwoArgumentFunction();
    builder.exprId("f");
    // exprCallBegin comes between the callee and its arguments.
    builder.exprCallBegin();
    builder.exprNar(1);
    builder.exprNar(2);
    builder.exprCallEnd(2);
    const expression_t call = builder.top();
    EXPECT_EQ(call.kind(), FUNCALL);
    // The callee is the first child, so two arguments give three children.
    EXPECT_EQ(call.subCount(), 3u);
    EXPECT_EQ(call[0].symbol().name(), "f");
    EXPECT_TRUE(call.type().isKind(TYPE_INT));
    EXPECT_TRUE(document.errorList().empty());
}

TEST_F(CallTest, WrongNumberOfArgumentsIsReportedAndTheCallStillBuilt)
{
    declareTwoArgumentFunction();
    builder.exprId("f");
    builder.exprNar(1);
    builder.exprNar(2);
    builder.exprNar(3);
    // The range set just before exprCallEnd is the one the argument-count error gets.
    builder.markRange(40, 49);
    builder.exprCallEnd(3);
    EXPECT_EQ(builder.top().kind(), FUNCALL);
    // The call is still built with all three arguments, four children in all.
    EXPECT_EQ(builder.top().subCount(), 4u);
    ASSERT_EQ(errorTexts(document), (std::vector<std::string>{"$Wrong_number_of_arguments"}));
    EXPECT_EQ(document.errorList()[0].startPos, 40u);
    EXPECT_EQ(document.errorList()[0].endPos, 49u);
}

TEST_F(CallTest, CallingAVariableReportsFunctionExpectedAndLeavesZero)
{
    declareGlobal("x");
    builder.exprId("x");
    builder.exprNar(1);
    // Calling a variable replaces the callee and its argument with int 0 and records
    // "$Function_expected".
    builder.exprCallEnd(1);
    ASSERT_EQ(builder.depth(), 1u);
    EXPECT_TRUE(isIntConstant(builder.top(), 0));
    EXPECT_EQ(errorTexts(document), (std::vector<std::string>{"$Function_expected"}));
}

class ProcessTest : public ExpressionBuilderTest {
protected:
    template_rec_t* record = nullptr;

    // Template T(int[0,3] i, int[0,4] j) { int[0,7] v; location L; }, its scalar set
    // local s, and the process P of the system line.
    void SetUp() override
    {
        const scope_t parameters = scope_t::makeRoot();
        // T's parameters, i in 0..3 and j in 0..4, are left unbound until a process or an instance
        // binds them.
        parameters.declare("i", type_t::makeRange(type_t::makeBasic(TYPE_INT), expression_t::makeInt(0, unpositioned),
                                                   expression_t::makeInt(3, unpositioned), unpositioned));
        parameters.declare("j", type_t::makeRange(type_t::makeBasic(TYPE_INT), expression_t::makeInt(0, unpositioned),
                                                   expression_t::makeInt(4, unpositioned), unpositioned));
        record = &document.declareTemplate("T", parameters, true, "", "");
        builder.enterTemplate(*record);
        // Declared while the template is open, so v goes into T's own declarations.
        declareGlobal("v");
        builder.exprNar(3);
        builder.typeScalar(0);
        // s is a scalar set of size 3 local to T.
        builder.declVar("s", false);
        record->declareLocation("L", expression_t(), expression_t());
        builder.leaveTemplate();
    }
};

TEST_F(ProcessTest, CallOfAProcessWithUnboundParametersBecomesAnArrayElement)
{
    // Appending the template itself with its parameters unbound makes T stand for an array of
    // processes over i and j.
    document.appendProcess(*record);
    builder.exprId("T");
    builder.exprNar(1);
    builder.exprNar(2);
    // Two arguments index that array. The result is T[1][2], with the outer element typed process
    // and the inner one typed array.
    builder.exprCallEnd(2);
    const expression_t outer = builder.popExpression();
    ASSERT_EQ(outer.kind(), ARRAY_ELEMENT);
    EXPECT_TRUE(isIntConstant(outer[1], 2));
    EXPECT_TRUE(outer.type().isKind(TYPE_PROCESS));
    const expression_t inner = outer[0];
    ASSERT_EQ(inner.kind(), ARRAY_ELEMENT);
    EXPECT_TRUE(isIntConstant(inner[1], 1));
    EXPECT_TRUE(inner.type().isKind(TYPE_ARRAY));
    EXPECT_EQ(inner[0].kind(), IDENTIFIER);
    // The callee node itself carries the array-of-processes type.
    EXPECT_TRUE(inner[0].type().isKind(TYPE_ARRAY));
    EXPECT_TRUE(document.errorList().empty());

    builder.exprId("T");
    builder.exprNar(1);
    // Only one of the two parameters is given, so the count is reported, and the result is a
    // single array element over the identifier.
    builder.exprCallEnd(1);
    EXPECT_EQ(builder.top().kind(), ARRAY_ELEMENT);
    EXPECT_TRUE(builder.top()[0].kind() == IDENTIFIER);
    EXPECT_EQ(errorTexts(document), (std::vector<std::string>{"$Wrong_number_of_arguments"}));
}

TEST_F(ProcessTest, MemberOfAProcessIsTypedPerProcess)
{
    // P binds i to 1 and j to 2.
    instance_rec_t& instance = document.declareInstance(
        "P", *record, scope_t::makeRoot(),
        {expression_t::makeInt(1, unpositioned), expression_t::makeInt(2, unpositioned)});
    document.appendProcess(instance);

    builder.exprId("P");
    // A location member is a bool test, typed without a position.
    builder.exprDot("L");
    EXPECT_EQ(builder.top().kind(), DOT);
    EXPECT_TRUE(builder.top().type().isKind(TYPE_BOOL));
    EXPECT_EQ(builder.top().type().sourceRange(), unpositioned);

    builder.exprId("P");
    // Through P, the scalar set's type is labelled with the process, "P::", rather than with the
    // template.
    builder.exprDot("s");
    const type_t scalar = builder.top().type();
    EXPECT_EQ(scalar.kind(), TYPE_LABEL);
    EXPECT_EQ(scalar.childLabel(0), "P::");

    builder.exprId("P");
    // An unknown member leaves the subject identifier in place and records an error naming the
    // process.
    builder.exprDot("w");
    EXPECT_EQ(builder.top().kind(), IDENTIFIER);
    EXPECT_EQ(errorTexts(document), (std::vector<std::string>{"P $has_no_member_named w"}));
}

// ---- members ----

TEST_F(ExpressionBuilderTest, MemberOfARecordKeepsTheRecordsPrefixes)
{
    // const struct { int a; int b; } r = { 1, 2 };
    builder.typeInt(0);
    // Each structField pops the type pushed before it. typeStruct(1, 2) then makes a const record
    // of the two fields.
    builder.structField("a");
    builder.typeInt(0);
    builder.structField("b");
    builder.typeStruct(1, 2);
    builder.exprNar(1);
    builder.declFieldInit("");
    builder.exprNar(2);
    builder.declFieldInit("");
    builder.declInitialieserList(2);
    builder.declVar("r", true);

    builder.exprId("r");
    builder.exprDot("b");
    const expression_t dot = builder.top();
    EXPECT_EQ(dot.kind(), DOT);
    // indexValue is the field's position, 1 for b. The field type is the plain int range with the
    // record's const prefix over it.
    EXPECT_EQ(dot.indexValue(), 1);
    EXPECT_EQ(kindChain(dot.type()), (std::vector<int32_t>{TYPE_CONST, TYPE_RANGE, TYPE_INT}));
    EXPECT_TRUE(document.errorList().empty());
}

TEST_F(ExpressionBuilderTest, MissingMemberAndNonStructureAreReportedWithTheSubjectsText)
{
    builder.typeInt(0);
    builder.structField("a");
    builder.typeStruct(0, 1);
    builder.declVar("r", false);
    declareGlobal("x");

    builder.exprId("r");
    // z is not a field, so the subject r is left on the stack and an error is recorded.
    builder.exprDot("z");
    EXPECT_EQ(builder.top().kind(), IDENTIFIER);
    builder.exprId("x");
    builder.exprNar(1);
    builder.exprAssignment(ASSIGN);
    // A dot on a non-structure reports the subject's printed text, here "x := 1", and leaves the
    // assignment node in place. That is why r and the assignment make depth 2.
    builder.exprDot("y");
    EXPECT_EQ(builder.top().kind(), ASSIGN);
    EXPECT_EQ(builder.depth(), 2u);
    EXPECT_EQ(errorTexts(document),
              (std::vector<std::string>{"r $has_no_member_named z", "x := 1 $is_not_a_structure"}));
}

// ---- quantifiers ----

TEST_F(ExpressionBuilderTest, QuantifierDeclaresAConstVariableInItsOwnScope)
{
    const std::size_t scopes = builder.scopeDepth();
    builder.exprNar(0);
    builder.exprNar(3);
    // The quantifier's range type is int[0,3], from the two bounds pushed before it.
    builder.typeBoundedInt(0);
    // exprExistsBegin opens a scope that holds the variable, and exprExistsEnd closes it again.
    builder.exprExistsBegin("i");
    EXPECT_EQ(builder.scopeDepth(), scopes + 1);
    builder.exprId("i");
    builder.exprExistsEnd("i");
    EXPECT_EQ(builder.scopeDepth(), scopes);

    const expression_t exists = builder.top();
    EXPECT_EQ(exists.kind(), EXISTS);
    // The bound variable and its use in the body share one symbol, which is declared const.
    EXPECT_EQ(exists[0].symbol(), exists[1].symbol());
    EXPECT_EQ(kindChain(exists[0].symbol().type()), (std::vector<int32_t>{TYPE_CONST, TYPE_RANGE, TYPE_INT}));
    EXPECT_TRUE(document.errorList().empty());
    identifier_t symbol;
    // Once the quantifier has ended, i no longer resolves.
    EXPECT_FALSE(builder.resolve("i", symbol));
}

TEST_F(ExpressionBuilderTest, QuantifierOverBoolIsReportedAndStillBuilt)
{
    const struct {
        void (BuilderProbe::*begin)(const char*);
        void (BuilderProbe::*end)(const char*);
        int32_t kind;
    } cases[] = {
        {&BuilderProbe::exprForAllBegin, &BuilderProbe::exprForAllEnd, FORALL},
        {&BuilderProbe::exprSumBegin, &BuilderProbe::exprSumEnd, SUM},
    };
    for (const auto& c : cases) {
        // dropErrors clears the list, so each case sees only its own message.
        document.dropErrors();
        builder.typeBool(0);
        (builder.*c.begin)("b");
        builder.exprId("b");
        (builder.*c.end)("b");
        EXPECT_EQ(builder.top().kind(), c.kind);
        // Over bool, the error is recorded but the quantifier is still built, and its variable is
        // still made const.
        EXPECT_TRUE(builder.top()[0].symbol().type().isKind(TYPE_CONST));
        EXPECT_EQ(errorTexts(document),
                  (std::vector<std::string>{"$Quantifier_must_range_over_integer_or_scalar_set"}));
    }
}

// ---- MITL ----

TEST_F(ExpressionBuilderTest, BinaryOperatorOverAnMitlFormulaBuildsMitlConnectives)
{
    const struct {
        int32_t op;
        int32_t kind;
    } cases[] = {{AND, MITL_CONJ}, {OR, MITL_DISJ}, {LT, MITL_DISJ}};
    for (const auto& c : cases) {
        builder.exprTrue();
        const expression_t predicate = builder.top();
        builder.exprFalse();
        builder.exprMitlNext();
        builder.exprBinary(c.op);
        const expression_t e = builder.popExpression();
        EXPECT_EQ(e.kind(), c.kind);
        ASSERT_EQ(e[0].kind(), MITL_ATOM);
        EXPECT_EQ(e[0][0], predicate);
        // The plain predicate on the other side is wrapped in an unpositioned MITL atom.
        EXPECT_EQ(e[0].sourceRange(), unpositioned);
        EXPECT_EQ(e[1].kind(), MITL_NEXT);
    }
    builder.exprTrue();
    builder.exprFalse();
    // With no MITL operand on either side, the operator stays a plain AND.
    builder.exprBinary(AND);
    EXPECT_EQ(builder.top().kind(), AND);
}

TEST_F(ExpressionBuilderTest, EventuallyIsTrueUntilAndAlwaysIsFalseRelease)
{
    builder.exprTrue();
    const expression_t p = builder.top();
    // Eventually over [0, 10] becomes until: the left side is an atom of true, the bounds 0 and 10
    // are unpositioned constants, and the right side is an atom of p.
    builder.exprMitlEventually(0, 10);
    expression_t e = builder.popExpression();
    ASSERT_EQ(e.kind(), MITL_UNTIL);
    ASSERT_EQ(e[0].kind(), MITL_ATOM);
    EXPECT_TRUE(isIntConstant(e[0][0], 1));
    EXPECT_TRUE(isIntConstant(e[1], 0));
    EXPECT_TRUE(isIntConstant(e[2], 10));
    EXPECT_EQ(e[1].sourceRange(), unpositioned);
    ASSERT_EQ(e[3].kind(), MITL_ATOM);
    EXPECT_EQ(e[3][0], p);

    builder.exprTrue();
    // Always over [2, 5] becomes release with an atom of false on the left; e[2] holds the upper
    // bound 5.
    builder.exprMitlAlways(2, 5);
    e = builder.popExpression();
    ASSERT_EQ(e.kind(), MITL_RELEASE);
    EXPECT_TRUE(isIntConstant(e[0][0], 0));
    EXPECT_TRUE(isIntConstant(e[2], 5));
}

TEST_F(ExpressionBuilderTest, MitlOperationsWrapOnlyPlainPredicates)
{
    builder.exprTrue();
    builder.exprFalse();
    // Until wraps both of its plain operands in atoms, and exprMitlFormula wraps the whole
    // formula.
    builder.exprMitlUntil(1, 4);
    builder.exprMitlFormula();
    expression_t e = builder.popExpression();
    ASSERT_EQ(e.kind(), MITL_FORMULA);
    EXPECT_EQ(e[0].kind(), MITL_UNTIL);
    EXPECT_EQ(e[0][0].kind(), MITL_ATOM);
    EXPECT_EQ(e[0][3].kind(), MITL_ATOM);

    builder.markRange(11, 12);
    builder.exprTrue();
    // An atom takes the current range.
    builder.exprMitlAtom();
    EXPECT_EQ(builder.top().kind(), MITL_ATOM);
    EXPECT_EQ(builder.top().sourceRange(), (source_range_t{11, 12}));
    // Calling exprMitlAtom on an existing atom does not wrap it again: its child is still the
    // constant.
    builder.exprMitlAtom();
    EXPECT_EQ(builder.top()[0].kind(), CONSTANT);
    builder.exprTrue();
    // exprMitlConj leaves the plain true on its right side as it is.
    builder.exprMitlConj();
    EXPECT_EQ(builder.top().kind(), MITL_CONJ);
    EXPECT_EQ(builder.top()[1].kind(), CONSTANT);
}

// ---- statistical queries ----

class StatisticalTest : public ExpressionBuilderTest {
protected:
    // The bound triple: a time bound of 100 and the given number of runs.
    void pushBound(int32_t runs = -1)
    {
        // Pushes the bound triple 1, 100 and runs. A runs value of -1 means no count was given;
        // the expectation and simulation forms below put in a default of their own, and the
        // probability forms keep -1.
        builder.exprNar(1);
        builder.exprNar(100);
        builder.exprNar(runs);
    }
};

TEST_F(StatisticalTest, HypothesisTestFlipsPathAndProbabilityForAtMost)
{
    const struct {
        int32_t path;
        int32_t comparison;
        int32_t kind;
        bool negated;
        double probability;
    } cases[] = {
        {DIAMOND_PATH, LE, PROB_TEST_BOX, true, 0.75},
        {BOX_PATH, LE, PROB_TEST_DIAMOND, true, 0.75},
        {DIAMOND_PATH, GE, PROB_TEST_DIAMOND, false, 0.25},
        {BOX_PATH, GE, PROB_TEST_BOX, false, 0.25},
    };
    for (const auto& c : cases) {
        pushBound(50);
        builder.exprTrue();
        const expression_t formula = builder.top();
        // With LE, the builder swaps the path, wraps the formula in NOT and stores 1 - 0.25 =
        // 0.75. With GE, everything is kept as given.
        builder.exprProbaQualitative(c.path, c.comparison, 0.25);
        const expression_t e = builder.popExpression();
        EXPECT_EQ(builder.depth(), 0u);
        EXPECT_EQ(e.kind(), c.kind);
        // The node has five children: runs, the two bound values, the formula and the probability.
        ASSERT_EQ(e.subCount(), 5u);
        EXPECT_TRUE(isIntConstant(e[0], 50));
        EXPECT_TRUE(isIntConstant(e[1], 1));
        EXPECT_TRUE(isIntConstant(e[2], 100));
        if (c.negated) {
            EXPECT_EQ(e[3].kind(), NOT);
            EXPECT_EQ(e[3][0], formula);
        } else {
            EXPECT_EQ(e[3], formula);
        }
        EXPECT_DOUBLE_EQ(e[4].doubleValue(), c.probability);
    }
}

TEST_F(StatisticalTest, EstimateKeepsBothFormulasGoalFirst)
{
    // false, then true pushed: the path forms' formula and its true; the until form's
    // left and right operands, whose right one is the goal.
    const struct {
        int32_t path;
        int32_t kind;
        int32_t goal;
    } cases[] = {{BOX_PATH, PROB_ESTIMATE_BOX, 0}, {DIAMOND_PATH, PROB_ESTIMATE_DIAMOND, 0},
                 {A_UNTIL, PROB_ESTIMATE_DIAMOND, 1}};
    for (const auto& c : cases) {
        pushBound();
        builder.exprFalse();
        builder.exprTrue();
        // The box and diamond forms put the last-pushed formula, true, at index 3. The until form
        // puts its right operand there instead, which is the goal, and its left operand at index
        // 4.
        builder.exprProbaQuantitative(c.path);
        const expression_t e = builder.popExpression();
        EXPECT_EQ(e.kind(), c.kind);
        // A quantitative estimate keeps -1 when no run count is given.
        EXPECT_TRUE(isIntConstant(e[0], -1));
        EXPECT_EQ(e[3].intValue(), c.goal);
        EXPECT_EQ(e[4].intValue(), 1 - c.goal);
    }
}

TEST_F(StatisticalTest, ComparisonLaysOutBothSidesWithTheirPathCodes)
{
    pushBound();
    builder.exprTrue();
    pushBound();
    builder.exprFalse();
    // Pops two bound triples, each with its formula, and leaves nothing on the stack.
    builder.exprProbaCompare(DIAMOND_PATH, BOX_PATH);
    const expression_t e = builder.popExpression();
    EXPECT_EQ(builder.depth(), 0u);
    ASSERT_EQ(e.kind(), PROB_COMPARE);
    ASSERT_EQ(e.subCount(), 8u);
    // Each side becomes four children: runs, a path code, the bound, then the formula. The path
    // codes at 2 and 6 are unpositioned constants.
    EXPECT_TRUE(isIntConstant(e[2], DIAMOND_PATH));
    EXPECT_EQ(e[2].sourceRange(), unpositioned);
    EXPECT_EQ(e[3].intValue(), 1);
    EXPECT_TRUE(isIntConstant(e[6], BOX_PATH));
    EXPECT_EQ(e[7].intValue(), 0);
}

TEST_F(StatisticalTest, ComparisonWithARunCountIsRefusedLeavingOneEntry)
{
    for (int side = 0; side < 2; ++side) {
        // Whichever side has a run count, the comparison is refused, and one entry is left on the
        // stack in place of the operands.
        pushBound(side == 0 ? 10 : -1);
        builder.exprTrue();
        pushBound(side == 1 ? 10 : -1);
        builder.exprTrue();
        EXPECT_EQ(typeExceptionText([&] { builder.exprProbaCompare(DIAMOND_PATH, DIAMOND_PATH); }),
                  "The number of runs is not supported in probability comparison");
        EXPECT_EQ(builder.depth(), 1u);
        builder.popExpression();
    }
}

TEST_F(StatisticalTest, ExpectationDefaultsToTwoRunsAndNeedsMinOrMax)
{
    pushBound();
    builder.exprNar(7);
    builder.exprProbaExpected("max");
    expression_t e = builder.popExpression();
    ASSERT_EQ(e.kind(), EXPECTATION);
    // With no run count, the expectation defaults to 2 runs. e[3] is 1 for max and 0 for min, and
    // the expression comes last.
    EXPECT_TRUE(isIntConstant(e[0], 2));
    EXPECT_TRUE(isIntConstant(e[3], 1));
    EXPECT_TRUE(isIntConstant(e[4], 7));

    pushBound(30);
    builder.exprNar(7);
    builder.exprProbaExpected("min");
    e = builder.popExpression();
    EXPECT_TRUE(isIntConstant(e[0], 30));
    EXPECT_TRUE(isIntConstant(e[3], 0));

    // Only exactly "min" or "max" is accepted. Anything else throws and leaves one entry.
    for (const char* name : {"minimum", "maxi", "avg", ""}) {
        pushBound();
        builder.exprNar(7);
        EXPECT_EQ(typeExceptionText([&] { builder.exprProbaExpected(name); }), "min or max expected") << name;
        EXPECT_EQ(builder.depth(), 1u);
        builder.popExpression();
    }
}

TEST_F(StatisticalTest, SimulationDefaultsToOneRunAndCarriesFilterAndKeptCount)
{
    pushBound();
    builder.exprNar(11);
    builder.exprNar(12);
    // Pops the two expressions above the bound. The run count defaults to 1, and the expressions
    // follow the bound values.
    builder.exprSimulate(2, false, 0);
    expression_t e = builder.popExpression();
    ASSERT_EQ(e.kind(), SIMULATE);
    ASSERT_EQ(e.subCount(), 5u);
    EXPECT_TRUE(isIntConstant(e[0], 1));
    EXPECT_TRUE(isIntConstant(e[1], 1));
    EXPECT_TRUE(isIntConstant(e[2], 100));
    EXPECT_TRUE(isIntConstant(e[3], 11));
    EXPECT_TRUE(isIntConstant(e[4], 12));

    pushBound(5);
    builder.exprNar(11);
    builder.exprTrue();
    // The filtered form also pops the bool filter, placing it at index 4, and adds the last
    // argument 0 at index 5.
    builder.exprSimulate(1, true, 0);
    e = builder.popExpression();
    EXPECT_EQ(builder.depth(), 0u);
    ASSERT_EQ(e.kind(), SIMULATE_FILTERED);
    ASSERT_EQ(e.subCount(), 6u);
    EXPECT_TRUE(isIntConstant(e[0], 5));
    EXPECT_EQ(e[4].type().isKind(TYPE_BOOL), true);
    EXPECT_TRUE(isIntConstant(e[5], 0));
}

TEST_F(StatisticalTest, ControlFormKeepsBoundAndSubProperty)
{
    builder.exprNar(1);
    builder.exprNar(20);
    builder.exprTrue();
    // Pops the bound pair and the sub-property: e[1] is the bound 20, and e[2] is the true.
    builder.exprSMCControl();
    const expression_t e = builder.top();
    EXPECT_EQ(e.kind(), BOUNDED_CONTROL);
    EXPECT_TRUE(isIntConstant(e[1], 20));
    EXPECT_EQ(e[2].intValue(), 1);
}

// ---- dynamic templates ----

class DynamicTest : public ExpressionBuilderTest {
protected:
    template_rec_t* dynamicTemplate = nullptr;

    // A dynamic template D with a local v and a location L, its body given.
    void SetUp() override
    {
        dynamicTemplate = &document.declareDynamicTemplate("D", scope_t::makeRoot());
        builder.enterTemplate(*dynamicTemplate);
        declareGlobal("v");
        dynamicTemplate->declareLocation("L", expression_t(), expression_t());
        builder.leaveTemplate();
        // Marked as defined, because a template that is only declared is refused by the dynamic
        // quantifiers, as tested below.
        dynamicTemplate->isDefined = true;
    }
};

TEST_F(DynamicTest, ForAllOverAnAtomBuildsThePlainQuantifierOverThePredicate)
{
    const std::size_t scopes = builder.scopeDepth();
    builder.exprId("D");
    // The D identifier pushed just before is taken by the begin call, which is why the stack ends
    // up empty.
    builder.exprForAllDynamicBegin("p", "D");
    builder.exprId("p");
    builder.exprDot("v");
    const expression_t member = builder.top();
    // A member read through the quantified variable becomes PROCESS_MEMBER, with the member first
    // and the variable second.
    EXPECT_EQ(member.kind(), PROCESS_MEMBER);
    EXPECT_EQ(member[0].symbol().name(), "v");
    EXPECT_EQ(member[1].symbol().name(), "p");
    builder.exprNar(0);
    builder.exprBinary(GT);
    builder.exprMitlAtom();
    // Over a plain predicate, the end call drops the atom wrapper, so e[2] is the GT itself. The
    // node is typed bool.
    builder.exprForAllDynamicEnd("p");

    const expression_t e = builder.popExpression();
    EXPECT_EQ(builder.depth(), 0u);
    EXPECT_EQ(builder.scopeDepth(), scopes);
    ASSERT_EQ(e.kind(), FORALL_DYNAMIC);
    EXPECT_EQ(e[0].symbol().name(), "p");
    EXPECT_EQ(e[1].symbol().name(), "D");
    EXPECT_EQ(e[2].kind(), GT);
    EXPECT_TRUE(e.type().isKind(TYPE_BOOL));
    EXPECT_TRUE(document.errorList().empty());
}

TEST_F(DynamicTest, QuantifierOverAnMitlFormulaBuildsTheMitlKind)
{
    const struct {
        void (BuilderProbe::*begin)(const char*, const char*);
        void (BuilderProbe::*end)(const char*);
        int32_t kind;
    } cases[] = {
        {&BuilderProbe::exprForAllDynamicBegin, &BuilderProbe::exprForAllDynamicEnd, MITL_FORALL},
        {&BuilderProbe::exprExistsAllDynamicBegin, &BuilderProbe::exprExistsAllDynamicEnd, MITL_EXISTS},
    };
    for (const auto& c : cases) {
        builder.exprId("D");
        (builder.*c.begin)("p", "D");
        builder.exprTrue();
        builder.exprFalse();
        // An MITL body turns the dynamic forall and exists into their MITL kinds.
        builder.exprMitlUntil(0, 5);
        (builder.*c.end)("p");
        EXPECT_EQ(builder.popExpression().kind(), c.kind);
    }
}

TEST_F(DynamicTest, SumAndForeachOverInstances)
{
    builder.exprId("D");
    builder.exprSumDynamicBegin("p", "D");
    builder.exprDouble(1.5);
    builder.exprSumDynamicEnd("p");
    // The sum takes its body's double type, while foreach is typed int whatever its body is.
    EXPECT_EQ(builder.top().kind(), SUM_DYNAMIC);
    EXPECT_TRUE(builder.top().type().isKind(TYPE_DOUBLE));

    builder.exprId("D");
    builder.exprForeachDynamicBegin("q", "D");
    builder.exprTrue();
    builder.exprForeachDynamicEnd("q");
    EXPECT_EQ(builder.top().kind(), FOREACH_DYNAMIC);
    EXPECT_TRUE(builder.top().type().isKind(TYPE_INT));
}

TEST_F(DynamicTest, LocationThroughTheVariableIsBoolAndAMissingMemberLeavesFalse)
{
    builder.exprId("D");
    builder.exprExistsAllDynamicBegin("p", "D");
    builder.exprId("p");
    // A location read through the variable is a bool test.
    builder.exprDot("L");
    EXPECT_TRUE(builder.top().type().isKind(TYPE_BOOL));
    builder.exprId("p");
    // An unknown member throws after pushing false typed bool, so the AND below still has two
    // operands.
    EXPECT_EQ(typeExceptionText([&] { builder.exprDot("nothing"); }), "$Unknown_identifier: nothing");
    EXPECT_EQ(builder.top().kind(), CONSTANT);
    EXPECT_EQ(builder.top().intValue(), 0);
    EXPECT_TRUE(builder.top().type().isKind(TYPE_BOOL));
    builder.exprBinary(AND);
    builder.exprExistsAllDynamicEnd("p");
    EXPECT_EQ(builder.top().kind(), EXISTS_DYNAMIC);

    // After the quantifier the variable is gone.
    identifier_t symbol;
    // The quantifier's scope is closed again, so p no longer resolves.
    EXPECT_FALSE(builder.resolve("p", symbol));
}

TEST_F(DynamicTest, UnknownOrUndefinedDynamicTemplatesAreRefused)
{
    const std::size_t scopes = builder.scopeDepth();
    const struct {
        void (BuilderProbe::*begin)(const char*, const char*);
        void (BuilderProbe::*end)(const char*);
        const char* text;
    } cases[] = {
        {&BuilderProbe::exprForAllDynamicBegin, &BuilderProbe::exprForAllDynamicEnd,
         "Unknown dynamic template E used in for all"},
        {&BuilderProbe::exprExistsAllDynamicBegin, &BuilderProbe::exprExistsAllDynamicEnd,
         "Unknown dynamic template E used in  exists"},
        {&BuilderProbe::exprSumDynamicBegin, &BuilderProbe::exprSumDynamicEnd,
         "Unknown dynamic template E used in sum"},
        {&BuilderProbe::exprForeachDynamicBegin, &BuilderProbe::exprForeachDynamicEnd,
         "Unknown dynamic template E used in foreach"},
    };
    for (const auto& c : cases) {
        builder.exprFalse();
        // The messages are asserted exactly as the builder words them, the exists form included.
        EXPECT_EQ(typeExceptionText([&] { (builder.*c.begin)("p", "E"); }), c.text);
        // The end, which the parser still reaches, closes the quantifier's scope.
        builder.exprTrue();
        (builder.*c.end)("p");
        EXPECT_EQ(builder.scopeDepth(), scopes);
        builder.popExpression();
    }

    // U is declared but never defined, so quantifying over it is refused with a message of its
    // own.
    document.declareDynamicTemplate("U", scope_t::makeRoot());
    builder.exprFalse();
    EXPECT_EQ(typeExceptionText([&] { builder.exprForAllDynamicBegin("p", "U"); }),
              "Template referenced before used");
    builder.exprId("p");
    // The begin that was refused declared no p, so the dot reports p itself as unknown.
    EXPECT_EQ(typeExceptionText([&] { builder.exprDot("v"); }), "$Unknown_identifier: p");
}

TEST_F(DynamicTest, SpawnExitAndNumOf)
{
    builder.exprId("D");
    builder.exprNar(1);
    builder.exprNar(2);
    // Pops the two arguments and the template identifier. The spawn has three children and is
    // typed like the identifier.
    builder.exprSpawn(2);
    const expression_t spawn = builder.popExpression();
    ASSERT_EQ(spawn.kind(), SPAWN);
    EXPECT_EQ(spawn.subCount(), 3u);
    EXPECT_EQ(spawn[0].symbol().name(), "D");
    EXPECT_EQ(spawn.type(), spawn[0].type());

    // exit takes no operand and pushes a void node.
    builder.exprExit();
    EXPECT_EQ(builder.top().kind(), EXIT);
    EXPECT_TRUE(builder.top().type().isKind(TYPE_VOID));

    builder.exprId("D");
    builder.exprNumOf();
    EXPECT_EQ(builder.top().kind(), NUMOF);
    EXPECT_TRUE(builder.top().type().isKind(TYPE_INT));
}

// ---- scenarios and the observer ----

TEST_F(ExpressionBuilderTest, ScenarioNamesItsChartEvenWhenUnknown)
{
    document.declareTemplate("Chart", scope_t::makeRoot(), false, "Universal", "Invariant");
    builder.exprScenario("Chart");
    EXPECT_EQ(builder.top().kind(), SCENARIO);
    EXPECT_EQ(builder.top()[0].symbol().name(), "Chart");
    EXPECT_EQ(builder.top()[0].sourceRange(), unpositioned);
    builder.exprScenario("Missing");
    // A chart name that does not resolve still builds the scenario, with a null symbol, and
    // nothing is thrown.
    EXPECT_TRUE(builder.top()[0].symbol().isNull());
}

TEST_F(ExpressionBuilderTest, ObserverPropertyPointsAtTheObserversBoundLocations)
{
    template_rec_t& observer = document.declareTemplate("Obs", scope_t::makeRoot(), true, "", "");
    observer.declareLocation("start", expression_t(), expression_t());
    observer.declareLocation("lmax", expression_t(), expression_t());
    observer.declareLocation("lmin", expression_t(), expression_t());
    document.appendProcess(document.declareInstance("Observer", observer, scope_t::makeRoot(), {}));
    document.observerName = "Observer";

    // A plain ExpressionBuilder, not the probe. The property is returned directly and never pushed
    // onto the stack.
    ExpressionBuilder plain(document);
    plain.markRange(4, 9);
    const expression_t e = plain.makeObserverProperty();
    EXPECT_TRUE(plain.getExpressions().empty());
    ASSERT_EQ(e.kind(), SCENARIO_LEADS_TO);
    EXPECT_EQ(e.sourceRange(), (source_range_t{4, 9}));
    EXPECT_EQ(e[0].kind(), DOT);
    // The locations are numbered in declaration order, so lmin is 2 and lmax is 1. The left side
    // tests lmin and the right side tests lmax, both read through the Observer process.
    EXPECT_EQ(e[0].indexValue(), 2);
    EXPECT_EQ(e[1].indexValue(), 1);
    EXPECT_EQ(e[0][0].symbol().name(), "Observer");
    EXPECT_TRUE(e[0].type().isKind(TYPE_BOOL));
}

// ---- the plain builder and stack discipline ----

TEST_F(ExpressionBuilderTest, PlainBuilderRejectsDeclarationsAndSystemForms)
{
    ExpressionBuilder plain(document);
    // Unlike the probe, the plain builder is not a property builder. Declarations and system forms
    // throw NotSupportedException naming the operation.
    EXPECT_FALSE(plain.isPropertyBuilder());
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { plain.declVar("x", false); }, "declVar is not supported"},
        {[&] { plain.exprSync(1); }, "exprSync is not supported"},
        {[&] { plain.declIO("io", 0, 0); }, "declIO is not supported"},
        {[&] { plain.exprMITLDynamicForAllBegin(); }, "exprMITLDynamicForAllBegin is not supported"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const NotSupportedException& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST_F(ExpressionBuilderTest, StackUnderflowIsAnInternalError)
{
    ExpressionBuilder plain(document);
    plain.exprNar(1);
    // Each call needs more than the single constant on the stack, or an entry on the empty type or
    // scope stacks.
    const std::vector<std::function<void()>> calls = {
        [&] { plain.exprBinary(PLUS); },
        [&] { plain.exprInlineIf(); },
        [&] { plain.exprCallEnd(1); },
        [&] { plain.exprProbaCompare(DIAMOND_PATH, DIAMOND_PATH); },
        [&] { plain.exprSimulate(1, true, 0); },
        [&] { plain.typeBoundedInt(0); },
        [&] { plain.popExpressions(2); },
        [&] { plain.typePop(); },
        [&] { plain.exprForAllBegin("i"); },
        [&] { plain.exprForAllEnd("i"); },
        [&] { plain.popScope(); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_THROW(calls[i](), Bug) << "call " << i;
        // A refused call changes nothing: the one constant is still there.
        ASSERT_EQ(plain.getExpressions().size(), 1u) << "call " << i;
    }
}

TEST_F(ExpressionBuilderTest, ErrorsAreRecordedAtTheCurrentRange)
{
    builder.notePosition(100, 0, 1, "/nta/declaration");
    builder.notePosition(120, 20, 2, "/nta/declaration");
    builder.markRange(125, 130);
    builder.emitError("boom");
    // A warning goes to the document's warning list, never to the error list.
    builder.emitWarning("careful");
    ASSERT_EQ(document.errorList().size(), 1u);
    const diag_entry_t& error = document.errorList()[0];
    EXPECT_EQ(error.message, "boom");
    EXPECT_EQ(error.startPos, 125u);
    EXPECT_EQ(error.endPos, 130u);
    EXPECT_EQ(error.start.line, 2u);
    EXPECT_EQ(error.start.path, "/nta/declaration");
    EXPECT_EQ(error.context, "");
    ASSERT_EQ(document.warningList().size(), 1u);
    EXPECT_EQ(document.warningList()[0].message, "careful");
}


// ---- parsed queries ----

class ParsedQueryTest : public ExpressionBuilderTest {
protected:
    // Declares the names the queries refer to: an int, a clock, an array of int[0,3] and a bool
    // typedef.
    void SetUp() override { ASSERT_EQ(builder.parseText("int x; clock c; int[0,3] a[4]; typedef bool flag_t;"), 0); }

    // The formulas of the query text and the errors as "message @column".
    std::vector<std::string> parseQueries(const std::string& text)
    {
        // Clears the formulas and errors of earlier calls, so each call returns only its own
        // results. After every parse, the expression stack must be empty.
        builder.formulas.clear();
        document.dropErrors();
        EXPECT_EQ(builder.parseQueries(text), 0) << text;
        std::vector<std::string> errors;
        for (const diag_entry_t& e : document.errorList()) {
            errors.push_back(e.message + " @" + std::to_string(e.startColumn()) + "-" + std::to_string(e.endColumn()));
        }
        EXPECT_TRUE(builder.getExpressions().empty()) << text;
        return errors;
    }

    // Callers check for the empty handle before they look inside.
    expression_t formula()
    {
        // Each query text here holds exactly one query.
        EXPECT_EQ(builder.formulas.size(), 1u);
        return builder.formulas.empty() ? expression_t() : builder.formulas.back();
    }
};

TEST_F(ParsedQueryTest, ProbabilityQueries)
{
    // "<= 0.25" turns the diamond into a box test over the negated formula, with probability 0.75
    // and no run count, so e[0] is -1.
    EXPECT_EQ(parseQueries("Pr[<=10](<> x > 0) <= 0.25"), std::vector<std::string>{});
    expression_t e = formula();
    ASSERT_FALSE(e.isNull());
    ASSERT_EQ(e.kind(), PROB_TEST_BOX);
    EXPECT_TRUE(isIntConstant(e[0], -1));
    EXPECT_TRUE(isIntConstant(e[1], 1));
    EXPECT_TRUE(isIntConstant(e[2], 10));
    EXPECT_EQ(e[3].kind(), NOT);
    EXPECT_DOUBLE_EQ(e[4].doubleValue(), 0.75);

    // The run count 100 after the semicolon goes in e[0]. The "#" bound gives 0 in e[1], where the
    // plain bound above gave 1.
    EXPECT_EQ(parseQueries("Pr[#<=10; 100](x < 1 U x > 2)"), std::vector<std::string>{});
    e = formula();
    ASSERT_FALSE(e.isNull());
    ASSERT_EQ(e.kind(), PROB_ESTIMATE_DIAMOND);
    EXPECT_TRUE(isIntConstant(e[0], 100));
    EXPECT_TRUE(isIntConstant(e[1], 0));
    // The goal, then the condition that must hold until it.
    EXPECT_EQ(e[3].kind(), GT);
    EXPECT_EQ(e[4].kind(), LT);

    EXPECT_EQ(parseQueries("Pr[<=10]([] x > 0) >= Pr[c<=5](<> x < 0)"), std::vector<std::string>{});
    e = formula();
    ASSERT_FALSE(e.isNull());
    ASSERT_EQ(e.kind(), PROB_COMPARE);
    EXPECT_TRUE(isIntConstant(e[2], BOX_PATH));
    // A bound over the clock c keeps the clock's symbol at e[4].
    EXPECT_EQ(e[4].symbol().name(), "c");
    EXPECT_TRUE(isIntConstant(e[6], DIAMOND_PATH));

    // The error covers the whole 43-character query, columns 0 to 43.
    EXPECT_EQ(parseQueries("Pr[<=10; 5]([] x > 0) >= Pr[<=10](<> x < 0)"),
              std::vector<std::string>{"The number of runs is not supported in probability comparison @0-43"});
}

TEST_F(ParsedQueryTest, ExpectationAndSimulationQueries)
{
    EXPECT_EQ(parseQueries("E[<=10](max: x)"), std::vector<std::string>{});
    expression_t e = formula();
    ASSERT_FALSE(e.isNull());
    ASSERT_EQ(e.kind(), EXPECTATION);
    EXPECT_TRUE(isIntConstant(e[0], 2));
    EXPECT_TRUE(isIntConstant(e[3], 1));

    // The error spans all 19 characters of the query.
    EXPECT_EQ(parseQueries("E[<=10; 7](mean: x)"), std::vector<std::string>{"min or max expected @0-19"});

    EXPECT_EQ(parseQueries("simulate[<=10]{x, c}"), std::vector<std::string>{});
    e = formula();
    ASSERT_FALSE(e.isNull());
    ASSERT_EQ(e.kind(), SIMULATE);
    EXPECT_EQ(e.subCount(), 5u);
    EXPECT_TRUE(isIntConstant(e[0], 1));

    EXPECT_EQ(parseQueries("simulate[<=10; 20]{x} : x > 0"), std::vector<std::string>{});
    e = formula();
    ASSERT_FALSE(e.isNull());
    ASSERT_EQ(e.kind(), SIMULATE_FILTERED);
    EXPECT_TRUE(isIntConstant(e[0], 20));
    EXPECT_EQ(e[4].kind(), GT);
    EXPECT_TRUE(isIntConstant(e[5], 0));
}

TEST_F(ParsedQueryTest, QuantifierRangesAndUnknownNames)
{
    EXPECT_EQ(parseQueries("A[] forall (i : int[0,3]) a[i] > 0"), std::vector<std::string>{});
    expression_t e = formula();
    ASSERT_FALSE(e.isNull());
    ASSERT_EQ(e.kind(), AG);
    ASSERT_EQ(e[0].kind(), FORALL);
    EXPECT_EQ(e[0][0].symbol().name(), "i");
    // Inside a[i] > 0, the left operand is a[i], and its index is the same symbol as the
    // quantifier's i.
    EXPECT_EQ(e[0][1][0][1].symbol(), e[0][0].symbol());

    // flag_t names bool, so the quantifier error spans "exists (b : flag_t)" at 4-23 and y is
    // reported at 29-30. The parse still succeeds, and the formula is still built.
    EXPECT_EQ(parseQueries("E<> exists (b : flag_t) b && y > 0"),
              (std::vector<std::string>{"$Quantifier_must_range_over_integer_or_scalar_set @4-23",
                                        "$Unknown_identifier: y @29-30"}));
    e = formula();
    ASSERT_FALSE(e.isNull());
    ASSERT_EQ(e.kind(), EF);
    EXPECT_EQ(e[0].kind(), EXISTS);

    // x is an int, so the dot is refused, with a span covering "x.f".
    EXPECT_EQ(parseQueries("E<> x.f > 0"), std::vector<std::string>{"x $is_not_a_structure @4-7"});
}

TEST_F(ParsedQueryTest, MitlFormulas)
{
    EXPECT_EQ(parseQueries("Pr (<>[0,10] x > 0)"), std::vector<std::string>{});
    expression_t e = formula();
    ASSERT_FALSE(e.isNull());
    ASSERT_EQ(e.kind(), MITL_FORMULA);
    // <>[0,10] becomes until with an atom on each side. The upper bound 10 is at index 2, and the
    // predicate is inside the right-hand atom.
    ASSERT_EQ(e[0].kind(), MITL_UNTIL);
    EXPECT_EQ(e[0][0].kind(), MITL_ATOM);
    EXPECT_TRUE(isIntConstant(e[0][2], 10));
    EXPECT_EQ(e[0][3][0].kind(), GT);

    // A state predicate beside a formula becomes an atom of an MITL conjunction.
    EXPECT_EQ(parseQueries("Pr (x > 0 && ([][2,4] x < 3))"), std::vector<std::string>{});
    e = formula();
    ASSERT_FALSE(e.isNull());
    ASSERT_EQ(e.kind(), MITL_FORMULA);
    ASSERT_EQ(e[0].kind(), MITL_CONJ);
    EXPECT_EQ(e[0][0].kind(), MITL_ATOM);
    // [][2,4] becomes release with an atom of false, and its lower bound 2 is at index 1.
    ASSERT_EQ(e[0][1].kind(), MITL_RELEASE);
    EXPECT_TRUE(isIntConstant(e[0][1][0][0], 0));
    EXPECT_TRUE(isIntConstant(e[0][1][1], 2));
}

} // namespace
} // namespace Mavo
