// The statistical run builders through a stand-in driver registered in the table:
// the keys each run sends, in order, and the answer texts the verdicts get.

#include "ModelCheckerFixture.h"

#include "base/Exceptions.h"
#include "engine/SmcDrivers.h"
#include "pipeline/Filter.h"
#include "runtime/ConcreteState.h"
#include "runtime/Location.h"
#include "storage/ConfigurationKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using enginetest::CheckedModel;
using enginetest::TestJob;

// What the stand-in driver does with its one run.
struct Script {
    // The verdict put forwards to the sink; the default true is why the key-order test expects 'T'
    // for each query.
    bool verdict = true;
    // Copied into the job's lower bound on each put; the answer-text test puts values outside
    // [0,1] here and upper to show the printed interval is clamped.
    double lower = 0.0;
    double upper = 0.0;
    double value = 0.0; // stored in the job when set
    bool storeValue = false;
    // Copied into the job's runEndedOnError; with it set the expected text is only the report,
    // with no hypothesis line.
    bool endOnError = false;
    std::string report; // appended to the feedback
    // Every key setProperty receives is appended, so the list grows across runs unless the script
    // is reset.
    std::vector<std::string> keys;
    std::vector<std::string> initialLocations;
    // Stays -1 if no run reaches put.
    double initialClock = -1.0;
    bool silent = false;
    // Counted so the tests can check that each run connects and disconnects exactly once, also
    // when put throws.
    int connects = 0;
    int disconnects = 0;
};

// Global because the checker builds the driver through a factory that only gets a
// FilterConfiguration, so test and driver exchange data here; each test or loop iteration assigns
// a fresh Script before running.
Script script;

class RecordingDriver : public pipeline::AbstractFilter<ConcreteState, bool> {
public:
    // Receives every setting before the run; it keeps the job and feedback pointers that put needs
    // later and records each key name in arrival order.
    void setProperty(const char* key, void* value) override
    {
        script.keys.emplace_back(key);
        if (key == storage::VERIFIER_JOB)
            job = static_cast<AbstractJob*>(value);
        else if (key == storage::VERIFIER_FEEDBACK)
            feedback = static_cast<std::string*>(value);
        else if (key == storage::VERIFIER_SILENT)
            script.silent = *static_cast<bool*>(value);
    }
    void connect() override { ++script.connects; }
    void disconnect() override { ++script.disconnects; }
    // Records the locations of the first two processes (the models here have exactly two) and
    // valuation entry 1, which the given-state test expects to hold clock x, then writes the
    // scripted results into the job before forwarding the verdict.
    bool put(ConcreteState* state) override
    {
        for (uint32_t i = 0; i < 2; ++i)
            script.initialLocations.push_back(state->getLocation(i)->name);
        script.initialClock = state->getValuation()[1];
        job->lower = script.lower;
        job->upper = script.upper;
        if (script.storeValue)
            job->value = script.value;
        job->runEndedOnError = script.endOnError;
        // Feedback stays null when that key was never sent, and the report is then dropped.
        if (feedback != nullptr)
            *feedback += script.report;
        // The sink takes a pointer, so the verdict is copied into a local whose address stays
        // valid for the call.
        bool verdict = script.verdict;
        return sink->put(&verdict);
    }

private:
    AbstractJob* job = nullptr;
    std::string* feedback = nullptr;
};

// The configuration is ignored; each factory slot the fixture replaces yields a fresh
// RecordingDriver.
SmcDriver* makeRecordingDriver(FilterConfiguration&)
{
    return new RecordingDriver;
}

// Swaps the stand-in into every entry of the table for one test.
class ModelCheckerStatistical : public testing::Test {
protected:
    // Copies the table first so the destructor can put the original factories back for later
    // tests.
    ModelCheckerStatistical() : saved(smcDriverFactories())
    {
        SmcDriverFactories& table = smcDriverFactories();
        table.probaChecker = table.probaMitl = table.probaCompareChecker = table.probaEChecker =
            table.probaSimulator = makeRecordingDriver;
        script = Script();
        options.setStatisticalDefaults();
    }
    ~ModelCheckerStatistical() override { smcDriverFactories() = saved; }

    SmcDriverFactories saved;
    VerifierOptions options;
};

// P can leave A for B once x reaches 3, setting n to 4; Q moves from S to T without a guard; so
// the initial locations are A and S.
const char* const model = R"(
clock x;
int[0,9] n;
process P() { state A { x <= 5 }, B; init A; trans A -> B { guard x >= 3; assign n := 4; }; }
process Q() { state S, T; init S; trans S -> T { }; }
system P, Q;
)";

// Builds the full key names the driver receives, e.g. {"JOB"} becomes {"verifier:JOB"}.
std::vector<std::string> withPrefix(std::initializer_list<const char*> names)
{
    std::vector<std::string> keys;
    for (const char* name : names)
        keys.push_back(std::string("verifier:") + name);
    return keys;
}

TEST_F(ModelCheckerStatistical, EachRunSendsItsKeysInOrder)
{
    struct Case {
        const char* query;
        std::vector<std::string> keys;
    };
    // Each list is the exact order of setProperty calls, so an added, dropped or moved key fails
    // its case; the comparison sends RATIO_U0, RATIO_U1 and CMPPARAM instead of EXPRESSION, and
    // only the MITL query sends MEASUREMITLDEPTH.
    const Case cases[] = {
        {"Pr[<=10](<> P.B)",
         withPrefix({"SYSTEM", "SILENT", "JOB", "EXPRESSION", "PROBABILITY", "DELTAMINUS", "DELTAPLUS",
                     "DELTATIME", "ALPHA", "BETA", "EPSILON", "HISTOWIDTH", "HISTOBARS", "SMCCOVER", "FEEDBACK",
                     "SMCLOG", "SMCLOGFILENAME", "SMCSTRATEGY", "OPTIONTRACE", "STATISTICS"})},
        {"Pr (<>[0,10] P.B)",
         withPrefix({"SYSTEM", "SILENT", "JOB", "EXPRESSION", "PROBABILITY", "DELTAMINUS", "DELTAPLUS",
                     "DELTATIME", "ALPHA", "BETA", "EPSILON", "HISTOWIDTH", "HISTOBARS", "SMCCOVER", "FEEDBACK",
                     "SMCLOG", "SMCLOGFILENAME", "SMCSTRATEGY", "MEASUREMITLDEPTH", "OPTIONTRACE",
                     "STATISTICS"})},
        {"Pr[<=10](<> P.B) >= Pr[<=10](<> Q.T)",
         withPrefix({"SYSTEM", "SILENT", "JOB", "RATIO_U0", "RATIO_U1", "DELTAMINUS", "DELTAPLUS", "DELTATIME",
                     "ALPHA", "BETA", "HISTOWIDTH", "HISTOBARS", "FEEDBACK", "CMPPARAM", "SMCCOVER",
                     "SMCSTRATEGY", "OPTIONTRACE", "STATISTICS"})},
        {"E[<=10; 50](max: n)",
         withPrefix({"SYSTEM", "SILENT", "JOB", "EXPRESSION", "NBRUNS", "HISTOWIDTH", "HISTOBARS", "FEEDBACK",
                     "SMCCOVER", "SMCSTRATEGY", "DELTATIME", "OPTIONTRACE", "STATISTICS"})},
        {"simulate[<=10; 2]{x, n}",
         withPrefix({"SYSTEM", "SILENT", "JOB", "EXPRESSION", "SMCSTOPCONDITION", "FEEDBACK", "SMCRESOLUTION",
                     "DELTATIME", "SMCSAMPLINGTIME", "SMCSTRATEGY", "OPTIONTRACE", "STATISTICS"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Reset so keys and counters from the previous query do not add to this one.
        script = Script();
        CheckedModel checked(model, options);
        EXPECT_EQ(checked.check(c.query), 'T');
        EXPECT_EQ(script.keys, c.keys);
        EXPECT_EQ(script.connects, 1);
        EXPECT_EQ(script.disconnects, 1);
        EXPECT_TRUE(script.silent);
        EXPECT_EQ(script.initialLocations, (std::vector<std::string>{"A", "S"}));
    }
}

TEST_F(ModelCheckerStatistical, VerdictsGetTheirAnswerTexts)
{
    // These values appear in the expected texts: alpha and beta give the confidences, the deltas
    // shift the tested bound, epsilon widens the MITL estimate and u0/u1 are the printed ratios.
    options.alpha = 0.05;
    options.beta = 0.1;
    options.deltaMinus = 0.01;
    options.deltaPlus = 0.02;
    options.epsilon = 0.05;
    options.u0 = 0.9;
    options.u1 = 1.1;
    struct Case {
        const char* query;
        bool verdict;
        double lower;
        double upper;
        double value; // stored by the driver when not negative
        const char* text;
    };
    // Worked example: 0.5 plus deltaPlus 0.02 gives 0.52 with confidence 1 - beta = 0.9; a false
    // verdict gives 0.5 - deltaMinus = 0.49 with confidence 1 - alpha = 0.95; 0.7 + 0.02 gives
    // 0.72. The MITL value 0.98 plus or minus epsilon 0.05, clamped, prints as [0.93,1]. False
    // estimates print only the driver's report.
    const Case cases[] = {
        {"Pr[<=10](<> P.B) >= 0.5", true, 0, 0, -1, "report\nH0: Pr(<> ...) >= 0.52\nwith confidence 0.9.\n"},
        {"Pr[<=10](<> P.B) >= 0.5", false, 0, 0, -1, "report\nH1: Pr(<> ...) <= 0.49\nwith confidence 0.95.\n"},
        {"Pr[<=10]([] P.A) >= 0.125", true, 0, 0, -1, "report\nH0: Pr([] ...) >= 0.145\nwith confidence 0.9.\n"},
        // p <= 0.3 is the test that [] !p holds with 0.7.
        {"Pr[<=10](<> P.B) <= 0.3", true, 0, 0, -1, "report\nH0: Pr([] ...) >= 0.72\nwith confidence 0.9.\n"},
        {"Pr[<=10](<> P.B)", true, -0.1, 0.4, -1, "report\nPr(<> ...) in [0,0.4]\nwith confidence 0.95.\n"},
        {"Pr[<=10]([] P.A)", true, 0.25, 1.5, -1, "report\nPr([] ...) in [0.25,1]\nwith confidence 0.95.\n"},
        {"Pr[<=10](<> P.B)", false, 0.1, 0.4, -1, "report\n"},
        {"Pr[<=10](<> P.B) >= Pr[<=10](<> Q.T)", true, 0, 0, -1,
         "report\nPr(..)/Pr(..) >= 1.1 with confidence 0.95.\n"},
        {"Pr[<=10](<> P.B) >= Pr[<=10](<> Q.T)", false, 0, 0, -1,
         "report\nPr(..)/Pr(..) <= 0.9 with confidence 0.95.\n"},
        {"E[<=10; 50](max: n)", true, 0, 0, 3.25, "report\nE(max) = 3.25\n"},
        {"E[<=10; 50](min: x)", true, 0, 0, 1.0 / 3.0, "report\nE(min) = 0.333333\n"},
        {"E[<=10; 50](min: x)", false, 0, 0, 2, "report\n"},
        {"Pr (<>[0,10] P.B)", true, 0, 0, 0.98, "report\nPr(MITL ) in [0.93,1]\nwith confidence 0.95.\n"},
        {"Pr (<>[0,10] P.B)", false, 0, 0, 0.5, "report\n"},
        {"simulate[<=10; 2]{x}", true, 0, 0, -1, "report\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + std::string(c.verdict ? " true" : " false"));
        script = Script();
        script.verdict = c.verdict;
        script.lower = c.lower;
        script.upper = c.upper;
        // A negative value in a case leaves the job's value untouched.
        script.storeValue = c.value >= 0;
        script.value = c.value;
        // Each expected text starts with this report because the driver appends it to the feedback
        // before the checker adds its own lines.
        script.report = "report\n";
        CheckedModel checked(model, options);
        EXPECT_EQ(checked.check(c.query), c.verdict ? 'T' : 'F');
        EXPECT_EQ(checked.checker->getResultText(), c.text);
    }
}

TEST_F(ModelCheckerStatistical, NoHypothesisFollowsARunThatEndedOnAnError)
{
    // Both a hypothesis test and a comparison are checked; after a run that ended on an error,
    // each leaves only the driver's report.
    for (const char* query : {"Pr[<=10](<> P.B) >= 0.5", "Pr[<=10](<> P.B) >= Pr[<=10](<> Q.T)"}) {
        SCOPED_TRACE(query);
        script = Script();
        script.verdict = false;
        script.endOnError = true;
        script.report = "Time-lock at 5.\n";
        CheckedModel checked(model, options);
        EXPECT_EQ(checked.check(query), 'F');
        EXPECT_EQ(checked.checker->getResultText(), "Time-lock at 5.\n");
    }
}

TEST_F(ModelCheckerStatistical, ZoneAbstractionsDoNotMakeStatisticalAnswersUncertain)
{
    // A clock difference with a clock assignment, and a stopwatch.
    const char* const zoneHeavy = R"(
clock x, y;
process P() { state A { x <= 5 }, B; init A; trans A -> B { guard x - y < 3; assign x := 1; }; }
process Q() { state S, T; init S; trans S -> T { }; }
system P, Q;
)";
    struct Case {
        const char* name;
        const char* model;
        int32_t representation;
        int32_t extrapolation;
        bool verdict;
    };
    // The representation and extrapolation vary per case, yet the verdict must still map straight
    // to 'T' or 'F' and no job error may be recorded.
    const Case cases[] = {
        {"lower/upper extrapolation", model, 1, 4, true},
        {"lower/upper extrapolation, false", model, 1, 4, false},
        {"bit-state hashing, false", model, 2, 0, false},
        {"convex hull", model, 3, 0, true},
        {"differences and clock assignments", zoneHeavy, 1, 0, true},
        {"the same under bit-state hashing", zoneHeavy, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script();
        script.verdict = c.verdict;
        // Options persist across iterations, so both fields are set each time before the checker
        // is built.
        options.stateRepresentation = c.representation;
        options.extrapolation = c.extrapolation;
        CheckedModel checked(c.model, options);
        EXPECT_EQ(checked.check("Pr[<=10](<> P.B) >= 0.5"), c.verdict ? 'T' : 'F');
        EXPECT_TRUE(checked.job->errors.empty());
    }
}

TEST_F(ModelCheckerStatistical, ASimulationFromAGivenStateStartsThere)
{
    CheckedModel checked(model, options);
    TestJob& job = checked.prepareJob("simulate[<=10; 1]{x}");
    System& system = checked.system();
    SymbolicState* start = system.createInitialState();
    // Puts process P in B, which is not its initial location, so the recorded locations show where
    // the run began.
    for (Location* location : system.processes[0]->locations)
        if (location->name == "B")
            start->setLocation(0, location);
    // x in [2, 2]: the valuation lies in the zone.
    start->delay();
    // DBM constraints bound row clock minus column clock and index 0 is the reference clock, so
    // these say 0 - x <= -2 and x - 0 <= 2.
    const dbm::DbmConstraint atLeast{0, 1, dbm::rawBound(-2, false)};
    const dbm::DbmConstraint atMost{1, 0, dbm::rawBound(2, false)};
    // A false return would mean an empty zone; the assertions stop the test before such a start
    // state is simulated.
    ASSERT_TRUE(start->constrainAll(&atLeast, 1));
    ASSERT_TRUE(start->constrainAll(&atMost, 1));
    job.setStartState(start);
    checked.checker->checkJob(job);
    EXPECT_EQ(script.initialLocations, (std::vector<std::string>{"B", "S"}));
    EXPECT_DOUBLE_EQ(script.initialClock, 2.0);
}

TEST_F(ModelCheckerStatistical, AMissingDriverIsAnErrorReplyNotACrash)
{
    // Only the expectation entry is cleared; the fixture's destructor restores it.
    smcDriverFactories().probaEChecker = nullptr;
    CheckedModel checked(model, options);
    EXPECT_EQ(checked.check("E[<=10; 50](max: n)"), 'C');
    ASSERT_EQ(checked.job->errors.size(), 1u);
    EXPECT_NE(checked.job->errors[0].find("not available yet"), std::string::npos);
}

// A driver that refuses its settings as the drivers do.
class RefusingDriver : public RecordingDriver {
public:
    // Throws from put, after connect, so the test can check both the message and the disconnect
    // that follows.
    bool put(ConcreteState*) override { throw RuntimeException("%s", "u0 must be > 0"); }
};

TEST_F(ModelCheckerStatistical, ARefusalOfTheDriverReachesTheServerThroughTheJob)
{
    // Only the comparison query uses this factory; the other entries keep the recording driver.
    smcDriverFactories().probaCompareChecker = [](FilterConfiguration&) -> SmcDriver* { return new RefusingDriver; };
    CheckedModel checked(model, options);
    EXPECT_EQ(checked.check("Pr[<=10](<> P.B) >= Pr[<=10](<> Q.T)"), 'C');
    ASSERT_EQ(checked.job->errors.size(), 1u);
    EXPECT_EQ(checked.job->errors[0], "u0 must be > 0");
    // Disconnect still runs once even though put threw.
    EXPECT_EQ(script.disconnects, 1);
}

} // namespace
