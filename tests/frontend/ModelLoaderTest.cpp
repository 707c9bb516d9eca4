/*
 * Tests that XML files, XML text and the plain-text format are read into a TimedAutomataSystem,
 * then checks its templates, processes, queries, position table and error list. Most cases build
 * the XML through model(), which wraps one fixed template around the given global and local
 * declarations, so a test changes only the declarations to cause a syntax or type error. The
 * helpers turn diagnostic lists into comparable strings or failure output. The tests also fix two
 * rules: the type checker runs only after a build with no errors, and each fresh document restarts
 * the parser's position counter.
 */
#include "frontend/ModelLoader.h"

#include "model/NodeKind.h"
#include "model/TimedAutomataSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Joins each diagnostic's message with its context, adding the space only when the context is
// non-empty. Two error lists can then be compared as plain strings, leaving positions out.
std::vector<std::string> messagesOf(const std::vector<Mavo::diag_entry_t>& entries)
{
    std::vector<std::string> messages;
    for (const Mavo::diag_entry_t& entry : entries) {
        messages.push_back(entry.message + (entry.context.empty() ? "" : " " + entry.context));
    }
    return messages;
}

// Writes each diagnostic through its stream operator, followed by its context in brackets, one per
// line. It is only used as extra output when an expectation fails.
std::string describe(const std::vector<Mavo::diag_entry_t>& entries)
{
    std::ostringstream out;
    for (const Mavo::diag_entry_t& entry : entries) {
        out << entry << " [" << entry.context << "]\n";
    }
    return out.str();
}

// Counts a diagnostic with a non-empty context as a type-checker finding. The tests below expect
// syntax errors to have an empty context, so this tells the two sources apart.
bool anyFromTypeChecker(const std::vector<Mavo::diag_entry_t>& entries)
{
    for (const Mavo::diag_entry_t& entry : entries) {
        if (!entry.context.empty()) {
            return true;
        }
    }
    return false;
}

// One template P with a clock guard on its edge; the global declarations and the
// template's declarations are given.
std::string model(const std::string& globals, const std::string& locals)
{
    // The template's invariant, guard and assignment use c and n, so the cases that must load
    // cleanly declare both in the globals. Escaped comparisons such as &lt;= come back unescaped,
    // as the query formula check below shows.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<nta>
  <declaration>)" + globals + R"(</declaration>
  <template>
    <name>P</name>
    <declaration>)" + locals + R"(</declaration>
    <location id="id0"><name>idle</name><label kind="invariant">c &lt;= 5</label></location>
    <location id="id1"><name>busy</name></location>
    <init ref="id0"/>
    <transition>
      <source ref="id0"/><target ref="id1"/>
      <label kind="guard">c &gt;= 2</label>
      <label kind="assignment">n = n + 1, c = 0</label>
    </transition>
  </template>
  <system>system P;</system>
  <queries>
    <query><formula>E&lt;&gt; P.busy</formula><comment>reachable</comment></query>
  </queries>
</nta>)";
}

TEST(ModelLoader, WellFormedModelIsBuiltAndCheckedWithoutErrors)
{
    Mavo::TimedAutomataSystem document;
    // The last argument selects the new syntax. A result of 0 means the XML was read; model errors
    // are reported through the document's error list, not through the return value.
    ASSERT_EQ(Mavo::loadXmlModel(model("clock c; int n;", "").c_str(), document, true), 0);
    EXPECT_FALSE(document.anyErrors()) << describe(document.errorList());
    ASSERT_EQ(document.templates.size(), 1u);
    EXPECT_EQ(document.templates.front().locations.size(), 2u);
    EXPECT_EQ(document.templates.front().edges.size(), 1u);
    EXPECT_EQ(document.processList().size(), 1u);
    ASSERT_EQ(document.queryList().size(), 1u);
    EXPECT_EQ(document.queryList()[0].formula, "E<> P.busy");
    EXPECT_EQ(document.queryList()[0].comment, "reachable");
    // The query keeps the path of its formula element, using the 1-based index of its query
    // element.
    EXPECT_EQ(document.queryList()[0].location, "/nta/queries/query[1]/formula");
}

TEST(ModelLoader, TypeCheckerRunsOnlyWhenBuildingRecordedNoError)
{
    // The template's declaration holds a type error; the type checker finds it ...
    Mavo::TimedAutomataSystem checked;
    // The local declaration adds a bool to a clock and stores the sum in a bounded int. Loading
    // still returns 0, so only the error list shows the type checker's finding.
    ASSERT_EQ(Mavo::loadXmlModel(model("clock c; int n;", "int[0,3] m = true + c;").c_str(), checked, true), 0);
    EXPECT_TRUE(anyFromTypeChecker(checked.errorList())) << describe(checked.errorList());

    // ... but not once the global declarations hold a syntax error.
    Mavo::TimedAutomataSystem unchecked;
    // The stray ';;' and 'int = ;' make the global declarations unparsable. The load still returns
    // 0, and the first error is a syntax error placed at the global declaration's element path. No
    // type-checker entry appears, even though the local type error is unchanged.
    ASSERT_EQ(Mavo::loadXmlModel(model("clock c; int n;;; int = ;", "int[0,3] m = true + c;").c_str(), unchecked,
                                 true),
              0);
    ASSERT_TRUE(unchecked.anyErrors());
    // rfind from index 0 only matches at the start, so this checks that the message begins with
    // the $syntax_error key.
    EXPECT_EQ(unchecked.errorList()[0].message.rfind("$syntax_error", 0), 0u) << describe(unchecked.errorList());
    EXPECT_EQ(unchecked.errorList()[0].start.path, "/nta/declaration");
    EXPECT_FALSE(anyFromTypeChecker(unchecked.errorList())) << describe(unchecked.errorList());
}

TEST(ModelLoader, SyntaxFlagReachesEveryText)
{
    // "while" is a keyword of the new syntax only.
    const std::string xml = R"(<nta><declaration>int while;</declaration>
  <template><name>P</name><location id="a"><name>while</name></location><init ref="a"/></template>
  <system>system P;</system></nta>)";
    // The same XML is parsed twice. With the flag false, 'while' is a plain name for both the
    // variable and the location; with true it gives a syntax error.
    Mavo::TimedAutomataSystem oldSyntax;
    ASSERT_EQ(Mavo::loadXmlModel(xml.c_str(), oldSyntax, false), 0);
    EXPECT_FALSE(oldSyntax.anyErrors()) << describe(oldSyntax.errorList());
    Mavo::TimedAutomataSystem newSyntax;
    ASSERT_EQ(Mavo::loadXmlModel(xml.c_str(), newSyntax, true), 0);
    ASSERT_TRUE(newSyntax.anyErrors());
    EXPECT_EQ(newSyntax.errorList()[0].message.rfind("$syntax_error", 0), 0u) << describe(newSyntax.errorList());
}

TEST(ModelLoader, XmlDeclarationAloneIsAnUnexpectedEnd)
{
    Mavo::TimedAutomataSystem document;
    try {
        // Text that holds only the XML declaration, with no root element, makes the loader throw
        // instead of returning a code.
        Mavo::loadXmlModel(R"(<?xml version="1.0" encoding="utf-8"?>)", document, true);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unexpected end of XML document");
    }
}

TEST(ModelLoader, FileThatCannotBeOpenedBuildsNothing)
{
    Mavo::TimedAutomataSystem document;
    // A path that cannot be opened returns -1 and leaves the document as it was: no templates, no
    // positions and no errors.
    EXPECT_EQ(Mavo::loadXmlModelFile("/nonexistent/korvan/model.xml", document, true), -1);
    EXPECT_TRUE(document.templates.empty());
    EXPECT_TRUE(document.positions.empty());
    EXPECT_FALSE(document.anyErrors());
}

TEST(ModelLoader, XmlFileIsLoadedLikeText)
{
    char fileName[] = "/tmp/korvan-loader-XXXXXX";
    // mkstemp replaces the XXXXXX suffix in place, so fileName must be a writable array, and after
    // the call it holds the real path used below.
    const int fd = mkstemp(fileName);
    ASSERT_GE(fd, 0);
    std::FILE* file = fdopen(fd, "w");
    ASSERT_NE(file, nullptr);
    const std::string xml = model("clock c; int n;", "");
    std::fputs(xml.c_str(), file);
    std::fclose(file);
    Mavo::TimedAutomataSystem document;
    const int result = Mavo::loadXmlModelFile(fileName, document, true);
    std::remove(fileName);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(document.anyErrors()) << describe(document.errorList());
    EXPECT_EQ(document.templates.size(), 1u);
}

// The parser's position counter is process-wide; each fresh document starts it again,
// so a long session never runs it out of range and equal models get equal positions.
TEST(ModelLoader, PositionsStartAgainForEachFreshDocument)
{
    // The model with the type error is used so both loads produce diagnostics, and their start
    // positions can be compared as well.
    const std::string xml = model("clock c; int n;", "int[0,3] m = true + c;");
    Mavo::TimedAutomataSystem first;
    Mavo::loadXmlModel(xml.c_str(), first, true);
    Mavo::TimedAutomataSystem second;
    Mavo::loadXmlModel(xml.c_str(), second, true);
    ASSERT_FALSE(first.positions.empty());
    ASSERT_EQ(first.positions.size(), second.positions.size());
    for (std::size_t i = 0; i < first.positions.size(); ++i) {
        EXPECT_EQ(first.positions[i], second.positions[i]);
    }
    ASSERT_FALSE(second.errorList().empty());
    EXPECT_EQ(messagesOf(first.errorList()), messagesOf(second.errorList()));
    EXPECT_EQ(first.errorList()[0].startPos, second.errorList()[0].startPos);
    // A small first position shows the counter restarted for this document instead of continuing
    // from the first load.
    EXPECT_LT(second.positions[0].position, 10u);

    // A document that already holds positions keeps counting, so its table stays ordered.
    const uint32_t lastBefore = second.positions[second.positions.size() - 1].position;
    const std::size_t entriesBefore = second.positions.size();
    // parseExpression on a document that was already loaded appends to its position table. The new
    // entry must be greater than the last one.
    EXPECT_NO_THROW(Mavo::parseExpression("n + 1", second, true));
    ASSERT_GT(second.positions.size(), entriesBefore);
    EXPECT_GT(second.positions[entriesBefore].position, lastBefore);
}

TEST(ModelLoader, TextModelAnswersWhetherTheDocumentIsFreeOfErrors)
{
    // The text format has process bodies with state, init and trans parts. loadTextModel returns 1
    // when the document has no errors and 0 otherwise, the reverse sense of the XML loader's 0.
    const char* good = "clock c;\nprocess P() {\n  state idle { c <= 5 }, busy;\n  init idle;\n"
                       "  trans idle -> busy { guard c >= 2; assign c = 0; };\n}\nsystem P;\n";
    Mavo::TimedAutomataSystem goodDocument;
    EXPECT_EQ(Mavo::loadTextModel(good, goodDocument, true), 1) << describe(goodDocument.errorList());
    EXPECT_EQ(goodDocument.templates.size(), 1u);

    // Initialising an int from a clock is a type error, so the result is 0 and a type-checker
    // entry appears.
    const char* typeError = "clock c;\nint n = c;\nprocess P() {\n  state idle;\n  init idle;\n}\nsystem P;\n";
    Mavo::TimedAutomataSystem badDocument;
    EXPECT_EQ(Mavo::loadTextModel(typeError, badDocument, true), 0);
    EXPECT_TRUE(anyFromTypeChecker(badDocument.errorList())) << describe(badDocument.errorList());

    // tmpfile gives a stream open for both writing and reading. rewind moves the read position
    // back to the start after fputs, so loadTextModelFile reads the whole model.
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fputs(good, stream);
    std::rewind(stream);
    Mavo::TimedAutomataSystem streamed;
    EXPECT_EQ(Mavo::loadTextModelFile(stream, streamed, true), 1) << describe(streamed.errorList());
    std::fclose(stream);
    EXPECT_EQ(streamed.templates.size(), 1u);
}

TEST(ModelLoader, ParsedExpressionIsTypedOnlyOverADocumentWithoutErrors)
{
    Mavo::TimedAutomataSystem withError;
    // The syntax error in these globals means type checking is skipped for this document.
    ASSERT_EQ(Mavo::loadXmlModel(model("clock c; int n; int x; int = ;", "").c_str(), withError, true), 0);
    Mavo::TimedAutomataSystem document;
    ASSERT_EQ(Mavo::loadXmlModel(model("clock c; int n; int x;", "").c_str(), document, true), 0);
    ASSERT_FALSE(document.anyErrors()) << describe(document.errorList());

    // Over a document with no errors, x resolves to the declared int, so 'x + 1' gets an
    // integer-like type.
    const Mavo::expression_t typed = Mavo::parseExpression("x + 1", document, true);
    ASSERT_FALSE(typed.isNull());
    EXPECT_EQ(typed.kind(), Mavo::PLUS);
    EXPECT_TRUE(typed.type().isIntegerLike());

    ASSERT_TRUE(withError.anyErrors());
    // Over the document with errors, the same text still builds a PLUS node, but its type is left
    // unknown.
    const Mavo::expression_t untyped = Mavo::parseExpression("x + 1", withError, true);
    ASSERT_FALSE(untyped.isNull());
    EXPECT_EQ(untyped.kind(), Mavo::PLUS);
    EXPECT_TRUE(untyped.type().isUnknown());
}

TEST(ModelLoader, ExpressionThatYieldsNothingIsEmpty)
{
    Mavo::TimedAutomataSystem document;
    Mavo::loadXmlModel(model("clock c; int n;", "").c_str(), document, true);
    // Empty text gives a null expression and adds an error to a document that had none after
    // loading.
    const Mavo::expression_t nothing = Mavo::parseExpression("", document, true);
    EXPECT_TRUE(nothing.isNull());
    EXPECT_TRUE(document.anyErrors());
}

} // namespace
