// Scenario queries answered through the model checker: verdicts worked out by hand on a
// request and acknowledgement protocol, the trace of a failing chart, and the installed
// model unchanged for the queries that follow.

#include "ScenarioFixture.h"

#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace scenariotest;

// The locations the observer process enters along the trace.
std::vector<std::string> observerTargets(const TraceRef& trace)
{
    // A null trace gives an empty list, so a missing second trace adds nothing when the two lists
    // are joined.
    std::vector<std::string> targets;
    if (!trace) {
        return targets;
    }
    // The trace is walked as a cursor, so it is rewound first: a trace walked before still yields
    // every step from the start.
    for (trace->reset(); !trace->atEnd(); trace->next()) {
        // Each step gives a null-terminated array of the edges taken together; the loop stops at
        // the null entry.
        for (Edge* const* edge = trace->current(); *edge != nullptr; ++edge) {
            // Only edges of the process named "obsTA" that have a target count; edges with no
            // process or no target are skipped rather than dereferenced.
            if ((*edge)->process != nullptr && (*edge)->process->name == "obsTA" && (*edge)->target != nullptr) {
                targets.push_back((*edge)->target->name);
            }
        }
    }
    return targets;
}

// A linear scan; an empty list contains nothing.
bool contains(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

// Each case loads its own protocol text and checks the single query "sat: S" against the expected
// AbstractJob status.
TEST_F(ScenarioCheckTest, ScenarioQueriesGetTheVerdictsOfTheirCharts)
{
    struct Case {
        std::string name;
        std::string xml;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {"every request acknowledged", protocol(acknowledge, requestThenAck), AbstractJob::SATISFIED},
        {"acknowledgement may be dropped", protocol(acknowledge + dropAck, requestThenAck),
         AbstractJob::NOT_SATISFIED},
        {"chart without prechart", protocol(acknowledge, withoutPrechart), AbstractJob::SATISFIED},
        {"hot condition kept", protocol(acknowledge, hotCondition), AbstractJob::SATISFIED},
        {"hot condition violated", protocol(acknowledge + wrongValue, hotCondition), AbstractJob::NOT_SATISFIED},
        {"select used only in the guard", protocol(selectInGuard, requestThenAck), AbstractJob::SATISFIED},
    };
    // Every case reloads the model, so no case sees the state another left behind; SCOPED_TRACE
    // names the failing case.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        load(k.xml);
        TestJob job(query("sat: S"));
        checker->checkJob(job);
        // Comparing with an empty vector, rather than checking the size, prints any error messages
        // the check produced.
        EXPECT_EQ(job.errors, std::vector<std::string>{});
        EXPECT_EQ(job.getStatus(), k.status);
    }
}

TEST_F(ScenarioCheckTest, TraceOfAFailingChartReachesLminButNeverLmax)
{
    // Asks for a trace, so the failing chart comes with a counterexample to inspect.
    options.traceKind = 1;
    load(protocol(acknowledge + dropAck, requestThenAck));
    TestJob job(query("sat: S"));
    checker->checkJob(job);
    ASSERT_EQ(job.getStatus(), AbstractJob::NOT_SATISFIED);
    // The steps below need a trace; without one the test stops here.
    ASSERT_TRUE(job.getTrace());
    // The first trace and the second one (the loop part, which may be null) are joined, so lmin
    // counts wherever the observer reaches it.
    std::vector<std::string> targets = observerTargets(job.getTrace());
    const std::vector<std::string> loop = observerTargets(job.getSecondTrace());
    targets.insert(targets.end(), loop.begin(), loop.end());
    // The failing chart is one whose observer gets as far as lmin but never reaches lmax on this
    // run.
    EXPECT_TRUE(contains(targets, "lmin"));
    EXPECT_FALSE(contains(targets, "lmax"));
    // The answer is written over the composed model, which the trace runs through.
    ASSERT_NE(scenarioModelChecker(), nullptr);
    EXPECT_NE(scenarioModelChecker()->getSystem()->findProcess("obsTA"), nullptr);
}

TEST_F(ScenarioCheckTest, ErrorsOfTheCheckAreRecordedInTheInstalledDocument)
{
    // An acknowledgement edge whose assignment makes the check fail with an error instead of a
    // verdict.
    load(protocol(edge(label("synchronisation", "ack!") + label("assignment", "n = 2 / n")), requestThenAck));
    TestJob job(query("sat: S"));
    checker->checkJob(job);
    EXPECT_EQ(job.getStatus(), AbstractJob::ERROR);
    // Exactly one error, and it is recorded in the installed document, not only in the composed
    // copy.
    ASSERT_EQ(document->errorList().size(), 1u);
    // The copy was read from the same text: the error stands where the user wrote it.
    const Mavo::diag_entry_t& error = document->errorList().front();
    // A message and a source range of positive length, so the error can be shown at a place in the
    // text.
    EXPECT_FALSE(error.message.empty());
    EXPECT_GT(error.endPos, error.startPos);
    // The installed document still has only the user's two processes; the observer never reaches
    // it.
    EXPECT_EQ(processNames(), (std::vector<std::string>{"C", "V"}));
}

TEST_F(ScenarioCheckTest, InstalledModelIsUnchangedAndTheQueryRepeatsTheSame)
{
    load(protocol(acknowledge + dropAck, requestThenAck));
    // Sizes of the installed system taken before any scenario query, to compare against at the
    // end.
    const uint64_t processes = checker->getSystem()->staticProcessCount();
    const std::size_t variables = checker->getSystem()->intVariables.size();
    const std::size_t clocks = checker->getSystem()->clocks.size();

    // An ordinary reachability query run before the scenario queries, whose verdict must come out
    // the same afterwards.
    TestJob before(query("E<> V.Busy && C.Idle"));
    checker->checkJob(before);

    // Two rounds show that a repeated scenario query gets the same verdict and builds the same
    // composed model.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        fresh();
        TestJob job(query("sat: S"));
        checker->checkJob(job);
        EXPECT_EQ(job.getStatus(), AbstractJob::NOT_SATISFIED);
        EXPECT_EQ(processNames(), (std::vector<std::string>{"C", "V"}));
        // After the check the installed document carries no observer name and is not marked
        // composed.
        EXPECT_TRUE(document->observerName.empty());
        EXPECT_FALSE(document->isComposed());
        // One observer in the copy, whatever queries came before.
        ASSERT_NE(scenarioModelChecker(), nullptr);
        const System& composed = *scenarioModelChecker()->getSystem();
        EXPECT_NE(composed.findProcess("obsTA"), nullptr);
        // No second observer copy named "obsTA_o" appears, even in the second round.
        EXPECT_EQ(composed.findProcess("obsTA_o"), nullptr);
        // The composed model has exactly one process more than the installed one: the observer.
        EXPECT_EQ(composed.staticProcessCount(), processes + 1);
    }

    fresh();
    // The installed system has the same process, integer variable and clock counts as before any
    // scenario query.
    EXPECT_EQ(checker->getSystem()->staticProcessCount(), processes);
    EXPECT_EQ(checker->getSystem()->intVariables.size(), variables);
    EXPECT_EQ(checker->getSystem()->clocks.size(), clocks);
    TestJob after(query("E<> V.Busy && C.Idle"));
    checker->checkJob(after);
    // The reachability verdict matches the one taken before the scenario queries ran.
    EXPECT_EQ(after.getStatus(), before.getStatus());
}

} // namespace
