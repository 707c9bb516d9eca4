/*
 * Checks what compiled expressions compute and, with the optimiser off, the exact instruction text
 * they emit. Each test loads a small model. value, doubleValue or variable then compile and run an
 * expression or read a variable back, and shape returns the emitted code as text. Tests that
 * compare shapes call REQUIRE_UNOPTIMISED. Addresses in expected shapes come from
 * program().codeSize() and each variable's globalIndex, so they follow the model's layout. Cases
 * in one table share the model's variables, so a case that assigns changes what later cases see.
 */
#include "CompilerTestFixture.h"

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "runtime/CannotEvaluateExpression.h"

namespace {

// Holds a = 7 and b = -3; the negative b exercises signed division, shifts, minimum and maximum.
const char* const arithmeticModel = "int a = 7; int b = -3; const int N = 4; bool flag;\n"
                                    "process P() { state A; init A; }\nsystem P;\n";

TEST_F(CompilerTest, ArithmeticAndComparisonsComputeTheirValues)
{
    load(arithmeticModel);
    struct Case {
        const char* text;
        int32_t expected;
    };
    // <? and >? are minimum and maximum, so a <? b is -3. b >> 1 keeps the sign, turning -3 into
    // -2. Logical operators and xor yield only 0 or 1, so a && b is 1, and a xor b is 0 because
    // both sides are non-zero.
    const Case cases[] = {
        {"a + b", 4},   {"a - b", 10},  {"a * b", -21}, {"a / 2", 3},      {"a % 3", 1},  {"a & 3", 3},
        {"a | 8", 15},  {"a ^ 1", 6},   {"a << 2", 28}, {"b >> 1", -2},    {"a <? b", -3}, {"a >? b", 7},
        {"a < b", 0},   {"b < a", 1},   {"a <= 7", 1},  {"a >= 8", 0},     {"a > 6", 1},  {"a == 7", 1},
        {"a != 7", 0},  {"!a", 0},      {"-a", -7},     {"a xor b", 0},    {"N + 1", 5},  {"a > 0 ? a : b", 7},
        {"a < 0 ? a : b", -3}, {"a && b", 1}, {"a && 0", 0}, {"0 || b", 1}, {"0 || 0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value(c.text), c.expected) << c.text;
    }
}

TEST_F(CompilerTest, LogicalOperatorsSkipTheRightOperandWhenTheLeftDecides)
{
    load("int calls; int a;\nbool touch() { calls++; return true; }\n"
         "process P() { state A; init A; }\nsystem P;\n");
    struct Case {
        const char* text;
        int32_t result;
        int32_t calls;
    };
    // a starts at 0, so in the first case a == 1 is false and && stops before touch(). In the
    // third case a == 0 already decides ||. calls counts whether touch ran.
    const Case cases[] = {
        {"a == 1 && touch()", 0, 0},
        {"a == 0 && touch()", 1, 1},
        {"a == 0 || touch()", 1, 0},
        {"a == 1 || touch()", 1, 1},
    };
    for (const Case& c : cases) {
        // calls is reset before each case, so its count belongs to that case alone.
        compiler->getVariable(system().findVariable("calls")->globalIndex)->setValue(nullptr, 0);
        EXPECT_EQ(value(c.text), c.result) << c.text;
        EXPECT_EQ(variable("calls"), c.calls) << c.text;
    }
}

TEST_F(CompilerTest, LogicalAndOrHaveTheirShortCircuitShapes)
{
    REQUIRE_UNOPTIMISED();
    load(arithmeticModel);
    const std::string a = "push " + std::to_string(system().findVariable("a")->globalIndex) + "; loadN 1";
    const std::string b = "push " + std::to_string(system().findVariable("b")->globalIndex) + "; loadN 1";
    const uint32_t start = program().codeSize();
    // Counting one word per opcode and one per operand, a takes 4 words, copy 1, jmpz 2 and b 4,
    // so start + 12 lies just past the and. When a is 0, the jump leaves that 0 as the result;
    // otherwise a and b are combined.
    EXPECT_EQ(shape("a && b"), a + "; copy; jmpz " + std::to_string(start + 12) + "; " + b + "; and");
    // Each shape call emits into the same program, so the second expression starts where the first
    // one ended.
    const uint32_t second = program().codeSize();
    // || is built as not(not a and not b). The jump to second + 14 lands on the final not, so a =
    // 7 gives not 7 = 0, then the jump, then a last not that yields 1.
    EXPECT_EQ(shape("a || b"),
              a + "; not; copy; jmpz " + std::to_string(second + 14) + "; " + b + "; not; and; not");
}

TEST_F(CompilerTest, StaticQuantifiersUnrollTheirRange)
{
    load("int v[4] = {1, 2, 0, 4};\nprocess P() { state A; init A; }\nsystem P;\n");
    struct Case {
        const char* text;
        int32_t expected;
    };
    // With v = {1, 2, 0, 4}, v[2] is 0, so forall over 0..3 fails and exists finds it. sum over
    // 0..3 is 1 + 2 + 0 + 4 = 7. A range whose lower end lies above its upper end, such as 3..1,
    // is empty and gives 1 for forall and 0 for exists and sum.
    const Case cases[] = {
        {"forall (i : int[0, 1]) v[i] > 0", 1},   {"forall (i : int[0, 3]) v[i] > 0", 0},
        {"forall (i : int[3, 1]) v[i] > 5", 1},   {"forall (i : int[2, 2]) v[i] > 0", 0},
        {"exists (i : int[0, 3]) v[i] == 0", 1},  {"exists (i : int[0, 1]) v[i] == 0", 0},
        {"exists (i : int[3, 1]) v[i] == 0", 0},  {"exists (i : int[3, 3]) v[i] == 4", 1},
        {"sum (i : int[0, 3]) v[i]", 7},          {"sum (i : int[3, 1]) v[i]", 0},
        {"sum (i : int[1, 1]) v[i]", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value(c.text), c.expected) << c.text;
    }
}

TEST_F(CompilerTest, StaticQuantifierShapes)
{
    REQUIRE_UNOPTIMISED();
    load("int v[4] = {1, 2, 0, 4};\nprocess P() { state A; init A; }\nsystem P;\n");
    // An empty range is folded into a single constant push, with no loop or test.
    EXPECT_EQ(shape("forall (i : int[3, 1]) v[i] > 0"), "push 1");
    EXPECT_EQ(shape("exists (i : int[3, 1]) v[i] > 0"), "push 0");
    EXPECT_EQ(shape("sum (i : int[3, 1]) v[i]"), "push 0");
    // A single value decides nothing early: no conditional jump.
    const std::string single = shape("forall (i : int[2, 2]) v[i] > 0");
    EXPECT_EQ(single.find("jmpz"), std::string::npos) << single;
    EXPECT_NE(single.find("jmp "), std::string::npos) << single;
    // The last six characters are the final instruction.
    EXPECT_EQ(single.substr(single.size() - 6), "push 0") << single;
}

TEST_F(CompilerTest, ArrayElementsWithALowerIndexAboveZero)
{
    load("typedef struct { int x; bool y; } S;\n"
         "int a[3] = {10, 20, 30}; S s[3];\n"
         "process P() { state A; init A; }\nsystem P;\n");
    // Index ranges from 3 to 5, as a range-typed index lays them out.
    for (Symbol* entry = compiler->rootSymbol->firstChild.get(); entry; entry = entry->nextSibling.get()) {
        if (entry->name == "a" || entry->name == "s") {
            entry->arrayLower = 3;
            entry->arrayUpper = 5;
        }
    }
    // After the loop, index 3 addresses the first element, so a[3] is 10 and a[5] is 30.
    EXPECT_EQ(value("a[3]"), 10);
    EXPECT_EQ(value("a[5]"), 30);
    EXPECT_EQ(value("s[4].x = 9"), 9);
    EXPECT_EQ(value("s[3].x"), 0);
    // The cells keep their names from the declaration: s[4] is the second record.
    EXPECT_EQ(variable("s[1].x"), 9);
    EXPECT_EQ(variable("s[0].x"), 0);
    // Index 2 lies below the new lower bound 3, so evaluation throws.
    EXPECT_THROW(value("a[2]"), CannotEvaluateExpression);
    if (optimiserOff()) {
        const std::string address = std::to_string(system().findVariable("s[0].x")->globalIndex);
        // The index is shifted by adding the negated lower bound before the array instruction: 5 +
        // -3 gives element 2.
        EXPECT_EQ(shape("s[5]"), "push " + address + "; push 5; push -3; plus; array 3 2 3");
    }
}

TEST_F(CompilerTest, InlineIfCombinesReferencesAndValues)
{
    load(arithmeticModel);
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"a > 0 ? a : b", 7},  {"a < 0 ? a : b", -3}, {"a > 0 ? a : 5", 7}, {"a < 0 ? a : 5", 5},
        {"a > 0 ? 5 : b", 5},  {"a < 0 ? 5 : b", -3}, {"a > 0 ? 1 : 2", 1}, {"a < 0 ? 1 : 2", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value(c.text), c.expected) << c.text;
    }
    // Both branches references: the result can be assigned.
    EXPECT_EQ(value("(a < 0 ? a : b) = 11"), 11);
    EXPECT_EQ(variable("b"), 11);
    EXPECT_EQ(variable("a"), 7);
}

TEST_F(CompilerTest, AssignmentsAndIncrements)
{
    load(arithmeticModel);
    struct Case {
        const char* text;
        int32_t result;
        const char* variable;
        int32_t after;
    };
    // The cases run in order on one a: 3, 7, -3, 6, then 6 / 4 = 1 by integer division, then 11,
    // 3, 24, 12, 15, 6, 3. a++ yields 3 and leaves 4, and a-- yields 4 and leaves 3. flag = 7
    // stores 1 because the bool holds only 0 or 1.
    const Case cases[] = {
        {"a = 3", 3, "a", 3},    {"a += 4", 7, "a", 7},   {"a -= 10", -3, "a", -3}, {"a *= -2", 6, "a", 6},
        {"a /= 4", 1, "a", 1},   {"a = 11", 11, "a", 11}, {"a %= 4", 3, "a", 3},    {"a <<= 3", 24, "a", 24},
        {"a >>= 1", 12, "a", 12}, {"a |= 3", 15, "a", 15}, {"a &= 6", 6, "a", 6},   {"a ^= 5", 3, "a", 3},
        {"a++", 3, "a", 4},      {"a--", 4, "a", 3},      {"++a", 4, "a", 4},       {"--a", 3, "a", 3},
        {"flag = 7", 1, "flag", 1}, {"flag = 0", 0, "flag", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value(c.text), c.result) << c.text;
        EXPECT_EQ(variable(c.variable), c.after) << c.text;
    }
    // A pre-increment is a reference and can itself be assigned.
    EXPECT_EQ(value("(++a) = 20"), 20);
    EXPECT_EQ(variable("a"), 20);
}

TEST_F(CompilerTest, AssignmentRuleForClocksAndDoubles)
{
    REQUIRE_UNOPTIMISED();
    load("clock x, y; double d; int n;\nprocess P() { state A; init A; }\nsystem P;\n");
    const auto at = [this](const char* name) { return std::to_string(system().findVariable(name)->globalIndex); };
    EXPECT_FALSE(system().hasClockCopies);
    // Copying one clock into another emits clockCopy and sets the system's hasClockCopies flag,
    // which starts out false.
    EXPECT_EQ(shape("x = y"), "push " + at("x") + "; push " + at("y") + "; loadN 1; clockCopy");
    EXPECT_TRUE(system().hasClockCopies);
    // clockRead is cleared so the next check shows that reading a clock into a double sets it.
    compiler->clockRead = false;
    EXPECT_EQ(shape("d = x"), "push " + at("d") + "; push " + at("x") + "; loadN 1; clockLoad; doubleStore");
    EXPECT_TRUE(compiler->clockRead);
    // An integer constant goes into a clock with a plain store.
    EXPECT_EQ(shape("x = 5"), "push " + at("x") + "; push 5; store");
    // A double going into a clock is loaded with doubleLoadN and stored with clockStore.
    EXPECT_EQ(shape("x = d"), "push " + at("x") + "; push " + at("d") + "; doubleLoadN 1; clockStore");
    // An integer going into a double needs no conversion instruction in the emitted code.
    EXPECT_EQ(shape("d = n"), "push " + at("d") + "; push " + at("n") + "; loadN 1; store");
}

TEST_F(CompilerTest, SynchronisationDirectionGivesTheChannelsSign)
{
    load("chan c, e;\nprocess P() { state A; init A; }\nsystem P;\n", 2);
    Symbol* root = compiler->rootSymbol.get();
    // The sync value is the channel number, negated for direction 0; in this model c is channel 2
    // and e is channel 3.
    for (const auto& [name, direction, expected] :
         {std::tuple{"c", 0, -2}, std::tuple{"c", 1, 2}, std::tuple{"e", 0, -3}, std::tuple{"e", 1, 3}}) {
        Mavo::identifier_t symbol;
        for (Symbol* s = root->firstChild.get(); s; s = s->nextSibling.get()) {
            if (s->name == name) {
                symbol = s->identifier;
            }
        }
        const Mavo::expression_t sync = Mavo::expression_t::makeSync(
            Mavo::expression_t::makeIdentifier(symbol, {1, 2}), direction, {1, 2});
        const uint32_t start = program().currentAddress();
        compiler->emitValue(sync);
        // Halt ends execution right after the value, so the top of the stack holds the sync
        // result.
        program().emit(noSourceRange, Opcode::Halt);
        EXPECT_EQ(program().stackValue(program().execute(nullptr, start)), expected) << name << direction;
    }
}

TEST_F(CompilerTest, CallSitesBindParametersAndGetTheirOwnReturnCells)
{
    load("int a = 7; int b = 2;\n"
         "int twice(int x) { return 2 * x; }\n"
         "void setTo(int &r, int v) { r = v; }\n"
         "int plusOne(const int &r) { return r + 1; }\n"
         "double half(double h) { return h / 2; }\n"
         "process P() { state A; init A; }\nsystem P;\n");
    // twice(twice(a)) is 2 * 14 = 28, and twice(1) + twice(2) is 2 + 4 = 6, with each call keeping
    // its own result.
    EXPECT_EQ(value("twice(a)"), 14);
    EXPECT_EQ(value("twice(twice(a))"), 28);
    EXPECT_EQ(value("twice(1) + twice(2)"), 6);
    // A const reference accepts a computed value: a + b is 9, and plusOne gives 10.
    EXPECT_EQ(value("plusOne(a + b)"), 10);
    EXPECT_EQ(value("plusOne(b)"), 3);
    // setTo writes through its reference into b and, being void, yields 0.
    EXPECT_EQ(value("setTo(b, 5)"), 0);
    EXPECT_EQ(variable("b"), 5);
    EXPECT_EQ(value("setTo(b, twice(3))"), 0);
    EXPECT_EQ(variable("b"), 6);
    // The integer 7 is passed to a double parameter, so half gives 3.5 and not 3.
    EXPECT_DOUBLE_EQ(doubleValue("half(a)"), 3.5);
    // Every call of a non-void function has cells of its own.
    const size_t before = system().variables.size();
    compiler->emitExpression(parse("twice(1) + twice(2)"));
    // The two calls of twice add two cells, one per call site, instead of sharing one.
    EXPECT_EQ(system().variables.size(), before + 2);
}

TEST_F(CompilerTest, ArrayInitialiserOfTheWrongLengthIsRefused)
{
    load("int a[3];\nprocess P() { state A; init A; }\nsystem P;\n");
    Symbol* entry = compiler->rootSymbol->firstChild.get();
    while (entry->name != "a") {
        entry = entry->nextSibling.get();
    }
    const Mavo::source_range_t at{5, 9};
    // The list has two elements for an array of three, and it carries the array's own type so that
    // the length check applies.
    const Mavo::expression_t list = Mavo::expression_t::makeList(
        Mavo::LIST, {Mavo::expression_t::makeInt(1, at), Mavo::expression_t::makeInt(2, at)}, at, entry->type);
    try {
        compiler->emitExpression(list);
        FAIL() << "no error";
    } catch (const CompileError& error) {
        // The error carries the list's own source range, 5 to 9.
        EXPECT_STREQ(error.what(), "$Wrong_number_of_elements_in_array_initialiser");
        EXPECT_EQ(error.start, 5);
        EXPECT_EQ(error.end, 9);
    }
}

TEST_F(CompilerTest, InstructionsCarryTheirExpressionsRange)
{
    load(arithmeticModel);
    const Mavo::expression_t e = parse("a + 1");
    const uint32_t start = program().codeSize();
    compiler->emitExpression(e);
    auto packed = [](const Mavo::expression_t& x) { return packRange(x.sourceRange().start, x.sourceRange().end); };
    // The first instruction belongs to the left operand a, while the closing Plus carries the
    // whole expression's range. The last check confirms the two ranges differ, so a mix-up between
    // them would be noticed.
    EXPECT_EQ(program().location(start), packed(e[0]));
    const uint32_t last = program().codeSize() - 1;
    EXPECT_EQ(program().opcodeAt(last), opcodeNumber(Opcode::Plus));
    EXPECT_EQ(program().location(last), packed(e));
    EXPECT_NE(packed(e), packed(e[0]));
}

} // namespace
