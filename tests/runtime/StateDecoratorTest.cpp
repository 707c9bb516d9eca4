/*
 * Checks the decorators that wrap a state. StateDecorator forwards calls to the state.
 * ConstStateDecorator, SimulatingStateDecorator, StepBackRecorder and ConstraintRecorder keep
 * clock writes away from it, and ModestState reads integers from a snapshot. LoggingState records
 * each clock operation that reaches the concrete state. clockCalls runs the same nine operations
 * through a decorator and returns that record. The fixture puts P in location 1 and Q in location
 * 0, sets a = 2, b = 0 and m = 7.
 */
#include "runtime/StateDecorator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ConcreteState.h"
#include "runtime/SymbolicState.h"
#include "StateTestSystem.h"

namespace {

using dbm::rawBound;

// A concrete state that logs the clock operations reaching it.
class LoggingState : public ConcreteState {
public:
    using ConcreteState::ConcreteState;
    // Each clock override records its name and then delegates, so the state's behaviour stays that
    // of ConcreteState.
    bool constrainAll(const dbm::DbmConstraint* list, uint64_t count) override {
        log.push_back("constrainAll");
        return ConcreteState::constrainAll(list, count);
    }
    bool constrainDouble(uint32_t i, uint32_t j, double bound, bool strict) override {
        log.push_back("constrainDouble");
        return ConcreteState::constrainDouble(i, j, bound, strict);
    }
    bool constrain(uint32_t i, uint32_t j, int32_t raw) override {
        log.push_back("constrain");
        return ConcreteState::constrain(i, j, raw);
    }
    void resetClock(uint32_t clock, int32_t value) override {
        log.push_back("resetClock");
        ConcreteState::resetClock(clock, value);
    }
    void copyClock(uint32_t clock, uint32_t source) override {
        log.push_back("copyClock");
        ConcreteState::copyClock(clock, source);
    }
    void setClockValue(uint32_t clock, double value, Mavo::source_range_t range) override {
        log.push_back("setClockValue");
        // The range is kept so tests can check whether the caller's range was passed on.
        lastRange = range;
        ConcreteState::setClockValue(clock, value, range);
    }
    void getClockValue(uint32_t clock, double& value, Mavo::source_range_t range) override {
        log.push_back("getClockValue");
        lastRange = range;
        ConcreteState::getClockValue(clock, value, range);
    }
    // A distinctive count makes it visible whether decorators forward getExtraProcessCount.
    int getExtraProcessCount() const override { return 4; }
    // The delay-scan brackets only log, so their presence in the log shows whether a decorator
    // forwarded them.
    void beginDelayScan() override { log.push_back("beginDelayScan"); }
    void endDelayScan() override { log.push_back("endDelayScan"); }

    std::vector<std::string> log;
    // Starts as {-1, -1}, which differs from both the callers' {5, 6} and an unpositioned range.
    Mavo::source_range_t lastRange{-1, -1};
};

class StateDecoratorTest : public ::testing::Test {
protected:
    StateDecoratorTest() : state(&model.system) {
        state.setLocation(0, model.location(0, 1));
        state.setLocation(1, model.location(1, 0));
        // The integer vector holds a then b.
        state.getIntValues() = {2, 0};
        state.getMetaValues() = {7};
    }

    // Runs every clock operation on the decorator and answers what reached the state.
    std::vector<std::string> clockCalls(PublicState& decorator) {
        state.log.clear();
        // The constraint is x1 - x0 <= 5.
        const dbm::DbmConstraint c{1, 0, rawBound(5, false)};
        decorator.constrainAll(&c, 1);
        decorator.constrainDouble(1, 0, 5.0, false);
        decorator.constrain(1, 0, rawBound(5, false));
        decorator.resetClock(1, 3);
        decorator.copyClock(2, 1);
        // The range {5, 6} is given so tests can check that the state did not receive it.
        decorator.setClockValue(2, 1.5, {5, 6});
        double value = 0;
        decorator.getClockValue(1, value, {5, 6});
        decorator.beginDelayScan();
        decorator.endDelayScan();
        return state.log;
    }

    StateTestSystem model;
    LoggingState state;
};

TEST_F(StateDecoratorTest, TheForwardingDecoratorPassesEverythingButTheDelayScan) {
    // The expected list lacks beginDelayScan and endDelayScan, so the forwarding decorator passes
    // the seven other operations and keeps the brackets.
    StateDecorator decorator(&state);
    EXPECT_EQ(clockCalls(decorator), (std::vector<std::string>{"constrainAll", "constrainDouble", "constrain",
                                                               "resetClock", "copyClock", "setClockValue",
                                                               "getClockValue"}));
    // The caller passed {5, 6}, yet the state received an unpositioned range.
    EXPECT_EQ(state.lastRange, Mavo::source_range_t::unpositioned());
    // These compare addresses: the decorator hands out the state's own vectors, not copies.
    EXPECT_EQ(&decorator.getIntValues(), &state.getIntValues());
    EXPECT_EQ(&std::as_const(decorator).getMetaValues(), &state.getMetaValues());
    EXPECT_EQ(&decorator.getFPValues(), &state.getFPValues());
    EXPECT_EQ(decorator.getConcreteState(), &state);
    EXPECT_EQ(decorator.getLocation(0), model.location(0, 1));
    EXPECT_EQ(decorator.getSystem(), &model.system);
    EXPECT_EQ(decorator.getExtraProcessCount(), 4);
}

TEST_F(StateDecoratorTest, ConstDecoratorsKeepClockWritesFromTheState) {
    std::vector<int32_t> ints = state.getIntValues();
    std::vector<int32_t> metas = state.getMetaValues();
    std::vector<dbm::DbmConstraint> target;
    ConstStateDecorator plain(&state);
    // The simulating decorator and the step-back recorder work on these copies of the state's
    // vectors.
    SimulatingStateDecorator simulating(&state, ints, metas);
    StepBackRecorder recorder(&state, ints, metas);
    ConstraintRecorder constraints(&state, target);
    for (PublicState* decorator : std::initializer_list<PublicState*>{&plain, &simulating, &recorder, &constraints}) {
        // Of the nine operations, only getClockValue reaches the state through any of the four
        // decorators.
        EXPECT_EQ(clockCalls(*decorator), std::vector<std::string>{"getClockValue"});
        EXPECT_EQ(state.lastRange, Mavo::source_range_t::unpositioned());
        EXPECT_EQ(decorator->getSymbolicState(), nullptr);
        EXPECT_EQ(decorator->getConcreteState(), nullptr);
        EXPECT_EQ(decorator->getLocation(0), model.location(0, 1));
        EXPECT_EQ(decorator->getExtraProcessCount(), 4);
        // Even a bound of strictly below -100 is accepted, the decorator answering without
        // consulting the state.
        EXPECT_TRUE(decorator->constrain(1, 0, rawBound(-100, true)));
        EXPECT_THROW(decorator->getFPValues(), Bug);
    }
    // resetClock(1, 3) never reached the state, so clock 1 still reads 0.
    EXPECT_EQ(state.getValuation()[1], 0.0);
}

TEST_F(StateDecoratorTest, TheVariableVectorsEachDecoratorOffers) {
    std::vector<int32_t> ints = state.getIntValues();
    std::vector<int32_t> metas = state.getMetaValues();
    std::vector<dbm::DbmConstraint> target;
    ConstStateDecorator plain(&state);
    SimulatingStateDecorator simulating(&state, ints, metas);
    ConstraintRecorder constraints(&state, target);

    // Each call must throw Bug with exactly this text; the text names ConstStateDecorator even for
    // the simulating decorator and the constraint recorder.
    const std::pair<std::function<void()>, const char*> refusals[] = {
        {[&] { plain.getIntValues(); }, "ConstStateDecorator::getIntValues is not supposed to be called"},
        {[&] { std::as_const(plain).getIntValues(); }, "ConstStateDecorator::getIntValues is not supposed to be called"},
        {[&] { plain.getMetaValues(); }, "ConstStateDecorator::getMetaValues is not supposed to be called"},
        {[&] { std::as_const(plain).getMetaValues(); }, "ConstStateDecorator::getMetaValues is not supposed to be called"},
        {[&] { plain.getFPValues(); }, "ConstStateDecorator::getFPValues is not supposed to be called"},
        {[&] { std::as_const(simulating).getFPValues(); }, "ConstStateDecorator::getFPValues is not supposed to be called"},
        {[&] { std::as_const(constraints).getMetaValues(); },
         "ConstStateDecorator::getMetaValues is not supposed to be called"},
    };
    // A call that returns normally is recorded as a failure; a thrown Bug is compared by its
    // message.
    for (const auto& [call, message] : refusals) {
        try {
            call();
            ADD_FAILURE() << "no Bug: " << message;
        } catch (const Bug& bug) {
            EXPECT_STREQ(bug.what(), message);
        }
    }

    // The simulating decorator hands out the test's copies, while the constraint recorder hands
    // out the state's own vectors.
    EXPECT_EQ(&simulating.getIntValues(), &ints);
    EXPECT_EQ(&std::as_const(simulating).getMetaValues(), &metas);
    EXPECT_EQ(&constraints.getIntValues(), &state.getIntValues());
    EXPECT_EQ(&constraints.getMetaValues(), &state.getMetaValues());
}

TEST_F(StateDecoratorTest, AnUpdateOnTheSimulatingDecoratorChangesOnlyItsCopies) {
    std::vector<int32_t> ints = std::as_const(state).getIntValues();
    std::vector<int32_t> metas = std::as_const(state).getMetaValues();
    SimulatingStateDecorator simulating(&state, ints, metas);
    // The writes a = 9 and m = 1 land in the copies only, and reading a through the decorator sees
    // the copy.
    sequence({assignment(model.a, 9), assignment(model.m, 1)})->evaluate(&simulating);
    EXPECT_EQ(state.getIntValues()[0], 2);
    EXPECT_EQ(state.getMetaValues()[0], 7);
    EXPECT_EQ(ints[0], 9);
    EXPECT_EQ(metas[0], 1);
    EXPECT_EQ(model.a->getValue(&simulating), 9);
}

TEST_F(StateDecoratorTest, TheStepBackRecorderKeepsConstraintListsAndClockAssignmentsInOrder) {
    std::vector<int32_t> ints = state.getIntValues();
    std::vector<int32_t> metas = state.getMetaValues();
    StepBackRecorder recorder(&state, ints, metas);
    // The two constraints are x1 - x0 <= 5 and x0 - x2 < -1.
    const dbm::DbmConstraint guard[] = {{1, 0, rawBound(5, false)}, {0, 2, rawBound(-1, true)}};
    recorder.constrainAll(guard, 2);
    recorder.constrain(1, 2, rawBound(0, false));
    recorder.constrainDouble(1, 2, 0.5, true);
    clockReset(1, 0)->evaluate(&recorder);
    clockCopy(2, 1)->evaluate(&recorder);
    clockGuard(2, 1, 3, true)->evaluate(&recorder);

    // The list holds the two guard constraints and then clockGuard's x2 - x1 < 3; the calls to
    // constrain and constrainDouble add nothing to it.
    ASSERT_EQ(recorder.constraints.size(), 3u);
    const dbm::DbmConstraint expected[] = {guard[0], guard[1], {2, 1, rawBound(3, true)}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(recorder.constraints[k].i, expected[k].i);
        EXPECT_EQ(recorder.constraints[k].j, expected[k].j);
        EXPECT_EQ(recorder.constraints[k].bound, expected[k].bound);
    }
    // The reset is kept as (1, 0) and the copy of clock 1 into clock 2 as (2, -1), both in call
    // order.
    EXPECT_EQ(recorder.resets, (std::vector<std::pair<uint32_t, int32_t>>{{1, 0}, {2, -1}}));
    EXPECT_TRUE(state.log.empty());
}

TEST_F(StateDecoratorTest, TheConstraintRecorderCollectsConstraintsAndWritesTheStatesIntegers) {
    std::vector<dbm::DbmConstraint> target;
    ConstraintRecorder recorder(&state, target);
    // Without the strict argument the recorded bound is rawBound(4, false), and the assignment
    // goes to the state's own integer a.
    clockGuard(1, 0, 4)->evaluate(&recorder);
    assignment(model.a, 6)->evaluate(&recorder);
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target[0].bound, rawBound(4, false));
    EXPECT_EQ(state.getIntValues()[0], 6);
    EXPECT_TRUE(state.log.empty());
}

TEST_F(StateDecoratorTest, ADoubleResultStaysInTheDecorator) {
    std::vector<int32_t> ints = state.getIntValues();
    std::vector<int32_t> metas = state.getMetaValues();
    std::vector<int32_t> buffer;
    std::vector<dbm::DbmConstraint> target;
    StateDecorator forwarding(&state);
    ModestState modest(&state, buffer);
    SimulatingStateDecorator simulating(&state, ints, metas);
    ConstraintRecorder constraints(&state, target);
    ExpressionRef half(new DoubleConstant(0.5));
    for (PublicState* decorator :
         std::initializer_list<PublicState*>{&forwarding, &modest, &simulating, &constraints}) {
        // -1 marks the state's doubleResult, so any write to it would show.
        state.doubleResult = -1.0;
        // Evaluating the constant through any of the four decorators sets the decorator's
        // doubleResult to 0.5 and leaves the state's at -1.
        half->evaluate(decorator);
        EXPECT_EQ(decorator->doubleResult, 0.5);
        EXPECT_EQ(state.doubleResult, -1.0);
    }
}

TEST_F(StateDecoratorTest, TheModestStateReadsItsSnapshotAndWritesTheState) {
    std::vector<int32_t> buffer;
    ModestState modest(&state, buffer);
    // Construction fills the empty buffer with the state's integers at that moment, {2, 0}.
    EXPECT_EQ(modest.getBuffer(), (std::vector<int32_t>{2, 0}));
    // The write reaches the state, but reads come from the snapshot, so a still reads 2 there.
    model.a->setValue(&modest, 5);
    EXPECT_EQ(state.getIntValues()[0], 5);
    EXPECT_EQ(model.a->getValue(&modest), 2);
    EXPECT_EQ(buffer[0], 2);
    // m is outside the snapshot, so its new value is read straight back.
    model.m->setValue(&modest, 11);
    EXPECT_EQ(model.m->getValue(&modest), 11) << "meta values are not part of the snapshot";
}

TEST_F(StateDecoratorTest, ClockErrorsOfTheWrappedStateCarryNoRangeOfTheCaller) {
    SymbolicState* symbolic = model.system.newSymbolicState();
    StateDecorator forwarding(symbolic);
    EXPECT_EQ(forwarding.getSymbolicState(), symbolic);
    double value = 0;
    try {
        // The symbolic state cannot give a clock value; its error spans 0 to 2147483647 rather
        // than the caller's {3, 4}.
        forwarding.getClockValue(1, value, {3, 4});
        ADD_FAILURE() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_EQ(e.start, 0);
        EXPECT_EQ(e.end, 2147483647);
    }
    // The symbolic state made by the system is handed back with recycle after the check.
    symbolic->recycle();
}

} // namespace
