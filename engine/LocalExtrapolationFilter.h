#pragma once
// Extrapolation by constants per location: a clock is compared only with the
// constants that matter at the state's current locations (their invariants and the
// guards ahead of them until a reset, and the property's bounds), so zones are widened
// further than by one constant for the whole model. Difference constraints are not
// respected by these extrapolations, so a model or property that has them is refused
// when the stage is connected.

#include "engine/ExtrapolationFilter.h"
#include "pipeline/Filter.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/ModelVisitor.h"
#include "runtime/System.h"
#include "storage/Successor.h"

#include <cstdint>
#include <vector>

// What both local stages share: the keys they read, the walk over the locations at
// connect and the pass of each successor.
class LocalBoundsFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor>,
                          public ModelVisitor,
                          public Extrapolator {
public:
    // "verifier:SYSTEM", "verifier:EXPRESSION_INFO" and "verifier:ZINTO_DRIFT"; other
    // keys are ignored.
    void setProperty(const char* key, void* value) override;
    // Builds the per-location tables; RuntimeException
    // "$Local_extrapolation_is_used_with_diagonal_constraints" at the first location
    // whose bounds hold a difference constraint.
    void connect() override;
    // Extrapolates, then answers the downstream answer.
    bool put(storage::Successor* item) override;

protected:
    // One empty table entry per location.
    virtual void resetTables(std::size_t locations) = 0;
    // The bounds at the location, refused when they hold a difference constraint.
    ExtrapolationInfo checkedBoundsAt(const Location& location) const;
    // The table slot of the location, or -1 for one that was not there at connect.
    int64_t slotOf(const Location* location, std::size_t tableSize) const;

    base::ObjectRef<System> system;
    ExtrapolationInfo boundInfo;
    int32_t clockCount = 1;
};

class LocalExtrapolationFilter : public LocalBoundsFilter {
public:
    struct Record {
        int32_t max;
        int32_t clock;
    };

    void visitLocation(Location& location) override;
    void extrapolate(SymbolicState& state, dbm::fed_t& zone) override;

    // The records of the location of that global index, in clock order.
    const std::vector<Record>& recordsAt(uint32_t location) const { return perLocation.at(location); }

private:
    void resetTables(std::size_t locations) override { perLocation.assign(locations, {}); }

    std::vector<std::vector<Record>> perLocation;
};

class LULocalExtrapolationFilter : public LocalBoundsFilter {
public:
    struct Record {
        int32_t upper;
        int32_t lower;
        uint32_t clock;
    };

    // Also "verifier:EXTRAPOLATE_LU" (pointer to bool).
    void setProperty(const char* key, void* value) override;
    // Without the LU flag every clock but "#tau" gets one constant, the larger of its
    // two.
    void connect() override;
    void visitLocation(Location& location) override;
    void extrapolate(SymbolicState& state, dbm::fed_t& zone) override;

    const std::vector<Record>& recordsAt(uint32_t location) const { return perLocation.at(location); }
    bool lowerUpperFlag() const { return lu; }

private:
    void resetTables(std::size_t locations) override { perLocation.assign(locations, {}); }

    std::vector<std::vector<Record>> perLocation;
    uint64_t staticProcesses = 0;
    bool lu = true;
};

template <typename Registry>
pipeline::Connectable* createLocalExtrapolationFilter(Registry&)
{
    return new LocalExtrapolationFilter;
}

template <typename Registry>
pipeline::Connectable* createLULocalExtrapolationFilter(Registry&)
{
    return new LULocalExtrapolationFilter;
}
