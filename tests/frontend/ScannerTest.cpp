/*
 * Exercises the scanner through its global interface: building a Mavo::ScannerInput over a string
 * or a stream, with a RecordingBuilder, a syntax flag and a fragment path, starts a scan.
 * Mavo::nextToken then yields token codes until 0, and the token* functions read back the last
 * token. describe and drain turn a whole scan into one string for comparison, while the builder
 * collects the reported error keys, their ranges, position entries and annotation calls. Every
 * test keeps its ScannerInput alive for as long as it pulls tokens. Table-driven cases cover
 * lexemes and errors, and single tests cover ranges, line positions, streams and keyword lookup.
 */
#include "frontend/parser/Parser.h"
#include "frontend/parser/Scanner.h"

#include "RecordingBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using Mavo::testing::RecordingBuilder;

namespace {

// One token as text: its grammar name, with the value of names and numbers.
std::string describe(int token)
{
    // Only names, type names and numbers carry a value; every other token prints as its grammar
    // name alone, for example "'A'" or "T_BOX".
    std::string name = Mavo::tokenName(token);
    if (name == "T_ID" || name == "T_TYPENAME") return name + "(" + Mavo::tokenText() + ")";
    if (name == "T_NAT") return name + "(" + std::to_string(Mavo::tokenNatural()) + ")";
    if (name == "T_FLOATING") {
        char buffer[64];
        // %g prints the shortest form, so 1.5e3 reads as 1500 and 2.5e-1 as 0.25, which is how the
        // expected strings are written.
        std::snprintf(buffer, sizeof buffer, "%g", Mavo::tokenFloating());
        return name + "(" + buffer + ")";
    }
    return name;
}

// Every token to the end of the input, blank-separated. Stops after a bound so that a
// scanner that never ends fails the test instead of hanging it.
std::string drain()
{
    std::string out;
    for (int i = 0; i < 10000; ++i) {
        int token = Mavo::nextToken();
        // Code 0 is the end of input; an empty input gives an empty string, and no separator goes
        // before the first token.
        if (token == 0) return out;
        if (!out.empty()) out += ' ';
        out += describe(token);
    }
    return out + " <no end>";
}

// The input is a local, so it exists exactly while drain pulls the tokens and is destroyed before
// the result returns; the fragment path is empty.
std::string scan(const char* text, int32_t syntax, RecordingBuilder& builder)
{
    Mavo::ScannerInput input(text, builder, syntax, 0, "");
    return drain();
}

// Uses a throwaway builder, so any errors the scan reports go unchecked.
std::string scan(const char* text, int32_t syntax)
{
    RecordingBuilder builder;
    return scan(text, syntax, builder);
}

// Short names for the syntax flags; the isKeyword test combines them with | as a mask.
constexpr int32_t OLD = Mavo::SYNTAX_OLD;
constexpr int32_t NEW = Mavo::SYNTAX_NEW;
constexpr int32_t PROPERTY = Mavo::SYNTAX_PROPERTY;

// One lexeme case: the input text, the syntax it is scanned in, and the expected drain output.
struct TokenCase {
    const char* text;
    int32_t syntax;
    const char* tokens;
};

class ScannerTokens : public ::testing::TestWithParam<TokenCase> {};

// A case passes only if the token string matches and the builder recorded no error at all.
TEST_P(ScannerTokens, CutsTheLongestLexemes)
{
    const TokenCase& c = GetParam();
    RecordingBuilder builder;
    EXPECT_EQ(scan(c.text, c.syntax, builder), c.tokens) << "text: " << c.text;
    EXPECT_TRUE(builder.errors.empty()) << "text: " << c.text;
}

// Cases show longest-match cutting: "A[]" written together is one quantifier token but splits when
// spaced, "a<=>b" cuts "<=" and then ">", "0x10" is the number 0 followed by the name x10, and a
// leading minus stays its own token. The value 2147483648 becomes T_POS_NEG_MAX rather than a
// number, and keywords and newline tokens change with the syntax.
INSTANTIATE_TEST_SUITE_P(
    Lexemes, ScannerTokens,
    ::testing::Values(
        // Path quantifiers against the single letters and boxes.
        TokenCase{"A[] x", NEW, "T_AG T_ID(x)"},
        TokenCase{"A [] x", NEW, "'A' T_BOX T_ID(x)"},
        TokenCase{"A[ ]", NEW, "'A' '[' ']'"},
        TokenCase{"Ax", NEW, "T_ID(Ax)"},
        TokenCase{"A< ", NEW, "'A' T_LT"},
        TokenCase{"E<> A<> E[] A[]+ E<>+ A[]* E<>* <> #", PROPERTY,
                  "T_EF T_AF T_EG T_AG_PLUS T_EF_PLUS T_AG_MULT T_EF_MULT T_DIAMOND T_HASH"},
        TokenCase{"E R U W", OLD, "'E' 'R' 'U' 'W'"},
        // Operators that share their first characters.
        TokenCase{"x-->y", NEW, "T_ID(x) T_LEADSTO T_ID(y)"},
        TokenCase{"a<=>b", NEW, "T_ID(a) T_LEQ T_GT T_ID(b)"},
        TokenCase{"int a[]", NEW, "T_INT T_ID(a) T_BOX"},
        TokenCase{"-u-", NEW, "T_MINUS T_ID(u) T_MINUS"},
        TokenCase{"a -u-> b -> c", NEW, "T_ID(a) T_UNCONTROL_ARROW T_ID(b) T_ARROW T_ID(c)"},
        TokenCase{"x := y = z", NEW, "T_ID(x) T_ASSIGNMENT T_ID(y) T_ASSIGNMENT T_ID(z)"},
        TokenCase{"+= -= *= /= %= |= &= ^= <<= >>=", NEW,
                  "T_ASSPLUS T_ASSMINUS T_ASSMULT T_ASSDIV T_ASSMOD T_ASSOR T_ASSAND T_ASSXOR T_ASSLSHIFT "
                  "T_ASSRSHIFT"},
        TokenCase{"++ -- <? >? << >> && || ! != == >= <=", NEW,
                  "T_INCREMENT T_DECREMENT T_MIN T_MAX T_LSHIFT T_RSHIFT T_BOOL_AND T_BOOL_OR T_EXCLAM T_NEQ "
                  "T_EQ T_GEQ T_LEQ"},
        TokenCase{"/\\ \\/ \\ '", NEW, "T_MITL_AND T_MITL_OR '\\\\' '\\''"},
        // Numbers end where their rule ends and are never signed.
        TokenCase{"0x10", NEW, "T_NAT(0) T_ID(x10)"},
        TokenCase{"12ab", NEW, "T_NAT(12) T_ID(ab)"},
        TokenCase{"1.", NEW, "T_NAT(1) '.'"},
        TokenCase{".5", NEW, "'.' T_NAT(5)"},
        TokenCase{"1e", NEW, "T_NAT(1) T_ID(e)"},
        TokenCase{"-3", NEW, "T_MINUS T_NAT(3)"},
        TokenCase{"1.5e3 1e5 1E+5 2.0 2.5e-1", NEW,
                  "T_FLOATING(1500) T_FLOATING(100000) T_FLOATING(100000) T_FLOATING(2) T_FLOATING(0.25)"},
        TokenCase{"0 000 007 2147483647", NEW, "T_NAT(0) T_NAT(0) T_NAT(7) T_NAT(2147483647)"},
        TokenCase{"2147483648 02147483648", NEW, "T_POS_NEG_MAX T_POS_NEG_MAX"},
        // Names take "$" and "#" after their first character.
        TokenCase{"x$y#z", NEW, "T_ID(x$y#z)"},
        TokenCase{"#x", NEW, "T_HASH T_ID(x)"},
        TokenCase{"_a1", NEW, "T_ID(_a1)"},
        // Keywords depend on the syntax.
        TokenCase{"const", OLD, "T_OLDCONST"},
        TokenCase{"const", NEW, "T_CONST"},
        TokenCase{"const", PROPERTY, "T_ID(const)"},
        TokenCase{"X", PROPERTY, "T_MITL_NEXT"},
        TokenCase{"X", NEW, "T_ID(X)"},
        TokenCase{"for while", NEW, "T_FOR T_WHILE"},
        TokenCase{"for while", OLD, "T_ID(for) T_ID(while)"},
        TokenCase{"for", PROPERTY, "T_ID(for)"},
        TokenCase{"simulation break switch case nexttoward", PROPERTY,
                  "T_ID(simulation) T_ID(break) T_ID(switch) T_ID(case) T_ID(nexttoward)"},
        TokenCase{"control refinement", NEW, "T_ID(control) T_ID(refinement)"},
        TokenCase{"sup inf deadlock Pr sat numOf", PROPERTY, "T_SUP T_INF T_DEADLOCK T_PROBA T_SCENARIO T_NUMOF"},
        TokenCase{"sup deadlock Pr", NEW, "T_ID(sup) T_ID(deadlock) T_ID(Pr)"},
        TokenCase{"before_update after_update random_weibull", NEW, "T_BEFORE T_AFTER T_RANDOM_WEIBULL"},
        TokenCase{"and or imply not true false", OLD, "T_KW_AND T_KW_OR T_KW_IMPLY T_KW_NOT T_TRUE T_FALSE"},
        TokenCase{"sqrt", OLD, "T_ID(sqrt)"},
        TokenCase{"Int INT", NEW, "T_ID(Int) T_ID(INT)"},
        TokenCase{"=< =>", OLD, "T_LEQ T_GEQ"},
        // Newlines are tokens only in the property syntax.
        TokenCase{"A[] p\n\nE<> q", PROPERTY, "T_AG T_ID(p) '\\n' T_EF T_ID(q)"},
        TokenCase{"p // comment\nq", PROPERTY, "T_ID(p) '\\n' T_ID(q)"},
        TokenCase{"p /* a\n b */ q", PROPERTY, "T_ID(p) T_ID(q)"},
        TokenCase{"p \\ \t\nq", PROPERTY, "T_ID(p) T_ID(q)"},
        TokenCase{"p\r\n\r\nq", PROPERTY, "T_ID(p) '\\n' T_ID(q)"},
        TokenCase{"p\n\nq", NEW, "T_ID(p) T_ID(q)"},
        // Comments.
        TokenCase{"a /* b // c */ d", NEW, "T_ID(a) T_ID(d)"},
        TokenCase{"a // b /* c\nd", NEW, "T_ID(a) T_ID(d)"},
        TokenCase{"a /* /* b */ c", NEW, "T_ID(a) T_ID(c)"}));

// An error case adds the single error key the builder must have recorded.
struct ErrorCase {
    const char* text;
    int32_t syntax;
    const char* tokens;
    const char* error;
};

class ScannerErrors : public ::testing::TestWithParam<ErrorCase> {};

// An error yields one T_ERROR in the stream and scanning continues after it, e.g. "x
// 99999999999999999999 y" still ends with T_ID(y).
TEST_P(ScannerErrors, ReportTheKeyAndGoOn)
{
    const ErrorCase& c = GetParam();
    RecordingBuilder builder;
    EXPECT_EQ(scan(c.text, c.syntax, builder), c.tokens) << "text: " << c.text;
    ASSERT_EQ(builder.errors.size(), 1u) << "text: " << c.text;
    EXPECT_EQ(builder.errors[0], c.error);
}

// Overflow cases lie past 2147483647; unknown symbols include a "$" that starts a name, a lone
// carriage return, a form feed, and "=<" or "=>" outside the old syntax.
INSTANTIATE_TEST_SUITE_P(
    Lexemes, ScannerErrors,
    ::testing::Values(ErrorCase{"2147483649", NEW, "T_ERROR", "$Overflow"},
                      ErrorCase{"x 99999999999999999999 y", NEW, "T_ID(x) T_ERROR T_ID(y)", "$Overflow"},
                      ErrorCase{"=<", NEW, "T_ERROR", "$Unknown_symbol"},
                      ErrorCase{"a => b", PROPERTY, "T_ID(a) T_ERROR T_ID(b)", "$Unknown_symbol"},
                      ErrorCase{"$x", NEW, "T_ERROR T_ID(x)", "$Unknown_symbol"},
                      ErrorCase{"a\rb", NEW, "T_ID(a) T_ERROR T_ID(b)", "$Unknown_symbol"},
                      ErrorCase{"a @ b", NEW, "T_ID(a) T_ERROR T_ID(b)", "$Unknown_symbol"},
                      ErrorCase{"\f", NEW, "T_ERROR", "$Unknown_symbol"}));

// Two non-ASCII bytes give two errors, each one character long, the second starting right where
// the first ends; the bytes are not joined into one symbol.
TEST(ScannerErrors, EveryUnknownByteIsReportedAtItsOwnRange)
{
    RecordingBuilder builder;
    std::string text = "\xc3\xa9";
    Mavo::ScannerInput input(text.c_str(), builder, NEW, 0, "");
    EXPECT_EQ(drain(), "T_ERROR T_ERROR");
    ASSERT_EQ(builder.errors.size(), 2u);
    EXPECT_EQ(builder.errorRanges[1].start, builder.errorRanges[0].start + 1);
    EXPECT_EQ(builder.errorRanges[1].end, builder.errorRanges[1].start + 1);
}

// A 4001-character name comes back as one T_ID holding the first 4000 characters, followed
// directly by the end of input, while the single error covers all 4001 characters.
TEST(ScannerErrors, OverlongNameIsReportedAndCut)
{
    RecordingBuilder builder;
    std::string name(4001, 'n');
    Mavo::ScannerInput input(name.c_str(), builder, NEW, 0, "");
    EXPECT_EQ(Mavo::tokenName(Mavo::nextToken()), std::string("T_ID"));
    EXPECT_EQ(std::string(Mavo::tokenText()), std::string(4000, 'n'));
    EXPECT_EQ(Mavo::nextToken(), 0);
    ASSERT_EQ(builder.errors, std::vector<std::string>{"$Identifier_is_too_long._Limit_length_is_4000."});
    EXPECT_EQ(builder.errorRanges[0].end - builder.errorRanges[0].start, 4001);
}

// The boundary of the limit above: exactly 4000 characters pass whole and report nothing.
TEST(ScannerErrors, NameOfTheLimitLengthIsKeptWhole)
{
    RecordingBuilder builder;
    std::string name(4000, 'n');
    Mavo::ScannerInput input(name.c_str(), builder, NEW, 0, "");
    Mavo::nextToken();
    EXPECT_EQ(std::string(Mavo::tokenText()), name);
    EXPECT_TRUE(builder.errors.empty());
}

TEST(ScannerErrors, UnclosedCommentIsReportedAtItsLastCharacter)
{
    RecordingBuilder builder;
    Mavo::ScannerInput input("x /* abc", builder, NEW, 0, "");
    // The unclosed comment swallows everything after x and produces no token of its own.
    EXPECT_EQ(drain(), "T_ID(x)");
    ASSERT_EQ(builder.errors, std::vector<std::string>{"$Comment_not_closed"});
    // "c" is the comment's last lexeme: one character just before the end.
    EXPECT_EQ(builder.errorRanges[0].end, Mavo::tokenEnd());
    EXPECT_EQ(builder.errorRanges[0].end - builder.errorRanges[0].start, 1);
}

TEST(ScannerErrors, CommentOpenedAtTheEndIsReportedAtItsOpening)
{
    RecordingBuilder builder;
    Mavo::ScannerInput input("x /*", builder, NEW, 0, "");
    EXPECT_EQ(drain(), "T_ID(x)");
    ASSERT_EQ(builder.errors.size(), 1u);
    EXPECT_EQ(builder.errorRanges[0].end - builder.errorRanges[0].start, 2);
}

// The first scan ends inside a comment; a fresh ScannerInput must start in the normal state, or "a
// b" would be read as comment text.
TEST(ScannerErrors, NextScanStartsOutsideTheUnclosedComment)
{
    RecordingBuilder first;
    scan("/* open", NEW, first);
    EXPECT_EQ(scan("a b", NEW), "T_ID(a) T_ID(b)");
}

// Whether a name is T_TYPENAME is asked of the builder for each occurrence: "T" is listed in
// typeNames and comes back as a type name both times, while "t" stays an identifier.
TEST(ScannerTypeNames, BuilderDecidesWhichNamesAreTypes)
{
    RecordingBuilder builder;
    builder.typeNames = {"T"};
    EXPECT_EQ(scan("T t T", NEW, builder), "T_TYPENAME(T) T_ID(t) T_TYPENAME(T)");
}

// An annotation text starts right after "EXPECT:", even inside a word, and runs to the next
// whitespace, so "EXPECT: T" gives an empty text and a trailing "\r" is kept; one block comment
// can hold several, and a line comment passes none on.
TEST(ScannerAnnotations, ExpectationTextsReachTheBuilder)
{
    struct Case {
        const char* text;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"/* EXPECT:T,MS=5 more */", {"expectText(T,MS=5)"}},
        {"/* EXPECT: T */", {"expectText()"}},
        {"/* wordEXPECT:abc */", {"expectText(abc)"}},
        {"/* EXPECT:a EXPECT:b */", {"expectText(a)", "expectText(b)"}},
        {"// EXPECT:T\n", {}},
        {"/* EXPECT:x\r\n*/", {"expectText(x\r)"}},
    };
    for (const Case& c : cases) {
        RecordingBuilder builder;
        // In the property syntax a line comment still ends in a newline token, so texts starting
        // "//" expect "'\n'" and block comments expect nothing.
        EXPECT_EQ(scan(c.text, PROPERTY, builder), c.text[1] == '/' ? "'\\n'" : "") << c.text;
        EXPECT_EQ(builder.calls, c.calls) << c.text;
    }
}

TEST(ScannerAnnotations, TextMayHoldTheCommentEnd)
{
    RecordingBuilder builder;
    EXPECT_EQ(scan("/*EXPECT:T*/ x */ y", NEW, builder), "T_ID(y)");
    EXPECT_EQ(builder.calls, std::vector<std::string>{"expectText(T*/)"});
}

TEST(ScannerPositions, FragmentRegistersLineOneAndTokenRanges)
{
    RecordingBuilder builder;
    Mavo::ScannerInput* input = new Mavo::ScannerInput("int x;", builder, NEW, 0, "/nta/declaration");
    ASSERT_EQ(builder.positions.size(), 1u);
    const int32_t p = builder.positions[0].position;
    EXPECT_EQ(builder.positions[0], (RecordingBuilder::position_t{p, 0, 1, "/nta/declaration"}));

    struct Expected {
        int32_t start;
        int32_t end;
    };
    const Expected ranges[] = {{p, p + 3}, {p + 4, p + 5}, {p + 5, p + 6}};
    for (const Expected& r : ranges) {
        ASSERT_NE(Mavo::nextToken(), 0);
        EXPECT_EQ(Mavo::tokenStart(), r.start);
        EXPECT_EQ(Mavo::tokenEnd(), r.end);
        EXPECT_EQ(builder.currentRange.start, r.start);
        EXPECT_EQ(builder.currentRange.end, r.end);
    }
    EXPECT_EQ(Mavo::nextToken(), 0);
    // Freed here so the second input never coexists with the first.
    delete input;

    RecordingBuilder next;
    Mavo::ScannerInput second("y", next, NEW, 0, "/nta/system");
    // The six-character fragment ended at p+6; the next fragment begins one further, at p+7, so
    // the two never share a position.
    EXPECT_EQ(next.positions[0], (RecordingBuilder::position_t{p + 7, 0, 1, "/nta/system"}));
}

TEST(ScannerPositions, LineStartsCarryLineNumberAndOffset)
{
    struct Case {
        const char* text;
        std::vector<std::pair<int32_t, int32_t>> linesAndOffsets; // after line 1
    };
    const Case cases[] = {
        {"a\nb", {{2, 2}}},
        {"a\r\n\r\nb", {{3, 5}}},
        {"a\n\r\nb", {{2, 2}, {3, 4}}},
        {"a\\  \nb", {{2, 5}}},
        {"/*\n\n*/", {{2, 3}, {3, 4}}},
        {"a\n\n\nb", {{4, 4}}},
    };
    for (const Case& c : cases) {
        RecordingBuilder builder;
        scan(c.text, NEW, builder);
        ASSERT_EQ(builder.positions.size(), c.linesAndOffsets.size() + 1) << c.text;
        const int32_t start = builder.positions[0].position;
        for (size_t i = 0; i < c.linesAndOffsets.size(); ++i) {
            const auto& entry = builder.positions[i + 1];
            EXPECT_EQ(entry.line, c.linesAndOffsets[i].first) << c.text;
            EXPECT_EQ(entry.offset, c.linesAndOffsets[i].second) << c.text;
            // Every entry's absolute position is the fragment start plus its offset.
            EXPECT_EQ(entry.position, start + entry.offset) << c.text;
        }
    }
}

TEST(ScannerPositions, BackslashBeforeCarriageReturnIsNoContinuation)
{
    RecordingBuilder builder;
    EXPECT_EQ(scan("\\\r\nx", NEW, builder), "'\\\\' T_ID(x)");
    ASSERT_EQ(builder.positions.size(), 2u);
    EXPECT_EQ(builder.positions[1].line, 2);
}

TEST(ScannerPositions, BeginFragmentAndAdvancePositionMoveTheCounter)
{
    RecordingBuilder builder;
    Mavo::beginFragment(builder, "/nta/template[1]/name");
    ASSERT_EQ(builder.positions.size(), 1u);
    const int32_t p = builder.positions[0].position;
    EXPECT_EQ(builder.positions[0], (RecordingBuilder::position_t{p, 0, 1, "/nta/template[1]/name"}));
    Mavo::advancePosition(builder, 5);
    EXPECT_EQ(builder.currentRange.start, p);
    EXPECT_EQ(builder.currentRange.end, p + 5);
    Mavo::advanceLines(builder, 2);
    EXPECT_EQ(builder.positions.back(), (RecordingBuilder::position_t{p + 5, 5, 3, "/nta/template[1]/name"}));
    Mavo::beginFragment(builder, "next");
    EXPECT_EQ(builder.positions.back().position, p + 6);
}

TEST(ScannerStreams, ReadsAStreamIncludingNulBytes)
{
    const char text[] = "a\0b\n";
    // fmemopen reads the array without its terminating NUL; the NUL inside is an unknown symbol,
    // not the end of input, and scanning goes on to b.
    std::FILE* stream = fmemopen(const_cast<char*>(text), sizeof text - 1, "r");
    ASSERT_NE(stream, nullptr);
    RecordingBuilder builder;
    {
        // Scoped so the input is destroyed before the stream is closed.
        Mavo::ScannerInput input(stream, builder, NEW, 0, "");
        EXPECT_EQ(drain(), "T_ID(a) T_ERROR T_ID(b)");
    }
    std::fclose(stream);
    EXPECT_EQ(builder.errors, std::vector<std::string>{"$Unknown_symbol"});
}

TEST(ScannerStreams, LexemeLongerThanTheBufferGrowsIt)
{
    // A 20000-character name read from a stream is still returned cut to 4000 characters, and the
    // scan resumes at z afterwards; the too-long error is not checked here.
    std::string name(20000, 'q');
    std::string text = name + " z";
    std::FILE* stream = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(stream, nullptr);
    RecordingBuilder builder;
    {
        Mavo::ScannerInput input(stream, builder, NEW, 0, "");
        ASSERT_NE(Mavo::nextToken(), 0);
        EXPECT_EQ(std::string(Mavo::tokenText()).size(), 4000u);
        EXPECT_EQ(drain(), "T_ID(z)");
    }
    std::fclose(stream);
}

// isKeyword is true if the word is a keyword in any syntax of the mask, so "const" counts once OLD
// is included but not with PROPERTY alone; an empty word, and a keyword followed by extra letters,
// are refused.
TEST(ScannerKeywords, IsKeywordLooksAtTheGivenSyntaxesOnly)
{
    EXPECT_TRUE(Mavo::isKeyword("const", OLD | PROPERTY));
    EXPECT_FALSE(Mavo::isKeyword("const", PROPERTY));
    EXPECT_TRUE(Mavo::isKeyword("simulation", PROPERTY)); // disabled entries count here
    EXPECT_FALSE(Mavo::isKeyword("simulation", NEW));
    EXPECT_TRUE(Mavo::isKeyword("random_weibull", NEW));
    EXPECT_FALSE(Mavo::isKeyword("random_weibullx", NEW | PROPERTY | OLD));
    EXPECT_FALSE(Mavo::isKeyword("for", OLD | PROPERTY));
    EXPECT_TRUE(Mavo::isKeyword("sup", OLD | PROPERTY));
    EXPECT_FALSE(Mavo::isKeyword("", OLD | NEW | PROPERTY));
    EXPECT_FALSE(Mavo::isKeyword("break", OLD | NEW | PROPERTY));
    EXPECT_FALSE(Mavo::isKeyword("nexttoward", NEW | PROPERTY));
}

} // namespace
