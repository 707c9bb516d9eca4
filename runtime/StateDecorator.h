#pragma once
// States that wrap another state, so that expressions, guards and updates can be
// evaluated on the wrapper: each operation goes through to the wrapped state, is
// answered or recorded by the wrapper, or is refused. Decorators live on their user's
// stack for one series of evaluations; the wrapped state must outlive them. Each has
// its own result slot, so a double-valued evaluation leaves its value in the wrapper.
//
// Clock values are asked of the wrapped state without a range of the caller.

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/PublicState.h"

// Forwards every operation except the delay-scan brackets.
class StateDecorator : public PublicState {
public:
    explicit StateDecorator(PublicState* wrapped) : wrapped(wrapped) {}

    std::vector<int32_t>& getIntValues() override { return wrapped->getIntValues(); }
    const std::vector<int32_t>& getIntValues() const override { return std::as_const(*wrapped).getIntValues(); }
    std::vector<double>& getFPValues() override { return wrapped->getFPValues(); }
    const std::vector<double>& getFPValues() const override { return std::as_const(*wrapped).getFPValues(); }
    std::vector<int32_t>& getMetaValues() override { return wrapped->getMetaValues(); }
    const std::vector<int32_t>& getMetaValues() const override { return std::as_const(*wrapped).getMetaValues(); }
    bool constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) override {
        return wrapped->constrainAll(constraints, count);
    }
    bool constrainDouble(uint32_t i, uint32_t j, double bound, bool strict) override {
        return wrapped->constrainDouble(i, j, bound, strict);
    }
    bool constrain(uint32_t i, uint32_t j, int32_t rawBound) override { return wrapped->constrain(i, j, rawBound); }
    void resetClock(uint32_t clock, int32_t value) override { wrapped->resetClock(clock, value); }
    void copyClock(uint32_t clock, uint32_t source) override { wrapped->copyClock(clock, source); }
    Location* getLocation(uint32_t slot) const override { return wrapped->getLocation(slot); }
    System* getSystem() const override { return wrapped->getSystem(); }
    void setClockValue(uint32_t clock, double value, Mavo::source_range_t) override {
        wrapped->setClockValue(clock, value, Mavo::source_range_t::unpositioned());
    }
    void getClockValue(uint32_t clock, double& value, Mavo::source_range_t) override {
        wrapped->getClockValue(clock, value, Mavo::source_range_t::unpositioned());
    }
    SymbolicState* getSymbolicState() override { return wrapped->getSymbolicState(); }
    ConcreteState* getConcreteState() override { return wrapped->getConcreteState(); }
    int getExtraProcessCount() const override { return wrapped->getExtraProcessCount(); }
    void beginDelayScan() override {}
    void endDelayScan() override {}

protected:
    PublicState* wrapped;  // not owned
};

// The updates of a transition under the modest semantics: every read of an integer
// variable sees the values from before the transition, held in the buffer, while the
// writes go to the state itself. A write to part of a packed word starts from the
// state's current word, so two updates of one word both take effect.
class ModestState : public StateDecorator {
public:
    // Copies the state's integer values into the buffer.
    ModestState(PublicState* state, std::vector<int32_t>& buffer);

    const std::vector<int32_t>& getIntValues() const override { return buffer; }
    using StateDecorator::getIntValues;

    const std::vector<int32_t>& getBuffer() const { return buffer; }

private:
    std::vector<int32_t>& buffer;  // not owned
};

// Keeps every clock operation from the wrapped state: constraint tests succeed, clock
// writes are dropped. The variable vectors are supplied by the subclasses.
class ConstStateDecorator : public PublicState {
public:
    explicit ConstStateDecorator(PublicState* wrapped) : wrapped(wrapped) {}

    std::vector<int32_t>& getIntValues() override;
    const std::vector<int32_t>& getIntValues() const override;
    std::vector<double>& getFPValues() override;
    const std::vector<double>& getFPValues() const override;
    std::vector<int32_t>& getMetaValues() override;
    const std::vector<int32_t>& getMetaValues() const override;
    bool constrainAll(const dbm::DbmConstraint*, uint64_t) override { return true; }
    bool constrainDouble(uint32_t, uint32_t, double, bool) override { return true; }
    bool constrain(uint32_t, uint32_t, int32_t) override { return true; }
    void resetClock(uint32_t, int32_t) override {}
    void copyClock(uint32_t, uint32_t) override {}
    Location* getLocation(uint32_t slot) const override { return wrapped->getLocation(slot); }
    System* getSystem() const override { return wrapped->getSystem(); }
    void setClockValue(uint32_t, double, Mavo::source_range_t) override {}
    void getClockValue(uint32_t clock, double& value, Mavo::source_range_t) override {
        wrapped->getClockValue(clock, value, Mavo::source_range_t::unpositioned());
    }
    SymbolicState* getSymbolicState() override { return nullptr; }
    ConcreteState* getConcreteState() override { return nullptr; }
    int getExtraProcessCount() const override { return wrapped->getExtraProcessCount(); }
    void beginDelayScan() override {}
    void endDelayScan() override {}

protected:
    PublicState* wrapped;  // not owned
};

// Runs updates on copies of the integer and meta values, which the creator makes from
// the wrapped state's and owns; the wrapped state is never written through it.
class SimulatingStateDecorator : public ConstStateDecorator {
public:
    SimulatingStateDecorator(PublicState* wrapped, std::vector<int32_t>& intValues, std::vector<int32_t>& metaValues)
        : ConstStateDecorator(wrapped), intValues(intValues), metaValues(metaValues) {}

    std::vector<int32_t>& getIntValues() override { return intValues; }
    const std::vector<int32_t>& getIntValues() const override { return intValues; }
    std::vector<int32_t>& getMetaValues() override { return metaValues; }
    const std::vector<int32_t>& getMetaValues() const override { return metaValues; }

protected:
    std::vector<int32_t>& intValues;   // not owned
    std::vector<int32_t>& metaValues;  // not owned
};

// Collects what a transition does to the clocks, for the backward step: the
// constraints of invariants and guards as whole lists, and the clock assignments in
// order, a reset to v as (clock, v) and a copy from clock j as (clock, -j).
class StepBackRecorder : public SimulatingStateDecorator {
public:
    using SimulatingStateDecorator::SimulatingStateDecorator;

    bool constrainAll(const dbm::DbmConstraint* list, uint64_t count) override {
        constraints.insert(constraints.end(), list, list + count);
        return true;
    }
    void resetClock(uint32_t clock, int32_t value) override { resets.emplace_back(clock, value); }
    void copyClock(uint32_t clock, uint32_t source) override {
        resets.emplace_back(clock, -static_cast<int32_t>(source));
    }

    std::vector<dbm::DbmConstraint> constraints;
    std::vector<std::pair<uint32_t, int32_t>> resets;
};

// Collects the clock constraints of an evaluation into the caller's list while
// integer and meta assignments change the wrapped state.
class ConstraintRecorder : public ConstStateDecorator {
public:
    ConstraintRecorder(PublicState* state, std::vector<dbm::DbmConstraint>& target)
        : ConstStateDecorator(state), intValues(state->getIntValues()), metaValues(state->getMetaValues()),
          target(target) {}

    std::vector<int32_t>& getIntValues() override { return intValues; }
    const std::vector<int32_t>& getIntValues() const override { return intValues; }
    std::vector<int32_t>& getMetaValues() override { return metaValues; }
    using ConstStateDecorator::getMetaValues;
    bool constrainAll(const dbm::DbmConstraint* list, uint64_t count) override {
        target.insert(target.end(), list, list + count);
        return true;
    }

private:
    std::vector<int32_t>& intValues;   // the wrapped state's
    std::vector<int32_t>& metaValues;  // the wrapped state's
    std::vector<dbm::DbmConstraint>& target;
};
