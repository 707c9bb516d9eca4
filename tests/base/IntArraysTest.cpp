/*
 * Unit tests for the 32-bit integer-array helpers: copying, filling, comparing, sorting, filling
 * with random values, and allocating. Each is checked at its edges: zero length, null pointers,
 * unsigned order and oversized counts.
 */
#include "base/IntArrays.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <numeric>
#include <vector>

namespace {

using namespace base;

TEST(IntArrays, CopyBelowAndAboveTheBulkThreshold)
{
    // Sizes run from empty through 179 and 180 to 500. The destination has one extra element
    // preset to 99, so any write past n shows up.
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(179), std::size_t(180), std::size_t(500)}) {
        std::vector<int32_t> source(n);
        std::iota(source.begin(), source.end(), -7);
        std::vector<int32_t> destination(n + 1, 99);
        copyInts(destination.data(), source.data(), n);
        EXPECT_TRUE(std::equal(source.begin(), source.end(), destination.begin())) << n;
        EXPECT_EQ(destination[n], 99) << "wrote past the end for n = " << n;
    }
}

TEST(IntArrays, Fill)
{
    int32_t a[5] = {0, 0, 0, 0, 7};
    fillInts(a, 4, -3);
    EXPECT_EQ(std::vector<int32_t>(a, a + 5), (std::vector<int32_t>{-3, -3, -3, -3, 7}));
}

TEST(IntArrays, EqualIntsHandlesIdentityAndNull)
{
    int32_t a[3] = {1, 2, 3};
    int32_t b[3] = {1, 2, 3};
    int32_t c[3] = {1, 2, 4};
    EXPECT_TRUE(equalInts(a, a, 3));
    EXPECT_TRUE(equalInts(a, a, 0));
    EXPECT_TRUE(equalInts(a, b, 3));
    EXPECT_FALSE(equalInts(a, c, 3));
    EXPECT_TRUE(equalInts(a, c, 2));
    // A null pointer never equals a real array, even at length 0. The same pointer compared with
    // itself is equal at any length.
    EXPECT_FALSE(equalInts(a, nullptr, 3));
    EXPECT_FALSE(equalInts(nullptr, a, 0));
}

TEST(IntArrays, AnyIntDiffers)
{
    int32_t same[4] = {5, 5, 5, 5};
    int32_t other[4] = {5, 5, 6, 5};
    EXPECT_EQ(anyIntDiffers(same, 4, 5), 0);
    EXPECT_NE(anyIntDiffers(other, 4, 5), 0);
    EXPECT_NE(anyIntDiffers(same, 4, -5), 0);
    EXPECT_EQ(anyIntDiffers(other, 0, 1), 0);
}

TEST(IntArrays, SortUIntsComparesUnsigned)
{
    // These values would be negative as int32_t. Sorted as unsigned they must go last, so a signed
    // comparison fails this case.
    uint32_t a[5] = {4294967295u, 0, 7, 2147483648u, 3};
    sortUInts(a, 5);
    EXPECT_EQ(std::vector<uint32_t>(a, a + 5), (std::vector<uint32_t>{0, 3, 7, 2147483648u, 4294967295u}));
    uint32_t one[1] = {9};
    sortUInts(one, 1);
    EXPECT_EQ(one[0], 9u);
}

TEST(IntArrays, FillRandomIntsDrawsFromTheCGenerator)
{
    std::srand(17);
    int32_t expected[6];
    for (int32_t& e : expected)
        e = std::rand();
    std::srand(17);
    int32_t a[6];
    fillRandomInts(a, 6);
    EXPECT_EQ(std::vector<int32_t>(a, a + 6), std::vector<int32_t>(expected, expected + 6));
}

TEST(IntArrays, NewIntsRefusesOverflowingLengths)
{
    int32_t* a = newInts(10);
    a[9] = 1;
    deleteInts(a);
    deleteInts(nullptr);
    // SIZE_MAX / 2 elements of four bytes cannot be sized in size_t, so the request must throw
    // rather than allocate.
    EXPECT_THROW(newInts(SIZE_MAX / 2), std::bad_array_new_length);
}

} // namespace
