#pragma once
// The table of stored zones. Every zone is one allocator block:
//   chain link (pointer), back link (the pointer that points at this node, so that it
//   unlinks in constant time)
//   info: bits 16-31 bits 16-31 of the zone's hash, bits 0-15 the reference count
//         (0xffff saturated: never released)
//   the encoded zone, whose address is the handle.
// The bucket is hash & mask; the table doubles while its mask is below 0x3ffffff.

#include "base/DataAllocator.h"
#include "storage/ZoneStorage.h"

#include <cstddef>
#include <cstdint>

namespace storage {

class AbstractZoneStorage : public ZoneStorage {
public:
    static constexpr uint32_t initialMask = 0xffff;
    static constexpr uint32_t largestMask = 0x3ffffff;
    static constexpr uint32_t saturatedCount = 0xffff;
    // Words of the node in front of the encoded zone.
    static constexpr std::size_t prefixWords = 5;

    AbstractZoneStorage(base::DataAllocator* allocator, uint8_t shift);
    AbstractZoneStorage(const AbstractZoneStorage&) = delete;
    AbstractZoneStorage& operator=(const AbstractZoneStorage&) = delete;
    ~AbstractZoneStorage() override;

    uint64_t storedCount() const { return stored; }
    uint32_t bucketMask() const { return mask; }
    // The info word of a stored zone.
    static uint32_t infoOf(zone_handle_t handle) { return handle[-1]; }

protected:
    struct Node {
        Node* next;
        Node** previousLink;
        uint32_t info;
    };

    static Node* nodeOf(zone_handle_t handle)
    {
        return reinterpret_cast<Node*>(const_cast<uint32_t*>(handle) - prefixWords);
    }
    static zone_handle_t handleOf(Node* node) { return reinterpret_cast<const uint32_t*>(node) + prefixWords; }

    Node* bucketHead(uint32_t hash) const { return buckets[hash & mask]; }
    // Links a complete node at the front of its bucket and counts it.
    void link(Node* node, uint32_t hash);
    // Unlinks, uncounts and frees the node of the handle.
    void unlinkAndFree(zone_handle_t handle);
    // Frees every node and empties the table.
    void freeAll();

    base::DataAllocator* allocator; // counted

private:
    void growIfNeeded();

    uint64_t stored = 0;
    uint32_t mask = initialMask;
    uint32_t shift;
    bool growable = true;
    Node** buckets;
};

} // namespace storage
