/*
 * Tests a pool allocator that hands out 32-bit words in 8-byte units. Requests are served from the
 * top of the current pool of `poolSpace` bytes. Freed chunks go onto last-in-first-out free lists,
 * one per size class in units. The exception is the chunk at the pool top, whose space returns to
 * the pool. A request larger than a pool gets a pool of its own. A size whose byte count overflows
 * is refused, `reset` keeps one pool, and the statistics text shows all of this.
 */
#include "base/DataAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

namespace {

using base::DataAllocator;

// The number of 8-byte units in a pool, which is also the pool's size in words divided by two.
constexpr std::size_t poolUnits = DataAllocator::poolSpace / 8;

std::string stats(const DataAllocator& allocator)
{
    std::ostringstream out;
    allocator.printStats(out);
    return out.str();
}

std::size_t distance(const void* a, const void* b)
{
    return static_cast<std::size_t>(static_cast<const char*>(b) - static_cast<const char*>(a));
}

TEST(DataAllocator, RoundsWordsUpToEightByteUnits)
{
    base::ObjectRef<DataAllocator> allocator(new DataAllocator);
    EXPECT_EQ(allocator->allocate(0), nullptr);
    uint32_t* one = allocator->allocate(1);
    uint32_t* two = allocator->allocate(2);
    uint32_t* three = allocator->allocate(3);
    uint32_t* after = allocator->allocate(1);
    EXPECT_EQ(distance(one, two), 8u);
    EXPECT_EQ(distance(two, three), 8u);
    // Three words round up to two units, so the next chunk starts 16 bytes later.
    EXPECT_EQ(distance(three, after), 16u);
    for (uint32_t* p : {one, two, three, after})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    three[3] = 1; // the whole rounded unit is usable
}

TEST(DataAllocator, FreeingTheLastChunkGivesTheSpaceBackToThePool)
{
    DataAllocator allocator;
    allocator.allocate(4);
    // Six words are three units, 24 bytes, at the top of the pool. Freeing them moves the top back
    // instead of filling a free list. Five words also round to three units, so the same address
    // comes back.
    uint32_t* last = allocator.allocate(6);
    const std::size_t available = allocator.availableInCurrentPool();
    allocator.deallocate(last, 6);
    EXPECT_EQ(allocator.availableInCurrentPool(), available + 24);
    EXPECT_EQ(allocator.deallocatedBytes(), 0u);
    EXPECT_FALSE(allocator.isAllocated(last, 3));
    EXPECT_EQ(allocator.allocate(5), last);
}

TEST(DataAllocator, FreedChunksAreReusedBySizeClass)
{
    DataAllocator allocator;
    uint32_t* a = allocator.allocate(4);
    uint32_t* b = allocator.allocate(4);
    // Allocating one more word keeps b from being the top chunk, so freeing a and b fills the
    // class-2 list with 2 × 16 = 32 bytes.
    allocator.allocate(1);
    allocator.deallocate(a, 4);
    allocator.deallocate(b, 3); // same class: 2 units
    EXPECT_EQ(allocator.deallocatedBytes(), 32u);
    // a counts as free only under its own class, 2, and not under class 1.
    EXPECT_FALSE(allocator.isAllocated(a, 2));
    EXPECT_TRUE(allocator.isAllocated(a, 1));
    uint32_t* p = allocator.allocate(1); // bumped: class 1 has no free chunk
    uint32_t* q = allocator.allocate(1);
    EXPECT_EQ(q, p + 2);
    // The list is last in, first out: b, freed after a, comes back first, and once both are reused
    // no freed bytes remain.
    EXPECT_EQ(allocator.allocate(3), b);
    EXPECT_EQ(allocator.allocate(4), a);
    EXPECT_TRUE(allocator.isAllocated(a, 2));
    EXPECT_EQ(allocator.deallocatedBytes(), 0u);
}

TEST(DataAllocator, FreeingALargeClassGrowsTheFreeLists)
{
    DataAllocator allocator;
    EXPECT_EQ(allocator.freeListCount(), 145u);
    // Class 200 is beyond the initial 145 lists, so freeing it grows the count to 208. The
    // one-word allocation after it keeps the chunk off the pool top.
    uint32_t* big = allocator.allocate(400); // class 200
    allocator.allocate(1);
    allocator.deallocate(big, 400);
    EXPECT_EQ(allocator.freeListCount(), 208u);
    EXPECT_EQ(allocator.allocate(399), big);
}

TEST(DataAllocator, ARequestBeyondThePoolOpensANewOneAndKeepsTheTail)
{
    DataAllocator allocator;
    // This leaves three units, 24 bytes, in the first pool. Eight words need four units, so a
    // second pool opens, and the 24-byte tail is counted as freed space in class 3.
    uint32_t* first = allocator.allocate(2 * (poolUnits - 3));
    EXPECT_EQ(allocator.availableInCurrentPool(), 24u);
    uint32_t* second = allocator.allocate(8);
    EXPECT_EQ(allocator.poolCount(), 2u);
    EXPECT_EQ(allocator.deallocatedBytes(), 24u);
    EXPECT_NE(second, first + 2 * (poolUnits - 3));
    // The old pool's tail serves its own size class.
    EXPECT_EQ(allocator.allocate(6), first + 2 * (poolUnits - 3));
    EXPECT_EQ(stats(allocator).rfind("DataAllocator stats: 2 pools allocated\n", 0), 0u);
}

TEST(DataAllocator, ARequestLargerThanAPoolGetsAPoolOfItsOwn)
{
    DataAllocator allocator;
    uint32_t* small = allocator.allocate(2);
    const std::size_t available = allocator.availableInCurrentPool();
    // poolUnits + 3 units exceed any pool, so this chunk gets a pool of its own. The current pool
    // stays in use, and freeing the chunk drops its pool again.
    const std::size_t words = 2 * poolUnits + 6;
    uint32_t* huge = allocator.allocate(words);
    ASSERT_NE(huge, nullptr);
    // Every word is there (AddressSanitizer checks the ends).
    huge[0] = 1;
    huge[words - 1] = 2;
    std::memset(huge, 0x5a, words * 4);
    EXPECT_EQ(allocator.poolCount(), 2u);
    EXPECT_TRUE(allocator.isAllocated(huge, DataAllocator::sizeClassOf(words)));
    // The newest pool goes on serving small requests.
    EXPECT_EQ(allocator.availableInCurrentPool(), available);
    EXPECT_EQ(allocator.allocate(2), small + 2);
    allocator.deallocate(huge, words);
    EXPECT_EQ(allocator.poolCount(), 1u);
    EXPECT_EQ(allocator.deallocatedBytes(), 0u);
}

TEST(DataAllocator, ARequestWhoseByteSizeOverflowsIsRefused)
{
    // Counted in bytes these sizes wrap around to almost nothing; they must never be
    // served from the pool top.
    const std::size_t words[] = {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX / 2, SIZE_MAX / 4 + 1};
    for (std::size_t n : words) {
        DataAllocator allocator;
        EXPECT_THROW(allocator.allocate(n), std::bad_alloc) << n;
        // A refused request leaves the pool untouched and the allocator still usable.
        EXPECT_EQ(allocator.availableInCurrentPool(), DataAllocator::poolSpace) << n;
        EXPECT_EQ(allocator.poolCount(), 1u) << n;
        EXPECT_NE(allocator.allocate(2), nullptr) << n;
    }
    // Two words per unit, rounded up: SIZE_MAX is odd, so its class is SIZE_MAX / 2 + 1 without
    // overflowing.
    EXPECT_EQ(DataAllocator::sizeClassOf(SIZE_MAX), SIZE_MAX / 2 + 1);
}

TEST(DataAllocator, ResetKeepsOnlyTheNewestPool)
{
    DataAllocator allocator;
    // One unit is left, so the two-unit chunk opens a second pool. The oversized request then
    // opens a third, which is its own.
    allocator.allocate(2 * (poolUnits - 1));
    uint32_t* chunk = allocator.allocate(4);
    allocator.allocate(2 * poolUnits + 2);
    allocator.allocate(2);
    allocator.deallocate(chunk, 4);
    EXPECT_EQ(allocator.poolCount(), 3u);
    // The first pool and the oversized one go, the free lists empty, and the second pool is
    // rewound, so its first chunk is handed out again.
    allocator.reset();
    EXPECT_EQ(allocator.poolCount(), 1u);
    EXPECT_EQ(allocator.deallocatedBytes(), 0u);
    EXPECT_EQ(allocator.availableInCurrentPool(), DataAllocator::poolSpace);
    EXPECT_EQ(allocator.allocate(4), chunk); // the newest pool starts over
}

TEST(DataAllocator, StatisticsText)
{
    DataAllocator allocator;
    EXPECT_EQ(stats(allocator), "DataAllocator stats: 1 pools allocated\n"
                                "Total memory             : 33554432B\t= 32.0MB\n"
                                "Memory allocated         : 0B\n"
                                "Available in current pool: 33554432B\t= 32.0MB\n"
                                "Deallocated available    : 0B\n"
                                "Details of deallocated memory:\n");
    // Units used: 1 + 1 + 300 + 1, 2424 bytes, leaving 33554432 - 2424 = 33552008. Freeing a (8B)
    // and c (2400B) gives 2408 freed bytes, 16 still allocated, and one entry per class.
    uint32_t* a = allocator.allocate(2);
    allocator.allocate(2);
    uint32_t* c = allocator.allocate(600);
    allocator.allocate(1);
    allocator.deallocate(a, 2);
    allocator.deallocate(c, 600);
    EXPECT_EQ(stats(allocator), "DataAllocator stats: 1 pools allocated\n"
                                "Total memory             : 33554432B\t= 32.0MB\n"
                                "Memory allocated         : 16B\n"
                                "Available in current pool: 33552008B\t= 32.0MB\n"
                                "Deallocated available    : 2408B\t= 2.4kB\n"
                                "Details of deallocated memory: [1]=8B [300]=2.4kB\n");
}

TEST(DataAllocator, StatisticsToAFile)
{
    DataAllocator allocator;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    base::printStatsToFile(allocator, file);
    std::rewind(file);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "DataAllocator stats: 1 pools allocated\n");
    std::fclose(file);
}

TEST(DataAllocator, EncodingCallbacks)
{
    DataAllocator allocator;
    // Three words are two units, so the chunk is checked under class 2.
    uint32_t* p = base::allocateEncodingWords(3, &allocator);
    EXPECT_TRUE(allocator.isAllocated(p, 2));
    base::freeEncodingWords(p, 3, &allocator);
    EXPECT_FALSE(allocator.isAllocated(p, 2));
}

} // namespace
