#pragma once
// A discrete state with a zone: every clock valuation the state may have. Symbolic
// simulation and verification move these through their filter chains at a high rate,
// so they come from their System's pool (System::newSymbolicState) and go back with
// recycle instead of being deleted; a state from the pool keeps what its previous use
// left in it, so whoever takes one sets everything it relies on.

#include <cstdint>
#include <functional>
#include <iosfwd>

#include "runtime/DiscreteState.h"
#include "zones/Federation.h"

class SymbolicState : public DiscreteState {
public:
    // Process-wide cost of a state, consulted by relation; empty when none is set.
    using CostFunction = std::function<int32_t(SymbolicState&)>;

    // An empty zone of the System's clock dimension, no store entry.
    explicit SymbolicState(System* system);
    SymbolicState(const SymbolicState&) = delete;
    SymbolicState& operator=(const SymbolicState&) = delete;
    ~SymbolicState() override;

    // Clock constraints act on the zone; exact clock values are refused.
    bool constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) override;
    // Real-valued bounds cannot narrow a zone: answered yes, zone unchanged.
    bool constrainDouble(uint32_t, uint32_t, double, bool) override { return true; }
    // Whether some valuation meets x_i - x_j within the bound; the zone is unchanged.
    bool constrain(uint32_t i, uint32_t j, int32_t rawBound) override;
    void resetClock(uint32_t clock, int32_t value) override;
    void copyClock(uint32_t clock, uint32_t source) override;
    void setClockValue(uint32_t clock, double value, Mavo::source_range_t range) override;
    void getClockValue(uint32_t clock, double& value, Mavo::source_range_t range) override;
    SymbolicState* getSymbolicState() override { return this; }
    ConcreteState* getConcreteState() override { return nullptr; }
    // The state text, then the zone with the System's clock names.
    std::ostream& print(std::ostream& out) override;

    // Copies from the pool. None copies floating-point values or dynamic slots, which
    // symbolic states do not use.
    // Locations, integer and meta values and bookkeeping words; the zone is whatever
    // the pooled state held, for the caller to set.
    SymbolicState* cloneDiscrete() const;
    // cloneDiscrete sharing this zone (copied when either side changes it).
    SymbolicState* copy() const;
    virtual SymbolicState* clone() { return copy(); }
    // Back to the System's pool, unchanged.
    void recycle();
    // Takes other's zone (shared), discrete part and bookkeeping words.
    void assign(const SymbolicState& other);
    // Writes this discrete part and bookkeeping words into other; other's zone stays.
    void copyTo(SymbolicState& other) const;
    // The discrete part of the state with every clock >= 0 and nothing else known.
    void assignDiscrete(const DiscreteState& state);

    // Equal discrete parts compared by their zones (zone by zone), then by cost when a
    // cost function is set.
    dbm::relation_t relation(SymbolicState& other);
    // Time passes; clocks whose current rate is 0 stay.
    void delay();
    static void setCostFunction(CostFunction function);
    // 0 without a cost function.
    static int32_t getCost(SymbolicState& state);
    static void validate(const SymbolicState&) {}
    static void validateDiscrete(const SymbolicState&) {}

    // The state as the front end reads it back: location line, the minimal
    // constraints of the first zone, the integer and meta values. The zone must not be
    // empty.
    void writeForClient(std::ostream& out);
    // Locations of the processes selected by the mask (one byte per static process;
    // null selects all), the zone with clock names, the variables.
    void writeDebug(std::ostream& out, const uint8_t* mask);

    dbm::fed_t zone;
    // Bookkeeping of the exploration engine, carried by every copy: the store mark
    // (set when the state is at a loop entry) and the trace number (the state's entry
    // in the store and trace, -1 when it has none).
    uint32_t storeHint = 0;
    int32_t storeIndex = -1;

    // Clock index of "#tau", -1 when the model checker has not added it; the client
    // never sees that clock.
    static int32_t tauClock;

private:
    // The zone with the System's clock names: "x>=1, x-y<3", zones in parentheses
    // joined by " or ", nothing for an empty zone.
    void writeZone(std::ostream& out) const;

    static CostFunction costFunction;
};
