// State storage on the search's hot path: hash-consed integer vectors, zone encoding,
// the relation of a live zone with a stored one (from the decode cache, decoding, and
// inclusion only without decoding) and the inclusion check of the stored-state set.
// Zones are "typical" reachable zones: all clocks start at 0, time passes, upper bounds
// and resets follow, so clocks keep fixed differences as in real models.

#include "base/MurmurHash.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/AbstractZoneStorage.h"
#include "storage/CSS.h"
#include "storage/StorageFactory.h"
#include "zones/DbmRef.h"
#include "zones/EncodedZone.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace storage;

namespace {

uint32_t hashOf(const void* data, std::size_t bytes)
{
    return static_cast<uint32_t>(base::murmurHash64A(data, bytes, 0));
}

std::vector<dbm::DbmRef> typicalZones(uint32_t dim, std::size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<dbm::DbmRef> zones;
    while (zones.size() < count) {
        dbm::DbmRef zone = dbm::DbmRef::emptyZone(dim);
        zone.setAllClocksZero();
        bool ok = true;
        for (int step = 0; step < 4 && ok && dim > 1; ++step) {
            zone.delay();
            const uint32_t k = 1 + rng() % (dim - 1);
            ok = zone.constrain(k, 0, dbm::rawBound(static_cast<int32_t>(5 + rng() % 40), false));
            if (ok)
                zone.resetClock(1 + rng() % (dim - 1), 0);
        }
        if (ok) {
            zone.delay();
            zones.push_back(zone);
        }
    }
    return zones;
}

uint32_t zoneHash(const dbm::DbmRef& zone)
{
    return hashOf(zone.matrix(), sizeof(dbm::RawBound) * zone.dimension() * zone.dimension());
}

// 1024 distinct vectors of n small values, encoded again and again (found after the
// first round, as a search finds most discrete parts already stored).
void encodeInts(benchmark::State& state, int32_t kind)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    base::ObjectRef<base::DataAllocator> allocator(new base::DataAllocator);
    base::ObjectRef<DiscreteStorage> storage(makeDiscreteStorage(allocator.get(), 0, kind));
    std::mt19937 rng(n);
    std::vector<std::vector<int32_t>> vectors(1024, std::vector<int32_t>(n));
    std::vector<uint32_t> hashes;
    for (auto& v : vectors) {
        for (int32_t& x : v)
            x = static_cast<int32_t>(rng() % 200) - 20;
        hashes.push_back(hashOf(v.data(), n * sizeof(int32_t)));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(storage->encodeInts(vectors[i].data(), n, hashes[i]));
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}

void equalInts(benchmark::State& state, int32_t kind)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    base::ObjectRef<base::DataAllocator> allocator(new base::DataAllocator);
    base::ObjectRef<DiscreteStorage> storage(makeDiscreteStorage(allocator.get(), 0, kind));
    std::mt19937 rng(n);
    std::vector<std::vector<int32_t>> vectors(256, std::vector<int32_t>(n));
    std::vector<handle_t> handles;
    for (auto& v : vectors) {
        for (int32_t& x : v)
            x = static_cast<int32_t>(rng() % 200) - 20;
        handles.push_back(storage->encodeInts(v.data(), n, hashOf(v.data(), n * sizeof(int32_t))));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(storage->equalInts(vectors[i].data(), n, handles[i]));
        i = (i + 1) & 255;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodeIntsCompress(benchmark::State& state) { encodeInts(state, 1); }
void BM_EncodeIntsCopy(benchmark::State& state) { encodeInts(state, 0); }
void BM_EqualIntsCompress(benchmark::State& state) { equalInts(state, 1); }
void BM_EqualIntsCopy(benchmark::State& state) { equalInts(state, 0); }
BENCHMARK(BM_EncodeIntsCompress)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_EncodeIntsCopy)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_EqualIntsCompress)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_EqualIntsCopy)->Arg(4)->Arg(16)->Arg(64);

// A new zone each time: encode as a minimal graph on int16, then release (freed).
// The counters give the bytes of one stored zone (node header and encoded zone) for
// minimal graphs and for full copies on int16.
void BM_ZoneEncodeMinimalGraph(benchmark::State& state)
{
    const uint32_t dim = static_cast<uint32_t>(state.range(0));
    const std::vector<dbm::DbmRef> zones = typicalZones(dim, 256, dim);
    std::vector<uint32_t> hashes;
    for (const auto& z : zones)
        hashes.push_back(zoneHash(z));
    base::ObjectRef<base::DataAllocator> allocator(new base::DataAllocator);
    base::ObjectRef<ZoneStorage> minimal(makeZoneStorage(allocator.get(), 0, 3));
    base::ObjectRef<ZoneStorage> copies(makeZoneStorage(allocator.get(), 0, 1));
    double minimalBytes = 0;
    double copyBytes = 0;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        auto bytesOf = [](zone_handle_t h) {
            const std::size_t words = AbstractZoneStorage::prefixWords + dbm::encodedSizeInWords(h);
            return static_cast<double>(base::DataAllocator::sizeClassOf(words) * 8);
        };
        zone_handle_t m = minimal->encode(zones[i], hashes[i]);
        zone_handle_t c = copies->encode(zones[i], hashes[i]);
        minimalBytes += bytesOf(m);
        copyBytes += bytesOf(c);
        minimal->release(m);
        copies->release(c);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        zone_handle_t h = minimal->encode(zones[i], hashes[i]);
        minimal->release(h);
        i = (i + 1) & 255;
    }
    state.counters["minimalGraphBytes"] = minimalBytes / static_cast<double>(zones.size());
    state.counters["fullCopyBytes"] = copyBytes / static_cast<double>(zones.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZoneEncodeMinimalGraph)->Arg(5)->Arg(10)->Arg(20);

enum RelationRoute { CacheHit = 0, Decoding = 1, WithoutDecoding = 2 };

// Relation of a live zone equal to the stored one (minimal graphs on int16): cycling
// over 16 stored zones keeps them cached; cycling over 4096 evicts each one before it
// comes round again, so the library decodes it (or, without the exact flag, decides
// inclusion on the encoded zone).
void BM_ZoneRelation(benchmark::State& state)
{
    const uint32_t dim = static_cast<uint32_t>(state.range(0));
    const auto route = static_cast<RelationRoute>(state.range(1));
    const std::size_t count = route == CacheHit ? 16 : 4096;
    const std::vector<dbm::DbmRef> zones = typicalZones(dim, count, 7 * dim);
    base::ObjectRef<base::DataAllocator> allocator(new base::DataAllocator);
    base::ObjectRef<ZoneStorage> storage(makeZoneStorage(allocator.get(), 0, 3));
    const uint8_t exact = route == WithoutDecoding ? 0 : 1;
    storage->setProperty("base:EXACT_RELATION", &exact);
    std::vector<zone_handle_t> handles;
    for (const auto& z : zones)
        handles.push_back(storage->encode(z, zoneHash(z)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(storage->relation(zones[i], handles[i]));
        i = (i + 1) % count;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZoneRelation)
    ->ArgNames({"dim", "route"})
    ->ArgsProduct({{5, 10, 20}, {CacheHit, Decoding, WithoutDecoding}});

// One discrete state with k stored zones (dimension 10); the new state's zone neither
// covers nor is covered by any of them, so every call relates it with all k.
void BM_CSSIsCovered(benchmark::State& state)
{
    const std::size_t k = static_cast<std::size_t>(state.range(0));
    System system;
    const char* clocks[] = {"t(0)", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"};
    for (const char* clock : clocks)
        system.addClock(clock, 0.0, false);
    system.addStateVariable("a", 0, 10, 0, false);
    system.reserveLocations(1);
    auto* process = new Process(1, "P");
    system.addProcess(process, false);
    process->setLocation(0, system.locations.create(0, 0, "l", false, false, false));
    process->initialLocation = process->locations[0];
    {
        base::ObjectRef<CSS> set(new CSS(&system, true));
        const uint32_t colour = set->newColour();
        const CSS::colour_set_t colours = {colour};
        SymbolicState* s = system.newSymbolicState();
        s->setLocation(0, process->locations[0]);
        s->getIntValues() = {1};
        // Stored: x1 in [10i, 10i + 5]; new: x1 in [3, 8] on the other side of every
        // stored interval but the first, which it only overlaps.
        std::vector<CSSNode*> nodes;
        auto zoneWithX1 = [](int32_t lo, int32_t hi) {
            dbm::DbmRef z = dbm::DbmRef::emptyZone(10);
            z.setAllClocksNonNegative();
            z.constrain(1, 0, dbm::rawBound(hi, false));
            z.constrain(0, 1, dbm::rawBound(-lo, false));
            return z;
        };
        for (std::size_t i = 0; i < k; ++i) {
            nodes.push_back(CSS::allocateNode(8));
            s->zone.setDbm(zoneWithX1(static_cast<int32_t>(10 * i), static_cast<int32_t>(10 * i + 5)));
            set->store(discreteKey(s), s->zone.head()->zone, colour, nodes.back());
        }
        s->zone.setDbm(zoneWithX1(3, 8));
        const StateKey key = discreteKey(s);
        for (auto _ : state) {
            dbm::fed_t federation = s->zone;
            benchmark::DoNotOptimize(set->isCovered(key, federation, &colours, &colours, &colours));
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(k));
        state.counters["nodeBytes"] = static_cast<double>(sizeof(CSSNode));
        s->recycle();
    }
}
BENCHMARK(BM_CSSIsCovered)->Arg(1)->Arg(4)->Arg(16);

} // namespace
