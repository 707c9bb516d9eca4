/*
 * Tests the builder that turns parser callbacks into the declarations, types and function bodies
 * of a TimedAutomataSystem. Calls come in postfix order, as the parser makes them: operands and
 * element types are pushed first (exprNar, typeInt, ...), then a combining call such as
 * typeArrayOfSize, declVar or forEnd pops them, so tests also check that the type and expression
 * stacks end empty. Semantic faults go to the document's error list and building continues,
 * duplicate variables and typedefs throw TypeException, and calls that find the stacks out of step
 * throw Bug. The last part parses real text and checks errors by line and column.
 */
#include "frontend/StatementBuilder.h"

#include "BuilderProbe.h"
#include "base/Exceptions.h"
#include "model/TypeException.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace Mavo {
namespace {

using testing::BuilderProbe;

// The range carried by built items that have no source text, such as the reference type of a
// parameter.
constexpr source_range_t unpositioned = source_range_t::unpositioned();

// Messages only, in the order reported; positions are checked separately where they matter.
std::vector<std::string> errorTexts(TimedAutomataSystem& document)
{
    std::vector<std::string> texts;
    for (const diag_entry_t& entry : document.errorList()) {
        texts.push_back(entry.message);
    }
    return texts;
}

// True only for a non-null constant of int type with the given value; a null expression fails
// before anything else is asked of it.
bool isIntConstant(const expression_t& e, int32_t value)
{
    return !e.isNull() && e.kind() == CONSTANT && e.type().isKind(TYPE_INT) && e.intValue() == value;
}

// Each test gets a fresh document; document is declared before builder, so it exists before the
// builder is bound to it and is destroyed after it.
class StatementBuilderTest : public ::testing::Test {
protected:
    TimedAutomataSystem document;
    BuilderProbe builder{document};

    // The most recently declared global variable; locals of functions do not land here.
    const variable_rec_t& lastGlobal() { return document.globalDeclarations().variables.back(); }

    // The int range [lower, upper] on the type stack.
    void pushRange(int32_t lower, int32_t upper)
    {
        // Both bounds go on the expression stack first, lower below upper, and typeBoundedInt pops
        // the pair.
        builder.exprNar(lower);
        builder.exprNar(upper);
        builder.typeBoundedInt(0);
    }

    // Opens "<return type> name(<parameters>) {" with the return type already pushed.
    void openFunction(const char* name) { builder.declFuncBegin(name); }

    // One variable read as an expression statement: "x;".
    void statementOf(const char* name)
    {
        builder.exprId(name);
        builder.exprStatement();
    }
};

// ---- arrays ----

TEST_F(StatementBuilderTest, ArrayBySizeIsIndexedByTheRangeFromZeroToSizeMinusOne)
{
    builder.typeInt(0);
    // The range marked before the size reaches the array type built from it.
    builder.markRange(10, 14);
    builder.exprNar(3);
    builder.typeArrayOfSize(0);
    builder.declVar("a", false);

    const type_t type = lastGlobal().symbol.type();
    ASSERT_EQ(type.kind(), TYPE_ARRAY);
    EXPECT_EQ(type.sourceRange(), (source_range_t{10, 14}));
    const type_t index = type.arrayIndexType();
    EXPECT_TRUE(index.isKind(TYPE_RANGE));
    EXPECT_TRUE(index.isKind(TYPE_INT));
    // The size 3 is popped and the index becomes [0, 3 - 1], kept as a MINUS expression rather
    // than folded to 2.
    const auto [lower, upper] = index.rangeBounds();
    EXPECT_TRUE(isIntConstant(lower, 0));
    ASSERT_EQ(upper.kind(), MINUS);
    EXPECT_TRUE(isIntConstant(upper[0], 3));
    EXPECT_TRUE(isIntConstant(upper[1], 1));
    EXPECT_TRUE(builder.getExpressions().empty());
    EXPECT_TRUE(builder.types().empty());
    EXPECT_TRUE(document.errorList().empty());
}

TEST_F(StatementBuilderTest, TwoSizeDimensionsGiveAnArrayOfArrays)
{
    // int a[2][3]: the parser reports the last dimension first.
    builder.typeInt(0);
    builder.exprNar(3);
    builder.typeArrayOfSize(0);
    builder.exprNar(2);
    builder.typeArrayOfSize(0);
    // Each typeArrayOfSize wraps the type then on top, so the first call (size 3) builds the inner
    // array and the second (size 2) wraps it.
    builder.declVar("a", false);

    const type_t outer = lastGlobal().symbol.type();
    EXPECT_TRUE(isIntConstant(outer.arrayIndexType().rangeBounds().second[0], 2));
    const type_t inner = outer.elementType();
    ASSERT_EQ(inner.kind(), TYPE_ARRAY);
    EXPECT_TRUE(isIntConstant(inner.arrayIndexType().rangeBounds().second[0], 3));
    EXPECT_TRUE(inner.elementType().isKind(TYPE_INT));
}

TEST_F(StatementBuilderTest, SizeDimensionAfterATypeDimensionCountsIt)
{
    // int a[int[0,4]][3]: the type dimension lies above the element type when the size
    // dimension is reported.
    builder.typeInt(0);
    pushRange(0, 4);
    builder.exprNar(3);
    // The argument 1 makes typeArrayOfSize skip the one index type above the element type, so the
    // size 3 applies to int, and typeArrayOfType then wraps that array with the int[0,4] index.
    builder.typeArrayOfSize(1);
    builder.typeArrayOfType(1);
    builder.declVar("a", false);

    const type_t outer = lastGlobal().symbol.type();
    // A type dimension keeps its own bounds, so its upper bound is the constant 4 itself, unlike
    // the MINUS of a size dimension.
    EXPECT_TRUE(isIntConstant(outer.arrayIndexType().rangeBounds().second, 4));
    const type_t inner = outer.elementType();
    ASSERT_EQ(inner.kind(), TYPE_ARRAY);
    EXPECT_TRUE(isIntConstant(inner.arrayIndexType().rangeBounds().second[0], 3));
    EXPECT_TRUE(builder.types().empty());
}

// Only integer ranges, plain int and scalar sets may index an array; bool, const int and double
// are refused with one error, and the array type is built anyway, leaving exactly one type on the
// stack.
TEST_F(StatementBuilderTest, ArrayIndexTypeMustBeAnIntegerRangeOrAScalarSet)
{
    const struct {
        const char* what;
        std::function<void()> pushIndex;
        bool accepted;
    } cases[] = {
        {"bool", [&] { builder.typeBool(0); }, false},
        {"const int", [&] { builder.typeInt(1); }, false},
        {"double", [&] { builder.typeDouble(0); }, false},
        {"int[0,3]", [&] { pushRange(0, 3); }, true},
        {"plain int", [&] { builder.typeInt(0); }, true},
        {"scalar[3]", [&] { builder.exprNar(3); builder.typeScalar(0); }, true},
    };
    for (const auto& c : cases) {
        // Errors are cleared for each case, so each comparison sees only that case's messages.
        document.dropErrors();
        builder.typeInt(0);
        c.pushIndex();
        builder.typeArrayOfType(1);
        ASSERT_EQ(builder.types().size(), 1u) << c.what;
        EXPECT_EQ(builder.popType().kind(), TYPE_ARRAY) << c.what;
        const std::vector<std::string> expected =
            c.accepted ? std::vector<std::string>{}
                       : std::vector<std::string>{"$Array_must_be_defined_over_an_integer_range_or_a_scalar_set"};
        EXPECT_EQ(errorTexts(document), expected) << c.what;
    }
}

TEST_F(StatementBuilderTest, ArrayDimensionsInATemplateRestrictTheirSymbols)
{
    // Array sizes that name template parameters are recorded on the template: n sizes a, so it
    // alone appears in sizeParameters, while the unused m does not.
    template_rec_t& record = document.declareTemplate("T", [] {
        scope_t parameters = scope_t::makeRoot();
        parameters.declare("n", type_t::makePrefixed(type_t::makeBasic(TYPE_INT), TYPE_CONST));
        parameters.declare("m", type_t::makePrefixed(type_t::makeBasic(TYPE_INT), TYPE_CONST));
        return parameters;
    }(), true, "", "");
    builder.enterTemplate(record);
    builder.typeInt(0);
    builder.exprId("n");
    builder.typeArrayOfSize(0);
    builder.declVar("a", false);
    builder.leaveTemplate();

    ASSERT_EQ(record.sizeParameters.size(), 1u);
    EXPECT_EQ(record.sizeParameters.begin()->name(), "n");
}

// ---- structures and initialisers ----

TEST_F(StatementBuilderTest, StructureFieldTypesAreChecked)
{
    // Clock, double and channel fields are invalid in a structure, and a constant field has its
    // own error; arrays, nested structures and scalar sets pass.
    const struct {
        const char* what;
        std::function<void()> pushType;
        std::vector<std::string> errors;
    } cases[] = {
        {"clock", [&] { builder.typeClock(0); }, {"$Invalid_type_in_structure"}},
        {"double", [&] { builder.typeDouble(0); }, {"$Invalid_type_in_structure"}},
        {"chan", [&] { builder.typeChannel(0); }, {"$Invalid_type_in_structure"}},
        {"const int", [&] { builder.typeInt(1); }, {"$Constant_fields_not_allowed_in_struct"}},
        {"int array",
         [&] {
             builder.typeInt(0);
             builder.exprNar(2);
             builder.typeArrayOfSize(0);
         },
         {}},
        {"nested struct",
         [&] {
             builder.typeBool(0);
             builder.structField("inner");
             builder.typeStruct(0, 1);
         },
         {}},
        {"scalar", [&] { builder.exprNar(2); builder.typeScalar(0); }, {}},
    };
    for (const auto& c : cases) {
        document.dropErrors();
        c.pushType();
        // structField pops the field type and checks it at once, so the errors exist before the
        // record is built.
        builder.structField("f");
        EXPECT_EQ(errorTexts(document), c.errors) << c.what;
        // The field is kept either way.
        builder.typeStruct(0, 1);
        const type_t record = builder.popType();
        ASSERT_EQ(record.kind(), TYPE_RECORD) << c.what;
        EXPECT_EQ(record.childCount(), 1u);
        EXPECT_EQ(record.childLabel(0), "f");
    }
}

// typeStruct(0, 2) takes the two most recent fields, x and y, so the inner record is finished
// before b is added; the outer typeStruct then takes a and b. Its first argument 4 yields a
// TYPE_BROADCAST around the record, as the check shows.
TEST_F(StatementBuilderTest, NestedStructureTakesItsOwnFieldsFirst)
{
    builder.typeInt(0);
    builder.structField("a");
    builder.typeBool(0);
    builder.structField("x");
    builder.typeBool(0);
    builder.structField("y");
    builder.typeStruct(0, 2);
    builder.structField("b");
    builder.typeStruct(4, 2);
    const type_t outer = builder.popType();
    EXPECT_EQ(outer.kind(), TYPE_BROADCAST);
    const type_t record = outer.childType(0);
    ASSERT_EQ(record.childCount(), 2u);
    EXPECT_EQ(record.childLabel(0), "a");
    EXPECT_EQ(record.childLabel(1), "b");
    EXPECT_EQ(record.childType(1).childLabel(0), "x");
    EXPECT_EQ(record.childType(1).childLabel(1), "y");
}

// declFieldInit labels the expression on top, with "" for a positional entry, and
// declInitialieserList(2) gathers the last two into a LIST whose type is a record of those labels
// and whose range is the one marked first.
TEST_F(StatementBuilderTest, InitialiserListIsARecordTypedList)
{
    builder.markRange(30, 36);
    builder.exprNar(1);
    builder.declFieldInit("");
    builder.exprTrue();
    builder.declFieldInit("flag");
    builder.declInitialieserList(2);
    const expression_t list = builder.top();
    ASSERT_EQ(list.kind(), LIST);
    EXPECT_EQ(list.subCount(), 2u);
    EXPECT_EQ(list.sourceRange(), (source_range_t{30, 36}));
    const type_t type = list.type();
    ASSERT_EQ(type.kind(), TYPE_RECORD);
    EXPECT_EQ(type.childLabel(0), "");
    EXPECT_EQ(type.childLabel(1), "flag");
    // The elements lose their labels again.
    EXPECT_TRUE(list[0].type().isKind(TYPE_INT));
    EXPECT_NE(list[0].type().kind(), TYPE_LABEL);
    EXPECT_EQ(list[1].type().kind(), TYPE_BOOL);
}

// ---- variables ----

TEST_F(StatementBuilderTest, VariableDeclarationChecks)
{
    // Each case checks the errors, that the variable is still declared with its initialiser, and
    // that both stacks end empty. A struct with a const field draws the field error and then the
    // initialiser error; channels and arrays over scalar sets may not be initialised, while clocks
    // and doubles may.
    const struct {
        const char* what;
        std::function<void()> pushType;
        bool withInitialiser;
        std::vector<std::string> errors;
    } cases[] = {
        {"int x;", [&] { builder.typeInt(0); }, false, {}},
        {"const int N = 5;", [&] { builder.typeInt(1); }, true, {}},
        {"const int N;", [&] { builder.typeInt(1); }, false, {"$Constants_must_have_an_initialiser"}},
        {"struct with a const field, no initialiser",
         [&] {
             builder.typeInt(1);
             builder.structField("c");
             builder.typeStruct(0, 1);
         },
         false,
         {"$Constant_fields_not_allowed_in_struct", "$Constants_must_have_an_initialiser"}},
        {"chan c = 1;", [&] { builder.typeChannel(0); }, true, {"$Cannot_have_initialiser"}},
        {"int a[scalar[3]] = ...",
         [&] {
             builder.typeInt(0);
             builder.exprNar(3);
             builder.typeScalar(0);
             builder.typeArrayOfType(1);
         },
         true,
         {"$Cannot_have_initialiser"}},
        {"clock x = 1;", [&] { builder.typeClock(0); }, true, {}},
        {"double d = 1;", [&] { builder.typeDouble(0); }, true, {}},
        {"struct { int a; bool b; } s = ...",
         [&] {
             builder.typeInt(0);
             builder.structField("a");
             builder.typeBool(0);
             builder.structField("b");
             builder.typeStruct(0, 2);
         },
         true,
         {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        document.dropErrors();
        c.pushType();
        if (c.withInitialiser) {
            builder.exprNar(1);
        }
        // A fresh name per case keeps declVar from throwing for a duplicate.
        const std::string name = "v" + std::to_string(n++);
        builder.declVar(name.c_str(), c.withInitialiser);
        EXPECT_EQ(errorTexts(document), c.errors) << c.what;
        // Declared in every case, with its initialiser.
        EXPECT_EQ(lastGlobal().symbol.name(), name) << c.what;
        EXPECT_EQ(lastGlobal().initialiser.isNull(), !c.withInitialiser) << c.what;
        EXPECT_TRUE(builder.types().empty());
        EXPECT_TRUE(builder.getExpressions().empty());
    }
}

TEST_F(StatementBuilderTest, DuplicateVariableIsThrownAfterItIsDeclared)
{
    // The second x is added to the variables before the TypeException leaves declVar, so the list
    // grows by two, and its type has already left the stack.
    const std::size_t before = document.globalDeclarations().variables.size();
    builder.typeInt(0);
    builder.declVar("x", false);
    builder.typeBool(0);
    try {
        builder.declVar("x", false);
        ADD_FAILURE() << "duplicate accepted";
    } catch (const TypeException& e) {
        EXPECT_STREQ(e.what(), "$Duplicate_definition_of x");
    }
    EXPECT_EQ(document.globalDeclarations().variables.size(), before + 2);
    EXPECT_TRUE(builder.types().empty());
}

// ---- typedefs ----

TEST_F(StatementBuilderTest, DuplicateTypedefIsRefusedAndKeepsItsFirstMeaning)
{
    // A duplicate typedef also throws, and the name keeps its first meaning: T still resolves to a
    // typedef of bool, and the double is off the stack.
    builder.typeBool(0);
    builder.declTypeDef("T");
    builder.typeDouble(0);
    try {
        builder.declTypeDef("T");
        ADD_FAILURE() << "duplicate accepted";
    } catch (const TypeException& e) {
        EXPECT_STREQ(e.what(), "$Duplicate_definition_of T");
    }
    EXPECT_TRUE(builder.types().empty());
    identifier_t symbol;
    ASSERT_TRUE(builder.resolve("T", symbol));
    EXPECT_TRUE(symbol.type().isKind(TYPE_TYPEDEF));
    EXPECT_TRUE(symbol.type().childType(0).isKind(TYPE_BOOL));
}

TEST_F(StatementBuilderTest, TypedefInAnInnerScopeShadowsTheOuterOne)
{
    // A typedef inside the function body resolves to double while the body is open; once
    // declFuncEnd closes the body's scope the global bool definition is seen again, with no
    // duplicate error.
    builder.typeBool(0);
    builder.declTypeDef("T");
    builder.typeVoid();
    openFunction("f");
    builder.typeDouble(0);
    builder.declTypeDef("T");
    identifier_t inner;
    ASSERT_TRUE(builder.resolve("T", inner));
    EXPECT_TRUE(inner.type().childType(0).isKind(TYPE_DOUBLE));
    builder.declFuncEnd();
    identifier_t outer;
    ASSERT_TRUE(builder.resolve("T", outer));
    EXPECT_TRUE(outer.type().childType(0).isKind(TYPE_BOOL));
    EXPECT_TRUE(document.errorList().empty());
}

// ---- functions ----

TEST_F(StatementBuilderTest, FunctionTypeAndParametersComeFromTheParameterScope)
{
    // The return type goes below the parameter types, as in the source text, and each parameter
    // type is consumed by its declParameter. In the function type, child 0 is the return type and
    // the parameters follow with their names as labels; the parameter passed with true becomes a
    // TYPE_REF without a source range.
    builder.typeInt(0);
    builder.typeInt(0);
    builder.declParameter("a", false);
    builder.typeClock(0);
    builder.declParameter("c", true);
    openFunction("f");

    const function_rec_t& function = document.globalDeclarations().functions.back();
    const type_t type = function.symbol.type();
    ASSERT_EQ(type.kind(), TYPE_FUNCTION);
    ASSERT_EQ(type.childCount(), 3u);
    EXPECT_TRUE(type.childType(0).isKind(TYPE_INT));
    EXPECT_EQ(type.childLabel(1), "a");
    EXPECT_EQ(type.childLabel(2), "c");
    EXPECT_EQ(type.childType(2).kind(), TYPE_REF);
    EXPECT_EQ(type.childType(2).sourceRange(), unpositioned);

    // The parameters moved into the body's scope and resolve inside it.
    ASSERT_NE(function.body, nullptr);
    EXPECT_EQ(function.body->frame.symbolCount(), 2u);
    identifier_t a;
    ASSERT_TRUE(builder.resolve("a", a));
    EXPECT_EQ(a, function.body->frame.symbolAt(0));

    // After the body, declFuncEnd restores the global scope (depth 1), clears the current function
    // and the block stack, and a no longer resolves.
    builder.exprId("a");
    builder.returnStatement(true);
    builder.declFuncEnd();
    EXPECT_FALSE(builder.resolve("a", a));
    EXPECT_EQ(builder.scopeDepth(), 1u);
    EXPECT_EQ(builder.currentFunction, nullptr);
    EXPECT_TRUE(builder.blocks.empty());
    EXPECT_TRUE(document.errorList().empty());

    // The next function starts with an empty parameter list.
    builder.typeVoid();
    openFunction("g");
    EXPECT_EQ(document.globalDeclarations().functions.back().symbol.type().childCount(), 1u);
    builder.declFuncEnd();
}

TEST_F(StatementBuilderTest, NonVoidFunctionMustReturnOnEveryPath)
{
    // A non-void body must end every path in a return: an if without else and an empty body fail,
    // a block whose last statement returns passes, and a bare return gets its own error. Each case
    // opens a new function name, so no duplicate is reported.
    const struct {
        const char* what;
        std::function<void()> body;
        std::vector<std::string> errors;
    } cases[] = {
        {"return 1;",
         [&] {
             builder.exprNar(1);
             builder.returnStatement(true);
         },
         {}},
        {"if with both branches returning",
         [&] {
             builder.ifBegin();
             builder.exprTrue();
             builder.ifCondition();
             builder.exprNar(1);
             builder.returnStatement(true);
             builder.ifThen();
             builder.exprNar(2);
             builder.returnStatement(true);
             builder.ifThenElse(true);
         },
         {}},
        {"if without else",
         [&] {
             builder.ifBegin();
             builder.exprTrue();
             builder.ifCondition();
             builder.exprNar(1);
             builder.returnStatement(true);
             builder.ifThen();
             builder.ifThenElse(false);
         },
         {"$Return_statement_expected"}},
        {"empty body", [] {}, {"$Return_statement_expected"}},
        {"return;", [&] { builder.returnStatement(false); },
         {"$return_with_no_value_in_function_returning_non-void"}},
        {"block ending in a return",
         [&] {
             builder.blockBegin();
             builder.emptyStatement();
             builder.exprNar(0);
             builder.returnStatement(true);
             builder.blockEnd();
         },
         {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        document.dropErrors();
        builder.typeInt(0);
        const std::string name = "f" + std::to_string(n++);
        openFunction(name.c_str());
        c.body();
        builder.declFuncEnd();
        EXPECT_EQ(errorTexts(document), c.errors) << c.what;
        EXPECT_TRUE(builder.getExpressions().empty()) << c.what;
    }
}

TEST_F(StatementBuilderTest, ReturnChecksAgainstTheReturnType)
{
    // A value returned from a void function is reported at the start of the range marked before
    // the value, 50.
    builder.typeVoid();
    openFunction("f");
    builder.markRange(50, 58);
    builder.exprNar(1);
    builder.returnStatement(true);
    builder.declFuncEnd();
    ASSERT_EQ(errorTexts(document),
              (std::vector<std::string>{"$return_with_a_value_in_function_returning_void"}));
    EXPECT_EQ(document.errorList()[0].startPos, 50u);
    // The return is built with its value all the same.
    const BlockStatement& body = *document.globalDeclarations().functions.back().body;
    ASSERT_EQ(body.size(), 1u);
    const auto* ret = dynamic_cast<const ReturnStatement*>(body.back());
    ASSERT_NE(ret, nullptr);
    EXPECT_TRUE(isIntConstant(ret->value, 1));
}

TEST_F(StatementBuilderTest, ReturnOutsideAFunctionIsReportedAndDropsItsValue)
{
    // With no function open, each return is reported and the value pushed for the first is popped
    // anyway, so the expression stack ends empty.
    builder.exprNar(1);
    builder.returnStatement(true);
    builder.returnStatement(false);
    EXPECT_EQ(errorTexts(document),
              (std::vector<std::string>{"$Cannot_return_outside_of_function_declaration",
                                        "$Cannot_return_outside_of_function_declaration"}));
    EXPECT_TRUE(builder.getExpressions().empty());
}

TEST_F(StatementBuilderTest, RecursiveCallIsReportedAndBuilt)
{
    // g is defined first, so its call is valid; only the call of f inside f is reported, at the
    // start of the range marked before that call, 70, and the call stays in the sum as child 1 of
    // the PLUS.
    builder.typeInt(0);
    openFunction("g");
    builder.exprNar(0);
    builder.returnStatement(true);
    builder.declFuncEnd();

    builder.typeInt(0);
    openFunction("f");
    builder.exprId("g");
    builder.exprCallBegin();
    builder.exprCallEnd(0);
    builder.exprId("f");
    builder.markRange(70, 73);
    builder.exprCallBegin();
    builder.exprCallEnd(0);
    builder.exprBinary(PLUS);
    builder.returnStatement(true);
    builder.declFuncEnd();

    ASSERT_EQ(errorTexts(document), (std::vector<std::string>{"$Recursion_is_not_allowed"}));
    EXPECT_EQ(document.errorList()[0].startPos, 70u);
    const auto* ret = dynamic_cast<const ReturnStatement*>(document.globalDeclarations().functions.back().body->back());
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(ret->value[1].kind(), FUNCALL);
}

TEST_F(StatementBuilderTest, DuplicateFunctionIsReportedAndStillOpened)
{
    // Unlike variables and typedefs, a duplicate function only adds an error: the second f is
    // still opened and takes its body statement, and both records remain.
    builder.typeVoid();
    openFunction("f");
    builder.declFuncEnd();
    builder.typeVoid();
    openFunction("f");
    EXPECT_NE(builder.currentFunction, nullptr);
    builder.emptyStatement();
    builder.declFuncEnd();
    EXPECT_EQ(errorTexts(document), (std::vector<std::string>{"$Duplicate_definition_of f"}));
    EXPECT_EQ(document.globalDeclarations().functions.size(), 2u);
    EXPECT_EQ(document.globalDeclarations().functions.back().body->size(), 1u);
}

TEST_F(StatementBuilderTest, ChannelInAFunctionIsNotAllowed)
{
    // A channel local draws one error, but both locals are kept in the function's variables, owned
    // by the body's frame, and are gone from name lookup after the function ends.
    builder.typeVoid();
    openFunction("f");
    builder.typeChannel(0);
    builder.declVar("c", false);
    builder.typeInt(0);
    builder.declVar("i", false);
    builder.declFuncEnd();
    EXPECT_EQ(errorTexts(document), (std::vector<std::string>{"$Type_is_not_allowed_in_functions"}));
    // Locals belong to the function, not to the globals.
    const function_rec_t& function = document.globalDeclarations().functions.back();
    ASSERT_EQ(function.variables.size(), 2u);
    EXPECT_EQ(function.variables.back().symbol.name(), "i");
    EXPECT_EQ(function.variables.back().symbol.ownerScope(), function.body->frame);
    identifier_t symbol;
    EXPECT_FALSE(builder.resolve("i", symbol));
}

// ---- statements ----

TEST_F(StatementBuilderTest, LoopsAndBranchesTakeTheirPartsInOrder)
{
    // Shows the order in which each statement takes its parts: a for pushes init, condition and
    // step before forBegin and its body before forEnd; a while gets its condition after
    // whileBegin; a do-while gets its body before its condition; an if takes condition,
    // ifCondition, then-branch, ifThen, else-branch, ifThenElse(true). The five statements appear
    // in the body in that order.
    builder.typeInt(0);
    builder.declVar("x", false);
    builder.typeVoid();
    openFunction("f");

    // for (x = 0; x < 3; x++) x;
    builder.exprId("x");
    builder.exprNar(0);
    builder.exprAssignment(ASSIGN);
    builder.exprId("x");
    builder.exprNar(3);
    builder.exprBinary(LT);
    builder.exprId("x");
    builder.exprPostIncrement();
    builder.forBegin();
    statementOf("x");
    builder.forEnd();

    // while (x) ;
    builder.whileBegin();
    builder.exprId("x");
    builder.emptyStatement();
    builder.whileEnd();

    // do { x; } while (x > 1);
    builder.doWhileBegin();
    builder.blockBegin();
    statementOf("x");
    builder.blockEnd();
    builder.exprId("x");
    builder.exprNar(1);
    builder.exprBinary(GT);
    builder.doWhileEnd();

    // if (x) x; else ;
    builder.ifBegin();
    builder.exprId("x");
    builder.ifCondition();
    statementOf("x");
    builder.ifThen();
    builder.emptyStatement();
    builder.ifThenElse(true);

    // assert(x);
    builder.exprId("x");
    builder.assertStatement();
    builder.declFuncEnd();

    EXPECT_TRUE(document.errorList().empty());
    EXPECT_TRUE(builder.getExpressions().empty());
    const BlockStatement& body = *document.globalDeclarations().functions.back().body;
    ASSERT_EQ(body.size(), 5u);

    const auto* loop = dynamic_cast<const ForStatement*>(body.statements[0].get());
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->init.kind(), ASSIGN);
    EXPECT_EQ(loop->cond.kind(), LT);
    EXPECT_EQ(loop->step.kind(), POST_INCREMENT);
    EXPECT_NE(dynamic_cast<const ExprStatement*>(loop->body.get()), nullptr);

    const auto* whileLoop = dynamic_cast<const WhileStatement*>(body.statements[1].get());
    ASSERT_NE(whileLoop, nullptr);
    EXPECT_EQ(whileLoop->cond.kind(), IDENTIFIER);
    EXPECT_NE(dynamic_cast<const EmptyStatement*>(whileLoop->body.get()), nullptr);

    const auto* doLoop = dynamic_cast<const DoWhileStatement*>(body.statements[2].get());
    ASSERT_NE(doLoop, nullptr);
    EXPECT_EQ(doLoop->cond.kind(), GT);
    const auto* block = dynamic_cast<const BlockStatement*>(doLoop->body.get());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size(), 1u);

    const auto* branch = dynamic_cast<const IfStatement*>(body.statements[3].get());
    ASSERT_NE(branch, nullptr);
    EXPECT_NE(dynamic_cast<const ExprStatement*>(branch->thenBranch.get()), nullptr);
    EXPECT_NE(dynamic_cast<const EmptyStatement*>(branch->elseBranch.get()), nullptr);

    EXPECT_NE(dynamic_cast<const AssertStatement*>(body.statements[4].get()), nullptr);
}

TEST_F(StatementBuilderTest, NestedIfBindsTheElseToTheInnerIf)
{
    // ifThenElse(true) gives the pending else to the innermost open if, so the inner if gets the
    // empty else and the outer ifThenElse(false) closes the outer one without any.
    builder.typeVoid();
    openFunction("f");
    builder.ifBegin();
    builder.exprTrue();
    builder.ifCondition();
    builder.ifBegin();
    builder.exprFalse();
    builder.ifCondition();
    builder.emptyStatement();
    builder.ifThen();
    builder.emptyStatement();
    builder.ifThenElse(true);
    builder.ifThen();
    builder.ifThenElse(false);
    builder.declFuncEnd();

    const BlockStatement& body = *document.globalDeclarations().functions.back().body;
    ASSERT_EQ(body.size(), 1u);
    const auto* outer = dynamic_cast<const IfStatement*>(body.back());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->elseBranch, nullptr);
    const auto* inner = dynamic_cast<const IfStatement*>(outer->thenBranch.get());
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner->elseBranch, nullptr);
}

TEST_F(StatementBuilderTest, BlockLocalsLiveInTheBlocksScope)
{
    // blockBegin opens one scope level and blockEnd closes it: the local is owned by the block's
    // frame yet listed with the function's variables, and after the block it cannot be resolved,
    // so exprId throws TypeException.
    builder.typeVoid();
    openFunction("f");
    const std::size_t depth = builder.scopeDepth();
    builder.blockBegin();
    EXPECT_EQ(builder.scopeDepth(), depth + 1);
    builder.typeInt(0);
    builder.declVar("local", false);
    statementOf("local");
    builder.blockEnd();
    EXPECT_EQ(builder.scopeDepth(), depth);
    identifier_t symbol;
    EXPECT_FALSE(builder.resolve("local", symbol));
    EXPECT_THROW(builder.exprId("local"), TypeException);
    builder.exprStatement();
    builder.declFuncEnd();

    const function_rec_t& function = document.globalDeclarations().functions.back();
    ASSERT_EQ(function.variables.size(), 1u);
    const auto* block = dynamic_cast<const BlockStatement*>(function.body->statements[0].get());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(function.variables.front().symbol.ownerScope(), block->frame);
}

TEST_F(StatementBuilderTest, IterationVariableIsConstantAndScopedToTheLoop)
{
    // The range on the type stack becomes the type of i, with a constant prefix; iterationBegin
    // opens a scope holding i and iterationEnd closes it. The body's expression refers to that
    // same symbol, which is also listed with the function's variables.
    builder.typeVoid();
    openFunction("f");
    const std::size_t depth = builder.scopeDepth();
    pushRange(0, 3);
    builder.iterationBegin("i");
    EXPECT_EQ(builder.scopeDepth(), depth + 1);
    statementOf("i");
    builder.iterationEnd("i");
    EXPECT_EQ(builder.scopeDepth(), depth);
    identifier_t symbol;
    EXPECT_FALSE(builder.resolve("i", symbol));
    builder.declFuncEnd();

    const function_rec_t& function = document.globalDeclarations().functions.back();
    ASSERT_EQ(function.body->size(), 1u);
    const auto* iteration = dynamic_cast<const IterationStatement*>(function.body->back());
    ASSERT_NE(iteration, nullptr);
    EXPECT_EQ(iteration->symbol.name(), "i");
    EXPECT_EQ(iteration->symbol.type().kind(), TYPE_CONST);
    EXPECT_TRUE(iteration->symbol.type().isKind(TYPE_RANGE));
    EXPECT_EQ(iteration->symbol.ownerScope(), iteration->frame);
    const auto* body = dynamic_cast<const ExprStatement*>(iteration->body.get());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->expr.symbol(), iteration->symbol);
    ASSERT_EQ(function.variables.size(), 1u);
    EXPECT_EQ(function.variables.front().symbol, iteration->symbol);
}

TEST_F(StatementBuilderTest, FunctionEndClosesWhatASyntaxErrorLeftOpen)
{
    builder.typeVoid();
    openFunction("f");
    builder.blockBegin();
    builder.typeInt(0);
    builder.declVar("inner", false);
    builder.blockBegin();
    pushRange(0, 1);
    builder.iterationBegin("i");
    // The parser gave up inside the iteration; only the function's end follows.
    builder.declFuncEnd();

    // declFuncEnd unwinds both open blocks and the iteration scope back to the globals; the body
    // stays empty, since none of the open statements was finished.
    EXPECT_EQ(builder.scopeDepth(), 1u);
    EXPECT_TRUE(builder.blocks.empty());
    EXPECT_EQ(builder.currentFunction, nullptr);
    identifier_t symbol;
    EXPECT_FALSE(builder.resolve("inner", symbol));
    EXPECT_FALSE(builder.resolve("i", symbol));
    EXPECT_TRUE(document.globalDeclarations().functions.back().body->empty());

    // Declarations after it land in the globals again.
    builder.typeInt(0);
    builder.declVar("after", false);
    EXPECT_EQ(lastGlobal().symbol.name(), "after");
}

TEST_F(StatementBuilderTest, StatementStackDriftIsAnInternalError)
{
    // Calls made when the stacks do not hold what they need throw Bug: first with no function
    // open, then inside one, where a missing loop body, missing branches, an iterationEnd with no
    // iteration, or a blockEnd meant to close the function body are each refused.
    const std::vector<std::pair<const char*, std::function<void()>>> outside = {
        {"emptyStatement", [&] { builder.emptyStatement(); }},
        {"blockBegin", [&] { builder.blockBegin(); }},
        {"blockEnd", [&] { builder.blockEnd(); }},
        {"declFuncEnd", [&] { builder.declFuncEnd(); }},
        {"typeStruct", [&] { builder.typeStruct(0, 1); }},
        {"declVar", [&] { builder.declVar("x", false); }},
        {"typeArrayOfType", [&] { builder.typeArrayOfType(1); }},
    };
    for (const auto& [what, call] : outside) {
        EXPECT_THROW(call(), Bug) << what;
    }

    builder.typeVoid();
    openFunction("f");
    const std::vector<std::pair<const char*, std::function<void()>>> inside = {
        {"whileEnd without a body", [&] { builder.exprTrue(); builder.whileEnd(); }},
        {"forEnd without expressions", [&] { builder.emptyStatement(); builder.popExpressions(1); builder.forEnd(); }},
        {"ifThenElse without branches", [&] { builder.ifThenElse(true); }},
        {"iterationEnd without an iteration", [&] { builder.iterationEnd("i"); }},
        {"blockEnd at the body", [&] { builder.blockEnd(); }},
    };
    for (const auto& [what, call] : inside) {
        EXPECT_THROW(call(), Bug) << what;
    }
}


// ---- parsed fragments ----

struct Reported {
    // One reported error in text coordinates, compared field by field.
    std::string message;
    uint32_t line;
    uint32_t column;    // of the first character, from 0
    uint32_t endColumn; // after the last character

    // The defaulted comparison lets EXPECT_EQ compare whole vectors of reports.
    bool operator==(const Reported&) const = default;
};

// Prints a report as "message" line:column-endColumn, so failed comparisons are readable.
std::ostream& operator<<(std::ostream& out, const Reported& r)
{
    return out << '"' << r.message << "\" " << r.line << ':' << r.column << '-' << r.endColumn;
}

class ParsedDeclarationsTest : public StatementBuilderTest {
protected:
    // Parses the text, expecting success (0), and returns every error in the document with its
    // line and columns, in the order reported.
    std::vector<Reported> parseErrors(const std::string& text)
    {
        EXPECT_EQ(builder.parseText(text), 0) << text;
        std::vector<Reported> reported;
        for (const diag_entry_t& e : document.errorList()) {
            reported.push_back({e.message, e.startLine(), e.startColumn(), e.endColumn()});
        }
        return reported;
    }

    // Looks the name up in the current scope; a missing name fails the expectation and yields a
    // null type, so the caller still gets a value to test.
    type_t typeOf(const char* name)
    {
        identifier_t symbol;
        EXPECT_TRUE(builder.resolve(name, symbol)) << name;
        return symbol.isNull() ? type_t() : symbol.type();
    }
};

TEST_F(ParsedDeclarationsTest, DeclaredTypesAndRanges)
{
    EXPECT_EQ(parseErrors("int x;\n"
                          "const int N = 5;\n"
                          "int[1,N] r;\n"
                          "int a[N][2];\n"
                          "urgent broadcast chan go;\n"
                          "typedef scalar[3] id_t;\n"
                          "id_t who;\n"),
              std::vector<Reported>{});

    // An unbounded int defaults to -32768..32767, and a const int alone has no range. int[1,N]
    // keeps N as its upper bound, a[N][2] has the N dimension outside, urgent broadcast chan nests
    // the urgent prefix inside the broadcast one, and a scalar typedef gives a label type named
    // id_t over a scalar set labelled with the number 0.
    const auto [lower, upper] = typeOf("x").rangeBounds();
    EXPECT_TRUE(isIntConstant(lower, -32768));
    EXPECT_TRUE(isIntConstant(upper, 32767));

    EXPECT_EQ(typeOf("N").kind(), TYPE_CONST);
    EXPECT_FALSE(typeOf("N").isKind(TYPE_RANGE));

    const auto [low, high] = typeOf("r").rangeBounds();
    EXPECT_TRUE(isIntConstant(low, 1));
    EXPECT_EQ(high.symbol().name(), "N");

    const type_t a = typeOf("a");
    ASSERT_EQ(a.kind(), TYPE_ARRAY);
    EXPECT_EQ(a.arrayIndexType().rangeBounds().second[0].symbol().name(), "N");
    EXPECT_TRUE(isIntConstant(a.elementType().arrayIndexType().rangeBounds().second[0], 2));

    EXPECT_EQ(typeOf("go").kind(), TYPE_BROADCAST);
    EXPECT_EQ(typeOf("go").childType(0).kind(), TYPE_URGENT);

    const type_t who = typeOf("who");
    EXPECT_EQ(who.kind(), TYPE_LABEL);
    EXPECT_EQ(who.childLabel(0), "id_t");
    EXPECT_EQ(who.childType(0).childLabel(0), "#scalarset0");
    EXPECT_TRUE(who.isKind(TYPE_SCALAR));
    EXPECT_TRUE(builder.getExpressions().empty());
    EXPECT_TRUE(builder.types().empty());
}

TEST_F(ParsedDeclarationsTest, DeclarationErrorsAtTheirPositions)
{
    // Each error sits on the part it concerns: the constant's name, "c = 1" for the channel, the
    // unknown z, the struct's bad field names and then s itself, the bracketed "[bool]", and the
    // second T. Parsing goes on past each, so the duplicate typedef that throws in the builder
    // arrives here as a positioned error.
    EXPECT_EQ(parseErrors("const int N;\n"
                          "chan c = 1;\n"
                          "int y = z;\n"
                          "struct { clock t; const int k; } s;\n"
                          "int b[bool];\n"
                          "typedef int T; typedef bool T;\n"),
              (std::vector<Reported>{
                  {"$Constants_must_have_an_initialiser", 1, 10, 11},
                  {"$Cannot_have_initialiser", 2, 5, 10},
                  {"$Unknown_identifier: z", 3, 8, 9},
                  {"$Invalid_type_in_structure", 4, 15, 16},
                  {"$Constant_fields_not_allowed_in_struct", 4, 28, 29},
                  {"$Constants_must_have_an_initialiser", 4, 33, 34},
                  {"$Array_must_be_defined_over_an_integer_range_or_a_scalar_set", 5, 5, 11},
                  {"$Duplicate_definition_of T", 6, 28, 29},
              }));
    // Each name is declared all the same.
    EXPECT_TRUE(typeOf("y").isKind(TYPE_INT));
    // T keeps the int meaning from the first typedef.
    EXPECT_TRUE(typeOf("T").childType(0).isKind(TYPE_INT));
}

TEST_F(ParsedDeclarationsTest, FunctionErrorsAtTheirPositions)
{
    // The missing return is reported at the function's closing brace, a bare return and a valued
    // return over the whole statement, the recursive call over "h(", and the channel local at its
    // name.
    EXPECT_EQ(parseErrors("int f(int a) {\n"
                          "  if (a > 0) return 1;\n"
                          "}\n"
                          "int g() {\n"
                          "  return;\n"
                          "}\n"
                          "int h(int n) {\n"
                          "  return h(n - 1);\n"
                          "}\n"
                          "void v() {\n"
                          "  chan c;\n"
                          "  return 2;\n"
                          "}\n"),
              (std::vector<Reported>{
                  {"$Return_statement_expected", 3, 0, 1},
                  {"$return_with_no_value_in_function_returning_non-void", 5, 2, 9},
                  {"$Recursion_is_not_allowed", 8, 9, 11},
                  {"$Type_is_not_allowed_in_functions", 11, 7, 8},
                  {"$return_with_a_value_in_function_returning_void", 12, 2, 11},
              }));
    // All four functions are kept despite the errors, and the builder is back at global scope with
    // no open blocks.
    EXPECT_EQ(document.globalDeclarations().functions.size(), 4u);
    EXPECT_EQ(builder.scopeDepth(), 1u);
    EXPECT_TRUE(builder.blocks.empty());
}

TEST_F(ParsedDeclarationsTest, FunctionBodyIsBuiltAsStatements)
{
    // The reference out is child 2 of the function type, after the return type and n. The locals s
    // and i are listed in declaration order; the declaration of s is no statement, so the body
    // holds four: the iteration over int[0,3], the while, the if with else, and the return.
    EXPECT_EQ(parseErrors("int total(int n, int &out) {\n"
                          "  int s = 0;\n"
                          "  for (i : int[0,3]) { s += i; }\n"
                          "  while (n > 0) n--;\n"
                          "  if (s > 3) out = s; else { out = 0; }\n"
                          "  return s;\n"
                          "}\n"),
              std::vector<Reported>{});
    ASSERT_EQ(document.globalDeclarations().functions.size(), 1u);
    const function_rec_t& function = document.globalDeclarations().functions.back();
    EXPECT_EQ(function.symbol.type().childType(2).kind(), TYPE_REF);
    ASSERT_EQ(function.variables.size(), 2u);
    EXPECT_EQ(function.variables.front().symbol.name(), "s");
    EXPECT_EQ(function.variables.back().symbol.name(), "i");
    ASSERT_EQ(function.body->size(), 4u);
    EXPECT_NE(dynamic_cast<const IterationStatement*>(function.body->statements[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<const WhileStatement*>(function.body->statements[1].get()), nullptr);
    const auto* branch = dynamic_cast<const IfStatement*>(function.body->statements[2].get());
    ASSERT_NE(branch, nullptr);
    EXPECT_NE(branch->elseBranch, nullptr);
    EXPECT_NE(dynamic_cast<const ReturnStatement*>(function.body->back()), nullptr);
}


TEST_F(ParsedDeclarationsTest, FunctionLeftOpenByAFailedParseIsClosedByTheNextOne)
{
    // The text ends inside a nested block: the parse gives up without the function's end.
    EXPECT_EQ(builder.parseText("int f() { int x = 1; if (x) { x++;"), -1);
    ASSERT_EQ(builder.parseText("int g() { return 1; }\nint after;"), 0);

    EXPECT_EQ(errorTexts(document), (std::vector<std::string>{"$syntax_error: $unexpected end of file"}));
    EXPECT_EQ(builder.scopeDepth(), 1u);
    EXPECT_EQ(builder.currentFunction, nullptr);
    ASSERT_EQ(document.globalDeclarations().functions.size(), 2u);
    const function_rec_t& g = document.globalDeclarations().functions.back();
    EXPECT_EQ(g.symbol.ownerScope(), document.globalDeclarations().scope);
    EXPECT_EQ(g.body->size(), 1u);
    EXPECT_EQ(lastGlobal().symbol.name(), "after");
    identifier_t symbol;
    EXPECT_FALSE(builder.resolve("x", symbol));
}

} // namespace
} // namespace Mavo
