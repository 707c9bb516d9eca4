#pragma once
// Frees, in every state's zone, the clocks that no current location cares about, so
// that states which differ only in such clocks become one state in the passed lists.
// A clock is active at a location when the location's own bounds or the property's
// bounds give it a constant there, or when it takes part in one of their difference
// constraints. The clock-reduction part of the global extrapolation stage.

#include "base/Object.h"
#include "pipeline/Filter.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/ModelVisitor.h"
#include "runtime/System.h"
#include "storage/Successor.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class SymbolicState;

class ActiveClockReductionFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor>,
                                   public ModelVisitor {
public:
    // "verifier:SYSTEM" and "verifier:EXPRESSION_INFO"; other keys are ignored.
    void setProperty(const char* key, void* value) override;
    // Computes the active clocks of every location; follows the two keys above.
    void connect() override;
    // Frees the inactive clocks, then answers the downstream answer.
    bool put(storage::Successor* item) override;
    void visitLocation(Location& location) override;

    // The active clocks of the location of that global index in increasing order
    // (empty when unknown).
    const std::vector<int32_t>& activeClocks(uint32_t location) const;
    // One line per location: its name, ":", then a tab and the name of each active
    // clock.
    void printActiveClocks(std::ostream& out) const;

protected:
    // Frees every clock of the zone that is active at none of the state's static
    // processes' locations; the reference clock and "#tau" always stay.
    void reduce(SymbolicState& state) const;

    ExtrapolationInfo boundInfo;
    base::ObjectRef<System> system;
    int32_t clockCount = 1;

private:
    // Per location, sorted and without repeats: a walk per state is then a plain scan.
    std::vector<std::vector<int32_t>> active;
};
