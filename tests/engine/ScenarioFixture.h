/*
 * Builds the XML of a two-process request and acknowledgement model with a scenario chart, plus
 * helpers that vary V's answer edges and the chart's messages and conditions. The fixture's load
 * clears the channel table and the edge vector set, parses the text into a fresh document,
 * registers the text as the installed model and then calls fresh. fresh releases any scenario
 * model and drops the old checker before it builds and initialises a new one, and the destructor
 * releases the scenario model in the same order.
 */
#pragma once
// A protocol of request and acknowledgement with a scenario chart over it, installed as
// the server installs a model: its text is known to the scenario check.

#include "TestJob.h"
#include "engine/ModelChecker.h"
#include "engine/ScenarioCheck.h"
#include "frontend/ModelLoader.h"
#include "frontend/PropertyBuilder.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/EdgeVector.h"
#include "runtime/System.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace scenariotest {

using enginetest::TestJob;

// A client C sends req to a server V, which acknowledges with ack within 2 time units.
// The variants change V's answer: `answer` is V's edges from Busy, as XML.
inline std::string protocol(const std::string& answer, const std::string& chart, const std::string& declarations = "")
{
    // declarations is appended inside the global declaration so that a case can add names such as
    // a channel array. answer goes after V's req? edge, and chart goes inside the lsc element
    // whose instances are i1 for C and i2 for V.
    return R"(<nta><declaration>chan req, ack; clock x, y; int n;)" + declarations + R"(</declaration>
<template><name>C</name>
<location id="c0"><name>Idle</name><label kind="invariant">y &lt;= 3</label></location>
<location id="c1"><name>Wait</name></location><init ref="c0"/>
<transition><source ref="c0"/><target ref="c1"/><label kind="synchronisation">req!</label></transition>
<transition><source ref="c1"/><target ref="c0"/><label kind="synchronisation">ack?</label><label kind="assignment">y = 0</label></transition>
</template>
<template><name>V</name>
<location id="v0"><name>Ready</name></location>
<location id="v1"><name>Busy</name><label kind="invariant">x &lt;= 2</label></location><init ref="v0"/>
<transition><source ref="v0"/><target ref="v1"/><label kind="synchronisation">req?</label><label kind="assignment">x = 0</label></transition>
)" + answer + R"(</template>
<lsc><name>S</name><type>Universal</type><mode>invariant</mode>
<instance id="i1"><name>C</name></instance><instance id="i2"><name>V</name></instance>
)" + chart + R"(</lsc>
<system>system C, V;</system></nta>)";
}

// Every edge made here runs from Busy (v1) back to Ready (v0); with empty labels it has no guard,
// sync or update, which is what dropAck uses.
inline std::string edge(const std::string& labels)
{
    return R"(<transition><source ref="v1"/><target ref="v0"/>)" + labels + "</transition>\n";
}

inline std::string label(const std::string& kind, const std::string& text)
{
    return "<label kind=\"" + kind + "\">" + text + "</label>";
}

// Only acknowledge sets n to 1, the value hotCondition requires; wrongValue sets 2, and in
// selectInGuard only i == 0 passes the guard.
inline const std::string acknowledge = edge(label("synchronisation", "ack!") + label("assignment", "n = 1"));
inline const std::string dropAck = edge("");
inline const std::string wrongValue = edge(label("synchronisation", "ack!") + label("assignment", "n = 2"));
inline const std::string selectInGuard =
    edge(label("select", "i : int[0,1]") + label("guard", "i == 0") + label("synchronisation", "ack!") +
         label("assignment", "n = 1"));

// from and to are instance ids such as i1 and i2, location is the message's position in the chart,
// and channel is the message label.
inline std::string message(const std::string& from, const std::string& to, int location, const std::string& channel)
{
    return "<message><source ref=\"" + from + "\"/><target ref=\"" + to + "\"/><lsclocation>" +
           std::to_string(location) + "</lsclocation><label kind=\"message\">" + channel + "</label></message>";
}

// The prechart sits at location 2, between req at 1 and ack at 3; withoutPrechart places ack at 2
// instead.
inline const std::string requestThenAck = R"(<prechart><lsclocation>2</lsclocation></prechart>)" +
                                   message("i1", "i2", 1, "req") + message("i2", "i1", 3, "ack");
inline const std::string withoutPrechart = message("i1", "i2", 1, "req") + message("i2", "i1", 2, "ack");
// Adds a hot condition n == 1 on C's line at location 4, after the ack.
inline const std::string hotCondition = requestThenAck +
                                 R"(<condition><anchor instanceid="i1"/><lsclocation>4</lsclocation>)"
                                 R"(<temperature>hot</temperature><label kind="condition">n == 1</label></condition>)";

class ScenarioCheckTest : public testing::Test {
protected:
    ScenarioCheckTest() { options.setStatisticalDefaults(); }

    ~ScenarioCheckTest() override
    {
        releaseScenarioModel();
        checker = nullptr;
    }

    void load(const std::string& xml)
    {
        // The old scenario model and checker are let go before the global tables are cleared and
        // the document they refer to is replaced.
        releaseScenarioModel();
        checker = nullptr;
        ChannelTable::clear();
        EdgeVectorSet::clear();
        document = std::make_unique<Mavo::TimedAutomataSystem>();
        // A nonzero return or any recorded error stops the test, showing the first message.
        ASSERT_EQ(Mavo::loadXmlModel(xml.c_str(), *document, true), 0);
        ASSERT_FALSE(document->anyErrors()) << document->errorList().front().message;
        setInstalledModelText(document.get(), xml, true);
        fresh();
    }

    // A new model checker of the installed model, as the server makes after a scenario
    // query.
    void fresh()
    {
        releaseScenarioModel();
        checker = nullptr;
        // The old checker is dropped before the new one is built on the same document and options.
        checker = new ModelChecker(document.get(), options);
        checker->initialise();
        ASSERT_FALSE(document->anyErrors()) << document->errorList().front().message;
    }

    PropertyEntry query(const std::string& text)
    {
        // Parses the query against the loaded document and expects exactly one property.
        base::ObjectRef<PropertyBuilder> builder(new PropertyBuilder(*document));
        builder->parse(text.c_str());
        EXPECT_FALSE(document->anyErrors());
        EXPECT_EQ(builder->getProperties().size(), 1u);
        return builder->getProperties().front();
    }

    std::vector<std::string> processNames() const
    {
        std::vector<std::string> names;
        // Names come in the document's process order, which the tests compare against {"C", "V"}.
        for (const Mavo::process_rec_t& process : document->processList()) {
            names.push_back(process.symbol.name());
        }
        return names;
    }

    VerifierOptions options;
    std::unique_ptr<Mavo::TimedAutomataSystem> document;
    base::ObjectRef<ModelChecker> checker;
};

} // namespace scenariotest
