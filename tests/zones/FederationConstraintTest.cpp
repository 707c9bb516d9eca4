// Whether a federation meets a single difference constraint, checked against the
// grid of points.

#include "FederationOracle.h"

#include "zones/Federation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using dbm::fed_t;
using oracle::bound;
using oracle::Matrix;

struct Setting {
    uint32_t dim;
    int32_t maxConstant;
};

// The grid points of each tested constraint x_i - x_j within a bound, made once per
// grid.
struct ConstraintPoints {
    uint32_t i, j;
    dbm::RawBound bound;
    std::vector<bool> points;
};

std::vector<ConstraintPoints> constraintPoints(const oracle::Grid& grid, int32_t maxConstant) {
    std::vector<ConstraintPoints> all;
    for (uint32_t i = 0; i < grid.dim; ++i)
        for (uint32_t j = 0; j < grid.dim; ++j)
            for (int32_t c = -maxConstant - 1; c <= maxConstant + 1; ++c)
                for (bool strict : {true, false}) {
                    const dbm::RawBound r = bound(c, strict);
                    Matrix constraint = oracle::unconstrained(grid.dim);
                    std::vector<bool> points;
                    if (i != j) {
                        constraint[i * grid.dim + j] = r;
                        points = grid.pointsOf(constraint);
                    } else {
                        // x_i - x_i is 0: within the bound exactly when 0 is.
                        points = grid.pointsOf(constraint);
                        if (r < dbm::rawLessEqualZero)
                            points.assign(points.size(), false);
                    }
                    all.push_back({i, j, r, points});
                }
    return all;
}

TEST(FederationMeetsConstraint, AgreesWithThePointsOfRandomFederations) {
    const Setting settings[] = {{2, 4}, {3, 3}, {4, 1}};
    for (const Setting& s : settings) {
        // Constants up to c over n clocks keep a point below n * c + 2 (see the oracle),
        // and the tested bounds reach one beyond the constants.
        const oracle::Grid grid(s.dim, static_cast<int32_t>(s.dim - 1) * (s.maxConstant + 1) + 2);
        const std::vector<ConstraintPoints> constraints = constraintPoints(grid, s.maxConstant);
        oracle::ZoneSource zones(s.dim, s.maxConstant, 31337 * s.dim);
        for (uint32_t trial = 0; trial < 25; ++trial) {
            const fed_t fed = zones.federation(zones.pick(4));
            const std::vector<Matrix> before = oracle::zonesOf(fed);
            const std::vector<bool> inFed = grid.pointsOf(fed);
            for (const ConstraintPoints& c : constraints) {
                bool expected = false;
                for (std::size_t p = 0; p < inFed.size() && !expected; ++p)
                    expected = inFed[p] && c.points[p];
                EXPECT_EQ(fed.meetsConstraint(c.i, c.j, c.bound), expected)
                    << "dim " << s.dim << " x" << c.i << " - x" << c.j << " raw " << c.bound;
            }
            EXPECT_EQ(oracle::zonesOf(fed), before) << "the federation changed";
        }
    }
}

TEST(FederationMeetsConstraint, CasesAtTheBoundary) {
    // 2 <= x <= 5 or x = 8, as one federation of two zones.
    const fed_t fed = oracle::federationOf(
        2, {oracle::zone(2, {{0, 1, -2, false}, {1, 0, 5, false}}), oracle::zone(2, {{0, 1, -8, false}, {1, 0, 8, false}})});
    struct Case {
        uint32_t i, j;
        int32_t value;
        bool strict;
        bool meets;
    };
    const Case cases[] = {
        {0, 1, -2, false, true},  // x >= 2: both zones
        {1, 0, 2, false, true},   // x <= 2 touches the first zone
        {1, 0, 2, true, false},   // x < 2 misses both
        {0, 1, -8, false, true},  // x >= 8: the second zone
        {0, 1, -8, true, false},  // x > 8: neither
        {0, 1, -6, false, true},  // x >= 6 only through the second zone
        {1, 0, 7, false, true},   // x <= 7 only through the first
        {1, 1, 0, true, false},   // x - x < 0 never holds
        {1, 1, 0, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fed.meetsConstraint(c.i, c.j, bound(c.value, c.strict)), c.meets)
            << "x" << c.i << " - x" << c.j << (c.strict ? " < " : " <= ") << c.value;
}

TEST(FederationMeetsConstraint, AnEmptyFederationMeetsNothing) {
    const fed_t empty(3);
    EXPECT_FALSE(empty.meetsConstraint(1, 0, dbm::rawInfinity));
    EXPECT_FALSE(empty.meetsConstraint(0, 0, dbm::rawLessEqualZero));
}

} // namespace
