/*
 * Checks bounds_t as an inclusive interval of int32_t values. Join gives the hull and meet gives
 * the overlap. Any interval whose lower end exceeds its upper end is empty, with size 0. Size is a
 * count wide enough to hold the 4294967296 integers of the full range.
 */
#include "model/Bounds.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Mavo::bounds_t;

constexpr int32_t minInt = std::numeric_limits<int32_t>::min();
constexpr int32_t maxInt = std::numeric_limits<int32_t>::max();

TEST(BoundsTest, CanonicalEmptyIsNeutralForJoin)
{
    const bounds_t empty = bounds_t::makeEmpty();
    // The canonical empty is (max, min), so its hull with (3, 5) takes min(max, 3) = 3 and
    // max(min, 5) = 5, which returns the other operand unchanged.
    EXPECT_EQ(empty, bounds_t(maxInt, minInt));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.join(bounds_t(3, 5)), bounds_t(3, 5));
    EXPECT_EQ(bounds_t(3, 5) | empty, bounds_t(3, 5));
}

TEST(BoundsTest, JoinAndMeet)
{
    EXPECT_EQ(bounds_t(1, 4).join(bounds_t(6, 9)), bounds_t(1, 9));
    const bounds_t apart = bounds_t(1, 4) & bounds_t(6, 9);
    // A meet of disjoint intervals keeps the larger lower end and the smaller upper end, giving
    // (6, 4), which counts as empty rather than as size 4 − 6 + 1 = −1.
    EXPECT_EQ(apart, bounds_t(6, 4));
    EXPECT_EQ(bounds_t(1, 4).meet(bounds_t(6, 9)), apart);
    EXPECT_TRUE(apart.isEmpty());
    EXPECT_EQ(apart.size(), 0);
    EXPECT_EQ(bounds_t(0, 10) & bounds_t(-5, 3), bounds_t(0, 3));
    EXPECT_NE(bounds_t(0, 10), bounds_t(0, 11));
}

TEST(BoundsTest, SizeCountsTheIntegers)
{
    EXPECT_EQ(bounds_t(-2, 2).size(), 5);
    EXPECT_EQ(bounds_t::singleton(7).size(), 1);
    EXPECT_EQ(bounds_t(0, maxInt).size(), 2147483648LL);
    EXPECT_EQ(bounds_t(minInt, -1).size(), 2147483648LL);
}

TEST(BoundsTest, Issue9_FullRangeSizeDoesNotWrapToEmpty)
{
    // Here upper − lower + 1 = 4294967296, which needs more than 32 bits.
    const bounds_t full(minInt, maxInt);
    EXPECT_FALSE(full.isEmpty());
    EXPECT_EQ(full.size(), 4294967296LL);
    EXPECT_GT(full.size(), bounds_t(-2, 2).size());
}

TEST(BoundsTest, IncludesAndContains)
{
    EXPECT_TRUE(bounds_t(0, 10).includes(bounds_t(2, 3)));
    EXPECT_FALSE(bounds_t(0, 10).includes(bounds_t(2, 11)));
    EXPECT_FALSE(bounds_t(0, 10).includes(bounds_t(-1, 3)));
    EXPECT_TRUE(bounds_t(0, 10).contains(0));
    EXPECT_TRUE(bounds_t(0, 10).contains(10));
    EXPECT_FALSE(bounds_t(0, 10).contains(11));
    EXPECT_FALSE(bounds_t::makeEmpty().contains(0));
    EXPECT_EQ(bounds_t::singleton(-4), bounds_t(-4, -4));
}

} // namespace
