// The translator's naming rules, declarations, process mapping and template copies.

#include "ScenarioTestSupport.h"

#include "model/NodeKind.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Mavo;
using namespace scenario_test;

namespace {

// One template P with a single location A and no edges, used as the base model by several tests.
const std::string oneTemplate = automaton("P", "", "", {"A"}, {});

// Returns the message of a std::runtime_error thrown by the operation, or "no error" if none is
// thrown; any other exception type passes through.
std::string messageOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// Throws when there is no such global, so EXPECT_NO_THROW on it checks that the variable was
// declared.
variable_rec_t& globalVariable(TimedAutomataSystem& document, const std::string& name)
{
    for (variable_rec_t& variable : document.globalDeclarations().variables) {
        if (variable.symbol.name() == name) {
            return variable;
        }
    }
    throw std::runtime_error("no global " + name);
}

edge_rec_t& edgeWithSync(template_rec_t& t, const std::string& text)
{
    for (edge_rec_t& edge : t.edges) {
        // Edges without a synchronisation are skipped, and the first edge whose sync text matches
        // exactly is returned.
        if (!edge.sync.isNull() && edge.sync.text() == text) {
            return edge;
        }
    }
    throw std::runtime_error("no edge " + text);
}

TEST(ScenarioTranslatorNames, TakenNamesGrowByTheSuffixUntilTheyAreFree)
{
    struct Case {
        std::string declarations;
        std::vector<std::string> templates; // besides P
        std::string field;
        std::string expected;
    };
    // Each case takes a name that is already in use and expects "_o" to be added until the name is
    // free. For example, with src and src_o declared, src becomes src_o_o.
    const std::vector<Case> cases = {
        {"", {}, "src", "src"},
        {"int src;", {}, "src", "src_o"},
        {"int src; int src_o;", {}, "src", "src_o_o"},
        {"int dst;", {}, "dst", "dst_o"},
        {"int dst; int dst_o;", {}, "dst", "dst_o_o"},
        {"bool nxtCmt;", {}, "nxtCmt", "nxtCmt_o"},
        {"bool nxtCmt; bool nxtCmt_o;", {}, "nxtCmt", "nxtCmt_o_o"},
        {"bool mayFire;", {}, "mayFire", "mayFire_o"},
        {"bool mayFire; bool mayFire_o;", {}, "mayFire", "mayFire_o_o"},
        {"", {"obsTATemplate"}, "obsTATemplate", "obsTATemplate_o"},
        {"", {"obsTATemplate", "obsTATemplate_o"}, "obsTATemplate", "obsTATemplate_o_o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declarations + " / " + c.expected);
        std::string templates = oneTemplate;
        for (const std::string& name : c.templates) {
            templates += automaton(name, "", "", {"A"}, {});
        }
        ScenarioModel model(nta(c.declarations, templates + chart("S", "", "", {{"i1", "P"}}, ""), "system P;"));
        Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
        std::string name = c.field;
        // src and dst are declared as int variables, and obsTATemplate names a template, so it is
        // only made unique. The other two are bool flags declared with true.
        if (c.field == "src" || c.field == "dst") {
            translator.declareIntVariable(name);
        } else if (c.field == "obsTATemplate") {
            translator.makeUniqueName(name);
        } else {
            translator.declareBoolVariable(name, true);
        }
        EXPECT_EQ(name, c.expected);
        // Only the declared variables can be found among the globals; the template name adds no
        // variable.
        if (c.field != "obsTATemplate") {
            EXPECT_NO_THROW(globalVariable(model.document, c.expected));
        }
    }
}

TEST(ScenarioTranslatorDeclarations, SenderReceiverAndFlagsHaveTheirTypesAndInitialisers)
{
    ScenarioModel model(nta("", oneTemplate + chart("S", "", "", {{"i1", "P"}}, ""), "system P;"));
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    // The translator's name fields are passed in and may be changed in place. In this model
    // nothing clashes, so they stay src, dst, nxtCmt and mayFire.
    translator.declareIntVariable(translator.senderVariable);
    translator.declareIntVariable(translator.receiverVariable);
    translator.declareBoolVariable(translator.committedFlag, false);
    translator.declareBoolVariable(translator.mayFireFlag, true);

    for (const std::string name : {"src", "dst"}) {
        SCOPED_TRACE(name);
        const variable_rec_t& variable = globalVariable(model.document, name);
        const type_t type = variable.symbol.type();
        // Each int variable is a range over int from -32768 to 32767 with no initialiser.
        EXPECT_EQ(type.kind(), TYPE_RANGE);
        EXPECT_EQ(type.childType(0).kind(), TYPE_INT);
        const auto [lower, upper] = type.rangeBounds();
        EXPECT_EQ(lower.intValue(), -32768);
        EXPECT_EQ(upper.intValue(), 32767);
        EXPECT_TRUE(variable.initialiser.isNull());
    }
    // Each flag gets a bool constant initialiser that follows the bool argument passed to it:
    // false gives 0 for nxtCmt and true gives 1 for mayFire.
    const std::vector<std::pair<std::string, int32_t>> flags = {{"nxtCmt", 0}, {"mayFire", 1}};
    for (const auto& [name, value] : flags) {
        SCOPED_TRACE(name);
        const variable_rec_t& variable = globalVariable(model.document, name);
        EXPECT_EQ(variable.symbol.type().kind(), TYPE_BOOL);
        ASSERT_FALSE(variable.initialiser.isNull());
        EXPECT_EQ(variable.initialiser.kind(), CONSTANT);
        EXPECT_EQ(variable.initialiser.type().kind(), TYPE_BOOL);
        EXPECT_EQ(variable.initialiser.intValue(), value);
    }
    // The declarations compile with the values they are given.
    EXPECT_EQ(model.compiler->evaluateConstant(globalVariable(model.document, "mayFire").initialiser), 1);
}

TEST(ScenarioTranslatorDeclarations, ChannelCopiesArePlainChannelsOverTheSameIndexRange)
{
    const std::string p = automaton("P", "", "", {"A"},
                                    {{"A", "A", label("synchronisation", "c!")},
                                     {"A", "A", label("synchronisation", "a[1]!")}});
    // c is a scalar urgent broadcast channel, and a is an urgent channel array of N - 1 = 3
    // elements, so both channel shapes are covered.
    ScenarioModel model(nta("urgent broadcast chan c; const int N = 4; urgent chan a[N - 1];", p +
                                chart("S", "", "", {{"i1", "P"}}, ""),
                            "system P;"));
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    template_rec_t& t = model.templateNamed("P");

    // A copy of the scalar channel is declared as a plain channel under the given name.
    const identifier_t plain = translator.declareChannelCopy(edgeWithSync(t, "c!").sync, "c_o");
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.name(), "c_o");
    EXPECT_EQ(plain.type().kind(), TYPE_CHANNEL);

    // A copy of the array channel is an array of channels whose index range has the same bounds as
    // a's, here derived from N - 1.
    const identifier_t array = translator.declareChannelCopy(edgeWithSync(t, "a[1]!").sync, "a_o");
    const type_t type = array.type();
    ASSERT_EQ(type.kind(), TYPE_ARRAY);
    EXPECT_EQ(type.childType(0).kind(), TYPE_CHANNEL);
    const type_t size = type.childType(1);
    ASSERT_EQ(size.kind(), TYPE_RANGE);
    const auto [lower, upper] = size.rangeBounds();
    identifier_t a;
    ASSERT_TRUE(translator.resolve("a", a));
    const auto [arrayLower, arrayUpper] = a.type().arrayIndexType().rangeBounds();
    EXPECT_EQ(lower, arrayLower);
    EXPECT_EQ(upper, arrayUpper);
    // The index range of the copy is a plain int range without the urgent qualifier.
    EXPECT_FALSE(size.isKind(TYPE_URGENT));
    EXPECT_EQ(size.childType(0).kind(), TYPE_INT);

    // A name that resolves is taken as it is and nothing is declared.
    const std::size_t count = model.document.globalDeclarations().variables.size();
    // Calling again with an existing name returns the same identifier and adds no global variable.
    EXPECT_EQ(translator.declareChannelCopy(edgeWithSync(t, "c!").sync, "c_o"), plain);
    EXPECT_EQ(model.document.globalDeclarations().variables.size(), count);
}

TEST(ScenarioTranslatorMapping, ValueTextsAreReadAsLeadingDecimalIntegers)
{
    // P's parameter id is an int range [0,3], and the chart line P(1) names a process of P.
    ScenarioModel model(nta("int g;", automaton("P", "const int[0,3] id", "", {"A"}, {}) +
                                          chart("S", "", "", {{"i1", "P(1)"}}, ""),
                            "system P;"));
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    const scope_t parameters = model.templateNamed("P").parameters;
    const identifier_t id = parameters.symbolAt(0);

    struct Case {
        std::string text;
        int32_t value;
    };
    // A value text is read as a leading decimal integer. "12abc" gives 12, leading spaces are
    // skipped in "  12", and "-3" keeps its sign.
    for (const Case& c : std::vector<Case>{{"12abc", 12}, {"  12", 12}, {"-3", -3}}) {
        SCOPED_TRACE(c.text);
        const argument_map_t mapping = translator.getMapping({{c.text, "id"}}, parameters);
        ASSERT_EQ(mapping.count(id), 1u);
        EXPECT_EQ(mapping.at(id).kind(), CONSTANT);
        EXPECT_EQ(mapping.at(id).intValue(), c.value);
    }
    // A text that starts with no digit makes getMapping throw this exact message.
    EXPECT_EQ(messageOf([&] { translator.getMapping({{"abc", "id"}}, parameters); }),
              "Error in Translator::getMapping().");
    // Without a parameter of that name the name is resolved where the builder stands.
    const argument_map_t global = translator.getMapping({{"5", "g"}});
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global.begin()->first.name(), "g");
    // A name that is neither a parameter nor resolvable gives "Unresolved symbol".
    EXPECT_EQ(messageOf([&] { translator.getMapping({{"5", "nowhere"}}, parameters); }), "Unresolved symbol");
}

// P(1,2) is a member of the process set P; P1 is a process of its own.
std::string processSetModel(const std::string& lines)
{
    // Each parameter's range holds one value, so P(1,2) is the only member of P. P1 is a separate
    // template with its own process.
    return nta("", automaton("P", "const int[1,1] a, const int[2,2] b", "", {"A"}, {}) +
                       automaton("P1", "", "", {"A"}, {}) + chart("S", "", "", {{"i1", lines}}, ""),
               "system P, P1;");
}

TEST(ScenarioTranslatorProcesses, MembersOfAProcessSetBecomeInstancesWithTheirValues)
{
    ScenarioModel model(processSetModel("P(1,2)"));
    // The runtime lists the member with its (value, parameter) texts, and lists P1 as a plain
    // process.
    base::ObjectRef<System> runtime =
        runtimeWith({{"P(1,2)", "P", {{"1", "a"}, {"2", "b"}}}, {"P1", "P1", {}}});
    Translator translator(model.document, *model.compiler, runtime.get(), model.instance("S"));
    translator.expandProcessSets();

    // After expansion P1 stays first and the member is added as P1_2: the template name followed
    // by the values joined with "_".
    EXPECT_EQ(processNames(model.document), (std::vector<std::string>{"P1", "P1_2"}));
    const process_rec_t& member = model.document.processList().back();
    const template_rec_t& p = model.templateNamed("P");
    EXPECT_EQ(member.templateRecord, &p);
    // The new process has no unbound parameters, and its argument map binds a to 1 and b to 2,
    // read from the runtime texts.
    EXPECT_EQ(member.unboundCount, 0u);
    ASSERT_EQ(member.argumentMap.size(), 2u);
    EXPECT_EQ(member.argumentMap.at(p.parameters.symbolAt(0)).intValue(), 1);
    EXPECT_EQ(member.argumentMap.at(p.parameters.symbolAt(1)).intValue(), 2);
    EXPECT_EQ(model.document.processList().front().templateRecord, &model.templateNamed("P1"));
    // The chart line written as P(1,2) is renamed to the new process name.
    EXPECT_EQ(model.templateNamed("S").instanceLines.front().symbol.name(), "P1_2");
}

TEST(ScenarioTranslatorProcesses, MembersThatNoLineNamesAreExpandedToo)
{
    ScenarioModel model(nta("", automaton("Q", "const int[0,1] a", "", {"A"}, {}) +
                                    chart("S", "", "", {{"i1", "Q(0)"}}, ""),
                            "system Q;"));
    // The runtime has both Q(0) and Q(1), but the chart names only Q(0). Both are still expanded,
    // to Q0 and Q1.
    base::ObjectRef<System> runtime = runtimeWith({{"Q(0)", "Q", {{"0", "a"}}}, {"Q(1)", "Q", {{"1", "a"}}}});
    Translator translator(model.document, *model.compiler, runtime.get(), model.instance("S"));
    ASSERT_NO_THROW(translator.expandProcessSets());
    EXPECT_EQ(processNames(model.document), (std::vector<std::string>{"Q0", "Q1"}));
    EXPECT_EQ(model.templateNamed("S").instanceLines.front().symbol.name(), "Q0");
}

// The chart S(k) watches P(k) and R; its instance S1 binds k.
std::string lineModel(const std::string& range, const std::string& k)
{
    // The chart S has parameter k and watches P(k) and R. The system binds S1 = S(k) with the k
    // text of each case.
    return nta("", automaton("P", "const int[" + range + "] id", "", {"A"}, {}) +
                       automaton("R", "", "", {"A"}, {}) +
                       chart("S", "const int k", "", {{"i1", "P(k)"}, {"i2", "R"}}, ""),
               "S1 = S(" + k + ");\nsystem P, R;");
}

TEST(ScenarioTranslatorProcesses, InstanceLinesAreNamedLikeTheRuntimeProcesses)
{
    struct Case {
        std::string range;
        std::string k;
        std::vector<RuntimeProcess> processes;
        std::string error;    // empty when the lines are all found
        std::string lineName; // the first line's name afterwards
    };
    // k may be an expression: "2 + 1" evaluates to 3 and names P(3). When a line's process is
    // missing, the error is "$No_such_TA_process: " plus the line's name. The line is renamed to
    // P(3) whether or not it is found.
    const std::vector<Case> cases = {
        {"0,3", "3", {{"P(3)", "P", {}}, {"R", "R", {}}}, "", "P(3)"},
        {"0,3", "2 + 1", {{"P(3)", "P", {}}, {"R", "R", {}}}, "", "P(3)"},
        {"0,3", "3", {{"P(2)", "P", {}}, {"R", "R", {}}}, "$No_such_TA_process: P(3)", "P(3)"},
        {"0,3", "3", {{"P(3)", "P", {}}}, "$No_such_TA_process: R", "P(3)"},
        // Process names write values unsigned.
        {"-2,0", "-1", {{"P(4294967295)", "P", {}}, {"R", "R", {}}}, "", "P(4294967295)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range + " " + c.k + " " + c.error);
        ScenarioModel model(lineModel(c.range, c.k));
        base::ObjectRef<System> runtime = runtimeWith(c.processes);
        Translator translator(model.document, *model.compiler, runtime.get(), model.instance("S1"));
        EXPECT_EQ(messageOf([&] { translator.checkInstanceLines(); }), c.error.empty() ? "no error" : c.error);
        EXPECT_EQ(model.templateNamed("S").instanceLines.front().symbol.name(), c.lineName);
    }
}

TEST(ScenarioTranslatorProcesses, InstanceLineWrittenWithANegativeValueFindsItsProcess)
{
    ScenarioModel model(nta("", automaton("P", "const int[-2,0] id", "", {"A"}, {}) +
                                    chart("S", "", "", {{"i1", "P(-1)"}}, ""),
                            "system P;"));
    // A chart line written with a literal -1 also turns into the unsigned form and matches the
    // runtime process P(4294967295).
    base::ObjectRef<System> runtime = runtimeWith({{"P(4294967295)", "P", {}}});
    Translator translator(model.document, *model.compiler, runtime.get(), model.instance("S"));
    EXPECT_NO_THROW(translator.checkInstanceLines());
    EXPECT_EQ(model.templateNamed("S").instanceLines.front().symbol.name(), "P(4294967295)");
}

// Three processes of T, with committed and urgent locations, an invariant, a variable,
// and an edge with two select variables.
std::string sharedTemplateModel(const std::string& extraTemplates = "")
{
    // The edge A to B has two select variables, i over [0,1] and j over [0,2]. They are used in
    // the guard, in the array sync a[i]! and in the assignment x = j.
    const std::string t = automaton(
        "T", "const int id", "int x; clock y;", {"A", "B", "C"},
        {{"A", "B", label("select", "i : int[0,1], j : int[0,2]") + label("guard", "i &lt; j &amp;&amp; x == id") +
                        label("synchronisation", "a[i]!") + label("assignment", "x = j")},
         {"B", "C", label("guard", "y > 2")}},
        "");
    // Mark B committed and C urgent by editing the location elements.
    std::string marked = t;
    const std::string b = "<location id=\"T_B\"><name>B</name>";
    // These edits rely on the "T_B" and "T_C" ids made by automaton. They insert committed after
    // B's name, and an invariant followed by urgent after C's name.
    marked.replace(marked.find(b), b.size(), b + "<committed/>");
    const std::string c = "<location id=\"T_C\"><name>C</name>";
    marked.replace(marked.find(c), c.size(), c + "<label kind=\"invariant\">y &lt;= 5</label><urgent/>");
    // T's three processes have ids 1, 2 and 3, and the chart line watches P1.
    return nta("chan a[2];", marked + extraTemplates + chart("S", "", "", {{"i1", "P1"}}, ""),
               "P1 = T(1); P2 = T(2); P3 = T(3);\nsystem P1, P2, P3;");
}

TEST(ScenarioTranslatorTemplates, SharedTemplatesGetOneCopyPerProcessButTheLast)
{
    ScenarioModel model(sharedTemplateModel());
    base::ObjectRef<System> runtime = runtimeWith({{"P1", "T", {}}, {"P2", "T", {}}, {"P3", "T", {}}});
    Translator translator(model.document, *model.compiler, runtime.get(), model.instance("S"));
    // prepare composes the document, declares src and dst, and numbers the processes. It then
    // gives shared templates their copies.
    translator.prepare();

    EXPECT_TRUE(model.document.isComposed());
    identifier_t declared;
    EXPECT_TRUE(translator.resolve("src", declared));
    EXPECT_TRUE(translator.resolve("dst", declared));
    EXPECT_TRUE(translator.regions.empty()); // the chart has no elements
    // The processes are numbered from 1 in system order.
    EXPECT_EQ(translator.processNumbers, (std::map<std::string, int32_t>{{"P1", 1}, {"P2", 2}, {"P3", 3}}));
    std::vector<std::string> templates;
    for (const process_rec_t& process : model.document.processList()) {
        templates.push_back(process.templateRecord->symbol.name());
    }
    // P1 and P2 each get their own copy named after the process plus "Template". The last process,
    // P3, keeps T itself.
    EXPECT_EQ(templates, (std::vector<std::string>{"P1Template", "P2Template", "T"}));

    const template_rec_t& source = model.templateNamed("T");
    const template_rec_t& copy = model.templateNamed("P1Template");
    EXPECT_TRUE(copy.isTimedAutomaton);
    EXPECT_EQ(copy.parameters, source.parameters);
    EXPECT_EQ(copy.unboundCount, source.unboundCount);
    ASSERT_EQ(copy.locations.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const location_rec_t& from = source.locations[i];
        const location_rec_t& to = copy.locations[i];
        EXPECT_EQ(to.symbol.name(), from.symbol.name());
        // Copied locations get new symbols but keep their names, invariants and committed and
        // urgent kinds.
        EXPECT_NE(to.symbol, from.symbol);
        EXPECT_EQ(to.invariant, from.invariant);
        EXPECT_EQ(to.symbol.type().isKind(TYPE_COMMITTED), from.symbol.type().isKind(TYPE_COMMITTED));
        EXPECT_EQ(to.symbol.type().isKind(TYPE_URGENT), from.symbol.type().isKind(TYPE_URGENT));
    }
    // The copy's initial location is its own first location, not T's.
    EXPECT_EQ(copy.initial, copy.locations[0].symbol);
    // The variables are the source's own symbols.
    ASSERT_EQ(copy.declarations.variables.size(), 2u);
    EXPECT_EQ(copy.declarations.variables.front().symbol, source.declarations.variables.front().symbol);

    ASSERT_EQ(copy.edges.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copy.edges[i].sourceLocation->symbol.name(), source.edges[i].sourceLocation->symbol.name());
        // Each copied edge points at the copy's location with the same number as its source
        // location in T.
        EXPECT_EQ(copy.edges[i].sourceLocation, &copy.locations[static_cast<std::size_t>(
                                                     source.edges[i].sourceLocation->number)]);
        EXPECT_EQ(copy.edges[i].guard.text(), source.edges[i].guard.text());
    }
}

TEST(ScenarioTranslatorTemplates, EverySelectVariableIsDeclaredAndTheLabelsUseTheNewOnes)
{
    ScenarioModel model(sharedTemplateModel());
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    template_rec_t& source = model.templateNamed("T");
    // copyTemplate needs no runtime. It takes the process name, P1 here, and names the copy from
    // it.
    const template_rec_t& copy = translator.copyTemplate(source, "P1");
    EXPECT_EQ(copy.symbol.name(), "P1Template");

    const edge_rec_t& from = source.edges.front();
    const edge_rec_t& to = copy.edges.front();
    ASSERT_EQ(to.select.symbolCount(), 2u);
    symbol_set_t used;
    // Collect every symbol the copied guard, sync and assignment read, write or designate. None of
    // the old select symbols may appear among them.
    for (const expression_t* e : {&to.guard, &to.sync, &to.assignment}) {
        e->gatherReads(used, false);
        e->gatherWrites(used);
        e->collectDesignatedSymbols(used);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const identifier_t old = from.select.symbolAt(i);
        const identifier_t made = to.select.symbolAt(i);
        EXPECT_EQ(made.name(), old.name());
        EXPECT_NE(made, old);
        EXPECT_EQ(made.type(), old.type());
        EXPECT_EQ(used.count(old), 0u);
    }
    // The guard's first operand is i < j, so its two children are the new select variables i and
    // j.
    EXPECT_EQ(to.guard.text(), "i < j && x == id");
    EXPECT_EQ(to.guard[0][0].symbol(), to.select.symbolAt(0));
    EXPECT_EQ(to.guard[0][1].symbol(), to.select.symbolAt(1));
    EXPECT_EQ(to.sync.text(), from.sync.text());
    // In a[i]! the index i is the second child of the sync's first operand. In x = j the right
    // side j is the assignment's second child.
    EXPECT_EQ(to.sync[0][1].symbol(), to.select.symbolAt(0));
    EXPECT_EQ(to.assignment[1].symbol(), to.select.symbolAt(1));
    // The template's own variable and parameter stay the source's.
    EXPECT_EQ(to.guard[1][0].symbol(), from.guard[1][0].symbol());
    EXPECT_EQ(to.guard[1][1].symbol(), from.guard[1][1].symbol());
}

TEST(ScenarioTranslatorTemplates, CopyNameThatIsTakenGrowsByTheSuffix)
{
    // A template named P1Template already exists, so the copy's name must grow.
    ScenarioModel model(sharedTemplateModel(automaton("P1Template", "", "", {"A"}, {})));
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    const template_rec_t& copy = translator.copyTemplate(model.templateNamed("T"), "P1");
    // The copy takes P1Template_o and keeps T's three locations. The existing P1Template is left
    // with its single location.
    EXPECT_EQ(copy.symbol.name(), "P1Template_o");
    EXPECT_EQ(copy.locations.size(), 3u);
    EXPECT_EQ(model.templateNamed("P1Template").locations.size(), 1u);
}

} // namespace
