/*
 * Parameterised tests that parse system lines, template bodies, single label fragments and
 * old-syntax models through parseModelFragment and compare the RecordingBuilder call log with the
 * expected sequence. Each case gives the part to parse and whether the new syntax is used; the
 * builder knows T as a type name, so select ranges over T are reported with typeName. A second
 * fixture covers syntax errors, giving the expected parser result together with the calls, which
 * shows what is still built or closed after a recovery.
 */
#include "frontend/parser/Parser.h"

#include "RecordingBuilder.h"

#include <gtest/gtest.h>

#include <string>

using Mavo::testing::RecordingBuilder;

namespace {

// One parse: the text, the part passed as the grammar entry point, the syntax flag and the
// expected call log.
struct CallCase {
    const char* text;
    // A Mavo::PART_ constant; the same text can parse differently or fail under another part.
    int32_t part;
    // Passed as the syntax flag of parseModelFragment; false selects the old syntax with :=, =<
    // and comma conjunctions.
    bool newSyntax;
    const char* calls;
};

class ParserSystem : public ::testing::TestWithParam<CallCase> {};

// Each case must parse with result 0 and make exactly the expected calls in order.
TEST_P(ParserSystem, ReportsTheConstructsInOrder)
{
    const CallCase& c = GetParam();
    RecordingBuilder builder;
    // T is the only type name, so T in select and gantt ranges is reported through typeName.
    builder.typeNames = {"T"};
    EXPECT_EQ(Mavo::parseModelFragment(c.text, builder, c.newSyntax, c.part, ""), 0) << c.text;
    EXPECT_EQ(builder.joined(), c.calls) << c.text;
}

// Short name used by the cases that parse the system part.
constexpr int32_t SYSTEM = Mavo::PART_SYSTEM;

// incProcPriority is called once at each '<' before the next process, and processListEnd always
// closes the list. An IO declaration reports its parameters first, then each channel expression
// with exprSync taking a different argument for !, ? and a bare channel, then declIO with
// parameter and channel counts. A progress entry with a guard reports declProgress(1), one without
// reports 0. In gantt, a plain entry reports its expressions before ganttStart, while a for entry
// calls ganttStart before its select. A query block becomes a property; an empty one reports
// nothing. Only the whole-model part ends with done().
INSTANTIATE_TEST_SUITE_P(
    SystemLine, ParserSystem,
    ::testing::Values(
        CallCase{"system P < Q, R;", SYSTEM, true,
                 "process(P) incProcPriority() process(Q) process(R) processListEnd()"},
        CallCase{"system P, Q < R < S;", SYSTEM, true,
                 "process(P) process(Q) incProcPriority() process(R) incProcPriority() process(S) processListEnd()"},
        // The system line is closed even when it holds a syntax error.
        CallCase{"system P Q;", SYSTEM, true,
                 "process(P) error($syntax_error: $unexpected T_ID, $expecting ',' $or ';' $or T_LT) "
                 "processListEnd()"},
        CallCase{"system P; IO A(int i) { a!, b[1]?, c }", SYSTEM, true,
                 "process(P) processListEnd() typeInt(0) declParameter(i, 0) exprId(a) exprSync(1) exprId(b) "
                 "exprNar(1) exprArray() exprSync(0) exprId(c) exprSync(2) declIO(A, 1, 3)"},
        CallCase{"system P; progress { g : m; n; }", SYSTEM, true,
                 "process(P) processListEnd() exprId(g) exprId(m) declProgress(1) exprId(n) declProgress(0)"},
        CallCase{"system P; gantt { G(i : T) : a -> b, for (j : T) c -> d; }", SYSTEM, true,
                 "process(P) processListEnd() ganttDeclStart(G) typeName(0, T) ganttDeclSelect(i) exprId(a) "
                 "exprId(b) ganttStart() ganttEntryEnd() ganttStart() typeName(0, T) ganttEntrySelect(j) exprId(c) "
                 "exprId(d) ganttEntryEnd() ganttDeclEnd()"},
        CallCase{"system P; query { E<> x } query { }", SYSTEM, true,
                 "process(P) processListEnd() exprId(x) exprUnary(106) property()"},
        CallCase{"int x; system P;", Mavo::PART_MODEL, true,
                 "typeInt(0) typeDuplicate() declVar(x, 0) typePop() process(P) processListEnd() done()"}));

// A state's invariant or rate is reported before procState, whose two flags are set by the part
// before and after ';' in its braces: s (0, 0), l (0, 1), t (1, 0), u (1, 1). The rate r : 2 gives
// the same binary call as the exponential-rate fragment 1 : 2. A local variable is wrapped in
// typeDuplicate and typePop as at global level. Edge labels are reported in the order written,
// each closed by its own call, and -u-> gives procEdgeBegin a 0 where -> gives 1.
INSTANTIATE_TEST_SUITE_P(
    Templates, ParserSystem,
    ::testing::Values(
        CallCase{"process P() { }", Mavo::PART_XTA_PROCESS, true, "procBegin(P, 1, , ) procEnd()"},
        CallCase{"process P(int a) { int v; state s, l { ; r }, t { x < 3 }, u { x < 1; r : 2 }; init s; }",
                 Mavo::PART_XTA_PROCESS, true,
                 "typeInt(0) declParameter(a, 0) procBegin(P, 1, , ) typeInt(0) typeDuplicate() declVar(v, 0) "
                 "typePop() procState(s, 0, 0) exprId(r) procState(l, 0, 1) exprId(x) exprNar(3) exprBinary(17) "
                 "procState(t, 1, 0) exprId(x) exprNar(1) exprBinary(17) exprId(r) exprNar(2) exprBinary(16) "
                 "procState(u, 1, 1) procStateInit(s) procEnd()"},
        CallCase{"process P() { state s, t; branchpoint b; urgent s; commit t, s; init s; }", Mavo::PART_XTA_PROCESS,
                 true,
                 "procBegin(P, 1, , ) procState(s, 0, 0) procState(t, 0, 0) procBranchpoint(b) procStateUrgent(s) "
                 "procStateCommit(t) procStateCommit(s) procStateInit(s) procEnd()"},
        // An edge without a source takes the source of the last edge written with one.
        CallCase{"process P() { state a, b, c; init a; trans a -> b { guard g; sync c!; assign x = 0; "
                 "probability 2; }, -> c { }, b -u-> a { select i : T; }, -> c { sync d; }; }",
                 Mavo::PART_XTA_PROCESS, true,
                 "procBegin(P, 1, , ) procState(a, 0, 0) procState(b, 0, 0) procState(c, 0, 0) procStateInit(a) "
                 "procEdgeBegin(a, b, 1, ) exprId(g) procGuard() exprId(c) procSync(1) exprId(x) exprNar(0) "
                 "exprAssignment(95) procUpdate() exprNar(2) procProb() procEdgeEnd(a, b) procEdgeBegin(a, c, 1, ) "
                 "procEdgeEnd(a, c) procEdgeBegin(b, a, 0, ) typeName(0, T) procSelect(i) procEdgeEnd(b, a) "
                 "procEdgeBegin(b, c, 1, ) exprId(d) procSync(2) procEdgeEnd(b, c) procEnd()"},
        CallCase{"process P() { } system P;", Mavo::PART_MODEL, true,
                 "procBegin(P, 1, , ) procEnd() process(P) processListEnd() done()"}));

// Each part parses a single label. Guards, syncs, assignments, probabilities, messages, updates
// and conditions end with their own call, while invariants and exponential rates report only the
// expression. An instance line without arguments gives instanceName with count 0; with arguments
// it reports begin, the arguments, then the end call with their count. An instantiation list
// reports each name's begin, its arguments and an end with the count.
INSTANTIATE_TEST_SUITE_P(
    Fragments, ParserSystem,
    ::testing::Values(
        CallCase{"i : int[0, 2], j : T", Mavo::PART_SELECT, true,
                 "exprNar(0) exprNar(2) typeBoundedInt(0) procSelect(i) typeName(0, T) procSelect(j)"},
        CallCase{"x > 1", Mavo::PART_GUARD, true, "exprId(x) exprNar(1) exprBinary(22) procGuard()"},
        CallCase{"c[1]?", Mavo::PART_SYNC, true, "exprId(c) exprNar(1) exprArray() procSync(0)"},
        CallCase{"x = 1, y = 2", Mavo::PART_ASSIGN, true,
                 "exprId(x) exprNar(1) exprAssignment(95) exprId(y) exprNar(2) exprAssignment(95) exprComma() "
                 "procUpdate()"},
        CallCase{"x < 3", Mavo::PART_INVARIANT, true, "exprId(x) exprNar(3) exprBinary(17)"},
        CallCase{"1 : 2", Mavo::PART_EXPONENTIALRATE, true, "exprNar(1) exprNar(2) exprBinary(16)"},
        CallCase{"w + 1", Mavo::PART_PROBABILITY, true, "exprId(w) exprNar(1) exprBinary(0) procProb()"},
        CallCase{"Line", Mavo::PART_INSTANCELINE, true, "instanceName(Line, 0)"},
        CallCase{"Q(1, 2)", Mavo::PART_INSTANCELINE, true, "instanceNameBegin(Q) exprNar(1) exprNar(2) instancNameEnd(Q, 2)"},
        CallCase{"m", Mavo::PART_MESSAGE, true, "exprId(m) procMessage(0)"},
        CallCase{"x = 1, y", Mavo::PART_UPDATE, true,
                 "exprId(x) exprNar(1) exprAssignment(95) exprId(y) exprComma() procLscUpdate()"},
        CallCase{"x > 0", Mavo::PART_CONDITION, true, "exprId(x) exprNar(0) exprBinary(22) procCondition()"},
        CallCase{"P1 = P(); P2 = P(1);", Mavo::PART_INST, true,
                 "instantiationBegin(P1, 0, P) instantiationEnd(P1, 0, P, 0) instantiationBegin(P2, 0, P) exprNar(1) "
                 "instantiationEnd(P2, 0, P, 1)"}));

// Old syntax: const takes its value without '=', and a const type is reported as typeInt(1) where
// int gives typeInt(0). An array initialiser reports each field with declFieldInit, then the list
// with its size. Commas in guards and invariants give the same binary call as && elsewhere, =< and
// => give the same calls as the <= and >= comparisons in the query tests, and := gives the same
// assignment as =.
INSTANTIATE_TEST_SUITE_P(
    OldSyntax, ParserSystem,
    ::testing::Values(
        CallCase{"const N 5;", Mavo::PART_DECLARATION, false,
                 "typeInt(1) typeDuplicate() exprNar(5) declVar(N, 1) typePop()"},
        CallCase{"const N 5, M[2] {1, 2};", Mavo::PART_DECLARATION, false,
                 "typeInt(1) typeDuplicate() exprNar(5) declVar(N, 1) typeDuplicate() exprNar(2) typeArrayOfSize(0) "
                 "exprNar(1) declFieldInit() exprNar(2) declFieldInit() declInitialieserList(2) declVar(M, 1) "
                 "typePop()"},
        CallCase{"int x, y; const z", Mavo::PART_PARAMETERS, false,
                 "typeInt(0) typeDuplicate() declParameter(x, 1) typeDuplicate() declParameter(y, 1) typePop() "
                 "typeInt(1) declParameter(z, 0)"},
        CallCase{"process P(int x; const y, z) { const c 1; state s { x =< 3, y > 1 }, t; commit t; init s; "
                 "trans s -> t { guard a, b; sync c!; assign x := 0; }, -> s { }; } P1 := P(1, 2); system P1;",
                 Mavo::PART_MODEL, false,
                 "typeInt(0) typeDuplicate() declParameter(x, 1) typePop() typeInt(1) declParameter(y, 0) typeInt(1) "
                 "declParameter(z, 0) procBegin(P, 1, , ) typeInt(1) typeDuplicate() exprNar(1) declVar(c, 1) "
                 "typePop() exprId(x) exprNar(3) exprBinary(18) exprId(y) exprNar(1) exprBinary(22) exprBinary(10) "
                 "procState(s, 1, 0) procState(t, 0, 0) procStateCommit(t) procStateInit(s) "
                 "procEdgeBegin(s, t, 1, ) exprId(a) exprId(b) exprBinary(10) procGuard() exprId(c) procSync(1) "
                 "exprId(x) exprNar(0) exprAssignment(95) procUpdate() procEdgeEnd(s, t) procEdgeBegin(s, s, 1, ) "
                 "procEdgeEnd(s, s) procEnd() instantiationBegin(P1, 0, P) exprNar(1) exprNar(2) "
                 "instantiationEnd(P1, 0, P, 2) process(P1) processListEnd() done()"},
        CallCase{"a => 1, b", Mavo::PART_GUARD, false,
                 "exprId(a) exprNar(1) exprBinary(21) exprId(b) exprBinary(10) procGuard()"},
        CallCase{"x < 1, y < 2", Mavo::PART_INVARIANT, false,
                 "exprId(x) exprNar(1) exprBinary(17) exprId(y) exprNar(2) exprBinary(17) exprBinary(10)"},
        // The system part starts the same way in both syntaxes.
        CallCase{"int x; system P;", SYSTEM, false,
                 "typeInt(0) typeDuplicate() declVar(x, 0) typePop() process(P) processListEnd()"}));

// Like CallCase, plus the parser result expected despite the errors.
struct ErrorCase {
    const char* text;
    int32_t part;
    bool newSyntax;
    // 0 when the parser recovered, -1 when it did not.
    int32_t result;
    const char* calls;
};

class ParserSystemErrors : public ::testing::TestWithParam<ErrorCase> {};

// Each case checks both the result and the full call log, so a recovery that skips or adds a
// builder call is caught.
TEST_P(ParserSystemErrors, RecoverWhereTheRulesAllow)
{
    const ErrorCase& c = GetParam();
    RecordingBuilder builder;
    EXPECT_EQ(Mavo::parseModelFragment(c.text, builder, c.newSyntax, c.part, ""), c.result) << c.text;
    EXPECT_EQ(builder.joined(), c.calls) << c.text;
}

// All cases but the last recover with result 0. In old syntax a broken template header still leads
// to procBegin, with the parameter type already begun, and the system line after it is read. A bad
// query block is reported and the next block still becomes a property. A broken channel priority
// line is skipped up to its ';' and the following declaration is built.
INSTANTIATE_TEST_SUITE_P(
    Recovery, ParserSystemErrors,
    ::testing::Values(
        // The first edge of a list needs its source.
        ErrorCase{"process P() { state a; init a; trans -> a { }; }", Mavo::PART_XTA_PROCESS, true, 0,
                  "procBegin(P, 1, , ) procState(a, 0, 0) procStateInit(a) "
                  "error($syntax_error: $unexpected T_ARROW) procEnd()"},
        // A location with a broken invariant is still reported, without it.
        ErrorCase{"process P() { state a { + }; init a; }", Mavo::PART_XTA_PROCESS, true, 0,
                  "procBegin(P, 1, , ) error($syntax_error: $unexpected '}') procState(a, 0, 0) procStateInit(a) "
                  "procEnd()"},
        // Junk after a guard's or a synchronisation's expression keeps the expression; a second
        // error is reported once three tokens have been read after the first.
        ErrorCase{"process P() { state a; init a; trans a -> a { guard g + ; }; }", Mavo::PART_XTA_PROCESS, true, 0,
                  "procBegin(P, 1, , ) procState(a, 0, 0) procStateInit(a) procEdgeBegin(a, a, 1, ) exprId(g) "
                  "error($syntax_error: $unexpected ';') procGuard() procEdgeEnd(a, a) procEnd()"},
        ErrorCase{"process P() { state a; init a; trans a -> a { guard g ) ; sync c ) ! ; }; }", Mavo::PART_XTA_PROCESS,
                  true, 0,
                  "procBegin(P, 1, , ) procState(a, 0, 0) procStateInit(a) procEdgeBegin(a, a, 1, ) exprId(g) "
                  "error($syntax_error: $unexpected ')') procGuard() exprId(c) error($syntax_error: $unexpected ')') "
                  "procSync(1) procEdgeEnd(a, a) procEnd()"},
        // An old template with a broken header is still built; without a name it is "_".
        ErrorCase{"process (x) { state s; init s; } system Q;", Mavo::PART_MODEL, false, 0,
                  "error($syntax_error: $unexpected '(') procBegin(_, 1, , ) procState(s, 0, 0) procStateInit(s) "
                  "procEnd() process(Q) processListEnd() done()"},
        ErrorCase{"process P(int) { state s; init s; } system P;", Mavo::PART_MODEL, false, 0,
                  "typeInt(0) typeDuplicate() error($syntax_error: $unexpected ')') procBegin(P, 1, , ) "
                  "procState(s, 0, 0) procStateInit(s) procEnd() process(P) processListEnd() done()"},
        ErrorCase{"system P; query { + } query { E<> q }", SYSTEM, true, 0,
                  "process(P) processListEnd() error($syntax_error: $unexpected '}') exprId(q) exprUnary(106) "
                  "property()"},
        ErrorCase{"chan priority + ; int x;", Mavo::PART_DECLARATION, true, 0,
                  "error($syntax_error: $unexpected T_PLUS) typeInt(0) typeDuplicate() declVar(x, 0) typePop()"},
        // A model without a system line ends in a syntax error.
        ErrorCase{"int x;", Mavo::PART_MODEL, true, -1,
                  "typeInt(0) typeDuplicate() declVar(x, 0) typePop() error($syntax_error: $unexpected end of file)"}));

} // namespace
