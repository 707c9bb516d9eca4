// Federation set algebra at the dimensions models have: subtraction, union and
// merging on federations of 1, 4 and 16 zones. Every case starts from a copy of one of
// a fixed set of federations (a shared body, as the filters hand them on), so the cost
// includes the detach of the list that a changing operation makes.

#include "zones/Dbm.h"
#include "zones/Federation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace dbm;

namespace {

constexpr std::size_t inputCount = 16;

class Inputs {
public:
    Inputs(uint32_t dim, uint32_t seed) : dim(dim), random(seed) {}

    // A box with lower and upper bounds on every clock (constants up to 100) and a few
    // clock differences.
    std::vector<RawBound> zone() {
        std::vector<RawBound> m(static_cast<std::size_t>(dim) * dim);
        for (;;) {
            initDbm(m.data(), dim);
            bool ok = true;
            for (uint32_t k = 1; k < dim && ok; ++k) {
                const int32_t low = number(0, 50);
                ok = constrainDbm(m.data(), dim, 0, k, rawBound(-low, false)) &&
                     constrainDbm(m.data(), dim, k, 0, rawBound(low + number(10, 50), number(0, 1) == 0));
            }
            for (uint32_t n = 0; n < dim / 2 && ok; ++n) {
                const uint32_t i = static_cast<uint32_t>(number(1, static_cast<int32_t>(dim) - 1));
                const uint32_t j = static_cast<uint32_t>(number(1, static_cast<int32_t>(dim) - 1));
                if (i != j)
                    ok = constrainDbm(m.data(), dim, i, j, rawBound(number(-10, 30), false));
            }
            if (ok)
                return m;
        }
    }

    fed_t federation(uint32_t zones) {
        fed_t fed(dim);
        while (fed.size() < zones) {
            fed_t one(dim);
            one.setMatrix(zone().data());
            fed.moveZonesToBack(one);
        }
        return fed;
    }

    // One box cut into the given number of adjacent slabs along clock 1, in a random
    // order: the whole federation merges back into one zone.
    fed_t slabs(uint32_t zones) {
        std::vector<RawBound> box(static_cast<std::size_t>(dim) * dim);
        initDbm(box.data(), dim);
        for (uint32_t k = 1; k < dim; ++k)
            constrainDbm(box.data(), dim, k, 0, rawBound(10 * static_cast<int32_t>(zones) + 20, false));
        std::vector<uint32_t> order(zones);
        for (uint32_t s = 0; s < zones; ++s)
            order[s] = s;
        std::shuffle(order.begin(), order.end(), random);
        fed_t fed(dim);
        for (uint32_t s : order) {
            std::vector<RawBound> slab = box;
            constrainDbm(slab.data(), dim, 0, 1, rawBound(-10 * static_cast<int32_t>(s), false));
            constrainDbm(slab.data(), dim, 1, 0, rawBound(10 * static_cast<int32_t>(s) + 10, false));
            fed_t one(dim);
            one.setMatrix(slab.data());
            fed.moveZonesToBack(one);
        }
        return fed;
    }

private:
    int32_t number(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); }

    uint32_t dim;
    std::mt19937 random;
};

struct Pairs {
    std::vector<fed_t> left, right;
};

Pairs makePairs(uint32_t dim, uint32_t zones) {
    Inputs inputs(dim, 17 * dim + zones);
    Pairs pairs;
    for (std::size_t k = 0; k < inputCount; ++k) {
        pairs.left.push_back(inputs.federation(zones));
        pairs.right.push_back(inputs.federation(zones));
    }
    return pairs;
}

void BM_Subtract(benchmark::State& state) {
    const auto dim = static_cast<uint32_t>(state.range(0));
    const auto zones = static_cast<uint32_t>(state.range(1));
    const Pairs pairs = makePairs(dim, zones);
    std::size_t k = 0, pieces = 0, runs = 0;
    for (auto _ : state) {
        fed_t f = pairs.left[k];
        f.subtract(pairs.right[k]);
        pieces += f.size();
        ++runs;
        benchmark::DoNotOptimize(f.head());
        k = (k + 1) % inputCount;
    }
    state.counters["zonesLeft"] = static_cast<double>(pieces) / static_cast<double>(runs);
}

void BM_Union(benchmark::State& state) {
    const auto dim = static_cast<uint32_t>(state.range(0));
    const auto zones = static_cast<uint32_t>(state.range(1));
    const Pairs pairs = makePairs(dim, zones);
    std::size_t k = 0;
    for (auto _ : state) {
        fed_t f = pairs.left[k];
        f.unionWith(pairs.right[k]);
        benchmark::DoNotOptimize(f.head());
        k = (k + 1) % inputCount;
    }
}

void BM_ReduceByMerging(benchmark::State& state) {
    const auto dim = static_cast<uint32_t>(state.range(0));
    const auto zones = static_cast<uint32_t>(state.range(1));
    Inputs inputs(dim, 31 * dim + zones);
    std::vector<fed_t> feds;
    for (std::size_t k = 0; k < inputCount; ++k)
        feds.push_back(inputs.slabs(zones));
    std::size_t k = 0;
    for (auto _ : state) {
        fed_t f = feds[k];
        f.reduceByMerging(0, 0);
        benchmark::DoNotOptimize(f.head());
        k = (k + 1) % inputCount;
    }
}

// Merging random boxes: mostly comparisons that find nothing to merge.
void BM_ReduceByMergingRandom(benchmark::State& state) {
    const auto dim = static_cast<uint32_t>(state.range(0));
    const auto zones = static_cast<uint32_t>(state.range(1));
    const Pairs pairs = makePairs(dim, zones);
    std::size_t k = 0;
    for (auto _ : state) {
        fed_t f = pairs.left[k];
        f.reduceByMerging(0, 0);
        benchmark::DoNotOptimize(f.head());
        k = (k + 1) % inputCount;
    }
}

void sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"dim", "zones"});
    for (int64_t dim : {5, 10})
        for (int64_t zones : {1, 4, 16})
            bench->Args({dim, zones});
}

BENCHMARK(BM_Subtract)->Apply(sizes);
BENCHMARK(BM_Union)->Apply(sizes);
BENCHMARK(BM_ReduceByMerging)->Apply(sizes);
BENCHMARK(BM_ReduceByMergingRandom)->Apply(sizes);

} // namespace
