/*
 * Checks the sequence of builder calls the parser makes for declaration fragments.
 * RecordingBuilder records each call as text such as declVar(a, 0) and joins the calls with
 * spaces. Parameterised cases cover variables, array dimensions, type prefixes, functions and
 * their statements, and constructs of the global declaration part. Further tests check the source
 * ranges attached to calls, what each part accepts, and how parsing resumes after syntax errors.
 * Before parsing, T is registered as a type name so that it can appear in type positions.
 */
#include "frontend/parser/Parser.h"

#include "RecordingBuilder.h"

#include <gtest/gtest.h>

#include <string>

using Mavo::testing::RecordingBuilder;

namespace {

// A fragment paired with its expected call record, with calls separated by single spaces.
struct CallCase {
    const char* text;
    const char* calls;
};

// Makes T a type name, parses the text as the given part with an empty path, and returns the
// joined record. It expects result 0 for every text passed in, including ones that report errors.
std::string declarationCalls(const char* text, RecordingBuilder& builder, int32_t part = Mavo::PART_DECLARATION)
{
    builder.typeNames = {"T"};
    EXPECT_EQ(Mavo::parseModelFragment(text, builder, true, part, ""), 0) << text;
    return builder.joined();
}

class ParserDeclarations : public ::testing::TestWithParam<CallCase> {};

TEST_P(ParserDeclarations, ReportEachDeclaredName)
{
    RecordingBuilder builder;
    EXPECT_EQ(declarationCalls(GetParam().text, builder), GetParam().calls) << GetParam().text;
}

// Each declarator duplicates the current type before its declVar, and the list ends with one
// typePop. The second declVar argument is 1 when an initialiser follows. In the nested
// initialiser, a field without a name gives declFieldInit() and a named one declFieldInit(a).
// declInitialieserList(n) counts its fields: 1 for {2} and 2 for the outer list.
INSTANTIATE_TEST_SUITE_P(
    Variables, ParserDeclarations,
    ::testing::Values(
        CallCase{"int a, b;", "typeInt(0) typeDuplicate() declVar(a, 0) typeDuplicate() declVar(b, 0) typePop()"},
        CallCase{"bool x = true;", "typeBool(0) typeDuplicate() exprTrue() declVar(x, 1) typePop()"},
        CallCase{"int x = { 1, a: {2} };",
                 "typeInt(0) typeDuplicate() exprNar(1) declFieldInit() exprNar(2) declFieldInit() "
                 "declInitialieserList(1) declFieldInit(a) declInitialieserList(2) declVar(x, 1) typePop()"},
        CallCase{"double d; clock c; chan h; void v;",
                 "typeDouble(0) typeDuplicate() declVar(d, 0) typePop() typeClock(0) typeDuplicate() declVar(c, 0) "
                 "typePop() typeChannel(0) typeDuplicate() declVar(h, 0) typePop() typeVoid() typeDuplicate() "
                 "declVar(v, 0) typePop()"},
        CallCase{"T t;", "typeName(0, T) typeDuplicate() declVar(t, 0) typePop()"}));

// Dimension sizes or types are pushed from left to right, then the array wrappers are applied from
// right to left. A wrapper's count is the number of index types pushed for the declarator so far.
// For a[T][bool][2], the size wrapper and the bool wrapper see 2 and the T wrapper sees 1. For
// b[2] the count starts again at 0.
INSTANTIATE_TEST_SUITE_P(
    Dimensions, ParserDeclarations,
    ::testing::Values(
        // The last dimension is reported first.
        CallCase{"int a[2][3];", "typeInt(0) typeDuplicate() exprNar(2) exprNar(3) typeArrayOfSize(0) "
                                 "typeArrayOfSize(0) declVar(a, 0) typePop()"},
        CallCase{"int a[T][3];", "typeInt(0) typeDuplicate() typeName(0, T) exprNar(3) typeArrayOfSize(1) "
                                 "typeArrayOfType(1) declVar(a, 0) typePop()"},
        CallCase{"int a[T][bool][2], b[2];",
                 "typeInt(0) typeDuplicate() typeName(0, T) typeBool(0) exprNar(2) typeArrayOfSize(2) "
                 "typeArrayOfType(2) typeArrayOfType(1) declVar(a, 0) typeDuplicate() exprNar(2) typeArrayOfSize(0) "
                 "declVar(b, 0) typePop()"},
        // A declarator inside an index type keeps its own count.
        CallCase{"int a[struct { int f[T]; }][1];",
                 "typeInt(0) typeDuplicate() typeInt(0) typeDuplicate() typeName(0, T) typeArrayOfType(1) "
                 "structField(f) typePop() typeStruct(0, 1) exprNar(1) typeArrayOfSize(1) typeArrayOfType(1) "
                 "declVar(a, 0) typePop()"}));

// Type prefixes become a flag argument, as the cases show: const 1, urgent 2, broadcast 4, both 6,
// meta 8, hybrid 16. typeStruct takes that flag and the field count, for example 3 for a, b and c.
// A bounded int or scalar pushes its bound expressions before the type call. A typedef list works
// like a variable list, with declTypeDef in place of declVar.
INSTANTIATE_TEST_SUITE_P(
    Types, ParserDeclarations,
    ::testing::Values(
        CallCase{"struct { int a, b; bool c; } s;",
                 "typeInt(0) typeDuplicate() structField(a) typeDuplicate() structField(b) typePop() typeBool(0) "
                 "typeDuplicate() structField(c) typePop() typeStruct(0, 3) typeDuplicate() declVar(s, 0) typePop()"},
        CallCase{"const struct { int a; } s;",
                 "typeInt(0) typeDuplicate() structField(a) typePop() typeStruct(1, 1) typeDuplicate() declVar(s, 0) "
                 "typePop()"},
        CallCase{"hybrid clock x;", "typeClock(16) typeDuplicate() declVar(x, 0) typePop()"},
        CallCase{"urgent broadcast chan c; urgent chan u; broadcast chan b;",
                 "typeChannel(6) typeDuplicate() declVar(c, 0) typePop() typeChannel(2) typeDuplicate() declVar(u, 0) "
                 "typePop() typeChannel(4) typeDuplicate() declVar(b, 0) typePop()"},
        CallCase{"meta int m; const T t;",
                 "typeInt(8) typeDuplicate() declVar(m, 0) typePop() typeName(1, T) typeDuplicate() declVar(t, 0) "
                 "typePop()"},
        CallCase{"const int[0, N] z; scalar[3] s;",
                 "exprNar(0) exprId(N) typeBoundedInt(1) typeDuplicate() declVar(z, 0) typePop() exprNar(3) "
                 "typeScalar(0) typeDuplicate() declVar(s, 0) typePop()"},
        CallCase{"typedef int[0, 3] R, S[2];",
                 "exprNar(0) exprNar(3) typeBoundedInt(0) typeDuplicate() declTypeDef(R) typeDuplicate() exprNar(2) "
                 "typeArrayOfSize(0) declTypeDef(S) typePop()"}));

// Parameters push their type without typeDuplicate or typePop, and declParameter's second argument
// is 1 for a reference. returnStatement(1) marks a return with a value. whileBegin comes before
// its condition, while forBegin comes after all three header expressions. ifThen() follows each
// then-branch, and ifThenElse(1) closes an if that has an else, ifThenElse(0) one without.
INSTANTIATE_TEST_SUITE_P(
    Functions, ParserDeclarations,
    ::testing::Values(
        CallCase{"int f(int &a, bool b[2]) { return a; }",
                 "typeInt(0) typeInt(0) declParameter(a, 1) typeBool(0) exprNar(2) typeArrayOfSize(0) "
                 "declParameter(b, 0) declFuncBegin(f) exprId(a) returnStatement(1) declFuncEnd()"},
        CallCase{"void f() { int y; y++; ; { } }",
                 "typeVoid() declFuncBegin(f) typeInt(0) typeDuplicate() declVar(y, 0) typePop() exprId(y) "
                 "exprPostIncrement() exprStatement() emptyStatement() blockBegin() blockEnd() declFuncEnd()"},
        CallCase{"void f() { assert x; return; }",
                 "typeVoid() declFuncBegin(f) exprId(x) assertStatement() returnStatement(0) declFuncEnd()"},
        CallCase{"void f() { for (i : T) s; for (a; b; c) ; }",
                 "typeVoid() declFuncBegin(f) typeName(0, T) iterationBegin(i) exprId(s) exprStatement() "
                 "iterationEnd(i) exprId(a) exprId(b) exprId(c) forBegin() emptyStatement() forEnd() declFuncEnd()"},
        CallCase{"void f() { while (a) s; do s; while (b); }",
                 "typeVoid() declFuncBegin(f) whileBegin() exprId(a) exprId(s) exprStatement() whileEnd() "
                 "doWhileBegin() exprId(s) exprStatement() exprId(b) doWhileEnd() declFuncEnd()"},
        // The else belongs to the nearest open if.
        CallCase{"void f() { if (a) if (b) s1; else s2; }",
                 "typeVoid() declFuncBegin(f) ifBegin() exprId(a) ifCondition() ifBegin() exprId(b) ifCondition() "
                 "exprId(s1) exprStatement() ifThen() exprId(s2) exprStatement() ifThenElse(1) ifThen() "
                 "ifThenElse(0) declFuncEnd()"},
        CallCase{"void f() { if (a) s1; else if (b) s2; else s3; }",
                 "typeVoid() declFuncBegin(f) ifBegin() exprId(a) ifCondition() exprId(s1) exprStatement() ifThen() "
                 "ifBegin() exprId(b) ifCondition() exprId(s2) exprStatement() ifThen() exprId(s3) exprStatement() "
                 "ifThenElse(1) ifThenElse(1) declFuncEnd()"}));

// Update blocks, dynamic templates, instantiations and channel priorities in the declaration part.
// instantiationBegin's second argument is the number of parameters of the new name (0 for P1, 1
// for Q), and instantiationEnd adds the number of arguments. The two separators in the priority
// list give addChanPriority different codes.
INSTANTIATE_TEST_SUITE_P(
    GlobalOnly, ParserDeclarations,
    ::testing::Values(
        CallCase{"before_update { x = 1 } after_update { y }",
                 "exprId(x) exprNar(1) exprAssignment(95) beforeUpdate() exprId(y) afterUpdate()"},
        CallCase{"dynamic D(int a);", "typeInt(0) declParameter(a, 0) declDynamicTemplate(D)"},
        CallCase{"P1 = P(1, x);",
                 "instantiationBegin(P1, 0, P) exprNar(1) exprId(x) instantiationEnd(P1, 0, P, 2)"},
        CallCase{"Q(int i) = P(i);",
                 "typeInt(0) declParameter(i, 0) instantiationBegin(Q, 1, P) exprId(i) instantiationEnd(Q, 1, P, 1)"},
        CallCase{"chan priority a, b[1] < default;",
                 "exprId(a) beginChanPriority() exprId(b) exprNar(1) exprArray() addChanPriority(44) "
                 "defaultChanPriority() addChanPriority(60)"}));

// Ranges are measured from the fragment's start: 'int' is 0 to 3, 'ab' 4 to 6 and 'c' 8 to 9.
// typePop spans the whole declaration, 0 to 10, which includes the ';'.
TEST(ParserDeclarationRanges, CallsCarryTheRangesOfTheirRules)
{
    RecordingBuilder builder;
    declarationCalls("int ab, c;", builder);
    // Ranges are global positions: measure from the fragment's registered start.
    const int32_t p = builder.positions.at(0).position;
    auto relative = [&](const char* call) {
        auto r = builder.rangeOf(call);
        return std::make_pair(r.start - p, r.end - p);
    };
    EXPECT_EQ(relative("typeInt(0)"), std::make_pair(0, 3));
    EXPECT_EQ(relative("declVar(ab, 0)"), std::make_pair(4, 6));
    EXPECT_EQ(relative("declVar(c, 0)"), std::make_pair(8, 9));
    EXPECT_EQ(relative("typePop()"), std::make_pair(0, 10));
}

TEST(ParserDeclarationRanges, FunctionEndsAtItsClosingBrace)
{
    RecordingBuilder builder;
    // In "void f() { }", declFuncBegin spans "void f" (0 to 6) and ends before the parameter list.
    // declFuncEnd covers only the closing brace at offset 11.
    declarationCalls("void f() { }", builder);
    const int32_t p = builder.positions.at(0).position;
    EXPECT_EQ(builder.rangeOf("declFuncBegin(f)").start, p);
    EXPECT_EQ(builder.rangeOf("declFuncBegin(f)").end, p + 6);
    EXPECT_EQ(builder.rangeOf("declFuncEnd()").start, p + 11);
    EXPECT_EQ(builder.rangeOf("declFuncEnd()").end, p + 12);
}

TEST(ParserDeclarationParts, LocalListsAdmitFewerKinds)
{
    RecordingBuilder local;
    // A local list accepts variables and functions with no errors. A channel priority there gives
    // -1 with exactly one recorded error.
    EXPECT_EQ(Mavo::parseModelFragment("int x; void f() { }", local, true, Mavo::PART_LOCAL_DECL, ""), 0);
    EXPECT_TRUE(local.errors.empty());

    RecordingBuilder refused;
    EXPECT_EQ(Mavo::parseModelFragment("chan priority a;", refused, true, Mavo::PART_LOCAL_DECL, ""), -1);
    EXPECT_EQ(refused.errors.size(), 1u);
}

TEST(ParserDeclarationParts, ParametersOfATemplate)
{
    RecordingBuilder builder;
    // The parameter part is a bare comma-separated list with no ';'. The const on b shows up as
    // typeInt(1), and the & on a as declParameter(a, 1).
    EXPECT_EQ(declarationCalls("int &a, const int b", builder, Mavo::PART_PARAMETERS),
              "typeInt(0) declParameter(a, 1) typeInt(1) declParameter(b, 0)");
}

// The expected parse result and call record, where each syntax error appears as error(...) among
// the calls.
struct ErrorCase {
    const char* text;
    int32_t result;
    const char* calls;
};

class ParserDeclarationErrors : public ::testing::TestWithParam<ErrorCase> {};

// Every recovery case returns 0. The error is recorded where it occurred, and the calls for the
// text after it still follow.
TEST_P(ParserDeclarationErrors, ResumeAtTheNextSafePoint)
{
    const ErrorCase& c = GetParam();
    RecordingBuilder builder;
    builder.typeNames = {"T"};
    EXPECT_EQ(Mavo::parseModelFragment(c.text, builder, true, Mavo::PART_DECLARATION, ""), c.result) << c.text;
    EXPECT_EQ(builder.joined(), c.calls) << c.text;
}

// In 'const clock' the error comes before any type call. In a[+][2] the bad dimension is dropped
// and only [2] is wrapped. In 'struct { int ; }' the field is skipped, so typeStruct reports 0
// fields. Inside a function, a bad statement or condition resumes at the next statement. With int
// f(+), the function is still opened and closed before the next declaration.
INSTANTIATE_TEST_SUITE_P(
    Recovery, ParserDeclarationErrors,
    ::testing::Values(
        // A global declaration resumes at the next ';' and the list starts afresh.
        ErrorCase{"int x = ; int y;",
                  0, "typeInt(0) typeDuplicate() error($syntax_error: $unexpected ';') typeInt(0) typeDuplicate() "
                     "declVar(y, 0) typePop()"},
        ErrorCase{"const clock x; int y;",
                  0, "error($syntax_error: $unexpected T_CLOCK) typeInt(0) typeDuplicate() declVar(y, 0) typePop()"},
        ErrorCase{"int a[+][2];",
                  0, "typeInt(0) typeDuplicate() error($syntax_error: $unexpected ']') exprNar(2) typeArrayOfSize(0) "
                     "declVar(a, 0) typePop()"},
        ErrorCase{"struct { int ; } s;",
                  0, "typeInt(0) error($syntax_error: $unexpected ';') "
                     "typeStruct(0, 0) typeDuplicate() declVar(s, 0) typePop()"},
        ErrorCase{"typedef + ; int y;",
                  0, "error($syntax_error: $unexpected T_PLUS) typeInt(0) typeDuplicate() declVar(y, 0) typePop()"},
        ErrorCase{"void f() { x = ; y; }",
                  0, "typeVoid() declFuncBegin(f) exprId(x) error($syntax_error: $unexpected ';') exprId(y) "
                     "exprStatement() declFuncEnd()"},
        ErrorCase{"void f() { while (+) s; }",
                  0, "typeVoid() declFuncBegin(f) whileBegin() error($syntax_error: $unexpected ')') exprId(s) "
                     "exprStatement() declFuncEnd()"},
        // Without a closing brace the function is still closed.
        ErrorCase{"void f() { x;",
                  0, "typeVoid() declFuncBegin(f) exprId(x) exprStatement() error($syntax_error: $unexpected end of file) "
                     "declFuncEnd()"},
        ErrorCase{"int f(+) { } int y;",
                  0, "typeInt(0) error($syntax_error: $unexpected T_PLUS) declFuncBegin(f) declFuncEnd() typeInt(0) "
                     "typeDuplicate() declVar(y, 0) typePop()"}));

} // namespace
