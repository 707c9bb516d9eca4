#pragma once
// Oracles for the raw zone kernels: a plain Floyd-Warshall closure in 64-bit sums with
// no early exit and no incremental step, exact point membership, a grid of clock
// valuations, and a generator of random closed zones. Nothing here calls the library
// code under test except the constants and helpers of raw bounds.

#include "zones/RawBound.h"

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace dbmtest {

using dbm::RawBound;
using dbm::rawInfinity;
using Matrix = std::vector<RawBound>;

inline RawBound le(int32_t value) { return dbm::rawBound(value, false); }
inline RawBound lt(int32_t value) { return dbm::rawBound(value, true); }

inline RawBound& at(Matrix& m, uint32_t dim, uint32_t i, uint32_t j) { return m[static_cast<std::size_t>(i) * dim + j]; }
inline RawBound at(const Matrix& m, uint32_t dim, uint32_t i, uint32_t j) {
    return m[static_cast<std::size_t>(i) * dim + j];
}

// The unconstrained zone, written out by hand.
inline Matrix unconstrained(uint32_t dim) {
    Matrix m(static_cast<std::size_t>(dim) * dim, rawInfinity);
    for (uint32_t j = 0; j < dim; ++j)
        m[j] = le(0);
    for (uint32_t i = 0; i < dim; ++i)
        at(m, dim, i, i) = le(0);
    return m;
}

// Textbook closure over every pivot; false when some diagonal entry ends below (0, <=).
// It stops after the first pivot that shows a negative cycle: going on would only
// drive the entries of the cycle down without bound.
inline bool referenceClose(Matrix& m, uint32_t dim) {
    for (uint32_t k = 0; k < dim; ++k) {
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j) {
                const RawBound a = at(m, dim, i, k);
                const RawBound b = at(m, dim, k, j);
                if (a == rawInfinity || b == rawInfinity)
                    continue;
                const int64_t sum = int64_t{a} + b - ((a | b) & 1);
                if (sum < at(m, dim, i, j))
                    at(m, dim, i, j) = static_cast<RawBound>(sum);
            }
        for (uint32_t i = 0; i < dim; ++i)
            if (at(m, dim, i, i) < le(0))
                return false;
    }
    return true;
}

// Exact membership of a point (values exact in doubles, such as quarters).
inline bool contains(const Matrix& m, uint32_t dim, const std::vector<double>& p) {
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j) {
            const RawBound r = at(m, dim, i, j);
            if (r == rawInfinity)
                continue;
            const double diff = p[i] - p[j];
            const double c = r >> 1;
            if ((r & 1) ? diff > c : diff >= c)
                return false;
        }
    return true;
}

// Every valuation of the clocks 1 to dim - 1 from 0 to top in steps of 1/4 (clock 0
// stays 0). Quarters hold the half-integer points that tell strict from non-strict
// bounds and, for up to three clocks, a point of every order of fractional parts.
inline std::vector<std::vector<double>> grid(uint32_t dim, int32_t top) {
    std::vector<std::vector<double>> points;
    const uint32_t steps = static_cast<uint32_t>(top) * 4 + 1;
    std::vector<uint32_t> digits(dim, 0);
    for (;;) {
        std::vector<double> p(dim, 0.0);
        for (uint32_t k = 1; k < dim; ++k)
            p[k] = digits[k] / 4.0;
        points.push_back(p);
        uint32_t k = 1;
        while (k < dim && ++digits[k] == steps)
            digits[k++] = 0;
        if (k >= dim)
            break;
    }
    return points;
}

// Random closed non-empty zones over non-negative clocks with constants 0 to maxConstant.
class ZoneGenerator {
public:
    explicit ZoneGenerator(uint32_t seed) : random(seed) {}

    int32_t number(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); }
    bool coin() { return number(0, 1) == 1; }

    // One random constraint on x_i - x_j (clock 0 included) with |constant| <= maxConstant.
    void addRandomConstraint(Matrix& m, uint32_t dim, int32_t maxConstant) {
        const uint32_t i = static_cast<uint32_t>(number(0, static_cast<int32_t>(dim) - 1));
        uint32_t j = static_cast<uint32_t>(number(0, static_cast<int32_t>(dim) - 2));
        if (j >= i)
            ++j;
        int32_t c = number(0, maxConstant);
        if (i == 0)
            c = -c; // a lower bound
        else if (j != 0)
            c = number(-maxConstant, maxConstant);
        const RawBound r = coin() ? le(c) : lt(c);
        if (r < at(m, dim, i, j))
            at(m, dim, i, j) = r;
    }

    // A closed non-empty zone with up to `constraints` random constraints.
    Matrix zone(uint32_t dim, int32_t maxConstant, int constraints) {
        for (;;) {
            Matrix m = unconstrained(dim);
            if (dim < 2)
                return m;
            const int n = number(0, constraints);
            for (int k = 0; k < n; ++k)
                addRandomConstraint(m, dim, maxConstant);
            if (referenceClose(m, dim))
                return m;
        }
    }

    std::mt19937& engine() { return random; }

private:
    std::mt19937 random;
};

inline std::string describe(const Matrix& m, uint32_t dim) {
    std::ostringstream out;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            const RawBound r = at(m, dim, i, j);
            out << (j ? " " : "");
            if (r == rawInfinity)
                out << "inf";
            else
                out << r;
        }
        out << "\n";
    }
    return out.str();
}

} // namespace dbmtest
