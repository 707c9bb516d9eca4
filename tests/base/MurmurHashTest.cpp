/*
 * Pins murmurHash64A to a known output. Also checks that the seed, the length and every byte
 * inside the length change the result, that bytes past the length are ignored, and that the
 * address the data sits at makes no difference.
 */
#include "base/MurmurHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using base::murmurHash64A;

TEST(MurmurHash, KnownValues)
{
    EXPECT_EQ(murmurHash64A("abc", 3, 0), 0xbfdbe9adb176b06cULL);
    EXPECT_EQ(murmurHash64A("", 0, 0), 0u);
}

TEST(MurmurHash, SeedAndEveryLengthMatter)
{
    const char data[] = "0123456789abcdefghij";
    EXPECT_NE(murmurHash64A("abc", 3, 0), murmurHash64A("abc", 3, 1));
    std::set<uint64_t> seen;
    // Each prefix of the same text, lengths 0 to 20, must hash differently, so the set ends with
    // 21 values.
    for (std::size_t length = 0; length <= 20; ++length)
        seen.insert(murmurHash64A(data, length, 7));
    EXPECT_EQ(seen.size(), 21u);
}

TEST(MurmurHash, EveryByteOfABlockAndOfTheTailCounts)
{
    // 8 bytes: one block and no tail; 7 bytes: only a tail; 15: both.
    for (std::size_t length : {std::size_t(7), std::size_t(8), std::size_t(15)}) {
        unsigned char data[16] = {};
        const uint64_t base = murmurHash64A(data, length, 0);
        for (std::size_t i = 0; i < length; ++i) {
            data[i] = 1;
            EXPECT_NE(murmurHash64A(data, length, 0), base) << "length " << length << " byte " << i;
            data[i] = 0;
        }
        // Bytes beyond the length are not read.
        data[length] = 0xff;
        EXPECT_EQ(murmurHash64A(data, length, 0), base);
    }
}

TEST(MurmurHash, DoesNotDependOnAlignment)
{
    alignas(8) unsigned char buffer[64];
    for (std::size_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = static_cast<unsigned char>(i * 37 + 1);
    const uint64_t aligned = murmurHash64A(buffer + 8, 27, 99);
    alignas(8) unsigned char shifted[64];
    // The 27 bytes are three 8-byte blocks and a 3-byte tail. Placing them 3 bytes past an 8-byte
    // boundary makes every block start unaligned.
    std::memcpy(shifted + 3, buffer + 8, 27);
    EXPECT_EQ(murmurHash64A(shifted + 3, 27, 99), aligned);
}

} // namespace
