// The search's hottest zone kernels are written branch-free over whole rows; here they
// are held to the plain entry-by-entry statement of what they compute, on random zones
// of the dimensions real models have, classes of equal clocks included.

#include "zones/DbmTransform.h"
#include "zones/MinimalGraph.h"

#include "DbmOracle.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dbm;
using namespace dbmtest;

namespace {

constexpr RawBound inf = rawInfinity;

// A random zone in which some clocks are tied to others by a fixed difference, so that
// classes of several clocks occur.
Matrix zoneWithClasses(ZoneGenerator& gen, uint32_t dim)
{
    for (;;) {
        Matrix m = gen.zone(dim, 10, 2 * static_cast<int>(dim));
        const int ties = gen.number(0, 2);
        for (int t = 0; t < ties; ++t) {
            const auto i = static_cast<uint32_t>(gen.number(1, static_cast<int32_t>(dim) - 1));
            const auto j = static_cast<uint32_t>(gen.number(0, static_cast<int32_t>(dim) - 1));
            if (i == j)
                continue;
            const int32_t c = j == 0 ? gen.number(0, 5) : gen.number(-5, 5);
            at(m, dim, i, j) = std::min(at(m, dim, i, j), le(c));
            at(m, dim, j, i) = std::min(at(m, dim, j, i), le(-c));
        }
        if (referenceClose(m, dim))
            return m;
    }
}

// Edge by edge: between two classes the edge of their first members stays unless a path
// through a third class is at least as tight; inside a class, the cycle of its members.
std::vector<uint32_t> plainMinimalGraph(const Matrix& m, uint32_t dim)
{
    std::vector<uint32_t> bits(bitMatrixWords(dim), 0);
    auto set = [&](uint32_t i, uint32_t j) { bits[(i * dim + j) / 32] |= 1u << ((i * dim + j) % 32); };
    std::vector<int> classOf(dim, -1);
    std::vector<std::vector<uint32_t>> classes;
    for (uint32_t j = 0; j < dim; ++j) {
        if (classOf[j] >= 0)
            continue;
        classOf[j] = static_cast<int>(classes.size());
        classes.push_back({j});
        for (uint32_t k = j + 1; k < dim; ++k)
            if (classOf[k] < 0 && rawValue(at(m, dim, j, k)) + rawValue(at(m, dim, k, j)) == 0) {
                classOf[k] = classOf[j];
                classes.back().push_back(k);
            }
    }
    for (std::size_t a = 0; a < classes.size(); ++a)
        for (std::size_t b = 0; b < classes.size(); ++b) {
            const uint32_t r = classes[a][0];
            const uint32_t s = classes[b][0];
            if (a == b || at(m, dim, r, s) >= inf)
                continue;
            bool implied = false;
            for (std::size_t c = 0; c < classes.size(); ++c) {
                const uint32_t f = classes[c][0];
                if (c != a && c != b && at(m, dim, r, f) < inf && at(m, dim, f, s) < inf &&
                    addFiniteBounds(at(m, dim, r, f), at(m, dim, f, s)) <= at(m, dim, r, s))
                    implied = true;
            }
            if (!implied)
                set(r, s);
        }
    for (const auto& members : classes)
        if (members.size() > 1) {
            for (std::size_t k = 0; k + 1 < members.size(); ++k)
                set(members[k], members[k + 1]);
            set(members.back(), members.front());
        }
    return bits;
}

std::vector<int32_t> constants(ZoneGenerator& gen, uint32_t dim)
{
    std::vector<int32_t> v(dim, 0);
    for (uint32_t k = 1; k < dim; ++k)
        v[k] = gen.number(0, 5) == 0 ? noBoundMarker : gen.number(0, 10);
    return v;
}

} // namespace

TEST(ZoneKernelOracle, MinimalGraphKeepsExactlyTheEdgesNoThirdClassImplies)
{
    ZoneGenerator gen(71);
    for (int round = 0; round < 1500; ++round) {
        const auto dim = static_cast<uint32_t>(gen.number(3, 20));
        const Matrix zone = zoneWithClasses(gen, dim);
        const std::vector<uint32_t> expected = plainMinimalGraph(zone, dim);
        std::vector<uint32_t> bits(bitMatrixWords(dim), 0xffffffffu);
        uint32_t count = 0;
        for (uint32_t word : expected)
            count += static_cast<uint32_t>(__builtin_popcount(word));
        ASSERT_EQ(markMinimalGraph(zone.data(), dim, bits.data()), count) << describe(zone, dim);
        ASSERT_EQ(bits, expected) << describe(zone, dim);
    }
}

TEST(ZoneKernelOracle, LocalLowerUpperExtrapolationFollowsTheRuleEntryByEntry)
{
    ZoneGenerator gen(72);
    for (int round = 0; round < 3000; ++round) {
        const auto dim = static_cast<uint32_t>(gen.number(2, 20));
        const Matrix zone = zoneWithClasses(gen, dim);
        const std::vector<int32_t> lower = constants(gen, dim);
        const std::vector<int32_t> upper = constants(gen, dim);

        // An entry x_i - x_j goes when its constant exceeds L(x_i) or when x_j's lower
        // bound exceeds U(x_j); a row goes whole when x_i's lower bound exceeds L(x_i).
        Matrix expected = zone;
        bool changed = false;
        for (uint32_t i = 1; i < dim; ++i) {
            const bool rowGoes = -int64_t{rawValue(at(zone, dim, 0, i))} > lower[i];
            for (uint32_t j = 0; j < dim; ++j) {
                if (j == i)
                    continue;
                const RawBound current = at(zone, dim, i, j);
                const bool goes = rowGoes || rawValue(current) > lower[i] ||
                                  -int64_t{rawValue(at(zone, dim, 0, j))} > upper[j];
                if (goes) {
                    changed |= !rowGoes && current < inf;
                    at(expected, dim, i, j) = inf;
                }
            }
        }
        for (uint32_t i = 1; i < dim; ++i)
            if (-int64_t{rawValue(expected[i])} > upper[i])
                expected[i] = upper[i] >= 0 ? lt(-upper[i]) : le(0);
        if (changed)
            closeAfterExtrapolation(expected.data(), dim, lower.data(), upper.data());

        Matrix actual = zone;
        extrapolateLocalLUDbm(actual.data(), dim, lower.data(), upper.data());
        ASSERT_EQ(actual, expected) << describe(zone, dim);
    }
}
