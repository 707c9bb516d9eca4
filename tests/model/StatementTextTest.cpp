/*
 * Tests how text(prefix) writes statements back out as source, where prefix is the indentation
 * placed before the statement and each nested level adds one tab. The fixture declares int
 * variables x and y in a root scope, and its helpers build literals, identifiers, comparisons and
 * assignments over them, with blocks over child scopes. Expected strings give the exact spacing,
 * line breaks and braces of each statement kind.
 */
#include "model/Statement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Mavo;

// Source positions play no part in the text, so every node uses an unpositioned range.
const source_range_t anywhere = source_range_t::unpositioned();

class StatementTextTest : public ::testing::Test {
protected:
    StatementTextTest()
    {
        const type_t intType = type_t::makeBasic(TYPE_INT);
        x = scope.declare("x", intType);
        y = scope.declare("y", intType);
    }

    expression_t id(const identifier_t& symbol) const { return expression_t::makeIdentifier(symbol, anywhere); }
    expression_t num(int32_t value) const { return expression_t::makeInt(value, anywhere); }
    expression_t binary(node_kind_t kind, const expression_t& left, const expression_t& right) const
    {
        // An empty type is enough, since the text does not depend on an expression's type.
        return expression_t::makeBinary(kind, left, right, anywhere, type_t());
    }
    expression_t xPositive() const { return binary(GT, id(x), num(0)); }
    Statement* assignY(int32_t value) const { return new ExprStatement(binary(ASSIGN, id(y), num(value))); }
    BlockStatement* block() const { return new BlockStatement(scope.makeChild()); }

    scope_t scope = scope_t::makeRoot();
    identifier_t x;
    identifier_t y;
};

TEST_F(StatementTextTest, SimpleStatements)
{
    // An empty statement writes nothing, not even the prefix.
    EXPECT_EQ(EmptyStatement().text("\t"), "");
    EXPECT_EQ(ExprStatement(binary(ASSIGN, id(y), num(1))).text("\t"), "\ty = 1;");
    EXPECT_EQ(AssertStatement(xPositive()).text(""), "assert(x > 0);");
    EXPECT_EQ(ReturnStatement(id(x)).text("\t"), "\treturn x;");
    // A return without a value keeps the space before the semicolon.
    EXPECT_EQ(ReturnStatement().text("\t"), "\treturn ;");
    EXPECT_EQ(BreakStatement().text("\t\t"), "\t\tbreak;");
    EXPECT_EQ(ContinueStatement().text("\t"), "\tcontinue;");
}

TEST_F(StatementTextTest, BlockEndsEachStatementWithALineBreakAndHasNoBraces)
{
    BlockStatement* b = block();
    b->push(assignY(1));
    b->push(new EmptyStatement());
    b->push(new ReturnStatement(id(y)));
    // Every statement in a block ends with a line break, so the empty statement becomes a blank
    // line; the block adds no braces, and an empty block writes an empty string.
    EXPECT_EQ(b->text("\t"), "\ty = 1;\n\n\treturn y;\n");
    delete b;
    EXPECT_EQ(BlockStatement(scope.makeChild()).text("\t"), "");
}

TEST_F(StatementTextTest, IfWithoutElseAsInTheWorkedExample)
{
    BlockStatement* then = block();
    then->push(assignY(1));
    IfStatement statement(xPositive(), then);
    // Braces sit at the prefix and the block body one tab deeper; nothing follows the closing
    // brace.
    EXPECT_EQ(statement.text("\t"), "\tif (x > 0)\n\t{\n\t\ty = 1;\n\t}");
}

TEST_F(StatementTextTest, IfWithElseFollowsTheClosingBrace)
{
    BlockStatement* then = block();
    then->push(assignY(1));
    BlockStatement* otherwise = block();
    otherwise->push(assignY(2));
    IfStatement statement(xPositive(), then, otherwise);
    // "else" follows the closing brace directly, with no space or line break, and then " {".
    EXPECT_EQ(statement.text(""), "if (x > 0)\n{\n\ty = 1;\n}else {\n\ty = 2;\n}");
}

TEST_F(StatementTextTest, SingleStatementBodyIsFollowedDirectlyByTheBrace)
{
    IfStatement statement(xPositive(), assignY(1));
    // A single statement body is written with the deeper prefix but no line break, so the closing
    // brace follows it on the same line.
    EXPECT_EQ(statement.text(""), "if (x > 0)\n{\n\ty = 1;}");
}

TEST_F(StatementTextTest, WhileOverAnEmptyBlock)
{
    WhileStatement statement(xPositive(), block());
    // Unlike if and for, while has no space before its parenthesis.
    EXPECT_EQ(statement.text("\t"), "\twhile(x > 0)\n\t{\n\t}");
}

TEST_F(StatementTextTest, NestedStatementsGainOneTabPerLevel)
{
    BlockStatement* body = block();
    body->push(assignY(1));
    WhileStatement statement(xPositive(), body);
    EXPECT_EQ(statement.text("\t"), "\twhile(x > 0)\n\t{\n\t\ty = 1;\n\t}");
}

TEST_F(StatementTextTest, ForHasThePrefixOnlyBeforeTheKeyword)
{
    BlockStatement* body = block();
    body->push(assignY(1));
    ForStatement statement(binary(ASSIGN, id(x), num(0)), binary(LT, id(x), num(3)),
                           expression_t::makeUnary(POST_INCREMENT, id(x), anywhere, type_t()), body);
    // The braces of for are not indented even with a tab prefix, while the body still gets the
    // prefix plus one tab.
    EXPECT_EQ(statement.text("\t"), "\tfor (x = 0; x < 3; x++)\n{\n\t\ty = 1;\n}");
}

TEST_F(StatementTextTest, DoWhileReadsAsADoWhileStatement)
{
    BlockStatement* body = block();
    body->push(assignY(1));
    DoWhileStatement statement(body, xPositive());
    EXPECT_EQ(statement.text("\t"), "\tdo {\n\t\ty = 1;\n\t} while (x > 0);");
}

TEST_F(StatementTextTest, IterationOverANamedTypePrintsTheName)
{
    const type_t range = type_t::makeRange(type_t::makeBasic(TYPE_INT), num(0), num(3), anywhere);
    const type_t named = type_t::makeLabel(range, "id_t", anywhere);
    scope_t frame = scope.makeChild();
    identifier_t i = frame.declare("i", type_t::makePrefixed(named, TYPE_CONST));
    BlockStatement* body = block();
    body->push(new ExprStatement(binary(ASSIGN, id(y), id(i))));
    IterationStatement statement(i, frame, body);
    // The counter's type is a const labelled range, and the label name "id_t" is what gets
    // printed.
    EXPECT_EQ(statement.text(""), "for (i : id_t)\n{\n\ty = i;\n}");
}

TEST_F(StatementTextTest, IterationOverARangeWrittenInPlaceLeavesTheLabelEmpty)
{
    const type_t range = type_t::makeRange(type_t::makeBasic(TYPE_INT), num(0), num(3), anywhere);
    scope_t frame = scope.makeChild();
    identifier_t i = frame.declare("i", type_t::makePrefixed(range, TYPE_CONST));
    IterationStatement statement(i, frame, block());
    // A range type with no label gives an empty name after the colon.
    EXPECT_EQ(statement.text(""), "for (i : )\n{\n}");
}

TEST_F(StatementTextTest, SwitchWithCaseAndDefault)
{
    auto* first = new CaseStatement(scope.makeChild(), num(1));
    first->push(assignY(1));
    first->push(new BreakStatement());
    auto* otherwise = new DefaultStatement(scope.makeChild());
    otherwise->push(assignY(2));
    SwitchStatement statement(scope.makeChild(), id(x));
    statement.push(first);
    statement.push(otherwise);
    // Case labels are one tab deeper than the switch and case bodies two tabs deeper; the case's
    // block text ends in a line break and the switch adds another after each clause.
    EXPECT_EQ(statement.text("\t"),
              "\tswitch(x)\n\t{\n"
              "\t\tcase 1:\n\t\t\ty = 1;\n\t\t\tbreak;\n\n"
              "\t\ty = 2;\n\n"
              "\t}");
}

} // namespace
