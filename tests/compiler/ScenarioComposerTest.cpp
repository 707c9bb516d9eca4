// The composition of a scenario observer with the system it watches: the observer's
// locations and edges, the instrumented processes, and the charts that are refused.

#include "ScenarioTestSupport.h"

#include "compiler/scenario/Composer.h"
#include "model/NodeKind.h"
#include "runtime/ChannelTable.h"
#include "runtime/EdgeVector.h"
#include "runtime/Process.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Mavo;
using namespace scenario_test;

namespace {

// The model compiled as it stands, which the composition reads.
struct CompiledRuntime {
    explicit CompiledRuntime(TimedAutomataSystem& document) : compiler(new Compiler(&document))
    {
        // Both static tables are emptied so the compilation sees no channels or edge vectors left
        // over from an earlier case.
        ChannelTable::clear();
        EdgeVectorSet::clear();
        system = compiler->compileSystem();
    }
    ~CompiledRuntime()
    {
        // The progress measures' code holds the Program, which holds the System.
        if (system) {
            system->progressMeasures.clear();
        }
    }
    base::ObjectRef<Compiler> compiler;
    base::ObjectRef<System> system;
};

// A model composed for its chart S, or the message of the refusal.
struct Composition {
    // The unchanged model is compiled first; only then is change applied, so the compiled system
    // reflects the original document while the Composer reads the altered one.
    explicit Composition(const std::string& xml, const std::function<void(ScenarioModel&)>& change = {})
        : model(xml)
    {
        CompiledRuntime before(model.document);
        if (change) {
            change(model);
        }
        Composer composer(model.document, *before.compiler, before.system.get(), model.instance("S"));
        // A runtime_error from compose is kept as the refusal message, so tests can check it
        // instead of having the exception escape.
        try {
            composer.compose();
        } catch (const std::runtime_error& e) {
            refusal = e.what();
        }
        // The suffix is read whether or not composition succeeded.
        suffix = composer.channelSuffix;
    }

    // The observer template is looked up under the fixed name "obsTATemplate", which holds even
    // when the observer process itself is renamed.
    template_rec_t& observer() { return model.templateNamed("obsTATemplate"); }

    ScenarioModel model;
    std::optional<std::string> refusal;
    std::string suffix;
};

// A missing expression prints as empty, so an edge with no sync shows two spaces between "]" and
// "{", as in "lmax -> lmin [1]  {nxtCmt = false}".
std::string text(const expression_t& e) { return e.isNull() ? std::string() : e.text(); }

std::string endName(const location_rec_t* location, const branchpoint_rec_t* branchpoint)
{
    // A location end takes precedence over a branchpoint end, and "?" marks an edge end with
    // neither.
    if (location != nullptr) {
        return location->symbol.name();
    }
    return branchpoint != nullptr ? branchpoint->symbol.name() : "?";
}

// "from -> to [guard] sync {update}"
std::string edgeLine(const edge_rec_t& edge)
{
    return endName(edge.sourceLocation, edge.sourceBranchpoint) + " -> " +
           endName(edge.targetLocation, edge.targetBranchpoint) + " [" + text(edge.guard) + "] " + text(edge.sync) +
           " {" + text(edge.assignment) + "}";
}

std::vector<std::string> edgeLines(const template_rec_t& t)
{
    std::vector<std::string> lines;
    for (const edge_rec_t& edge : t.edges) {
        lines.push_back(edgeLine(edge));
    }
    return lines;
}

// Names in declaration order, committed ones marked with a trailing "!".
std::vector<std::string> locationNames(const template_rec_t& t)
{
    std::vector<std::string> names;
    for (const location_rec_t& location : t.locations) {
        // A trailing "!" marks committed locations, so one string comparison checks both the order
        // and the committedness of locations.
        names.push_back(location.symbol.name() + (location.symbol.type().isKind(TYPE_COMMITTED) ? "!" : ""));
    }
    return names;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

int countPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    int count = 0;
    for (const std::string& l : lines) {
        // rfind at position 0 matches only at the start, so this counts the lines that begin with
        // prefix.
        count += l.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

const variable_rec_t* globalVariable(TimedAutomataSystem& document, const std::string& name)
{
    // Returns the first global of that name, or null when there is none; the pointer points into
    // the document's own list.
    for (const variable_rec_t& variable : document.globalDeclarations().variables) {
        if (variable.symbol.name() == name) {
            return &variable;
        }
    }
    return nullptr;
}

std::string sync(const std::string& channel, bool send)
{
    // A trailing "!" marks a send and "?" a receive on the channel.
    return label("synchronisation", channel + (send ? "!" : "?"));
}

// A sends c1 to B, B sends c2 to C.
std::string relayModel(const std::string& chartElements, const std::string& declarations = "chan c1, c2;",
                       const std::string& thirdLine = "C")
{
    // thirdLine lets a case bind the chart's third line to something other than process C, for
    // example a name no process has.
    return nta(declarations,
               automaton("A", "", "", {"S0", "S1"}, {{"S0", "S1", sync("c1", true)}}) +
                   automaton("B", "", "", {"S0", "S1", "S2"},
                             {{"S0", "S1", sync("c1", false)}, {"S1", "S2", sync("c2", true)}}) +
                   automaton("C", "", "", {"S0", "S1"}, {{"S0", "S1", sync("c2", false)}}) +
                   chart("S", "", "", {{"i1", "A"}, {"i2", "B"}, {"i3", thirdLine}}, chartElements),
               "system A, B, C;");
}

TEST(ScenarioObserver, TwoMessagesWithoutPrechartGiveTheirCutsEdgesAndErrorEdges)
{
    // src and dst hold the 1-based positions of the sender and receiver in the system line, so A
    // to B on c1 is guarded by src == 1 && dst == 2.
    Composition c(relayModel(message("i1", "i2", 1, "c1") + message("i2", "i3", 2, "c2")));
    ASSERT_FALSE(c.refusal) << *c.refusal;
    // lmin is the start cut, id1 the cut after the first message, and lmax and Err are committed.
    EXPECT_EQ(locationNames(c.observer()), (std::vector<std::string>{"lmin", "id1", "lmax!", "Err!"}));
    EXPECT_EQ(c.observer().initial.name(), "lmin");
    EXPECT_EQ(edgeLines(c.observer()),
              (std::vector<std::string>{
                  // cut edges, the one into a new location after the recursion below it
                  "id1 -> lmax [src == 2 && dst == 3] c2_o? {src = 0, dst = 0, nxtCmt = true}",
                  "lmin -> id1 [src == 1 && dst == 2] c1_o? {src = 0, dst = 0}",
                  // the restart edge
                  "lmax -> lmin [1]  {nxtCmt = false}",
                  // skip loops per chart channel the system uses, on the non-committed locations
                  "lmin -> lmin [!(src == 1 && dst == 2)] c1_o? {src = 0, dst = 0}",
                  "id1 -> id1 [!(src == 1 && dst == 2)] c1_o? {src = 0, dst = 0}",
                  "lmin -> lmin [!(src == 2 && dst == 3)] c2_o? {src = 0, dst = 0}",
                  "id1 -> id1 [!(src == 2 && dst == 3)] c2_o? {src = 0, dst = 0}",
                  // messages out of order in the main chart
                  "lmin -> Err [src == 2 && dst == 3] c2_o? {nxtCmt = true}",
                  "id1 -> Err [src == 1 && dst == 2] c1_o? {nxtCmt = true}",
              }));
    // The observer process joins last, and the query's locations resolve.
    EXPECT_EQ(processNames(c.model.document), (std::vector<std::string>{"A", "B", "C", "obsTA"}));
    EXPECT_EQ(c.model.document.observerName, "obsTA");
    EXPECT_TRUE(c.model.document.isComposed());
    // The composed document compiles, the observer last.
    CompiledRuntime after(c.model.document);
    // Compilation must accept the composed document, and the observer comes last at index 3.
    ASSERT_EQ(after.system->staticProcessCount(), 4u);
    EXPECT_EQ(after.system->processAt(3)->name, "obsTA");
}

TEST(ScenarioObserver, ChartWithPrechartStartsInLpminAndCompletesItInLmin)
{
    // prechart(2) puts the c1 message at position 1 in the prechart and the c2 message at position
    // 3 in the main chart, so observing c1 moves the observer from lpmin to lmin.
    Composition c(relayModel(prechart(2) + message("i1", "i2", 1, "c1") + message("i2", "i3", 3, "c2"),
                             "chan c1, c2;"));
    ASSERT_FALSE(c.refusal) << *c.refusal;
    EXPECT_EQ(locationNames(c.observer()), (std::vector<std::string>{"lpmin", "lmin", "lmax!", "Err!"}));
    EXPECT_EQ(c.observer().initial.name(), "lpmin");
    const std::vector<std::string> lines = edgeLines(c.observer());
    EXPECT_EQ(lines[0], "lmin -> lmax [src == 2 && dst == 3] c2_o? {src = 0, dst = 0, nxtCmt = true}");
    EXPECT_EQ(lines[1], "lpmin -> lmin [src == 1 && dst == 2] c1_o? {src = 0, dst = 0}");
    // The restart edge goes back to lpmin, so the prechart has to be seen again before the main
    // chart is watched once more.
    EXPECT_EQ(lines[2], "lmax -> lpmin [1]  {nxtCmt = false}");
    // The prechart cut is left out of the error edges; the main chart's is not.
    EXPECT_FALSE(hasLine(lines, "lpmin -> Err [src == 2 && dst == 3] c2_o? {nxtCmt = true}"));
    EXPECT_TRUE(hasLine(lines, "lmin -> Err [src == 1 && dst == 2] c1_o? {nxtCmt = true}"));
}

TEST(ScenarioObserver, CutReachedTwiceIsDeclaredOnce)
{
    // The two messages involve disjoint pairs, so they may happen in either order and each order
    // takes a different path to the same final cut.
    const std::string xml = nta(
        "chan c, d;",
        automaton("A", "", "", {"S0", "S1"}, {{"S0", "S1", sync("c", true)}}) +
            automaton("B", "", "", {"S0", "S1"}, {{"S0", "S1", sync("c", false)}}) +
            automaton("C", "", "", {"S0", "S1"}, {{"S0", "S1", sync("d", true)}}) +
            automaton("D", "", "", {"S0", "S1"}, {{"S0", "S1", sync("d", false)}}) +
            chart("S", "", "", {{"i1", "A"}, {"i2", "B"}, {"i3", "C"}, {"i4", "D"}},
                  message("i1", "i2", 1, "c") + message("i3", "i4", 2, "d")),
        "system A, B, C, D;");
    Composition c(xml);
    ASSERT_FALSE(c.refusal) << *c.refusal;
    // id1 is the cut after c alone, id3 the cut after d alone, and lmax, reached from both,
    // appears only once.
    EXPECT_EQ(locationNames(c.observer()), (std::vector<std::string>{"lmin", "id1", "lmax!", "id3", "Err!"}));
    const std::vector<std::string> lines = edgeLines(c.observer());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{
                  "id1 -> lmax [src == 3 && dst == 4] d_o? {src = 0, dst = 0, nxtCmt = true}",
                  "lmin -> id1 [src == 1 && dst == 2] c_o? {src = 0, dst = 0}",
                  // the second path only gets an edge into the existing location
                  "id3 -> lmax [src == 1 && dst == 2] c_o? {src = 0, dst = 0, nxtCmt = true}",
                  "lmin -> id3 [src == 3 && dst == 4] d_o? {src = 0, dst = 0}",
                  "lmax -> lmin [1]  {nxtCmt = false}",
              }));
}

TEST(ScenarioObserver, ConditionsExitColdToTheStartAndHotToErr)
{
    struct Case {
        bool hot;
        std::string exit;
    };
    // lmin is committed, so the cold exit into it sets the committed flag.
    for (const Case& k : {Case{false, "lmin -> lmin [x <= 0]  {nxtCmt = true}"},
                          Case{true, "lmin -> Err [x <= 0]  {nxtCmt = true}"}}) {
        SCOPED_TRACE(k.hot ? "hot" : "cold");
        Composition c(relayModel(message("i1", "i2", 2, "c1") + message("i2", "i3", 3, "c2") +
                                     condition({"i1"}, 1, k.hot, "x &gt; 0"),
                                 "chan c1, c2; int x;"));
        ASSERT_FALSE(c.refusal) << *c.refusal;
        // A condition enabled first makes the initial location committed.
        EXPECT_EQ(locationNames(c.observer()), (std::vector<std::string>{"lmin!", "id1", "id2", "lmax!", "Err!"}));
        const std::vector<std::string> lines = edgeLines(c.observer());
        EXPECT_TRUE(hasLine(lines, "lmin -> id1 [x > 0]  {nxtCmt = false}"));
        EXPECT_TRUE(hasLine(lines, k.exit));
        // The cold case has exactly one lmin loop, which is its exit edge; the hot case has none.
        EXPECT_EQ(countPrefix(lines, "lmin -> lmin"), k.hot ? 0 : 1); // committed: no skip loop
    }
}

TEST(ScenarioObserver, SkipLoopsLetTrafficOfOtherPairsPass)
{
    // E also sends on c1 to B: that traffic is no chart message.
    const std::string xml =
        nta("chan c1;",
            automaton("A", "", "", {"S0", "S1"}, {{"S0", "S1", sync("c1", true)}}) +
                automaton("B", "", "", {"S0"}, {{"S0", "S0", sync("c1", false)}}) +
                automaton("E", "", "", {"S0"}, {{"S0", "S0", sync("c1", true)}}) +
                chart("S", "", "", {{"i1", "A"}, {"i2", "B"}}, message("i1", "i2", 1, "c1")),
            "system A, B, E;");
    Composition c(xml);
    ASSERT_FALSE(c.refusal) << *c.refusal;
    const std::vector<std::string> lines = edgeLines(c.observer());
    // A single skip loop on lmin covers all c1 traffic whose pair is not 1 to 2, including E's.
    EXPECT_EQ(countPrefix(lines, "lmin -> lmin"), 1);
    EXPECT_TRUE(hasLine(lines, "lmin -> lmin [!(src == 1 && dst == 2)] c1_o? {src = 0, dst = 0}"));
    // E's sends are split and announced as well, with E's number as sender.
    const std::vector<std::string> e = edgeLines(*std::next(c.model.document.processList().begin(), 2)->templateRecord);
    EXPECT_EQ(e, (std::vector<std::string>{"S0 -> o_id0 [mayFire] c1! {mayFire = false, src = 3}",
                                           "o_id0 -> S0 [1] c1_o! {mayFire = true}"}));
}

TEST(ScenarioObserver, MessagesOutOfOrderResetThePrechartAndFailTheMainChart)
{
    // prechart(3) puts the messages at positions 1 and 2 in the prechart and those at 4 and 5 in
    // the main chart.
    Composition c(relayModel(prechart(3) + message("i1", "i2", 1, "c1") + message("i2", "i3", 2, "c2") +
                                 message("i1", "i2", 4, "c1") + message("i2", "i3", 5, "c2"),
                             "chan c1, c2;"));
    ASSERT_FALSE(c.refusal) << *c.refusal;
    EXPECT_EQ(locationNames(c.observer()),
              (std::vector<std::string>{"lpmin", "id1", "lmin", "id3", "lmax!", "Err!"}));
    const std::vector<std::string> lines = edgeLines(c.observer());
    // In the prechart cut after the first message, the others lead back to lpmin ...
    EXPECT_EQ(countPrefix(lines, "id1 -> lpmin"), 3);
    EXPECT_TRUE(hasLine(lines, "id1 -> lpmin [src == 1 && dst == 2] c1_o? {src = 0, dst = 0}"));
    EXPECT_EQ(countPrefix(lines, "lpmin -> lpmin [src"), 0); // the initial location gets no resets
    // ... and in the main chart to Err.
    EXPECT_EQ(countPrefix(lines, "lmin -> Err"), 3);
    EXPECT_EQ(countPrefix(lines, "id3 -> Err"), 3);
    EXPECT_EQ(countPrefix(lines, "id1 -> Err"), 0);
}

TEST(ScenarioObserver, InvariantModeReplacesTheGuardedLoopsOfLpmin)
{
    const std::string elements = prechart(2) + message("i1", "i2", 1, "c1") + message("i2", "i3", 3, "c2");
    // The mode is passed to chart as its last argument, and it only changes the loops of lpmin.
    for (const std::string mode : {"Invariant", "Iterative"}) {
        SCOPED_TRACE(mode);
        const std::string xml =
            nta("chan c1, c2;",
                automaton("A", "", "", {"S0", "S1"}, {{"S0", "S1", sync("c1", true)}}) +
                    automaton("B", "", "", {"S0", "S1", "S2"},
                              {{"S0", "S1", sync("c1", false)}, {"S1", "S2", sync("c2", true)}}) +
                    automaton("C", "", "", {"S0", "S1"}, {{"S0", "S1", sync("c2", false)}}) +
                    chart("S", "", "", {{"i1", "A"}, {"i2", "B"}, {"i3", "C"}}, elements, mode),
                "system A, B, C;");
        Composition c(xml);
        ASSERT_FALSE(c.refusal) << *c.refusal;
        // Keeps only the lpmin self-loops in the order they were added.
        const std::vector<std::string> loops = [&c] {
            std::vector<std::string> result;
            for (const std::string& line : edgeLines(c.observer())) {
                if (line.rfind("lpmin -> lpmin", 0) == 0) {
                    result.push_back(line);
                }
            }
            return result;
        }();
        if (mode == "Invariant") {
            // In Invariant mode the loops are unguarded and do nothing, "[1] ... {1}", whereas
            // Iterative keeps the pair guard and clears src and dst.
            EXPECT_EQ(loops, (std::vector<std::string>{"lpmin -> lpmin [1] c1_o? {1}", "lpmin -> lpmin [1] c2_o? {1}"}));
        } else {
            EXPECT_EQ(loops, (std::vector<std::string>{"lpmin -> lpmin [!(src == 1 && dst == 2)] c1_o? {src = 0, dst = 0}",
                                                       "lpmin -> lpmin [!(src == 2 && dst == 3)] c2_o? {src = 0, dst = 0}"}));
        }
    }
}

TEST(ScenarioObserver, ObserverProcessNameIsMadeUnique)
{
    // A process already named obsTA exists and is itself the chart's i2 line, so the observer
    // cannot take that name.
    const std::string xml = nta("chan c1, c2;",
                                automaton("A", "", "", {"S0", "S1"}, {{"S0", "S1", sync("c1", true)}}) +
                                    automaton("B", "", "", {"S0"}, {{"S0", "S0", sync("c1", false)}}) +
                                    chart("S", "", "", {{"i1", "A"}, {"i2", "obsTA"}}, message("i1", "i2", 1, "c1")),
                                "obsTA = B();\nsystem A, obsTA;");
    Composition c(xml);
    ASSERT_FALSE(c.refusal) << *c.refusal;
    // The observer is given the suffix "_o", and the query will use that name through
    // observerName.
    EXPECT_EQ(c.model.document.observerName, "obsTA_o");
    EXPECT_EQ(processNames(c.model.document), (std::vector<std::string>{"A", "obsTA", "obsTA_o"}));
}

// ---- instrumentation ----

TEST(ScenarioInstrumentation, SuffixIsTheFirstCandidateNoChannelEndsWith)
{
    struct Case {
        std::string declarations;
        std::string suffix;
    };
    // The suffix starts as "_o" and becomes "_o0", "_o1" and so on while a channel name ends with
    // it; req_o forces "_o0", req_o plus ack_o0 forces "_o1", the int x_o is no channel and is
    // ignored, and the array arr_o counts as a channel.
    for (const Case& k : {Case{"chan c1, c2;", "_o"}, Case{"chan c1, c2, req_o;", "_o0"},
                          Case{"chan c1, c2, req_o, ack_o0;", "_o1"}, Case{"chan c1, c2; int x_o;", "_o"},
                          Case{"chan c1, c2, arr_o[2];", "_o0"}}) {
        SCOPED_TRACE(k.declarations);
        Composition c(relayModel(message("i1", "i2", 1, "c1"), k.declarations));
        ASSERT_FALSE(c.refusal) << *c.refusal;
        EXPECT_EQ(c.suffix, k.suffix);
        // Every chart channel gets a copy named with the chosen suffix, for example "c1_o0".
        EXPECT_NE(globalVariable(c.model.document, "c1" + k.suffix), nullptr);
    }
}

TEST(ScenarioInstrumentation, SendingEdgeIsSplitThroughACommittedLocation)
{
    const std::string xml =
        nta("chan req; int v; clock x;",
            automaton("A", "", "", {"L", "M"}, {{"L", "M", label("guard", "v == 0") + sync("req", true) +
                                                                 label("assignment", "v = 1")}},
                      "") +
                automaton("B", "", "", {"S0", "S1"}, {{"S0", "S1", sync("req", false)}}) +
                chart("S", "", "", {{"i1", "A"}, {"i2", "B"}}, message("i1", "i2", 1, "req")),
            "system A, B;");
    // M carries an invariant, which the new location takes over.
    std::string withInvariant = xml;
    // The plain M element is replaced with one that has the invariant x <= 3, escaped as XML text.
    const std::string plainM = "<location id=\"A_M\"><name>M</name></location>";
    withInvariant.replace(withInvariant.find(plainM), plainM.size(),
                          "<location id=\"A_M\"><name>M</name><label kind=\"invariant\">x &lt;= 3</label></location>");
    Composition c(withInvariant);
    ASSERT_FALSE(c.refusal) << *c.refusal;
    const template_rec_t& a = *c.model.document.processList().front().templateRecord;
    EXPECT_EQ(locationNames(a), (std::vector<std::string>{"L", "M", "o_id0!"}));
    // The committed location between the halves takes M's invariant record, so the time limit of
    // the target holds in between as well.
    EXPECT_EQ(a.locations[2].invariant, a.locations[1].invariant);
    EXPECT_NE(text(a.locations[2].invariant).find("x <= 3"), std::string::npos);
    // The first half keeps the guard, sync and update and adds the mayFire check, the mayFire
    // reset and the sender's number; the second half only announces on req_o and sets mayFire
    // back.
    EXPECT_EQ(edgeLines(a), (std::vector<std::string>{"L -> o_id0 [v == 0 && mayFire] req! {v = 1, mayFire = false, src = 1}",
                                                      "o_id0 -> M [1] req_o! {mayFire = true}"}));
    // Both halves are uncontrollable, have the action "SKIP" and no probability, whatever the
    // original edge had.
    for (const edge_rec_t& edge : a.edges) {
        EXPECT_FALSE(edge.controllable);
        EXPECT_EQ(edge.actionName, "SKIP");
        EXPECT_TRUE(edge.probability.isNull());
    }
    // The receiver records its number; "mayFire" starts true and "nxtCmt" false.
    EXPECT_EQ(edgeLines(*c.model.document.processList().begin()->templateRecord).size(), 2u);
    const template_rec_t& b = *std::next(c.model.document.processList().begin())->templateRecord;
    // The receiver is not split; its update only records its own number, 2, in dst.
    EXPECT_EQ(edgeLines(b), (std::vector<std::string>{"S0 -> S1 [1] req? {dst = 2}"}));
    EXPECT_EQ(text(globalVariable(c.model.document, "mayFire")->initialiser), "true");
    EXPECT_EQ(text(globalVariable(c.model.document, "nxtCmt")->initialiser), "false");
}

TEST(ScenarioInstrumentation, TakenLocationNamesGrowByThePrefix)
{
    const std::string xml =
        nta("chan c1;",
            automaton("A", "", "", {"o_id0", "M"}, {{"o_id0", "M", sync("c1", true)}, {"M", "o_id0", sync("c1", true)}}) +
                automaton("B", "", "", {"S0"}, {{"S0", "S0", sync("c1", false)}}) +
                chart("S", "", "", {{"i1", "A"}, {"i2", "B"}}, message("i1", "i2", 1, "c1")),
            "system A, B;");
    Composition c(xml);
    ASSERT_FALSE(c.refusal) << *c.refusal;
    const template_rec_t& a = *c.model.document.processList().front().templateRecord;
    EXPECT_EQ(locationNames(a), (std::vector<std::string>{"o_id0", "M", "o_o_id0!", "o_id1!"}));
}

TEST(ScenarioInstrumentation, ProcessesOfASharedTemplateAreInstrumentedApart)
{
    const std::string xml =
        nta("chan c1; chan d;",
            automaton("T", "const int[1,2] id", "", {"S0", "S1"}, {{"S0", "S1", sync("c1", true)}}) +
                automaton("B", "", "", {"S0"}, {{"S0", "S0", sync("c1", false)}, {"S0", "S0", sync("d", false)}}) +
                chart("S", "", "", {{"i1", "P1"}, {"i2", "B"}}, message("i1", "i2", 1, "c1")),
            "P1 = T(1); P2 = T(2);\nsystem P1, P2, B;");
    Composition c(xml);
    ASSERT_FALSE(c.refusal) << *c.refusal;
    // The processes appear in system order: P1, P2, then B.
    auto process = c.model.document.processList().begin();
    const template_rec_t& p1 = *process->templateRecord;
    const template_rec_t& p2 = *(++process)->templateRecord;
    const template_rec_t& b = *(++process)->templateRecord;
    // P1 and P2 share T but get separate template records, so each can write its own number into
    // src, 1 and 2.
    EXPECT_NE(&p1, &p2);
    EXPECT_EQ(edgeLines(p1), (std::vector<std::string>{"S0 -> o_id0 [mayFire] c1! {mayFire = false, src = 1}",
                                                       "o_id0 -> S1 [1] c1_o! {mayFire = true}"}));
    EXPECT_EQ(edgeLines(p2), (std::vector<std::string>{"S0 -> o_id0 [mayFire] c1! {mayFire = false, src = 2}",
                                                       "o_id0 -> S1 [1] c1_o! {mayFire = true}"}));
    // A channel no chart message uses is left alone.
    EXPECT_EQ(edgeLines(b), (std::vector<std::string>{"S0 -> S0 [1] c1? {dst = 3}", "S0 -> S0 [1] d? {1}"}));
}

TEST(ScenarioInstrumentation, CommittedSendersWaitWhileTheObserverIsCommitted)
{
    const std::string xml =
        nta("chan c1, c2;",
            automaton("A", "", "", {"S0", "S1", "S2"},
                      {{"S0", "S1", sync("c1", true)}, {"S1", "S2", sync("c2", true)}}) +
                automaton("B", "", "", {"S0"}, {{"S0", "S0", sync("c1", false)}, {"S0", "S0", sync("c2", false)}}) +
                chart("S", "", "", {{"i1", "A"}, {"i2", "B"}}, message("i1", "i2", 1, "c1") + message("i1", "i2", 2, "c2")),
            "system A, B;");
    std::string committed = xml;
    const std::string s1 = "<location id=\"A_S1\"><name>S1</name></location>";
    // Adds a committed marker for S1 after its location element, so only A's second sending edge
    // starts in a committed location.
    committed.replace(committed.find(s1), s1.size(), s1 + "<committed ref=\"A_S1\"/>");
    Composition c(committed);
    ASSERT_FALSE(c.refusal) << *c.refusal;
    const std::vector<std::string> a = edgeLines(*c.model.document.processList().front().templateRecord);
    EXPECT_TRUE(hasLine(a, "S0 -> o_id0 [mayFire] c1! {mayFire = false, src = 1}"));
    // A send from a committed location also waits on !nxtCmt, so it cannot fire while the observer
    // sits in a committed location.
    EXPECT_TRUE(hasLine(a, "S1 -> o_id1 [mayFire && !nxtCmt] c2! {mayFire = false, src = 1}"));
    EXPECT_TRUE(hasLine(a, "o_id1 -> S2 [1] c2_o! {mayFire = true}")); // second halves are passed over
}

TEST(ScenarioInstrumentation, ObserverEdgesSetAndClearTheCommittedFlag)
{
    // Condition first: lmin is committed; the edge lmin -> id1 goes between a committed
    // and a normal location, lmax is committed, and so is Err.
    Composition c(relayModel(message("i1", "i2", 2, "c1") + message("i2", "i3", 3, "c2") +
                                 condition({"i1"}, 1, false, "x &gt; 0") + condition({"i3"}, 4, true, "x &lt; 5"),
                             "chan c1, c2; int x;"));
    ASSERT_FALSE(c.refusal) << *c.refusal;
    const std::vector<std::string> lines = edgeLines(c.observer());
    EXPECT_TRUE(hasLine(lines, "lmin -> id1 [x > 0]  {nxtCmt = false}"));            // committed to normal
    EXPECT_TRUE(hasLine(lines, "id3 -> lmax [x < 5]  {nxtCmt = true}"));             // committed to committed
    EXPECT_TRUE(hasLine(lines, "id2 -> id3 [src == 2 && dst == 3] c2_o? {src = 0, dst = 0, nxtCmt = true}"));
    // Here lmin is committed because the condition comes first, so the restart edge sets nxtCmt to
    // true, unlike the false of the earlier relay test.
    EXPECT_TRUE(hasLine(lines, "lmax -> lmin [1]  {nxtCmt = true}"));
}

TEST(ScenarioInstrumentation, BroadcastChartChannelIsCopiedAsAPlainChannel)
{
    // c1 is a broadcast channel and the chart uses it; c2 is urgent but no chart message uses it.
    Composition c(relayModel(message("i1", "i2", 1, "c1"), "broadcast chan c1; urgent chan c2;"));
    ASSERT_FALSE(c.refusal) << *c.refusal;
    const variable_rec_t* copy = globalVariable(c.model.document, "c1_o");
    ASSERT_NE(copy, nullptr);
    // The copy is a plain channel with neither the broadcast nor the urgent flag, whatever c1 was
    // declared as.
    EXPECT_TRUE(copy->symbol.type().isKind(TYPE_CHANNEL));
    EXPECT_FALSE(copy->symbol.type().isKind(TYPE_BROADCAST));
    EXPECT_FALSE(copy->symbol.type().isKind(TYPE_URGENT));
}

TEST(ScenarioInstrumentation, SelectOnlyInTheGuardStaysOnTheFirstHalf)
{
    const std::string xml =
        nta("chan c1; int v;",
            automaton("A", "", "", {"S0", "S1"},
                      {{"S0", "S1", label("select", "i : int[0,2]") + label("guard", "i == v") + sync("c1", true) +
                                        label("assignment", "v = i")}}) +
                automaton("B", "", "", {"S0"}, {{"S0", "S0", sync("c1", false)}}) +
                chart("S", "", "", {{"i1", "A"}, {"i2", "B"}}, message("i1", "i2", 1, "c1")),
            "system A, B;");
    Composition c(xml);
    ASSERT_FALSE(c.refusal) << *c.refusal;
    const template_rec_t& a = *c.model.document.processList().front().templateRecord;
    ASSERT_EQ(a.edges.size(), 2u);
    const edge_rec_t& first = a.edges[0];
    const edge_rec_t& second = a.edges[1];
    EXPECT_EQ(edgeLine(first), "S0 -> o_id0 [i == v && mayFire] c1! {v = i, mayFire = false, src = 1}");
    ASSERT_EQ(first.select.symbolCount(), 1u);
    // The first half keeps the select with its one symbol, and both its guard and its update must
    // refer to that very symbol.
    const identifier_t i = first.select.symbolAt(0);
    // Guard and update read the first half's own select variable.
    EXPECT_EQ(first.guard[0][0].symbol(), i);
    EXPECT_EQ(first.assignment[0][0][1].symbol(), i);
    // The second half carries no select.
    EXPECT_EQ(second.select.symbolCount(), 0u);
}

// ---- refusals ----

TEST(ScenarioRefusals, ChartsTheObserverCannotFollowAreRefused)
{
    struct Case {
        std::string name;
        std::string xml;
        std::string message;
    };
    // The sender picks the channel index through select, so the observer cannot tell whether an
    // edge sends on the chart's c[1].
    const std::string selectModel =
        nta("chan c[3];",
            automaton("A", "", "", {"S0", "S1"},
                      {{"S0", "S1", label("select", "i : int[0,2]") + sync("c[i]", true)}}) +
                automaton("B", "", "", {"S0"}, {{"S0", "S0", label("select", "j : int[0,2]") + sync("c[j]", false)}}) +
                chart("S", "", "", {{"i1", "A"}, {"i2", "B"}}, message("i1", "i2", 1, "c[1]")),
            "system A, B;");
    // A chart with no elements, a prechart that takes both messages, a select on the chart channel
    // and a line naming the unknown process Z are each refused with their message key.
    const std::vector<Case> cases = {
        {"no regions", relayModel(""), "$Invalid_scenario_chart"},
        {"prechart only", relayModel(prechart(5) + message("i1", "i2", 1, "c1") + message("i2", "i3", 2, "c2")),
         "$Invalid_scenario_chart"},
        {"select on the chart channel", selectModel, "$Select_on_scenario_channel_not_supported"},
        {"line naming no process", relayModel(message("i1", "i2", 1, "c1"), "chan c1, c2;", "Z"),
         "$No_such_TA_process: Z"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Composition c(k.xml);
        // ASSERT stops a case with no refusal before its message is dereferenced.
        ASSERT_TRUE(c.refusal);
        EXPECT_EQ(*c.refusal, k.message);
    }
}

TEST(ScenarioRefusals, RegionsThatAreNeverEnabledAreRefused)
{
    // A condition anchored on no line is never the earliest region of any line: once the
    // message is observed, a region remains that no cut can take.
    Composition c(relayModel(message("i1", "i2", 1, "c1") + condition({"i1"}, 2, true, "true")),
                  [](ScenarioModel& model) { model.templateNamed("S").conditions.front().anchors.clear(); });
    ASSERT_TRUE(c.refusal);
    EXPECT_EQ(*c.refusal, "$Invalid_scenario_chart");
}

} // namespace
