// The checker on models written in the model language, loaded as a user would.

#include "frontend/ModelLoader.h"

#include "model/TimedAutomataSystem.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Mavo;

// "message line:column" for every entry, in order.
std::vector<std::string> described(const std::vector<diag_entry_t>& entries)
{
    // Turns each entry into "message line:column", for example "$Incompatible_types 3:2".
    std::vector<std::string> texts;
    for (const diag_entry_t& entry : entries) {
        std::ostringstream text;
        text << entry.message << ' ' << entry.startLine() << ':' << entry.startColumn();
        texts.push_back(text.str());
    }
    return texts;
}

class TypeCheckedModel : public ::testing::Test {
public:
    // The tests expect 1 when the model loads without errors and 0 when errors were recorded.
    int load(const std::string& text) { return loadTextModel(text.c_str(), doc, true); }
    std::vector<std::string> errors() const { return described(doc.errors); }
    std::vector<std::string> warnings() const { return described(doc.warnings); }

    // Searches the templates in order and returns the first location with that name. If none
    // matches it throws, which fails the test.
    location_rec_t& locationNamed(const std::string& name)
    {
        for (template_rec_t& templ : doc.templates) {
            for (location_rec_t& location : templ.locations) {
                if (location.symbol.name() == name) {
                    return location;
                }
            }
        }
        throw std::logic_error("no location " + name);
    }

    TimedAutomataSystem doc;
};

using Texts = std::vector<std::string>;

// A minimal process and system line, appended to texts that only hold declarations so that they
// form a complete model.
const char* const emptyProcess = "process P() { state A; init A; }\nsystem P;\n";

TEST_F(TypeCheckedModel, AModelWithoutErrorsLoads)
{
    EXPECT_EQ(load("int i;\nclock x;\n"
                   "process P() { state A { x <= 5 }, B; init A;\n"
                   "  trans A -> B { guard x > 2 && i == 1; assign i = i + 1; }; }\n"
                   "system P;\n"),
              1);
    EXPECT_TRUE(doc.errors.empty());
    EXPECT_TRUE(doc.warnings.empty());
}

TEST_F(TypeCheckedModel, ATypeErrorIsRecordedWithItsPositionAndContext)
{
    EXPECT_EQ(load(std::string("int i;\nvoid f() {\n  i = true + 2.5;\n}\n") + emptyProcess), 0);
    // Columns count from 0: in "  i = true + 2.5;" the message sits at column 2, where the
    // assignment starts.
    EXPECT_EQ(errors(), Texts{"$Incompatible_types 3:2"});
    ASSERT_EQ(doc.errors.size(), 1u);
    EXPECT_EQ(doc.errors[0].context, "(typechecking)");
}

TEST_F(TypeCheckedModel, DeclarationsAndInitialisers)
{
    load(std::string("const int N = 3;\nint a[N];\nint n = 2;\nint b[n];\n"
                     "double d = 1;\ndouble e = 1.0;\nint r = random(3);\n"
                     "urgent int u;\n") +
         emptyProcess);
    // The tests expect these messages. "b[n]" needs a constant size and n is a plain int. "double
    // d = 1" is refused at the literal in column 11, while "1.0" passes. random(3) is flagged at
    // column 8. An urgent int is flagged at column 0. The const-sized array a raises nothing.
    EXPECT_EQ(errors(), (Texts{"$Must_be_computable_at_compile_time 4:5", "$Invalid_initialiser 5:11",
                               "$Must_be_computable_at_compile_time 7:8",
                               "$Prefix_urgent_only_allowed_for_locations_and_channels 8:0"}));
}

TEST_F(TypeCheckedModel, NamedFieldsOfInitialisers)
{
    load(std::string("struct { int a; int b; } r = { b: 2, a: 1 };\n"
                     "struct { int a; int b; } q = { a: 1, a: 2 };\n"
                     "int arr[3] = { 1, 2 };\n"
                     "int brr[2] = { x: 1, 2 };\n") +
         emptyProcess);
    EXPECT_EQ(errors(), (Texts{"$Multiple_initialisers_for_field 2:40", "$Incomplete_initialiser 2:29",
                               "$Field_name_not_allowed_in_array_initialiser 4:18"}));
    for (const variable_rec_t& variable : doc.globalDeclarations().variables) {
        if (variable.symbol.name() == "r") {
            // The named fields "b: 2, a: 1" come back in declaration order.
            EXPECT_EQ(variable.initialiser.text(), "1, 2");
        }
    }
}

TEST_F(TypeCheckedModel, InvariantsAreSplitAndMarkTheDocument)
{
    EXPECT_EQ(load("clock x, y;\n"
                   "process P() { state A { x <= 5 && y' == 0 }, B { x < 5 }, C { x < 5 && y < 3 }; init A; }\n"
                   "system P;\n"),
              1);
    // The expected texts gain a leading "1 &&". A's conjunction stays flat, while C's is kept
    // inside parentheses.
    EXPECT_EQ(locationNamed("A").invariant.text(), "1 && x <= 5 && y' == 0");
    EXPECT_EQ(locationNamed("B").invariant.text(), "1 && x < 5");
    EXPECT_EQ(locationNamed("C").invariant.text(), "1 && (x < 5 && y < 3)");
    // The tests expect y' == 0 to set the clock-rate flag and the strict x < 5 to set the
    // strict-invariant flag.
    EXPECT_TRUE(doc.anyClockRateInvariant());
    EXPECT_TRUE(doc.anyStrictInvariant());
}

TEST_F(TypeCheckedModel, InvariantsOfOtherTypesAreRefused)
{
    EXPECT_EQ(load("double d;\nclock x;\n"
                   "process P() { state A { d }, B { x == 3 }; init A; }\nsystem P;\n"),
              0);
    // Column 24 is the double d and column 33 the x of "x == 3". The message texts show the types
    // (double) and (guard) being refused as invariants.
    EXPECT_EQ(errors(), (Texts{"$Expression_of_type (double) $cannot_be_used_as_an_invariant 3:24",
                               "$Expression_of_type (guard) $cannot_be_used_as_an_invariant 3:33"}));
}

TEST_F(TypeCheckedModel, StrictControllableGuardsAreMarked)
{
    // The strict guard x > 3 sits on an edge written "-u->" and the other guard is weak, so the
    // document is not marked here.
    load("clock x;\nprocess P() { state A, B; init A;\n  trans A -u-> B { guard x > 3; }, B -> A { guard x >= 3; }; }\n"
         "system P;\n");
    EXPECT_TRUE(doc.errors.empty());
    EXPECT_FALSE(doc.anyStrictControllableGuard());

    TimedAutomataSystem other;
    // The same strict guard on a plain "->" edge does mark the document.
    loadTextModel("clock x;\nprocess P() { state A, B; init A; trans A -> B { guard x > 3; }; }\nsystem P;\n", other,
                  true);
    EXPECT_TRUE(other.anyStrictControllableGuard());
}

TEST_F(TypeCheckedModel, ClockGuardsOnUrgentChannelsWarn)
{
    EXPECT_EQ(load("clock x;\nint i;\nurgent chan u;\n"
                   "process P() { state A; init A;\n"
                   "  trans A -> A { guard x <= 3; sync u!; }, A -> A { guard i > 0; sync u!; }; }\n"
                   "system P;\n"),
              1);
    // Column 36 is the channel u of the first edge, whose guard uses the clock. The second edge
    // guards only on an int and raises nothing.
    EXPECT_EQ(warnings(), Texts{"$Clock_guards_are_not_allowed_on_urgent_edges 5:36"});
    EXPECT_TRUE(doc.urgentClockGuard);
}

TEST_F(TypeCheckedModel, InputOutputAgainstHandshakeSynchronisation)
{
    EXPECT_EQ(load("chan c, d;\n"
                   "process P() { state A; init A;\n  trans A -> A { sync c!; }, A -> A { sync d; }; }\n"
                   "system P;\n"),
              0);
    // Column 43 is the d of "sync d;". It has neither ! nor ?, while the earlier "c!" is the other
    // form.
    EXPECT_EQ(errors(), Texts{"$Assumed_IO_but_found_CSP_synchronization 3:43"});
}

TEST_F(TypeCheckedModel, StatementsOfFunctions)
{
    load(std::string("int i;\n"
                     "int f(int a) {\n"
                     "  i == 1;\n"
                     "  if (a > 1.5) a = 2;\n"
                     "  while (i) i--;\n"
                     "  assert(i++ > 0);\n"
                     "  return a;\n"
                     "}\n"
                     "void g() {\n"
                     "  int y = i++;\n"
                     "  int z = i + 1;\n"
                     "  for (k : int[0,3]) { i = k; }\n"
                     "  for (j : double) { }\n"
                     "}\n") +
         emptyProcess);
    // Only "i == 1;" warns. The tests expect no message for "a > 1.5", "while (i)", the local "i +
    // 1" initialiser or the int[0,3] iteration.
    EXPECT_EQ(warnings(), Texts{"$Expression_does_not_have_any_effect 3:2"});
    const Texts found = errors();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], "$Assertion_must_be_side-effect_free 6:9");
    EXPECT_EQ(found[1], "$Initialiser_must_be_side-effect_free 10:10");
    // The builder gives a plain double type no position of its own.
    EXPECT_EQ(doc.errors[2].message, "$Scalar_set_or_integer_expected");
}

TEST_F(TypeCheckedModel, ReturnedValuesAreCheckedAgainstTheReturnType)
{
    load(std::string("int f() {\n  return true;\n}\nbool g() {\n  return f() > 2;\n}\n"
                     "int[0,3] h() {\n  return 2.5 > 1.0 ? 1 : 2;\n}\n") +
         emptyProcess);
    // The expected empty list shows true accepted as an int return, a comparison as a bool return,
    // and a conditional with integer branches for int[0,3].
    EXPECT_TRUE(doc.errors.empty()) << ::testing::PrintToString(errors());

    TimedAutomataSystem other;
    loadTextModel((std::string("chan c;\nint f() {\n  return c;\n}\n") + emptyProcess).c_str(), other, true);
    // Column 9 is the returned channel c.
    EXPECT_EQ(described(other.errors), Texts{"$Incompatible_argument 3:9"});
}

TEST_F(TypeCheckedModel, ParsingAnExpressionTypesIt)
{
    ASSERT_EQ(load(std::string("int x;\nclock c;\n") + emptyProcess), 1);
    // Expressions parsed over the loaded document are typed: "x + 1" as int and "c - 1 < 4" as an
    // invariant.
    const expression_t sum = parseExpression("x + 1", doc, true);
    ASSERT_FALSE(sum.isNull());
    EXPECT_EQ(sum.kind(), PLUS);
    EXPECT_TRUE(sum.type().isKind(TYPE_INT));
    const expression_t bound = parseExpression("c - 1 < 4", doc, true);
    ASSERT_FALSE(bound.isNull());
    EXPECT_TRUE(bound.type().isKind(TYPE_INVARIANT));
    EXPECT_TRUE(doc.errors.empty());

    const expression_t wrong = parseExpression("x % 1.5", doc, true);
    // The error list holds only this entry because the earlier parses recorded none. The
    // expression also comes back untyped.
    EXPECT_EQ(errors(), Texts{"$Type_error 1:0"});
    EXPECT_EQ(wrong.type(), type_t());
}

TEST_F(TypeCheckedModel, AnExpressionParsedOverADocumentWithErrorsStaysUntyped)
{
    load(std::string("int x;\ndouble d = 1;\n") + emptyProcess);
    ASSERT_TRUE(doc.anyErrors());
    // The invalid initialiser of d leaves the document with errors, so the parsed sum keeps an
    // empty type.
    const expression_t sum = parseExpression("x + 1", doc, true);
    ASSERT_FALSE(sum.isNull());
    EXPECT_EQ(sum.kind(), PLUS);
    EXPECT_EQ(sum.type(), type_t());
}

TEST_F(TypeCheckedModel, ASyntaxErrorKeepsTheCheckerFromRunning)
{
    // "double d = 1" would give a type error. The test expects none of the recorded errors to
    // carry the checker's context, so checking did not run after the syntax error.
    EXPECT_EQ(load(std::string("double d = 1;\nint i = ;\n") + emptyProcess), 0);
    ASSERT_FALSE(doc.errors.empty());
    for (const diag_entry_t& entry : doc.errors) {
        EXPECT_NE(entry.context, "(typechecking)") << entry.message;
    }
}

} // namespace
