/*
 * Tests of how the compiler handles declarations, mostly against one shared model. Constant
 * evaluation of function calls must leave the variable table and code size unchanged, whether it
 * succeeds or throws. Unset ranged ints start at range-dependent values, and record arrays are
 * laid out word by word. Selects expand into one edge per combination, and priority channels and
 * I/O declarations resolve to channel numbers. Cells made while compiling a dynamic template go to
 * the dynamic table. Most tests use the CompilerTest fixture's load, parse, value and variable
 * helpers; the clock-assignment helper builds its own compiler.
 */
#include "CompilerTestFixture.h"

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "model/Template.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/Process.h"

namespace {

// N = 2 makes twice(N + 2) equal 8, and zero has no initialiser, so dividing by it fails at
// evaluation. The single edge selects i in 0..1 and j in 0..2 and assigns k = i * 10 + j.
const char* const declarationModel =
    "typedef struct { int x; bool y; } S;\n"
    "const int N = 2; int zero; int k;\n"
    "int[3, 5] above; int[-5, 5] around; int[-5, -2] below; S s[2];\n"
    "int twice(int x) { return 2 * x; }\n"
    "int plusOne(const int &r) { return r + 1; }\n"
    "double half(const double &h) { return h / 2; }\n"
    "process P() { state A; init A; trans A -> A { select i : int[0, 1], j : int[0, 2]; guard i + j >= 0; "
    "assign k = i * 10 + j; }; }\nsystem P;\n";

// Scans only the direct children of the root symbol, so only global names are found. A missing
// name records a failure and then throws, so callers never receive a null pointer.
Symbol* entryNamed(Compiler& compiler, const std::string& name)
{
    for (Symbol* s = compiler.rootSymbol->firstChild.get(); s; s = s->nextSibling.get()) {
        if (s->name == name) {
            return s;
        }
    }
    ADD_FAILURE() << "no entry " << name;
    throw std::runtime_error("no entry");
}

TEST_F(CompilerTest, ConstantEvaluationOfACallLeavesNothingBehind)
{
    load(declarationModel);
    // Both counts are taken before evaluating, so any cells or code left behind by the calls would
    // show up as growth.
    const size_t variables = system().variables.size();
    const uint32_t code = program().codeSize();
    // N + 2 is 4, so twice gives 8. plusOne binds the literal 3 to a reference parameter, which
    // needs a cell, yet the counts must not change.
    EXPECT_EQ(compiler->evaluateConstant(parse("twice(N + 2)")), 8);
    EXPECT_EQ(compiler->evaluateConstant(parse("plusOne(3)")), 4);
    EXPECT_EQ(system().variables.size(), variables);
    EXPECT_EQ(program().codeSize(), code);
}

TEST_F(CompilerTest, FailingConstantEvaluationLeavesNothingBehind)
{
    load(declarationModel);
    const size_t variables = system().variables.size();
    const uint32_t code = program().codeSize();
    // twice(3) succeeds but the division then fails, and whatever the call created must still be
    // undone.
    EXPECT_THROW(compiler->evaluateConstant(parse("twice(3) / zero")), CannotEvaluateExpression);
    EXPECT_EQ(system().variables.size(), variables);
    EXPECT_EQ(program().codeSize(), code);
    std::vector<int32_t> ints;
    std::vector<double> doubles;
    // The same rule for initialisers, with the failure raised inside a nested call argument and
    // both output vectors passed in empty.
    EXPECT_THROW(compiler->evaluateInitialiser(parse("plusOne(twice(1) / zero)"), ints, doubles, false),
                 CannotEvaluateExpression);
    EXPECT_EQ(system().variables.size(), variables);
    EXPECT_EQ(program().codeSize(), code);
    // The program still works afterwards.
    EXPECT_EQ(value("twice(5)"), 10);
}

TEST_F(CompilerTest, ConstantEvaluationInADynamicTemplateKeepsTimeLast)
{
    load(declarationModel);
    // Set before evaluating, so the call cells would be dynamic; the dynamic table must keep its
    // size whether evaluation succeeds or throws.
    compiler->compilingDynamicTemplate = true;
    const size_t dynamicCount = system().dynamicVariables.size();
    EXPECT_EQ(compiler->evaluateConstant(parse("twice(3)")), 6);
    EXPECT_THROW(compiler->evaluateConstant(parse("twice(3) / zero")), CannotEvaluateExpression);
    EXPECT_EQ(system().dynamicVariables.size(), dynamicCount);
    // The first dynamic cell brought "#time" along; it stays the last static variable.
    ASSERT_TRUE(system().hasTime());
    EXPECT_EQ(system().variables.back()->getName(), "#time");
    // Adding time again must not throw once the evaluations are over.
    EXPECT_NO_THROW(system().addTime());
}

TEST_F(CompilerTest, DefaultInitialValuesFollowTheRange)
{
    load(declarationModel);
    // An unset ranged int starts at 0 when its range holds 0, otherwise at the lower bound: 3 for
    // [3, 5], 0 for [-5, 5], -5 for [-5, -2]. An unranged int starts at 0.
    EXPECT_EQ(variable("above"), 3);
    EXPECT_EQ(variable("around"), 0);
    EXPECT_EQ(variable("below"), -5);
    EXPECT_EQ(variable("zero"), 0);
}

TEST_F(CompilerTest, ArraysOfRecordsAreLaidOutWordByWord)
{
    load(declarationModel);
    Symbol* array = entryNamed(*compiler, "s");
    // Two records of two words each (x and y) make 4 words, with bounds 0..1. The element symbol
    // is the array's first child.
    EXPECT_EQ(array->size, 4u);
    EXPECT_EQ(array->arrayLower, 0);
    EXPECT_EQ(array->arrayUpper, 1);
    Symbol* element = array->firstChild.get();
    EXPECT_EQ(element->size, 2u);
    EXPECT_EQ(element->firstChild->offset, 0u);
    EXPECT_EQ(element->firstChild->nextSibling->offset, 1u);
    // s[1].y is the last word: element 1 starts at 2 and y sits at offset 1 within it, so it is 3
    // past the array's start.
    EXPECT_EQ(system().findVariable("s[1].y")->globalIndex, array->absoluteOffset() + 3);
    // The layout alone gives the same sizes.
    array->size = 0;
    element->size = 0;
    // The sizes were zeroed first, so layoutSymbol must recompute them from the members rather
    // than reuse the stored ones.
    compiler->layoutSymbol(array);
    EXPECT_EQ(array->size, 4u);
    EXPECT_EQ(element->offset, 0u);
    EXPECT_EQ(element->firstChild->nextSibling->offset, 1u);
}

TEST_F(CompilerTest, ClockAndChannelCellsMustBeReferences)
{
    load("clock x; chan c;\nprocess P() { state A; init A; }\nsystem P;\n");
    for (const auto& [name, message] : {std::pair{"x", "$Clock_type_not_allowed,_please_use_a_reference"},
                                        std::pair{"c", "$Channel_type_not_allowed,_please_use_a_reference"}}) {
        Symbol* entry = entryNamed(*compiler, name);
        try {
            // Cells for a plain clock or chan entry are refused. The error must start where the
            // declared type starts in the source.
            compiler->createCells("", entry, false);
            ADD_FAILURE() << "no error for " << name;
        } catch (const CompileError& error) {
            EXPECT_STREQ(error.what(), message);
            EXPECT_EQ(error.start, entry->type.sourceRange().start);
        }
    }
}

TEST_F(CompilerTest, SelectsExpandFirstPositionFastest)
{
    load(declarationModel);
    const Mavo::edge_rec_t& edge = document.processList().front().templateRecord->edges.front();
    // expandSelect returns copies with selectValues filled and leaves the original edge untouched,
    // as the last check shows.
    const std::vector<Mavo::edge_rec_t> edges = compiler->expandSelect(edge);
    ASSERT_EQ(edges.size(), 6u);
    // i has 2 values and j has 3, so there are 6 edges, with i changing fastest.
    const std::vector<std::vector<int32_t>> expected{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}};
    for (size_t n = 0; n < edges.size(); ++n) {
        EXPECT_EQ(std::vector<int32_t>(edges[n].selectValues.begin(), edges[n].selectValues.end()), expected[n]);
        // Each assignment is emitted at the end of code, ended with Halt and run on no state. k
        // then shows the values bound on that edge, e.g. (1, 2) gives 12.
        const uint32_t start = program().currentAddress();
        compiler->emitExpression(edges[n].assignment);
        program().emit(noSourceRange, Opcode::Halt);
        program().execute(nullptr, start);
        EXPECT_EQ(variable("k"), expected[n][0] * 10 + expected[n][1]);
    }
    EXPECT_TRUE(edge.selectValues.empty());
}

TEST_F(CompilerTest, AnEmptySelectRangeGivesNoEdge)
{
    load(declarationModel);
    Mavo::edge_rec_t edge = document.processList().front().templateRecord->edges.front();
    const Mavo::source_range_t at{1, 2};
    // A fresh root scope replaces the select with one variable over int[1, 0]. That range's lower
    // bound lies above its upper bound, so it has no values and yields no edge.
    edge.select = Mavo::scope_t::makeRoot();
    edge.select.declare("e", Mavo::type_t::makeRange(Mavo::type_t::makeBasic(Mavo::TYPE_INT),
                                                      Mavo::expression_t::makeInt(1, at),
                                                      Mavo::expression_t::makeInt(0, at), at));
    EXPECT_TRUE(compiler->expandSelect(edge).empty());
}

TEST_F(CompilerTest, PriorityChannelsOfAnArrayAreNumberedInOrder)
{
    load("chan d; chan c[3];\nprocess P() { state A; init A; }\nsystem P;\n", 3);
    std::vector<int32_t> channels;
    std::vector<bool> seen;
    compiler->collectPriorityChannels(parse("c"), channels, seen);
    // The array name yields one number per element in index order. An empty expression yields 0,
    // the default level. seen grows to the highest number plus one and marks every number
    // collected.
    EXPECT_EQ(channels, (std::vector<int32_t>{4, 5, 6}));
    compiler->collectPriorityChannels(Mavo::expression_t(), channels, seen);
    EXPECT_EQ(channels, (std::vector<int32_t>{4, 5, 6, 0}));
    EXPECT_EQ(seen, (std::vector<bool>{true, false, false, false, true, true, true}));
}

TEST_F(CompilerTest, IODeclarationsFindTheirProcessByArgumentValues)
{
    load("const int N = 2; chan c, e;\nprocess P() { state A; init A; }\nsystem P;\n");
    // The names carry argument values, with -1 written as its unsigned 32-bit form 4294967295. A
    // parameter evaluating to -1 must still match this process.
    base::ObjectRef<Process> negative(new Process(1, "P(4294967295)"));
    base::ObjectRef<Process> named(new Process(1, "P(2)"));
    for (Process* p : {negative.get(), named.get()}) {
        system().processes.push_back(p);
        system().processReferences.emplace_back(p);
    }
    // P(-1) gets an input, P(N) gets an output and a CSP sync, and Q names no process in the
    // system, so it must not disturb the others.
    std::list<Mavo::iodecl_rec_t> declarations(3);
    auto it = declarations.begin();
    it->name = "P";
    it->parameters = {parse("-1")};
    it->inputs = {parse("c")};
    ++it;
    it->name = "P";
    it->parameters = {parse("N")};
    it->outputs = {parse("e")};
    it->cspSyncs = {parse("c")};
    ++it;
    it->name = "Q";
    it->inputs = {parse("e")};
    compiler->compileIODeclarations(declarations);
    // c is channel 1 and e is channel 2. Each process gets only the channels of its own
    // declaration.
    EXPECT_TRUE(Process::hasChannel(negative->inputChannels, 1));
    EXPECT_FALSE(Process::hasChannel(negative->outputChannels, 2));
    EXPECT_TRUE(Process::hasChannel(named->outputChannels, 2));
    EXPECT_TRUE(Process::hasChannel(named->cspChannels, 1));
    EXPECT_FALSE(Process::hasChannel(named->inputChannels, 2));
}

TEST_F(CompilerTest, CellsOfADynamicTemplateAreDynamic)
{
    load(declarationModel);
    const size_t staticCount = system().variables.size();
    const size_t dynamicCount = system().dynamicVariables.size();
    // Set before emitting, so the cells the calls need are created in the dynamic table.
    compiler->compilingDynamicTemplate = true;
    // Return cells and the cells of values bound to reference parameters.
    compiler->emitExpression(parse("plusOne(3) + twice(1)"));
    compiler->emitExpression(parse("half(2.0)"));
    // The three calls need three return cells, and plusOne and half each bind a literal to a
    // reference parameter, making at least five. Static variables may grow only by the time
    // variable that the first dynamic cell brings.
    EXPECT_GE(system().dynamicVariables.size(), dynamicCount + 5);
    EXPECT_EQ(system().variables.size(), staticCount + (system().hasTime() ? 1 : 0));
    // Reference and double cells made for a dynamic instance.
    Symbol* function = entryNamed(*compiler, "half");
    // The second child of half's symbol; createCells with true must give it exactly one cell, in
    // the dynamic table.
    Symbol* parameter = function->firstChild->nextSibling.get();
    const size_t before = system().dynamicVariables.size();
    compiler->createCells("", parameter, true);
    EXPECT_EQ(system().dynamicVariables.size(), before + 1);
    // A dynamic cell's address is dynamicIndexBase plus its position in the dynamic table.
    EXPECT_EQ(parameter->absoluteOffset(), System::dynamicIndexBase + before);
    EXPECT_EQ(system().variables.size(), staticCount + (system().hasTime() ? 1 : 0));
}

// Builds a separate document and compiler for one update over clocks x and y, an int in [-5, 0],
// an int in [0, 3] and a double. It also checks that the search returns the current symbol and the
// analyser scope to the root.
bool assignsNonZero(const std::string& update)
{
    const std::string text = "clock x, y; int[-5, 0] neg; int[0, 3] pos; double d;\n"
                             "process P() { state A; init A; trans A -> A { assign " + update +
                             "; }; }\nsystem P;\n";
    Mavo::TimedAutomataSystem document;
    // Any result other than 1 counts as a failed load; the case then reports false along with a
    // test failure.
    if (Mavo::loadTextModel(text.c_str(), document, true) != 1) {
        ADD_FAILURE() << "model for " << update << " not loaded";
        return false;
    }
    base::ObjectRef<Compiler> compiler(new Compiler(&document));
    // Tables are created and the global scope framed on the root symbol before the query.
    compiler->createTables();
    compiler->rootSymbol->addFrame(document.globalDeclarations().scope);
    const bool result = compiler->hasNonZeroClockAssignments();
    EXPECT_EQ(compiler->currentSymbol, compiler->rootSymbol.get()) << update;
    EXPECT_EQ(compiler->analyser->getScope(), compiler->rootSymbol.get()) << update;
    return result;
}

TEST(ClockAssignments, NonZeroValuesAssignedToClocksAreFound)
{
    struct Case {
        const char* update;
        bool expected;
    };
    // x = neg is not counted, though neg can be negative, while pos (which can be 1 to 3) and any
    // double are. Copies between clocks are not counted, and pos = 2 assigns no clock. One counted
    // assignment anywhere in a list makes the result true.
    const Case cases[] = {
        {"x = 0", false},   {"x = y", false},  {"x = neg", false},          {"pos = 2", false},
        {"x = 1", true},    {"x = pos", true}, {"x = d", true},            {"pos = 1, x = 1", true},
        {"x = 0, y = pos", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assignsNonZero(c.update), c.expected) << c.update;
    }
}

} // namespace
