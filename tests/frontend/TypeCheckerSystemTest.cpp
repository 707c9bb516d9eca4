/*
 * Builds small documents from the checker fixture's globals and one template T, runs the type
 * checker over them, and checks the diagnostics and document flags it leaves behind. The cases
 * cover several rules: how location invariants are split into clock parts and a cost rate, which
 * guards and synchronisations set flags or warn, and how handshake and input/output
 * synchronisation styles are told apart. They also cover which instance arguments, channel
 * priorities, progress measures, Gantt charts and scenario-chart labels are refused. Each test
 * adds locations or edges to T through the helpers, then walks the document. Every expression a
 * test expects a diagnostic at is kept in a local, and that same value is passed to errorAt or
 * warningAt.
 */
#include "TypeCheckerFixture.h"

#include <functional>

namespace korvan_test {
namespace {

class TypeCheckerSystem : public CheckerFixture {
public:
    // Declares the globals every test may use: i ranging over 0..9, the bool b, the double d,
    // clocks x and y, the cost c, plain, urgent and broadcast channels, and a three-element
    // channel array. Then it declares the template T that location() and edge() add to.
    TypeCheckerSystem()
    {
        i = global("i", intRange(0, 9));
        b = global("b", basic(TYPE_BOOL));
        d = global("d", basic(TYPE_DOUBLE));
        x = global("x", basic(TYPE_CLOCK));
        y = global("y", basic(TYPE_CLOCK));
        c = global("c", basic(TYPE_COST));
        plain = global("ch", basic(TYPE_CHANNEL));
        urgent = global("uc", prefixed(basic(TYPE_CHANNEL), TYPE_URGENT));
        broadcast = global("bc", prefixed(basic(TYPE_CHANNEL), TYPE_BROADCAST));
        channels = global("chs", arrayOf(basic(TYPE_CHANNEL), 3));
        templ = &doc.declareTemplate("T", scope_t::makeRoot(), true, "", "");
    }

    // The rate defaults to a null expression. Only LocationErrors passes one, to test what a rate
    // may be.
    location_rec_t& location(const std::string& name, const expression_t& invariant, const expression_t& rate = {})
    {
        return templ->declareLocation(name, invariant, rate);
    }
    // An edge between two new locations, holding what the builder puts on every edge.
    edge_rec_t& edge(bool controllable = true)
    {
        // The suffix is the number of locations before this edge adds its two. An empty T gives
        // from0 and to0, the next edge gives from2 and to2, so names never repeat even when
        // location() is called in between.
        const std::string suffix = std::to_string(templ->locations.size());
        location_rec_t& from = location("from" + suffix, expression_t());
        location_rec_t& to = location("to" + suffix, expression_t());
        edge_rec_t& e = templ->appendEdge(from.symbol, to.symbol, controllable, "");
        // Each part is set to the constant 1 so that a test replacing only one part gets no
        // diagnostics from the others. GuardsOfEdges relies on this when it counts exactly two
        // errors.
        e.guard = num(1);
        e.assignment = num(1);
        e.probability = num(1);
        return e;
    }
    // The direction is 0, 1 or 2. The refinement test's warnings show that 0 is an input, 1 an
    // output and 2 a handshake. Each call takes its own source range from nextRange().
    expression_t sync(const identifier_t& channel, int32_t direction)
    {
        return expression_t::makeSync(id(channel), direction, nextRange());
    }
    // Builds the derivative of a clock or cost, which the checker prints as y'.
    expression_t rate(const identifier_t& clock) { return un(RATE, id(clock)); }

    // plain, urgent and broadcast are the channels named ch, uc and bc in the document.
    identifier_t i, b, d, x, y, c, plain, urgent, broadcast, channels;
    // Points at T inside doc. Every location and edge the helpers make goes into it.
    template_rec_t* templ = nullptr;
};

// Expects a cost-rate part c' == 2 to be moved out into costRate, while clock bounds and clock
// rates stay in the invariant. A clock rate gives the invariant the with-rate kind and sets the
// document's clock-rate flag.
TEST_F(TypeCheckerSystem, AnInvariantIsSplitIntoClockBoundsAndACostRate)
{
    location_rec_t& boundAndCost = location("A", bin(AND, bin(LE, id(x), num(5)), bin(EQ, rate(c), num(2))));
    location_rec_t& costOnly = location("B", bin(EQ, rate(c), num(2)));
    location_rec_t& withClockRate = location("C", bin(AND, bin(LE, id(x), num(5)), bin(EQ, rate(y), num(0))));
    walk();
    EXPECT_TRUE(errors().empty());
    // The rebuilt invariant starts from the constant 1 and ANDs on each kept part in order. So A's
    // x <= 5 && c' == 2 becomes 1 && x <= 5, and C gives 1 && x <= 5 && y' == 0 even though it had
    // no cost part.
    EXPECT_EQ(boundAndCost.invariant.text(), "1 && x <= 5");
    EXPECT_EQ(boundAndCost.costRate.text(), "2");
    EXPECT_TRUE(boundAndCost.invariant.type().isKind(TYPE_INVARIANT));
    EXPECT_EQ(costOnly.invariant.text(), "1");
    EXPECT_EQ(costOnly.costRate.text(), "2");
    EXPECT_EQ(withClockRate.invariant.text(), "1 && x <= 5 && y' == 0");
    EXPECT_TRUE(withClockRate.invariant.type().isKind(TYPE_INVARIANT_WITH_RATE));
    // With no cost part the cost rate stays null rather than becoming 0.
    EXPECT_TRUE(withClockRate.costRate.isNull());
    EXPECT_TRUE(doc.anyClockRateInvariant());
    EXPECT_FALSE(doc.anyStrictInvariant());
}

TEST_F(TypeCheckerSystem, AnInvariantOfManyPartsIsSplitNoDeeperThanItWasWritten)
{
    // Groups of rate parts in parentheses: shallow as written, but 1,601 parts.
    constexpr int groups = 40;
    // The clock bound comes first. Each group is a left-nested chain of 40 copies of y' == g, and
    // the groups hang off a second left-nested chain. The tree is therefore about as deep as the
    // two chains together, yet it has 1,601 leaves.
    expression_t written = bin(LE, id(x), num(5));
    for (int g = 0; g < groups; ++g) {
        expression_t group = bin(EQ, rate(y), num(g));
        for (int k = 1; k < groups; ++k) {
            group = bin(AND, group, bin(EQ, rate(y), num(g)));
        }
        written = bin(AND, written, group);
    }
    location_rec_t& many = location("A", written);
    walk();
    EXPECT_TRUE(errors().empty());
    // A rebuild that hung all 1,601 parts on one spine would be far deeper than the written tree.
    // The test expects the split to keep the written nesting.
    EXPECT_LE(many.invariant.depth(), written.depth());
    EXPECT_TRUE(many.invariant.type().isKind(TYPE_INVARIANT_WITH_RATE));

    // In order below the leading 1: the clock bound, then every rate part of each group.
    std::vector<std::string> parts;
    // Walks the AND tree depth first, left before right, since the right child is pushed first.
    // The explicit stack avoids recursion on a deep tree.
    std::vector<expression_t> pending{many.invariant};
    while (!pending.empty()) {
        const expression_t e = pending.back();
        pending.pop_back();
        if (e.kind() == AND) {
            pending.push_back(e[1]);
            pending.push_back(e[0]);
        } else {
            parts.push_back(e.text());
        }
    }
    // 2 + 40 * 40 = 1,602 leaves: the leading 1, the clock bound, and 1,600 rate parts.
    ASSERT_EQ(parts.size(), 2u + groups * groups);
    EXPECT_EQ(parts[0], "1");
    EXPECT_EQ(parts[1], "x <= 5");
    EXPECT_EQ(parts[2], "y' == 0");
    // Group g starts at index 2 + g * 40. Index 42 is therefore the first y' == 1, and the last
    // leaf comes from group 39.
    EXPECT_EQ(parts[2 + groups], "y' == 1");
    EXPECT_EQ(parts.back(), "y' == 39");
}

TEST_F(TypeCheckerSystem, StrictUpperBoundsMarkTheDocument)
{
    struct row_t {
        const char* what;
        std::function<expression_t()> invariant;
        bool strict;
    } rows[] = {
        {"x < 5", [this] { return bin(LT, id(x), num(5)); }, true},
        {"x <= 5", [this] { return bin(LE, id(x), num(5)); }, false},
        {"x < 5 && y' == 0", [this] { return bin(AND, bin(LT, id(x), num(5)), bin(EQ, rate(y), num(0))); }, true},
        // Fits an invariant as a whole, so it is not taken apart.
        {"x < 5 && y < 3", [this] { return bin(AND, bin(LT, id(x), num(5)), bin(LT, id(y), num(3))); }, false},
    };
    for (const row_t& row : rows) {
        // The flag is cleared by hand for each row, so that a strict row cannot leave it set for
        // the rows after it.
        doc.strictInvariant = false;
        location_rec_t& l = location(std::string("L") + std::to_string(templ->locations.size()), row.invariant());
        // Only the new location is checked here. A full walk would also visit the earlier rows'
        // locations.
        checker().onLocation(l);
        EXPECT_EQ(doc.anyStrictInvariant(), row.strict) << row.what;
    }
}

// Six locations give four errors. The fraction 1/2 at E and the real 0.5 at F are accepted as
// rates, while the clock x used as a rate at D is not a number.
TEST_F(TypeCheckerSystem, LocationErrors)
{
    const expression_t twoCosts = bin(AND, bin(EQ, rate(c), num(1)), bin(EQ, rate(c), num(2)));
    const expression_t ofDouble = id(d);
    const expression_t writing = bin(LT, id(x), assign(ASSIGN, id(i), num(3)));
    const expression_t clockRate = id(x);
    location("A", twoCosts);
    location("B", ofDouble);
    location("C", writing);
    location("D", expression_t(), clockRate);
    location("E", expression_t(), bin(FRACTION, num(1), num(2)));
    location("F", expression_t(), real(0.5));
    walk();
    EXPECT_EQ(errorAt(twoCosts), "$Only_one_cost_rate_is_allowed");
    EXPECT_EQ(errorAt(ofDouble), "$Expression_of_type (double) $cannot_be_used_as_an_invariant");
    EXPECT_EQ(errorAt(writing), "$Invariant_must_be_side-effect_free");
    EXPECT_EQ(errorAt(clockRate), "$Number_expected");
    EXPECT_EQ(errors().size(), 4u);
}

// x > 3 on a controllable edge is a strict bound and sets the strict-controllable flag. x >= 3
// does not, and the two refused guards are the only errors.
TEST_F(TypeCheckerSystem, GuardsOfEdges)
{
    edge_rec_t& strictLower = edge(true);
    strictLower.guard = bin(GT, id(x), num(3));
    edge_rec_t& weak = edge(true);
    weak.guard = bin(GE, id(x), num(3));
    const expression_t doubleGuard = id(d);
    edge(true).guard = doubleGuard;
    const expression_t writing = bin(EQ, assign(ASSIGN, id(i), num(1)), num(1));
    edge(true).guard = writing;
    walk();
    EXPECT_TRUE(doc.anyStrictControllableGuard());
    EXPECT_EQ(errorAt(doubleGuard), "$Expression_of_type (double) $cannot_be_used_as_a_guard");
    EXPECT_EQ(errorAt(writing), "$Guard_must_be_side-effect_free");
    EXPECT_EQ(errors().size(), 2u);
}

// The flag needs both a strict bound and a controllable edge. x > 3 on edge(false) leaves it
// unset.
TEST_F(TypeCheckerSystem, AWeakOrUncontrollableGuardLeavesTheStrictControllableFlagAlone)
{
    edge(true).guard = bin(GE, id(x), num(3));
    edge(false).guard = bin(GT, id(x), num(3));
    walk();
    EXPECT_FALSE(doc.anyStrictControllableGuard());
}

// Only the clock guard x <= 3 on an urgent output warns. The integer guard i > 0 on the same
// channel does not, so there is exactly one warning, and it is placed at the sync rather than at
// the guard.
TEST_F(TypeCheckerSystem, ClockGuardsOnUrgentChannelsWarn)
{
    edge_rec_t& clockGuard = edge();
    clockGuard.guard = bin(LE, id(x), num(3));
    const expression_t warned = sync(urgent, 1);
    clockGuard.sync = warned;
    edge_rec_t& integerGuard = edge();
    integerGuard.guard = bin(GT, id(i), num(0));
    integerGuard.sync = sync(urgent, 1);
    walk();
    EXPECT_TRUE(doc.urgentClockGuard);
    EXPECT_EQ(warnings(), Messages{"$Clock_guards_are_not_allowed_on_urgent_edges"});
    EXPECT_EQ(warningAt(warned), "$Clock_guards_are_not_allowed_on_urgent_edges");
    EXPECT_TRUE(errors().empty());
}

// Unlike the clock-guard warning, this one is reported at the guard expression itself.
TEST_F(TypeCheckerSystem, StrictBoundsOnUrgentEdgesWarnAtTheGuard)
{
    edge_rec_t& e = edge();
    const expression_t guard = bin(LT, id(x), num(3));
    e.guard = guard;
    e.sync = sync(urgent, 0);
    walk();
    EXPECT_EQ(warningAt(guard), "$Strict_bounds_on_urgent_edges_may_not_make_sense");
}

TEST_F(TypeCheckerSystem, BroadcastReceivingEdges)
{
    // A clock guard on a broadcast receive sets broadcastClockGuard but adds no warning, because
    // the list of warnings below holds only one.
    edge_rec_t& clockGuard = edge();
    clockGuard.guard = bin(LE, id(x), num(3));
    clockGuard.sync = sync(broadcast, 0);

    // Into a branchpoint without a guard: not deterministic for stochastic runs.
    location_rec_t& from = location("S", expression_t());
    branchpoint_rec_t& branch = templ->declareBranchpoint("BP");
    edge_rec_t& intoBranch = templ->appendEdge(from.symbol, branch.symbol, true, "");
    intoBranch.guard = num(1);
    intoBranch.assignment = num(1);
    const expression_t warned = sync(broadcast, 0);
    intoBranch.sync = warned;

    // A receiving edge with the default guard that leads into a plain location draws no warning.
    // Only the edge into the branchpoint does.
    edge_rec_t& intoLocation = edge();
    intoLocation.sync = sync(broadcast, 0);
    walk();
    EXPECT_TRUE(doc.broadcastClockGuard);
    EXPECT_EQ(warnings(), Messages{"SMC requires input edges to be deterministic"});
    EXPECT_EQ(warningAt(warned), "SMC requires input edges to be deterministic");
}

TEST_F(TypeCheckerSystem, SynchronisationErrors)
{
    const expression_t notChannel = id(i);
    edge().sync = expression_t::makeSync(notChannel, 1, nextRange());
    // The assignment inside the array index is reported at the whole sync, not at the assignment.
    const expression_t writing = expression_t::makeSync(element(id(channels), assign(ASSIGN, id(i), num(1))), 1,
                                                        nextRange());
    edge().sync = writing;
    walk();
    EXPECT_EQ(errorAt(notChannel), "$Channel_expected");
    EXPECT_EQ(errorAt(writing), "$Synchronisation_must_be_side-effect_free");
}

// The first output sync fixes the input/output style. After that, both the later handshake and the
// handshake listed in an IO declaration are errors, and syncStyle stays 1.
TEST_F(TypeCheckerSystem, InputOutputAndHandshakeSynchronisationsMustNotBeMixed)
{
    edge().sync = sync(plain, 1);
    const expression_t bare = sync(plain, 2);
    edge().sync = bare;
    const expression_t handshake = id(plain);
    iodecl_rec_t& io = doc.appendIODecl();
    io.cspSyncs.push_back(handshake);
    walk();
    EXPECT_EQ(errorAt(bare), "$Assumed_IO_but_found_CSP_synchronization");
    EXPECT_EQ(errorAt(handshake), "$CSP_and_IO_synchronisations_cannot_be_mixed");
    EXPECT_EQ(doc.syncStyle, 1);
}

// A handshake first chooses the handshake style, so the input that follows is the only error.
TEST_F(TypeCheckerSystem, AnInputOutputSynchronisationAfterHandshakesIsReported)
{
    edge().sync = sync(plain, 2);
    const expression_t io = sync(plain, 0);
    edge().sync = io;
    walk();
    EXPECT_EQ(errors(), Messages{"$Assumed_CSP_but_found_IO_synchronization"});
    EXPECT_EQ(errorAt(io), "$Assumed_CSP_but_found_IO_synchronization");
}

// Once handshakes are chosen, an IO declaration with no handshake entries is reported at its first
// input channel, and syncStyle stays 2.
TEST_F(TypeCheckerSystem, AMixedStyleIsReportedAtADeclarationWithoutHandshakesAtItsFirstChannel)
{
    edge().sync = sync(plain, 2);
    edge().sync = sync(plain, 1);
    iodecl_rec_t& io = doc.appendIODecl();
    const expression_t input = id(plain);
    io.inputs.push_back(input);
    walk();
    EXPECT_EQ(errorAt(input), "$CSP_and_IO_synchronisations_cannot_be_mixed");
    EXPECT_EQ(doc.syncStyle, 2);
}

TEST_F(TypeCheckerSystem, RefinementCheckingWarnsAboutSynchronisationsThatDoNotSuitIt)
{
    const expression_t handshake = sync(plain, 2);
    const expression_t uncontrolledInput = sync(plain, 0);
    const expression_t controlledOutput = sync(plain, 1);
    edge(true).sync = handshake;
    edge(false).sync = uncontrolledInput;
    edge(true).sync = controlledOutput;
    edge(true).sync = sync(plain, 0);
    edge(false).sync = sync(plain, 1);
    // A checker built with true as its second argument gives the refinement warnings. It is walked
    // directly over doc instead of through the fixture's walk().
    TypeChecker refinement(&doc, true);
    doc.walk(refinement);
    EXPECT_EQ(warningAt(handshake), "$CSP_synchronisations_are_incompatible_with_refinement_checking");
    EXPECT_EQ(warningAt(uncontrolledInput), "$Inputs_should_be_controllable_for_refinement_checking");
    EXPECT_EQ(warningAt(controlledOutput), "$Outputs_should_be_uncontrollable_for_refinement_checking");
    // A controllable input and an uncontrollable output suit refinement checking, so the last two
    // edges add nothing and the count stays at three.
    EXPECT_EQ(warnings().size(), 3u);
}

// An IO declaration on its own sets style 1. The constant index chs[1] is accepted but chs[i] is
// not, b is not a channel, and parameters must be integers, so 1.5 is refused.
TEST_F(TypeCheckerSystem, IODeclarationsSetTheSynchronisationStyle)
{
    iodecl_rec_t& io = doc.appendIODecl();
    io.inputs.push_back(element(id(channels), num(1)));
    const expression_t variableIndex = id(i);
    io.outputs.push_back(element(id(channels), variableIndex));
    const expression_t notChannel = id(b);
    io.outputs.push_back(notChannel);
    const expression_t parameter = real(1.5);
    io.parameters.push_back(parameter);
    walk();
    EXPECT_EQ(doc.syncStyle, 1);
    EXPECT_EQ(errorAt(variableIndex), "$Must_be_computable_at_compile_time");
    EXPECT_EQ(errorAt(notChannel), "$Channel_expected");
    EXPECT_EQ(errorAt(parameter), "$Integer_expected");
    EXPECT_EQ(errors().size(), 3u);
}

// i == 1 used as an update only warns that it has no effect, while i = 1 passes. A clock weight is
// refused by its type, and a weight that assigns is refused for its side effect.
TEST_F(TypeCheckerSystem, UpdatesAndProbabilitiesOfEdges)
{
    const expression_t noEffect = bin(EQ, id(i), num(1));
    edge().assignment = noEffect;
    edge().assignment = assign(ASSIGN, id(i), num(1));
    const expression_t weight = id(x);
    edge().probability = weight;
    const expression_t writingWeight = assign(ASSIGN, id(i), num(2));
    edge().probability = writingWeight;
    walk();
    EXPECT_EQ(warnings(), Messages{"$Expression_does_not_have_any_effect"});
    EXPECT_EQ(warningAt(noEffect), "$Expression_does_not_have_any_effect");
    EXPECT_EQ(errorAt(weight), "$Expression_of_type (clock) $cannot_be_used_as_a_probability");
    EXPECT_EQ(errorAt(writingWeight), "$Probability_must_be_side-effect_free");
}

TEST_F(TypeCheckerSystem, SelectVariablesAreCheckedAsDeclaredTypes)
{
    edge_rec_t& e = edge();
    // The select scope is a child of the global scope, and k is declared in it with an
    // urgent-prefixed range. The error is reported at that type.
    e.select = doc.globalDeclarations().scope.makeChild();
    const type_t urgentInt = type_t::makePrefixed(intRange(0, 3), TYPE_URGENT, nextRange());
    e.select.declare("k", urgentInt);
    walk();
    EXPECT_EQ(errorAt(urgentInt), "$Prefix_urgent_only_allowed_for_locations_and_channels");
}

// v takes a value, r a reference to 0..9, and k a reference to const int. P1 passes i, arr[i] and
// i, and all three are refused. P2 passes the constant N = 2, arr[N] and i = 1, and only the
// assignment is refused.
TEST_F(TypeCheckerSystem, ArgumentsOfInstances)
{
    const scope_t parameters = scope_t::makeRoot();
    parameters.declare("v", intRange(0, 9));
    parameters.declare("r", prefixed(intRange(0, 9), TYPE_REF));
    parameters.declare("k", prefixed(prefixed(basic(TYPE_INT), TYPE_CONST), TYPE_REF));
    template_rec_t& target = doc.declareTemplate("Q", parameters, true, "", "");
    const identifier_t n = global("N", prefixed(basic(TYPE_INT), TYPE_CONST), num(2));
    const identifier_t arr = global("arr", arrayOf(intRange(0, 9), 3));

    const expression_t variableValue = id(i);
    const expression_t variableIndex = element(id(arr), id(i));
    const expression_t constantReference = id(i);
    doc.declareInstance("P1", target, scope_t::makeRoot(), {variableValue, variableIndex, constantReference});
    const expression_t writing = assign(ASSIGN, id(i), num(1));
    doc.declareInstance("P2", target, scope_t::makeRoot(), {id(n), element(id(arr), id(n)), writing});
    walk();
    EXPECT_EQ(errorAt(variableValue), "$Incompatible_argument");
    EXPECT_EQ(errorAt(variableIndex), "$Incompatible_argument");
    EXPECT_EQ(errorAt(constantReference), "$Incompatible_argument");
    EXPECT_EQ(errorAt(writing), "$Argument_must_be_side-effect_free");
    EXPECT_EQ(errors().size(), 4u);
}

TEST_F(TypeCheckerSystem, ChannelPrioritiesNeedFixedChannels)
{
    const expression_t index = id(i);
    // The chain is chs[0] < chs[i], default < b. The variable index and the non-channel b are the
    // two errors, and the null entry is accepted.
    doc.openChanPriority(element(id(channels), num(0)));
    doc.extendChanPriority('<', element(id(channels), index));
    doc.extendChanPriority(',', expression_t()); // the default priority
    const expression_t notChannel = id(b);
    doc.extendChanPriority('<', notChannel);
    walk();
    EXPECT_EQ(errorAt(index), "$Must_be_computable_at_compile_time");
    EXPECT_EQ(errorAt(notChannel), "$Channel_expected");
    EXPECT_EQ(errors().size(), 2u);
}

// A double guard and a clock measure are refused, while a null guard with the integer measure i
// passes.
TEST_F(TypeCheckerSystem, ProgressMeasuresAndGanttCharts)
{
    const expression_t guard = id(d);
    const expression_t measure = id(x);
    doc.appendProgressMeasure(doc.globalDeclarations(), guard, measure);
    doc.appendProgressMeasure(doc.globalDeclarations(), expression_t(), id(i));

    gantt_rec_t chart;
    chart.name = "G";
    chart.parameters = doc.globalDeclarations().scope.makeChild();
    const expression_t predicate = id(d);
    const expression_t mapping = id(b);
    const expression_t badMapping = id(d);
    // A Gantt entry needs a boolean predicate and an integer mapping. The double predicate fails,
    // b passes as a mapping, and d fails as a mapping even next to the valid predicate x < 3.
    chart.entries.push_back({scope_t(), predicate, mapping});
    chart.entries.push_back({scope_t(), bin(LT, id(x), num(3)), badMapping});
    doc.appendGanttChart(doc.globalDeclarations(), chart);
    walk();
    EXPECT_EQ(errorAt(guard), "$Progress_guard_must_evaluate_to_a_boolean");
    EXPECT_EQ(errorAt(measure), "$Progress_measure_must_evaluate_to_a_value");
    EXPECT_EQ(errorAt(predicate), "$Boolean_expected");
    EXPECT_EQ(errorAt(badMapping), "$Integer_expected");
    EXPECT_EQ(errors().size(), 4u);
}

TEST_F(TypeCheckerSystem, ScenarioChartElements)
{
    // Messages must carry channel syncs and conditions a usable type, while an update with no
    // effect only warns, which leaves two errors.
    template_rec_t& chart = doc.declareTemplate("S", scope_t::makeRoot(), false, "existential", "");
    lsc_message_rec_t& good = chart.messages.emplace_back();
    good.label = sync(plain, 2);
    lsc_message_rec_t& bad = chart.messages.emplace_back();
    const expression_t notChannel = id(i);
    bad.label = expression_t::makeSync(notChannel, 2, nextRange());
    lsc_condition_rec_t& condition = chart.conditions.emplace_back();
    const expression_t doubleCondition = id(d);
    condition.label = doubleCondition;
    lsc_update_rec_t& update = chart.updates.emplace_back();
    const expression_t noEffect = id(i);
    update.label = noEffect;
    walk();
    EXPECT_EQ(errorAt(notChannel), "$Channel_expected");
    EXPECT_EQ(errorAt(doubleCondition), "$Expression_of_type (double) $cannot_be_used_as_a_condition");
    EXPECT_EQ(warningAt(noEffect), "$Expression_does_not_have_any_effect");
    EXPECT_EQ(errors().size(), 2u);
}

} // namespace
} // namespace korvan_test
