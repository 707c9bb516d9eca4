/*
 * Tests TimedAutomataSystem as the owner of a whole model. They cover its state when new, its
 * flags, diagnostics resolved through the position table, the dynamic template table, lookups,
 * address stability of records, dropping processes, copying variables, argument texts, queries,
 * and freeing everything under LeakSanitizer. Records are returned by reference, and their symbols
 * carry the record's address as user data. The tests check that these addresses survive later
 * appends and that a held handle's user data is cleared when its record is dropped.
 */
#include "model/TimedAutomataSystem.h"
#include "model/TypeException.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace Mavo;

// Every expression built by num is given this unpositioned range, and a new document's clock type
// carries the same range.
const source_range_t anywhere = source_range_t::unpositioned();

expression_t num(int32_t value) { return expression_t::makeInt(value, anywhere); }

// Builds a root scope of int parameters in the order given; an empty list gives an empty scope.
scope_t parametersOf(std::initializer_list<const char*> names)
{
    scope_t scope = scope_t::makeRoot();
    for (const char* name : names) {
        scope.declare(name, type_t::makeBasic(TYPE_INT));
    }
    return scope;
}

// A new document holds only the clock "t(0)": its symbol's user data points at its own record, it
// is the only symbol in the global scope, and that scope is a root.
TEST(TimedAutomataSystemTest, FreshDocumentHoldsOnlyTheGlobalClock)
{
    TimedAutomataSystem system;
    EXPECT_TRUE(system.templates.empty());
    EXPECT_TRUE(system.dynamicTemplates.empty());
    EXPECT_TRUE(system.instances.empty());
    EXPECT_TRUE(system.lscInstances.empty());
    EXPECT_TRUE(system.processList().empty());
    EXPECT_TRUE(system.noQueries());
    EXPECT_FALSE(system.anyErrors());
    EXPECT_FALSE(system.anyWarnings());
    EXPECT_FALSE(system.usesPriorities());
    EXPECT_FALSE(system.isComposed());
    EXPECT_EQ(system.syncStyle, 0);
    EXPECT_TRUE(system.observerName.empty());
    EXPECT_TRUE(system.beforeUpdateExpression().isNull());
    EXPECT_TRUE(system.afterUpdateExpression().isNull());
    EXPECT_TRUE(system.dynamicTemplateVector().empty());

    declarations_t& globals = system.globalDeclarations();
    ASSERT_EQ(globals.variables.size(), 1u);
    const variable_rec_t& clock = globals.variables.front();
    EXPECT_EQ(clock.symbol.name(), "t(0)");
    EXPECT_EQ(clock.symbol.type().kind(), TYPE_CLOCK);
    EXPECT_EQ(clock.symbol.type().sourceRange(), anywhere);
    EXPECT_EQ(clock.symbol.userData(), &clock);
    EXPECT_TRUE(clock.initialiser.isNull());
    EXPECT_EQ(globals.scope.symbolCount(), 1u);
    EXPECT_FALSE(globals.scope.hasParent());
}

TEST(TimedAutomataSystemTest, CopyingIsRefused)
{
    // Copy construction throws TypeException instead of copying, so FAIL is reached only if the
    // copy goes through.
    TimedAutomataSystem system;
    try {
        TimedAutomataSystem copy(system);
        FAIL() << "copied";
    } catch (const TypeException& e) {
        EXPECT_STREQ(e.what(), "TODO");
    }
}

TEST(TimedAutomataSystemTest, FlagsAreSetByTheirOperations)
{
    TimedAutomataSystem system;
    // Each mark operation sets a flag that the matching any query reads back, and setComposed can
    // clear its flag again.
    system.markStrictInvariant();
    system.markClockRateInvariant();
    system.markStrictControllableGuard();
    system.setComposed(true);
    EXPECT_TRUE(system.anyStrictInvariant());
    EXPECT_TRUE(system.anyClockRateInvariant());
    EXPECT_TRUE(system.anyStrictControllableGuard());
    EXPECT_TRUE(system.isComposed());
    system.setComposed(false);
    EXPECT_FALSE(system.isComposed());

    const expression_t before = num(1);
    // Storing a before-update expression leaves the after-update expression null.
    system.storeBeforeUpdate(before);
    EXPECT_EQ(system.beforeUpdateExpression(), before);
    EXPECT_TRUE(system.afterUpdateExpression().isNull());
}

TEST(TimedAutomataSystemTest, DiagnosticsAreResolvedThroughThePositionTable)
{
    TimedAutomataSystem system;
    // An error with no position recorded yet throws logic_error and leaves the error list empty.
    EXPECT_THROW(system.recordError({1, 2}, "$syntax_error", ""), std::logic_error);
    EXPECT_FALSE(system.anyErrors());

    system.recordPosition(1, 0, 1, "/nta/declaration");
    system.recordPosition(21, 20, 2, "/nta/declaration");
    system.recordError({25, 27}, "$syntax_error", "parsing");
    system.recordWarning({3, 21}, "$unused", "");
    ASSERT_EQ(system.errorList().size(), 1u);
    const diag_entry_t& error = system.errorList().front();
    EXPECT_EQ(error.start.line, 2u);
    EXPECT_EQ(error.startColumn(), 4u);
    EXPECT_EQ(error.message, "$syntax_error");
    EXPECT_EQ(error.context, "parsing");
    ASSERT_EQ(system.warningList().size(), 1u);
    EXPECT_EQ(system.warningList().front().end.line, 2u);
    EXPECT_EQ(system.positionEntryOf(20).line, 1u);

    // Each drop call clears only its own list.
    system.dropErrors();
    EXPECT_FALSE(system.anyErrors());
    EXPECT_TRUE(system.anyWarnings());
    system.dropWarnings();
    EXPECT_FALSE(system.anyWarnings());
}

TEST(TimedAutomataSystemTest, DynamicTemplateVectorIsRebuiltWhenTemplatesWereAdded)
{
    TimedAutomataSystem system;
    // Dynamic templates are numbered from 0 in declaration order. They count as timed automata,
    // start out not defined, and their symbol has instance type.
    template_rec_t& a = system.declareDynamicTemplate("A", parametersOf({}));
    template_rec_t& b = system.declareDynamicTemplate("B", parametersOf({"n"}));
    EXPECT_EQ(a.dynamicIndex, 0);
    EXPECT_EQ(b.dynamicIndex, 1);
    EXPECT_TRUE(b.isDynamic);
    EXPECT_TRUE(b.isTimedAutomaton);
    EXPECT_FALSE(b.isDefined);
    EXPECT_EQ(b.symbol.type().kind(), TYPE_INSTANCE);

    // This is a reference to the document's own table; it is fetched again below after C is added.
    std::vector<template_rec_t*>& table = system.dynamicTemplateVector();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0], &a);
    EXPECT_EQ(table[1], &b);

    // Declaring C after the table was read makes the next call return three entries, with C last.
    template_rec_t& c = system.declareDynamicTemplate("C", parametersOf({}));
    ASSERT_EQ(system.dynamicTemplateVector().size(), 3u);
    EXPECT_EQ(system.dynamicTemplateVector()[2], &c);
}

// Only dynamic templates are searched, names must match exactly including case, and null is
// returned when nothing matches.
TEST(TimedAutomataSystemTest, FindDynamicTemplateMatchesExactNamesOfDynamicTemplatesOnly)
{
    TimedAutomataSystem system;
    system.declareTemplate("Plain", parametersOf({}), true, "", "");
    template_rec_t& worker = system.declareDynamicTemplate("Worker", parametersOf({}));
    EXPECT_EQ(system.findDynamicTemplate("Worker"), &worker);
    EXPECT_EQ(system.findDynamicTemplate("worker"), nullptr);
    EXPECT_EQ(system.findDynamicTemplate("Plain"), nullptr);
}

TEST(TimedAutomataSystemTest, RecordsKeepTheirAddressesWhileMoreAreAppended)
{
    TimedAutomataSystem system;
    template_rec_t& first = system.declareTemplate("T", parametersOf({}), true, "", "");
    location_rec_t* firstLocation = &first.declareLocation("l0", expression_t(), expression_t());
    const variable_rec_t* clock = &system.globalDeclarations().variables.front();
    // After 99 more locations, variables and templates are appended, the first of each keeps its
    // address, and the user data pointers stored in the symbols stay valid.
    for (int i = 1; i < 100; ++i) {
        first.declareLocation("l" + std::to_string(i), expression_t(), expression_t());
        system.addVariable(system.globalDeclarations(), type_t::makeBasic(TYPE_INT), "v" + std::to_string(i),
                           expression_t());
        system.declareTemplate("T" + std::to_string(i), parametersOf({}), true, "", "");
    }
    EXPECT_EQ(&first.locations.front(), firstLocation);
    EXPECT_EQ(firstLocation->symbol.userData(), firstLocation);
    EXPECT_EQ(firstLocation->symbol.name(), "l0");
    EXPECT_EQ(&system.templates.front(), &first);
    // A template's templateRecord field points at the template itself.
    EXPECT_EQ(first.templateRecord, &first);
    EXPECT_EQ(&system.globalDeclarations().variables.front(), clock);
    EXPECT_EQ(system.globalDeclarations().variables.front().symbol.userData(), clock);
}

TEST(TimedAutomataSystemTest, DropProcessRemovesTheSymbolAndTheRecord)
{
    TimedAutomataSystem system;
    template_rec_t& t = system.declareTemplate("T", parametersOf({}), true, "", "");
    system.appendProcess(t);
    // The instance Q becomes the second process.
    system.appendProcess(system.declareInstance("Q", t, parametersOf({}), {}));
    ASSERT_EQ(system.processList().size(), 2u);
    const identifier_t p = system.processList().front().symbol;
    const uint32_t before = system.globalDeclarations().scope.symbolCount();

    // The first process was made from T and its symbol shadowed the template's "T". Dropping it
    // removes both the symbol and the record and clears the user data of the handle held here.
    system.dropProcess(p);
    EXPECT_EQ(system.globalDeclarations().scope.symbolCount(), before - 1);
    EXPECT_EQ(system.globalDeclarations().scope.indexOfSymbol(p), -1);
    ASSERT_EQ(system.processList().size(), 1u);
    EXPECT_EQ(system.processList().front().symbol.name(), "Q");
    // The handle held here outlives the record: it must not point at freed memory.
    EXPECT_EQ(p.userData(), nullptr);
    // The template's symbol of the same name is found again.
    identifier_t found;
    ASSERT_TRUE(system.globalDeclarations().scope.lookup("T", found));
    EXPECT_EQ(found, t.symbol);
}

TEST(TimedAutomataSystemTest, DropProcessOfAnotherSymbolOnlyChangesTheScope)
{
    TimedAutomataSystem system;
    template_rec_t& t = system.declareTemplate("T", parametersOf({}), true, "", "");
    system.appendProcess(t);
    const identifier_t clock = system.globalDeclarations().variables.front().symbol;
    // Given a symbol that names no process, dropProcess still removes it from the global scope but
    // leaves the process list, the clock's record and its user data untouched.
    system.dropProcess(clock);
    EXPECT_EQ(system.processList().size(), 1u);
    EXPECT_EQ(system.globalDeclarations().scope.indexOfSymbol(clock), -1);
    EXPECT_EQ(clock.userData(), &system.globalDeclarations().variables.front());
}

TEST(TimedAutomataSystemTest, CopyVariablesSharesSymbolsAndInitialisers)
{
    TimedAutomataSystem system;
    template_rec_t& source = system.declareTemplate("S", parametersOf({}), true, "", "");
    template_rec_t& target = system.declareTemplate("T", parametersOf({}), true, "", "");
    system.addVariable(source.declarations, type_t::makeBasic(TYPE_INT), "a", num(3));
    system.addVariable(source.declarations, type_t::makeBasic(TYPE_INT), "b", expression_t());
    // copyVariables appends records that share the source's symbol handles and initialisers. The
    // target scope can find them by name, but their owner stays the source scope.
    system.copyVariables(source, target);

    ASSERT_EQ(target.declarations.variables.size(), 2u);
    EXPECT_EQ(target.declarations.variables.front().symbol, source.declarations.variables.front().symbol);
    EXPECT_EQ(target.declarations.variables.front().initialiser, source.declarations.variables.front().initialiser);
    identifier_t found;
    ASSERT_TRUE(target.declarations.scope.lookup("b", found));
    EXPECT_EQ(found, source.declarations.variables.back().symbol);
    EXPECT_EQ(found.ownerScope(), source.declarations.scope);
}

TEST(TimedAutomataSystemTest, CopyVariablesIntoTheSourceItselfCopiesEachOnce)
{
    TimedAutomataSystem system;
    template_rec_t& t = system.declareTemplate("T", parametersOf({}), true, "", "");
    system.addVariable(t.declarations, type_t::makeBasic(TYPE_INT), "a", num(3));
    system.addVariable(t.declarations, type_t::makeBasic(TYPE_INT), "b", expression_t());
    // The copy goes by the count at entry, so the list becomes a, b, a, b and the later a sits at
    // position 2.
    system.copyVariables(t, t);

    ASSERT_EQ(t.declarations.variables.size(), 4u);
    EXPECT_EQ(t.declarations.variables.back().symbol.name(), "b");
    EXPECT_EQ(t.declarations.scope.symbolCount(), 4u);
    EXPECT_EQ(t.declarations.scope.indexOfName("a"), 2);
}

TEST(TimedAutomataSystemTest, ArgumentTexts)
{
    TimedAutomataSystem system;
    template_rec_t& t = system.declareTemplate("T", parametersOf({"a", "b", "c"}), true, "", "");
    // A template's own texts are empty, and so is the text of an instance given no arguments,
    // whatever its own parameters.
    EXPECT_EQ(t.argumentsText(), "");
    EXPECT_EQ(t.argumentMapText(), "");

    instance_rec_t& none = system.declareInstance("N", t, parametersOf({"x"}), {});
    EXPECT_EQ(none.argumentsText(), "");

    instance_rec_t& full = system.declareInstance("F", t, parametersOf({}), {num(1), num(2), num(3)});
    // Arguments are joined with ", ", and a partial list shows only the arguments given.
    EXPECT_EQ(full.argumentsText(), "1, 2, 3");
    // Map order is symbol identity; every binding is written once.
    const std::string map = full.argumentMapText();
    EXPECT_NE(map.find("a = 1\n"), std::string::npos);
    EXPECT_NE(map.find("b = 2\n"), std::string::npos);
    EXPECT_NE(map.find("c = 3\n"), std::string::npos);
    // Each of the three bindings, such as "a = 1\n", is 6 characters, so 18 means nothing else is
    // written.
    EXPECT_EQ(map.size(), 18u);

    instance_rec_t& partial = system.declareInstance("P", t, parametersOf({}), {num(7)});
    EXPECT_EQ(partial.argumentsText(), "7");
}

TEST(TimedAutomataSystemTest, QueriesAreCopied)
{
    TimedAutomataSystem system;
    auto query = std::make_unique<query_rec_t>(query_rec_t{"A[] not deadlock", "safety", "/nta/queries/query[1]"});
    // appendQuery stores a copy: the original is freed before the fields are read back.
    system.appendQuery(*query);
    query.reset();
    ASSERT_EQ(system.queryList().size(), 1u);
    EXPECT_FALSE(system.noQueries());
    EXPECT_EQ(system.queryList()[0].formula, "A[] not deadlock");
    EXPECT_EQ(system.queryList()[0].comment, "safety");
    EXPECT_EQ(system.queryList()[0].location, "/nta/queries/query[1]");
}

// A document holding every kind of record, functions with bodies included, is freed
// whole: LeakSanitizer fails the test otherwise.
TEST(TimedAutomataSystemTest, WholeModelIsFreedWithTheDocument)
{
    auto system = std::make_unique<TimedAutomataSystem>();
    declarations_t& globals = system->globalDeclarations();
    system->addVariable(globals, type_t::makeBasic(TYPE_CHANNEL), "go", expression_t());
    template_rec_t& t = system->declareTemplate("T", parametersOf({"id"}), true, "", "");
    system->addVariable(t.declarations, type_t::makeBasic(TYPE_CLOCK), "x", expression_t());
    location_rec_t& l0 = t.declareLocation("l0", num(1), expression_t());
    t.declareBranchpoint("b0");
    t.initial = l0.symbol;
    edge_rec_t& e = t.appendEdge(l0.symbol, t.branchpoints.front().symbol, true, "");
    e.guard = num(1);
    e.select = t.declarations.scope.makeChild();

    function_rec_t* f = nullptr;
    const type_t fType = type_t::makeFunction(type_t::makeBasic(TYPE_INT), {}, {}, anywhere);
    ASSERT_TRUE(system->declareFunction(t.declarations, fType, "f", f));
    // The body is owned by the function record, while the statements made with new are pushed into
    // blocks that must free them for the leak check to pass.
    f->body = std::make_unique<BlockStatement>(t.declarations.scope.makeChild());
    scope_t inner = f->body->frame.makeChild();
    system->addVariableToFunction(*f, inner, type_t::makeBasic(TYPE_INT), "i", num(0));
    auto* loop = new BlockStatement(inner);
    loop->push(new ReturnStatement(num(1)));
    f->body->push(new WhileStatement(num(1), loop));
    f->body->push(new ReturnStatement(num(0)));
    // The trailing top-level return makes the body always return.
    EXPECT_TRUE(f->body->alwaysReturns());

    system->appendProgressMeasure(globals, expression_t(), num(1));
    gantt_rec_t chart{"g", parametersOf({"k"}), {gantt_entry_t{scope_t::makeRoot(), num(1), num(2)}}};
    system->appendGanttChart(globals, chart);
    iodecl_rec_t& io = system->appendIODecl();
    io.name = "T";
    system->openChanPriority(expression_t());
    // The character argument '<' is the operator placed before the next priority entry.
    system->extendChanPriority('<', num(1));
    system->storeProcPriority("P", 1);
    system->appendProcess(system->declareInstance("P", t, parametersOf({}), {num(0)}));
    template_rec_t& chart2 = system->declareTemplate("C", parametersOf({}), false, "Universal", "Invariant");
    instance_line_rec_t& line = chart2.appendInstanceLine();
    line.symbol = chart2.declarations.scope.declare("L", type_t::makeBasic(TYPE_INSTANCE_LINE), &line);
    system->bindInstanceArguments(line, t, parametersOf({}), {num(1)});
    chart2.appendMessage(line.symbol, line.symbol, 1, true);
    system->appendQuery(query_rec_t{"E<> true", "", ""});
    // reset frees the document inside the test, and the references taken above must not be used
    // after this line.
    system.reset();
}

} // namespace
