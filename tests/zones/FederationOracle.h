#pragma once
// A brute-force point oracle for federations: the set a federation denotes is taken
// as the points of a grid of clock valuations that lie in some of its zones. The grid
// steps by a quarter, so it holds the half-integer points that tell a strict bound
// from a non-strict one and, for up to three clocks, a point of every ordering of the
// fractional parts. Zones come from a random generator with its own closure, so the
// oracle shares no code with the library it checks.

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zones/Federation.h"
#include "zones/RawBound.h"

namespace oracle {

using dbm::RawBound;
using Matrix = std::vector<RawBound>;

inline RawBound bound(int32_t value, bool strict) { return dbm::rawBound(value, strict); }

// Grid of points of dim - 1 clocks, each from 0 to top in steps of 1/4.
class Grid {
public:
    Grid(uint32_t dim, int32_t top) : dim(dim) {
        const uint32_t steps = static_cast<uint32_t>(top) * 4 + 1;
        std::vector<uint32_t> digits(dim, 0);
        for (;;) {
            std::vector<double> point(dim, 0.0);
            for (uint32_t k = 1; k < dim; ++k)
                point[k] = digits[k] / 4.0;
            points.push_back(point);
            uint32_t k = 1;
            while (k < dim && ++digits[k] == steps)
                digits[k++] = 0;
            if (k >= dim)
                break;
        }
    }

    std::size_t size() const { return points.size(); }

    static bool contains(const RawBound* m, uint32_t dim, const std::vector<double>& p) {
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j) {
                const RawBound r = m[i * dim + j];
                if (i == j || r >= dbm::rawInfinity)
                    continue;
                const double difference = p[i] - p[j];
                const double c = static_cast<double>(r >> 1);
                if ((r & 1) ? difference > c : difference >= c)
                    return false;
            }
        return true;
    }

    // The points of the grid that some zone of the federation holds.
    std::vector<bool> pointsOf(const dbm::fed_t& fed) const {
        std::vector<bool> set(points.size(), false);
        for (const dbm::DbmListNode* node = fed.head(); node != nullptr; node = node->next)
            add(set, node->zone.matrix());
        return set;
    }
    std::vector<bool> pointsOf(const Matrix& m) const {
        std::vector<bool> set(points.size(), false);
        add(set, m.data());
        return set;
    }

    const uint32_t dim;

private:
    void add(std::vector<bool>& set, const RawBound* m) const {
        for (std::size_t p = 0; p < points.size(); ++p)
            if (!set[p] && contains(m, dim, points[p]))
                set[p] = true;
    }

    std::vector<std::vector<double>> points;
};

inline Matrix unconstrained(uint32_t dim) {
    Matrix m(static_cast<std::size_t>(dim) * dim, dbm::rawInfinity);
    for (uint32_t k = 0; k < dim; ++k) {
        m[k] = dbm::rawLessEqualZero;
        m[k * dim + k] = dbm::rawLessEqualZero;
    }
    return m;
}

// Plain Floyd-Warshall; false when a negative cycle shows.
inline bool close(Matrix& m, uint32_t dim) {
    for (uint32_t k = 0; k < dim; ++k)
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j) {
                const RawBound a = m[i * dim + k], b = m[k * dim + j];
                if (a >= dbm::rawInfinity || b >= dbm::rawInfinity)
                    continue;
                const int64_t sum = int64_t{a} + b - ((a | b) & 1);
                if (sum < m[i * dim + j])
                    m[i * dim + j] = static_cast<RawBound>(sum);
            }
    for (uint32_t k = 0; k < dim; ++k)
        if (m[k * dim + k] < dbm::rawLessEqualZero)
            return false;
    return true;
}

// A zone of the given constraints (i, j, value, strict), closed; empty when they
// contradict.
struct Constraint {
    uint32_t i, j;
    int32_t value;
    bool strict;
};
inline Matrix zone(uint32_t dim, std::initializer_list<Constraint> constraints) {
    Matrix m = unconstrained(dim);
    for (const Constraint& c : constraints) {
        const RawBound r = bound(c.value, c.strict);
        if (r < m[c.i * dim + c.j])
            m[c.i * dim + c.j] = r;
    }
    if (!close(m, dim))
        return {};
    return m;
}

// Random non-empty closed zones with constants up to maxConstant.
class ZoneSource {
public:
    ZoneSource(uint32_t dim, int32_t maxConstant, uint32_t seed) : dim(dim), maxConstant(maxConstant), random(seed) {}

    Matrix next() {
        for (;;) {
            Matrix m = unconstrained(dim);
            const uint32_t count = 1 + pick(2 * (dim - 1) + 1);
            for (uint32_t n = 0; n < count; ++n) {
                const uint32_t i = pick(dim);
                uint32_t j = pick(dim - 1);
                if (j >= i)
                    ++j;
                int32_t value;
                if (j == 0)
                    value = static_cast<int32_t>(pick(maxConstant + 1));
                else if (i == 0)
                    value = -static_cast<int32_t>(pick(maxConstant + 1));
                else
                    value = static_cast<int32_t>(pick(2 * maxConstant + 1)) - maxConstant;
                const RawBound r = bound(value, pick(3) == 0);
                if (r < m[i * dim + j])
                    m[i * dim + j] = r;
            }
            if (close(m, dim))
                return m;
        }
    }

    // A federation of count random zones, in generation order.
    dbm::fed_t federation(uint32_t count) {
        dbm::fed_t fed(dim);
        for (uint32_t n = 0; n < count; ++n) {
            dbm::fed_t one(dim);
            one.setMatrix(next().data());
            fed.moveZonesToBack(one);
        }
        return fed;
    }

    uint32_t pick(uint32_t bound) { return std::uniform_int_distribution<uint32_t>(0, bound - 1)(random); }

private:
    uint32_t dim;
    int32_t maxConstant;
    std::mt19937 random;
};

// A federation holding the given zones in this order.
inline dbm::fed_t federationOf(uint32_t dim, std::initializer_list<Matrix> zones) {
    dbm::fed_t fed(dim);
    for (const Matrix& m : zones) {
        dbm::fed_t one(dim);
        one.setMatrix(m.data());
        fed.moveZonesToBack(one);
    }
    return fed;
}

// The zones of a federation in list order.
inline std::vector<Matrix> zonesOf(const dbm::fed_t& fed) {
    std::vector<Matrix> zones;
    const std::size_t entries = static_cast<std::size_t>(fed.dimension()) * fed.dimension();
    for (const dbm::DbmListNode* node = fed.head(); node != nullptr; node = node->next)
        zones.emplace_back(node->zone.matrix(), node->zone.matrix() + entries);
    return zones;
}

inline std::string describe(const dbm::fed_t& fed) {
    std::ostringstream out;
    const uint32_t dim = fed.dimension();
    out << fed.size() << " zones of dimension " << dim << ":";
    for (const Matrix& m : zonesOf(fed)) {
        out << " [";
        for (std::size_t k = 0; k < m.size(); ++k)
            out << (k ? " " : "") << (m[k] >= dbm::rawInfinity ? std::string("inf") : std::to_string(m[k]));
        out << "]";
    }
    return out.str();
}

// The invariants of a federation at rest: the count is the length of the list, and
// every zone is non-empty, closed and of the federation's dimension.
inline ::testing::AssertionResult wellFormed(const dbm::fed_t& fed, uint32_t dim) {
    if (fed.dimension() != dim)
        return ::testing::AssertionFailure() << "dimension " << fed.dimension() << " instead of " << dim;
    uint64_t length = 0;
    for (const dbm::DbmListNode* node = fed.head(); node != nullptr; node = node->next) {
        ++length;
        if (node->zone.isEmpty())
            return ::testing::AssertionFailure() << "an empty zone at position " << length - 1;
        if (node->zone.dimension() != dim)
            return ::testing::AssertionFailure() << "a zone of dimension " << node->zone.dimension();
        Matrix m(node->zone.matrix(), node->zone.matrix() + static_cast<std::size_t>(dim) * dim);
        Matrix closed = m;
        if (!close(closed, dim) || closed != m)
            return ::testing::AssertionFailure() << "zone " << length - 1 << " is not closed: " << describe(fed);
    }
    if (length != fed.size())
        return ::testing::AssertionFailure() << "count " << fed.size() << " but " << length << " nodes";
    return ::testing::AssertionSuccess();
}

inline bool subsetOf(const std::vector<bool>& a, const std::vector<bool>& b) {
    for (std::size_t p = 0; p < a.size(); ++p)
        if (a[p] && !b[p])
            return false;
    return true;
}

} // namespace oracle
