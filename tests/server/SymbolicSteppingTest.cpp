// The symbolic stepping commands on the wire, run in process: getInitialState,
// getTransitions with its items, and the state text they read back.

#include "InProcessServer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Two processes of one template over a global clock: A -> B when x >= 2, counting n.
const char twoProcesses[] = R"(<nta><declaration>clock x; int n;</declaration>
<template><name>P</name><location id="a"><name>A</name></location><location id="b"><name>B</name></location>
<init ref="a"/><transition><source ref="a"/><target ref="b"/><label kind="guard">x &gt;= 2</label>
<label kind="assignment">n = n + 1</label></transition></template>
<system>P1 = P(); P2 = P(); system P1, P2;</system></nta>)";

// One process; each test model varies its locations and edges.
std::string oneProcess(const std::string& declarations, const std::string& body)
{
    // Builds a minimal model whose only process is an instance of template P with the given
    // declarations and body.
    return "<nta><declaration>" + declarations + "</declaration><template><name>P</name>" + body +
           "</template><system>system P;</system></nta>";
}

// InProcessServer supplies answer(model, commands), which returns the whole reply text;
// run(commands), used without a model; and status, checked after a session.
class Stepping : public testing::Test, protected InProcessServer {};

TEST_F(Stepping, TheInitialStateOfTwoProcessesWithAClock)
{
    // The state written here puts i, j and the value of each entry on one line. The reader refuses
    // that form (see TheWritersOneLineForm).
    EXPECT_EQ(answer(twoProcesses, "getInitialState\n"), "ok\nok\n0 0 \n.\n0 1 0\n.\n1 0 0\n.\n.\n0 \n.\n");
    // A status of 0 after the session shows the server ended normally.
    EXPECT_EQ(status, 0);
}

TEST_F(Stepping, EveryTransitionWithItsSourceZoneAndSuccessor)
{
    // Both items share this source text. The request sent no constraint entries, yet the reply's
    // source carries one.
    const std::string source = "0 0 \n.\n0 1 -4\n.\n.\n0 \n.\n";
    // There is one item 0 per process taking A -> B. Each gives the source, the edge line and a
    // successor with the mover in B and n = 1, and the listing closes with an empty line and ".".
    EXPECT_EQ(answer(twoProcesses, "getTransitions\n0 0\n.\n.\n0\n.\n"),
              "ok\n"
              "0\n" + source + "1 0 0 ; \n.\n" + "1 0 \n.\n0 1 -4\n.\n.\n1 \n.\n"
              "0\n" + source + "1 1 0 ; \n.\n" + "0 1 \n.\n0 1 -4\n.\n.\n1 \n.\n"
              "\n.\n");
}

TEST_F(Stepping, ASuccessorRefusedByTheTargetInvariantIsItemTwo)
{
    const std::string model = oneProcess(
        "clock x;",
        R"(<location id="a"><name>A</name></location><location id="b"><name>B</name>
<label kind="invariant">x &lt;= 1</label></location><init ref="a"/>
<transition><source ref="a"/><target ref="b"/><label kind="guard">x &gt;= 2</label></transition>)");
    // Nothing can leave A, so all of it is deadlocked.
    EXPECT_EQ(answer(model, "getTransitions\n0\n.\n.\n\n.\n"),
              "ok\n2\n0 \n.\n0 1 -4\n.\n.\n\n.\n1 0 0 ; \n.\n1\n0 \n.\n0 1 0\n.\n.\n\n.\n\n.\n");
}

TEST_F(Stepping, AStateWithoutTransitionsGivesOnlyItsDeadlockedPart)
{
    const std::string model =
        oneProcess("clock x;", R"(<location id="a"><name>A</name><label kind="invariant">x &lt;= 3</label></location>
<init ref="a"/>)");
    // With no edges, the one item is the deadlocked part, whose zone carries an extra entry
    // besides the one seen with no invariant.
    EXPECT_EQ(answer(model, "getTransitions\n0\n.\n.\n\n.\n"), "ok\n1\n0 \n.\n0 1 0\n.\n1 0 6\n.\n.\n\n.\n\n.\n");
}

TEST_F(Stepping, ACommittedStateIsNotDelayed)
{
    // Delayed, the guard would be enabled; in the committed location x stays 0.
    const std::string model = oneProcess(
        "clock x;",
        R"(<location id="a"><name>A</name><committed/></location><location id="b"><name>B</name></location>
<init ref="a"/><transition><source ref="a"/><target ref="b"/><label kind="guard">x &gt;= 2</label></transition>)");
    // The reply holds only item 1. Without delay the guard x >= 2 never holds, so no item 0
    // appears.
    EXPECT_EQ(answer(model, "getTransitions\n0\n.\n0\n1 0\n.\n1\n0 0\n.\n.\n\n.\n"),
              "ok\n1\n0 \n.\n0 1 0\n.\n1 0 0\n.\n.\n\n.\n\n.\n");
}

TEST_F(Stepping, AnEvaluationErrorEndsTheListAfterTheItemsWrittenBefore)
{
    const std::string model = oneProcess(
        "clock x; int n;",
        R"(<location id="a"><name>A</name></location><location id="b"><name>B</name></location>
<location id="c"><name>C</name></location><init ref="a"/>
<transition><source ref="a"/><target ref="b"/></transition>
<transition><source ref="a"/><target ref="c"/><label kind="assignment">n = 10 / n</label></transition>)");
    const std::string reply = answer(model, "getTransitions\n0\n.\n.\n0\n.\ngetInitialState\n");
    const std::string firstItem = "0\n0 \n.\n0 1 0\n.\n.\n0 \n.\n1 0 0 ; \n.\n1 \n.\n0 1 0\n.\n.\n0 \n.\n";
    // The 3 counts the characters of "ok\n". The a -> b edge is listed first, as item 0.
    ASSERT_EQ(reply.substr(0, 3 + firstItem.size()), "ok\n" + firstItem) << reply;
    const std::string rest = reply.substr(3 + firstItem.size());
    // The division by zero in the second edge's update ends the list with item 3.
    EXPECT_EQ(rest.substr(0, 2), "3\n") << rest;
    // The server goes on with the next command.
    EXPECT_NE(rest.find("\n.\nok\nok\n0 \n.\n"), std::string::npos) << rest;
}

TEST_F(Stepping, AGuardThatCannotBeEvaluatedIsItemThree)
{
    const std::string model = oneProcess(
        "clock x; int n;",
        R"(<location id="a"><name>A</name></location><location id="b"><name>B</name></location><init ref="a"/>
<transition><source ref="a"/><target ref="b"/><label kind="guard">x &gt;= 10 / n</label></transition>)");
    const std::string reply = answer(model, "getTransitions\n0\n.\n.\n0\n.\n");
    // The guard fails before any item is written, so item 3 comes first.
    EXPECT_EQ(reply.substr(0, 5), "ok\n3\n") << reply;
    EXPECT_NE(reply.find("\nDivision by zero.\n"), std::string::npos) << reply;
    // The last six characters are the record's "." line followed by the listing's closing empty
    // line and ".".
    EXPECT_EQ(reply.substr(reply.size() - 6), "\n.\n\n.\n") << reply;
}

TEST_F(Stepping, AGivenStateBreakingItsInvariantIsItemThree)
{
    const std::string model =
        oneProcess("clock x;", R"(<location id="a"><name>A</name><label kind="invariant">x &lt;= 3</label></location>
<init ref="a"/>)");
    const std::string reply = answer(model, "getTransitions\n0\n.\n0\n1 -9\n.\n.\n\n.\n");
    // x >= 5 is outside the invariant x <= 3.
    EXPECT_EQ(reply.substr(0, 5), "ok\n3\n") << reply;
    EXPECT_NE(reply.find("Invalid invariant for this state.\n"), std::string::npos) << reply;
    // The record ends with the invariant text, and then the listing closes.
    EXPECT_NE(reply.find("x <= 3.\n\n.\n"), std::string::npos) << reply;
}

// Item "3" ends the listing: the listing's one closing line follows its record, and the
// next command's reply follows that at once.
struct EvaluationFailure {
    const char* name;
    const char* body;
    // The state text sent after getTransitions.
    const char* state;
    const char* itemsBefore; // the items written before the error
    // Its text is placed between "3" and the listing's closing line.
    const char* record;      // path, position line, message and context
};

class ItemThree : public Stepping, public testing::WithParamInterface<EvaluationFailure> {};

TEST_P(ItemThree, IsFollowedByOneClosingLineAndTheNextReply)
{
    // v starts at 4, so each value line reads "4 0" for v and n.
    const std::string model = oneProcess("clock x; int v = 4; int n;", GetParam().body);
    // The next command's reply is taken from a session of its own, so the expectation does not
    // spell it out.
    const std::string next = answer(model, "getInitialState\n");
    // The expected text is ok, the earlier items, item 3, its record, one "\n.\n" and then the
    // next command's full reply.
    EXPECT_EQ(answer(model, std::string("getTransitions\n") + GetParam().state + "getInitialState\n"),
              std::string("ok\n") + GetParam().itemsBefore + "3\n" + GetParam().record + "\n.\n" + next);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ItemThree,
    testing::Values(
        // x > 6 breaks the invariant x <= 5 of A.
        EvaluationFailure{"GivenStateBreaksItsInvariant",
                          R"(<location id="a"><name>A</name><label kind="invariant">x &lt;= 5</label></location>
<location id="b"><name>B</name></location><init ref="a"/>
<transition><source ref="a"/><target ref="b"/><label kind="guard">x &gt;= 3</label>
<label kind="assignment">v = 7</label></transition>)",
                          "0\n.\n0\n1 -12\n.\n.\n4 0\n.\n", "",
                          "/nta/template[1]/location[1]/label[1].\n1 1 1 7\nInvalid invariant for this state.\n"
                          "1 && x <= 5.\n"},
        // The first edge is listed before the second divides by zero.
        EvaluationFailure{"UpdateDividesByZeroAfterAnItem",
                          R"(<location id="a"><name>A</name></location><location id="b"><name>B</name></location>
<location id="c"><name>C</name></location><init ref="a"/>
<transition><source ref="a"/><target ref="b"/></transition>
<transition><source ref="a"/><target ref="c"/><label kind="assignment">v = 10 / n</label></transition>)",
                          "0\n.\n.\n4 0\n.\n",
                          "0\n0 \n.\n0 1 0\n.\n.\n4 0 \n.\n1 0 0 ; \n.\n1 \n.\n0 1 0\n.\n.\n4 0 \n.\n",
                          "/nta/template[1]/transition[2]/label[1].\n1 5 1 11\nDivision by zero.\n.\n"}),
    [](const testing::TestParamInfo<EvaluationFailure>& info) { return std::string(info.param.name); });

// Both requests run in one session, so a 4 left over from the first would show if the out-of-range
// 9 left the value untouched. m's range is 1 to 5.
TEST_F(Stepping, AValueOutOfRangeIsZeroNotWhatAPooledStateHeld)
{
    const std::string model = oneProcess(
        "clock x; int[1,5] m = 3;", R"(<location id="a"><name>A</name><label kind="invariant">x &lt;= 3</label></location>
<init ref="a"/>)");
    // Item 1 and its state up to the value line are shared by both replies.
    const std::string deadlocked = "1\n0 \n.\n0 1 0\n.\n1 0 6\n.\n.\n";
    // The in-range 4 is echoed, while the out-of-range 9 comes back as 0.
    EXPECT_EQ(answer(model, "getTransitions\n0\n.\n.\n4\n.\ngetTransitions\n0\n.\n.\n9\n.\n"),
              "ok\n" + deadlocked + "4 \n.\n\n.\n" + "ok\n" + deadlocked + "0 \n.\n\n.\n");
}

struct BadState {
    const char* name;
    // The state text sent to getTransitions.
    const char* text;
    // The message expected after "error", without its final ".".
    const char* error;
};

class BadStateText : public Stepping, public testing::WithParamInterface<BadState> {};

TEST_P(BadStateText, IsAnErrorReplyAndTheNextCommandIsAnsweredInStep)
{
    const std::string reply = answer(twoProcesses, std::string("getTransitions\n") + GetParam().text + "getInitialState\n");
    // After the error reply, getInitialState is answered normally. This shows the bad state's text
    // was consumed in full, so the reply stays in step.
    EXPECT_EQ(reply, std::string("error\n") + GetParam().error + ".\nok\nok\n0 0 \n.\n0 1 0\n.\n1 0 0\n.\n.\n0 \n.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BadStateText,
    testing::Values(BadState{"LocationNumberOutOfRange", "0 2\n.\n.\n0\n.\n", "$State_inconsistent_with_current_system"},
                    BadState{"NegativeLocationNumber", "-1 0\n.\n.\n0\n.\n", "$State_inconsistent_with_current_system"},
                    BadState{"TooFewLocations", "0\n.\n.\n0\n.\n", "Bad integer value"},
                    BadState{"ConstraintLineOfLetters", "0 0\n.\nabc\n1 0\n.\n.\n0\n.\n", "Bad integer value"},
                    BadState{"ClockIndexEqualToTheClockCount", "0 0\n.\n2\n0 4\n.\n.\n0\n.\n",
                             "$State_inconsistent_with_current_system"},
                    BadState{"SecondClockIndexOutOfRange", "0 0\n.\n0\n-1 4\n.\n.\n0\n.\n",
                             "$State_inconsistent_with_current_system"},
                    BadState{"TheWritersOneLineForm", "0 0\n.\n0 1 0\n.\n1 0 0\n.\n.\n0\n.\n", "Bad integer value"},
                    BadState{"MissingValue", "0 0\n.\n.\n\n.\n", "Bad integer value"},
                    BadState{"HugeNumber", "0 0\n.\n99999999999\n0 4\n.\n.\n0\n.\n", "Bad integer value"}),
    [](const testing::TestParamInfo<BadState>& info) { return std::string(info.param.name); });

TEST_F(Stepping, InputEndingInsideTheStateIsAProtocolError)
{
    // The input ends inside the constraint list, which gives the protocol violation reply while
    // status stays 0.
    EXPECT_EQ(answer(twoProcesses, "getTransitions\n0 0\n.\n0\n"),
              "error\nProtocol violation when receiving state.\n");
    EXPECT_EQ(status, 0);
}

TEST_F(Stepping, WithoutAModelTheStateIsReadAndRefused)
{
    // Even with no model, the state is read before the refusal, so version is answered next. Only
    // 40 characters are compared, to leave out the rest of the version text.
    EXPECT_EQ(run("getTransitions\n0\n.\n.\n\n.\nversion\n").substr(0, 40),
              std::string("ok\n.\nerror\nNo system received.\nok\n(Commu").substr(0, 40));
}

} // namespace
