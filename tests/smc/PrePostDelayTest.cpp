// The switch points of observed clock predicates inside a delay, on compiled models.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CompiledSystem.h"
#include "engine/AbstractJob.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/ConcreteState.h"
#include "smc/PrePostDelay.h"
#include "storage/ConfigurationKeys.h"

namespace {

class SwitchJob : public AbstractJob {
public:
    SwitchJob() : AbstractJob(PropertyEntry()) {}
    void resetStatisticsCache() override {}
    void progress() override {}
    void reportError(const std::string&) override {}
};

// Counts the steps that reach the next stage.
class CountingSink : public pipeline::Sink<ConcreteSuccessor> {
public:
    bool put(ConcreteSuccessor*) override {
        ++calls;
        return true;
    }
    int calls = 0;
};

using Points = std::vector<std::pair<double, double>>;

// One delay of a model with the clocks x and y (and "#time" last), observed through
// the stage; x and y run at rate 1 unless the model says otherwise.
class Delay {
public:
    explicit Delay(const std::string& model = "clock x, y;\nprocess P() { state A; init A; }\nsystem P;\n")
        : compiled(model) {
        compiled.system().addTime();
    }
    ~Delay() { job.trajectories.series.clear(); }

    // A series as the simulation set-up makes it for a clock predicate.
    void observePredicate(const std::string& text, bool marked = true) {
        ExpressionRef predicate = compiled.compiler().compilePredicate(compiled.parse(text), ExpressionRef());
        ExpressionRef wrapped(new ValueClockExpr(predicate));
        wrapped->timeDependent = marked;
        add(text, wrapped);
    }
    void observeValue(const std::string& text) {
        add(text, compiled.compiler().compileExpression(compiled.parse(text), true));
    }
    void boundedBy(int32_t kind, const std::string& clock = "") {
        job.boundKind = kind;
        if (!clock.empty())
            job.addExpression(compiled.parse(clock), compiled.compiler().compileIntExpression(compiled.parse(clock)));
    }

    // The delay from the clock values before to those after (x, y, #time), with the
    // last point of every series at (t, v); the points the stage offered.
    std::vector<Points> run(std::vector<double> before, std::vector<double> after, double t, double v) {
        PrePostDelay stage(&steps);
        stage.setProperty(storage::VERIFIER_JOB, &job);
        std::vector<LastPoint> last(job.trajectories.series.size(), LastPoint{true, t, v});
        for (SimulationSeries& one : job.trajectories.series)
            one.runs.assign(1, TrajectoryRun{{t, v}});
        stage.lastPoints = &last;
        stage.tolerance = 0;
        stage.runSlot = 0;
        CountingSink next;
        stage.setSink(&next);
        std::unique_ptr<ConcreteState> s0(compiled.system().createInitialConcreteState());
        std::unique_ptr<ConcreteState> s1(compiled.system().createInitialConcreteState());
        for (std::size_t i = 0; i < before.size(); ++i) {
            s0->getValuation()[i + 1] = before[i];
            s1->getValuation()[i + 1] = after[i];
        }
        ConcreteSuccessor item;
        item.state = s1.get();
        item.before = s0.get();
        item.delay = after.back() - before.back();
        EXPECT_TRUE(stage.put(&item));
        EXPECT_EQ(next.calls, 1);
        std::vector<Points> result;
        for (const SimulationSeries& one : job.trajectories.series) {
            Points points;
            for (const TrajectoryPoint& p : one.runs[0])
                points.emplace_back(p.time, p.value);
            result.push_back(points);
        }
        return result;
    }

    CompiledSystem compiled;
    SwitchJob job;
    int32_t steps = 0;

private:
    void add(const std::string& text, const ExpressionRef& expression) {
        SimulationSeries series;
        series.text = text;
        series.expression = expression;
        job.trajectories.series.push_back(std::move(series));
    }
};

void expectPoints(const Points& actual, const Points& expected, const char* name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-12) << name << " point " << i;
        EXPECT_EQ(actual[i].second, expected[i].second) << name << " point " << i;
    }
}

TEST(PrePostDelay, RecordsThePointsAroundEachSwitch) {
    const struct {
        const char* name;
        const char* predicate;
        std::vector<double> before;  // x, y, #time
        std::vector<double> after;
        double t, v;
        Points expected;
    } cases[] = {
        {"one switch", "x >= 5", {2, 0, 2}, {7, 5, 7}, 2, 0, {{2, 0}, {5 - 1e-8, 0}, {5 + 1e-8, 1}}},
        {"strict bound", "x > 5", {2, 0, 2}, {7, 5, 7}, 2, 0, {{2, 0}, {5 + 1e-9 - 1e-8, 0}, {5 + 1e-9 + 1e-8, 1}}},
        {"two switches",
         "x >= 3 && x <= 4",
         {1, 0, 1},
         {6, 5, 6},
         1,
         0,
         {{1, 0}, {3 - 1e-8, 0}, {3 + 1e-8, 1}, {4 - 1e-8, 1}, {4 + 1e-8, 0}}},
        {"a switch at the end of the delay", "x >= 5", {2, 0, 2}, {5, 3, 5}, 2, 0, {{2, 0}, {5 - 1e-8, 0}, {5 + 1e-8, 1}}},
        {"a switch after the delay", "x >= 5", {2, 0, 2}, {4.5, 2.5, 4.5}, 2, 0, {{2, 0}}},
        {"no switch while it holds", "x >= 1", {2, 0, 2}, {7, 5, 7}, 2, 1, {{2, 1}}},
    };
    for (const auto& c : cases) {
        Delay delay;
        delay.observePredicate(c.predicate);
        delay.boundedBy(1);
        expectPoints(delay.run(c.before, c.after, c.t, c.v)[0], c.expected, c.name);
    }
}

TEST(PrePostDelay, AFrozenClockDoesNotSwitch) {
    Delay delay("clock x, y;\nprocess P() { state A { x' == 0 }; init A; }\nsystem P;\n");
    delay.observePredicate("x >= 5");
    delay.boundedBy(1);
    expectPoints(delay.run({2, 0, 2}, {2, 5, 7}, 2, 0)[0], {{2, 0}}, "frozen");
}

TEST(PrePostDelay, ClockValuesNearAWholeNumberSnapToIt) {
    // Bounded by y: after the switch y would be 4 + 5e-11, and is stored as 4.
    Delay delay;
    delay.observePredicate("x >= 5");
    delay.boundedBy(2, "y");
    const double y0 = 1 - 1e-8 + 5e-11;
    const Points points = delay.run({2, y0, 2}, {7, y0 + 5, 7}, y0, 0)[0];
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].first, 4.0);
    EXPECT_EQ(points[2].second, 1.0);
}

TEST(PrePostDelay, OnlyMarkedPredicatesTakePart) {
    Delay delay;
    delay.observePredicate("x >= 5", false);
    delay.observeValue("x");
    delay.observeValue("x + y");
    delay.boundedBy(1);
    for (const Points& points : delay.run({2, 0, 2}, {7, 5, 7}, 2, 0))
        expectPoints(points, {{2, 0}}, "unmarked");
}

TEST(PrePostDelay, StepBoundedRunsCompareStepsWithTheDelay) {
    // The last point at step 2 and a switch 3 time units into the delay: recorded
    // only when the run has reached step 5.
    for (int32_t steps : {3, 5}) {
        Delay delay;
        delay.observePredicate("x >= 5");
        delay.boundedBy(0);
        delay.steps = steps;
        const Points points = delay.run({2, 0, 2}, {7, 5, 7}, 2, 0)[0];
        if (steps == 3)
            expectPoints(points, {{2, 0}}, "before the step count");
        else
            expectPoints(points, {{2, 0}, {5 - 1e-8, 0}, {5, 1}}, "at the step count");
    }
}

TEST(PCSDecorator, KeepsTheNearestPositiveSwitch) {
    const struct {
        double lower, upper;
        double start;
        double expected;
    } cases[] = {
        {3, 10, 0, 3},     // starts to hold after 3
        {-1, 4, 0, 4},     // stops holding after 4
        {-1, std::numeric_limits<double>::infinity(), 0, -1},  // no switch
        {5, 10, 2, 2},     // an earlier one stays
        {1, 10, 2, 1},     // a nearer one wins
        {-1, std::numeric_limits<double>::infinity(), 2, 2},
        {3, 10, -1, 3},    // nothing found before
    };
    CompiledSystem model("clock x;\nprocess P() { state A; init A; }\nsystem P;\n");
    std::unique_ptr<ConcreteState> state(model.system().createInitialConcreteState());
    const double rates[] = {1, 1};
    for (const auto& c : cases) {
        PCSDecorator scan(state.get(), rates);
        scan.nextSwitch = c.start;
        scan.beginDelayScan();
        scan.window.lower = c.lower;
        scan.window.upper = c.upper;
        scan.endDelayScan();
        EXPECT_EQ(scan.nextSwitch, c.expected) << c.lower << " " << c.upper << " " << c.start;
    }
}

}  // namespace
