// Reading a chart and building the observer's expressions, locations and edges.

#include "ScenarioTestSupport.h"

#include "model/NodeKind.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Mavo;
using namespace scenario_test;

namespace {

// Returns the message of a std::runtime_error thrown by the operation, or "no error" when it
// returns normally. Other exception types are not caught here.
std::string messageOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// Lets lists of expressions be compared by their printed form.
std::vector<std::string> texts(const std::vector<expression_t>& expressions)
{
    std::vector<std::string> result;
    for (const expression_t& e : expressions) {
        result.push_back(e.text());
    }
    return result;
}

// Turns regions into their numbers in order, so the result of enabledRegions can be compared as
// plain integers.
std::vector<int32_t> numbers(const std::vector<lsc_region_t>& regions)
{
    std::vector<int32_t> result;
    for (const lsc_region_t& region : regions) {
        result.push_back(region.number);
    }
    return result;
}

// Finds the first edge whose synchronisation prints as text, skipping edges with no sync. It
// throws when none matches, so a reference is only ever returned to an existing edge.
edge_rec_t& edgeWithSync(template_rec_t& t, const std::string& text)
{
    for (edge_rec_t& edge : t.edges) {
        if (!edge.sync.isNull() && edge.sync.text() == text) {
            return edge;
        }
    }
    throw std::runtime_error("no edge " + text);
}

// Processes A and B of template T sending and receiving on c, a plain channel, and a,
// an array of channels; the chart watches a message on a[1] from A to B.
std::string channelModel(const std::string& chartMessage)
{
    // T receives id. The select edge sends on a[i] for each i in 0..2, and a[id]? receives on the
    // instance's own index: 1 for A, 2 for B.
    const std::string t = automaton(
        "T", "const int id", "", {"L"},
        {{"L", "L", label("synchronisation", "c!")},
         {"L", "L", label("synchronisation", "a[0]!")},
         {"L", "L", label("select", "i : int[0,2]") + label("synchronisation", "a[i]!")},
         {"L", "L", label("synchronisation", "a[id]?")},
         {"L", "L", label("synchronisation", "d?")}});
    // Instance i1 of chart S is bound to A and i2 to B. The single message is placed at location 1
    // with the given channel text.
    return nta("chan c, d; chan a[3];",
               t + chart("S", "", "", {{"i1", "A"}, {"i2", "B"}}, message("i1", "i2", 1, chartMessage)),
               "A = T(1); B = T(2);\nsystem A, B;");
}

// processList().back() is B = T(2), so the parameter id becomes the constant 2 in the copied
// expression.
TEST(ScenarioChartReading, ArgumentsOfTheInstanceReplaceItsParameters)
{
    ScenarioModel model(channelModel("a[1]"));
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    // deepCopy keeps the substitution away from the template's own edge, which is checked a few
    // lines below.
    expression_t sync = edgeWithSync(model.templateNamed("T"), "a[id]?").sync.deepCopy();
    translator.substituteArguments(sync, model.document.processList().back());
    EXPECT_EQ(sync.text(), "a[2]?");
    EXPECT_EQ(sync[0][1].kind(), CONSTANT);
    // The original is untouched, and names that are no parameter stay.
    EXPECT_EQ(edgeWithSync(model.templateNamed("T"), "a[id]?").sync.text(), "a[id]?");
    expression_t plain = edgeWithSync(model.templateNamed("T"), "c!").sync.deepCopy();
    translator.substituteArguments(plain, model.document.processList().back());
    EXPECT_EQ(plain.text(), "c!");
    // A symbol that is no parameter keeps the very same identifier, not merely the same text.
    EXPECT_EQ(plain[0].symbol(), edgeWithSync(model.templateNamed("T"), "c!").sync[0].symbol());
    // A template leaves its parameter free: nothing to put in.
    expression_t free = edgeWithSync(model.templateNamed("T"), "a[id]?").sync.deepCopy();
    // A template has no arguments for its parameters, so nothing is replaced.
    translator.substituteArguments(free, model.templateNamed("T"));
    EXPECT_EQ(free.text(), "a[id]?");
}

// A chart message a[1] matches any edge on an element of array a, whatever the index expression:
// 0, i or id. A plain channel c matches only c; it matches neither d nor an element of a.
TEST(ScenarioChartReading, ChartChannelsMatchByTextOrByTheirArray)
{
    struct Case {
        std::string chartMessage;
        std::string channel; // the channel of the edge with this synchronisation
        bool matches;
    };
    const std::vector<Case> cases = {
        {"a[1]", "a[0]!", true}, {"a[1]", "a[i]!", true}, {"a[1]", "a[id]?", true},
        {"a[1]", "c!", false},   {"c", "c!", true},       {"c", "d?", false},
        {"c", "a[0]!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chartMessage + " " + c.channel);
        // The chart message is part of the model text, so each case builds its own model.
        ScenarioModel model(channelModel(c.chartMessage));
        Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
        // Operand 0 of a sync expression is its channel.
        EXPECT_EQ(translator.matchesChartChannel(edgeWithSync(model.templateNamed("T"), c.channel).sync[0]),
                  c.matches);
    }
}

// All edges of both processes are gathered, not only those on the chart's channel. Duplicates are
// judged by channel text alone, so A's a[1]? (id = 1) also adds nothing after a[1]!.
TEST(ScenarioChartReading, SynchronisationsAreCollectedOncePerChannelText)
{
    ScenarioModel model(channelModel("c"));
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    const sync_list_t syncs = translator.collectSyncs();
    // A's edges first: a[i]! over 0 to 2 adds a[1]! and a[2]! after a[0]!; B adds a[2]?
    // only in text, which a[2]! already holds.
    EXPECT_EQ(texts({syncs.begin(), syncs.end()}),
              (std::vector<std::string>{"c!", "a[0]!", "a[1]!", "a[2]!", "d?"}));
}

// The range int[2,1] has no values, so its edge contributes no sync. int[1,1] has exactly one
// value, giving a[1]?.
TEST(ScenarioChartReading, EmptySelectRangeAddsNothing)
{
    const std::string t = automaton(
        "T", "", "", {"L"},
        {{"L", "L", label("select", "i : int[2,1]") + label("synchronisation", "a[i]!")},
         {"L", "L", label("select", "i : int[1,1]") + label("synchronisation", "a[i]?")}});
    ScenarioModel model(nta("chan a[3];", t + chart("S", "", "", {{"i1", "T"}}, ""), "system T;"));
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    const sync_list_t syncs = translator.collectSyncs();
    EXPECT_EQ(texts({syncs.begin(), syncs.end()}), (std::vector<std::string>{"a[1]?"}));
}

// Lines A, B, C; a prechart message p from A to B at 1, and in the main chart a
// condition on C at 3 and a message m from B to A at 4.
std::string regionModel()
{
    const std::string t = automaton("T", "", "", {"L"}, {});
    return nta("chan p, m; int x;",
               t + chart("S", "", "", {{"i1", "A"}, {"i2", "B"}, {"i3", "C"}},
                         prechart(2) + message("i1", "i2", 1, "p") + message("i2", "i1", 4, "m") +
                             condition({"i3"}, 3, true, "x &gt; 0")),
               "A = T(); B = T(); C = T();\nsystem A, B, C;");
}

// With an empty cut only the prechart message p (region 0) is enabled. Once p is in the cut, the
// condition at 3 (region 2) comes before m at 4 (region 1). When all three are cut, nothing
// remains.
TEST(ScenarioChartReading, EnabledRegionsPutThePrechartFirstThenConditionsBeforeMessages)
{
    ScenarioModel model(regionModel());
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    translator.regions = model.templateNamed("S").buildRegions();
    ASSERT_EQ(translator.regions.size(), 3u); // p, m, then the condition
    lsc_cut_t cut;
    EXPECT_EQ(numbers(translator.enabledRegions(cut)), (std::vector<int32_t>{0}));
    cut.regions.push_back(translator.regions[0]);
    EXPECT_EQ(numbers(translator.enabledRegions(cut)), (std::vector<int32_t>{2}));
    cut.regions.push_back(translator.regions[2]);
    EXPECT_EQ(numbers(translator.enabledRegions(cut)), (std::vector<int32_t>{1}));
    cut.regions.push_back(translator.regions[1]);
    EXPECT_TRUE(translator.enabledRegions(cut).empty());
}

TEST(ScenarioChartReading, RegionLaterOnOneOfItsLinesIsNotEnabled)
{
    // m1 from A to B at 1, m2 from B to C at 2, m3 from C to D at 1: m2 waits for m1 on B
    // and for m3 on C.
    const std::string t = automaton("T", "", "", {"L"}, {});
    ScenarioModel model(nta("chan m1, m2, m3;",
                            t + chart("S", "", "", {{"i1", "A"}, {"i2", "B"}, {"i3", "C"}, {"i4", "D"}},
                                      message("i1", "i2", 1, "m1") + message("i2", "i3", 2, "m2") +
                                          message("i3", "i4", 1, "m3")),
                            "A = T(); B = T(); C = T(); D = T();\nsystem A, B, C, D;"));
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    translator.regions = model.templateNamed("S").buildRegions();
    lsc_cut_t cut;
    // m1 and m3 both sit at location 1 on lines with nothing earlier, so regions 0 and 2 start
    // enabled.
    EXPECT_EQ(numbers(translator.enabledRegions(cut)), (std::vector<int32_t>{0, 2}));
    cut.regions.push_back(translator.regions[0]);
    // Even with m1 in the cut, m2 stays disabled because m3 still precedes it on C.
    EXPECT_EQ(numbers(translator.enabledRegions(cut)), (std::vector<int32_t>{2}));
}

// A top-level conjunction is split: the negation of each conjunct becomes its own alternative, and
// the returned result is null. Any other condition yields one negated expression, which is
// returned and is also the only alternative. Comparisons flip their operator. A disjunction
// becomes a conjunction of negated operands. Identifiers, negations, calls, conditionals and
// nested conjunctions get a leading !, wrapped in parentheses when compound.
TEST(ScenarioChartReading, NegatedConditionsGiveTheirAlternatives)
{
    struct Case {
        std::string condition;
        std::vector<std::string> alternatives;
        bool resultIsAbsent;
    };
    const std::vector<Case> cases = {
        {"x &gt; 1 &amp;&amp; y == 2", {"x <= 1", "y != 2"}, true},
        {"a &lt;= 1 || b &gt; 2", {"a > 1 && b <= 2"}, false},
        {"a &lt; 1 || b &gt;= 2", {"a >= 1 && b < 2"}, false},
        {"x &lt; 1", {"x >= 1"}, false},
        {"x &lt;= 1", {"x > 1"}, false},
        {"x == 1", {"x != 1"}, false},
        {"x != 1", {"x == 1"}, false},
        {"x &gt;= 1", {"x < 1"}, false},
        {"x &gt; 1", {"x <= 1"}, false},
        {"ready", {"!ready"}, false},
        {"!ready", {"!!ready"}, false},
        {"f(x)", {"!f(x)"}, false},
        {"ready ? x &gt; 1 : y &gt; 1", {"!(ready ? x > 1 : y > 1)"}, false},
        {"x &gt; 1 || y == 2 &amp;&amp; ready", {"x <= 1 && !(y == 2 && ready)"}, false},
        {"x &gt; 1 &amp;&amp; (a &lt; 1 || ready)", {"x <= 1", "a >= 1 && !ready"}, true},
    };
    // Each case becomes a condition on i1 at its own location 1, 2, 3 and so on, so
    // chart.conditions[i] lines up with cases[i], as asserted below.
    std::string conditions;
    int location = 1;
    for (const Case& c : cases) {
        conditions += condition({"i1"}, location++, true, c.condition);
    }
    const std::string t = automaton("T", "", "", {"L"}, {});
    ScenarioModel model(nta("int x, y, a, b; bool ready; bool f(int v) { return v &gt; 0; }",
                            t + chart("S", "", "", {{"i1", "A"}}, conditions), "A = T();\nsystem A;"));
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    const template_rec_t& chart = model.templateNamed("S");
    ASSERT_EQ(chart.conditions.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const expression_t& label = chart.conditions[i].label;
        SCOPED_TRACE(label.text());
        // negateCondition adds to the alternatives without clearing them, so each case starts from
        // an empty list.
        translator.alternatives.clear();
        const expression_t result = translator.negateCondition(label, true);
        EXPECT_EQ(texts(translator.alternatives), cases[i].alternatives);
        EXPECT_EQ(result.isNull(), cases[i].resultIsAbsent);
        // Every alternative is a whole tree: no operand is missing.
        for (const expression_t& alternative : translator.alternatives) {
            symbol_set_t reads;
            // Gathering reads walks each alternative's whole tree. Every case reads at least one
            // variable, so an empty set would show a lost operand.
            EXPECT_NO_THROW(alternative.gatherReads(reads, false));
            EXPECT_FALSE(reads.empty());
        }
    }
}

// A chart with a function, and an observer template opened like it.
struct Observer {
    // Sets up the translator as observer building needs: process numbers, the declared sender and
    // receiver variables, and regions built from S. beginTemplateFrom then opens Obs from S, and
    // it must run before templateNamed("Obs") can find Obs. The functions of S are copied into it.
    explicit Observer(const std::string& chartElements, bool withPrechart = false)
        : model(nta("chan m, n; int x; bool flag;",
                    automaton("T", "", "", {"L"}, {}) +
                        chart("S", "", "bool big(int v) { return v &gt; 3; }", {{"i1", "A"}, {"i2", "B"}},
                              (withPrechart ? prechart(1) : std::string()) + chartElements),
                    "A = T(); B = T();\nsystem A, B;")),
          translator(model.document, *model.compiler, nullptr, model.instance("S"))
    {
        // These numbers drive the sender/receiver tests; a message from i1 to i2 gives src == 1 &&
        // dst == 2.
        translator.processNumbers = {{"A", 1}, {"B", 2}};
        translator.declareIntVariable(translator.senderVariable);
        translator.declareIntVariable(translator.receiverVariable);
        translator.regions = model.templateNamed("S").buildRegions();
        translator.beginTemplateFrom(model.templateNamed("S"), "Obs");
        observer = &model.templateNamed("Obs");
    }

    // A new location of the observer and an edge from the first to the last location.
    edge_rec_t& newEdge()
    {
        // Takes the first and last locations as they are at this call, so with a single location
        // the edge is a self-loop. The begin/end pair appends the edge as the last in
        // observer->edges.
        const std::string from = observer->locations.front().symbol.name();
        const std::string to = observer->locations.back().symbol.name();
        translator.procEdgeBegin(from.c_str(), to.c_str(), false, "SKIP");
        translator.procEdgeEnd(from.c_str(), to.c_str());
        return observer->edges.back();
    }

    void location(const std::string& name) { translator.procState(name.c_str(), false, false); }

    ScenarioModel model;
    Translator translator;
    template_rec_t* observer = nullptr;
};

// Region 0 joins the message m at location 1 with i2's condition big(x) and update x = 1. Region 1
// holds only i1's condition at 2 and the update x = 2.
TEST(ScenarioObserverEdges, RegionLabelsBecomeGuardSyncAndUpdate)
{
    Observer o(message("i1", "i2", 1, "m") + condition({"i2"}, 1, true, "big(x)") +
               condition({"i1"}, 2, true, "flag || big(x)") + update("i2", 1, "x = 1") + update("i1", 2, "x = 2"));
    o.location("lmin");
    const std::vector<lsc_region_t>& regions = o.translator.regions;
    ASSERT_EQ(regions.size(), 2u);

    const edge_rec_t& withMessage = o.newEdge();
    o.translator.labelRegionEdge(regions[0]);
    // The region's condition comes first; the sender/receiver test is then conjoined in
    // parentheses.
    EXPECT_EQ(withMessage.guard.text(), "big(x) && (src == 1 && dst == 2)");
    EXPECT_EQ(withMessage.sync.text(), "m?");
    // Only the message region appends the reset of src and dst after its own update.
    EXPECT_EQ(withMessage.assignment.text(), "x = 1, src = 0, dst = 0");
    // The chart's function is the observer's copy.
    const identifier_t copy = o.observer->declarations.functions.front().symbol;
    EXPECT_NE(copy, o.model.templateNamed("S").declarations.functions.front().symbol);
    // guard[0][0] is the called function inside big(x), which must refer to the observer's copy.
    EXPECT_EQ(withMessage.guard[0][0].symbol(), copy);

    const edge_rec_t& conditionOnly = o.newEdge();
    o.translator.labelRegionEdge(regions[1]);
    EXPECT_EQ(conditionOnly.guard.text(), "flag || big(x)");
    // In flag || big(x), operand 1 is the call, and its operand 0 is the function.
    EXPECT_EQ(conditionOnly.guard[1][0].symbol(), copy);
    EXPECT_EQ(conditionOnly.assignment.text(), "x = 2");
    EXPECT_TRUE(conditionOnly.sync.isNull());
}

// The first flag adds the sender/receiver guard, the second the reset of src and dst. Whatever is
// not added stays at the constant 1 of a new edge. A default message record adds neither sync nor
// guard.
TEST(ScenarioObserverEdges, MessageLabelsWithAndWithoutGuardAndReset)
{
    Observer o(message("i1", "i2", 1, "m"));
    o.location("lmin");
    const lsc_message_rec_t& m = o.translator.regions[0].message;

    const edge_rec_t& full = o.newEdge();
    o.translator.labelMessageEdge(m, true, true);
    EXPECT_EQ(full.guard.text(), "src == 1 && dst == 2");
    EXPECT_EQ(full.assignment.text(), "src = 0, dst = 0");
    EXPECT_EQ(full.sync.text(), "m?");

    const edge_rec_t& guardOnly = o.newEdge();
    o.translator.labelMessageEdge(m, true, false);
    EXPECT_EQ(guardOnly.guard.text(), "src == 1 && dst == 2");
    EXPECT_EQ(guardOnly.assignment.text(), "1");

    const edge_rec_t& syncOnly = o.newEdge();
    o.translator.labelMessageEdge(m, false, true);
    EXPECT_EQ(syncOnly.guard.text(), "1");
    EXPECT_EQ(syncOnly.sync.text(), "m?");

    const edge_rec_t& untouched = o.newEdge();
    o.translator.labelMessageEdge(lsc_message_rec_t(), true, true);
    EXPECT_TRUE(untouched.sync.isNull());
    EXPECT_EQ(untouched.guard.text(), "1");
}

TEST(ScenarioObserverEdges, BuildersOnTheConstantGuardAndUpdateOfANewEdge)
{
    Observer o("");
    o.location("lmin");
    const edge_rec_t& edge = o.newEdge();
    Translator& t = o.translator;
    const expression_t test = t.makeEquals("src", 3);

    // A new edge's guard and assignment are the constant 1, so conjoining or appending returns the
    // added expression itself, and a null operand does the same.
    EXPECT_EQ(t.conjoin(edge.guard, test), test);
    EXPECT_EQ(t.appendUpdate(edge.assignment, test), test);
    EXPECT_EQ(t.appendUpdate(expression_t(), test), test);
    EXPECT_EQ(t.conjoin(expression_t(), test), test);
    // Only the integer 1 is an empty guard; any constant is an empty update.
    expression_t zero = t.makeConstant(0);
    EXPECT_EQ(t.conjoin(zero, test).text(), "0 && src == 3");
    EXPECT_EQ(t.appendUpdate(zero, test), test);

    EXPECT_EQ(test.kind(), EQ);
    EXPECT_EQ(test[0].kind(), IDENTIFIER);
    // makeEquals resolves the name in the observer's scope and types its constant as int.
    EXPECT_EQ(test[1].type().kind(), TYPE_INT);
    const expression_t assign = t.makeAssign("x", 4);
    EXPECT_EQ(assign.kind(), ASSIGN);
    // makeAssign gives the assignment the type of the assigned variable's symbol.
    EXPECT_EQ(assign.type(), assign[0].symbol().type());
    EXPECT_EQ(t.makeBoolAssign("flag", true).text(), "flag = true");
    EXPECT_EQ(t.makeBoolAssign("flag", false)[1].type().kind(), TYPE_BOOL);
    // A true test is the bare identifier; a false test wraps it in !.
    EXPECT_EQ(t.makeFlagTest("flag", true).kind(), IDENTIFIER);
    EXPECT_EQ(t.makeFlagTest("flag", false).text(), "!flag");
    // appendAssign joins with a comma and does not merge a second assignment to the same x.
    const expression_t twice = t.appendAssign(assign, "x", 5);
    EXPECT_EQ(twice.kind(), COMMA);
    EXPECT_EQ(twice.text(), "x = 4, x = 5");
    EXPECT_EQ(t.appendClear(assign, "flag").text(), "x = 4, flag = false");
    EXPECT_EQ(t.resetSenderReceiver().text(), "src = 0, dst = 0");

    // Each builder throws a runtime_error with the text "Unresolved symbol" when a name is not
    // found.
    for (const std::function<void()>& build : std::vector<std::function<void()>>{
             [&] { t.makeEquals("nowhere", 1); }, [&] { t.makeAssign("nowhere", 1); },
             [&] { t.makeBoolAssign("nowhere", true); }, [&] { t.makeFlagTest("nowhere", false); }}) {
        EXPECT_EQ(messageOf(build), "Unresolved symbol");
    }
}

// A is dropped from processNumbers, so the guard uses 0 for the sender, and the map then holds A
// with 0.
TEST(ScenarioObserverEdges, SenderReceiverGuardGivesNamesThatAreNoProcessTheNumberZero)
{
    Observer o(message("i1", "i2", 1, "m"));
    o.translator.processNumbers = {{"B", 2}};
    const lsc_message_rec_t& m = o.translator.regions[0].message;
    EXPECT_EQ(o.translator.senderReceiverGuard(m).text(), "src == 0 && dst == 2");
    EXPECT_EQ(o.translator.processNumbers, (std::map<std::string, int32_t>{{"A", 0}, {"B", 2}}));
}

// A message is a new pair when no listed earlier message has the same sender and receiver numbers.
// The channel is ignored, since n after m from A to B is not new. Direction counts, since m from B
// to A is new.
TEST(ScenarioObserverEdges, MessagesFormNewPairsBySenderAndReceiverNumbers)
{
    Observer o(message("i1", "i2", 1, "m") + message("i1", "i2", 2, "n") + message("i2", "i1", 3, "m"));
    const std::deque<lsc_message_rec_t>& ms = o.model.templateNamed("S").messages;
    EXPECT_TRUE(o.translator.isNewPair(ms[0], {}));
    EXPECT_FALSE(o.translator.isNewPair(ms[1], {ms[0]}));
    EXPECT_TRUE(o.translator.isNewPair(ms[2], {ms[0]}));
}

// Number 0 is named lmin, or lpmin when there is a prechart. nameNewLocation takes the current
// location count as the new number: after n0, one location exists, giving id1 with number 1. The
// min and max flags give lmin and lmax and record minLocation and maxLocation. errorLocation names
// Err, and any other number N names idN.
TEST(ScenarioObserverLocations, NamesFollowNumbers)
{
    for (const bool withPrechart : {false, true}) {
        SCOPED_TRACE(withPrechart);
        Observer o(message("i1", "i2", 3, "m"), withPrechart);
        Translator& t = o.translator;
        EXPECT_EQ(t.locationName(0), withPrechart ? "lpmin" : "lmin");
        o.location("n0");
        EXPECT_EQ(t.nameNewLocation(false, false), std::make_pair(std::string("id1"), 1));
        o.location("n1");
        EXPECT_EQ(t.nameNewLocation(true, false), std::make_pair(std::string("lmin"), 2));
        EXPECT_EQ(t.minLocation, 2);
        o.location("n2");
        EXPECT_EQ(t.nameNewLocation(false, true), std::make_pair(std::string("lmax"), 3));
        EXPECT_EQ(t.maxLocation, 3);
        t.errorLocation = 4;
        EXPECT_EQ(t.locationName(1), "id1");
        EXPECT_EQ(t.locationName(2), "lmin");
        EXPECT_EQ(t.locationName(3), "lmax");
        EXPECT_EQ(t.locationName(4), "Err");
        EXPECT_EQ(t.locationName(5), "id5");
    }
}

// With an empty cut only the condition at 1 is enabled. Only that region, passed as the first
// enabled one, makes location 1 committed. The message region changes nothing, and location 0
// stays as it was.
TEST(ScenarioObserverLocations, InstantRegionMakesItsSourceCommitted)
{
    Observer o(message("i1", "i2", 2, "m") + condition({"i1"}, 1, true, "flag"));
    o.location("lmin");
    o.location("id1");
    Translator& t = o.translator;
    const lsc_cut_t empty;
    const std::vector<lsc_region_t> enabled = t.enabledRegions(empty);
    ASSERT_EQ(enabled.size(), 1u);
    ASSERT_FALSE(enabled[0].hasMessage());
    t.commitIfInstant(t.regions[0], 1, enabled); // the message region: not the first enabled
    EXPECT_FALSE(o.observer->locations[1].symbol.type().isKind(TYPE_COMMITTED));
    t.commitIfInstant(enabled[0], 1, enabled);
    EXPECT_TRUE(o.observer->locations[1].symbol.type().isKind(TYPE_COMMITTED));
    EXPECT_FALSE(o.observer->locations[0].symbol.type().isKind(TYPE_COMMITTED));
}

TEST(ScenarioObserverEdges, GuardedEdgesAreFoundAndRemovedBySyncAndGuard)
{
    Observer o("");
    Translator& t = o.translator;
    o.location("L");
    o.location("M");
    identifier_t m, n;
    ASSERT_TRUE(t.resolve("m", m));
    ASSERT_TRUE(t.resolve("n", n));
    // Builds a sync on the channel with direction 0, which prints as a receive such as n?.
    const auto sync = [](const identifier_t& channel) {
        return expression_t::makeSync(expression_t::makeIdentifier(channel, source_range_t::unpositioned()), 0,
                                      source_range_t::unpositioned());
    };
    struct Made {
        std::string from;
        std::string to;
        identifier_t channel;
        bool guarded;
    };
    // Five edges: L to M unguarded on m, L to M guarded on m, L to M guarded on n, L to L guarded
    // on m, and M to M with no sync.
    for (const Made& e : std::vector<Made>{{"L", "M", m, false},
                                           {"L", "M", m, true},
                                           {"L", "M", n, true},
                                           {"L", "L", m, true},
                                           {"M", "M", identifier_t(), false}}) {
        t.procEdgeBegin(e.from.c_str(), e.to.c_str(), false, "SKIP");
        t.procEdgeEnd(e.from.c_str(), e.to.c_str());
        edge_rec_t& edge = o.observer->edges.back();
        if (!e.channel.isNull()) {
            edge.sync = sync(e.channel);
        }
        if (e.guarded) {
            edge.guard = t.makeEquals("x", 1);
        }
    }
    // With a null sync an L to M edge is found, though every L to M edge has a sync.
    EXPECT_TRUE(t.hasEdge("L", "M", expression_t()));
    EXPECT_TRUE(t.hasEdge("M", "M", expression_t()));
    EXPECT_FALSE(t.hasEdge("M", "L", expression_t()));
    EXPECT_TRUE(t.hasEdge("L", "M", sync(m)));
    EXPECT_FALSE(t.hasEdge("L", "M", sync(n))); // guarded only
    EXPECT_FALSE(t.hasEdge("L", "L", sync(m))); // guarded only

    // Only the guarded L to M edge on m goes; the unguarded one stays, so five edges become four.
    t.removeGuardedEdges("L", "M", sync(m));
    ASSERT_EQ(o.observer->edges.size(), 4u);
    EXPECT_TRUE(t.hasEdge("L", "M", sync(m)));
    t.removeGuardedEdges("L", "L", sync(m));
    // Removing the guarded L to L edge leaves three. The M to M edge has no sync, so it is kept.
    // What remains is the unguarded m edge, the n edge and the M to M edge, in creation order.
    t.removeGuardedEdges("M", "M", sync(m)); // no sync there: kept
    ASSERT_EQ(o.observer->edges.size(), 3u);
    EXPECT_EQ(o.observer->edges[0].guard.text(), "1");
    EXPECT_EQ(o.observer->edges[1].sync.text(), "n?");
    EXPECT_TRUE(o.observer->edges[2].sync.isNull());

    // Unknown location names throw the same "Unresolved symbol" error as the expression builders.
    EXPECT_EQ(messageOf([&] { t.hasEdge("L", "Nowhere", expression_t()); }), "Unresolved symbol");
    EXPECT_EQ(messageOf([&] { t.removeGuardedEdges("Nowhere", "L", sync(m)); }), "Unresolved symbol");
}

} // namespace
