/*
 * Hashes a state's locations by table index with seed 0, then hashes its integer values seeded
 * with that result, so both parts feed the 32-bit result. zoneHash adds the zone's dim * dim
 * matrix words on top of that discrete hash.
 */
#include "storage/DiscreteHasher.h"

#include "base/MurmurHash.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "zones/DbmRef.h"

namespace storage {

uint32_t DiscreteHasher::hash(SymbolicState* state)
{
    const uint64_t processes = state->getStaticCount();
    locations.resize(processes);
    for (uint64_t p = 0; p < processes; ++p)
        locations[p] = state->getLocation(static_cast<uint32_t>(p))->index;
    const auto seed =
        static_cast<uint32_t>(base::murmurHash64A(locations.data(), locations.size() * sizeof(int32_t), 0));
    const std::vector<int32_t>& ints = state->getIntValues();
    return static_cast<uint32_t>(base::murmurHash64A(ints.data(), ints.size() * sizeof(int32_t), seed));
}

uint32_t zoneHash(const dbm::DbmRef& zone, uint32_t discrete)
{
    // An empty zone has no matrix, so its handle word is hashed in its place.
    if (zone.isEmpty())
        return static_cast<uint32_t>(zone.handleWord());
    const uint32_t d = zone.dimension();
    return static_cast<uint32_t>(base::murmurHash64A(zone.matrix(), sizeof(int32_t) * d * d, discrete));
}

} // namespace storage
