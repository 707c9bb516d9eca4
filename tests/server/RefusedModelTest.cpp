// A model that is refused while it is read or checked leaves the model installed before
// it answering exactly as it did; one refused while it is compiled, or at its initial
// state, leaves no model at all. Run in process.

#include "InProcessServer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Global declarations give the installed document positions of its own, far beyond
// those of the shorter documents refused after it.
const char installed[] = R"(<nta><declaration>// the installed model
clock x;
int n;
const int limit = 3;</declaration>
<template><name>P</name><location id="a"><name>A</name><label kind="invariant">x &lt;= 4</label></location>
<location id="b"><name>B</name></location><init ref="a"/>
<transition><source ref="a"/><target ref="b"/><label kind="guard">x &gt;= 2 &amp;&amp; n &lt; limit</label>
<label kind="assignment">n = n + 1</label></transition></template>
<system>system P;</system></nta>)";

// Queries, symbolic stepping and a statistical query on the installed model.
const char commands[] = "modelCheck\nE<> true\n.\n"
                        "modelCheck\nE<> P.B && n == 1\n.\n"
                        "modelCheck\nA[] n <= 1\n.\n"
                        "getInitialState\n"
                        "getTransitions\n0\n.\n.\n0\n.\n"
                        "modelCheck\nPr[<=10](<> P.B)\n.\n"
                        // An error positioned in the query text.
                        "modelCheck\nE<> P.C && n > 0\n.\n";

// Must equal the number of commands in commands, which is seven. A server with no model answers
// each one with one refusal.
constexpr std::size_t commandCount = 7;

std::string modelIn(const std::string& declarations, const std::string& templ, const std::string& system)
{
    // An empty system argument leaves the system element out, as the MissingSystem case needs.
    return "<nta><declaration>" + declarations + "</declaration>" + templ + system + "</nta>";
}

std::string sumOfOnes(int terms)
{
    // sumOfOnes(3) gives "1+1+1"; 5000 terms make the expression that is nested too deeply.
    std::string sum = "1";
    for (int k = 1; k < terms; ++k)
        sum += "+1";
    return sum;
}

const char plainTemplate[] = R"(<template><name>T</name><location id="a"><name>A</name></location>
<init ref="a"/></template>)";

// Frames a model as a newXMLSystem2 command whose text ends with a line holding only a dot.
std::string load(const std::string& model) { return "newXMLSystem2\n" + model + "\n.\n"; }

struct Refusal {
    const char* name;
    std::string model;
    bool keepsInstalledModel;
};

class RefusedModel : public testing::TestWithParam<Refusal>, protected InProcessServer {
protected:
    std::string runToEnd(const std::string& input)
    {
        const std::string out = run(input);
        // Every run in this suite, refused or not, must end with exit status 0.
        EXPECT_EQ(status, 0);
        return out;
    }
};

TEST_P(RefusedModel, LeavesTheServerAnsweringAsItsPlaceInTheLoadingPathSays)
{
    // The greeting is what the server writes for empty input; it is cut from the refused run so
    // that only the reply to the load remains.
    const std::string greeting = runToEnd("");
    const std::string first = runToEnd(load(installed));
    // A reply containing "\n.\n1\n" marks a model that loaded; a refusal contains "error\n" and
    // ends in "\n.\n0\n".
    ASSERT_NE(first.find("\n.\n1\n"), std::string::npos) << first;
    const std::string refused = runToEnd(load(GetParam().model)).substr(greeting.size());
    ASSERT_NE(refused.find("error\n"), std::string::npos) << refused;
    ASSERT_EQ(refused.substr(refused.size() - 5), "\n.\n0\n") << refused;

    const std::string before = runToEnd(load(installed) + commands);
    const std::string after = runToEnd(load(installed) + load(GetParam().model) + commands);
    // The combined run must begin with the installed model's reply followed by the refusal's,
    // exactly as the two separate runs gave them. Only what follows belongs to the commands.
    ASSERT_EQ(after.substr(0, first.size() + refused.size()), first + refused);
    const std::string answers = after.substr(first.size() + refused.size());
    if (GetParam().keepsInstalledModel) {
        // A kept model answers every command exactly as it did when no refused load came between.
        EXPECT_EQ(answers, before.substr(first.size()));
    } else {
        // Every command is refused alike, getTransitions after reading its state.
        const std::string none = "error\nNo system received.\n";
        std::string expected;
        for (std::size_t k = 0; k < commandCount; ++k)
            expected += none;
        EXPECT_EQ(answers, expected);
    }
}

// Errors found while reading or checking keep the installed model. The compile error and the
// initial state that an invariant of y < 0 makes undefined leave no model.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedModel,
    testing::Values(
        Refusal{"MissingSystem", modelIn("int k;", plainTemplate, ""), true},
        Refusal{"SyntaxError", modelIn("int ;", plainTemplate, "<system>system T;</system>"), true},
        Refusal{"UnknownTemplateInTheSystemLine", modelIn("int k;", plainTemplate, "<system>system Q;</system>"),
                true},
        Refusal{"TypeError",
                modelIn("const int k = 1;",
                        R"(<template><name>T</name><location id="a"><name>A</name></location><init ref="a"/>
<transition><source ref="a"/><target ref="a"/><label kind="assignment">k = 2</label></transition></template>)",
                        "<system>system T;</system>"),
                true},
        Refusal{"ExpressionNestedTooDeeply", modelIn("int k = " + sumOfOnes(5000) + ";", plainTemplate,
                                                     "<system>system T;</system>"),
                true},
        Refusal{"CompileError", modelIn("int[5,2] m;", plainTemplate, "<system>system T;</system>"), false},
        Refusal{"InitialStateUndefined",
                modelIn("clock y;",
                        R"(<template><name>T</name><location id="a"><name>A</name>
<label kind="invariant">y &lt; 0</label></location><init ref="a"/></template>)",
                        "<system>system T;</system>"),
                false}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

} // namespace
