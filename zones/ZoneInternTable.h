#pragma once
// The zone intern table: equal zones can share one read-only block. Chains are doubly
// linked through the blocks' own header fields (zones/DbmBlock.h), so a block leaves
// the table in constant time when its last holder goes or before it is changed.
//
// An interned block sits in the chain of bucket hash & mask, its info word carrying
// bits 15-30 of the hash and bit 31. Because the table never has fewer than 32768
// buckets, every bit that growth adds to the mask is one that the info word keeps, and
// a rehash places each block without reading its matrix.
//
// The process-wide table is constant-initialised and never destroyed (as the block
// pool); its bucket array is allocated by the first insertion.

#include "zones/DbmBlock.h"

#include <cstdint>

namespace dbm {

class ZoneInternTable {
public:
    static constexpr uint32_t initialMask = 0x7fff;
    // Growth stops once the mask has passed this value (at 67108864 buckets); chains
    // get longer from then on.
    static constexpr uint32_t lastGrowableMask = 0x3fffffe;

    constexpr ZoneInternTable() = default;
    ZoneInternTable(const ZoneInternTable&) = delete;
    ZoneInternTable& operator=(const ZoneInternTable&) = delete;
    // Frees the bucket array; the blocks belong to their holders.
    ~ZoneInternTable();

    // The block that holds the zone of `block` in the table: an interned block of the
    // same dimension and entries (hash is the zone's 32-bit hash), or, when there is
    // none, `block` itself, which is then interned: its info word gets the hash bits
    // and bit 31 and it is pushed at the head of its chain. The table doubles when it
    // holds more blocks than its mask. Neither count is changed. Throws std::bad_alloc;
    // a failed growth leaves the block interned and the table consistent.
    DbmBlock* intern(DbmBlock* block, uint32_t hash);

    // Unlinks an interned block from its chain and clears its bit 31.
    void remove(DbmBlock* block) noexcept;

    uint64_t size() const { return count; }
    uint32_t mask() const { return bucketMask; }
    bool isGrowable() const { return growable; }
    DbmBlock* bucket(uint32_t index) const { return buckets != nullptr ? buckets[index] : nullptr; }

    static ZoneInternTable& processTable();

private:
    uint64_t count = 0;
    uint32_t bucketMask = initialMask;
    uint32_t shift = 0;
    bool growable = true;
    DbmBlock** buckets = nullptr;
};

} // namespace dbm
