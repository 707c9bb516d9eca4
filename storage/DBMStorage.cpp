/*
 * Stores zones without duplicates. encode walks the bucket chain for the hash, skips nodes whose
 * stored hash bits differ, compares the live matrix with each remaining encoded zone, and then
 * either raises that node's reference count or encodes a new block and links it. Each node's info
 * word holds the hash bits in its top half and the count in its bottom half. A 373-slot cache,
 * indexed by handle modulo 373, keeps decoded matrices so that decode, relation and hull calls on
 * a recent zone skip decoding. release and clear drop slots before memory is freed. A null handle
 * stands for every zone of dimension one or less.
 */
#include "storage/DBMStorage.h"

#include "base/Exceptions.h"
#include "base/IntArrays.h"
#include "zones/Dbm.h"
#include "zones/DbmTransform.h"
#include "zones/EncodedZone.h"
#include "zones/Federation.h"

#include <cstring>
#include <vector>

namespace storage {

using dbm::RawBound;

namespace {

// Example: a new zone with hash 0x12345678 gets info 0x12340001, which is the top hash bits plus a
// count of 1.
constexpr uint32_t hashBits = 0xffff0000u;
constexpr uint32_t countBits = 0xffffu;

// Widened before multiplying so a large dimension cannot overflow 32 bits; dimension 5 gives 25
// entries.
std::size_t entries(uint32_t dim) { return static_cast<std::size_t>(dim) * dim; }

// An unshared matrix of the given dimension held by the reference; its contents are
// for the caller to write.
RawBound* writableOfDimension(dbm::DbmRef& zone, uint32_t dim)
{
    // The current block is reused only when it has the right size and no other reference shares
    // it; otherwise writing into it would change zones held elsewhere.
    if (!zone.isEmpty() && zone.dimension() == dim && zone.getBlock()->refCount == 1)
        return zone.makeWritable();
    // Otherwise a new zone of that dimension replaces the reference; the caller overwrites its
    // entries.
    dbm::DbmRef fresh = dbm::DbmRef::emptyZone(dim);
    fresh.setAllClocksNonNegative();
    fresh.makeWritable();
    zone = std::move(fresh);
    return zone.makeWritable();
}

} // namespace

// The scratch buffer starts with room for a 13 by 13 matrix, matching capacity's initial value.
DBMStorage::DBMStorage(base::DataAllocator* allocator, uint8_t shift, bool onInt16)
    : AbstractZoneStorage(allocator, shift), onInt16(onInt16),
      buffer(new RawBound[entries(initialBufferCapacity)])
{
}

void DBMStorage::setProperty(const char* key, const void* value)
{
    // A null value or any other key leaves the flag as it is; any nonzero byte turns exact
    // relations on.
    if (value != nullptr && std::strcmp(key, "base:EXACT_RELATION") == 0)
        exactRelation = *static_cast<const uint8_t*>(value) != 0;
}

const RawBound* DBMStorage::cachedMatrix(zone_handle_t handle) const
{
    const CacheSlot& slot = cache[slotOf(handle)];
    // Several handles share a slot, so the stored handle must match; a null handle never matches
    // because slots are only filled for real handles.
    return handle != nullptr && slot.handle == handle ? slot.matrix.get() : nullptr;
}

DBMStorage::CacheSlot& DBMStorage::reserveSlot(zone_handle_t handle, uint32_t dim)
{
    CacheSlot& slot = cache[slotOf(handle)];
    // room counts entries, so the slot is reused without allocating whenever dim * dim fits.
    if (slot.room < entries(dim)) {
        // Grows only with the dimension: once the search runs, the cache no longer allocates.
        std::unique_ptr<RawBound[]> grown(new RawBound[entries(dim)]);
        slot.matrix = std::move(grown);
        slot.room = entries(dim);
    }
    slot.handle = handle;
    slot.dim = dim;
    return slot;
}

void DBMStorage::putInCache(zone_handle_t handle, const RawBound* m, uint32_t dim)
{
    CacheSlot& slot = cache[slotOf(handle)];
    slot.handle = nullptr; // invalid until the copy is complete
    reserveSlot(handle, dim);
    base::copyInts(slot.matrix.get(), m, entries(dim));
}

RawBound* DBMStorage::bufferFor(uint32_t dim)
{
    // capacity counts dimensions, not entries. Growth adds two spare dimensions: with capacity 13,
    // dimension 14 allocates 16 * 16 = 256 entries and sets capacity to 16.
    if (capacity < dim) {
        std::unique_ptr<RawBound[]> grown(new RawBound[entries(dim + 2)]);
        buffer = std::move(grown);
        capacity = dim + 2;
    }
    return buffer.get();
}

const RawBound* DBMStorage::storedMatrix(zone_handle_t handle, uint32_t dim)
{
    // A decoded result lives in the shared buffer and is overwritten by the next bufferFor user,
    // so callers that keep it must copy it first.
    if (const RawBound* cached = cachedMatrix(handle))
        return cached;
    RawBound* m = bufferFor(dim);
    dbm::decodeZone(m, handle);
    return m;
}

bool DBMStorage::matches(const RawBound* m, uint32_t dim, zone_handle_t zone)
{
    return dbm::isEqualToEncoded(m, dim, zone);
}

uint32_t* DBMStorage::encodeNew(const RawBound* m, uint32_t dim)
{
    // The block starts with prefixWords words for the node; the returned handle points just past
    // them.
    const dbm::EncodingAllocator words{allocator, base::allocateEncodingWords};
    return dbm::encodeMinimalGraph(m, dim, false, onInt16, words, prefixWords) + prefixWords;
}

zone_handle_t DBMStorage::encode(const dbm::DbmRef& zone, uint32_t hash)
{
    const uint32_t dim = zone.dimension();
    // Zones of dimension 0 or 1 are not stored; the null handle stands for them, and decode and
    // dimension turn it back into dimension 1.
    if (dim <= 1)
        return nullptr;
    if (zone.isEmpty())
        throw Bug("DBMStorage: the empty zone has no encoding");
    const RawBound* m = zone.matrix();
    beginSearch();
    for (Node* node = bucketHead(hash); node != nullptr; node = node->next) {
        // Cheap filter before the full comparison: the stored top 16 hash bits must equal the
        // search hash's.
        if (((node->info ^ hash) & hashBits) != 0)
            continue;
        const zone_handle_t handle = handleOf(node);
        if (!matches(m, dim, handle))
            continue;
        // The found zone is cached because the caller is likely to ask about it next. A count that
        // reaches saturatedCount stays there, and release never frees such a zone.
        putInCache(handle, m, dim);
        if ((node->info & countBits) != saturatedCount)
            ++node->info;
        return handle;
    }
    uint32_t* encoded = encodeNew(m, dim);
    Node* node = nodeOf(encoded);
    node->info = (hash & hashBits) | 1u;
    // The block is not linked yet, so if caching fails it is freed (prefix plus encoded words) and
    // the error propagates; the table never holds a half-made entry.
    try {
        putInCache(encoded, m, dim);
    } catch (...) {
        allocator->deallocate(node, prefixWords + dbm::encodedSizeInWords(encoded));
        throw;
    }
    link(node, hash);
    return encoded;
}

void DBMStorage::release(zone_handle_t handle)
{
    if (handle == nullptr)
        return;
    Node* node = nodeOf(handle);
    const uint32_t references = node->info & countBits;
    // Saturated counts are no longer tracked, so the zone stays until clear.
    if (references == saturatedCount)
        return;
    if (references > 1) {
        --node->info;
        return;
    }
    // The slot is emptied before the memory is freed so that a later block at the same address
    // cannot hit a stale matrix.
    CacheSlot& slot = cache[slotOf(handle)];
    if (slot.handle == handle)
        slot.handle = nullptr;
    unlinkAndFree(handle);
}

void DBMStorage::clear()
{
    freeAll();
    // Every handle is gone after freeAll; the slots keep their matrix memory for reuse.
    for (CacheSlot& slot : cache)
        slot.handle = nullptr;
}

uint32_t DBMStorage::decode(dbm::DbmRef& zone, zone_handle_t handle)
{
    if (handle == nullptr) {
        // The null handle decodes to a 1 by 1 matrix whose only entry is the non-strict zero
        // bound.
        writableOfDimension(zone, 1)[0] = dbm::rawLessEqualZero;
        return 1;
    }
    const CacheSlot& slot = cache[slotOf(handle)];
    if (slot.handle == handle) {
        // A cache hit copies the slot into the zone without decoding.
        base::copyInts(writableOfDimension(zone, slot.dim), slot.matrix.get(), entries(slot.dim));
        return slot.dim;
    }
    const uint32_t dim = dbm::encodedDimension(handle);
    RawBound* m = writableOfDimension(zone, dim);
    dbm::decodeZone(m, handle);
    putInCache(handle, m, dim);
    return dim;
}

bool DBMStorage::hasNoPositiveLowerBound(zone_handle_t handle)
{
    if (handle == nullptr)
        return true;
    const CacheSlot& slot = cache[slotOf(handle)];
    if (slot.handle == handle)
        return dbm::hasNoPositiveLowerBound(slot.matrix.get(), slot.dim);
    // On a miss the answer comes from the encoded form without decoding it.
    return dbm::encodedHasNoPositiveLowerBound(handle);
}

uint32_t DBMStorage::dimension(zone_handle_t handle)
{
    return handle == nullptr ? 1 : dbm::encodedDimension(handle);
}

uint32_t DBMStorage::relation(const dbm::DbmRef& zone, zone_handle_t handle)
{
    // A null handle answers Equal in exact mode and Subset otherwise, whatever the zone.
    if (handle == nullptr)
        return exactRelation ? dbm::Equal : dbm::Subset;
    if (zone.isEmpty())
        return dbm::Subset; // the empty set lies in every zone
    const uint32_t dim = zone.dimension();
    const RawBound* m = zone.matrix();
    const CacheSlot& slot = cache[slotOf(handle)];
    if (slot.handle == handle) {
        if (slot.dim != dim)
            return dbm::Different;
        if (exactRelation)
            return dbm::relationDbm(m, slot.matrix.get(), dim);
        // Without exact relations only inclusion is tested, so the answer is Subset or Different.
        return dbm::isSubsetDbm(m, slot.matrix.get(), dim) ? dbm::Subset : dbm::Different;
    }
    if (!exactRelation)
        return dbm::relationWithEncoded(m, dim, handle, nullptr);
    RawBound* scratch = bufferFor(dim);
    // Reset so that a value left in the buffer by an earlier use is not taken as proof of a fresh
    // decode.
    scratch[0] = 0;
    const uint32_t result = dbm::relationWithEncoded(m, dim, handle, scratch);
    // The library decoded the stored zone to decide: keep it for the next question.
    if (scratch[0] == dbm::rawLessEqualZero)
        putInCache(handle, scratch, dim);
    return result;
}

uint32_t DBMStorage::relationStored(zone_handle_t a, zone_handle_t b)
{
    // Equal zones share one handle, so identical handles mean equal zones.
    if (a == b)
        return exactRelation ? dbm::Equal : dbm::Subset;
    const uint32_t dim = dimension(a);
    if (a == nullptr || b == nullptr || dimension(b) != dim)
        return dbm::Different;
    // Copied because storedMatrix may return the shared buffer, which exact mode passes to the
    // library again as scratch.
    std::vector<RawBound> first(entries(dim));
    base::copyInts(first.data(), storedMatrix(a, dim), entries(dim));
    return dbm::relationWithEncoded(first.data(), dim, b, exactRelation ? bufferFor(dim) : nullptr);
}

bool DBMStorage::mergeIfConvex(dbm::DbmRef& zone, zone_handle_t handle)
{
    if (handle == nullptr)
        return true;
    if (zone.isEmpty()) {
        decode(zone, handle);
        return true;
    }
    const uint32_t dim = zone.dimension();
    if (dimension(handle) != dim)
        return false;
    // Both are copied: the stored matrix may sit in the shared buffer, and the hull is built on a
    // copy so that zone stays unchanged when the union is not convex.
    std::vector<RawBound> stored(entries(dim));
    base::copyInts(stored.data(), storedMatrix(handle, dim), entries(dim));
    std::vector<RawBound> hull(zone.matrix(), zone.matrix() + entries(dim));
    dbm::convexHullDbm(hull.data(), stored.data(), dim);
    // The union is convex exactly when the hull adds no point outside both zones.
    dbm::DbmRef hullZone;
    hullZone.setMatrix(hull.data(), dim);
    // Example: for intervals [0,1] and [2,3] the hull is [0,3], and (1,2) remains after both
    // subtractions, so the answer is false.
    dbm::fed_t rest(hullZone);
    rest.subtractMatrix(zone.matrix());
    rest.subtractMatrix(stored.data());
    if (!rest.isEmpty())
        return false;
    zone = hullZone;
    return true;
}

void DBMStorage::convexHull(dbm::DbmRef& zone, zone_handle_t handle)
{
    if (handle == nullptr || zone.isEmpty())
        return;
    const uint32_t dim = zone.dimension();
    RawBound* m = zone.makeWritable();
    const CacheSlot& slot = cache[slotOf(handle)];
    // The cached matrix is used only when its dimension matches; otherwise the hull is taken
    // against the encoded zone with the buffer as scratch.
    if (slot.handle == handle && slot.dim == dim)
        dbm::convexHullDbm(m, slot.matrix.get(), dim);
    else
        dbm::hullWithEncoded(m, dim, handle, bufferFor(dim));
}

} // namespace storage
