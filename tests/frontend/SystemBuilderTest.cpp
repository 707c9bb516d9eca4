/*
 * Exercises SystemBuilder by calling its callbacks directly, in the order a parser would, and then
 * inspecting the TimedAutomataSystem it fills. A small Builder subclass exposes the protected
 * scope stack, expression stack, open template and parameter scope, so tests can check that a
 * construct leaves those stacks as it found them. SystemBuilderTest owns one document and one
 * builder, notes a position up front, and offers helpers that push types, declare parameters and
 * open automata. ScenarioChartTest adds charts with instance lines. ParsedModelTest and the last
 * test drive the same builder through the text parser and the XML loader.
 */
#include "frontend/SystemBuilder.h"
#include "frontend/ModelLoader.h"
#include "frontend/parser/Parser.h"

#include "model/NodeKind.h"
#include "model/TimedAutomataSystem.h"
#include "model/TypeException.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace Mavo;

// Opens the builder's protected state to the tests.
class Builder : public SystemBuilder {
public:
    using SystemBuilder::SystemBuilder;

    // Tests compare this depth before and after a construct to check that each begin call's scope
    // is closed by its matching end call; at top level the fixture sits at depth 1.
    std::size_t scopes() const { return scopeDepth(); }
    // Most tests expect zero here after a construct, which shows that each label callback consumed
    // what was pushed for it, even when the element the label belonged to was refused.
    std::size_t expressions() const { return exprStack.size(); }
    const scope_t& top() const { return topScope(); }
    // The template or chart being built between procBegin and procEnd; tests expect null once
    // procEnd has run.
    template_rec_t* openTemplate() const { return currentTemplate; }
    // Holds parameters declared ahead of a template, dynamic template or io declaration; tests
    // expect it to be empty again once one of those has taken them.
    const scope_t& parameterScope() const { return parameters; }
    expression_t takeExpression() { return popExpression(); }
};

class SystemBuilderTest : public ::testing::Test {
protected:
    // Declared before the builder, so it is constructed first and the builder is bound to an
    // existing document.
    TimedAutomataSystem doc;
    Builder b{doc};

    // Diagnostics carry a position, so one is noted before any callback; fixtures that make their
    // own builder per case repeat this call.
    SystemBuilderTest() { b.notePosition(0, 0, 1, "test"); }

    // Reduces the diagnostics to their message texts, so expectations can compare plain string
    // vectors.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> texts;
        for (const diag_entry_t& e : doc.errors) texts.push_back(e.message);
        return texts;
    }
    std::vector<std::string> warnings() const
    {
        std::vector<std::string> texts;
        for (const diag_entry_t& e : doc.warnings) texts.push_back(e.message);
        return texts;
    }

    // The parameter waits in the builder's parameter scope until the next procBegin,
    // declDynamicTemplate, instantiationBegin or declIO takes it.
    void intParameter(const char* name)
    {
        b.typeInt(0);
        b.declParameter(name, false);
    }
    // The type int[lower, upper] on the type stack.
    void rangeType(int32_t lower, int32_t upper)
    {
        // typeBoundedInt finds the upper bound on top of the expression stack, so the lower bound
        // is pushed first; rangeType(0, 3) gives int[0,3].
        b.exprNar(lower);
        b.exprNar(upper);
        b.typeBoundedInt(0);
    }
    // A timed automaton with plain locations.
    template_rec_t& automaton(const char* name, const std::vector<const char*>& locations)
    {
        // The true flag asks for a timed automaton, and the empty texts give no chart type or
        // mode. procState's two flags say whether an invariant and a rate are on the expression
        // stack; here both are false, so nothing is popped.
        b.procBegin(name, true, "", "");
        for (const char* location : locations) b.procState(location, false, false);
        return *b.openTemplate();
    }
    identifier_t global(const char* name)
    {
        identifier_t symbol;
        // Resolves in whatever scope is open, so inside a template or function a local name can
        // hide the global one; a miss fails the test and names the symbol.
        EXPECT_TRUE(b.resolve(name, symbol)) << name;
        return symbol;
    }
    template_rec_t& templateNamed(const std::string& name)
    {
        // Searches by symbol name; charts land in this list too, as the first test and the XML
        // test show. The throw makes a missing template fail the test instead of returning a bad
        // reference.
        for (template_rec_t& t : doc.templates) {
            if (t.symbol.name() == name) return t;
        }
        throw std::runtime_error("no template " + name);
    }
    instance_rec_t& instanceNamed(const std::string& name)
    {
        for (instance_rec_t& i : doc.instances) {
            if (i.symbol.name() == name) return i;
        }
        throw std::runtime_error("no instance " + name);
    }
};

using Strings = std::vector<std::string>;

// ---- templates ----

TEST_F(SystemBuilderTest, TemplateKindAndTextsFollowTheScenarioChartList)
{
    // listed pushes the name into lscTemplateNames first, and flag is the automaton flag given to
    // procBegin.
    struct Case {
        const char* name;
        bool listed;
        bool flag;
        const char* type;
        const char* mode;
        bool expectAutomaton;
        const char* expectType;
        const char* expectMode;
    };
    const Case cases[] = {
        {"A", false, true, "Universal", "Invariant", true, "", ""},
        {"B", true, true, "", "", false, "", ""},
        {"C", false, false, "Existential", "Initial", false, "Existential", "Initial"},
        {"D", true, false, "Universal", "Iterative", false, "Universal", "Iterative"},
    };
    // A template is an automaton only when the flag is true and the name is not listed, as A
    // shows; B is a chart despite its flag. Type and mode texts are kept only for charts, so A's
    // texts are dropped.
    for (const Case& c : cases) {
        if (c.listed) b.lscTemplateNames.push_back(c.name);
        b.procBegin(c.name, c.flag, c.type, c.mode);
        b.procEnd();
        const template_rec_t& t = templateNamed(c.name);
        EXPECT_EQ(t.isTimedAutomaton, c.expectAutomaton) << c.name;
        EXPECT_EQ(t.typeText, c.expectType) << c.name;
        EXPECT_EQ(t.modeText, c.expectMode) << c.name;
        // The template's own symbol is typed as an instance or as a chart instance, matching its
        // kind.
        EXPECT_EQ(t.symbol.type().kind(), c.expectAutomaton ? TYPE_INSTANCE : TYPE_LSC_INSTANCE) << c.name;
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(SystemBuilderTest, TemplateTakesTheParametersAndOpensItsDeclarationScope)
{
    const std::size_t before = b.scopes();
    // The parameter is declared before procBegin, which moves it out of the builder's parameter
    // scope and into the template.
    intParameter("n");
    b.procBegin("T", true, "", "");
    template_rec_t& t = templateNamed("T");
    EXPECT_EQ(b.openTemplate(), &t);
    EXPECT_EQ(b.scopes(), before + 1);
    // The one scope procBegin opens is the template's own declaration scope, so names declared
    // next land there.
    EXPECT_EQ(b.top(), t.declarations.scope);
    ASSERT_EQ(t.parameters.symbolCount(), 1u);
    EXPECT_EQ(t.parameters.symbolAt(0).name(), "n");
    // The builder keeps a fresh, empty parameter scope that differs from the one the template
    // took.
    EXPECT_EQ(b.parameterScope().symbolCount(), 0u);
    EXPECT_NE(b.parameterScope(), t.parameters);
    identifier_t n;
    // Parameters can be seen inside the template; after procEnd they can no longer be resolved.
    EXPECT_TRUE(b.resolve("n", n));
    b.procEnd();
    EXPECT_EQ(b.openTemplate(), nullptr);
    EXPECT_EQ(b.scopes(), before);
    EXPECT_FALSE(b.resolve("n", n));
}

TEST_F(SystemBuilderTest, DuplicateTemplateNameIsReportedAndTheTemplateMadeAllTheSame)
{
    // A global variable T takes the name first. The template T that follows is reported as a
    // duplicate, yet it is still created.
    b.typeInt(0);
    b.declVar("T", false);
    b.procBegin("T", true, "", "");
    b.procEnd();
    EXPECT_EQ(errors(), Strings{"$Duplicate_definition_of T"});
    EXPECT_EQ(doc.templates.size(), 1u);
}

TEST_F(SystemBuilderTest, BodyOfDynamicTemplateIsCheckedAgainstItsDeclaredParameters)
{
    // Declared (int a, bool b), given (int a, int b): one error, for position 1.
    intParameter("a");
    // Declared types are int a, bool b. The body gives int a, int b, so position 1 differs.
    b.typeBool(0);
    b.declParameter("b", false);
    b.declDynamicTemplate("D");
    intParameter("a");
    intParameter("b");
    b.procBegin("D", true, "", "");
    EXPECT_EQ(errors(), Strings{"Inconsistent parameters"});
    template_rec_t& d = doc.dynamicTemplates.front();
    // procBegin on a declared dynamic name defines that record and opens it, instead of making a
    // new entry in doc.templates.
    EXPECT_TRUE(d.isDefined);
    EXPECT_EQ(b.openTemplate(), &d);
    EXPECT_EQ(b.top(), d.declarations.scope);
    // The record keeps its declared parameters: position 1 is still bool, not the int the body
    // gave.
    EXPECT_EQ(d.parameters.symbolAt(1).type().kind(), TYPE_BOOL);
    EXPECT_EQ(b.parameterScope().symbolCount(), 0u);
    EXPECT_TRUE(doc.templates.empty());
    b.procEnd();

    // A different count is reported once, however many positions differ.
    intParameter("x");
    // E is declared with one parameter, and its body gives three.
    b.declDynamicTemplate("E");
    intParameter("p");
    intParameter("q");
    intParameter("r");
    b.procBegin("E", true, "", "");
    b.procEnd();
    // The count check yields one more message, not one per extra parameter.
    EXPECT_EQ(errors(), (Strings{"Inconsistent parameters", "Inconsistent parameters"}));
}

// ---- locations ----

TEST_F(SystemBuilderTest, LocationsAreNumberedAndTakeRateAboveInvariant)
{
    template_rec_t& t = automaton("T", {"A"});
    // With both flags set, procState pops the rate first and then the invariant, so the invariant
    // is pushed first: 7 becomes B's invariant and 3 its rate.
    b.exprNar(7); // invariant
    b.exprNar(3); // rate, on top
    b.procState("B", true, true);
    b.exprNar(5);
    // Only an invariant is flagged here, so 5 is C's invariant and C has no rate.
    b.procState("C", true, false);
    ASSERT_EQ(t.locations.size(), 3u);
    // Locations are numbered 0, 1, 2 in the order they are declared; A is 0.
    EXPECT_EQ(t.locations[1].number, 1);
    EXPECT_EQ(t.locations[1].invariant.intValue(), 7);
    EXPECT_EQ(t.locations[1].exponentialRate.intValue(), 3);
    EXPECT_EQ(t.locations[2].invariant.intValue(), 5);
    EXPECT_TRUE(t.locations[2].exponentialRate.isNull());
    EXPECT_TRUE(t.locations[0].invariant.isNull());
    EXPECT_EQ(b.expressions(), 0u);
}

TEST_F(SystemBuilderTest, CommittedAndUrgentMarks)
{
    struct Case {
        // Marks are applied to location L in the listed order.
        std::vector<char> marks; // 'c' committed, 'u' urgent
        std::vector<node_kind_t> prefixes; // outermost first
        Strings errors;
    };
    const Case cases[] = {
        {{'c'}, {TYPE_COMMITTED}, {}},
        {{'u'}, {TYPE_URGENT}, {}},
        {{'c', 'u'}, {TYPE_COMMITTED}, {"$States_cannot_be_committed_and_urgent_at_the_same_time"}},
        {{'u', 'c'}, {TYPE_URGENT}, {"$States_cannot_be_committed_and_urgent_at_the_same_time"}},
        {{'c', 'c'}, {TYPE_COMMITTED, TYPE_COMMITTED}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case builds in its own document, so its error list stands alone.
        TimedAutomataSystem document;
        Builder builder(document);
        builder.notePosition(0, 0, 1, "test");
        builder.procBegin(("T" + std::to_string(n++)).c_str(), true, "", "");
        builder.procState("L", false, false);
        for (char mark : c.marks) {
            if (mark == 'c') builder.procStateCommit("L");
            else builder.procStateUrgent("L");
        }
        type_t type = builder.openTemplate()->locations[0].symbol.type();
        // Peels one prefix per step through childType(0), outermost first, until the bare location
        // type is left.
        for (node_kind_t prefix : c.prefixes) {
            ASSERT_EQ(type.kind(), prefix);
            type = type.childType(0);
        }
        EXPECT_EQ(type.kind(), TYPE_LOCATION);
        Strings found;
        for (const diag_entry_t& e : document.errors) found.push_back(e.message);
        EXPECT_EQ(found, c.errors);
        builder.procEnd();
    }
}

TEST_F(SystemBuilderTest, MarksAndInitialNeedALocation)
{
    template_rec_t& t = automaton("T", {"A", "B"});
    // A branchpoint is not a location, so init and commit on P are refused just like the unknown
    // name.
    b.procBranchpoint("P");
    b.procStateInit("A");
    EXPECT_EQ(t.initial, t.locations[0].symbol);
    // Each accepted init replaces the initial location, so B is initial after this call.
    b.procStateInit("B"); // a later one replaces the earlier
    EXPECT_EQ(t.initial, t.locations[1].symbol);
    b.procStateInit("P");
    b.procStateInit("Nowhere");
    b.procStateCommit("P");
    b.procStateUrgent("Nowhere");
    EXPECT_EQ(t.initial, t.locations[1].symbol);
    // Four refusals: init P, init Nowhere, commit P and urgent Nowhere. Refused inits leave B
    // initial.
    EXPECT_EQ(errors(), Strings(4, "$Location_expected"));
    EXPECT_EQ(t.branchpoints[0].symbol.type().kind(), TYPE_BRANCHPOINT);
}

TEST_F(SystemBuilderTest, DuplicateLocationIsThrownAfterItIsDeclared)
{
    template_rec_t& t = automaton("T", {"A"});
    // The duplicate is appended before the exception is thrown, so both lists still grow; the
    // sizes below check this.
    EXPECT_THROW(b.procState("A", false, false), TypeException);
    EXPECT_THROW(b.procBranchpoint("A"), TypeException);
    EXPECT_EQ(t.locations.size(), 2u);
    EXPECT_EQ(t.branchpoints.size(), 1u);
}

// ---- edges ----

TEST_F(SystemBuilderTest, EdgesAreNumberedAndGetDefaultLabels)
{
    template_rec_t& t = automaton("T", {"A", "B"});
    b.procBranchpoint("P");
    const std::size_t depth = b.scopes();
    // The marked range becomes the source range of the default labels that procEdgeEnd fills in.
    b.markRange(40, 50);
    // procEdgeBegin's flag sets controllable and its last argument sets the action name; each edge
    // opens a scope that its procEdgeEnd closes.
    b.procEdgeBegin("A", "B", true, "go");
    b.procEdgeEnd("A", "B");
    b.procEdgeBegin("B", "P", false, "");
    b.procEdgeEnd("B", "P");
    b.procEdgeBegin("P", "A", true, "");
    b.procEdgeEnd("P", "A");
    EXPECT_EQ(b.scopes(), depth);
    ASSERT_EQ(t.edges.size(), 3u);
    const edge_rec_t& first = t.edges[0];
    EXPECT_EQ(first.number, 0);
    EXPECT_TRUE(first.controllable);
    EXPECT_EQ(first.actionName, "go");
    EXPECT_EQ(first.sourceLocation, &t.locations[0]);
    EXPECT_EQ(first.targetLocation, &t.locations[1]);
    // An edge without explicit labels gets the constant 1 as guard, assignment and probability,
    // each carrying the range marked before.
    for (const expression_t* label : {&first.guard, &first.assignment, &first.probability}) {
        ASSERT_FALSE(label->isNull());
        EXPECT_EQ(label->kind(), CONSTANT);
        EXPECT_EQ(label->intValue(), 1);
        EXPECT_EQ(label->sourceRange(), (source_range_t{40, 50}));
    }
    // The default guard and the default assignment must not compare equal.
    EXPECT_NE(first.guard, first.assignment);
    // No default is made for the sync; it stays null.
    EXPECT_TRUE(first.sync.isNull());
    EXPECT_EQ(t.edges[1].number, 1);
    EXPECT_FALSE(t.edges[1].controllable);
    // An endpoint that names a branchpoint is stored in the branchpoint fields, not in the
    // location fields.
    EXPECT_EQ(t.edges[1].targetBranchpoint, &t.branchpoints[0]);
    EXPECT_EQ(t.edges[2].number, 2);
    EXPECT_EQ(t.edges[2].sourceBranchpoint, &t.branchpoints[0]);
    EXPECT_TRUE(errors().empty());
}

TEST_F(SystemBuilderTest, EdgeLabelsGoToTheirOwnFields)
{
    template_rec_t& t = automaton("T", {"A"});
    b.typeChannel(0);
    b.declVar("c", false);
    b.procEdgeBegin("A", "A", true, "");
    b.exprNar(2);
    b.procGuard();
    // The range marked before the channel reference is the one the sync label carries.
    b.markRange(60, 61);
    b.exprId("c");
    // The argument sets the sync direction that syncDirection reports.
    b.procSync(1);
    b.exprNar(3);
    b.procUpdate();
    b.exprNar(4);
    b.procProb();
    b.procEdgeEnd("A", "A");
    const edge_rec_t& e = t.edges[0];
    EXPECT_EQ(e.guard.intValue(), 2);
    EXPECT_EQ(e.assignment.intValue(), 3);
    EXPECT_EQ(e.probability.intValue(), 4);
    ASSERT_EQ(e.sync.kind(), SYNC);
    EXPECT_EQ(e.sync.syncDirection(), 1);
    EXPECT_EQ(e.sync[0].symbol(), global("c"));
    EXPECT_EQ(e.sync.sourceRange(), (source_range_t{60, 61}));
}

TEST_F(SystemBuilderTest, RefusedEdgeTakesNoNumberAndDropsItsParts)
{
    template_rec_t& t = automaton("T", {"A", "B"});
    const std::size_t depth = b.scopes();
    b.procEdgeBegin("A", "B", true, "");
    b.procEdgeEnd("A", "B");

    // Even a refused edge opens its scope, so the select, labels and edge end that follow stay
    // balanced.
    b.procEdgeBegin("Nowhere", "Elsewhere", true, "");
    EXPECT_EQ(b.scopes(), depth + 1);
    rangeType(0, 3);
    b.procSelect("i");
    identifier_t i;
    // The select variable can be resolved inside the refused edge's scope and is gone once the
    // edge ends.
    EXPECT_TRUE(b.resolve("i", i));
    b.exprId("i");
    b.procGuard();
    b.exprNar(1);
    b.procSync(0);
    b.exprNar(1);
    b.procUpdate();
    b.exprNar(1);
    b.procProb();
    b.procEdgeEnd("Nowhere", "Elsewhere");
    EXPECT_EQ(b.scopes(), depth);
    // The refused edge's labels were all popped and dropped rather than left for a later edge.
    EXPECT_EQ(b.expressions(), 0u);
    EXPECT_FALSE(b.resolve("i", i));

    // A known source with an unknown destination is refused too.
    b.procEdgeBegin("A", "Elsewhere", true, "");
    b.procEdgeEnd("A", "Elsewhere");
    b.procEdgeBegin("B", "A", true, "");
    b.procEdgeEnd("B", "A");

    // Only one message per refused edge: Nowhere to Elsewhere reports the source, and A to
    // Elsewhere the destination.
    EXPECT_EQ(errors(), (Strings{"$No_such_location_or_branchpoint_(source)",
                                 "$No_such_location_or_branchpoint_(destination)"}));
    ASSERT_EQ(t.edges.size(), 2u);
    EXPECT_EQ(t.edges[0].guard.intValue(), 1);
    // Refused edges take no number, so B to A is numbered 1, not 3.
    EXPECT_EQ(t.edges[1].number, 1);
}

TEST_F(SystemBuilderTest, RefusedFirstEdgeOfAModelIsHarmless)
{
    automaton("T", {"A"});
    // The first edge of the template is refused, so there is no earlier edge its guard could
    // reach.
    b.procEdgeBegin("X", "A", true, "");
    b.exprNar(9);
    b.procGuard();
    b.procEdgeEnd("X", "A");
    b.procEnd();
    EXPECT_EQ(errors(), Strings{"$No_such_location_or_branchpoint_(source)"});
    // The guard 9 is dropped, and the template ends with no edges.
    EXPECT_TRUE(doc.templates.front().edges.empty());
}

TEST_F(SystemBuilderTest, SelectVariableIsConstantInTheEdgeScopeAndShadowsOuterNames)
{
    // A global int i that the select variable will hide.
    b.typeInt(0);
    b.declVar("i", false);
    template_rec_t& t = automaton("T", {"A"});
    b.procEdgeBegin("A", "A", true, "");
    rangeType(0, 3);
    b.procSelect("i");
    b.exprId("i");
    b.procGuard();
    b.procEdgeEnd("A", "A");

    // Shadowing gives a warning, not an error.
    EXPECT_EQ(warnings(), Strings{"i $shadows_a_variable"});
    const edge_rec_t& e = t.edges[0];
    ASSERT_EQ(e.select.symbolCount(), 1u);
    const identifier_t selected = e.select.symbolAt(0);
    // The select variable is a constant over the range it was declared with.
    EXPECT_EQ(selected.type().kind(), TYPE_CONST);
    EXPECT_EQ(selected.type().childType(0).kind(), TYPE_RANGE);
    // The guard refers to the select variable, not to the global of the same name.
    EXPECT_EQ(e.guard.symbol(), selected);
    EXPECT_NE(selected, global("i"));
    EXPECT_TRUE(errors().empty());
}

TEST_F(SystemBuilderTest, SelectTypesThatAreRefused)
{
    struct Case {
        const char* what;
        // Captureless lambdas convert to plain function pointers, so each case can push its type
        // onto a fresh builder.
        void (*pushType)(Builder&);
        const char* error;
    };
    const Case cases[] = {
        {"clock", [](Builder& x) { x.typeClock(0); }, "$Scalar_set_or_integer_expected"},
        {"bool", [](Builder& x) { x.typeBool(0); }, "$Scalar_set_or_integer_expected"},
        {"const int", [](Builder& x) { x.typeInt(1); }, "$Range_expected"},
    };
    for (const Case& c : cases) {
        TimedAutomataSystem document;
        Builder builder(document);
        builder.notePosition(0, 0, 1, "test");
        builder.procBegin("T", true, "", "");
        builder.procState("A", false, false);
        builder.procEdgeBegin("A", "A", true, "");
        c.pushType(builder);
        builder.procSelect("s");
        identifier_t s;
        // A refused select declares nothing and adds no symbol to the edge's select scope; each
        // case reports exactly one error.
        EXPECT_FALSE(builder.resolve("s", s)) << c.what;
        builder.procEdgeEnd("A", "A");
        ASSERT_EQ(document.errors.size(), 1u) << c.what;
        EXPECT_EQ(document.errors[0].message, c.error) << c.what;
        EXPECT_EQ(builder.openTemplate()->edges[0].select.symbolCount(), 0u) << c.what;
    }
}

// ---- instantiations ----

TEST_F(SystemBuilderTest, PartialInstantiationsChainTheirBindings)
{
    intParameter("a");
    intParameter("b");
    automaton("T", {"A"});
    b.procEnd();
    template_rec_t& t = templateNamed("T");

    // P(int k) = T(k, 1);
    intParameter("k");
    // The 1 is the count of parameters declared just before, here k, which the instance P takes as
    // its own.
    b.instantiationBegin("P", 1, "T");
    b.exprId("k");
    b.exprNar(1);
    // The last argument is the number of pushed arguments: k and 1 bind T's a and b.
    b.instantiationEnd("P", 1, "T", 2);
    // Q = P(2);
    b.instantiationBegin("Q", 0, "P");
    b.exprNar(2);
    b.instantiationEnd("Q", 0, "P", 1);

    EXPECT_TRUE(errors().empty());
    instance_rec_t& p = instanceNamed("P");
    // One parameter is still unbound, so P's instance type has one child.
    EXPECT_EQ(p.unboundCount, 1u);
    EXPECT_EQ(p.symbol.type().kind(), TYPE_INSTANCE);
    EXPECT_EQ(p.symbol.type().childCount(), 1u);
    const identifier_t k = p.parameters.symbolAt(0);
    EXPECT_EQ(k.name(), "k");
    EXPECT_EQ(p.argumentMap.at(t.parameters.symbolAt(0)).symbol(), k);
    EXPECT_EQ(p.argumentMap.at(t.parameters.symbolAt(1)).intValue(), 1);
    EXPECT_EQ(p.templateRecord, &t);

    instance_rec_t& q = instanceNamed("Q");
    EXPECT_EQ(q.unboundCount, 0u);
    // Q's map holds P's two bindings plus k bound to 2, so the lookup reaches through P down to T.
    EXPECT_EQ(q.argumentMap.size(), 3u);
    EXPECT_EQ(q.argumentMap.at(k).intValue(), 2);
    EXPECT_EQ(q.templateRecord, &t);
    EXPECT_EQ(b.expressions(), 0u);
    // Every instantiation has closed its scope and popped its arguments.
    EXPECT_EQ(b.scopes(), 1u);
}

TEST_F(SystemBuilderTest, RefusedInstantiationsPopTheirArgumentsAndMakeNothing)
{
    intParameter("a");
    intParameter("b");
    automaton("T", {"A"});
    b.procEnd();
    b.typeInt(0);
    b.declVar("v", false);

    struct Case {
        const char* name;
        const char* source;
        uint32_t arguments;
        Strings errors;
    };
    // T has two parameters, so 1 argument is too few and 3 too many. Nothing is a missing name,
    // and v names a variable; both are not templates.
    const Case cases[] = {
        {"P", "T", 1, {"$Too_few_arguments"}},
        {"P", "T", 3, {"$Too_many_arguments"}},
        {"P", "Nothing", 2, {"$Not_a_template"}},
        {"P", "v", 0, {"$Not_a_template"}},
    };
    for (const Case& c : cases) {
        // Clears errors from the previous case, so each case's expectation stands alone.
        doc.errors.clear();
        b.instantiationBegin(c.name, 0, c.source);
        for (uint32_t i = 0; i < c.arguments; ++i) b.exprNar(static_cast<int32_t>(i));
        b.instantiationEnd(c.name, 0, c.source, c.arguments);
        EXPECT_EQ(errors(), c.errors) << c.source << " " << c.arguments;
        // Even refused instantiations pop all their arguments and close their scope, and they
        // declare no P.
        EXPECT_EQ(b.expressions(), 0u);
        EXPECT_EQ(b.scopes(), 1u);
        identifier_t p;
        EXPECT_FALSE(b.resolve("P", p));
        EXPECT_TRUE(doc.instances.empty());
    }
}

TEST_F(SystemBuilderTest, DuplicateInstanceNameIsReportedAndTheInstanceMade)
{
    automaton("T", {"A"});
    b.procEnd();
    b.typeInt(0);
    // The variable takes P first; the instance P is still made even though a duplicate is
    // reported.
    b.declVar("P", false);
    b.instantiationBegin("P", 0, "T");
    b.instantiationEnd("P", 0, "T", 0);
    EXPECT_EQ(errors(), Strings{"$Duplicate_definition_of P"});
    EXPECT_EQ(doc.instances.size(), 1u);
}

TEST_F(SystemBuilderTest, InstantiationOfAScenarioChartMakesAChartInstance)
{
    intParameter("n");
    // A chart because its flag is false; its parameter n comes from the call just above.
    b.procBegin("S", false, "Universal", "Invariant");
    b.procEnd();
    b.instantiationBegin("I", 0, "S");
    b.exprNar(4);
    b.instantiationEnd("I", 0, "S", 1);
    EXPECT_TRUE(errors().empty());
    // An instance of a chart goes to lscInstances, not to instances.
    EXPECT_TRUE(doc.instances.empty());
    ASSERT_EQ(doc.lscInstances.size(), 1u);
    EXPECT_EQ(doc.lscInstances.front().symbol.type().kind(), TYPE_LSC_INSTANCE);
}

TEST_F(SystemBuilderTest, ArgumentsForSizeParametersCarryTheirDependencies)
{
    // const int d = 2; const int c = d + 1; T(int n, int m) with n sizing an array.
    b.typeInt(1);
    // const int d = 2, made from a const int type, an initial value and declVar's initializer
    // flag.
    b.exprNar(2);
    b.declVar("d", true);
    b.typeInt(1);
    b.exprId("d");
    b.exprNar(1);
    b.exprBinary(PLUS);
    b.declVar("c", true);
    b.typeInt(1);
    b.exprNar(5);
    b.declVar("e", true);
    intParameter("n");
    intParameter("m");
    automaton("T", {"A"});
    b.procEnd();
    template_rec_t& t = templateNamed("T");
    // Marks T's parameter n as a size parameter.
    t.sizeParameters.insert(t.parameters.symbolAt(0));

    b.instantiationBegin("P", 0, "T");
    // c is the argument for n and e for m.
    b.exprId("c");
    b.exprId("e");
    b.instantiationEnd("P", 0, "T", 2);
    // The argument for n names c, whose initializer names d, so both are recorded; e goes to m,
    // which is not a size parameter, and is left out.
    const symbol_set_t expected{global("c"), global("d")};
    EXPECT_EQ(instanceNamed("P").sizeParameters, expected);
}

// ---- the system line ----

TEST_F(SystemBuilderTest, SystemLineRecordsProcessesWithTheirPriorityLevels)
{
    for (const char* name : {"A", "B", "C", "D"}) {
        automaton(name, {"L"});
        b.procEnd();
    }
    b.process("A");
    b.process("B");
    // No priority is in use while every process sits at level 0.
    EXPECT_FALSE(doc.usesPriorities());
    // Each incProcPriority raises the level for the processes that follow, so C gets 1 and D gets
    // 2.
    b.incProcPriority();
    b.process("C");
    EXPECT_TRUE(doc.usesPriorities());
    b.incProcPriority();
    b.process("D");
    b.processListEnd();

    Strings order;
    for (const process_rec_t& p : doc.processes) order.push_back(p.symbol.name());
    EXPECT_EQ(order, (Strings{"A", "B", "C", "D"}));
    EXPECT_EQ(doc.processPriorityOf("A"), 0);
    EXPECT_EQ(doc.processPriorityOf("B"), 0);
    EXPECT_EQ(doc.processPriorityOf("C"), 1);
    EXPECT_EQ(doc.processPriorityOf("D"), 2);
    // The process keeps a pointer to its template's record.
    EXPECT_EQ(doc.processes.front().templateRecord, &templateNamed("A"));
}

TEST_F(SystemBuilderTest, SystemLineRefusesNamesThatAreNoProcesses)
{
    automaton("T", {"L"});
    b.procEnd();
    b.procBegin("S", false, "", "");
    b.procEnd();
    b.typeInt(0);
    b.declVar("v", false);
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"X", "$No_such_process: X"},
        {"v", "$Not_a_template: v"},
        {"S", "$Not_a_template: S"},
    };
    for (const Case& c : cases) {
        try {
            b.process(c.name);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const TypeException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // After a refused name the builder still accepts T, so one process is recorded.
    b.process("T"); // the names after a refused one are still taken
    EXPECT_EQ(doc.processes.size(), 1u);
    EXPECT_TRUE(doc.procPriorities.count("X") == 0);
}

TEST_F(SystemBuilderTest, PriorityOfAnUnknownProcessIsReported)
{
    // Unlike process, procPriority reports an unknown name as an error rather than throwing.
    b.procPriority("Ghost");
    EXPECT_EQ(errors(), Strings{"$No_such_process: Ghost"});
    EXPECT_TRUE(doc.procPriorities.empty());
}

TEST_F(SystemBuilderTest, ChannelPriorityDeclarationsKeepTheirOrderAndSeparators)
{
    for (const char* name : {"a", "b", "c"}) {
        b.typeChannel(0);
        b.declVar(name, false);
    }
    // chan priority a, b < default < c;
    b.exprId("a");
    // beginChanPriority takes a as the head; each addChanPriority then pops the channel on top and
    // stores it with the separator written before it.
    b.beginChanPriority();
    b.exprId("b");
    b.addChanPriority(',');
    // default is pushed as a null channel, so its tail entry has no symbol.
    b.defaultChanPriority();
    b.addChanPriority('<');
    b.exprId("c");
    b.addChanPriority('<');
    // chan priority default < a;
    b.defaultChanPriority();
    b.beginChanPriority();
    b.exprId("a");
    b.addChanPriority('<');

    EXPECT_TRUE(doc.usesPriorities());
    ASSERT_EQ(doc.chanPriorities.size(), 2u);
    const chan_priority_rec_t& first = doc.chanPriorities.front();
    EXPECT_EQ(first.head.symbol(), global("a"));
    std::vector<int32_t> separators;
    for (const auto& entry : first.tail) separators.push_back(entry.separator);
    // The separators stay in source order: the comma before b, then '<' before default and '<'
    // before c.
    EXPECT_EQ(separators, (std::vector<int32_t>{',', '<', '<'}));
    EXPECT_EQ(std::next(first.tail.begin(), 0)->channel.symbol(), global("b"));
    EXPECT_TRUE(std::next(first.tail.begin(), 1)->channel.isNull());
    EXPECT_EQ(std::next(first.tail.begin(), 2)->channel.symbol(), global("c"));
    EXPECT_TRUE(doc.chanPriorities.back().head.isNull());
    EXPECT_EQ(b.expressions(), 0u);
}

// ---- declarations ----

TEST_F(SystemBuilderTest, VariablesLandInTheFunctionTheTemplateOrTheGlobals)
{
    b.typeInt(0);
    b.declVar("g", false);
    // Outside any template, a variable goes to the globals.
    EXPECT_EQ(doc.globals.variables.back().symbol.name(), "g");

    automaton("T", {"A"});
    b.typeInt(0);
    // Inside the open template it goes to the template's declarations.
    b.declVar("local", false);
    template_rec_t& t = templateNamed("T");
    EXPECT_EQ(t.declarations.variables.back().symbol.name(), "local");

    // void f() { int x; }
    b.typeVoid();
    // declFuncBegin takes the void type pushed above as the return type and opens the function's
    // scope.
    b.declFuncBegin("f");
    b.typeInt(0);
    b.declVar("x", false);
    identifier_t x;
    ASSERT_TRUE(b.resolve("x", x));
    // A variable inside the function is owned by the function's own scope.
    EXPECT_EQ(x.ownerScope(), b.top());
    b.declFuncEnd();
    ASSERT_EQ(t.declarations.functions.size(), 1u);
    const function_rec_t& f = t.declarations.functions.front();
    ASSERT_EQ(f.variables.size(), 1u);
    EXPECT_EQ(f.variables.front().symbol, x);
    // x is kept only in the function, not among the template's variables.
    EXPECT_EQ(t.declarations.variables.size(), 1u);
    EXPECT_EQ(doc.globals.variables.size(), 2u); // the document's own clock and g
    b.procEnd();
    // Once the template ends, its function scope can no longer be resolved either.
    EXPECT_FALSE(b.resolve("x", x));
}

TEST_F(SystemBuilderTest, DuplicateFunctionIsDeclaredAndReportedFalse)
{
    // The second addFunction returns false for the duplicate, yet the function is still added.
    EXPECT_TRUE(b.addFunction(type_t::makeBasic(TYPE_VOID), "f"));
    EXPECT_FALSE(b.addFunction(type_t::makeBasic(TYPE_VOID), "f"));
    EXPECT_EQ(doc.globals.functions.size(), 2u);
    // The second f is the current function now: a duplicate local is thrown after it
    // has been declared among its variables.
    EXPECT_THROW(b.addVariable(type_t::makeBasic(TYPE_INT), "f", expression_t()), TypeException);
    ASSERT_EQ(doc.globals.functions.back().variables.size(), 1u);
    EXPECT_EQ(doc.globals.functions.back().variables.back().symbol.name(), "f");
}

TEST_F(SystemBuilderTest, BeforeAndAfterUpdatesAreStoredLastOneWinning)
{
    b.exprNar(1);
    // Each call replaces the stored expression, so 2 and 3 are what remain.
    b.beforeUpdate();
    b.exprNar(2);
    b.beforeUpdate();
    b.exprNar(3);
    b.afterUpdate();
    EXPECT_EQ(doc.beforeUpdateExpression().intValue(), 2);
    EXPECT_EQ(doc.afterUpdateExpression().intValue(), 3);
}

TEST_F(SystemBuilderTest, ProgressMeasuresWithAndWithoutGuard)
{
    b.exprNar(1);
    // false means no guard: only the measure 1 is popped.
    b.declProgress(false);
    b.exprNar(2); // guard
    b.exprNar(3); // measure
    // With a guard, the measure is on top and the guard below it.
    b.declProgress(true);
    ASSERT_EQ(doc.globals.progress.size(), 2u);
    EXPECT_TRUE(doc.globals.progress.front().guard.isNull());
    EXPECT_EQ(doc.globals.progress.front().measure.intValue(), 1);
    EXPECT_EQ(doc.globals.progress.back().guard.intValue(), 2);
    EXPECT_EQ(doc.globals.progress.back().measure.intValue(), 3);
}

TEST_F(SystemBuilderTest, GanttChartScopesHoldParametersAndEntrySelects)
{
    const std::size_t depth = b.scopes();
    // gantt G(p : int[0,2]) : p == 0 -> 1, for (s : int[0,4]) s == p -> 2;
    b.ganttDeclStart("G");
    rangeType(0, 2);
    // p is declared from the range type pushed just before it.
    b.ganttDeclSelect("p");
    b.exprId("p");
    b.exprNar(0);
    b.exprBinary(EQ);
    b.exprNar(1);
    // The predicate and the mapping are pushed before ganttEntryEnd, which pops the mapping from
    // the top and the predicate below it.
    b.ganttStart();
    b.ganttEntryEnd();
    b.ganttStart();
    rangeType(0, 4);
    // A select declared inside an entry belongs to that entry alone.
    b.ganttEntrySelect("s");
    b.exprId("s");
    b.exprId("p");
    b.exprBinary(EQ);
    b.exprNar(2);
    b.ganttEntryEnd();
    b.ganttDeclEnd();

    EXPECT_EQ(b.scopes(), depth);
    EXPECT_TRUE(errors().empty());
    ASSERT_EQ(doc.globals.ganttCharts.size(), 1u);
    const gantt_rec_t& g = doc.globals.ganttCharts.front();
    EXPECT_EQ(g.name, "G");
    ASSERT_EQ(g.parameters.symbolCount(), 1u);
    const identifier_t p = g.parameters.symbolAt(0);
    ASSERT_EQ(g.entries.size(), 2u);
    // The first entry has no select, and its predicate p == 0 refers to the chart parameter.
    EXPECT_EQ(g.entries.front().select.symbolCount(), 0u);
    EXPECT_EQ(g.entries.front().predicate[0].symbol(), p);
    const gantt_entry_t& second = g.entries.back();
    ASSERT_EQ(second.select.symbolCount(), 1u);
    EXPECT_EQ(second.predicate[0].symbol(), second.select.symbolAt(0));
    EXPECT_EQ(second.predicate[1].symbol(), p);
    EXPECT_EQ(second.mapping.intValue(), 2);
    identifier_t gone;
    // p cannot be resolved after ganttDeclEnd.
    EXPECT_FALSE(b.resolve("p", gone));
}

TEST_F(SystemBuilderTest, IODeclarationsSortTheirSynchronisations)
{
    for (const char* name : {"a", "b", "c"}) {
        b.typeChannel(0);
        b.declVar(name, false);
    }
    // io I(int n) { a?, b!, c }
    intParameter("n");
    b.exprId("a");
    // The direction codes follow the comment above: 0 for a?, 1 for b!, 2 for c with no mark.
    b.exprSync(0);
    b.exprId("b");
    b.exprSync(1);
    b.exprId("c");
    b.exprSync(2);
    // 1 parameter and 3 synchronisations are taken from the parameter scope and the expression
    // stack.
    b.declIO("I", 1, 3);
    // io J { a! }
    b.exprId("a");
    b.exprSync(1);
    b.declIO("J", 0, 1);

    ASSERT_EQ(doc.globals.ioDecls.size(), 2u);
    const iodecl_rec_t& i = doc.globals.ioDecls.front();
    EXPECT_EQ(i.name, "I");
    ASSERT_EQ(i.inputs.size(), 1u);
    ASSERT_EQ(i.outputs.size(), 1u);
    // Each synchronisation is sorted by direction into inputs, outputs or cspSyncs.
    ASSERT_EQ(i.cspSyncs.size(), 1u);
    EXPECT_EQ(i.inputs.front().symbol(), global("a"));
    EXPECT_EQ(i.outputs.front().symbol(), global("b"));
    EXPECT_EQ(i.cspSyncs.front().symbol(), global("c"));
    ASSERT_EQ(i.parameters.size(), 1u);
    EXPECT_EQ(i.parameters[0].symbol().name(), "n");
    const iodecl_rec_t& j = doc.globals.ioDecls.back();
    EXPECT_EQ(j.name, "J");
    EXPECT_EQ(j.outputs.size(), 1u);
    EXPECT_TRUE(j.inputs.empty());
    // J declares no parameters, so its list is empty.
    EXPECT_TRUE(j.parameters.empty());
    EXPECT_EQ(b.parameterScope().symbolCount(), 0u);
    EXPECT_EQ(b.expressions(), 0u);
}

TEST_F(SystemBuilderTest, DynamicTemplateParametersMustBeIntegralOrBroadcastReferences)
{
    struct Case {
        const char* what;
        void (*declare)(Builder&);
        std::size_t errors;
    };
    const char* message = "Parameters to a dynamic template must be either booleans or integers and cannot be references";
    const Case cases[] = {
        {"int n, bool b, int &r",
         [](Builder& x) {
             x.typeInt(0);
             x.declParameter("n", false);
             x.typeBool(0);
             x.declParameter("b", false);
             x.typeInt(0);
             x.declParameter("r", true);
         },
         0},
        {"broadcast chan &c", [](Builder& x) { x.typeChannel(4); x.declParameter("c", true); }, 0},
        {"double d, clock x",
         [](Builder& x) {
             x.typeDouble(0);
             x.declParameter("d", false);
             x.typeClock(0);
             x.declParameter("x", false);
         },
         2},
        {"chan &c", [](Builder& x) { x.typeChannel(0); x.declParameter("c", true); }, 1},
    };
    for (const Case& c : cases) {
        TimedAutomataSystem document;
        Builder builder(document);
        builder.notePosition(0, 0, 1, "test");
        // Each case declares its parameters on a fresh builder and then declares D.
        c.declare(builder);
        builder.declDynamicTemplate("D");
        EXPECT_EQ(document.errors.size(), c.errors) << c.what;
        // Every refusal carries the same message.
        for (const diag_entry_t& e : document.errors) EXPECT_EQ(e.message, message);
        ASSERT_EQ(document.dynamicTemplates.size(), 1u) << c.what;
        // Even with errors, D is declared once and stays undefined, and the parameter scope is
        // emptied.
        EXPECT_FALSE(document.dynamicTemplates.front().isDefined);
        EXPECT_EQ(builder.parameterScope().symbolCount(), 0u);
    }
}

TEST_F(SystemBuilderTest, DuplicateDynamicTemplateIsDeclaredAllTheSame)
{
    b.typeInt(0);
    b.declVar("D", false);
    // The variable D takes the name first; the duplicate is reported, yet the dynamic template is
    // still found afterwards.
    b.declDynamicTemplate("D");
    EXPECT_EQ(errors(), Strings{"$Duplicate_definition_of D"});
    EXPECT_NE(doc.findDynamicTemplate("D"), nullptr);
}

// ---- query records ----

TEST_F(SystemBuilderTest, QueryRecordsKeepTextsThatWereNotGiven)
{
    // A query with no formula or comment call still gets a record, with empty texts.
    b.queryBegin();
    b.queryEnd();
    b.queryBegin();
    b.queryFormula("E<> true", "/nta/queries/query[2]/formula");
    // A null text is stored as an empty string.
    b.queryComment(nullptr);
    b.queryEnd();
    b.queryBegin();
    // The location is kept even when the formula text is null.
    b.queryFormula(nullptr, "/nta/queries/query[3]/formula");
    b.queryComment("why");
    b.queryEnd();
    ASSERT_EQ(doc.queries.size(), 3u);
    EXPECT_EQ(doc.queries[0].formula, "");
    EXPECT_EQ(doc.queries[0].comment, "");
    EXPECT_EQ(doc.queries[0].location, "");
    EXPECT_EQ(doc.queries[1].formula, "E<> true");
    EXPECT_EQ(doc.queries[1].location, "/nta/queries/query[2]/formula");
    EXPECT_EQ(doc.queries[1].comment, "");
    EXPECT_EQ(doc.queries[2].formula, "");
    EXPECT_EQ(doc.queries[2].location, "/nta/queries/query[3]/formula");
    EXPECT_EQ(doc.queries[2].comment, "why");
}

TEST_F(SystemBuilderTest, QueryInTheModelTextIsAnErrorOfTheModel)
{
    b.exprTrue();
    // Builds the property E<> true on the expression stack.
    b.exprUnary(EF);
    b.markRange(10, 20);
    // A property inside model text is recorded as an error with the marked range rather than
    // thrown, and its expression is popped.
    EXPECT_NO_THROW(b.property());
    EXPECT_EQ(errors(), Strings{"property is not supported"});
    EXPECT_EQ(doc.errors[0].startPos, 10u);
    EXPECT_EQ(doc.errors[0].endPos, 20u);
    EXPECT_EQ(b.expressions(), 0u);
}

// ---- scenario charts ----

class ScenarioChartTest : public SystemBuilderTest {
protected:
    // A chart with instance lines named as given.
    template_rec_t& chart(const char* name, const std::vector<const char*>& lines)
    {
        // Listed and flagged false, so procBegin makes a chart with type and mode texts; each line
        // is added with no arguments.
        b.lscTemplateNames.push_back(name);
        b.procBegin(name, false, "Universal", "Invariant");
        for (const char* line : lines) {
            b.procInstanceLine();
            b.instanceName(line, false);
        }
        return *b.openTemplate();
    }
};

TEST_F(ScenarioChartTest, InstanceLineNamesWithoutArguments)
{
    intParameter("a");
    automaton("T", {"L"});
    b.procEnd();
    automaton("U", {"L"});
    b.procEnd();
    // P = T(1): every parameter bound, yet the instance still names its template's.
    b.instantiationBegin("P", 0, "T");
    b.exprNar(1);
    b.instantiationEnd("P", 0, "T", 1);

    struct Case {
        const char* name;
        Strings errors;
    };
    const Case cases[] = {
        {"X", {}},
        {"U", {}},
        {"T", {"$Wrong_number_of_arguments_in_instance_line_name"}},
        {"P", {"$Wrong_number_of_arguments_in_instance_line_name"}},
    };
    template_rec_t& c = chart("S", {});
    for (const Case& k : cases) {
        doc.errors.clear();
        // Each case adds a line to the same chart, so the lines accumulate across cases.
        b.procInstanceLine();
        b.instanceName(k.name, false);
        EXPECT_EQ(errors(), k.errors) << k.name;
        const instance_line_rec_t& line = c.instanceLines.back();
        // Even when an error is reported, the line still gets a symbol with its own name.
        ASSERT_FALSE(line.symbol.isNull()) << k.name;
        EXPECT_EQ(line.symbol.name(), k.name);
        EXPECT_EQ(line.symbol.type().kind(), TYPE_INSTANCE_LINE);
        // The symbol's user data points back to the line record, and the symbol is owned by the
        // chart's declaration scope.
        EXPECT_EQ(line.symbol.userData(), &line);
        EXPECT_EQ(line.symbol.ownerScope(), c.declarations.scope);
    }
    // Four lines numbered from 0, so the last is 3.
    EXPECT_EQ(c.instanceLines.back().number, 3);
}

TEST_F(ScenarioChartTest, InstanceLineWithArgumentsIsBoundToItsTemplate)
{
    intParameter("a");
    intParameter("b");
    automaton("T", {"L"});
    b.procEnd();
    template_rec_t& t = templateNamed("T");
    template_rec_t& c = chart("S", {});
    const std::size_t depth = b.scopes();

    b.procInstanceLine();
    // instanceNameBegin opens a scope for the arguments, which instancNameEnd closes.
    b.instanceNameBegin("T");
    EXPECT_EQ(b.scopes(), depth + 1);
    b.exprNar(1);
    b.exprNar(2);
    b.instancNameEnd("T", 2);
    EXPECT_EQ(b.scopes(), depth);
    EXPECT_EQ(b.expressions(), 0u);
    EXPECT_TRUE(errors().empty());
    const instance_line_rec_t& line = c.instanceLines[0];
    ASSERT_FALSE(line.symbol.isNull());
    // The line's name is built from the template name and the constant arguments joined by commas.
    EXPECT_EQ(line.symbol.name(), "T(1,2)");
    EXPECT_EQ(line.templateRecord, &t);
    EXPECT_EQ(line.argumentCount, 2u);
    EXPECT_EQ(line.argumentMap.at(t.parameters.symbolAt(0)).intValue(), 1);
    EXPECT_EQ(line.argumentMap.at(t.parameters.symbolAt(1)).intValue(), 2);
    identifier_t named;
    // The built name can then be resolved like any other line name.
    EXPECT_TRUE(b.resolve("T(1,2)", named));
}

TEST_F(ScenarioChartTest, InstanceLineWithArgumentsThatCannotBeBoundGetsNoSymbol)
{
    intParameter("a");
    intParameter("b");
    automaton("T", {"L"});
    b.procEnd();
    template_rec_t& c = chart("S", {"Other"});
    struct Case {
        const char* templateName;
        uint32_t arguments;
        Strings errors;
    };
    const Case cases[] = {
        {"Nowhere", 1, {}},
        {"T", 1, {"$Too_few_arguments"}},
        {"T", 3, {"$Too_many_arguments"}},
    };
    for (const Case& k : cases) {
        doc.errors.clear();
        const std::size_t depth = b.scopes();
        b.procInstanceLine();
        b.instanceNameBegin(k.templateName);
        for (uint32_t i = 0; i < k.arguments; ++i) b.exprNar(1);
        b.instancNameEnd(k.templateName, k.arguments);
        EXPECT_EQ(errors(), k.errors) << k.templateName << k.arguments;
        EXPECT_TRUE(c.instanceLines.back().symbol.isNull());
        EXPECT_EQ(b.scopes(), depth);
        EXPECT_EQ(b.expressions(), 0u);
    }
    // A message from a line without a symbol cannot name it.
    doc.errors.clear();
    // Nowhere(1) names no line, so the message is refused and not recorded.
    b.procMessage("Nowhere(1)", "Other", 0, false);
    EXPECT_EQ(errors(), Strings{"$No_such_instance_line_(source)"});
    EXPECT_TRUE(c.messages.empty());
}

TEST_F(ScenarioChartTest, InstanceLineNamedAfterAVariableWithArgumentsIsNotATemplate)
{
    b.typeInt(0);
    b.declVar("v", false);
    template_rec_t& c = chart("S", {});
    b.procInstanceLine();
    // The true flag says the name carries arguments; v is a variable, so an error is reported, yet
    // the line is still named v(1).
    b.instanceName("v(1)", true);
    EXPECT_EQ(errors(), Strings{"$Not_a_template"});
    EXPECT_EQ(c.instanceLines[0].symbol.name(), "v(1)");
}

TEST_F(ScenarioChartTest, MessagesConditionsAndUpdatesAreNumberedInTheirOwnSequences)
{
    b.typeChannel(0);
    b.declVar("c", false);
    template_rec_t& s = chart("S", {"L1", "L2"});
    // Arguments are source line, target line, location and the in-prechart flag.
    b.procMessage("L1", "L2", 1, true);
    b.exprId("c");
    b.markRange(70, 71);
    // A message label is popped from the stack and applied to the message opened last.
    b.procMessage(0);
    // An unknown target refuses the message, so it takes no number and its label is dropped.
    b.procMessage("L1", "Nobody", 2, false); // refused: takes no number
    b.exprNar(5);
    b.procMessage(0); // its label is dropped
    b.procMessage("L2", "L1", 3, false);
    // Arguments are anchors, location, in-prechart and hot.
    b.procCondition({"L1", "L2"}, 4, false, true);
    b.exprNar(6);
    b.procCondition();
    // A condition without a label gets the constant 1.
    b.procCondition({"L2"}, 5, false, false);
    b.procLscUpdate("L2", 6, false);
    b.exprNar(7);
    b.procLscUpdate();
    // An unknown anchor refuses the update, so its label 8 is dropped.
    b.procLscUpdate("Nobody", 7, false);
    b.exprNar(8);
    b.procLscUpdate(); // dropped
    // This update gets no label, so its label defaults to 1.
    b.procLscUpdate("L1", 8, true);
    b.hasPrechart(true);

    // Two errors only: the message target Nobody and the update anchor Nobody.
    EXPECT_EQ(errors(), (Strings{"$No_such_instance_line_(destination)", "$No_such_instance_line_(anchor)"}));
    EXPECT_EQ(b.expressions(), 0u);
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_EQ(s.messages[0].number, 0);
    EXPECT_EQ(s.messages[1].number, 1);
    EXPECT_EQ(s.messages[0].source, &s.instanceLines[0]);
    EXPECT_EQ(s.messages[0].target, &s.instanceLines[1]);
    EXPECT_EQ(s.messages[0].location, 1);
    EXPECT_TRUE(s.messages[0].inPrechart);
    ASSERT_EQ(s.messages[0].label.kind(), SYNC);
    EXPECT_EQ(s.messages[0].label[0].symbol(), global("c"));
    // The range marked before c is the message label's range.
    EXPECT_EQ(s.messages[0].label.sourceRange(), (source_range_t{70, 71}));
    EXPECT_TRUE(s.messages[1].label.isNull());

    ASSERT_EQ(s.conditions.size(), 2u);
    EXPECT_EQ(s.conditions[0].number, 0);
    EXPECT_EQ(s.conditions[1].number, 1);
    EXPECT_EQ(s.conditions[0].anchors,
              (std::vector<instance_line_rec_t*>{&s.instanceLines[0], &s.instanceLines[1]}));
    EXPECT_TRUE(s.conditions[0].hot);
    EXPECT_EQ(s.conditions[0].label.intValue(), 6);
    EXPECT_EQ(s.conditions[1].label.kind(), CONSTANT);
    EXPECT_EQ(s.conditions[1].label.intValue(), 1);

    ASSERT_EQ(s.updates.size(), 2u);
    EXPECT_EQ(s.updates[0].number, 0);
    EXPECT_EQ(s.updates[1].number, 1);
    EXPECT_EQ(s.updates[0].label.intValue(), 7);
    EXPECT_EQ(s.updates[1].label.intValue(), 1);
    EXPECT_EQ(s.updates[1].anchor, &s.instanceLines[0]);
    EXPECT_TRUE(s.updates[1].inPrechart);
    EXPECT_TRUE(s.hasPrechart);
}

TEST_F(ScenarioChartTest, ConditionWithAnUnknownAnchorIsNotMade)
{
    b.typeInt(0);
    b.declVar("Q", false);
    template_rec_t& s = chart("S", {"L1"});
    // Q names a variable, not an instance line, so the condition is refused as a whole even though
    // L1 is valid.
    b.procCondition({"L1", "Q"}, 0, false, false);
    b.exprNar(3);
    b.procCondition();
    EXPECT_EQ(errors(), Strings{"$No_such_instance_line_(anchor)"});
    EXPECT_TRUE(s.conditions.empty());
    // The refused condition's label is still popped.
    EXPECT_EQ(b.expressions(), 0u);
}

TEST_F(ScenarioChartTest, HotConditionsInThePrechartBecomeCold)
{
    template_rec_t& s = chart("S", {"L1"});
    // An empty anchor list is accepted. A hot condition in the prechart is turned cold and a
    // warning is given.
    b.procCondition({}, 0, true, true);
    b.procCondition({"L1"}, 1, false, true);
    // The warning comes before the anchor check, so the refused condition is warned about too.
    b.procCondition({"Ghost"}, 2, true, true); // warned too, though refused
    EXPECT_EQ(warnings(), Strings(2, "$In_the_prechart_all_conditions_are_cold"));
    ASSERT_EQ(s.conditions.size(), 2u);
    EXPECT_FALSE(s.conditions[0].hot);
    EXPECT_TRUE(s.conditions[0].anchors.empty());
    // Outside the prechart, a hot condition stays hot.
    EXPECT_TRUE(s.conditions[1].hot);
}

// A label read in one template or chart never reaches an element of another.
TEST_F(ScenarioChartTest, LabelsAfterTheirTemplateEndsAreDropped)
{
    b.typeChannel(0);
    b.declVar("c", false);
    template_rec_t& a = automaton("A", {"L"});
    b.procEdgeBegin("L", "L", true, "");
    b.procEdgeEnd("L", "L");
    // A's only edge has ended, and so has A.
    b.procEnd();

    template_rec_t& s = chart("S", {"L1"});
    b.procMessage("L1", "L1", 0, false);
    b.exprNar(5);
    // Edge labels given inside a chart have no edge to go to and are dropped.
    b.procGuard(); // a guard label inside a chart
    b.exprNar(5);
    b.procUpdate();
    b.exprNar(5);
    b.procProb();
    b.exprId("c");
    b.procSync(1);
    b.procCondition({"L1"}, 1, false, false);
    b.procLscUpdate("L1", 2, false);
    b.procEnd();

    automaton("B", {"M"});
    b.exprId("c");
    // Chart labels given inside an automaton are dropped as well.
    b.procMessage(0); // a message label inside an automaton
    b.exprNar(9);
    b.procCondition();
    b.exprNar(9);
    b.procLscUpdate();
    b.procEnd();

    EXPECT_EQ(b.expressions(), 0u);
    const edge_rec_t& e = a.edges[0];
    for (const expression_t* label : {&e.guard, &e.assignment, &e.probability}) {
        // A's edge still has its default labels, so nothing from S or B reached it.
        EXPECT_EQ(label->intValue(), 1);
    }
    EXPECT_TRUE(e.sync.isNull());
    EXPECT_TRUE(s.messages[0].label.isNull());
    // The chart's condition and update keep their default label 1.
    EXPECT_EQ(s.conditions[0].label.intValue(), 1);
    EXPECT_EQ(s.updates[0].label.intValue(), 1);
}

TEST_F(ScenarioChartTest, LabelOfOneChartElementDoesNotRewriteAnotherKind)
{
    for (const char* name : {"c", "d"}) {
        b.typeChannel(0);
        b.declVar(name, false);
    }
    template_rec_t& s = chart("S", {"L1"});
    b.procMessage("L1", "L1", 0, false);
    b.exprId("c");
    b.procMessage(0);
    b.procCondition({"L1"}, 1, false, false);
    b.exprId("d");
    // The open element is a condition, so a message label is dropped rather than applied to the
    // earlier message.
    b.procMessage(0); // a message label inside a condition
    b.procLscUpdate("L1", 2, false);
    b.exprNar(4);
    b.procCondition(); // a condition label inside an update
    b.procMessage("L1", "L1", 3, false);
    b.exprNar(4);
    b.procLscUpdate(); // an update label inside a message
    EXPECT_EQ(b.expressions(), 0u);
    // Message 0 keeps c, and the condition and update keep their defaults.
    EXPECT_EQ(s.messages[0].label[0].symbol(), global("c"));
    EXPECT_EQ(s.conditions[0].label.intValue(), 1);
    EXPECT_EQ(s.updates[0].label.intValue(), 1);
}

TEST_F(ScenarioChartTest, InstanceLineNameAfterItsChartEndsNamesNothing)
{
    chart("S", {"L1"});
    b.procEnd();
    // With no chart open, the name declares nothing and reports nothing.
    b.instanceName("Late", false);
    identifier_t late;
    EXPECT_FALSE(b.resolve("Late", late));
    EXPECT_TRUE(errors().empty());
}

// ---- model texts through the parser ----

class ParsedModelTest : public ::testing::Test {
protected:
    TimedAutomataSystem doc;
    // This fixture notes no position of its own; the parsed text supplies the positions.
    Builder b{doc};

    std::vector<std::string> errors() const
    {
        std::vector<std::string> texts;
        for (const diag_entry_t& e : doc.errors) texts.push_back(e.message);
        return texts;
    }
    // The text that an error's range covers, within the text that was parsed.
    static std::string covered(const diag_entry_t& e, const std::string& text)
    {
        // Maps the error's absolute positions to an index into the parsed text. With startPos 57,
        // start.position 50 and start.offset 40, the substring starts at 47 and is endPos -
        // startPos characters long.
        return text.substr(e.startPos - e.start.position + e.start.offset, e.endPos - e.startPos);
    }
};

TEST_F(ParsedModelTest, ModelTextBuildsTemplatesEdgesAndTheSystemLine)
{
    const char* text = "chan c;\n"
                       "process T(int n) {\n"
                       "  clock x;\n"
                       "  state A { x <= 5 }, B, C;\n"
                       "  commit B;\n"
                       "  urgent C;\n"
                       "  init A;\n"
                       "  trans A -> B { select i : int[0,2]; guard x > i; sync c!; assign x = 0; },\n"
                       "        B -> C { }, C -> A { sync c?; };\n"
                       "}\n"
                       "P = T(1);\n"
                       "Q = T(2);\n"
                       "R = T(3);\n"
                       "system P, Q < R;\n";
    // The whole text goes through the parser, which calls the same builder callbacks used above.
    parseModelText(text, b, true);
    EXPECT_EQ(errors(), Strings{});
    ASSERT_EQ(doc.templates.size(), 1u);
    const template_rec_t& t = doc.templates.front();
    ASSERT_EQ(t.locations.size(), 3u);
    EXPECT_FALSE(t.locations[0].invariant.isNull());
    EXPECT_EQ(t.initial, t.locations[0].symbol);
    EXPECT_EQ(t.locations[1].symbol.type().kind(), TYPE_COMMITTED);
    EXPECT_EQ(t.locations[2].symbol.type().kind(), TYPE_URGENT);
    ASSERT_EQ(t.edges.size(), 3u);
    const edge_rec_t& first = t.edges[0];
    ASSERT_EQ(first.select.symbolCount(), 1u);
    EXPECT_EQ(first.guard.kind(), GT);
    // In x > i, operand 1 is the select variable i.
    EXPECT_EQ(first.guard[1].symbol(), first.select.symbolAt(0));
    EXPECT_EQ(first.sync.syncDirection(), 1);
    EXPECT_EQ(first.assignment.kind(), ASSIGN);
    // B -> C has an empty label block, so it gets the default guard 1.
    EXPECT_EQ(t.edges[1].guard.intValue(), 1);
    EXPECT_TRUE(t.edges[1].sync.isNull());
    EXPECT_EQ(t.edges[2].number, 2);
    EXPECT_EQ(t.edges[2].sync.syncDirection(), 0);

    Strings order;
    for (const process_rec_t& p : doc.processes) order.push_back(p.symbol.name());
    EXPECT_EQ(order, (Strings{"P", "Q", "R"}));
    // In P, Q < R, the comma keeps Q at level 0 and '<' raises R to level 1.
    EXPECT_EQ(doc.processPriorityOf("Q"), 0);
    EXPECT_EQ(doc.processPriorityOf("R"), 1);
    EXPECT_TRUE(doc.usesPriorities());
    EXPECT_EQ(b.scopes(), 1u);
    EXPECT_EQ(b.expressions(), 0u);
}

TEST_F(ParsedModelTest, UnknownProcessOnTheSystemLineIsReportedAndTheRestTaken)
{
    const std::string text = "process T() { state A; init A; }\n"
                             "system T, Ghost, T2;\n";
    // T2 is declared before T, so both exist when the system line is read.
    parseModelText(("process T2() { state A; init A; }\n" + text).c_str(), b, true);
    EXPECT_EQ(errors(), Strings{"$No_such_process: Ghost"});
    // The unknown Ghost becomes a reported error, parsing goes on, and T and T2 are taken.
    EXPECT_EQ(doc.processes.size(), 2u);
}

TEST_F(ParsedModelTest, QueriesInTheSystemTextAreErrorsOfTheModel)
{
    const std::string text = "process T() { state A; init A; }\n"
                             "system T;\n"
                             "query { E<> T.A }\n"
                             "query { A[] not T.A }\n";
    int32_t result = 0;
    // Parses only the system part, with the path that its diagnostics will carry.
    ASSERT_NO_THROW(result = parseModelFragment(text.c_str(), b, true, PART_SYSTEM, "/nta/system"));
    // The fragment parse returns 0 even though errors were reported.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errors(), Strings(2, "property is not supported"));
    // The error's range covers exactly the query's formula text.
    EXPECT_EQ(covered(doc.errors[0], text), "E<> T.A");
    EXPECT_EQ(doc.errors[0].start.path, "/nta/system");
    EXPECT_EQ(doc.processes.size(), 1u);
    // Queries found here are not stored as query records.
    EXPECT_TRUE(doc.queries.empty());
    EXPECT_EQ(b.expressions(), 0u);
}

// Through the XML reader: a label of the wrong kind in a chart and a query in the system
// text both end up as what the model says, never in another template or out of the load.
TEST(SystemBuilderXmlModel, ChartLabelsAndSystemQueriesStayInsideTheModel)
{
    const char* xml = R"(<?xml version="1.0" encoding="utf-8"?>
<nta>
  <declaration>chan c;</declaration>
  <template>
    <name>A</name>
    <location id="id0"><name>L</name></location>
    <init ref="id0"/>
    <transition><source ref="id0"/><target ref="id0"/></transition>
  </template>
  <lsc>
    <name>S</name>
    <type>Universal</type>
    <mode>Invariant</mode>
    <instance id="i0"><name>A</name></instance>
    <message>
      <source ref="i0"/><target ref="i0"/><lsclocation>1</lsclocation>
      <label kind="guard">5</label>
    </message>
  </lsc>
  <system>system A;
query { E&lt;&gt; A.L }</system>
</nta>
)";
    TimedAutomataSystem doc;
    int result = -1;
    // The load neither throws nor fails, although the model holds an error.
    ASSERT_NO_THROW(result = loadXmlModel(xml, doc, true));
    EXPECT_EQ(result, 0);
    Strings messages;
    for (const diag_entry_t& e : doc.errors) messages.push_back(e.message);
    EXPECT_EQ(messages, Strings{"property is not supported"});
    ASSERT_EQ(doc.templates.size(), 2u);
    const template_rec_t& a = doc.templates.front();
    ASSERT_EQ(a.edges.size(), 1u);
    // The guard label inside the chart's message did not reach A's edge, which keeps its default
    // guard 1.
    EXPECT_EQ(a.edges[0].guard.intValue(), 1);
    const template_rec_t& s = doc.templates.back();
    // The chart is stored among the templates as a non-automaton, with its one message.
    EXPECT_FALSE(s.isTimedAutomaton);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(doc.processes.size(), 1u);
}

} // namespace
