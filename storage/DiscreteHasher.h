#pragma once
// The hash of a state's discrete part that bit-state hashing and the liveness search
// stack share, and the hash of one of its zones on top of it.

#include <cstdint>
#include <vector>

class SymbolicState;
namespace dbm {
class DbmRef;
}

namespace storage {

class DiscreteHasher {
public:
    // Locations count by their index, not their address, so that which states
    // collide is the same from run to run; then the integer values.
    uint32_t hash(SymbolicState* state);

private:
    std::vector<int32_t> locations; // reused from state to state
};

// A zone's hash seeded with its state's discrete hash.
uint32_t zoneHash(const dbm::DbmRef& zone, uint32_t discrete);

} // namespace storage
