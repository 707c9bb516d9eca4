/*
 * Tests the zone storages that makeZoneStorage builds for kinds 0 to 3. Each storage interns DBM
 * zones into one reference-counted node per distinct zone and hands out a handle for it. The
 * handle's info word keeps the encode count in its low 16 bits and the hash's high 16 bits above
 * them. The tests compare decode, relation, convex hull and merge on stored zones with the same
 * operations on plain matrices. Helpers build random closed zones, wrap and unwrap DbmRef, hash
 * matrix bytes with MurmurHash, and map a handle to its decoded-matrix cache slot. StoredPairs
 * brings each stored zone into or out of that cache before the operation under test runs.
 */
#include "storage/DBMStorage.h"
#include "storage/MinDBMStorage.h"
#include "storage/StorageFactory.h"

#include "base/MurmurHash.h"
#include "zones/Dbm.h"
#include "zones/DbmTransform.h"
#include "zones/EncodedZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

using namespace storage;
using dbm::RawBound;

namespace {

using Matrix = std::vector<RawBound>;

// A random closed non-empty zone; scale widens the constants beyond 16 bits.
Matrix randomZone(std::mt19937& rng, uint32_t dim, int32_t scale = 1)
{
    Matrix m(static_cast<std::size_t>(dim) * dim);
    // The loop retries from the unconstrained zone until every constraint succeeds, because
    // constrainDbm returns false when a constraint would leave the zone empty.
    for (;;) {
        dbm::initDbm(m.data(), dim);
        bool ok = true;
        // Between 0 and 2 * dim constraints are added; a one-clock zone gets none and stays the
        // reference clock alone.
        const uint32_t constraints = dim < 2 ? 0 : rng() % (2 * dim + 1);
        for (uint32_t c = 0; c < constraints && ok; ++c) {
            const uint32_t i = rng() % dim;
            const uint32_t j = rng() % dim;
            if (i == j)
                continue;
            // value starts in 0..40. In row 0 it becomes a lower bound between -20 and 0, in
            // column 0 it stays an upper bound up to 40, and between two clocks it becomes a
            // difference in -20..20. A scale of 2000 turns 40 into 80000, which no longer fits 16
            // bits.
            int32_t value = static_cast<int32_t>(rng() % 41);
            if (i == 0)
                value = -value / 2;
            else if (j != 0)
                value -= 20;
            ok = dbm::constrainDbm(m.data(), dim, i, j, dbm::rawBound(value * scale, (rng() & 1) != 0));
        }
        if (ok)
            return m;
    }
}

dbm::DbmRef refOf(const Matrix& m, uint32_t dim)
{
    dbm::DbmRef ref = dbm::DbmRef::emptyZone(dim);
    // Loads m into a fresh reference of the right dimension, so each encode sees an unshared
    // block.
    ref.setMatrix(m.data(), dim);
    return ref;
}

Matrix matrixOf(const dbm::DbmRef& ref)
{
    const std::size_t n = static_cast<std::size_t>(ref.dimension()) * ref.dimension();
    return Matrix(ref.matrix(), ref.matrix() + n);
}

uint32_t hashOf(const Matrix& m)
{
    // Only the low 32 bits of the 64-bit hash are kept, with seed 0, so equal matrices always give
    // equal hashes.
    return static_cast<uint32_t>(base::murmurHash64A(m.data(), m.size() * sizeof(RawBound), 0));
}

std::size_t slotOf(zone_handle_t handle)
{
    // StoredPairs relies on handles with equal remainders competing for one cache slot.
    return reinterpret_cast<uintptr_t>(handle) % DBMStorage::cacheSlots;
}

struct Fixture {
    // The allocator is declared first so that it exists before the storage built from it.
    base::ObjectRef<base::DataAllocator> allocator{new base::DataAllocator};
    base::ObjectRef<ZoneStorage> storage;
    explicit Fixture(int32_t kind, uint8_t shift = 0) : storage(makeZoneStorage(allocator.get(), shift, kind)) {}
    // The downcast reaches the inspection members (stored count, cache, masks) that ZoneStorage
    // does not declare.
    DBMStorage& zones() { return static_cast<DBMStorage&>(*storage); }
};

// The four kinds are the four storages that the factory test names.
const int32_t zoneKinds[] = {0, 1, 2, 3};

TEST(ZoneStorage, KeepsOneCountedNodePerDistinctZoneAndFreesItAtZero)
{
    for (int32_t kind : zoneKinds) {
        SCOPED_TRACE(zoneStorageName(kind));
        Fixture f(kind);
        std::mt19937 rng(1234 + kind);
        // Maps each distinct matrix to the handle first returned for it and to the number of times
        // it was encoded.
        std::map<Matrix, std::pair<zone_handle_t, uint32_t>> seen; // handle and encodes
        std::vector<zone_handle_t> held;
        for (uint32_t i = 0; i < 400; ++i) {
            const uint32_t dim = 1 + i % 20;
            const Matrix m = randomZone(rng, dim, i % 7 == 0 ? 2000 : 1);
            // Each zone is encoded one to three times (i % 3 + 1), so every count check sees at
            // least one repeat.
            for (uint32_t copies = 0; copies <= i % 3; ++copies) {
                const zone_handle_t handle = f.storage->encode(refOf(m, dim), hashOf(m));
                held.push_back(handle);
                auto [entry, fresh] = seen.try_emplace(m, handle, 0);
                // An equal matrix must always return the same handle, even when it is encoded
                // again later.
                EXPECT_EQ(entry->second.first, handle);
                ++entry->second.second;
                if (dim == 1) {
                    // A one-clock zone is never stored; its handle is null and the count checks
                    // are skipped.
                    EXPECT_EQ(handle, nullptr);
                    continue;
                }
                // For example, the second encode of a zone whose hash is 0xabcd1234 gives an info
                // word of 0xabcd0002.
                EXPECT_EQ(AbstractZoneStorage::infoOf(handle) & 0xffffu, entry->second.second);
                EXPECT_EQ(AbstractZoneStorage::infoOf(handle) >> 16, hashOf(m) >> 16);
                EXPECT_EQ(dbm::encodedDimension(handle), dim);
                // Bit 16 of the first encoded word tells whether the zone was stored in the 16-bit
                // form.
                const bool bits16 = ((handle[0] >> 16) & 1) != 0;
                if ((kind == 0 || kind == 2) && dim >= 3) { // smaller zones take the library's short form
                    EXPECT_FALSE(bits16);
                }
                if (kind == 1 && dim >= 3) {
                    EXPECT_EQ(bits16, dbm::boundMagnitudeBits(m.data(), dim) <= 32765);
                }
            }
        }
        std::size_t distinct = 0;
        for (const auto& [m, entry] : seen)
            distinct += entry.first != nullptr;
        // The stored count must equal the distinct zones that got a non-null handle, because
        // repeated encodes share one node.
        EXPECT_EQ(f.zones().storedCount(), distinct);
        // Decoding gives the zone back, into a fresh reference and one shared with another holder.
        for (const auto& [m, entry] : seen) {
            const uint32_t dim = f.storage->dimension(entry.first);
            dbm::DbmRef fresh;
            EXPECT_EQ(f.storage->decode(fresh, entry.first), dim);
            EXPECT_EQ(matrixOf(fresh), m);
            dbm::DbmRef other = refOf(randomZone(rng, dim), dim);
            dbm::DbmRef shared = other;
            const Matrix before = matrixOf(other);
            f.storage->decode(shared, entry.first);
            EXPECT_EQ(matrixOf(shared), m);
            EXPECT_EQ(matrixOf(other), before);
            // Decoding into a shared reference writes into a new block of its own, so the other
            // holder keeps its matrix and the new block's count is 1.
            EXPECT_EQ(shared.getBlock()->refCount, 1);
        }
        // One release per encode balances the counts, so every node is freed and its cache entry
        // is dropped.
        for (zone_handle_t handle : held)
            f.storage->release(handle);
        EXPECT_EQ(f.zones().storedCount(), 0u);
        for (const auto& [m, entry] : seen)
            EXPECT_EQ(f.zones().cachedMatrix(entry.first), nullptr);
    }
}

// The storages give back blocks by the size that the encoder asked for.
TEST(ZoneStorage, EncodedSizeMatchesTheBlockTheEncoderAsks)
{
    // Each request gets words + 1 zeroed words, with the requested size written just past the end.
    // The block is reused per thread, so each encode overwrites the previous one.
    const dbm::EncodingAllocator counting{nullptr, [](std::size_t words, void*) -> uint32_t* {
                                              static thread_local std::vector<uint32_t> block;
                                              block.assign(words + 1, 0);
                                              block[words] = static_cast<uint32_t>(words);
                                              return block.data();
                                          }};
    std::mt19937 rng(77);
    for (uint32_t i = 0; i < 300; ++i) {
        const uint32_t dim = 1 + i % 20;
        const Matrix m = randomZone(rng, dim, i % 5 == 0 ? 3000 : 1);
        for (int variant = 0; variant < 4; ++variant) {
            // The four variants cover every combination of the two boolean flags, and prefixWords
            // words are reserved ahead of the encoded zone.
            uint32_t* block = dbm::encodeMinimalGraph(m.data(), dim, variant >= 2, variant % 2 == 1, counting,
                                                      AbstractZoneStorage::prefixWords);
            const std::size_t asked = AbstractZoneStorage::prefixWords +
                                      dbm::encodedSizeInWords(block + AbstractZoneStorage::prefixWords);
            // The size sentinel sits exactly at prefix plus encoded size only when
            // encodedSizeInWords reports the size the encoder asked for.
            EXPECT_EQ(block[asked], asked) << "dimension " << dim << " variant " << variant;
        }
    }
}

TEST(ZoneStorage, ReferenceCountSaturatesAndIsThenNeverReleased)
{
    Fixture f(3);
    std::mt19937 rng(5);
    const Matrix m = randomZone(rng, 4);
    zone_handle_t handle = nullptr;
    // 0xffff + 5 encodes push the 16-bit count past its maximum, and the count must stop at 0xffff
    // instead of wrapping.
    for (uint32_t i = 0; i < 0xffffu + 5; ++i)
        handle = f.storage->encode(refOf(m, 4), hashOf(m));
    EXPECT_EQ(AbstractZoneStorage::infoOf(handle) & 0xffffu, 0xffffu);
    // Once saturated, the count is never decreased, so even 0x20000 releases keep the node stored
    // and decodable.
    for (uint32_t i = 0; i < 0x20000u; ++i)
        f.storage->release(handle);
    EXPECT_EQ(f.zones().storedCount(), 1u);
    dbm::DbmRef decoded;
    f.storage->decode(decoded, handle);
    EXPECT_EQ(matrixOf(decoded), m);
}

TEST(ZoneStorage, EncodingTwiceCountsTwoAndReleasingTwiceFrees)
{
    for (int32_t kind : zoneKinds) {
        SCOPED_TRACE(zoneStorageName(kind));
        Fixture f(kind);
        std::mt19937 rng(9);
        const Matrix m = randomZone(rng, 6);
        const zone_handle_t a = f.storage->encode(refOf(m, 6), 17);
        const zone_handle_t b = f.storage->encode(refOf(m, 6), 17);
        EXPECT_EQ(a, b);
        // Hash 17 has no bits above 16, so the info word holds only the count: 2.
        EXPECT_EQ(AbstractZoneStorage::infoOf(a), 2u);
        f.storage->release(a);
        EXPECT_EQ(f.zones().storedCount(), 1u);
        // After the first release the node and its cached matrix remain, because one encode is
        // still outstanding.
        EXPECT_NE(f.zones().cachedMatrix(a), nullptr);
        f.storage->release(b);
        EXPECT_EQ(f.zones().storedCount(), 0u);
        EXPECT_EQ(f.zones().cachedMatrix(a), nullptr);
    }
}

// Zones that share one hash are compared one by one and stay apart; a new zone is
// encoded after comparisons that found no equal one.
TEST(ZoneStorage, ZonesOfOneHashStayApart)
{
    for (int32_t kind : zoneKinds) {
        SCOPED_TRACE(zoneStorageName(kind));
        Fixture f(kind);
        std::mt19937 rng(21);
        std::map<Matrix, zone_handle_t> stored;
        for (int i = 0; i < 60; ++i) {
            const Matrix m = randomZone(rng, 3 + i % 5);
            // Every zone gets the same hash, so they all land in one chain and only full
            // comparison can tell them apart.
            const zone_handle_t handle = f.storage->encode(refOf(m, 3 + i % 5), 0x5a5a0000u);
            const auto [entry, fresh] = stored.emplace(m, handle);
            EXPECT_EQ(entry->second, handle);
        }
        EXPECT_EQ(f.zones().storedCount(), stored.size());
        for (const auto& [m, handle] : stored) {
            dbm::DbmRef decoded;
            f.storage->decode(decoded, handle);
            EXPECT_EQ(matrixOf(decoded), m);
        }
        // Clearing forgets every zone and the cache; the storage stays usable.
        f.storage->clear();
        EXPECT_EQ(f.zones().storedCount(), 0u);
        for (const auto& [m, handle] : stored)
            EXPECT_EQ(f.zones().cachedMatrix(handle), nullptr);
        const Matrix again = stored.begin()->first;
        // The dimension is recovered from the matrix size, for example sqrt(49) = 7.
        const uint32_t dim = static_cast<uint32_t>(std::lround(std::sqrt(again.size())));
        const zone_handle_t handle = f.storage->encode(refOf(again, dim), 1);
        dbm::DbmRef decoded;
        f.storage->decode(decoded, handle);
        EXPECT_EQ(matrixOf(decoded), again);
        EXPECT_EQ(f.zones().storedCount(), 1u);
    }
}

TEST(ZoneStorage, ZoneOverTheReferenceClockAloneIsHandleZero)
{
    for (int32_t kind : zoneKinds) {
        Fixture f(kind);
        const Matrix unit = {dbm::rawLessEqualZero};
        // The reference clock alone is never stored, whatever hash is passed.
        EXPECT_EQ(f.storage->encode(refOf(unit, 1), 3), nullptr);
        EXPECT_EQ(f.zones().storedCount(), 0u);
        dbm::DbmRef zone = dbm::DbmRef::emptyZone(5);
        // Decoding the null handle gives back the one-clock unit zone even into a reference of
        // dimension 5, and the result has a block of its own.
        EXPECT_EQ(f.storage->decode(zone, nullptr), 1u);
        EXPECT_EQ(matrixOf(zone), unit);
        EXPECT_EQ(zone.getBlock()->refCount, 1);
        EXPECT_EQ(f.storage->dimension(nullptr), 1u);
        EXPECT_TRUE(f.storage->hasNoPositiveLowerBound(nullptr));
        EXPECT_EQ(f.storage->relation(refOf(unit, 1), nullptr), 3u);
        const uint8_t off = 0;
        f.storage->setProperty("base:EXACT_RELATION", &off);
        EXPECT_FALSE(f.storage->isExactRelation());
        // With exact relations switched off, the same comparison answers 2 instead of 3.
        EXPECT_EQ(f.storage->relation(refOf(unit, 1), nullptr), 2u);
    }
}

// A live zone and a stored one in every relation: equal, contained, containing, apart.
struct Pair {
    uint32_t dim;
    Matrix live;
    Matrix stored;
};

// Builds pairs cycling through four cases: i % 4 == 0 keeps them equal, 1 intersects with a random
// zone, 2 takes their hull, and 3 replaces the live zone with an unrelated one. Dimensions run
// from 2 to 20.
std::vector<Pair> relatedPairs(std::mt19937& rng, std::size_t count)
{
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t dim = 2 + i % 19;
        const Matrix stored = randomZone(rng, dim);
        Matrix live = stored;
        const Matrix other = randomZone(rng, dim);
        switch (i % 4) {
        case 1:
            if (!dbm::intersectDbm(live.data(), other.data(), dim))
                live = stored;
            break;
        case 2:
            dbm::convexHullDbm(live.data(), other.data(), dim);
            break;
        case 3:
            live = other;
            break;
        default:
            break;
        }
        pairs.push_back({dim, live, stored});
    }
    return pairs;
}

enum class Route { CacheHit, Evicted };

// Stored zones of the pairs, and the way to bring each one into or out of the cache.
struct StoredPairs {
    Fixture& f;
    const std::vector<Pair>& pairs;
    std::vector<zone_handle_t> handles;
    // Groups pair indexes by the cache slot of their handle, so the eviction route can find
    // another zone in the same slot.
    std::map<std::size_t, std::vector<std::size_t>> bySlot;

    StoredPairs(Fixture& f, const std::vector<Pair>& pairs) : f(f), pairs(pairs)
    {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            handles.push_back(f.storage->encode(refOf(pairs[i].stored, pairs[i].dim), hashOf(pairs[i].stored)));
            bySlot[slotOf(handles[i])].push_back(i);
        }
    }

    // False when the route cannot be taken for this pair (no other zone shares its slot).
    bool take(std::size_t i, Route route)
    {
        const Pair& p = pairs[i];
        if (route == Route::CacheHit) {
            f.storage->encode(refOf(p.stored, p.dim), hashOf(p.stored)); // refreshes the slot
            // This release undoes the extra encode above, so the node's count is unchanged and
            // only the cache is affected.
            f.storage->release(handles[i]);
            return f.zones().cachedMatrix(handles[i]) != nullptr;
        }
        const std::vector<std::size_t>& mates = bySlot[slotOf(handles[i])];
        // Takes the first pair in the slot unless that is i, in which case it takes the last; with
        // a single member, mate is i itself.
        const std::size_t mate = mates[0] != i ? mates[0] : mates.back();
        // Equal zones share one node and one handle, so decoding the mate would not evict
        // anything.
        if (mate == i || handles[mate] == handles[i])
            return false;
        dbm::DbmRef scratch;
        f.storage->decode(scratch, handles[mate]); // the slot now holds the other zone
        return f.zones().cachedMatrix(handles[i]) == nullptr;
    }
};

TEST(ZoneStorage, RelationAgreesWithTheMatrixRelationOnEveryRoute)
{
    for (int32_t kind : zoneKinds) {
        for (bool exact : {true, false}) {
            for (Route route : {Route::CacheHit, Route::Evicted}) {
                SCOPED_TRACE(testing::Message() << zoneStorageName(kind) << (exact ? " exact" : " inclusion only")
                                                << (route == Route::CacheHit ? " cached" : " evicted"));
                Fixture f(kind);
                const uint8_t flag = exact ? 1 : 0;
                f.storage->setProperty("base:EXACT_RELATION", &flag);
                std::mt19937 rng(4321 + kind);
                const std::vector<Pair> pairs = relatedPairs(rng, 600);
                StoredPairs stored(f, pairs);
                // Tallies each full relation value, from 0 to 3, so the test can check that the
                // generator reaches all four.
                std::size_t related[4] = {};
                for (std::size_t i = 0; i < pairs.size(); ++i) {
                    const Pair& p = pairs[i];
                    if (!stored.take(i, route))
                        continue;
                    const uint32_t full = dbm::relationDbm(p.live.data(), p.stored.data(), p.dim);
                    // With exact relations off, only the Subset bit of the matrix relation is
                    // expected.
                    const uint32_t expected = exact ? full : (full & dbm::Subset);
                    EXPECT_EQ(f.storage->relation(refOf(p.live, p.dim), stored.handles[i]), expected) << "pair " << i;
                    // Whatever the relation left in the cache is the stored zone.
                    if (const RawBound* cached = f.zones().cachedMatrix(stored.handles[i])) {
                        EXPECT_EQ(Matrix(cached, cached + p.stored.size()), p.stored);
                    }
                    ++related[full];
                }
                for (std::size_t r = 0; r < 4; ++r)
                    EXPECT_GT(related[r], 10u) << "relation " << r;
                // After 600 pairs of up to 20 clocks, bufferCapacity must still be at most 22.
                EXPECT_LE(f.zones().bufferCapacity(), 22u);
            }
        }
    }
}

TEST(ZoneStorage, ConvexHullWidensTheLiveZoneAsTheMatrixHullDoes)
{
    for (int32_t kind : zoneKinds) {
        for (Route route : {Route::CacheHit, Route::Evicted}) {
            SCOPED_TRACE(testing::Message() << zoneStorageName(kind)
                                            << (route == Route::CacheHit ? " cached" : " evicted"));
            Fixture f(kind);
            std::mt19937 rng(99 + kind);
            const std::vector<Pair> pairs = relatedPairs(rng, 500);
            StoredPairs stored(f, pairs);
            std::size_t checked = 0;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                const Pair& p = pairs[i];
                if (!stored.take(i, route))
                    continue;
                Matrix expected = p.live;
                dbm::convexHullDbm(expected.data(), p.stored.data(), p.dim);
                dbm::DbmRef live = refOf(p.live, p.dim);
                // otherHolder shares the live block, so the hull must write into a block of its
                // own and leave otherHolder unchanged.
                const dbm::DbmRef otherHolder = live;
                f.storage->convexHull(live, stored.handles[i]);
                EXPECT_EQ(matrixOf(live), expected) << "pair " << i;
                EXPECT_EQ(matrixOf(otherHolder), p.live);
                ++checked;
            }
            // At least 100 of the 500 pairs must have been able to take the route, so the check is
            // not vacuous.
            EXPECT_GT(checked, 100u);
        }
    }
}

TEST(ZoneStorage, TableGrowsAndKeepsFindingEveryZone)
{
    Fixture f(1, 10); // doubles once it holds more than 0xffff >> 10 zones
    std::mt19937 rng(3);
    std::vector<std::pair<Matrix, zone_handle_t>> zones;
    std::map<Matrix, zone_handle_t> distinct;
    for (uint32_t i = 0; i < 600; ++i) {
        const Matrix m = randomZone(rng, 2 + i % 9);
        const zone_handle_t handle = f.storage->encode(refOf(m, 2 + i % 9), hashOf(m));
        zones.emplace_back(m, handle);
        distinct.emplace(m, handle);
    }
    // A bucket mask above 0xffff shows that the table grew while the zones were being added.
    EXPECT_GT(f.zones().bucketMask(), 0xffffu);
    EXPECT_EQ(f.zones().storedCount(), distinct.size());
    for (const auto& [m, handle] : zones) {
        // Re-encoding must find the same node after the growth; two releases then cancel this
        // encode and the one from the first loop.
        EXPECT_EQ(f.storage->encode(refOf(m, f.storage->dimension(handle)), hashOf(m)), handle);
        f.storage->release(handle);
        f.storage->release(handle);
    }
    EXPECT_EQ(f.zones().storedCount(), 0u);
}

TEST(ZoneStorage, StoredZonesAnswerTheOperationsTheStoreDoesNotCall)
{
    for (int32_t kind : zoneKinds) {
        SCOPED_TRACE(zoneStorageName(kind));
        Fixture f(kind);
        std::mt19937 rng(11);
        const std::vector<Pair> pairs = relatedPairs(rng, 80);
        for (const Pair& p : pairs) {
            const zone_handle_t live = f.storage->encode(refOf(p.live, p.dim), hashOf(p.live));
            const zone_handle_t stored = f.storage->encode(refOf(p.stored, p.dim), hashOf(p.stored));
            // Comparing two stored handles must give the same relation as the two matrices.
            EXPECT_EQ(f.storage->relationStored(live, stored), dbm::relationDbm(p.live.data(), p.stored.data(), p.dim));
            EXPECT_EQ(f.storage->hasNoPositiveLowerBound(stored), dbm::hasNoPositiveLowerBound(p.stored.data(), p.dim));
            EXPECT_EQ(f.storage->dimension(stored), p.dim);
        }
        // Two unit boxes side by side merge into one; boxes apart do not.
        auto box = [](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
            Matrix m(9);
            dbm::initDbm(m.data(), 3);
            dbm::constrainDbm(m.data(), 3, 1, 0, dbm::rawBound(x1, false));
            dbm::constrainDbm(m.data(), 3, 0, 1, dbm::rawBound(-x0, false));
            dbm::constrainDbm(m.data(), 3, 2, 0, dbm::rawBound(y1, false));
            dbm::constrainDbm(m.data(), 3, 0, 2, dbm::rawBound(-y0, false));
            return m;
        };
        const Matrix right = box(1, 2, 0, 1);
        const zone_handle_t rightHandle = f.storage->encode(refOf(right, 3), hashOf(right));
        dbm::DbmRef zone = refOf(box(0, 1, 0, 1), 3);
        // x in [0, 1] and x in [1, 2] over the same y range join into the convex box with x in [0,
        // 2].
        EXPECT_TRUE(f.storage->mergeIfConvex(zone, rightHandle));
        EXPECT_EQ(matrixOf(zone), box(0, 2, 0, 1));
        dbm::DbmRef apart = refOf(box(0, 1, 2, 3), 3);
        // The boxes with y in [2, 3] and y in [0, 1] leave a gap, so no merge happens and the zone
        // stays as it was.
        EXPECT_FALSE(f.storage->mergeIfConvex(apart, rightHandle));
        EXPECT_EQ(matrixOf(apart), box(0, 1, 2, 3));
    }
}

TEST(StorageFactory, ChoosesZoneStorageByKind)
{
    struct Row {
        int32_t kind;
        bool minimal;
        bool onInt16;
        const char* name;
    };
    const Row rows[] = {
        {0, false, false, "DBM copy without diagonal"},
        {1, false, true, "DBM copy on int16 without diagonal"},
        {2, true, false, "DBM minimal graph reduction"},
        {3, true, true, "DBM minimal graph reduction on int16"},
        {7, false, true, "DBM copy on int16 without diagonal"},
    };
    for (const Row& row : rows) {
        Fixture f(row.kind);
        // The minimal-graph kinds build MinDBMStorage and the copying kinds do not, and every kind
        // starts with exact relations on.
        EXPECT_EQ(dynamic_cast<MinDBMStorage*>(f.storage.get()) != nullptr, row.minimal);
        EXPECT_EQ(f.zones().isOnInt16(), row.onInt16);
        EXPECT_TRUE(f.storage->isExactRelation());
        EXPECT_STREQ(zoneStorageName(row.kind), row.name);
    }
}

} // namespace
