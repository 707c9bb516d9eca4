// The zone kernels at the dimensions models have, against full closure as the
// baseline. Every case copies one of a fixed set of closed zones into a work matrix
// and applies one operation to it; BM_CopyOnly gives the cost of the copy alone.

#include "zones/Dbm.h"
#include "zones/DbmTransform.h"
#include "zones/EncodedZone.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace dbm;

namespace {

constexpr std::size_t zoneCount = 64;

// Closed zones with lower and upper bounds on most clocks and a few differences,
// constants up to 100, and for each a constraint that tightens it without emptying it.
struct ZoneSet {
    explicit ZoneSet(uint32_t dim) : dim(dim), size(static_cast<std::size_t>(dim) * dim) {
        std::mt19937 random(dim);
        auto number = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
        while (zones.size() < zoneCount * size) {
            std::vector<RawBound> m(size);
            initDbm(m.data(), dim);
            bool ok = true;
            for (uint32_t k = 1; k < dim && ok; ++k) {
                const int32_t low = number(0, 50);
                ok = constrainDbm(m.data(), dim, 0, k, rawBound(-low, false)) &&
                     constrainDbm(m.data(), dim, k, 0, rawBound(low + number(1, 50), number(0, 1) == 0));
            }
            for (uint32_t n = 0; n < dim && ok; ++n) {
                const uint32_t i = static_cast<uint32_t>(number(1, static_cast<int32_t>(dim) - 1));
                const uint32_t j = static_cast<uint32_t>(number(1, static_cast<int32_t>(dim) - 1));
                if (i != j)
                    ok = constrainDbm(m.data(), dim, i, j, rawBound(number(-20, 20), false));
            }
            if (!ok)
                continue;
            // A constraint that cuts the zone: halfway between x_1's bounds.
            const int32_t top = rawValue(m[dim]);
            const int32_t bottom = -rawValue(m[1]);
            if (top - bottom < 2)
                continue;
            cuts.push_back({1, 0, rawBound((top + bottom) / 2, false)});
            zones.insert(zones.end(), m.begin(), m.end());
        }
        lower.assign(dim, 0);
        upper.assign(dim, 0);
        for (uint32_t k = 1; k < dim; ++k) {
            lower[k] = number(0, 60);
            upper[k] = number(0, 60);
        }
    }

    const RawBound* zone(std::size_t n) const { return zones.data() + (n % zoneCount) * size; }

    uint32_t dim;
    std::size_t size;
    std::vector<RawBound> zones;
    std::vector<DbmConstraint> cuts;
    std::vector<int32_t> lower;
    std::vector<int32_t> upper;
};

const ZoneSet& zoneSet(uint32_t dim) {
    static const ZoneSet five(5);
    static const ZoneSet ten(10);
    static const ZoneSet twenty(20);
    return dim == 5 ? five : dim == 10 ? ten : twenty;
}

// A bump allocator that starts over at every iteration, so that encoding is measured
// without the cost of a general allocator.
struct BumpAllocator {
    std::vector<uint32_t> memory = std::vector<uint32_t>(1 << 16);
    std::size_t used = 0;

    static uint32_t* allocate(std::size_t words, void* self) {
        auto* me = static_cast<BumpAllocator*>(self);
        if (me->used + words > me->memory.size())
            me->used = 0;
        uint32_t* block = me->memory.data() + me->used;
        me->used += words;
        return block;
    }
};

// Runs op(work, n) on a fresh copy of zone n for every iteration.
template <typename Op>
void runOnCopies(benchmark::State& state, Op op) {
    const ZoneSet& set = zoneSet(static_cast<uint32_t>(state.range(0)));
    std::vector<RawBound> work(set.size);
    std::size_t n = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), set.zone(n), set.size * sizeof(RawBound));
        op(work.data(), set, n);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
        ++n;
    }
}

void BM_CopyOnly(benchmark::State& state) {
    runOnCopies(state, [](RawBound*, const ZoneSet&, std::size_t) {});
}

void BM_CloseFull(benchmark::State& state) {
    runOnCopies(state, [](RawBound* m, const ZoneSet& set, std::size_t) { benchmark::DoNotOptimize(closeDbm(m, set.dim)); });
}

void BM_Constrain(benchmark::State& state) {
    runOnCopies(state, [](RawBound* m, const ZoneSet& set, std::size_t n) {
        const DbmConstraint& c = set.cuts[n % zoneCount];
        benchmark::DoNotOptimize(constrainDbm(m, set.dim, c.i, c.j, c.bound));
    });
}

void BM_Up(benchmark::State& state) {
    runOnCopies(state, [](RawBound* m, const ZoneSet& set, std::size_t) { upDbm(m, set.dim); });
}

void BM_Reset(benchmark::State& state) {
    runOnCopies(state, [](RawBound* m, const ZoneSet& set, std::size_t n) {
        resetClockDbm(m, set.dim, 1 + static_cast<uint32_t>(n % (set.dim - 1)), 0);
    });
}

void BM_ExtrapolateLU(benchmark::State& state) {
    runOnCopies(state, [](RawBound* m, const ZoneSet& set, std::size_t) {
        extrapolateLUDbm(m, set.dim, set.lower.data(), set.upper.data());
    });
}

void BM_EncodeMinimalGraph(benchmark::State& state) {
    const ZoneSet& set = zoneSet(static_cast<uint32_t>(state.range(0)));
    BumpAllocator bump;
    const EncodingAllocator allocator{&bump, &BumpAllocator::allocate};
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeMinimalGraph(set.zone(n), set.dim, true, false, allocator, 5));
        benchmark::ClobberMemory();
        ++n;
    }
}

// The matrix against a stored zone: a quarter of the pairs equal (decided by decoding),
// the rest other zones of the set (mostly decided by the stored constraints).
void BM_RelationWithEncoded(benchmark::State& state) {
    const ZoneSet& set = zoneSet(static_cast<uint32_t>(state.range(0)));
    BumpAllocator bump;
    const EncodingAllocator allocator{&bump, &BumpAllocator::allocate};
    std::vector<const uint32_t*> stored;
    for (std::size_t k = 0; k < zoneCount; ++k)
        stored.push_back(encodeMinimalGraph(set.zone(k), set.dim, true, false, allocator, 0));
    std::vector<RawBound> scratch(set.size);
    std::size_t n = 0;
    for (auto _ : state) {
        const std::size_t other = (n % 4 == 0) ? n : n + 1 + (n * 7) % 13;
        benchmark::DoNotOptimize(
            relationWithEncoded(set.zone(n), set.dim, stored[other % zoneCount], scratch.data()));
        ++n;
    }
}

} // namespace

BENCHMARK(BM_CopyOnly)->Arg(5)->Arg(10)->Arg(20);
BENCHMARK(BM_CloseFull)->Arg(5)->Arg(10)->Arg(20);
BENCHMARK(BM_Constrain)->Arg(5)->Arg(10)->Arg(20);
BENCHMARK(BM_Up)->Arg(5)->Arg(10)->Arg(20);
BENCHMARK(BM_Reset)->Arg(5)->Arg(10)->Arg(20);
BENCHMARK(BM_ExtrapolateLU)->Arg(5)->Arg(10)->Arg(20);
BENCHMARK(BM_EncodeMinimalGraph)->Arg(5)->Arg(10)->Arg(20);
BENCHMARK(BM_RelationWithEncoded)->Arg(5)->Arg(10)->Arg(20);
