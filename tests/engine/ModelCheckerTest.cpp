/*
 * Checks how a ModelChecker goes from construction to destruction. Construction only copies the
 * options and keeps the document. initialise compiles the document into a System, records compile
 * and evaluation failures in the document's error list and lets other exceptions through. The
 * trace options decide whether an extra #tau clock or a #depth variable is added. These additions
 * and the channels live in global state (SymbolicState::tauClock, ModelChecker::depthVariable,
 * ChannelTable, EdgeVectorSet), so the tests check that reset and destruction clear them; tests
 * that reload drop the old checker first.
 */
#include "engine/ModelChecker.h"

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "runtime/CannotEvaluateExpression.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/EdgeVector.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "zones/RawBound.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Two clocks, one channel, one edge; the guard compares the clocks with each other
// only in the model that asks for it.
std::string model(const std::string& guard = "x >= 1")
{
    // The guard is spliced in verbatim: "x - y < 3" yields a clock difference constraint, while "x
    // - 1 < 3" compares a clock with a constant.
    return "clock x, y; chan c; int[0,3] n;\n"
           "process P() { state A { x <= 5 }, B; init A;\n"
           "  trans A -> B { guard " + guard + "; sync c!; assign n = 1, y = 0; }; }\n"
           "process Q() { state W; init W; trans W -> W { sync c?; }; }\n"
           "system P, Q;\n";
}

class ModelCheckerTest : public testing::Test {
protected:
    ModelCheckerTest() { options.setStatisticalDefaults(); }

    ~ModelCheckerTest() override
    {
        // The checker goes before its document, as the server drops them.
        checker = nullptr;
    }

    void load(const std::string& text)
    {
        // Channels are kept in a global table, so leftovers from an earlier test would change the
        // counts asserted here.
        ChannelTable::clear();
        document = std::make_unique<Mavo::TimedAutomataSystem>();
        ASSERT_EQ(Mavo::loadTextModel(text.c_str(), *document, true), 1);
        checker = new ModelChecker(document.get(), options);
    }

    std::string clockNames() const
    {
        std::string names;
        const System& system = *checker->getSystem();
        // Names are joined with a trailing space, e.g. "t(0) x y " for the plain model.
        for (const uint64_t g : system.clocks)
            names += system.variableAt(g)->getName() + " ";
        return names;
    }

    VerifierOptions options;
    std::unique_ptr<Mavo::TimedAutomataSystem> document;
    base::ObjectRef<ModelChecker> checker;
};

TEST_F(ModelCheckerTest, ConstructionCopiesTheOptionsAndCompilesNothing)
{
    options.modest = true;
    load(model());
    // Changing the fixture's options after construction must not reach the checker, which shows it
    // holds its own copy.
    options.modest = false;
    EXPECT_TRUE(checker->getOptions().modest);
    EXPECT_FALSE(checker->getSystem());
    EXPECT_EQ(checker->getDocument(), document.get());
    // Only the fixture's reference holds the checker at this point.
    EXPECT_EQ(checker->refCount(), 1);
}

TEST_F(ModelCheckerTest, InitialiseCompilesTheDocumentAndTakesOverTheOptions)
{
    options.modest = true;
    load(model());
    checker->initialise();
    EXPECT_FALSE(document->anyErrors());
    ASSERT_TRUE(checker->getSystem());
    const System& system = *checker->getSystem();
    ASSERT_EQ(system.processes.size(), 2u);
    EXPECT_EQ(system.processes[0]->name, "P");
    EXPECT_TRUE(system.modestUpdates);
    EXPECT_EQ(clockNames(), "t(0) x y ");
    // Exactly the one channel c is numbered.
    EXPECT_EQ(ChannelTable::channels.size(), 1u);
}

TEST_F(ModelCheckerTest, ACompileErrorIsRecordedInTheDocumentAndLeavesNoSystem)
{
    const std::string text = "chan a, b; int[5,2] m;\nprocess P() { state A; init A; } system P;\n";
    load(text);
    checker->initialise();
    ASSERT_EQ(document->errorList().size(), 1u);
    const Mavo::diag_entry_t& error = document->errorList()[0];
    EXPECT_EQ(error.message, "$Upper_bound_must_be_larger_than_lower_bound");
    EXPECT_EQ(error.context, "");
    // The text offset is start.offset moved by how far startPos lies past start.position, and the
    // length is endPos - startPos; together they must cover exactly "int[5,2]".
    EXPECT_EQ(text.substr(error.start.offset + (error.startPos - error.start.position), error.endPos - error.startPos),
              "int[5,2]");
    EXPECT_FALSE(checker->getSystem());
    // The channels the failed compilation numbered are forgotten with it.
    EXPECT_TRUE(ChannelTable::channels.empty());
}

// A model checker whose preparation fails as told.
class FailingPreparation : public ModelChecker {
public:
    FailingPreparation(Mavo::TimedAutomataSystem* document, const VerifierOptions& options, int kind)
        : ModelChecker(document, options), kind(kind)
    {
    }
    void prepare(const ExtrapolationInfo&, bool) override
    {
        // Kinds 0 and 1 raise the two error types initialise records; any other value raises a
        // SystemException, which it lets through.
        if (kind == 0)
            throw CannotEvaluateExpression("Division by zero", 30, 35, 4, "n / 0");
        if (kind == 1)
            throw CompileError("$Cannot_build_expression", 30, 35);
        throw SystemException("%s", "$refused");
    }

private:
    int kind;
};

TEST_F(ModelCheckerTest, InitialiseRecordsEvaluationAndCompileErrorsAndPassesOthersOn)
{
    load("int n;\nprocess P() { state A; init A; } system P;\n");
    // Both failures report positions 30 to 35, so the first error's start must equal the entry for
    // offset 30.
    const Mavo::position_entry_t& entry = document->positionEntryOf(30);

    FailingPreparation evaluation(document.get(), options, 0);
    evaluation.initialise();
    FailingPreparation compilation(document.get(), options, 1);
    // Both checkers share the document, so their errors append to one list in call order.
    compilation.initialise();
    ASSERT_EQ(document->errorList().size(), 2u);
    const Mavo::diag_entry_t& first = document->errorList()[0];
    EXPECT_EQ(first.message, "Division by zero");
    EXPECT_EQ(first.context, "n / 0");
    EXPECT_EQ(first.startPos, 30u);
    EXPECT_EQ(first.endPos, 35u);
    EXPECT_EQ(first.start, entry);
    const Mavo::diag_entry_t& second = document->errorList()[1];
    EXPECT_EQ(second.message, "$Cannot_build_expression");
    EXPECT_EQ(second.context, "");
    EXPECT_EQ(second.startPos, 30u);

    FailingPreparation refusal(document.get(), options, 2);
    EXPECT_THROW(refusal.initialise(), SystemException);
    // The exception that passes through adds no entry.
    EXPECT_EQ(document->errorList().size(), 2u);
}

TEST_F(ModelCheckerTest, TheFastestCriterionAddsTauOnceAndResetRemovesIt)
{
    options.traceKind = 2;
    options.traceCriterion = 1;
    load(model());
    checker->initialise();
    ASSERT_TRUE(checker->getSystem());
    // The extra clock comes after the model's clocks, hence index 3 after t(0), x and y.
    EXPECT_EQ(clockNames(), "t(0) x y #tau ");
    EXPECT_EQ(SymbolicState::tauClock, 3);

    // A second preparation takes the clock out before it adds it again.
    checker->prepare(ExtrapolationInfo(), true);
    EXPECT_EQ(clockNames(), "t(0) x y #tau ");
    EXPECT_EQ(SymbolicState::tauClock, 3);

    checker->reset();
    EXPECT_EQ(clockNames(), "t(0) x y ");
    EXPECT_EQ(SymbolicState::tauClock, -1);
}

TEST_F(ModelCheckerTest, DestructionForgetsTauTheChannelsAndTheInternedTransitions)
{
    options.traceKind = 2;
    options.traceCriterion = 1;
    load(model());
    checker->initialise();
    ASSERT_TRUE(checker->getSystem());
    Process* process = checker->getSystem()->processes[0];
    ASSERT_FALSE(process->getEdges().empty());
    Edge* transition[] = {process->getEdges()[0].get(), nullptr};
    EdgeVector::intern(transition);
    // The interned set is global; it must be non-empty here for its emptying on destruction to
    // show anything.
    ASSERT_GT(EdgeVectorSet::size(), 0u);

    // This reference keeps the System alive after the checker goes, so its clock count can still
    // be read.
    const base::ObjectRef<System> system = checker->getSystem();
    checker = nullptr;
    EXPECT_EQ(SymbolicState::tauClock, -1);
    EXPECT_EQ(system->clockCount(), 3u);
    EXPECT_TRUE(ChannelTable::channels.empty());
    EXPECT_EQ(EdgeVectorSet::size(), 0u);
}

TEST_F(ModelCheckerTest, TheShortestCriterionAddsDepthAndMakesItTheCost)
{
    options.traceKind = 2;
    options.traceCriterion = 3;
    load(model());
    checker->initialise();
    ASSERT_TRUE(checker->getSystem());
    System& system = *checker->getSystem();
    ASSERT_NE(system.findVariable("#depth"), nullptr);
    EXPECT_EQ(ModelChecker::depthVariable, system.findVariable("#depth"));
    EXPECT_EQ(SymbolicState::tauClock, -1);

    SymbolicState* state = system.createInitialState();
    // depthCost reads the #depth value of the state, so setting 7 gives cost 7.
    ASSERT_TRUE(ModelChecker::depthVariable->setValue(state, 7));
    EXPECT_EQ(ModelChecker::depthCost(*state), 7);
    state->recycle();

    // The variable goes with the System of the model checker.
    checker = nullptr;
    EXPECT_EQ(ModelChecker::depthVariable, nullptr);
}

TEST_F(ModelCheckerTest, WithoutAnOptimalTraceTheCriterionIsDropped)
{
    options.traceKind = 1;
    options.traceCriterion = 1;
    load(model());
    checker->initialise();
    ASSERT_TRUE(checker->getSystem());
    EXPECT_EQ(clockNames(), "t(0) x y ");
    EXPECT_EQ(SymbolicState::tauClock, -1);
}

TEST_F(ModelCheckerTest, AnOptimalSearchOrderNeedsACriterion)
{
    options.searchOrder = 3;
    options.traceKind = 1;
    options.traceCriterion = 0;
    load(model());
    try {
        checker->initialise();
        FAIL() << "no refusal";
    } catch (const SystemException& e) {
        EXPECT_STREQ(e.what(),
                     "$Cannot_use_search_order_based_on_an_optimality_criterion_without_an_optimality_criterion");
    }
    // The refusal is thrown, not recorded in the document.
    EXPECT_FALSE(document->anyErrors());

    // With a criterion the same order is taken, and the criterion is kept.
    checker = nullptr;
    options.traceCriterion = 3;
    load(model());
    checker->initialise();
    ASSERT_TRUE(checker->getSystem());
    EXPECT_NE(checker->getSystem()->findVariable("#depth"), nullptr);
}

TEST_F(ModelCheckerTest, FastestTracesAreRefusedForModelsWithDifferenceConstraints)
{
    options.traceKind = 2;
    options.traceCriterion = 1;
    load(model("x - y < 3"));
    try {
        checker->initialise();
        FAIL() << "no refusal";
    } catch (const SystemException& e) {
        EXPECT_STREQ(e.what(), "$Cannot_find_slowest_or_fastest_trace_for_models_with_difference_constraints");
    }

    // Without the difference constraint the same options are accepted.
    checker = nullptr;
    load(model("x - 1 < 3"));
    checker->initialise();
    EXPECT_TRUE(checker->getSystem());
}

TEST_F(ModelCheckerTest, InfimumTauIsTheSmallestLowerBoundOfTau)
{
    options.traceKind = 2;
    options.traceCriterion = 1;
    load(model());
    checker->initialise();
    ASSERT_TRUE(checker->getSystem());
    const uint32_t tau = static_cast<uint32_t>(SymbolicState::tauClock);
    SymbolicState* state = checker->getSystem()->createInitialState();
    // Before any delay the smallest value of tau is 0.
    EXPECT_EQ(ModelChecker::infimumTau(*state), 0);

    state->delay();
    // After the delay this adds 0 - tau <= -2, i.e. tau >= 2, so the infimum becomes 2.
    const dbm::DbmConstraint atLeastTwo{0, tau, dbm::rawBound(-2, false)};
    ASSERT_TRUE(state->constrainAll(&atLeastTwo, 1));
    EXPECT_EQ(ModelChecker::infimumTau(*state), 2);

    const dbm::DbmConstraint atMostOne{tau, 0, dbm::rawBound(1, false)};
    // tau <= 1 contradicts tau >= 2, so constrainAll reports an empty zone and infimumTau returns
    // the fixed value asserted below.
    ASSERT_FALSE(state->constrainAll(&atMostOne, 1));
    EXPECT_EQ(ModelChecker::infimumTau(*state), 0x3fffffff);
    state->recycle();
}

} // namespace
