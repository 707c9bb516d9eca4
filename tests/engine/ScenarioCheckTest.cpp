// Scenario queries: the chart's observer composed into a copy of the installed model and
// checked there, the refusals of charts that cannot be composed, and the installed model
// left as it was.

#include "ScenarioFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace scenariotest;

TEST_F(ScenarioCheckTest, ChartsThatCannotBeComposedAreRefusedAndTheModelStaysAsLoaded)
{
    struct Case {
        std::string name;
        std::string xml;
        std::string message;
    };
    std::string otherLine = protocol(acknowledge, withoutPrechart);
    otherLine.replace(otherLine.find("<name>V</name></instance>"), 14, "<name>Z</name>");
    const std::vector<Case> cases = {
        {"no regions", protocol(acknowledge, ""), "$Invalid_scenario_chart"},
        {"prechart only",
         protocol(acknowledge, R"(<prechart><lsclocation>5</lsclocation></prechart>)" + message("i1", "i2", 1, "req")),
         "$Invalid_scenario_chart"},
        {"select on the chart channel",
         protocol(acknowledge + edge(label("select", "i : int[0,1]") + label("synchronisation", "acks[i]!")),
                  message("i2", "i1", 1, "acks[1]"), " chan acks[2];"),
         "$Select_on_scenario_channel_not_supported"},
        {"line naming no process", otherLine, "$No_such_TA_process: Z"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        load(k.xml);
        TestJob job(query("sat: S"));
        checkScenarioQuery(*checker, job);
        EXPECT_EQ(job.errors, (std::vector<std::string>{k.message}));
        EXPECT_EQ(processNames(), (std::vector<std::string>{"C", "V"}));
        EXPECT_TRUE(document->observerName.empty());
        EXPECT_FALSE(document->isComposed());
        EXPECT_EQ(scenarioModelChecker(), nullptr);
        // The next query is answered on the model as loaded.
        fresh();
        EXPECT_EQ(checker->getSystem()->staticProcessCount(), 2u);
    }
}

TEST_F(ScenarioCheckTest, AScenarioQueryFromAGivenStateIsRefused)
{
    load(protocol(acknowledge, withoutPrechart));
    TestJob job(query("sat: S"));
    job.setStartState(checker->getSystem()->createInitialState());
    checkScenarioQuery(*checker, job);
    EXPECT_EQ(job.errors, (std::vector<std::string>{"A scenario query cannot be checked from a given state"}));
    EXPECT_EQ(scenarioModelChecker(), nullptr);
    EXPECT_EQ(processNames(), (std::vector<std::string>{"C", "V"}));

    // Without a start state the same query is answered.
    TestJob plain(query("sat: S"));
    checkScenarioQuery(*checker, plain);
    EXPECT_TRUE(plain.errors.empty());
    EXPECT_EQ(plain.getStatus(), AbstractJob::SATISFIED);
}

} // namespace
