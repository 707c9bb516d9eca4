/*
 * Feeds XML model text through readXmlBuffer and readXmlFile into XmlRecorder, which writes each
 * builder call it receives as one line, and compares those lines with what each model should
 * produce. Errors and warnings are tagged with the XML path of the text they came from. The
 * recorder finds that path from the positions the reader notes while it reads. Tests put a lone
 * "(" into an element so that its syntax error reveals the path. Broken structure is expected as a
 * thrown std::runtime_error. Problems inside texts are reported through the builder, and reading
 * goes on to done.
 */
#include "frontend/XmlModelReader.h"

#include "model/TypeException.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Records, as one line each, what the reader tells a builder: the structural calls,
// and every error and warning with the path of the fragment it was reported in.
class XmlRecorder : public Mavo::AbstractBuilder {
public:
    // Every call in arrival order. diagnostics(), without() and the path helpers below only select
    // from it.
    std::vector<std::string> calls;
    // A later note at the same position overwrites the earlier one, so the last path noted there
    // wins.
    std::map<int32_t, std::string> paths; // fragment starts and line starts by position
    std::string throwOnState;             // procState of this name throws TypeException

    // The path a diagnostic is shown at: that of the last position noted at or before
    // the current range, as the document's position table resolves it.
    std::string pathOfCurrentRange() const
    {
        // With notes at 0 and 20, a range starting at 25 finds 20 as the last note at or before
        // it, and one starting at 20 also gets 20's path. A range starting before every note gets
        // "?".
        auto entry = paths.upper_bound(currentRange.start);
        return entry == paths.begin() ? std::string("?") : std::prev(entry)->second;
    }

    // rfind with position 0 only tests whether the line begins with "error " or "warning ".
    std::vector<std::string> diagnostics() const
    {
        std::vector<std::string> out;
        for (const std::string& call : calls) {
            if (call.rfind("error ", 0) == 0 || call.rfind("warning ", 0) == 0) {
                out.push_back(call);
            }
        }
        return out;
    }
    // Returns every line not starting with prefix. Passing "error" keeps warnings and structural
    // calls while dropping errors whose text varies.
    std::vector<std::string> without(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& call : calls) {
            if (call.rfind(prefix, 0) != 0) {
                out.push_back(call);
            }
        }
        return out;
    }

    // Only the position and the path are kept. The two middle arguments are ignored.
    void notePosition(int32_t position, int32_t, int32_t, const std::string& path) override
    {
        paths[position] = path;
    }
    void emitError(const std::string& message) override
    {
        // The path is appended after " @", the marker that pathsOfSyntaxErrors and
        // withSyntaxErrorsShort split on.
        calls.push_back("error " + message + " @" + pathOfCurrentRange());
    }
    void emitWarning(const std::string& message) override
    {
        calls.push_back("warning " + message + " @" + pathOfCurrentRange());
    }
    void procBegin(const char* name, bool timed, const std::string& type, const std::string& mode) override
    {
        // type and mode are bracketed so that empty values still show as [].
        calls.push_back("procBegin " + std::string(name) + (timed ? " ta" : " lsc") + " [" + type + "] [" + mode + "]");
    }
    void procEnd() override { calls.push_back("procEnd"); }
    void procState(const char* name, bool invariant, bool rate) override
    {
        // The throw comes before anything is recorded, so a refused state leaves no procState
        // line, only the error the reader reports for it.
        if (throwOnState == name) {
            throw Mavo::TypeException(std::string("$Refused ") + name);
        }
        // std::to_string on a bool prints 0 or 1, so a location with neither invariant nor rate
        // reads as "00".
        calls.push_back("procState " + std::string(name) + " " + std::to_string(invariant) + std::to_string(rate));
    }
    void procStateCommit(const char* name) override { calls.push_back("commit " + std::string(name)); }
    void procStateUrgent(const char* name) override { calls.push_back("urgent " + std::string(name)); }
    void procStateInit(const char* name) override { calls.push_back("init " + std::string(name)); }
    void procEdgeBegin(const char* source, const char* target, bool controllable, const char* action) override
    {
        calls.push_back("edge " + std::string(source) + "->" + target + (controllable ? " controllable " : " ") +
                        action);
    }
    void procEdgeEnd(const char*, const char*) override { calls.push_back("edgeEnd"); }
    void procBranchpoint(const char* name) override { calls.push_back("branchpoint " + std::string(name)); }
    void procInstanceLine() override { calls.push_back("instanceLine"); }
    void instanceName(const char* name, bool) override { calls.push_back("instanceName " + std::string(name)); }
    // Overrides that record nothing. The tests compare only the recorded lines, and argument
    // expressions are not among them.
    void instanceNameBegin(const char*) override {}
    void exprNar(int32_t) override {}
    // Records a name given with arguments together with their count, so Q(1, 2) becomes "Q with
    // 2".
    void instancNameEnd(const char* name, uint32_t count) override
    {
        calls.push_back("instanceName " + std::string(name) + " with " + std::to_string(count));
    }
    void procMessage(const char* source, const char* target, int32_t location, bool inPrechart) override
    {
        calls.push_back("message " + std::string(source) + "->" + target + " at " + std::to_string(location) +
                        (inPrechart ? " pre" : ""));
    }
    void procCondition(const std::vector<std::string>& anchors, int32_t location, bool inPrechart,
                       bool hot) override
    {
        std::string line = "condition";
        for (const std::string& anchor : anchors) {
            line += " " + anchor;
        }
        calls.push_back(line + " at " + std::to_string(location) + (inPrechart ? " pre" : "") + (hot ? " hot" : ""));
    }
    void procLscUpdate(const char* anchor, int32_t location, bool inPrechart) override
    {
        calls.push_back("update " + std::string(anchor) + " at " + std::to_string(location) +
                        (inPrechart ? " pre" : ""));
    }
    void hasPrechart(bool present) override { calls.push_back(present ? "prechart yes" : "prechart no"); }
    void queryBegin() override { calls.push_back("queryBegin"); }
    void queryFormula(const char* formula, const char* location) override
    {
        // A null formula prints as null, so it cannot be confused with a present but empty one.
        calls.push_back("formula " + (formula ? "[" + std::string(formula) + "]" : std::string("null")) + " " +
                        location);
    }
    void queryComment(const char* comment) override
    {
        calls.push_back("comment " + (comment ? "[" + std::string(comment) + "]" : std::string("null")));
    }
    void queryEnd() override { calls.push_back("queryEnd"); }
    void done() override { calls.push_back("done"); }
    void exprBuiltinFunction3(int32_t) override {}
    void exprMitlEventually(int32_t, int32_t) override {}
    void exprMitlAlways(int32_t, int32_t) override {}
};

// The recorder is returned even when the result is nonzero. EXPECT_EQ marks the calling test
// failed without stopping it.
XmlRecorder read(const std::string& xml)
{
    XmlRecorder recorder;
    EXPECT_EQ(Mavo::readXmlBuffer(xml.c_str(), recorder, true), 0);
    return recorder;
}

// Catches only std::runtime_error, so any other exception escapes and fails the test. "<no error>"
// means the read finished without throwing.
std::string runtimeErrorOf(const std::string& xml)
{
    XmlRecorder recorder;
    try {
        Mavo::readXmlBuffer(xml.c_str(), recorder, true);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

// A syntax error that the parser reports before it calls any builder operation, so the
// path of its report shows where the reader said the text stands.
constexpr const char* BAD = "(";

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Keeps the text after the last " @" of each syntax error, in order. For example, "error
// $syntax_error: $unexpected $end @/nta/system" gives "/nta/system".
std::vector<std::string> pathsOfSyntaxErrors(const XmlRecorder& recorder)
{
    std::vector<std::string> paths;
    for (const std::string& call : recorder.calls) {
        if (startsWith(call, "error $syntax_error")) {
            paths.push_back(call.substr(call.rfind(" @") + 2));
        }
    }
    return paths;
}

// Syntax errors shortened to their place, whatever tokens their messages name.
std::vector<std::string> withSyntaxErrorsShort(const std::vector<std::string>& calls)
{
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        // The substring from the last " @" keeps the place of the error and drops the token names
        // in its message.
        out.push_back(startsWith(call, "error $syntax_error") ? "syntax error" + call.substr(call.rfind(" @")) : call);
    }
    return out;
}

// Each BAD text sits in a different kind of element. The expected paths number templates,
// locations, transitions and labels within their own parent, starting from 1.
TEST(XmlModelReader, TextsAreParsedAtThePathsOfTheirElements)
{
    const std::string xml = std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<nta>
  <declaration>)") + BAD + R"(</declaration>
  <template><name>A</name><location id="a0"/><init ref="a0"/></template>
  <template>
    <name>P</name>
    <parameter>)" + BAD + R"(</parameter>
    <declaration>)" + BAD + R"(</declaration>
    <location id="a"><label kind="invariant">)" + BAD + R"(</label></location>
    <location id="b"><label kind="comments">x</label><label kind="exponentialrate">)" + BAD + R"(</label></location>
    <init ref="a"/>
    <transition>
      <source ref="a"/><target ref="b"/>
      <label kind="guard"/>
      <label kind="synchronisation">)" + BAD + R"(</label>
      <label kind="Guard">)" + BAD + R"(</label>
      <nail x="1" y="2"/>
    </transition>
  </template>
  <instantiation>)" + BAD + R"(</instantiation>
  <system>)" + BAD + R"(</system>
</nta>)";
    const XmlRecorder recorder = read(xml);
    // Eight errors in all. Template A has no text that fails, the comments label is not parsed,
    // and the label of kind "Guard" with a capital G draws nothing although it holds BAD.
    EXPECT_EQ(pathsOfSyntaxErrors(recorder),
              (std::vector<std::string>{"/nta/declaration", "/nta/template[2]/parameter",
                                        "/nta/template[2]/declaration", "/nta/template[2]/location[1]/label[1]",
                                        "/nta/template[2]/location[2]/label[2]",
                                        "/nta/template[2]/transition[1]/label[2]", "/nta/instantiation",
                                        "/nta/system"}));
}

TEST(XmlModelReader, ProjectRootIsReadLikeNta)
{
    const XmlRecorder recorder = read(std::string("<project><declaration>") + BAD +
                                      "</declaration><system>   </system></project>");
    EXPECT_EQ(pathsOfSyntaxErrors(recorder),
              (std::vector<std::string>{"/project/declaration", "/project/system"}));
    // A system holding only blanks is parsed and ends too early.
    EXPECT_EQ(recorder.diagnostics().back(), "error $syntax_error: $unexpected $end @/project/system");
}

TEST(XmlModelReader, TemplateLocationsBranchpointsAndEdgesBecomeBuilderCalls)
{
    const XmlRecorder recorder = read(R"(<nta>
  <template>
    <name> P </name>
    <location id="id0"><name>start</name><committed/></location>
    <location id="id3"/>
    <location id="id4"><name>w</name><urgent/></location>
    <branchpoint id="id5"/>
    <init ref="id3"/>
    <transition controllable="TRUE"><source ref="id0"/><target ref="id5"/></transition>
    <transition/>
    <transition controllable="true" action="go"><source ref="id5"/><target ref="id4"/></transition>
  </template>
  <system>   </system>
</nta>)");
    // Unnamed locations and branchpoints get "_" plus their id, names are trimmed, and a missing
    // action prints SKIP. committed and urgent marks follow their procState, and init comes after
    // all locations and branchpoints. controllable="TRUE" is not taken as controllable, and the
    // empty <transition/> adds no call.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{
                                  "procBegin P ta [] []",
                                  "procState start 00",
                                  "commit start",
                                  "procState _id3 00",
                                  "procState w 00",
                                  "urgent w",
                                  "branchpoint _id5",
                                  "init _id3",
                                  "edge start->_id5 SKIP",
                                  "edgeEnd",
                                  "edge _id5->w controllable go",
                                  "edgeEnd",
                                  "procEnd",
                                  "error $syntax_error: $unexpected $end @/nta/system",
                                  "done",
                              }));
}

TEST(XmlModelReader, NameTextsAreCheckedAsIdentifiers)
{
    struct Case {
        const char* text;
        const char* name;  // as given to procState
        const char* error; // or empty
    };
    const Case cases[] = {
        {" \n start\t", "start", ""},
        {"_a1#$", "_a1#$", ""},
        {"while", "while", ""}, // a keyword of the new syntax only
        {"int", "_L", "$Keywords_are_not_allowed_here"},
        {"sup", "_L", "$Keywords_are_not_allowed_here"}, // a query keyword
        {"1st", "_L", "Invalid identifier"},
        {"a b", "_L", "Invalid identifier"},
        {"caf\xc3\xa9", "_L", "Invalid identifier"},
        {"<![CDATA[   ]]>", "_L", ""}, // blanks are no text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const XmlRecorder recorder = read(std::string(R"(<nta><template><location id="L"><name>)") + c.text +
                                          R"(</name></location><init ref="L"/></template><system/></nta>)");
        // Index 0 is procBegin, so index 1 is the location's procState. A refused name falls back
        // to "_" plus the id L.
        EXPECT_EQ(recorder.without("error").at(1), std::string("procState ") + c.name + " 00");
        const std::vector<std::string> diagnostics = recorder.diagnostics();
        // Refused names are reported at the name element's own path.
        if (*c.error != '\0') {
            EXPECT_EQ(diagnostics.at(0), std::string("error ") + c.error + " @/nta/template[1]/location[1]/name");
        } else {
            EXPECT_EQ(diagnostics.size(), 1u); // only the empty system
        }
    }
}

TEST(XmlModelReader, EmptyElementsArePassedOverAndLabelsAreNumberedPerElement)
{
    const XmlRecorder recorder = read(std::string(R"(<nta>
  <declaration/>
  <template/>
  <template>
    <name/><name>Q</name>
    <location id="a"/>
    <init ref="a"/>
    <transition><source ref="a"/><target ref="a"/><label kind="select"/><label kind="assignment">)") +
                                      BAD + R"(</label></transition>
    <transition><source ref="a"/><target ref="a"/><label kind="probability">)" + BAD + R"(</label></transition>
  </template>
  <system/>
</nta>)");
    // The empty declaration, template, name and select add neither calls nor errors. The empty
    // template still counts, so the next one is template[2], and label numbering restarts in every
    // transition.
    EXPECT_EQ(pathsOfSyntaxErrors(recorder),
              (std::vector<std::string>{"/nta/template[2]/transition[1]/label[2]",
                                        "/nta/template[2]/transition[2]/label[1]", "/nta/system"}));
    EXPECT_EQ(recorder.calls.at(0), "procBegin Q ta [] []");
}

TEST(XmlModelReader, UnrecognizedElementsAreWarnedAboutAndReadInTheirPlace)
{
    const XmlRecorder recorder = read(R"(<nta>
  <extra/>
  <template>
    <group><name>G</name></group>
    <location id="a"/><init ref="a"/>
  </template>
  <system>  </system>
</nta>)");
    // Unknown tags warn at their own path, yet their content is still read where it stands: the
    // name inside group names the template G.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{
                                  "warning Unrecognized tag extra @/nta/extra",
                                  "warning Unrecognized tag group @/nta/template[1]/group",
                                  "procBegin G ta [] []",
                                  "procState _a 00",
                                  "init _a",
                                  "procEnd",
                                  "error $syntax_error: $unexpected $end @/nta/system",
                                  "done",
                              }));
}

TEST(XmlModelReader, MissingInitialLocationIsReportedAtTheTemplate)
{
    for (const char* init : {"", R"(<init/>)"}) {
        SCOPED_TRACE(init);
        const XmlRecorder recorder = read(std::string(R"(<nta><template><name>P</name><location id="a"/>)") + init +
                                          R"(</template><template><name>Q</name></template><system/></nta>)");
        const std::vector<std::string> diagnostics = recorder.diagnostics();
        // A missing init and an init without ref are both reported, not thrown. Q, which has no
        // locations at all, is reported as well.
        ASSERT_GE(diagnostics.size(), 2u);
        EXPECT_EQ(diagnostics[0], "error $Missing_initial_location @/nta/template[1]");
        EXPECT_EQ(diagnostics[1], "error $Missing_initial_location @/nta/template[2]");
    }
}

TEST(XmlModelReader, ReferencesResolveDocumentWideToTheLatestEntry)
{
    const XmlRecorder recorder = read(R"(<nta>
  <template><name>A</name><location id="x"><name>first</name></location><init ref="x"/></template>
  <template><name>B</name>
    <location id="y"><name>here</name></location>
    <location id="y"><name>again</name></location>
    <init ref="x"/>
    <transition><source ref="y"/><target ref="x"/></transition>
  </template>
  <system/>
</nta>)");
    // Ids resolve across templates: B's init ref x names A's location first, and the duplicate id
    // y resolves to the later location, again. A gives calls 0 to 3, and B's procBegin and two
    // states give 4 to 6, so 7 and 8 are B's init and edge.
    EXPECT_EQ(recorder.calls.at(7), "init first");
    EXPECT_EQ(recorder.calls.at(8), "edge again->first SKIP");
}

TEST(XmlModelReader, BrokenStructureIsThrownAsRuntimeError)
{
    struct Case {
        const char* xml;
        const char* error;
    };
    // A reference to an id that appears later in the file is missing, so references resolve only
    // to what has already been read. An empty buffer, a bare declaration and an unclosed root all
    // end the document too early.
    const Case cases[] = {
        {R"(<?xml version="1.0"?>)", "Unexpected end of XML document"},
        {"", "Unexpected end of XML document"},
        {"<nta><declaration>int x;</declaration>", "Unexpected end of XML document"},
        {"<nta><template></nta>", "Unexpected end of XML document"},
        {"<model><system>x</system></model>", "Missing nta or project element"},
        {"<nta/>", "Missing nta or project element"},
        {R"(<nta><template><location id="a"/><init ref="b"/></template><system/></nta>)", "Missing reference"},
        {R"(<nta><template><location id="a"/><init ref="a"/>
            <transition><source ref="a"/><target ref="later"/></transition>
            <location id="later"/></template><system/></nta>)",
         "Missing reference"},
        {R"(<nta><template><location id="a"/><init ref="a"/><transition><source/></transition></template></nta>)",
         "Missing reference"},
        {R"(<nta><template><location id="a"/><init ref="a"/><transition><target ref="a"/></transition>)"
         R"(</template></nta>)",
         "Missing source element"},
        {R"(<nta><template><location id="a"/><init ref="a"/><transition><source ref="a"/></transition>)"
         R"(</template></nta>)",
         "Missing target element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(runtimeErrorOf(c.xml), c.error);
    }
}

TEST(XmlModelReader, MissingSystemIsReportedAtTheRootWithoutThrowing)
{
    const XmlRecorder nta = read("<nta><declaration/></nta>");
    // The missing system is reported at the root's path without a throw, and reading still reaches
    // done.
    EXPECT_EQ(nta.calls, (std::vector<std::string>{"error $Missing_system_tag @/nta", "done"}));
    const XmlRecorder project = read("<project>\n</project>");
    EXPECT_EQ(project.calls, (std::vector<std::string>{"error $Missing_system_tag @/project", "done"}));
    // Queries behind a missing system are still read.
    const XmlRecorder withQueries = read("<nta><queries><query/></queries></nta>");
    EXPECT_EQ(withQueries.calls,
              (std::vector<std::string>{"error $Missing_system_tag @/nta", "queryBegin", "queryEnd", "done"}));
}

TEST(XmlModelReader, QueriesWithAndWithoutFormulaAndComment)
{
    const XmlRecorder recorder = read(R"(<nta><system>  </system>
  <queries>
    <query><formula>A[] not deadlock</formula><comment>safety</comment></query>
    <query><formula>E&lt;&gt; x &gt; 1</formula></query>
    <query/>
    <query><comment>only a note</comment></query>
    <query><formula/><comment>c</comment></query>
    <query><comment>first</comment><formula>hidden</formula></query>
    <query><formula>E&lt;&gt; <!-- why --> p.done</formula><comment><!--c--></comment></query>
    <query><formula></formula></query>
  </queries>
</nta>)");
    // A formula or comment that is missing adds no call, and an empty formula element is passed as
    // null. A comment before the formula hides the formula. Entities are decoded, an XML comment
    // inside a formula is dropped but leaves the blanks around it, and a comment element holding
    // only an XML comment passes that comment's text.
    EXPECT_EQ(recorder.without("error"), (std::vector<std::string>{
                                             "queryBegin",
                                             "formula [A[] not deadlock] /nta/queries/query[1]/formula",
                                             "comment [safety]",
                                             "queryEnd",
                                             "queryBegin",
                                             "formula [E<> x > 1] /nta/queries/query[2]/formula",
                                             "queryEnd",
                                             "queryBegin",
                                             "queryEnd",
                                             "queryBegin",
                                             "comment [only a note]",
                                             "queryEnd",
                                             "queryBegin",
                                             "formula null /nta/queries/query[5]/formula",
                                             "comment [c]",
                                             "queryEnd",
                                             "queryBegin",
                                             "comment [first]",
                                             "queryEnd",
                                             "queryBegin",
                                             "formula [E<>  p.done] /nta/queries/query[7]/formula",
                                             "comment [c]",
                                             "queryEnd",
                                             "queryBegin",
                                             "formula null /nta/queries/query[8]/formula",
                                             "queryEnd",
                                             "done",
                                         }));
}

TEST(XmlModelReader, TextBehindACommentOrInCdataIsPartOfTheElementText)
{
    const XmlRecorder recorder = read(std::string(R"(<nta>
  <declaration><!-- global
  declarations -->)") + BAD + R"(</declaration>
  <template><name>P</name><location id="a"><label kind="invariant"><![CDATA[)" +
                                      BAD + R"(]]></label></location><init ref="a"/></template>
  <system><!-- the system --></system>
</nta>)");
    // A system holding only an XML comment has no text, so it fails like a blank one.
    EXPECT_EQ(pathsOfSyntaxErrors(recorder),
              (std::vector<std::string>{"/nta/declaration", "/nta/template[1]/location[1]/label[1]", "/nta/system"}));
}

TEST(XmlModelReader, BuilderRefusalIsReportedAndReadingGoesOn)
{
    XmlRecorder recorder;
    recorder.throwOnState = "bad";
    ASSERT_EQ(Mavo::readXmlBuffer(R"(<nta><template><name>P</name>
      <location id="a"><name>bad</name></location><location id="b"><name>good</name></location>
      <init ref="a"/></template><system/></nta>)",
                                  recorder, true),
              0);
    // The builder's TypeException becomes an error at the location's path. Reading goes on, so
    // good is still declared and init still names bad.
    EXPECT_EQ(recorder.calls.at(1), "error $Refused bad @/nta/template[1]/location[1]");
    EXPECT_EQ(recorder.calls.at(2), "procState good 00");
    EXPECT_EQ(recorder.calls.at(3), "init bad");
}

// A scenario chart: instance lines, prechart, messages, conditions and updates.
std::string chart(const std::string& type, const std::string& prechart, const std::string& body)
{
    // P1's name is wrapped in newlines and blanks to show that names are trimmed. Q(1, 2) reaches
    // the builder through instancNameEnd with its argument count.
    return R"(<nta><lsc><name>S</name><type>)" + type + R"(</type><mode>invariant</mode>
  <yloccoord/><yloccoord/>
  <instance id="i1"><name>
     P1
  </name></instance>
  <instance id="i2"><name>Q(1, 2)</name></instance>
  )" + prechart +
           body + R"(</lsc><system/></nta>)";
}

TEST(XmlModelReader, ScenarioChartPartsBecomeBuilderCalls)
{
    const XmlRecorder recorder = read(chart("Universal", "<prechart><lsclocation> 3 </lsclocation></prechart>", R"(
  <message><source ref="i1"/><target ref="i2"/><lsclocation>2</lsclocation><label kind="message">(</label></message>
  <message><source ref="i2"/><target ref="i1"/><lsclocation>5</lsclocation><label kind="message"/></message>
  <condition><anchor instanceid="i1"/><anchor instanceid="i2"/><lsclocation>4</lsclocation>
    <temperature>hot</temperature><label kind="condition">(</label></condition>
  <condition><anchor instanceid="i2"/><lsclocation>1</lsclocation><temperature>Hot</temperature></condition>
  <update><anchor instanceid="i1"/><lsclocation>6</lsclocation></update>)"));
    // Paths say lscTemplate for the lsc element. With the prechart at 3, the message at 2 and the
    // condition at 1 are marked pre, while those at 4, 5 and 6 are not. hot matches only in lower
    // case, so "Hot" is not hot. A missing label is reported at the last path noted, which for the
    // second condition is temperature[1]. Each part's call is recorded even when its label fails.
    EXPECT_EQ(withSyntaxErrorsShort(recorder.calls), (std::vector<std::string>{
                                  "procBegin S lsc [Universal] [invariant]",
                                  "instanceLine",
                                  "instanceName P1",
                                  "instanceLine",
                                  "instanceName Q with 2",
                                  "prechart yes",
                                  "message P1->Q(1,2) at 2 pre",
                                  "syntax error @/nta/lscTemplate[1]/message[1]/label[1]",
                                  "message Q(1,2)->P1 at 5",
                                  "error $Message_label_is_required @/nta/lscTemplate[1]/message[2]",
                                  "condition P1 Q(1,2) at 4 hot",
                                  "syntax error @/nta/lscTemplate[1]/condition[1]/label[1]",
                                  "condition Q(1,2) at 1 pre",
                                  "error $Condition_label_is_required @/nta/lscTemplate[1]/condition[2]/temperature[1]",
                                  "update P1 at 6",
                                  "error $Update_label_is_required @/nta/lscTemplate[1]/update[1]",
                                  "procEnd",
                                  "syntax error @/nta/system",
                                  "done",
                              }));
}

TEST(XmlModelReader, ExistentialChartWithPrechartIsReportedAndStillHasIt)
{
    const XmlRecorder withPrechart = read(chart("EXISTENTIAL", "<prechart><lsclocation>1</lsclocation></prechart>", ""));
    // EXISTENTIAL in upper case is still taken as existential. Index 5 follows procBegin and the
    // two instance lines with their names, and the prechart is still passed on afterwards.
    EXPECT_EQ(withPrechart.calls.at(5), "error $Existential_charts_must_not_have_prechart @/nta/lscTemplate[1]/prechart");
    EXPECT_EQ(withPrechart.calls.at(6), "prechart yes");

    const XmlRecorder without = read(chart("Existential", "", R"(
  <message><source ref="i1"/><target ref="i2"/><lsclocation>0</lsclocation><label kind="message"/></message>)"));
    EXPECT_EQ(without.calls.at(5), "prechart no");
    EXPECT_EQ(without.calls.at(6), "message P1->Q(1,2) at 0");
}

TEST(XmlModelReader, LscLocationMustBeAWholeNumberInRange)
{
    // Each value throws: one past the 32-bit range, a sign, letters, trailing text and empty text.
    for (const char* location : {"99999999999", "-1", "abc", "3x", "", "2147483648"}) {
        SCOPED_TRACE(location);
        EXPECT_EQ(runtimeErrorOf(chart("Universal", std::string("<prechart><lsclocation>") + location +
                                                        "</lsclocation></prechart>",
                                       "")),
                  "Missing LSC location");
    }
    const XmlRecorder largest =
        read(chart("Universal", "", R"(<update><anchor instanceid="i1"/><lsclocation>2147483647</lsclocation>
          <label kind="update"/></update>)"));
    // 2147483647, the largest 32-bit value, is accepted.
    EXPECT_EQ(largest.calls.at(6), "update P1 at 2147483647");
}

TEST(XmlModelReader, InstanceLineWithoutNameIsReported)
{
    const XmlRecorder recorder = read(R"(<nta><lsc><name>S</name><instance id="i1"/><instance id="i2"><name>  </name></instance></lsc><system/></nta>)");
    const std::vector<std::string> diagnostics = recorder.diagnostics();
    ASSERT_GE(diagnostics.size(), 2u);
    // Only the first error is pinned to a path. The second need only be a syntax error.
    EXPECT_EQ(diagnostics[0], "error $Instance_name_is_required @/nta/lscTemplate[1]/instance[1]");
    EXPECT_TRUE(startsWith(diagnostics[1], "error $syntax_error")) << diagnostics[1];
}

// Entities of the document type are not expanded without bound and nothing outside the
// document is read.
TEST(XmlModelReader, EntityExpansionBombIsRefused)
{
    // e0 is a run of "(" characters, and each of e1 to e12 repeats the one before ten times. So
    // &e12; stands for 10^12 copies of e0. The reader must throw before any expanded text reaches
    // the parser, which is why no syntax error is recorded.
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE nta [\n<!ENTITY e0 \"((((((((((\">\n";
    for (int i = 1; i <= 12; ++i) {
        xml += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            xml += "&e" + std::to_string(i - 1) + ";";
        }
        xml += "\">\n";
    }
    xml += "]>\n<nta><declaration>&e12;</declaration><system>system P;</system></nta>";
    XmlRecorder recorder;
    EXPECT_THROW(Mavo::readXmlBuffer(xml.c_str(), recorder, true), std::runtime_error);
    EXPECT_TRUE(pathsOfSyntaxErrors(recorder).empty());
}

TEST(XmlModelReader, ExternalEntitiesAreNotLoaded)
{
    char fileName[] = "/tmp/korvan-xml-entity-XXXXXX";
    // mkstemp fills in the XXXXXX and opens the file. Its only content is BAD, so a syntax error
    // at the declaration would show that it had been loaded.
    const int fd = mkstemp(fileName);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, BAD, 1), 1);
    close(fd);
    const std::string xml = std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE nta [ <!ENTITY ext SYSTEM \"file://") +
                            fileName + "\"> ]>\n<nta><declaration>&ext;</declaration><system> </system></nta>";
    XmlRecorder recorder;
    const int result = Mavo::readXmlBuffer(xml.c_str(), recorder, true);
    std::remove(fileName);
    EXPECT_EQ(result, 0);
    // The declaration holds only the reference: had the file been read, its text would
    // have been parsed there.
    EXPECT_EQ(pathsOfSyntaxErrors(recorder), std::vector<std::string>{"/nta/system"});
}

TEST(XmlModelReader, FileThatCannotBeOpenedGivesNoReader)
{
    XmlRecorder recorder;
    // The result is -1, and not even done is sent to the builder.
    EXPECT_EQ(Mavo::readXmlFile("/nonexistent/korvan/model.xml", recorder, true), -1);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(XmlModelReader, FileIsReadLikeABuffer)
{
    char fileName[] = "/tmp/korvan-xml-model-XXXXXX";
    const int fd = mkstemp(fileName);
    ASSERT_GE(fd, 0);
    const std::string xml = "<nta>\n  <template>\n    <name>P</name>\n    <location id=\"a\"/>\n"
                            "    <init ref=\"a\"/>\n  </template>\n  <system> </system>\n</nta>\n";
    // The write is checked for its full length, since a short write would change the model that is
    // compared.
    ASSERT_EQ(write(fd, xml.data(), xml.size()), static_cast<ssize_t>(xml.size()));
    close(fd);
    XmlRecorder recorder;
    const int result = Mavo::readXmlFile(fileName, recorder, true);
    std::remove(fileName);
    EXPECT_EQ(result, 0);
    // The file and the buffer give the same call list, paths included.
    EXPECT_EQ(recorder.calls, read(xml).calls);
}

TEST(XmlModelReader, XPathTextSelectsTheFirstNode)
{
    const std::string xml = "<nta><template><name>A</name></template><template><name>B&amp;C</name></template></nta>";
    // Returns the decoded text of the first match. A missing match and XML that does not parse
    // both give an empty string.
    EXPECT_EQ(Mavo::xpathText(xml, "/nta/template[2]/name"), "B&C");
    EXPECT_EQ(Mavo::xpathText(xml, "//name"), "A");
    EXPECT_EQ(Mavo::xpathText(xml, "/nta/system"), "");
    EXPECT_EQ(Mavo::xpathText("<nta", "/nta"), "");
}

} // namespace
