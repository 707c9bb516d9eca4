/*
 * Implements the discrete part shared by states: a malloc'ed array of staticCount + dynamicCount
 * location pointers, freed in the destructor and grown with realloc when dynamic slots are added,
 * plus the integer, meta and floating-point vectors. Copying duplicates all of these. copyFrom and
 * equalDiscrete work only on the static slots and on the integer values, and copyFrom also on the
 * meta values. The urgency queries scan the location array.
 */
#include "runtime/DiscreteState.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

#include "base/Exceptions.h"
#include "runtime/Location.h"
#include "runtime/System.h"

namespace {

Location** allocateLocations(uint64_t count) {
    // One entry at least: malloc(0) may answer null, which is no failure.
    void* memory = std::malloc(sizeof(Location*) * (count == 0 ? 1 : count));
    if (memory == nullptr)
        throw std::bad_alloc();
    return static_cast<Location**>(memory);
}

} // namespace

DiscreteState::DiscreteState(System* system)
    : system(system), locations(nullptr), staticCount(system->staticProcessCount()),
      dynamicCount(system->dynamicProcessCount()), intValues(system->intCount, 0),
      metaValues(system->metaVariables.size(), 0), fpValues(system->fpVariables.size(), 0.0) {
    // Every slot starts null, including the static ones the caller still has to fill.
    locations = allocateLocations(staticCount + dynamicCount);
    for (uint64_t i = 0; i < staticCount + dynamicCount; ++i)
        locations[i] = nullptr;
}

DiscreteState::DiscreteState(const DiscreteState& other)
    : PublicState(other), system(other.system), locations(nullptr), staticCount(other.staticCount),
      dynamicCount(other.dynamicCount), intValues(other.intValues), metaValues(other.metaValues),
      fpValues(other.fpValues) {
    locations = allocateLocations(staticCount + dynamicCount);
    // With no slots the array holds one unused entry, so nothing is copied.
    if (staticCount + dynamicCount > 0)
        std::memcpy(locations, other.locations, sizeof(Location*) * (staticCount + dynamicCount));
}

DiscreteState::~DiscreteState() { std::free(locations); }

std::ostream& DiscreteState::print(std::ostream& out) {
    if (system != nullptr)
        system->printState(*this, out, nullptr);
    return out;
}

// This state must have at least other.staticCount slots, since only the static part of the array
// is written.
void DiscreteState::copyFrom(const DiscreteState& other) {
    if (other.staticCount > 0)
        std::memcpy(locations, other.locations, sizeof(Location*) * other.staticCount);
    intValues = other.getIntValues();
    metaValues = other.getMetaValues();
}

bool DiscreteState::equalDiscrete(const DiscreteState& other) const {
    for (uint64_t i = 0; i < staticCount; ++i)
        if (locations[i] != other.locations[i])
            return false;
    // Sizes are compared before memcmp, and two empty vectors count as equal.
    return intValues.size() == other.intValues.size() &&
           (intValues.empty() ||
            std::memcmp(intValues.data(), other.intValues.data(), intValues.size() * sizeof(int32_t)) == 0);
}

void DiscreteState::growDynamicSlots(uint64_t added) {
    const uint64_t oldCount = staticCount + dynamicCount;
    const uint64_t newCount = oldCount + added;
    // The size check keeps the byte count from overflowing. On failure, locations and dynamicCount
    // are left untouched.
    void* grown = newCount > SIZE_MAX / sizeof(Location*)
                      ? nullptr
                      : std::realloc(locations, sizeof(Location*) * (newCount == 0 ? 1 : newCount));
    // A failed realloc leaves the old array in place.
    if (grown == nullptr)
        throw Bug("Unable to reallocate Location Vector");
    locations = static_cast<Location**>(grown);
    for (uint64_t i = oldCount; i < newCount; ++i)
        locations[i] = nullptr;
    dynamicCount += added;
}

bool DiscreteState::addProcessSlots(uint32_t n) {
    growDynamicSlots(n);
    return true;
}

// With dynamicCount 2, n = 5 adds 3 slots and returns true, while n = 2 returns false.
bool DiscreteState::ensureProcessSlots(uint32_t n) {
    if (dynamicCount >= n)
        return false;
    growDynamicSlots(n - dynamicCount);
    return true;
}

// ---- Urgency of the current locations

bool DiscreteState::hasUrgentLocation() const {
    // Static slots are read without a null check, so every static slot must hold a location.
    for (uint64_t i = 0; i < staticCount; ++i)
        if (locations[i]->urgent || locations[i]->committed)
            return true;
    return false;
}

bool DiscreteState::hasUrgentLocationIn(const uint8_t* mask) const {
    // Without a mask the dynamic instances count too.
    const uint64_t count = mask != nullptr ? staticCount : staticCount + dynamicCount;
    for (uint64_t i = 0; i < count; ++i) {
        if (mask != nullptr && mask[i] == 0)
            continue;
        const Location* location = locations[i];
        if (location != nullptr && (location->urgent || location->committed))
            return true;
    }
    return false;
}

bool DiscreteState::hasCommittedLocation() const {
    for (uint64_t i = 0; i < staticCount; ++i)
        if (locations[i]->committed)
            return true;
    return false;
}

bool DiscreteState::hasCommittedInstance() const {
    // Dynamic slots may be null, so each slot is checked before it is read.
    for (uint64_t i = 0; i < staticCount + dynamicCount; ++i)
        if (locations[i] != nullptr && locations[i]->committed)
            return true;
    return false;
}
