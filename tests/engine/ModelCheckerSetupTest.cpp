// Property set-up, refusals, reuse and the configuration of the registry and the
// chains by the model checker.

#include "ModelCheckerFixture.h"

#include "base/Exceptions.h"
#include "engine/BlockingSuccessorFilter.h"
#include "engine/LivenessTransitionFilter.h"
#include "engine/PriorityFilter.h"
#include "engine/SortingFilters.h"
#include "engine/SuccessorFilterBroadcast.h"
#include "model/Diagnostic.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"
#include "storage/SymmetryFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using enginetest::CheckedModel;
using enginetest::TestJob;

// Statistical defaults. Each test starts from these and changes only the options it is about.
VerifierOptions defaults()
{
    VerifierOptions options;
    options.setStatisticalDefaults();
    return options;
}

// From A, where x <= 5 holds, P can go to B once x >= 3, setting n to 4. From B it goes to C once
// y >= 1. C has no outgoing edge, so it deadlocks. n ranges over 0..9.
const char* const plainModel = R"(
clock x, y;
int[0,9] n;
process P() {
    state A { x <= 5 }, B, C;
    init A;
    trans A -> B { guard x >= 3; assign n := 4; }, B -> C { guard y >= 1; };
}
system P;
)";

// a has lower priority than b. From A, P can take a to Low at once, or b to High once x >= 1. R
// accepts either channel for ever.
const char* const priorityModel = R"(
clock x;
chan a, b;
chan priority a < b;
process P() { state A, Low, High; init A; trans A -> Low { sync a!; }, A -> High { guard x >= 1; sync b!; }; }
process R() { state S; init S; trans S -> S { sync a?; }, S -> S { sync b?; }; }
system P, R;
)";

// The clock difference and the assignment of 1 to a clock.
const char* const differenceModel = R"(
clock x, y;
process P() {
    state A { x <= 5 }, B;
    init A;
    trans A -> B { guard x - y < 3; assign x := 1; };
}
system P;
)";

// Evaluates a job's expression on the initial state.
int32_t onInitialState(CheckedModel& model, TestJob& job, int32_t i)
{
    // A non-zero result means true. The state is recycled after a single evaluation.
    SymbolicState* state = model.system().createInitialState();
    const int32_t value = job.getExpression(i)->evaluate(state);
    state->recycle();
    return value;
}

TEST(ModelCheckerSetup, SymbolicKindsAddTheirPredicatesNegatedWhereTheySeekViolations)
{
    struct Case {
        const char* query;
        std::vector<int32_t> values; // each expression on the initial state (in A, x = 0)
    };
    // Some kinds keep their predicate negated. A[] P.A stores !P.A, which is 0 in A. A<> P.B
    // stores !P.B, which is 1. P.B --> P.A stores P.B and !P.A, both 0. E<> and E[] keep p as it
    // is.
    const Case cases[] = {
        {"A[] P.A", {0}},
        {"E<> P.A", {1}},
        {"E[] P.A", {1}},
        {"A<> P.B", {1}},
        {"P.A --> P.B", {1, 1}},
        {"P.B --> P.A", {0, 0}},
        {"sup{P.A}: x", {1, 1}},
    };
    CheckedModel model(plainModel, defaults());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        TestJob& job = model.prepareJob(c.query);
        model.checker->setupProperty(job);
        ASSERT_EQ(job.expressionCount(), static_cast<int32_t>(c.values.size()));
        // Compared as truth values only, not as raw evaluation results.
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(onInitialState(model, job, static_cast<int32_t>(i)) != 0, c.values[i] != 0) << i;
    }
}

TEST(ModelCheckerSetup, StatisticalKindsTakeRunsBoundsAndValues)
{
    struct Case {
        const char* query;
        int32_t runs;
        int32_t boundKind; // 0 steps, 1 time, 2 a clock
        int32_t boundValue;
        double value;
        int32_t expressions;
    };
    // Runs are -1 when the query gives no count. "#<=" gives bound kind 0, "<=" gives 1, and a
    // clock bound gives 2. With a probability threshold there is one expression, without one there
    // are two, and a clock bound adds a third.
    const Case cases[] = {
        {"Pr[#<=10](<> P.B) >= 0.5", -1, 0, 10, 0.5, 1},
        {"Pr[#<=10; 100](<> P.B)", 100, 0, 10, -1.0, 2},
        {"Pr[<=10]([] P.A) >= 0.25", -1, 1, 10, 0.25, 1},
        {"Pr[<=10](<> P.B)", -1, 1, 10, -1.0, 2},
        {"Pr[<=0](<> P.B)", -1, 1, 0, -1.0, 2},
        {"Pr[y<=7](<> P.B)", -1, 2, 7, -1.0, 3},
    };
    CheckedModel model(plainModel, defaults());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        TestJob& job = model.prepareJob(c.query);
        model.checker->setupProperty(job);
        EXPECT_EQ(job.runCount, c.runs);
        EXPECT_EQ(job.boundKind, c.boundKind);
        EXPECT_EQ(job.boundValue, c.boundValue);
        EXPECT_DOUBLE_EQ(job.value, c.value);
        ASSERT_EQ(job.expressionCount(), c.expressions);
        // For a clock bound, the last expression is the clock itself, as its source text shows.
        if (c.boundKind == 2) {
            EXPECT_EQ(job.getLastExpressionSource().text(), "y");
        }
    }

    // [] p is checked as the probability that !p is never reached.
    TestJob& box = model.prepareJob("Pr[<=10]([] P.A) >= 0.25");
    model.checker->setupProperty(box);
    // The [] operand stores !P.A, which is 0 in A.
    EXPECT_EQ(onInitialState(model, box, 0), 0);

    TestJob& compare = model.prepareJob("Pr[<=10](<> P.B) >= Pr[#<=5]([] P.A)");
    model.checker->setupProperty(compare);
    // The <> operand and the [] operand record different operand kinds. Each operand keeps its own
    // bound kind and value: 1/10 for the first, 0/5 for the second.
    EXPECT_EQ(compare.firstOperandKind, 126);
    EXPECT_EQ(compare.secondOperandKind, 125);
    EXPECT_EQ(compare.boundKind, 1);
    EXPECT_EQ(compare.boundValue, 10);
    EXPECT_EQ(compare.secondBoundKind, 0);
    EXPECT_EQ(compare.secondBoundValue, 5);
    ASSERT_EQ(compare.expressionCount(), 2);
    EXPECT_EQ(onInitialState(model, compare, 0), 0); // P.B
    EXPECT_EQ(onInitialState(model, compare, 1), 0); // !P.A

    // max over the integer n sets `maximum` with no clock operand. min over the clock x clears
    // `maximum` and sets clockOperand.
    TestJob& maximum = model.prepareJob("E[<=5; 20](max: n)");
    model.checker->setupProperty(maximum);
    EXPECT_EQ(maximum.runCount, 20);
    EXPECT_NE(maximum.maximum, 0);
    EXPECT_FALSE(maximum.clockOperand);
    EXPECT_EQ(maximum.boundKind, 1);
    TestJob& minimum = model.prepareJob("E[<=5; 20](min: x)");
    model.checker->setupProperty(minimum);
    EXPECT_EQ(minimum.maximum, 0);
    EXPECT_TRUE(minimum.clockOperand);
}

TEST(ModelCheckerSetup, SimulationsPlotPredicatesAsTimeDependentValues)
{
    CheckedModel model(plainModel, defaults());
    // Everything that could stand as a guard is a predicate; a clock is a value.
    TestJob& job = model.prepareJob("simulate[<=10; 5]{x, x > 3, P.B, n + 1}");
    model.checker->setupProperty(job);
    // The run count 5 comes from "; 5", and bound kind 1 from "<=".
    EXPECT_EQ(job.trajectories.runsRequested, 5u);
    EXPECT_EQ(job.boundKind, 1);
    EXPECT_FALSE(job.trajectories.hasPredicate);
    ASSERT_EQ(job.trajectories.series.size(), 4u);
    struct Expected {
        const char* text;
        bool clock;
        bool predicate;
    };
    const Expected expected[] = {{"x", true, false}, {"x > 3", false, true}, {"P.B", false, true}, {"n + 1", false, true}};
    for (std::size_t i = 0; i < 4; ++i) {
        const SimulationSeries& series = job.trajectories.series[i];
        EXPECT_EQ(series.text, expected[i].text);
        EXPECT_EQ(series.isClock, expected[i].clock) << i;
        // Only non-clock series are wrapped in ValueClockExpr. Exactly those are marked time
        // dependent, so the clock x is neither.
        const bool wrapped = dynamic_cast<ValueClockExpr*>(series.expression.get()) != nullptr;
        EXPECT_EQ(wrapped, expected[i].predicate) << i;
        EXPECT_EQ(series.expression->timeDependent, expected[i].predicate) << i;
    }
    // No series here uses floating point, so the system flag stays clear.
    EXPECT_FALSE(model.system().propertyUsesFloat);

    // "#<=" gives bound kind 0. ": 2 : P.B" sets the filter predicate and an accepted limit of 2.
    TestJob& filtered = model.prepareJob("simulate[#<=10; 4]{x} : 2 : P.B");
    model.checker->setupProperty(filtered);
    EXPECT_EQ(filtered.boundKind, 0);
    EXPECT_TRUE(filtered.trajectories.hasPredicate);
    EXPECT_EQ(filtered.trajectories.acceptedLimit, 2u);
    EXPECT_EQ(filtered.trajectories.series.size(), 1u);
    // The set-up of another query starts the trajectories afresh.
    TestJob& again = model.prepareJob("simulate[<=10; 5]{x}");
    model.checker->setupProperty(again);
    EXPECT_FALSE(again.trajectories.hasPredicate);
}

TEST(ModelCheckerSetup, OnlyObservedFloatingPointWorkMarksASimulation)
{
    CheckedModel model(plainModel, defaults());
    // pow over a clock in a simulated series sets propertyUsesFloat on the system.
    TestJob& job = model.prepareJob("simulate[<=10; 5]{pow(2.0, x)}");
    model.checker->setupProperty(job);
    EXPECT_TRUE(model.system().propertyUsesFloat);
    // The model itself still has no floating-point operations: symbolic queries
    // are checked, and clear the flag.
    EXPECT_EQ(model.check("E<> P.B"), 'T');
    EXPECT_FALSE(model.system().propertyUsesFloat);
    // Because the flag is cleared, the floating-point refusal for symbolic queries does not fire,
    // and the job holds no errors.
    EXPECT_TRUE(model.job->errors.empty());
}

TEST(ModelCheckerSetup, SupAndInfRecordsStartAtTheEndsOfTheirRanges)
{
    CheckedModel model(plainModel, defaults());
    TestJob& job = model.prepareJob("sup{P.A}: x, n");
    model.checker->setupProperty(job);
    // One record per value expression after the condition. x's record starts at upper 0x7ffffffe
    // and lower 1. n's record starts at its declared range, 9 down to 0.
    const SupInfBound* records = model.checker->getSupFeedback();
    ASSERT_NE(records, nullptr);
    EXPECT_FALSE(records[0].found);
    EXPECT_EQ(records[0].upper, 0x7ffffffe);
    EXPECT_EQ(records[0].lower, 1);
    EXPECT_EQ(records[1].upper, 9);
    EXPECT_EQ(records[1].lower, 0);
    // Three expressions: the condition P.A, then x and n.
    EXPECT_EQ(job.expressionCount(), 3);
}

TEST(ModelCheckerSetup, InvalidBoundsAndRunCountsAreErrorsOfTheDocument)
{
    struct Case {
        const char* query;
        const char* message;
    };
    const Case cases[] = {
        {"simulate[#<=0]{x}", "$Invalid_bound_value:\n0\n"},
        {"Pr[#<=0](<> P.B)", "$Invalid_bound_value:\n0\n"},
        {"E[<=10; 0](max: n)", "$Invalid_run_count:\n0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // A fresh model for each case, so the document's error list holds only this query's entry.
        CheckedModel model(plainModel, defaults());
        EXPECT_EQ(model.check(c.query), 'E');
        ASSERT_EQ(model.document->errorList().size(), 1u);
        EXPECT_EQ(model.document->errorList()[0].message, c.message);
        // These errors go to the document rather than the job, and the status is 'E'.
        EXPECT_TRUE(model.job->errors.empty());
    }
}

TEST(ModelCheckerSetup, RefusalsReachTheServerThroughTheJob)
{
    struct Case {
        const char* name;
        const char* model;
        VerifierOptions options;
        const char* query;
        const char* message;
    };
    VerifierOptions optimalOrder = defaults();
    // Search order 3 with trace kind 1 and no criterion set is the first refusal case.
    optimalOrder.searchOrder = 3;
    optimalOrder.traceKind = 1;
    VerifierOptions fastest = defaults();
    fastest.traceKind = 2;
    fastest.traceCriterion = 1;
    VerifierOptions bitState = defaults();
    bitState.stateRepresentation = 2;
    VerifierOptions local = defaults();
    local.extrapolation = 3;
    const Case cases[] = {
        {"optimal order without criterion", plainModel, optimalOrder, "E<> P.B",
         "$Cannot_use_search_order_based_on_an_optimality_criterion_without_an_optimality_criterion"},
        {"fastest trace with differences", differenceModel, fastest, "E<> P.B",
         "$Cannot_find_slowest_or_fastest_trace_for_models_with_difference_constraints"},
        {"bit-state under-approximation", differenceModel, bitState, "E<> P.B",
         "$Cannot_use_under-approximation_for_system_with_expressions_over_clock_differences_and_non-zero_"
         "assignments_to_clocks"},
        {"local extrapolation with differences", differenceModel, local, "E<> P.B",
         "$Local_extrapolation_is_used_with_diagonal_constraints"},
        {"floating-point model", "double d = 1.5;\nprocess P() { state A, B; init A; trans A -> B { assign d := pow(d, 2.0); }; }\nsystem P;\n",
         defaults(), "E<> P.B",
         "$Symbolic_property_cannot_be_checked_on_models_with_floating_point_operations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckedModel model(c.model, c.options);
        // The returned letter is not checked. Any status at or below CHECKING counts as no
        // verdict.
        model.check(c.query);
        // No verdict: the job is left as the refusal found it.
        EXPECT_LE(model.job->getStatus(), AbstractJob::CHECKING);
        ASSERT_EQ(model.job->errors.size(), 1u);
        EXPECT_EQ(model.job->errors[0], c.message);
        // The refusal reaches the job's errors only, and the document stays free of errors.
        EXPECT_FALSE(model.document->anyErrors());
    }
}

TEST(ModelCheckerSetup, RefusalsAtLoadingLeaveTheChecker)
{
    VerifierOptions options = defaults();
    // Search order 4 without a criterion is refused in initialise, and CheckedModel keeps the
    // message in loadError.
    options.searchOrder = 4;
    options.traceKind = 1;
    CheckedModel model(plainModel, options);
    EXPECT_EQ(model.loadError,
              "$Cannot_use_search_order_based_on_an_optimality_criterion_without_an_optimality_criterion");
    EXPECT_FALSE(model.document->anyErrors());
}

// Counts the preparations that got as far as rebuilding the registry.
class CountingChecker : public ModelChecker {
public:
    using ModelChecker::ModelChecker;
    // Counts every call, then defers to the base class. The reuse test compares the count before
    // and after the second job.
    void configureFilters(int32_t extrapolation) override
    {
        ++rebuilt;
        ModelChecker::configureFilters(extrapolation);
    }
    int rebuilt = 0;
};

TEST(ModelCheckerReuse, ASecondReachabilityQuerySearchesTheKeptStateSpace)
{
    struct Case {
        const char* name;
        int32_t representation;
        int32_t traceKind;
        const char* second;
        bool reused;
    };
    // Only representations 1 and 0 reuse the kept space here. Bit-state hashing, a deadlock query,
    // and trace kind 2 with criterion 3 each rebuild the registry.
    const Case cases[] = {
        {"plain", 1, 0, "E<> P.C", true},
        {"invariant after reachability", 0, 0, "A[] n <= 4", true},
        {"bit-state hashing", 2, 0, "E<> P.C", false},
        {"deadlock predicate", 1, 0, "E<> deadlock", false},
        {"optimal trace", 1, 2, "E<> P.C", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VerifierOptions options = defaults();
        options.reuseStateSpace = true;
        options.stateRepresentation = c.representation;
        options.traceKind = c.traceKind;
        // Trace kind 2 gets criterion 3; the other cases keep criterion 0.
        options.traceCriterion = c.traceKind == 2 ? 3 : 0;
        // The document is local to this iteration, so the channel table is cleared before loading,
        // as CheckedModel also does.
        ChannelTable::clear();
        Mavo::TimedAutomataSystem document;
        ASSERT_EQ(Mavo::loadTextModel(plainModel, document, true), 1);
        base::ObjectRef<CountingChecker> checker(new CountingChecker(&document, options));
        {
            checker->initialise();
            PropertyBuilder properties(document);
            properties.parse("E<> P.B");
            PropertyBuilder others(document);
            others.parse(c.second);
            ASSERT_EQ(properties.getProperties().size(), 1u);
            ASSERT_EQ(others.getProperties().size(), 1u);
            TestJob first(properties.getProperties()[0]);
            checker->checkJob(first);
            EXPECT_EQ(first.getStatus(), AbstractJob::SATISFIED);
            const int before = checker->rebuilt;
            TestJob second(others.getProperties()[0]);
            checker->checkJob(second);
            // C has no way out: it is reached, and deadlocked.
            EXPECT_EQ(second.getStatus(), AbstractJob::SATISFIED);
            EXPECT_EQ(checker->rebuilt == before, c.reused);
        }
        // The checker is released before `document`, which it was built on, goes out of scope.
        checker = nullptr;
    }
}

// Records the keys a chain is configured with, in order.
class RecordingStage : public pipeline::Connectable {
public:
    // The key is compared by pointer, so `lu` and `reduce` are recorded only when the caller
    // passes the storage::VERIFIER_* constants themselves.
    void setProperty(const char* key, void* value) override
    {
        keys.emplace_back(key);
        if (key == storage::VERIFIER_EXTRAPOLATE_LU)
            lu = *static_cast<bool*>(value);
        if (key == storage::VERIFIER_REDUCE)
            reduce = *static_cast<bool*>(value);
    }
    std::vector<std::string> keys;
    bool lu = false;
    bool reduce = false;
};

TEST(ModelCheckerConfiguration, ChainsGetTheSearchKeysInTheirBindingOrder)
{
    // The 15 keys every chain gets, compared as strings in the order they are sent.
    const std::vector<std::string> common = {
        "verifier:REDUCE",       "verifier:COLOR_STATE_SET", "verifier:REUSE",     "verifier:SYSTEM",
        "verifier:TRACESTORE",   "verifier:EXPRESSION_INFO", "verifier:SILENT",    "verifier:REUSE_KEYS",
        "verifier:PRUNING",      "verifier:INFCOST",         "verifier:SUPCOST",   "verifier:PASSEDSIZE",
        "verifier:SPACEOPT",     "verifier:SCALARSET_INFO",  "verifier:EXTRAPOLATE_LU"};
    struct Case {
        int32_t order;
        std::vector<std::string> extra;
    };
    // Order 3 adds PRIORITYFUNCTION. Order 5 adds TARGET_ORDER before PRIORITYFUNCTION. Orders 0
    // and 1 add nothing.
    const Case cases[] = {{0, {}},
                          {1, {}},
                          {3, {"verifier:PRIORITYFUNCTION"}},
                          {5, {"verifier:TARGET_ORDER", "verifier:PRIORITYFUNCTION"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        VerifierOptions options = defaults();
        options.searchOrder = c.order;
        // Order 3 gets trace kind 2 with criterion 3, so initialise does not refuse it for lacking
        // a criterion.
        options.traceKind = c.order == 3 ? 2 : 0;
        options.traceCriterion = c.order == 3 ? 3 : 0;
        CheckedModel model(plainModel, options);
        ASSERT_EQ(model.loadError, "");
        RecordingStage stage;
        model.checker->configureChecker(stage);
        std::vector<std::string> expected = common;
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(stage.keys, expected);
        EXPECT_TRUE(stage.reduce);
    }
}

TEST(ModelCheckerConfiguration, LowerUpperBoundsOnlyWhereTheyAreSound)
{
    struct Case {
        const char* model;
        int32_t extrapolation;
        bool lu;
    };
    // Extrapolations 0 and 4 send lower/upper bounds for the plain model. 1 to 3 do not, and
    // neither does 0 on a model with priorities.
    const Case cases[] = {
        {plainModel, 0, true},     // automatic: lower/upper bounds
        {priorityModel, 0, false}, // automatic: location based, which priorities need
        {plainModel, 1, false},
        {plainModel, 2, false},
        {plainModel, 3, false},
        {plainModel, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.extrapolation) + (c.model == priorityModel ? " priorities" : ""));
        VerifierOptions options = defaults();
        options.extrapolation = c.extrapolation;
        CheckedModel model(c.model, options);
        RecordingStage stage;
        model.checker->configureChecker(stage);
        EXPECT_EQ(stage.lu, c.lu);
    }
}

using Factory = FilterConfiguration::Factory;

const char* const guardedBroadcastModel = R"(
clock x;
broadcast chan b;
process S() { state A, B; init A; trans A -> B { sync b!; }; }
process R() { state A, B; init A; trans A -> B { guard x >= 4; sync b?; }; }
system S, R;
)";

const char* const scalarsetModel = R"(
typedef scalar[2] Id;
Id owner;
process P(const Id pid) { state A, B; init A; trans A -> B { assign owner = pid; }; }
system P;
)";

TEST(ModelCheckerConfiguration, TheRegistryFollowsOptionsAndModelFeatures)
{
    struct Case {
        const char* name;
        const char* model;
        int32_t extrapolation;
        int32_t order;
        int32_t traceKind;
        const char* query;
        const char* entry;
        Factory expected; // null: the entry has no factory
        int32_t chosen;   // the extrapolation chosen, 0 when not checked
    };
    // A default registry, built only to read the factory pointers the checker's registry is
    // compared against.
    FilterConfiguration defaultsRegistry;
    const Factory lu = defaultsRegistry.lookup(filters::LU_LOCAL_EXTRAPOLATION);
    const Factory local = defaultsRegistry.lookup(filters::LOCAL_EXTRAPOLATION);
    const Factory difference = defaultsRegistry.lookup(filters::DIFFERENCE_EXTRAPOLATION);
    // The extrapolation chosen automatically for the plain model is 4 for E<> P.B and E[] P.A, and
    // 3 with a deadlock query or sup. It is also 3 with priorities or a guarded broadcast, and 2
    // with clock differences.
    const Case cases[] = {
        {"no extrapolation", plainModel, 1, 0, 0, "E<> P.B", filters::EXTRAPOLATION, nullptr, 1},
        {"no extrapolation either way", plainModel, 1, 0, 0, "E<> P.B", filters::WEXO_EXTRAPOLATION, nullptr, 1},
        {"automatic", plainModel, 0, 0, 0, "E<> P.B", filters::EXTRAPOLATION, lu, 4},
        {"automatic with deadlock", plainModel, 0, 0, 0, "E<> deadlock", filters::EXTRAPOLATION, local, 3},
        {"automatic for liveness", plainModel, 0, 0, 0, "E[] P.A", filters::EXTRAPOLATION, lu, 4},
        {"automatic for sup", plainModel, 0, 0, 0, "sup: x", filters::EXTRAPOLATION, local, 3},
        {"automatic with priorities", priorityModel, 0, 0, 0, "E<> P.High", filters::EXTRAPOLATION, local, 3},
        {"automatic with differences", differenceModel, 0, 0, 0, "E<> P.B", filters::EXTRAPOLATION, difference, 2},
        {"difference", plainModel, 2, 0, 0, "E<> P.B", filters::EXTRAPOLATION, difference, 2},
        {"same for the other name", plainModel, 2, 0, 0, "E<> P.B", filters::WEXO_EXTRAPOLATION, difference, 2},
        {"random depth first", plainModel, 0, 2, 0, "E<> P.B", filters::SORTING,
         createRandomSortingFilter<FilterConfiguration>, 0},
        {"breadth first", plainModel, 0, 0, 0, "E<> P.B", filters::SORTING, nullptr, 0},
        {"priorities copy", priorityModel, 0, 0, 0, "E<> P.High", filters::COPY, createPriorityFilter, 0},
        {"priorities in liveness", priorityModel, 0, 0, 0, "E[] P.A", filters::TRANSITION_LIVENESS,
         createLivenessTransitionsWithPriorities, 0},
        {"blocking in liveness", priorityModel, 0, 0, 0, "P.A --> P.High", filters::SUCCESSOR_LIVENESS,
         createBlockingSuccessorFilter, 0},
        {"guarded broadcast", guardedBroadcastModel, 0, 0, 0, "E<> R.B", filters::SUCCESSOR,
         createSuccessorFilterBroadcast, 3},
        {"guarded broadcast in liveness", guardedBroadcastModel, 0, 0, 0, "E[] true", filters::TRANSITION_LIVENESS,
         createLivenessTransitionsWithBroadcast, 0},
        {"symmetry", scalarsetModel, 0, 0, 0, "E<> true", filters::SYMMETRY,
         storage::createSymmetryFilter<FilterConfiguration>, 0},
        {"no symmetry with a trace", scalarsetModel, 0, 0, 1, "E<> true", filters::SYMMETRY, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VerifierOptions options = defaults();
        options.extrapolation = c.extrapolation;
        options.searchOrder = c.order;
        options.traceKind = c.traceKind;
        CheckedModel model(c.model, options);
        ASSERT_EQ(model.loadError, "");
        // The query is checked first, so the registry reflects both the options and the query
        // before it is looked up.
        model.check(c.query);
        EXPECT_TRUE(model.job->errors.empty()) << model.job->errors.front();
        // A null expected factory means the entry must have no factory at all.
        EXPECT_EQ(model.checker->getFilterConfiguration().lookup(c.entry), c.expected);
        if (c.chosen != 0) {
            EXPECT_EQ(model.checker->getExtrapolation(), c.chosen);
        }
    }
}

} // namespace

namespace {

TEST(ModelCheckerReuse, AListOfJobsIsCheckedInOrderWithOrWithoutReuse)
{
    for (const bool reuse : {false, true}) {
        SCOPED_TRACE(reuse ? "reuse" : "no reuse");
        VerifierOptions options = defaults();
        options.reuseStateSpace = reuse;
        CheckedModel model(plainModel, options);
        std::vector<std::unique_ptr<TestJob>> jobs;
        std::vector<AbstractJob*> list;
        // E<> P.C holds. A[] x <= 5 fails, since B has no invariant and x can grow past 5 there.
        // E<> P.B && n == 0 fails, since entering B sets n to 4. Pr[#<=0] is an invalid bound and
        // ends in ERROR.
        for (const char* query : {"E<> P.C", "A[] x <= 5", "E<> P.B && n == 0", "Pr[#<=0](<> P.B)"}) {
            jobs.push_back(std::make_unique<TestJob>(model.parse(query)));
            list.push_back(jobs.back().get());
        }
        model.checker->checkJobs(list);
        EXPECT_EQ(jobs[0]->getStatus(), AbstractJob::SATISFIED);
        EXPECT_EQ(jobs[1]->getStatus(), AbstractJob::NOT_SATISFIED);
        EXPECT_EQ(jobs[2]->getStatus(), AbstractJob::NOT_SATISFIED);
        EXPECT_EQ(jobs[3]->getStatus(), AbstractJob::ERROR);
        // The jobs are destroyed before `model`, whose checker their expressions belong to.
        jobs.clear();
    }
}

} // namespace

namespace {

TEST(ModelCheckerErrors, AnEvaluationErrorInTheSearchIsAnErrorOfTheDocumentWithItsTrace)
{
    VerifierOptions options = defaults();
    options.traceKind = 1;
    // n ranges over 0..3. A->B sets n to 2, and B->C would double it to 4, which is out of that
    // range.
    CheckedModel model(R"(
int[0,3] n;
process P() { state A, B, C; init A; trans A -> B { assign n := 2; }, B -> C { assign n := n * 2; }; }
system P;
)", options);
    EXPECT_EQ(model.check("E<> P.C"), 'E');
    ASSERT_EQ(model.document->errorList().size(), 1u);
    EXPECT_NE(model.document->errorList()[0].message.find("out of range"), std::string::npos)
        << model.document->errorList()[0].message;
    // The trace leads to B, where the update fails.
    ASSERT_TRUE(model.job->getTrace());
    // One transition, A to B, leads to the failing update. The second trace is present but empty.
    EXPECT_EQ(model.job->getTrace()->size(), 1u);
    ASSERT_TRUE(model.job->getSecondTrace());
    EXPECT_EQ(model.job->getSecondTrace()->size(), 0u);
}

TEST(ModelCheckerErrors, StarredQueriesAreSetUpButNotChecked)
{
    CheckedModel model(plainModel, defaults());
    // checkJob throws Bug for the starred kinds, but only after set-up has added one expression to
    // the job.
    for (const char* query : {"A[]* P.A", "E<>* P.B"}) {
        SCOPED_TRACE(query);
        TestJob& job = model.prepareJob(query);
        try {
            model.checker->checkJob(job);
            ADD_FAILURE() << "checked";
        } catch (const Bug& e) {
            EXPECT_STREQ(e.what(), "Unsupported property type.");
        }
        EXPECT_EQ(job.expressionCount(), 1);
    }
}

} // namespace
