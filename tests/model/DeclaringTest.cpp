/*
 * Exercises how TimedAutomataSystem and its template records declare variables, functions,
 * locations, branchpoints, edges, templates, instances, processes, priorities and other global
 * records. Each test builds a fresh system, declares through it, then checks the declaration lists
 * and what scope lookups find. Across these tests a duplicate name is appended and bound to its
 * name first, and only then is a TypeException thrown (or, for functions, false returned), so
 * lists grow even on refusal. A template is its own template record, and each instance binds
 * arguments to the parameters left free by the record it derives from.
 */
#include "model/TimedAutomataSystem.h"
#include "model/TypeException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Mavo;

// An unpositioned range is used for every built expression, so no check depends on source
// positions.
const source_range_t anywhere = source_range_t::unpositioned();

expression_t num(int32_t value) { return expression_t::makeInt(value, anywhere); }
type_t intType() { return type_t::makeBasic(TYPE_INT); }

// Builds a root scope declaring one int symbol per name, in the order given; tests use it both as
// template parameters and as an instance's own parameters.
scope_t parametersOf(std::initializer_list<const char*> names)
{
    scope_t scope = scope_t::makeRoot();
    for (const char* name : names) {
        scope.declare(name, intType());
    }
    return scope;
}

// Lists the names of a scope's symbols by index, which shows the order in which a declaration
// placed them.
std::vector<std::string> namesOf(const scope_t& scope)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < scope.symbolCount(); ++i) {
        names.push_back(scope.symbolAt(i).name());
    }
    return names;
}

// The text of the exception that the call throws; empty when it throws nothing.
std::string duplicateText(const std::function<void()>& call)
{
    // Only TypeException is caught; any other exception leaves the helper and fails the test
    // through the test framework.
    try {
        call();
    } catch (const TypeException& e) {
        return e.what();
    }
    return "";
}

// ---- variables and functions ----

TEST(DeclaringTest, DuplicateGlobalVariableThrowsAfterItIsDeclared)
{
    TimedAutomataSystem system;
    declarations_t& globals = system.globalDeclarations();
    system.addVariable(globals, intType(), "x", num(1));
    // The second x is refused with a TypeException whose text names the symbol.
    EXPECT_EQ(duplicateText([&] { system.addVariable(globals, intType(), "x", num(2)); }),
              "$Duplicate_definition_of x");

    // The refused duplicate is still in the list as its last record, and lookup of x now resolves
    // to that record, through both its symbol and its user data.
    ASSERT_EQ(globals.variables.size(), 3u);
    identifier_t found;
    ASSERT_TRUE(globals.scope.lookup("x", found));
    EXPECT_EQ(found, globals.variables.back().symbol);
    EXPECT_EQ(found.userData(), &globals.variables.back());
    // The duplicate was refused before its initialiser was stored.
    EXPECT_TRUE(globals.variables.back().initialiser.isNull());
}

TEST(DeclaringTest, LocalVariableMayHideAGlobalOne)
{
    TimedAutomataSystem system;
    // A global x with no initialiser; the template's local scope is a child of the global one, so
    // the later local x throws nothing.
    system.addVariable(system.globalDeclarations(), intType(), "x", expression_t());
    template_rec_t& t = system.declareTemplate("T", parametersOf({}), true, "", "");
    const expression_t init = num(4);
    variable_rec_t& local = system.addVariable(t.declarations, intType(), "x", init);
    EXPECT_EQ(local.initialiser, init);
    identifier_t found;
    // Lookup from the template's scope finds the local symbol, not the global one.
    ASSERT_TRUE(t.declarations.scope.lookup("x", found));
    EXPECT_EQ(found, local.symbol);
}

TEST(DeclaringTest, FunctionVariablesGoToTheFunctionRecordAndTheGivenScope)
{
    TimedAutomataSystem system;
    function_rec_t* f = nullptr;
    const type_t fType = type_t::makeFunction(type_t::makeBasic(TYPE_VOID), {}, {}, anywhere);
    ASSERT_TRUE(system.declareFunction(system.globalDeclarations(), fType, "f", f));
    // The frame is a separate child of the global scope; addVariableToFunction declares the symbol
    // into it while the record goes to the function's own list.
    scope_t frame = system.globalDeclarations().scope.makeChild();
    variable_rec_t& i = system.addVariableToFunction(*f, frame, intType(), "i", num(0));
    EXPECT_EQ(f->variables.size(), 1u);
    EXPECT_EQ(i.symbol.ownerScope(), frame);
    EXPECT_EQ(i.symbol.userData(), &i);
    EXPECT_EQ(duplicateText([&] { system.addVariableToFunction(*f, frame, intType(), "i", num(1)); }),
              "$Duplicate_definition_of i");
    // As with globals, the duplicate record was appended before the throw, so the function holds
    // two.
    EXPECT_EQ(f->variables.size(), 2u);
}

TEST(DeclaringTest, DuplicateFunctionAnswersFalseAndIsDeclaredAnyway)
{
    TimedAutomataSystem system;
    declarations_t& globals = system.globalDeclarations();
    const type_t fType = type_t::makeFunction(intType(), {}, {}, anywhere);
    function_rec_t* first = nullptr;
    function_rec_t* second = nullptr;
    EXPECT_TRUE(system.declareFunction(globals, fType, "f", first));
    // The second f is reported by a false answer, not an exception, yet it still gets its own
    // record bound to its symbol, with no body and an empty read set.
    EXPECT_FALSE(system.declareFunction(globals, fType, "f", second));
    ASSERT_NE(first, second);
    EXPECT_EQ(globals.functions.size(), 2u);
    EXPECT_EQ(second->symbol.userData(), second);
    EXPECT_FALSE(second->body);
    EXPECT_TRUE(second->readSet.empty());
    EXPECT_FALSE(system.declareFunction(globals, fType, "t(0)", second)); // names a variable
}

// ---- locations, branchpoints, edges ----

TEST(DeclaringTest, LocationsAreNumberedByPositionAndDuplicatesThrowAfterTheAppend)
{
    TimedAutomataSystem system;
    template_rec_t& t = system.declareTemplate("T", parametersOf({}), true, "", "");
    const expression_t invariant = num(1);
    const expression_t rate = num(2);
    // Numbers follow append order from 0. The invariant and exponential rate are stored as given
    // while the cost rate stays null, and the symbol is a location owned by the template's scope.
    location_rec_t& a = t.declareLocation("a", invariant, rate);
    location_rec_t& b = t.declareLocation("b", expression_t(), expression_t());
    location_rec_t& c = t.declareLocation("c", expression_t(), expression_t());
    EXPECT_EQ(a.number, 0);
    EXPECT_EQ(b.number, 1);
    EXPECT_EQ(c.number, 2);
    EXPECT_EQ(a.invariant, invariant);
    EXPECT_EQ(a.exponentialRate, rate);
    EXPECT_TRUE(a.costRate.isNull());
    EXPECT_EQ(a.symbol.type().kind(), TYPE_LOCATION);
    EXPECT_EQ(a.symbol.ownerScope(), t.declarations.scope);

    EXPECT_EQ(duplicateText([&] { t.declareLocation("b", expression_t(), expression_t()); }),
              "$Duplicate_definition_of b");
    // The duplicate b was appended as a fourth location numbered 3 before the throw.
    ASSERT_EQ(t.locations.size(), 4u);
    EXPECT_EQ(t.locations.back().number, 3);
    EXPECT_EQ(t.locations.back().symbol.name(), "b");
}

TEST(DeclaringTest, LocationNamedLikeAParameterIsADuplicate)
{
    TimedAutomataSystem system;
    template_rec_t& t = system.declareTemplate("T", parametersOf({"id"}), true, "", "");
    // Parameters sit in the template's local scope, so a location cannot reuse their names.
    EXPECT_EQ(duplicateText([&] { t.declareLocation("id", expression_t(), expression_t()); }),
              "$Duplicate_definition_of id");
}

TEST(DeclaringTest, BranchpointsAreNumberedAndDuplicatesThrow)
{
    TimedAutomataSystem system;
    template_rec_t& t = system.declareTemplate("T", parametersOf({}), true, "", "");
    EXPECT_EQ(t.declareBranchpoint("p").number, 0);
    EXPECT_EQ(t.declareBranchpoint("q").number, 1);
    EXPECT_EQ(t.branchpoints.front().symbol.type().kind(), TYPE_BRANCHPOINT);
    t.declareLocation("l", expression_t(), expression_t());
    // Locations and branchpoints share one scope, so a branchpoint named after location l is a
    // duplicate; it is still appended, numbered 2.
    EXPECT_EQ(duplicateText([&] { t.declareBranchpoint("l"); }), "$Duplicate_definition_of l");
    EXPECT_EQ(t.branchpoints.back().number, 2);
}

TEST(DeclaringTest, EdgesAreNumberedAndTellLocationsFromBranchpoints)
{
    TimedAutomataSystem system;
    template_rec_t& t = system.declareTemplate("T", parametersOf({}), true, "", "");
    location_rec_t& l = t.declareLocation("l", expression_t(), expression_t());
    // A committed location: the kind is found through the prefix.
    location_rec_t& c = t.declareLocation("c", expression_t(), expression_t());
    c.symbol.retype(type_t::makePrefixed(c.symbol.type(), TYPE_COMMITTED));
    branchpoint_rec_t& b = t.declareBranchpoint("b");

    // For each end, appendEdge fills the location or branchpoint pointer that matches that
    // symbol's kind, found under any prefix, and leaves the other null.
    edge_rec_t& first = t.appendEdge(l.symbol, b.symbol, true, "act");
    edge_rec_t& second = t.appendEdge(b.symbol, c.symbol, false, "");
    EXPECT_EQ(first.number, 0);
    EXPECT_EQ(second.number, 1);
    EXPECT_TRUE(first.controllable);
    EXPECT_EQ(first.actionName, "act");
    EXPECT_EQ(first.sourceLocation, &l);
    EXPECT_EQ(first.sourceBranchpoint, nullptr);
    EXPECT_EQ(first.targetLocation, nullptr);
    EXPECT_EQ(first.targetBranchpoint, &b);
    EXPECT_EQ(second.sourceLocation, nullptr);
    EXPECT_EQ(second.sourceBranchpoint, &b);
    EXPECT_EQ(second.targetLocation, &c);
    EXPECT_EQ(second.targetBranchpoint, nullptr);
    // A fresh edge carries no expressions; only the endpoints, controllability and action name
    // come from appendEdge.
    EXPECT_TRUE(second.select.isNull());
    EXPECT_TRUE(second.guard.isNull());
    EXPECT_TRUE(second.sync.isNull());
    EXPECT_TRUE(second.assignment.isNull());
    EXPECT_TRUE(second.probability.isNull());
    EXPECT_TRUE(second.selectValues.empty());
}

// ---- templates, instances, processes ----

TEST(DeclaringTest, TemplateRecordInstantiatesItself)
{
    TimedAutomataSystem system;
    const scope_t parameters = parametersOf({"a", "b"});
    template_rec_t& t = system.declareTemplate("T", parameters, true, "", "");
    // A template points to itself as template record, has every parameter unbound and no
    // arguments. Its symbol is an instance type with one member per parameter, labelled by name.
    EXPECT_EQ(t.templateRecord, &t);
    EXPECT_EQ(t.parameters, parameters);
    EXPECT_EQ(t.unboundCount, 2u);
    EXPECT_EQ(t.argumentCount, 0u);
    EXPECT_TRUE(t.isTimedAutomaton);
    EXPECT_FALSE(t.isDynamic);
    EXPECT_EQ(t.symbol.userData(), &t);
    EXPECT_EQ(t.symbol.type().kind(), TYPE_INSTANCE);
    EXPECT_EQ(t.symbol.type().childCount(), 2u);
    EXPECT_EQ(t.symbol.type().childLabel(1), "b");
    // The local scope is a child of the global scope holding the parameters, whose owner
    // stays the parameter scope.
    EXPECT_EQ(t.declarations.scope.getParent(), system.globalDeclarations().scope);
    EXPECT_EQ(namesOf(t.declarations.scope), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(t.declarations.scope.symbolAt(0).ownerScope(), parameters);

    // With the automaton flag false the symbol becomes an LSC instance; the type and mode texts
    // are kept as passed.
    template_rec_t& chart = system.declareTemplate("C", parametersOf({}), false, "Existential", "Invariant");
    EXPECT_EQ(chart.symbol.type().kind(), TYPE_LSC_INSTANCE);
    EXPECT_FALSE(chart.isTimedAutomaton);
    EXPECT_EQ(chart.typeText, "Existential");
    EXPECT_EQ(chart.modeText, "Invariant");
}

TEST(DeclaringTest, PartialInstancesBindInOrderAndInheritBindings)
{
    TimedAutomataSystem system;
    template_rec_t& t = system.declareTemplate("T", parametersOf({"a", "b"}), true, "", "");
    const identifier_t a = t.parameters.symbolAt(0);
    const identifier_t b = t.parameters.symbolAt(1);

    const scope_t own = parametersOf({"x"});
    const identifier_t x = own.symbolAt(0);
    const expression_t xArgument = expression_t::makeIdentifier(x, anywhere);
    const expression_t two = num(2);
    // P's own parameter x comes first, then the template's a and b. The two arguments bind a and b
    // in order, so only x stays free: unboundCount 1, argumentCount 2, and one member in the
    // symbol type.
    instance_rec_t& p = system.declareInstance("P", t, own, {xArgument, two});
    EXPECT_EQ(namesOf(p.parameters), (std::vector<std::string>{"x", "a", "b"}));
    EXPECT_EQ(p.unboundCount, 1u);
    EXPECT_EQ(p.argumentCount, 2u);
    ASSERT_EQ(p.argumentMap.size(), 2u);
    EXPECT_EQ(p.argumentMap.at(a), xArgument);
    EXPECT_EQ(p.argumentMap.at(b), two);
    EXPECT_EQ(p.templateRecord, &t);
    EXPECT_EQ(p.symbol.type().kind(), TYPE_INSTANCE);
    EXPECT_EQ(p.symbol.type().childCount(), 1u); // only the free parameter
    EXPECT_EQ(p.symbol.userData(), &p);

    const expression_t five = num(5);
    // Q binds P's one free parameter x to 5. Its map holds P's two bindings plus x, its
    // argumentCount counts only its own argument, and its template record is still T, not P.
    instance_rec_t& q = system.declareInstance("Q", p, parametersOf({}), {five});
    EXPECT_EQ(namesOf(q.parameters), (std::vector<std::string>{"x", "a", "b"}));
    EXPECT_EQ(q.unboundCount, 0u);
    EXPECT_EQ(q.argumentCount, 1u);
    ASSERT_EQ(q.argumentMap.size(), 3u);
    EXPECT_EQ(q.argumentMap.at(a), xArgument);
    EXPECT_EQ(q.argumentMap.at(b), two);
    EXPECT_EQ(q.argumentMap.at(x), five);
    EXPECT_EQ(q.templateRecord, &t);
    // The template itself is not counted among the instances.
    EXPECT_EQ(system.instances.size(), 2u);
}

TEST(DeclaringTest, ProcessesOfBoundAndPartialInstances)
{
    TimedAutomataSystem system;
    template_rec_t& t = system.declareTemplate("T", parametersOf({"a", "b"}), true, "", "");
    // A clock local to T, so a process of T shows it as a member after the parameters.
    system.addVariable(t.declarations, type_t::makeBasic(TYPE_CLOCK), "x", expression_t());
    instance_rec_t& p = system.declareInstance("P", t, parametersOf({"y"}), {num(1), num(2)});
    instance_rec_t& q = system.declareInstance("Q", p, parametersOf({}), {num(3)});

    // Q has no free parameters and becomes a single process; P still has y free and becomes a
    // process set. Processes keep the append order.
    system.appendProcess(q);
    system.appendProcess(p);
    ASSERT_EQ(system.processList().size(), 2u);
    const process_rec_t& bound = system.processList().front();
    const process_rec_t& partial = system.processList().back();

    // Each process gets a fresh symbol under the instance's name, user data pointing at the
    // process record, and an argument map equal to the instance's.
    EXPECT_NE(bound.symbol, q.symbol);
    EXPECT_EQ(bound.symbol.name(), "Q");
    EXPECT_EQ(bound.symbol.userData(), &bound);
    EXPECT_EQ(bound.argumentMap, q.argumentMap);
    EXPECT_EQ(bound.templateRecord, &t);
    ASSERT_EQ(bound.symbol.type().kind(), TYPE_PROCESS);
    // One member per symbol of the template's scope: the parameters, then the clock.
    EXPECT_EQ(bound.symbol.type().childCount(), 3u);
    EXPECT_EQ(bound.symbol.type().childLabel(2), "x");

    // A partial instance yields a process set whose members are its free parameters, here y.
    EXPECT_EQ(partial.symbol.type().kind(), TYPE_PROCESS_SET);
    EXPECT_EQ(partial.symbol.type().childCount(), 1u);
    EXPECT_EQ(partial.symbol.type().childLabel(0), "y");

    // The process, declared later, is what a lookup of the name finds.
    identifier_t found;
    ASSERT_TRUE(system.globalDeclarations().scope.lookup("Q", found));
    EXPECT_EQ(found, bound.symbol);
    // The instance record itself is untouched.
    EXPECT_EQ(q.symbol.userData(), &q);
}

TEST(DeclaringTest, LscInstancesGoToTheirOwnList)
{
    TimedAutomataSystem system;
    template_rec_t& chart = system.declareTemplate("C", parametersOf({"n"}), false, "", "");
    instance_rec_t& i = system.declareLscInstance("I", chart, parametersOf({}), {num(1)});
    // LSC instances are listed apart from ordinary instances, though both record the chart or
    // template they come from.
    EXPECT_EQ(system.lscInstances.size(), 1u);
    EXPECT_TRUE(system.instances.empty());
    EXPECT_EQ(i.symbol.type().kind(), TYPE_LSC_INSTANCE);
    EXPECT_EQ(i.templateRecord, &chart);
}

TEST(DeclaringTest, BindInstanceArgumentsDeclaresNothing)
{
    TimedAutomataSystem system;
    template_rec_t& t = system.declareTemplate("T", parametersOf({"a"}), true, "", "");
    template_rec_t& chart = system.declareTemplate("C", parametersOf({}), false, "", "");
    instance_line_rec_t& line = chart.appendInstanceLine();
    // Counting global symbols before and after shows that binding adds no name, unlike
    // declareInstance.
    const uint32_t globalsBefore = system.globalDeclarations().scope.symbolCount();
    // The result is 1 here, with one argument for T's one parameter. The line then records T and
    // prints its arguments as text.
    EXPECT_EQ(system.bindInstanceArguments(line, t, parametersOf({}), {num(9)}), 1u);
    EXPECT_EQ(system.globalDeclarations().scope.symbolCount(), globalsBefore);
    EXPECT_EQ(line.templateRecord, &t);
    EXPECT_EQ(line.argumentsText(), "9");
}

// ---- other declarations ----

TEST(DeclaringTest, ProcessPriorities)
{
    TimedAutomataSystem system;
    // An unknown process has level 0, and storing level 0 does not turn priorities on.
    EXPECT_EQ(system.processPriorityOf("P"), 0);
    system.storeProcPriority("Q", 0);
    EXPECT_FALSE(system.usesPriorities());
    // A non-zero level sets the priority flag.
    system.storeProcPriority("P", 2);
    EXPECT_EQ(system.processPriorityOf("P"), 2);
    EXPECT_TRUE(system.usesPriorities());
    system.storeProcPriority("P", 0);
    EXPECT_EQ(system.processPriorityOf("P"), 0); // the last level wins
    EXPECT_TRUE(system.usesPriorities());        // and the flag stays
}

TEST(DeclaringTest, ChannelPrioritiesKeepTheirOrder)
{
    TimedAutomataSystem system;
    const expression_t a = num(1), b = num(2), c = num(3), d = num(4);
    // openChanPriority starts a new record with its head, which may be null. Each
    // extendChanPriority adds a separator and channel to the tail of the most recently opened
    // record.
    system.openChanPriority(a);
    system.extendChanPriority(',', b);
    system.extendChanPriority('<', c);
    system.openChanPriority(expression_t());
    system.extendChanPriority('<', d);
    // Channel priorities also count as using priorities, with no process level stored.
    EXPECT_TRUE(system.usesPriorities());

    // Expected shape: head 1 with tail (',' 2), ('<' 3), then a null head with tail ('<' 4).
    const std::list<chan_priority_rec_t>& list = system.chanPriorityListConst();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().head, a);
    ASSERT_EQ(list.front().tail.size(), 2u);
    EXPECT_EQ(list.front().tail.front().separator, ',');
    EXPECT_EQ(list.front().tail.front().channel, b);
    EXPECT_EQ(list.front().tail.back().separator, '<');
    EXPECT_EQ(list.front().tail.back().channel, c);
    EXPECT_TRUE(list.back().head.isNull());
    EXPECT_EQ(list.back().tail.front().channel, d);
}

TEST(DeclaringTest, ProgressGanttAndIoDeclarations)
{
    TimedAutomataSystem system;
    declarations_t& globals = system.globalDeclarations();
    const expression_t measure = num(3);
    // A progress measure with a null guard is stored with the guard left null.
    system.appendProgressMeasure(globals, expression_t(), measure);
    ASSERT_EQ(globals.progress.size(), 1u);
    EXPECT_TRUE(globals.progress.front().guard.isNull());
    EXPECT_EQ(globals.progress.front().measure, measure);

    const scope_t parameters = parametersOf({"i"});
    {
        gantt_rec_t chart{"g", parameters, {gantt_entry_t{scope_t(), num(1), num(2)}}};
        system.appendGanttChart(globals, chart);
    }
    ASSERT_EQ(globals.ganttCharts.size(), 1u);
    EXPECT_EQ(globals.ganttCharts.front().name, "g");
    EXPECT_EQ(globals.ganttCharts.front().parameters, parameters);
    EXPECT_EQ(globals.ganttCharts.front().entries.size(), 1u);

    // appendIODecl returns the new last element of the global IO list, with name, parameters,
    // inputs, outputs and CSP syncs all empty.
    iodecl_rec_t& io = system.appendIODecl();
    EXPECT_TRUE(io.name.empty());
    EXPECT_TRUE(io.parameters.empty());
    EXPECT_TRUE(io.inputs.empty() && io.outputs.empty() && io.cspSyncs.empty());
    EXPECT_EQ(&globals.ioDecls.back(), &io);
}

} // namespace
