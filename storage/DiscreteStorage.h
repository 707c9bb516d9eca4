#pragma once
// Hash-consed storage of integer vectors and location arrays behind 64-bit handles:
// equal contents give the same handle, so stored states compare their discrete parts
// by handle. Handle 0 is the empty vector. Locations are stored as their index in the
// System's location table, i.e. their distance from the table's first Location.
//
// Hashes are taken as given: their low bits choose the bucket, bits 16-31 are kept in
// every stored header as a quick filter (and let the table grow without rehashing).

#include "base/DataAllocator.h"
#include "base/Object.h"

#include <cstddef>
#include <cstdint>

class Location;

namespace storage {

using handle_t = uint64_t;

// A record filed by linkLocationRecords: records form chains through next and are
// filed in the caller's table under their own number.
struct LocationRecord {
    LocationRecord* next;
    uint32_t number;
};

class DiscreteStorage : public base::Object {
public:
    // The handle operation below must not hide the reference count's release.
    using base::Object::release;

    explicit DiscreteStorage(base::DataAllocator* allocator);
    DiscreteStorage(const DiscreteStorage&) = delete;
    DiscreteStorage& operator=(const DiscreteStorage&) = delete;
    ~DiscreteStorage() override;

    // For every stored location index i, walks the chain that starts at table[i] and
    // files each record at table[record->number].
    virtual void linkLocationRecords(LocationRecord** table, handle_t handle) = 0;
    virtual std::size_t decodeLocations(Location** out, handle_t handle, Location* first) = 0;
    virtual handle_t encodeLocations(Location* const* locations, std::size_t count, uint32_t hash,
                                     Location* first) = 0;
    virtual bool equalLocations(Location* const* locations, std::size_t count, Location* first,
                                handle_t handle) = 0;
    virtual std::size_t decodeInts(int32_t* out, handle_t handle) = 0;
    virtual handle_t encodeInts(const int32_t* values, std::size_t count, uint32_t hash) = 0;
    virtual bool equalInts(const int32_t* values, std::size_t count, handle_t handle) = 0;
    // The stored values go, in order, to the positions below count whose mask bit is
    // set; the other positions get 0. Returns the number of stored values.
    virtual std::size_t decodeMaskedInts(int32_t* out, std::size_t count, handle_t handle,
                                         const uint32_t* mask) = 0;
    // Stores only the values whose bit is set in the mask.
    virtual handle_t encodeMaskedInts(const int32_t* values, const uint32_t* mask, std::size_t maskWords,
                                      uint32_t hash) = 0;
    virtual bool equalMaskedInts(const int32_t* values, handle_t handle, const uint32_t* mask,
                                 std::size_t maskWords) = 0;
    // Forgets every stored vector; their memory stays with the allocator.
    virtual void clear() = 0;
    // Vectors live as long as the storage: nothing to do.
    virtual void release(handle_t handle) = 0;
    virtual std::size_t count(handle_t handle) = 0;

protected:
    base::DataAllocator* allocator; // counted
};

} // namespace storage
