#pragma once
// The interface through which expressions, the byte-code machine and the engines read
// and change a state: its variable vectors, its clocks and its process locations.
// Symbolic and concrete states implement it, and so do the decorators that wrap a state.
// Every implementation keeps the operations in this order.

#include <cstdint>
#include <vector>

#include "model/SourceRange.h"
#include "zones/RawBound.h"

class System;
class Location;
class SymbolicState;
class ConcreteState;

class PublicState {
public:
    PublicState() = default;
    // The result slot is scratch space of an evaluation in progress on one state, so a
    // copy starts with its own.
    PublicState(const PublicState&) {}
    PublicState& operator=(const PublicState&) { return *this; }
    virtual ~PublicState() = default;

    virtual std::vector<int32_t>& getIntValues() = 0;
    virtual const std::vector<int32_t>& getIntValues() const = 0;
    virtual std::vector<double>& getFPValues() = 0;
    virtual const std::vector<double>& getFPValues() const = 0;
    virtual std::vector<int32_t>& getMetaValues() = 0;
    virtual const std::vector<int32_t>& getMetaValues() const = 0;

    // Applies every constraint x_i - x_j (raw bound); false when the state is or becomes
    // unsatisfiable.
    virtual bool constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) = 0;
    // x_i - x_j against a real bound (< when strict, else <=).
    virtual bool constrainDouble(uint32_t i, uint32_t j, double bound, bool strict) = 0;
    // x_i - x_j against a raw bound: 2c + 1 for <= c, 2c for < c.
    virtual bool constrain(uint32_t i, uint32_t j, int32_t rawBound) = 0;
    virtual void resetClock(uint32_t clock, int32_t value) = 0;
    // x_clock := x_source.
    virtual void copyClock(uint32_t clock, uint32_t source) = 0;

    // The current location of a process slot; null for an empty dynamic slot.
    virtual Location* getLocation(uint32_t slot) const = 0;
    virtual System* getSystem() const = 0;

    // Exact clock values. A state that has none reports the error at the given range of
    // the expression that asked.
    virtual void setClockValue(uint32_t clock, double value, Mavo::source_range_t range) = 0;
    virtual void getClockValue(uint32_t clock, double& value, Mavo::source_range_t range) = 0;

    // The state itself when it is of that kind, else null.
    virtual SymbolicState* getSymbolicState() = 0;
    virtual ConcreteState* getConcreteState() = 0;

    // Added to the process count when the locations are printed.
    virtual int getExtraProcessCount() const = 0;
    // Bracket a series of constraint calls made while a delay is computed.
    virtual void beginDelayScan() = 0;
    virtual void endDelayScan() = 0;

    // A double-valued evaluation returns an integer and leaves its real value here; the
    // caller reads it right after the call.
    double doubleResult = 0.0;
};
