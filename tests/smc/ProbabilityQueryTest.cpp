// Probability queries from end to end through the model checker with the real
// driver: statuses and answer texts of the four kinds, and the refusals and verdict
// rules that keep statistical answers honest.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckedModel.h"
#include "SmcTestModels.h"
#include "base/RandomGenerator.h"
#include "engine/SmcDrivers.h"
#include "runtime/System.h"

namespace {

using smctest::defaults;
using smctest::letter;
using smctest::QueryJob;
using smctest::startsWith;
using smctest::uniformModel;

// The seed counter starts afresh, so a test runs the same alone or after others.
class Checked : public smctest::Checked {
public:
    // Seeding after the base constructor has run means the first query of every model draws from
    // seed 1. A test that wants another stream must set it after construction, as the first test
    // does with seed 3.
    Checked(const std::string& text, const VerifierOptions& options) : smctest::Checked(text, options) {
        base::RandomGenerator::setSeed(1);
    }
};

// Returns false when the suffix is longer than the text. This check also keeps the unsigned
// subtraction from wrapping. An empty suffix always matches.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(ProbabilityQuery, EachKindAnswersWithItsStatusAndText) {
    struct Case {
        const char* query;
        char letter;
        const char* tail;
    };
    const Case cases[] = {
        {"Pr[<=20](<> P.Hit) >= 0.1", 'T', "H0: Pr(<> ...) >= 0.11\nwith confidence 0.95.\n"},
        {"Pr[<=20](<> P.Hit) >= 0.6", 'F', "H1: Pr(<> ...) <= 0.59\nwith confidence 0.95.\n"},
        {"Pr[<=20]([] !P.Hit) >= 0.5", 'T', "H0: Pr([] ...) >= 0.51\nwith confidence 0.95.\n"},
        {"Pr[<=20]([] !P.Hit) >= 0.9", 'F', "H1: Pr([] ...) <= 0.89\nwith confidence 0.95.\n"},
        {"Pr[<=20](<> P.Hit)", 'T', "]\nwith confidence 0.95.\n"},
        {"Pr[<=20]([] !P.Hit)", 'T', "]\nwith confidence 0.95.\n"},
    };
    Checked model(uniformModel, defaults());
    // Reseeding after construction fixes the random stream that these verdicts depend on, since
    // the thresholds 0.1 and 0.6 sit near the true values.
    base::RandomGenerator::setSeed(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        QueryJob& job = model.check(c.query);
        // A refused query has no meaningful status or text, so the loop stops here instead of
        // piling up follow-on failures.
        ASSERT_EQ(model.refusal, "");
        EXPECT_EQ(letter(job.getStatus()), c.letter);
        const std::string text = model.checker->getResultText();
        EXPECT_TRUE(startsWith(text, "(")) << text;
        // Every statistical answer carries its run count in the form "(N runs) ".
        EXPECT_NE(text.find(" runs) "), std::string::npos) << text;
        EXPECT_TRUE(endsWith(text, c.tail)) << text;
        // Whatever the verdict, no query may leave the extra time clock in the system.
        EXPECT_FALSE(model.system().hasTime());
    }
    // The estimates hold their analytic values 0.3 and 0.7.
    QueryJob& hit = model.check("Pr[<=20](<> P.Hit)");
    // The interval [lower, upper] of the estimate must contain the true value. The random stream
    // continues from the loop above.
    EXPECT_LE(hit.lower, 0.3);
    EXPECT_GE(hit.upper, 0.3);
    EXPECT_EQ(hit.histogram.label, "run duration in time");
    QueryJob& keep = model.check("Pr[<=20]([] !P.Hit)");
    EXPECT_LE(keep.lower, 0.7);
    EXPECT_GE(keep.upper, 0.7);
}

// P1 and P2 leave A for Done at exponential rates 1 and 4: P1 is done first with
// probability 1/5. P3 passes through an urgent location on its way to Done. x keeps
// the time.
const char* const raceModel = R"(
clock x;
process P1() { state A { ; 1 }, Done; init A; trans A -> Done { }; }
process P2() { state A { ; 4 }, Done; init A; trans A -> Done { }; }
process P3() {
  state A { ; 1 }, Passing, Done;
  urgent Passing;
  init A;
  trans A -> Passing { }, Passing -> Done { };
}
system P1, P2, P3;
)";

TEST(ProbabilityQuery, UntilEstimatesReachingTheRightOperandWhileTheLeftHolds) {
    struct Case {
        const char* query;
        double expected;
        // What the estimate would be with the operands taken the other way round.
        double swapped;
    };
    // The swapped column is computed the same way. With the operands reversed, P1.A or P2.A holds
    // at the start, so the swapped query is certain. The reverse of "P1.Done U P2.A" needs P1 to
    // win the race, which happens with 1/(1+4) = 0.2. In the first two cases, both processes are
    // still in A at time 10 with probability exp(-(1+4)*10) = exp(-50).
    const Case cases[] = {
        {"Pr[<=10; 10000](P2.A U P1.Done)", (1 - std::exp(-50.0)) / 5, 1.0},
        {"Pr[<=10; 10000](P1.A U P2.Done)", 4 * (1 - std::exp(-50.0)) / 5, 1.0},
        // The goal holds at the start.
        {"Pr[<=10; 10000](P1.Done U P2.A)", 1.0, 0.2},
        // The condition fails in the middle of a delay, at time 2.
        {"Pr[<=10; 10000](x <= 2 U P1.Done)", 1 - std::exp(-2.0), 1.0},
        {"Pr[<=1; 10000](true U P1.Done)", 1 - std::exp(-1.0), 1.0},
        // The condition fails in a state that is left at once.
        {"Pr[<=10; 10000](!P3.Passing U P3.Done)", 0.0, 1.0},
    };
    VerifierOptions options = defaults();
    // Each interval has confidence 0.999, so the true value rarely falls outside an interval
    // across the six cases of 10000 runs.
    options.alpha = 0.001;
    Checked model(raceModel, options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        QueryJob& job = model.check(c.query);
        ASSERT_EQ(model.refusal, "");
        EXPECT_EQ(letter(job.getStatus()), 'T');
        EXPECT_LE(job.lower, c.expected);
        EXPECT_GE(job.upper, c.expected);
        // The interval must exclude the swapped value, so reading the operands in the wrong order
        // cannot pass.
        EXPECT_FALSE(job.lower <= c.swapped && c.swapped <= job.upper);
        // Every until query is answered in the text of an eventually estimate.
        EXPECT_TRUE(startsWith(model.text(), "(10000 runs) Pr(<> ...) in [")) << model.text();
    }
}

// The first case pushes theta+delta past 1: 0.995 + 0.01 = 1.005. The second is refused even
// though theta-delta stays inside [0,1], because both deltas are zero. In both cases the checker
// must stay usable afterwards.
TEST(ProbabilityQuery, RefusedSettingsAreRefusedQueriesAndTheServerGoesOn) {
    struct Case {
        const char* query;
        double deltaMinus, deltaPlus;
        const char* message;
    };
    const Case cases[] = {
        {"Pr[<=10](<> P.Hit) >= 0.995", 0.01, 0.01, "Invalid theta+delta = 1.005"},
        {"Pr[<=10](<> P.Hit) >= 0.5", 0.0, 0.0, "Invalid theta-delta = 0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        VerifierOptions options = defaults();
        options.deltaMinus = c.deltaMinus;
        options.deltaPlus = c.deltaPlus;
        // Each case builds its own model because the deltas are fixed by the options at
        // construction.
        Checked model(uniformModel, options);
        QueryJob& job = model.check(c.query);
        ASSERT_EQ(job.errors.size(), 1u);
        EXPECT_EQ(job.errors[0], c.message);
        EXPECT_FALSE(model.system().hasTime());
        // The next query is answered.
        QueryJob& next = model.check("Pr[<=10;5](<> P.Hit)");
        EXPECT_EQ(letter(next.getStatus()), 'T');
        EXPECT_TRUE(next.errors.empty());
    }
}

TEST(ProbabilityQuery, ModelErrorsDuringTheRunsAreRefusalsOfTheQuery) {
    // An unbounded location with an enabled edge needs an exit rate.
    Checked model(R"(
process P() {
  state A, B;
  init A;
  trans A -> B { };
}
system P;
)",
                  defaults());
    // Location A has neither an invariant nor a rate, so the first run cannot choose a delay and
    // the query is refused with this text.
    QueryJob& job = model.check("Pr[<=10](<> P.B)");
    ASSERT_EQ(job.errors.size(), 1u);
    EXPECT_EQ(job.errors[0], "Location P.A has unbounded delay but no positive rate.");
    EXPECT_FALSE(model.system().hasTime());
    // P.A holds in the initial state, so this query needs no delay out of A and shows that the
    // refusal left the checker working.
    EXPECT_EQ(letter(model.check("Pr[<=0;3](<> P.A)").getStatus()), 'T');
}

TEST(ProbabilityQuery, AnEvaluationErrorEndsTheQueryWithTheRecordedRunAsWitness) {
    VerifierOptions options = defaults();
    // Asks the checker to record runs, so the failing run can be handed back as the witness.
    options.traceKind = 1;
    Checked model(smctest::outOfRangeModel, options);
    QueryJob& job = model.check("Pr[<=10](<> P.B)");
    EXPECT_EQ(letter(job.getStatus()), 'E');
    ASSERT_NE(job.getConcreteTrace(), nullptr);
    EXPECT_NE(job.getConcreteTrace()->currentState(), nullptr);
    EXPECT_FALSE(model.system().hasTime());
}

// The run moves from A to B by time 2 and then time-locks at x = 3, since B has no outgoing edge.
// Both the hypothesis form and the estimate must then answer F with only the time-lock report,
// without "H1" and without a run count.
TEST(ProbabilityQuery, ATimeLockedRunGivesFalseWithTheReportAlone) {
    Checked model(R"(
clock x;
process P() {
  state A { x <= 2 }, B { x <= 3 };
  init A;
  trans A -> B { };
}
system P;
)",
                  defaults());
    for (const char* query : {"Pr[<=10](<> P.B && x > 5) >= 0.5", "Pr[<=10](<> P.B && x > 5)"}) {
        SCOPED_TRACE(query);
        QueryJob& job = model.check(query);
        EXPECT_EQ(letter(job.getStatus()), 'F');
        const std::string text = model.checker->getResultText();
        EXPECT_EQ(text.find("H1"), std::string::npos) << text;
        EXPECT_EQ(text.find("runs)"), std::string::npos) << text;
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(job.runEndedOnError);
    }
}

// The label names the bound: plain time, the # step bound, or the bounding clock by its own name.
TEST(ProbabilityQuery, TheHistogramLabelComesFromTheBoundOperand) {
    Checked model(uniformModel, defaults());
    EXPECT_EQ(model.check("Pr[<=20;20](<> P.Hit)").histogram.label, "run duration in time");
    EXPECT_EQ(model.check("Pr[#<=20;20](<> P.Hit)").histogram.label, "run length in steps");
    EXPECT_EQ(model.check("Pr[x<=20;20](<> P.Hit)").histogram.label, "x");
}

// Zone options such as extrapolation mode 4 and state representation 2 must not change concrete
// runs. The verdicts around P's odds of 0.3 are therefore expected to stay the same under every
// combination, including a model whose guard compares two clocks.
TEST(ProbabilityQuery, StatisticalAnswersAreExactWhateverTheZoneSettings) {
    // Q compares two clocks and sets one to a value other than 0; P's odds stay 0.3.
    const char* differenceModel = R"(
clock x, y;
process P() {
  state Start { x <= 10 }, Hit, Miss;
  init Start;
  trans Start -> Hit { guard x <= 3; }, Start -> Miss { guard x > 3; };
}
process Q() {
  state Q0 { y <= 1 }, Q1;
  init Q0;
  trans Q0 -> Q1 { guard x - y <= 5; assign y = 2; };
}
system P, Q;
)";
    struct Case {
        const char* name;
        const char* model;
        int32_t extrapolation;
        int32_t representation;
    };
    const Case cases[] = {
        {"lower/upper extrapolation", uniformModel, 4, 1},
        {"bit-state hashing", uniformModel, 0, 2},
        {"clock difference and clock assignment", differenceModel, 0, 1},
        {"all at once", differenceModel, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VerifierOptions options = defaults();
        // Wide enough to keep the runs few; the letters are what is asked.
        options.epsilon = 0.1;
        // Chained assignment sets both deltas to 0.05.
        options.deltaMinus = options.deltaPlus = 0.05;
        options.extrapolation = c.extrapolation;
        options.stateRepresentation = c.representation;
        Checked model(c.model, options);
        struct Query {
            const char* text;
            char letter;
        };
        for (const Query& q : {Query{"Pr[<=20](<> P.Hit) >= 0.1", 'T'}, Query{"Pr[<=20](<> P.Hit) >= 0.6", 'F'},
                               Query{"Pr[<=20]([] !P.Hit) >= 0.9", 'F'}, Query{"Pr[<=20](<> P.Hit)", 'T'},
                               Query{"Pr[<=20]([] !P.Hit)", 'T'}}) {
            SCOPED_TRACE(q.text);
            QueryJob& job = model.check(q.text);
            EXPECT_EQ(model.refusal, "");
            EXPECT_EQ(letter(job.getStatus()), q.letter);
        }
    }
}

// Start stops clock y with y' == 0. Running the symbolic query first checks that whatever it
// leaves behind does not change the exact verdicts of the probability queries that follow.
TEST(ProbabilityQuery, AStoppedClockInAnEarlierSymbolicQueryDoesNotMakeLaterAnswersApproximate) {
    Checked model(R"(
clock x, y;
process P() {
  state Start { x <= 10 && y' == 0 }, Hit, Miss;
  init Start;
  trans Start -> Hit { guard x <= 3; }, Start -> Miss { guard x > 3; };
}
system P;
)",
                  defaults());
    model.check("E<> P.Hit");
    EXPECT_EQ(letter(model.check("Pr[<=20](<> P.Hit) >= 0.1").getStatus()), 'T');
    EXPECT_EQ(letter(model.check("Pr[<=20](<> P.Hit) >= 0.6").getStatus()), 'F');
}

} // namespace
