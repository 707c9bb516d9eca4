/*
 * Drives the parser's entry points against RecordingBuilder: fragments by part, whole model text,
 * query text and stdio streams. The tests check return codes, error messages and the positions
 * registered for each fragment. They also fix how builder exceptions travel: a call the builder
 * refuses becomes a recorded error and parsing goes on, while other exceptions leave the parse,
 * and the next parse must start from a clean state. Positions come from a counter that keeps
 * running across parses, so tests measure offsets from a fragment's first registered position.
 */
#include "frontend/parser/Parser.h"

#include "RecordingBuilder.h"

#include "model/NotSupportedException.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

using Mavo::testing::RecordingBuilder;

namespace {

TEST(ParserEntryPoints, EmptyExpressionReportsEndOfFileAndStops)
{
    RecordingBuilder builder;
    // The expression part needs an expression, so empty text gives -1 and one end-of-file error.
    EXPECT_EQ(Mavo::parseModelFragment("", builder, true, Mavo::PART_EXPRESSION, ""), -1);
    EXPECT_EQ(builder.errors, std::vector<std::string>{"$syntax_error: $unexpected end of file"});
}

TEST(ParserEntryPoints, EmptyDeclarationListIsAccepted)
{
    RecordingBuilder builder;
    // An empty declaration list is valid and makes no builder calls.
    EXPECT_EQ(Mavo::parseModelFragment("", builder, true, Mavo::PART_DECLARATION, ""), 0);
    EXPECT_TRUE(builder.calls.empty());
}

TEST(ParserEntryPoints, RecoveredTextIsAcceptedWithItsErrors)
{
    RecordingBuilder builder;
    // Recovery in a declaration list keeps the result at 0, and the error is still recorded
    // exactly once.
    EXPECT_EQ(Mavo::parseModelFragment("int = 1; int y;", builder, true, Mavo::PART_DECLARATION, ""), 0);
    ASSERT_EQ(builder.errors.size(), 1u);
    EXPECT_EQ(builder.errors[0].rfind("$syntax_error", 0), 0u);
}

TEST(ParserEntryPoints, ExpectedTokensAreListedUpToFour)
{
    struct Case {
        const char* text;
        int32_t part;
        const char* error;
    };
    // Expected tokens follow $expecting and are separated by $or. In the '( ;' case the message
    // ends after the unexpected token.
    const Case cases[] = {
        {"system A", Mavo::PART_SYSTEM, "$syntax_error: $unexpected end of file, $expecting ',' $or ';' $or T_LT"},
        {"a(1", Mavo::PART_INSTANCELINE, "$syntax_error: $unexpected end of file, $expecting ',' $or ')'"},
        {"(a U[1 2", Mavo::PART_EXPRESSION, "$syntax_error: $unexpected T_NAT, $expecting ','"},
        {"x y", Mavo::PART_EXPRESSION, "$syntax_error: $unexpected T_ID, $expecting end of file"},
        {"( ;", Mavo::PART_EXPRESSION, "$syntax_error: $unexpected ';'"},
    };
    for (const Case& c : cases) {
        RecordingBuilder builder;
        Mavo::parseModelFragment(c.text, builder, true, c.part, "");
        EXPECT_EQ(builder.errors, std::vector<std::string>{c.error}) << c.text;
    }
}

TEST(ParserEntryPoints, SyntaxErrorIsReportedAtTheUnexpectedToken)
{
    RecordingBuilder builder;
    // In 'a + + ;' the second '+' can still start an operand, so the parse fails only at ';'. That
    // gives offset 6 and the error range 6 to 7.
    Mavo::parseModelFragment("a + + ;", builder, true, Mavo::PART_EXPRESSION, "");
    const int32_t p = builder.positions.at(0).position;
    ASSERT_EQ(builder.errorRanges.size(), 1u);
    EXPECT_EQ(builder.errorRanges[0].start, p + 6);
    EXPECT_EQ(builder.errorRanges[0].end, p + 7);
}

TEST(ParserEntryPoints, DeepNestingExhaustsTheStack)
{
    RecordingBuilder deep;
    const std::string opened(200, '(');
    // 200 open parentheses exhaust the parser stack: result -1 and $memory_exhausted. 50 balanced
    // pairs parse, and the parentheses add no calls of their own.
    EXPECT_EQ(Mavo::parseModelFragment((opened + "x").c_str(), deep, true, Mavo::PART_EXPRESSION, ""), -1);
    EXPECT_EQ(deep.errors, std::vector<std::string>{"$memory_exhausted"});

    RecordingBuilder shallow;
    const std::string nested = std::string(50, '(') + "x" + std::string(50, ')');
    EXPECT_EQ(Mavo::parseModelFragment(nested.c_str(), shallow, true, Mavo::PART_EXPRESSION, ""), 0);
    EXPECT_EQ(shallow.joined(), "exprId(x)");
}

TEST(ParserEntryPoints, OldSyntaxSystemPartUsesTheOldScanner)
{
    RecordingBuilder builder;
    EXPECT_EQ(Mavo::parseModelFragment("const N 1; system P;", builder, false, Mavo::PART_SYSTEM, ""), 0);
    // The system part has no old declaration rules, so the old "const" is unexpected there.
    EXPECT_EQ(builder.errors.at(0), "$syntax_error: $unexpected T_OLDCONST");

    RecordingBuilder comparisons;
    // The old syntax in the system part also accepts '=<' as a comparison and records no error.
    EXPECT_EQ(Mavo::parseModelFragment("bool b = x =< 1; system P;", comparisons, false, Mavo::PART_SYSTEM, ""), 0);
    EXPECT_TRUE(comparisons.errors.empty());
}

TEST(ParserEntryPoints, QueryTextAndQueryPartDifferInTheScanner)
{
    // parseQueryText reads one property per line. 'sup: x' records exprTrue() before its
    // expression, and each line ends with property().
    const char* text = "E<> deadlock\nsup: x\n";
    RecordingBuilder query;
    EXPECT_EQ(Mavo::parseQueryText(text, query, ""), 0);
    EXPECT_EQ(query.joined(), "exprDeadlock() exprUnary(106) property() exprTrue() exprId(x) exprNary(151, 1) "
                              "exprBinary(139) property()");

    // In the model syntax the query words are names and the line end is skipped.
    RecordingBuilder part;
    EXPECT_EQ(Mavo::parseModelFragment("E<> deadlock\n", part, true, Mavo::PART_PROPERTY, ""), 0);
    EXPECT_EQ(part.joined(), "exprId(deadlock) exprUnary(106) property()");
}

TEST(ParserEntryPoints, WholeModelTextEndsWithDone)
{
    RecordingBuilder builder;
    // A whole model ends with done() after processListEnd(), and its positions have an empty path.
    EXPECT_EQ(Mavo::parseModelText("system P;", builder, true), 0);
    EXPECT_EQ(builder.joined(), "process(P) processListEnd() done()");
    EXPECT_EQ(builder.positions.at(0).path, "");
}

TEST(ParserEntryPoints, StreamsParseLikeTexts)
{
    std::string model = "int x; system P;";
    // fmemopen gives a read-only stream over the string's bytes. The stream entry points must
    // produce the same calls as parsing the text directly.
    std::FILE* stream = fmemopen(model.data(), model.size(), "r");
    ASSERT_NE(stream, nullptr);
    RecordingBuilder builder;
    EXPECT_EQ(Mavo::parseModelFile(stream, builder, true), 0);
    std::fclose(stream);
    EXPECT_EQ(builder.joined(), "typeInt(0) typeDuplicate() declVar(x, 0) typePop() process(P) processListEnd() done()");

    std::string queries = "E<> p\nA[] q\n";
    stream = fmemopen(queries.data(), queries.size(), "r");
    ASSERT_NE(stream, nullptr);
    RecordingBuilder query;
    EXPECT_EQ(Mavo::parseQueryFile(stream, query), 0);
    std::fclose(stream);
    EXPECT_EQ(query.joined(), "exprId(p) exprUnary(106) property() exprId(q) exprUnary(109) property()");
}

// EXPECT_EXIT runs the block in a child process. The scanner's read failure must end the child
// with code 2 and the flex message, so reaching std::exit(0) counts as a failure.
TEST(ParserEntryPoints, UnreadableStreamEndsTheProcess)
{
    // A stream opened for writing only fails every read.
    EXPECT_EXIT(
        {
            std::FILE* stream = std::tmpfile();
            std::FILE* writeOnly = stream == nullptr ? nullptr : std::freopen(nullptr, "w", stream);
            RecordingBuilder builder;
            if (writeOnly != nullptr) Mavo::parseModelFile(writeOnly, builder, true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(2), "input in flex scanner failed");
}

TEST(ParserEntryPoints, ConsecutiveFragmentsNeverSharePositions)
{
    // The same six-character text is parsed twice, so the first fragment covers positions p to
    // p+5. position_t holds the global position, the offset in the fragment, the line and the
    // path.
    RecordingBuilder first;
    Mavo::parseModelFragment("int x;", first, true, Mavo::PART_DECLARATION, "/nta/declaration");
    RecordingBuilder second;
    Mavo::parseModelFragment("int x;", second, true, Mavo::PART_DECLARATION, "/nta/template[1]/declaration");

    const int32_t p = first.positions.at(0).position;
    EXPECT_EQ(first.positions[0], (RecordingBuilder::position_t{p, 0, 1, "/nta/declaration"}));
    // One position between the fragments belongs to the second fragment's start.
    const int32_t lastOfFirst = p + 5;
    EXPECT_EQ(second.positions.at(0), (RecordingBuilder::position_t{lastOfFirst + 2, 0, 1,
                                                                      "/nta/template[1]/declaration"}));
    EXPECT_EQ(second.rangeOf("typeInt(0)").start, lastOfFirst + 2);
}

TEST(ParserEntryPoints, MultiLineFragmentRegistersEveryLine)
{
    RecordingBuilder builder;
    Mavo::parseModelFragment("int x;\n\nint y;\n", builder, true, Mavo::PART_DECLARATION, "/p");
    ASSERT_EQ(builder.positions.size(), 3u);
    const int32_t p = builder.positions[0].position;
    EXPECT_EQ(builder.positions[1], (RecordingBuilder::position_t{p + 8, 8, 3, "/p"}));
    EXPECT_EQ(builder.positions[2], (RecordingBuilder::position_t{p + 15, 15, 4, "/p"}));
}

TEST(ParserBuilderGuard, RefusedCallBecomesAnErrorAtTheRuleRange)
{
    RecordingBuilder builder;
    // refusals maps a builder method name to a message, and here every declVar is refused. Each
    // declaration records the message right after its declVar, then parsing goes on with typePop.
    // The first error's range, 4 to 5, covers the name x.
    builder.refusals["declVar"] = "$Duplicate_definition_of x";
    EXPECT_EQ(Mavo::parseModelFragment("int x; int y;", builder, true, Mavo::PART_DECLARATION, ""), 0);
    EXPECT_EQ(builder.joined(), "typeInt(0) typeDuplicate() declVar(x, 0) error($Duplicate_definition_of x) typePop() "
                                "typeInt(0) typeDuplicate() declVar(y, 0) error($Duplicate_definition_of x) typePop()");
    const int32_t p = builder.positions.at(0).position;
    ASSERT_EQ(builder.errorRanges.size(), 2u);
    EXPECT_EQ(builder.errorRanges[0].start, p + 4);
    EXPECT_EQ(builder.errorRanges[0].end, p + 5);
}

TEST(ParserBuilderGuard, RefusalTextIsNeverAFormat)
{
    RecordingBuilder builder;
    // The refusal text holds printf conversions and is 307 characters long. The recorded error
    // keeps the conversions as literal text and is cut to 255 characters.
    builder.refusals["exprId"] = "%s%n%d " + std::string(300, 'z');
    Mavo::parseModelFragment("a", builder, true, Mavo::PART_EXPRESSION, "");
    ASSERT_EQ(builder.errors.size(), 1u);
    EXPECT_EQ(builder.errors[0].size(), 255u);
    EXPECT_EQ(builder.errors[0].substr(0, 7), "%s%n%d ");
}

TEST(ParserBuilderGuard, OtherExceptionsLeaveTheParse)
{
    struct Refusing : RecordingBuilder {
        void exprNar(int32_t) override { throw Mavo::NotSupportedException("exprNar is not supported"); }
    };
    Refusing builder;
    // A NotSupportedException from the builder leaves parseModelFragment instead of being recorded
    // as an error.
    EXPECT_THROW(Mavo::parseModelFragment("1 + (2", builder, true, Mavo::PART_EXPRESSION, ""),
                 Mavo::NotSupportedException);

    // The next parse starts afresh.
    RecordingBuilder next;
    // The next parse, which contains a comment, must give only the calls for 'a + b', unaffected
    // by the parse that threw.
    EXPECT_EQ(Mavo::parseModelFragment("a /* c */ + b", next, true, Mavo::PART_EXPRESSION, ""), 0);
    EXPECT_EQ(next.joined(), "exprId(a) exprId(b) exprBinary(0)");
}

TEST(ParserBuilderGuard, RuntimeErrorOfAScenarioLeavesTheParse)
{
    struct Refusing : RecordingBuilder {
        void scenario(const char*) override { throw std::runtime_error("no such chart"); }
    };
    Refusing builder;
    // The runtime_error from scenario on the second line leaves the parse. The first line's
    // property was already built, so its calls stay in the record.
    EXPECT_THROW(Mavo::parseQueryText("E<> p\nsat: S\n", builder, ""), std::runtime_error);
    EXPECT_EQ(builder.joined(), "exprId(p) exprUnary(106) property()");
}

TEST(ParserQueryErrors, SyntaxErrorInAQueryListEndsTheParse)
{
    // The query list has no point to resume at: the first error stops the parse.
    RecordingBuilder builder;
    // Only the error is recorded: the broken first query adds no calls, and 'A[] q' is never
    // reached.
    EXPECT_EQ(Mavo::parseQueryText("E<> + ;\nA[] q\n", builder, ""), -1);
    EXPECT_EQ(builder.joined(), "error($syntax_error: $unexpected ';')");
}

TEST(ParserBuilderGuard, ExceptionInsideACommentDoesNotLeakIntoTheNextParse)
{
    struct Throwing : RecordingBuilder {
        void expectText(const char*) override { throw Mavo::NotSupportedException("expectText is not supported"); }
    };
    Throwing builder;
    // The text inside the comment reaches expectText, which throws. The next parseQueryText must
    // still give the plain property for q.
    EXPECT_THROW(Mavo::parseQueryText("/* EXPECT:x */ E<> p", builder, ""), Mavo::NotSupportedException);
    RecordingBuilder next;
    EXPECT_EQ(Mavo::parseQueryText("E<> q", next, ""), 0);
    EXPECT_EQ(next.joined(), "exprId(q) exprUnary(106) property()");
}

} // namespace
