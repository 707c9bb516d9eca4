#pragma once
// Zones stored as full copies without the diagonal (16-bit bounds when wanted and every
// finite bound fits), with a cache of 373 decoded zones indexed by handle modulo 373:
// the zones a search relates most often are the stored zones of the discrete state it
// is checking, and the cache spares decoding them again and again.

#include "storage/AbstractZoneStorage.h"

#include <array>
#include <memory>

namespace storage {

class DBMStorage : public AbstractZoneStorage {
public:
    static constexpr std::size_t cacheSlots = 373;
    static constexpr uint32_t initialBufferCapacity = 13;

    DBMStorage(base::DataAllocator* allocator, uint8_t shift, bool onInt16);

    // "base:EXACT_RELATION" takes a pointer to a byte, the exact-relation flag.
    void setProperty(const char* key, const void* value) override;
    uint32_t decode(dbm::DbmRef& zone, zone_handle_t handle) override;
    bool hasNoPositiveLowerBound(zone_handle_t handle) override;
    zone_handle_t encode(const dbm::DbmRef& zone, uint32_t hash) override;
    void release(zone_handle_t handle) override;
    void clear() override;
    uint32_t relation(const dbm::DbmRef& zone, zone_handle_t handle) override;
    uint32_t relationStored(zone_handle_t a, zone_handle_t b) override;
    bool mergeIfConvex(dbm::DbmRef& zone, zone_handle_t handle) override;
    bool isExactRelation() override { return exactRelation; }
    void convexHull(dbm::DbmRef& zone, zone_handle_t handle) override;
    uint32_t dimension(zone_handle_t handle) override;

    bool isOnInt16() const { return onInt16; }
    // The cached matrix of the handle, or null when its slot holds another zone.
    const dbm::RawBound* cachedMatrix(zone_handle_t handle) const;
    uint32_t bufferCapacity() const { return capacity; }

protected:
    // Whether the stored zone equals the live matrix, compared without decoding.
    virtual bool matches(const dbm::RawBound* m, uint32_t dim, zone_handle_t zone);
    // The encoded zone at word prefixWords of a new allocator block.
    virtual uint32_t* encodeNew(const dbm::RawBound* m, uint32_t dim);
    // Called once before the matches of one encode.
    virtual void beginSearch() {}

    const bool onInt16;

private:
    struct CacheSlot {
        zone_handle_t handle = nullptr;
        uint32_t dim = 0;
        std::size_t room = 0;
        std::unique_ptr<dbm::RawBound[]> matrix;
    };

    static std::size_t slotOf(zone_handle_t handle)
    {
        return static_cast<std::size_t>(reinterpret_cast<uintptr_t>(handle) % cacheSlots);
    }
    // Room for a matrix of dimension dim in the slot; its contents are then unset.
    CacheSlot& reserveSlot(zone_handle_t handle, uint32_t dim);
    void putInCache(zone_handle_t handle, const dbm::RawBound* m, uint32_t dim);
    // The buffer holds at least dim * dim entries.
    dbm::RawBound* bufferFor(uint32_t dim);
    // The stored zone as a matrix: cached, or decoded into the buffer.
    const dbm::RawBound* storedMatrix(zone_handle_t handle, uint32_t dim);

    bool exactRelation = true;
    uint32_t capacity = initialBufferCapacity;
    std::unique_ptr<dbm::RawBound[]> buffer;
    std::array<CacheSlot, cacheSlots> cache;
};

} // namespace storage
