#pragma once
// What symbolic and concrete states have in common: the System, the current location
// of every process slot and the values of the variables. Clock operations are left to
// the subclasses. The discrete part is plain data (one location array, three
// contiguous vectors) because states are made and compared for every successor.
//
// The location array holds the static process slots in the System's process order and
// then the dynamic slots, null where a dynamic slot holds no instance. Slot numbers
// and masks (one byte per static slot, nonzero selects) are trusted.

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "runtime/PublicState.h"

class Edge;

class DiscreteState : public PublicState {
public:
    // Variable vectors of the System's sizes, integers and meta values 0; the static
    // slots are left for the caller to fill, the dynamic ones are empty.
    explicit DiscreteState(System* system);
    DiscreteState(const DiscreteState& other);
    DiscreteState& operator=(const DiscreteState&) = delete;
    ~DiscreteState() override;

    std::vector<int32_t>& getIntValues() override { return intValues; }
    const std::vector<int32_t>& getIntValues() const override { return intValues; }
    std::vector<double>& getFPValues() override { return fpValues; }
    const std::vector<double>& getFPValues() const override { return fpValues; }
    std::vector<int32_t>& getMetaValues() override { return metaValues; }
    const std::vector<int32_t>& getMetaValues() const override { return metaValues; }
    Location* getLocation(uint32_t slot) const override { return locations[slot]; }
    System* getSystem() const override { return system; }
    SymbolicState* getSymbolicState() override { return nullptr; }
    ConcreteState* getConcreteState() override { return nullptr; }
    int getExtraProcessCount() const override { return 0; }
    void beginDelayScan() override {}
    void endDelayScan() override {}

    // The state text of the System.
    virtual std::ostream& print(std::ostream& out);

    void setLocation(uint32_t slot, Location* location) { locations[slot] = location; }
    // Copies the static locations and the integer and meta values of the other state;
    // floating-point values and dynamic slots stay as they are.
    void copyFrom(const DiscreteState& other);
    // Same location in every static slot and the same integer vector; meta and
    // floating-point values and dynamic slots are not compared.
    bool equalDiscrete(const DiscreteState& other) const;
    // Adds n empty dynamic slots.
    bool addProcessSlots(uint32_t n);
    // Grows the dynamic part to n slots; false, and nothing changes, when it has as many.
    bool ensureProcessSlots(uint32_t n);

    uint64_t getStaticCount() const { return staticCount; }
    uint64_t getDynamicCount() const { return dynamicCount; }
    Location* const* getLocations() const { return locations; }

    // Discrete questions asked before time passes or a transition is taken.
    bool hasUrgentLocation() const;
    bool hasUrgentLocationIn(const uint8_t* mask) const;
    bool hasCommittedLocation() const;
    bool hasCommittedInstance() const;
    bool hasUrgentSync(const uint8_t* mask);
    bool canDelay(const uint8_t* mask);
    bool noneAtLoopEntry(const Edge* const* edges) const;
    void markLocationsEntered();
    std::ostream& printMasked(std::ostream& out, const uint8_t* mask);
    std::ostream& printLocations(std::ostream& out, const uint8_t* mask);
    void printVariables(std::ostream& out);

protected:
    System* system;  // not owned
    Location** locations;  // malloc'ed, staticCount + dynamicCount entries
    uint64_t staticCount;
    uint64_t dynamicCount;
    std::vector<int32_t> intValues;
    std::vector<int32_t> metaValues;
    std::vector<double> fpValues;

private:
    void growDynamicSlots(uint64_t added);
};
