/*
 * Tests for PropertyBuilder, which parses query text against a loaded model and makes one
 * PropertyEntry per accepted query, holding its kind, formula, number, line and the result and
 * limits of an optional EXPECT comment. Each test builds a Session: a model loaded from text or
 * XML into a TimedAutomataSystem plus a builder over it; parse runs the queries and returns the
 * builder's list, and errors reads the messages the document collected. The cases cover refusals
 * for deadlock, priorities, guarded broadcast receivers, handshake channels and dynamic templates,
 * the kind of each formula, the reading and clamping of EXPECT comments, numbering, error
 * positions, scenario names and parsing from a stream.
 */
#include "frontend/PropertyBuilder.h"

#include "base/Object.h"
#include "frontend/ModelLoader.h"
#include "model/NodeKind.h"
#include "model/NotSupportedException.h"
#include "model/TimedAutomataSystem.h"
#include "model/Type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Process P moves idle -> busy on a broadcast and back on a handshake with Q; the
// channel declarations are given, so that a model can be all-broadcast or not.
std::string model(const std::string& channels, const std::string& receiver = "c?",
                  const std::string& extra = "", const std::string& processes = "P, Q")
{
    // receiver replaces Q's sync label, extra is put just before the system line, and processes
    // lists the templates that run, so a template given in extra but left out of that list is
    // declared and never instantiated.
    return "clock x;\nint n;\nbroadcast chan b;\n" + channels + "\n" +
           "process P() {\n  state idle, busy;\n  init idle;\n"
           "  trans idle -> busy { guard x >= 2; sync b!; assign n = 1; }, busy -> idle { assign x = 0; };\n}\n"
           "process Q() { state s; init s; trans s -> s { sync " + receiver + "; }; }\n" + extra +
           "system " + processes + ";\n";
}

// Q receives c on a handshake channel, so the model is not all-broadcast.
const std::string handshakeModel = model("chan c;");
// Every channel is broadcast, so statistical queries are accepted on this model.
const std::string broadcastModel = model("broadcast chan c;");
// Adds a channel priority declaration over c and d, used for the refusals tested for models with
// priorities.
const std::string priorityModel = model("chan c; chan d;\nchan priority c < d;");
// Q receives the broadcast b under a clock guard.
const std::string guardedReceiverModel =
    "clock x;\nbroadcast chan b;\n"
    "process P() { state idle, busy; init idle; trans idle -> busy { sync b!; }; }\n"
    "process Q() { state s; init s; trans s -> s { guard x > 1; sync b?; }; }\n"
    "system P, Q;\n";

// A model document and a counted property builder over it.
struct Session {
    // loadTextModel returning 1 counts as loaded; on any other result the first document error is
    // reported, but the builder is still made so the test can go on.
    explicit Session(const std::string& text)
    {
        if (Mavo::loadTextModel(text.c_str(), document, true) != 1) {
            ADD_FAILURE() << "model not loaded: " << errors().front();
        }
        builder = new PropertyBuilder(document);
    }

    struct xml_t {};
    // The tag argument picks this overload; XML loading is judged by the document's error list
    // rather than by a return value.
    Session(xml_t, const std::string& xml)
    {
        Mavo::loadXmlModel(xml.c_str(), document, true);
        if (document.anyErrors()) {
            ADD_FAILURE() << "model not loaded: " << errors().front();
        }
        builder = new PropertyBuilder(document);
    }

    // Returns the builder's own list, which the next parse starts afresh, so a reference kept from
    // one call shows the records of the latest parse.
    const std::vector<PropertyEntry>& parse(const std::string& queries)
    {
        builder->parse(queries.c_str());
        return builder->getProperties();
    }

    // Copies only the messages; tests that need positions read document.errors directly.
    Texts errors() const
    {
        Texts texts;
        for (const Mavo::diag_entry_t& entry : document.errors) {
            texts.push_back(entry.message);
        }
        return texts;
    }

    // The document outlives the builder that refers to it.
    Mavo::TimedAutomataSystem document;
    // Declared after document, so as members are destroyed in reverse order the builder goes
    // first.
    base::ObjectRef<PropertyBuilder> builder;
};

// Deadlock is accepted only directly under E<>, possibly in a conjunction, or under A[] not; under
// A<>, E[], -->, or as a sup condition it is refused and no record is made. An accepted record
// keeps the predicate in its formula, and the kind is checked only for accepted cases.
TEST(PropertyBuilder, DeadlockIsCheckedOnlyUnderReachabilityAndInvariance)
{
    struct Case {
        const char* query;
        const char* error; // null when accepted
        PropertyKind kind;
    };
    const Case cases[] = {
        {"E<> deadlock", nullptr, QUERY_EF},
        {"A[] not deadlock", nullptr, QUERY_AG},
        {"E<> P.busy and deadlock", nullptr, QUERY_EF},
        {"A<> deadlock", "$Cannot_handle_this_deadlock_predicate", QUERY_AG},
        {"E[] not deadlock", "$Cannot_handle_this_deadlock_predicate", QUERY_AG},
        {"A<> P.busy or (n == 1 and deadlock)", "$Cannot_handle_this_deadlock_predicate", QUERY_AG},
        {"deadlock --> P.busy", "$Cannot_handle_this_deadlock_predicate", QUERY_AG},
        {"sup{deadlock}: n", "$Cannot_handle_this_deadlock_predicate", QUERY_AG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Session session(handshakeModel);
        const std::vector<PropertyEntry>& records = session.parse(c.query);
        // Accepted: no errors, one record of the listed kind.
        if (c.error == nullptr) {
            EXPECT_EQ(session.errors(), Texts{});
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].kind, c.kind);
            EXPECT_TRUE(containsDeadlock(records[0].formula));
        } else {
            EXPECT_EQ(session.errors(), Texts{c.error});
            EXPECT_TRUE(records.empty());
        }
    }
}

// With channel priorities or a clock-guarded broadcast receive, deadlock in any query and the
// starred A[]* and E<>* forms are refused with two different messages, while plain state queries
// stay accepted. Statistical queries are refused under priorities with their own message but
// accepted with only a guarded receiver.
TEST(PropertyBuilder, PrioritiesAndGuardedBroadcastReceiversRefuseDeadlockAndSomeFormulas)
{
    const char* formula = "$Cannot_handle_this_formula_for_models_with_priorities_or_guarded_broadcast_receivers";
    const char* deadlock = "$Cannot_handle_deadlock_predicate_for_models_with_priorities_or_guarded_broadcast_receivers";
    struct Case {
        const std::string* model;
        const char* query;
        const char* error; // null when accepted
    };
    const Case cases[] = {
        {&priorityModel, "A[] not deadlock", deadlock},
        {&priorityModel, "E<> deadlock", deadlock},
        {&priorityModel, "A[]* P.idle", formula},
        {&priorityModel, "E<>* P.busy", formula},
        // The formula test comes first when both apply.
        {&priorityModel, "A[]* not deadlock", formula},
        {&priorityModel, "A<> deadlock", deadlock},
        {&priorityModel, "E<> P.busy", nullptr},
        {&priorityModel, "Pr[<=10](<> P.busy)", "Priorities are not supported"},
        {&guardedReceiverModel, "A[] not deadlock", deadlock},
        {&guardedReceiverModel, "E<>* P.busy", formula},
        {&guardedReceiverModel, "A[] P.idle or P.busy", nullptr},
        {&guardedReceiverModel, "Pr[<=10](<> P.busy)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Session session(*c.model);
        session.parse(c.query);
        EXPECT_EQ(session.errors(), c.error == nullptr ? Texts{} : Texts{c.error});
    }
}

TEST(PropertyBuilder, HandshakeSynchronisationWithPrioritiesIsRefused)
{
    // Uses the priority model, where handshake synchronisation is refused.
    Session session(priorityModel);
    // The style the checker derives from handshake IO declarations.
    session.document.syncStyle = 2;
    session.parse("E<> P.busy");
    // Only this message is expected, not the deadlock or formula refusals, since E<> P.busy has
    // neither.
    EXPECT_EQ(session.errors(), Texts{"CSP synchronization is not implemented with priorities."});

    // The same style without priorities is accepted, so the refusal needs both.
    Session withoutPriorities(handshakeModel);
    withoutPriorities.document.syncStyle = 2;
    EXPECT_EQ(withoutPriorities.parse("E<> P.busy").size(), 1u);
    EXPECT_EQ(withoutPriorities.errors(), Texts{});
}

// These queries parse but have no property kind; the error is reported and the record keeps kind
// 0.
TEST(PropertyBuilder, FormulasOutsideTheKindTableAreInvalidPropertyTypes)
{
    for (const char* query : {"Pmax P.busy", "A[ P.idle U P.busy ]", "A[ P.idle W P.busy ]"}) {
        SCOPED_TRACE(query);
        // The broadcast model keeps channel checks out of the way, so only the kind lookup can
        // refuse.
        Session session(broadcastModel);
        const std::vector<PropertyEntry>& records = session.parse(query);
        EXPECT_EQ(session.errors(), Texts{"$Invalid_property_type"});
        // The refusal comes after the record was made; it stays unclassified.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].kind, 0);
    }
}

// Each supported formula maps to one kind; the broadcast model lets the statistical ones pass the
// channel check. Until under Pr gives the same kind as <>, and a filtered simulate gets the same
// kind with or without a number before the filter. No EXPECT comment is given, so hasExpectation
// stays false.
TEST(PropertyBuilder, EveryFormulaKindGetsItsPropertyKind)
{
    struct Case {
        const char* query;
        PropertyKind kind;
    };
    const Case cases[] = {
        {"A[] P.idle or P.busy", QUERY_AG},
        {"E<> P.busy", QUERY_EF},
        {"E[] P.idle", QUERY_EG},
        {"A<> P.busy", QUERY_AF},
        {"P.idle --> P.busy", QUERY_LEADS_TO},
        {"A[]* P.idle", QUERY_AG_STAR},
        {"E<>* P.busy", QUERY_EF_STAR},
        {"Pr[<=10]([] P.idle) >= 0.5", QUERY_PROBA_BOX_TEST},
        {"Pr[<=10](<> P.busy) >= 0.5", QUERY_PROBA_DIAMOND_TEST},
        {"Pr[<=10]([] P.idle)", QUERY_PROBA_BOX_ESTIMATE},
        {"Pr[<=10](<> P.busy)", QUERY_PROBA_DIAMOND_ESTIMATE},
        {"Pr[<=10](P.idle U P.busy)", QUERY_PROBA_DIAMOND_ESTIMATE},
        {"Pr[<=10](<> P.busy) >= Pr[<=10]([] P.idle)", QUERY_PROBA_COMPARE},
        {"E[<=10; 5](max: n)", QUERY_EXPECTATION},
        {"simulate[<=10]{n, x}", QUERY_SIMULATE},
        {"simulate[<=10]{n} : P.busy", QUERY_SIMULATE_FILTERED},
        {"simulate[<=10]{n} : 2 : P.busy", QUERY_SIMULATE_FILTERED},
        {"Pr (<>[0,10] P.busy)", QUERY_MITL},
        {"sup: n", QUERY_SUP},
        {"inf{P.busy}: x", QUERY_INF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Session session(broadcastModel);
        const std::vector<PropertyEntry>& records = session.parse(c.query);
        EXPECT_EQ(session.errors(), Texts{});
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].kind, c.kind);
        EXPECT_FALSE(records[0].hasExpectation);
    }
}

// A handshake channel anywhere that runs refuses every statistical query, yet a record of kind 0
// is still made; an MITL query is accepted on the same model and does not stop the next query from
// getting its kind.
TEST(PropertyBuilder, StatisticalQueriesNeedOnlyBroadcastChannelsButMitlDoesNot)
{
    const char* statistical[] = {
        "Pr[<=10](<> P.busy)",
        "Pr[<=10]([] P.idle) >= 0.5",
        "Pr[<=10](<> P.busy) >= Pr[<=10]([] P.idle)",
        "E[<=10; 5](min: n)",
        "simulate[<=10]{n}",
        "simulate[<=10]{n} : P.busy",
    };
    // A handshake channel among the globals, in an array, or local to a running template.
    const std::string refusing[] = {
        handshakeModel,
        model("broadcast chan c; chan pair[2];"),
        model("broadcast chan c;", "c?", "process L() { chan own; state s; init s; }\n", "P, Q, L"),
    };
    for (const std::string& text : refusing) {
        for (const char* query : statistical) {
            SCOPED_TRACE(text + query);
            Session session(text);
            const std::vector<PropertyEntry>& records = session.parse(query);
            EXPECT_EQ(session.errors(), Texts{"All channels must be broadcast"});
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].kind, 0);
        }
    }

    Session session(handshakeModel);
    const std::vector<PropertyEntry>& records = session.parse("Pr (<>[0,10] P.busy)\nE<> P.busy");
    EXPECT_EQ(session.errors(), Texts{});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, QUERY_MITL);
    EXPECT_EQ(records[1].kind, QUERY_EF);
}

// Unused declares a handshake channel but is not in the system line, and the global channel array
// is broadcast, so the statistical query is accepted.
TEST(PropertyBuilder, ChannelsOfTemplatesThatNeverRunDoNotCount)
{
    Session session(model("broadcast chan c; broadcast chan all[2];", "c?",
                          "process Unused() { chan own; state s; init s; }\n"));
    const std::vector<PropertyEntry>& records = session.parse("Pr[<=10](<> P.busy)");
    EXPECT_EQ(session.errors(), Texts{});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, QUERY_PROBA_DIAMOND_ESTIMATE);
}

// Captures what parsing the annotated query writes to standard error.
struct Annotated {
    // The record made for the query, or a default one when none was made.
    PropertyEntry entry;
    // Everything written to standard error during the parse.
    std::string diagnostics;
};

// Puts the annotation in an EXPECT block comment on the line before one accepted query and
// captures standard error around the parse.
Annotated parseAnnotated(const std::string& annotation)
{
    Session session(broadcastModel);
    // Capture must start before parse, since the diagnostics for bad tokens are written while the
    // comment is read.
    testing::internal::CaptureStderr();
    const std::vector<PropertyEntry>& records = session.parse("/* EXPECT:" + annotation + " */\nE<> P.busy");
    Annotated result{PropertyEntry{}, testing::internal::GetCapturedStderr()};
    EXPECT_EQ(session.errors(), Texts{});
    // On a wrong record count the default entry is returned so later checks fail instead of
    // reading past the list.
    if (records.size() != 1u) {
        ADD_FAILURE() << "expected one record for " << annotation;
        return result;
    }
    result.entry = records[0];
    return result;
}

// Memory is counted in KiB and time in ms: 100mb gives 100 * 1024 = 102400 and 5m gives 5 * 60000
// = 300000; 2gb gives 2 * 1024 * 1024 = 2097152 and 2d gives 172800000. Word tokens set the
// expected result: t, true, sat and satisfied in any case give 1, f and unsat give 0, err and E
// give NaN, and a bare number is taken as the value. Limits alone leave hasExpectation false, and
// 512B rounds down to 0 KiB.
TEST(PropertyBuilder, ExpectationAnnotationsGiveResultAndLimits)
{
    // NaN never equals itself, so NaN cases are checked with isnan.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* annotation;
        bool hasExpectation;
        double value;
        uint64_t memoryKiB;
        uint64_t timeMs;
    };
    const Case cases[] = {
        {"t,100mb,5m", true, 1.0, 102400, 300000},
        {"Satisfied", true, 1.0, 0, 0},
        {"SAT", true, 1.0, 0, 0},
        {"true", true, 1.0, 0, 0},
        {"f", true, 0.0, 0, 0},
        {"unsat,1kb", true, 0.0, 1, 0},
        {"False,3s", true, 0.0, 0, 3000},
        {"err", true, nan, 0, 0},
        {"E", true, nan, 0, 0},
        {"0.25", true, 0.25, 0, 0},
        {"512B", false, 0.0, 0, 0},
        {"2048b", false, 0.0, 2, 0},
        {"2gb,1h", false, 0.0, 2097152, 3600000},
        {"1tb,2d", false, 0.0, 1073741824, 172800000},
        {"1.5s,10ms", false, 0.0, 0, 10},
        // Later tokens override earlier ones for the same field.
        {"t,f,1mb,2mb", true, 0.0, 2048, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.annotation);
        const Annotated result = parseAnnotated(c.annotation);
        EXPECT_EQ(result.diagnostics, "");
        EXPECT_EQ(result.entry.hasExpectation, c.hasExpectation);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(result.entry.expectedValue));
        } else {
            EXPECT_EQ(result.entry.expectedValue, c.value);
        }
        EXPECT_EQ(result.entry.memoryLimit, c.memoryKiB);
        EXPECT_EQ(result.entry.timeLimit, c.timeMs);
    }
}

// Each bad token is printed upper-cased on its own line and skipped, and later tokens are still
// read: maybe,5s sets the 5 s limit, and t,5min,zz keeps the t result. A trailing comma gives an
// empty token, reported with nothing after the colon.
TEST(PropertyBuilder, BadExpectationTokensAreReportedAndSetNothing)
{
    struct Case {
        const char* annotation;
        const char* diagnostics;
        bool hasExpectation;
        uint64_t timeMs;
    };
    const Case cases[] = {
        {"10x", "Could not parse EXPECT token: 10X\n", false, 0},
        {"maybe,5s", "Could not parse EXPECT token: MAYBE\n", false, 5000},
        {"t,5min,zz", "Could not parse EXPECT token: 5MIN\nCould not parse EXPECT token: ZZ\n", true, 0},
        {"t,", "Could not parse EXPECT token: \n", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.annotation);
        const Annotated result = parseAnnotated(c.annotation);
        EXPECT_EQ(result.diagnostics, c.diagnostics);
        EXPECT_EQ(result.entry.hasExpectation, c.hasExpectation);
        EXPECT_EQ(result.entry.memoryLimit, 0u);
        EXPECT_EQ(result.entry.timeLimit, c.timeMs);
    }
}

// Negative figures become 0 and figures of 2^64 or above, about 1.8e19, become the largest
// uint64_t; 1e19 is below that and is kept exactly, while 2e19 is not.
TEST(PropertyBuilder, ExpectationLimitsOutsideTheCountRangeAreClamped)
{
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* annotation;
        uint64_t memoryKiB;
        uint64_t timeMs;
    };
    const Case cases[] = {
        {"-5mb,-1s", 0, 0},
        {"1e300tb,1e300d", most, most},
        {"2e19kb,2e19ms", most, most},
        // Below 2^64 the figure is kept.
        {"1e19kb,1e19ms", 10000000000000000000u, 10000000000000000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.annotation);
        const Annotated result = parseAnnotated(c.annotation);
        EXPECT_EQ(result.diagnostics, "");
        EXPECT_EQ(result.entry.memoryLimit, c.memoryKiB);
        EXPECT_EQ(result.entry.timeLimit, c.timeMs);
    }
}

TEST(PropertyBuilder, RecordsAreNumberedInTextOrderWithTheirLines)
{
    Session session(broadcastModel);
    const std::vector<PropertyEntry>& records =
        session.parse("E<> P.busy\n/* EXPECT:f */ A[] P.idle or P.busy\n\n  E<> n == 1");
    EXPECT_EQ(session.errors(), Texts{});
    ASSERT_EQ(records.size(), 3u);
    const int32_t lines[] = {1, 2, 4};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].number, i);
        EXPECT_EQ(records[i].line, lines[i]);
    }
    EXPECT_EQ(records[1].formula.kind(), Mavo::AG);
    EXPECT_FALSE(records[0].hasExpectation);
    EXPECT_TRUE(records[1].hasExpectation);
    // An annotation is read once.
    EXPECT_FALSE(records[2].hasExpectation);

    // Each parse starts a new list.
    const std::vector<PropertyEntry>& again = session.parse("A<> P.busy");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].number, 0);
    EXPECT_EQ(again[0].kind, QUERY_AF);
    // getFirstProperty gives the first record of the latest parse.
    ASSERT_NE(session.builder->getFirstProperty(), nullptr);
    EXPECT_EQ(session.builder->getFirstProperty()->kind, QUERY_AF);
}

TEST(PropertyBuilder, ErrorsStopRecordsAndLeaveTheAnnotationForTheNextRecord)
{
    Session session(broadcastModel);
    const std::vector<PropertyEntry>& records =
        session.parse("E<> P.busy\n/* EXPECT:f,2s */ E<> missing\nE<> P.idle");
    ASSERT_EQ(session.document.errors.size(), 1u);
    EXPECT_EQ(session.document.errors[0].message, "$Unknown_identifier: missing");
    EXPECT_EQ(session.document.errors[0].startLine(), 2u);
    // Records made before the error stay; none is made while the document holds one.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].line, 1);

    // Clearing the errors lets the next parse make records again.
    session.document.dropErrors();
    const std::vector<PropertyEntry>& next = session.parse("E<> P.idle");
    EXPECT_EQ(session.errors(), Texts{});
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].number, 0);
    EXPECT_TRUE(next[0].hasExpectation);
    EXPECT_EQ(next[0].expectedValue, 0.0);
    EXPECT_EQ(next[0].timeLimit, 2000u);

    // An annotation with no query after it waits for the next parse.
    EXPECT_TRUE(session.parse("/* EXPECT:t */\n").empty());
    // The t comment from the previous parse goes to the first record only.
    const std::vector<PropertyEntry>& last = session.parse("E<> P.busy\nE<> P.idle");
    ASSERT_EQ(last.size(), 2u);
    EXPECT_TRUE(last[0].hasExpectation);
    EXPECT_EQ(last[0].expectedValue, 1.0);
    EXPECT_FALSE(last[1].hasExpectation);
}

TEST(PropertyBuilder, RefusalIsRecordedAtItsQuery)
{
    Session session(handshakeModel);
    const std::vector<PropertyEntry>& records = session.parse("E<> P.busy\nA<> deadlock");
    ASSERT_EQ(session.document.errors.size(), 1u);
    const Mavo::diag_entry_t& error = session.document.errors[0];
    EXPECT_EQ(error.message, "$Cannot_handle_this_deadlock_predicate");
    EXPECT_EQ(error.startLine(), 2u);
    EXPECT_EQ(error.startColumn(), 0u);
    EXPECT_EQ(error.endColumn(), 12u);
    ASSERT_EQ(records.size(), 1u);
}

// P sends go to Q; the scenario chart S has one message between instance lines of them.
const char* scenarioModel = R"(<nta>
<declaration>broadcast chan go; clock x;</declaration>
<template><name>P</name><location id="a"><name>idle</name></location><init ref="a"/>
<transition><source ref="a"/><target ref="a"/><label kind="synchronisation">go!</label></transition></template>
<template><name>Q</name><location id="b"><name>wait</name></location><init ref="b"/>
<transition><source ref="b"/><target ref="b"/><label kind="synchronisation">go?</label></transition></template>
<lsc><name>S</name><type>Universal</type><mode>invariant</mode>
<yloccoord/><yloccoord/>
<instance id="i1"><name>P</name></instance>
<instance id="i2"><name>Q</name></instance>
<prechart><lsclocation>1</lsclocation></prechart>
<message><source ref="i1"/><target ref="i2"/><lsclocation>0</lsclocation><label kind="message">go</label></message>
</lsc>
<system>system P, Q;</system>
</nta>)";

// sat: S names the LSC chart in the XML and gives QUERY_SCENARIO with a SCENARIO formula; the
// query before it is recorded normally.
TEST(PropertyBuilder, ScenarioQueriesNameAScenarioChart)
{
    Session session(Session::xml_t{}, scenarioModel);
    const std::vector<PropertyEntry>& records = session.parse("A[] not deadlock\nsat: S");
    EXPECT_EQ(session.errors(), Texts{});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, QUERY_SCENARIO);
    EXPECT_EQ(records[1].formula.kind(), Mavo::SCENARIO);
    EXPECT_EQ(records[1].line, 2);
}

// A name unknown in the model gives No_such_scenario, while a template or a clock gives
// Not_a_LSC_template. Neither throws, the parse reads on to the end, and no record is kept once an
// error is on the document.
TEST(PropertyBuilder, UnknownOrWrongScenarioNamesAreErrorsOfTheQuery)
{
    struct Case {
        const char* query;
        const char* error;
    };
    const Case cases[] = {
        {"sat: Nope", "$No_such_scenario: Nope"},
        {"sat: P", "$Not_a_LSC_template: P"},
        {"sat: x", "$Not_a_LSC_template: x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Session session(Session::xml_t{}, scenarioModel);
        // The parse goes on to the end: the query after the bad one is still read.
        EXPECT_NO_THROW(session.parse(std::string(c.query) + "\nE<> undefinedAfter"));
        EXPECT_EQ(session.errors(), (Texts{c.error, "$Unknown_identifier: undefinedAfter"}));
        EXPECT_TRUE(session.builder->getProperties().empty());
        ASSERT_FALSE(session.document.errors.empty());
        EXPECT_EQ(session.document.errors[0].startLine(), 1u);
    }
}

// A dynamic template declaration refuses symbolic queries such as E<>, while Pr and MITL queries
// are accepted.
TEST(PropertyBuilder, DynamicTemplatesAllowOnlyStatisticalQueries)
{
    Session session("clock x;\nint n;\nbroadcast chan b;\ndynamic D();\n"
                    "process P() { state idle; init idle; }\nsystem P;\n");
    session.parse("E<> P.idle");
    EXPECT_EQ(session.errors(), Texts{"Dynamic templates are only supported for SMC queries"});

    // Clearing the first error lets the next parse make records.
    session.document.dropErrors();
    const std::vector<PropertyEntry>& records = session.parse("Pr[<=10](<> P.idle)\nPr (<>[0,5] P.idle)");
    EXPECT_EQ(session.errors(), Texts{});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, QUERY_PROBA_DIAMOND_ESTIMATE);
    EXPECT_EQ(records[1].kind, QUERY_MITL);
}

// Declaration callbacks of the builder interface throw NotSupportedException with the callback's
// name in the message.
TEST(PropertyBuilder, QueriesDeclareNothing)
{
    Session session(broadcastModel);
    const Mavo::type_t type = Mavo::type_t::makeBasic(Mavo::TYPE_INT);
    try {
        session.builder->addVariable(type, "v", Mavo::expression_t());
        ADD_FAILURE() << "addVariable accepted";
    } catch (const Mavo::NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "addVariable is not supported");
    }
    try {
        session.builder->addFunction(type, "f");
        ADD_FAILURE() << "addFunction accepted";
    } catch (const Mavo::NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "addFunction is not supported");
    }
}

// parseFile reads queries from an open stream and gives the same records as parsing the text.
TEST(PropertyBuilder, ParsedFromAStreamLikeFromAText)
{
    Session session(broadcastModel);
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fputs("E<> P.busy\nA[] P.idle or P.busy\n", stream);
    // The write leaves the position at the end, so the stream is rewound for parseFile to read
    // from the start.
    std::rewind(stream);
    session.builder->parseFile(stream);
    // The builder has finished reading, so the temporary file is closed before its results are
    // checked.
    std::fclose(stream);
    EXPECT_EQ(session.errors(), Texts{});
    ASSERT_EQ(session.builder->getProperties().size(), 2u);
    EXPECT_EQ(session.builder->getProperties()[1].kind, QUERY_AG);
}

} // namespace
