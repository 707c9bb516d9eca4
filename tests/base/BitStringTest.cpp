/*
 * Checks three groups of bit-string helpers. The first builds and verifies an index table that
 * gives each set bit's position its rank among the set bits. The second fills a string with a
 * requested number of set bits. The third moves the bits at or above a position into clear places
 * below it.
 */
#include "base/BitString.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>

namespace {

using namespace base;

TEST(BitString, IndexTableHoldsRanksOfSetBits)
{
    const uint32_t bits[1] = {0b1010};
    uint32_t table[32] = {};
    // Bits 1 and 3 are set, so 2 is returned and the ranks follow position order: table[1] is 0
    // and table[3] is 1.
    EXPECT_EQ(bitsToIndexTable(bits, 1, table), 2u);
    EXPECT_EQ(table[1], 0u);
    EXPECT_EQ(table[3], 1u);
    EXPECT_TRUE(isIndexTableOfBits(bits, 1, table, 2));
    // Checking against a count that is off by one, or a table with a wrong rank, must fail.
    EXPECT_FALSE(isIndexTableOfBits(bits, 1, table, 3));
    table[3] = 0;
    EXPECT_FALSE(isIndexTableOfBits(bits, 1, table, 2));
}

TEST(BitString, IndexTableSpansWords)
{
    // Bit 31 of word 0 and bit 0 of word 1 are string positions 31 and 32, so ranks continue
    // across the word boundary.
    const uint32_t bits[2] = {0x80000000u, 0x1u};
    uint32_t table[64] = {};
    EXPECT_EQ(bitsToIndexTable(bits, 2, table), 2u);
    EXPECT_EQ(table[31], 0u);
    EXPECT_EQ(table[32], 1u);
    EXPECT_TRUE(isIndexTableOfBits(bits, 2, table, 2));
}

TEST(BitString, RandomBitStringWithNoBitsClears)
{
    uint32_t bits[3] = {1, 2, 3};
    randomBitString(bits, 3, 0, 0xffffffffu);
    EXPECT_EQ(bits[0] | bits[1] | bits[2], 0u);
}

TEST(BitString, RandomBitStringKeepsTheLowestBitsOfTheWordThatOverflows)
{
    uint32_t bits[3] = {};
    // Forty bits fill word 0 and leave 40 - 32 = 8 low bits, 0xff, in word 1. Word 2 stays clear.
    randomBitString(bits, 3, 40, 0xffffffffu);
    EXPECT_EQ(bits[0], 0xffffffffu);
    EXPECT_EQ(bits[1], 0xffu);
    EXPECT_EQ(bits[2], 0u);
}

TEST(BitString, RandomBitStringSetsExactlyTheAskedNumber)
{
    for (unsigned seed = 1; seed < 20; ++seed) {
        // Seeding each round makes any failure replayable. The count of 50 out of 128 bits must
        // hold for every seed.
        std::srand(seed);
        uint32_t bits[4] = {};
        randomBitString(bits, 4, 50, 0);
        int set = 0;
        for (uint32_t w : bits)
            set += std::popcount(w);
        EXPECT_EQ(set, 50) << "seed " << seed;
    }
}

TEST(BitString, RandomBitStringWithMoreBitsThanTheStringSetsAll)
{
    uint32_t bits[2] = {};
    // Asking for 100 bits of a 64-bit string sets every bit instead of failing.
    randomBitString(bits, 2, 100, 0);
    EXPECT_EQ(bits[0], 0xffffffffu);
    EXPECT_EQ(bits[1], 0xffffffffu);
}

TEST(BitString, MoveBitsBelow)
{
    struct Case {
        uint32_t before[2];
        std::size_t position;
        uint32_t after[2];
    };
    const Case cases[] = {
        // bits 5 and 6 move to the clear positions 4 and 3
        {{0b1100010, 0}, 5, {0b0011010, 0}},
        // bit 3 finds no clear position below 2: dropped
        {{0b1011, 0}, 2, {0b0011, 0}},
        // across the word boundary
        {{0x80000000u, 0x1u}, 32, {0xc0000000u, 0}},
        // a position beyond the string changes nothing
        {{0xf0, 0x1}, 64, {0xf0, 0x1}},
        // nothing at or above the position
        {{0x3, 0}, 10, {0x3, 0}},
    };
    for (const Case& c : cases) {
        uint32_t bits[2] = {c.before[0], c.before[1]};
        moveBitsBelow(bits, 2, c.position);
        EXPECT_EQ(bits[0], c.after[0]) << "position " << c.position;
        EXPECT_EQ(bits[1], c.after[1]) << "position " << c.position;
    }
}

} // namespace
