// Zone blocks, their per-dimension pools, the zone intern table and the chain rehash.

#include "zones/ChainRehash.h"
#include "zones/DbmBlock.h"
#include "zones/DbmRef.h"
#include "zones/ZoneInternTable.h"

#include "base/MurmurHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace dbm;

namespace {

DbmBlock* takeBlock(DbmBlockPool& pool, uint32_t dim)
{
    DbmBlock* block = pool.take(dim);
    block->info = dim;
    block->refCount = 1;
    return block;
}

uint32_t hashOf(const DbmBlock* block)
{
    const uint32_t dim = block->dimension();
    // Hashes the dim * dim bounds after the header with seed 0, the same scheme the zone storage
    // tests use.
    return static_cast<uint32_t>(base::murmurHash64A(block->matrix(), sizeof(RawBound) * dim * dim, 0));
}

} // namespace

TEST(DbmBlock, MatrixFollowsTheHeaderAndBlocksAreWordAligned)
{
    EXPECT_EQ(sizeof(DbmBlock), 24u);
    DbmBlockPool pool;
    DbmBlock* block = takeBlock(pool, 3);
    // Bit 0 of the block address must be clear.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) & 1, 0u);
    EXPECT_EQ(reinterpret_cast<char*>(block->matrix()), reinterpret_cast<char*>(block) + sizeof(DbmBlock));
    EXPECT_EQ(block->dimension(), 3u);
    EXPECT_FALSE(block->isInterned());
    pool.give(block);
}

TEST(DbmBlockPool, BlocksAreRecycledPerDimension)
{
    DbmBlockPool pool;
    DbmBlock* three = takeBlock(pool, 3);
    pool.give(three);
    // A given block goes onto the free list of its own dimension.
    EXPECT_EQ(pool.freeBlockCount(3), 1u);
    DbmBlock* four = takeBlock(pool, 4);
    EXPECT_NE(four, three);
    // Dimension 4 does not reuse the dimension-3 block, but the next dimension-3 request takes it
    // back.
    EXPECT_EQ(takeBlock(pool, 3), three);
    EXPECT_EQ(pool.freeBlockCount(3), 0u);
    pool.give(three);
    pool.give(four);
}

TEST(DbmBlockPool, FreeingALargeDimensionGrowsTheListsAndKeepsTheOthers)
{
    DbmBlockPool pool;
    ASSERT_EQ(pool.listCount(), 16u);
    DbmBlock* small = takeBlock(pool, 5);
    DbmBlock* large = takeBlock(pool, 20);
    // Taking a dimension-20 block leaves the 16 lists alone; only giving it back grows them, here
    // to 28.
    EXPECT_EQ(pool.listCount(), 16u); // allocating beyond the lists leaves them alone
    pool.give(small);
    pool.give(large);
    EXPECT_EQ(pool.listCount(), 28u);
    // Growing the lists keeps the dimension-5 block that was already freed.
    EXPECT_EQ(pool.freeList(5), small);
    EXPECT_EQ(pool.freeList(20), large);
    EXPECT_EQ(takeBlock(pool, 20), large);
    EXPECT_EQ(takeBlock(pool, 5), small);
    pool.give(small);
    pool.give(large);
}

TEST(DbmBlockPool, FreeAllBlocksEmptiesTheListsAndKeepsTheArray)
{
    DbmBlockPool pool;
    std::vector<DbmBlock*> blocks;
    for (uint32_t dim : {1u, 2u, 2u, 30u})
        blocks.push_back(takeBlock(pool, dim));
    for (DbmBlock* block : blocks)
        pool.give(block);
    ASSERT_EQ(pool.freeBlockCount(2), 2u);
    const uint32_t lists = pool.listCount();
    freeAllBlocks(pool);
    // freeAllBlocks empties every free list but keeps the list array at its size.
    EXPECT_EQ(pool.listCount(), lists);
    for (uint32_t dim = 0; dim < lists; ++dim)
        EXPECT_EQ(pool.freeList(dim), nullptr) << dim;
}

namespace {

// Gives rehashDoubleChains its entry layout: next, a pointer to the link that points at this
// entry, and the info word whose bits choose the bucket.
struct DoubleEntry {
    DoubleEntry* next;
    DoubleEntry** previousLink;
    uint32_t info;
};

// A single-linked entry whose hash bits choose the bucket.
struct SingleEntry {
    SingleEntry* next;
    uint32_t hash;
};

} // namespace

TEST(ChainRehash, DoubleChainsSplitByTheNextBitAndStayLinked)
{
    uint32_t mask = 3;
    auto** buckets = new DoubleEntry*[4]();
    // Entries of bucket 1 with info words 1, 5, 9, 13 (bit 2 clear, set, clear, set),
    // pushed in that order, so the chain reads 13, 9, 5, 1.
    std::vector<DoubleEntry> entries(4);
    for (uint32_t k = 0; k < 4; ++k) {
        DoubleEntry& entry = entries[k];
        entry.info = 1 + 4 * k;
        entry.next = buckets[1];
        entry.previousLink = &buckets[1];
        if (buckets[1] != nullptr)
            buckets[1]->previousLink = &entry.next;
        buckets[1] = &entry;
    }
    rehashDoubleChains(buckets, mask);
    // The mask doubles from 3 to 7, and the checks below read all eight buckets and free them with
    // delete[], so the rehash must return the new eight-bucket array through buckets.
    ASSERT_EQ(mask, 7u);
    // Each new chain holds its entries in reversed order: 1 then 9 in bucket 1, 5 then 13 in bucket 5.
    EXPECT_EQ(buckets[1], &entries[0]);
    EXPECT_EQ(buckets[1]->next, &entries[2]);
    EXPECT_EQ(buckets[1]->next->next, nullptr);
    EXPECT_EQ(buckets[5], &entries[1]);
    EXPECT_EQ(buckets[5]->next, &entries[3]);
    for (uint32_t b = 0; b < 8; ++b) {
        if (b != 1 && b != 5) {
            EXPECT_EQ(buckets[b], nullptr) << b;
        }
        for (DoubleEntry* entry = buckets[b]; entry != nullptr; entry = entry->next) {
            EXPECT_EQ(entry->info & mask, b);
            // Each previousLink must point at the link that holds its entry, so that an entry can
            // be unlinked without walking its chain.
            EXPECT_EQ(*entry->previousLink, entry);
        }
    }
    delete[] buckets;
}

TEST(ChainRehash, SingleChainsSplitByTheNextBit)
{
    uint32_t mask = 1;
    auto** buckets = new SingleEntry*[2]();
    std::vector<SingleEntry> entries(3);
    const uint32_t hashes[] = {0, 2, 6};
    for (uint32_t k = 0; k < 3; ++k) {
        entries[k].hash = hashes[k];
        entries[k].next = buckets[0];
        // Hashes 0, 2 and 6 all fall in bucket 0 under mask 1, so the chain reads 6, 2, 0.
        buckets[0] = &entries[k];
    }
    rehashSingleChains(buckets, mask);
    ASSERT_EQ(mask, 3u);
    EXPECT_EQ(buckets[0], &entries[0]);
    EXPECT_EQ(buckets[0]->next, nullptr);
    EXPECT_EQ(buckets[2], &entries[1]);
    // Under mask 3, 0 stays in bucket 0 while 2 and 6 move to bucket 2; walking 6 then 2 and
    // pushing each to the front leaves 2 before 6.
    EXPECT_EQ(buckets[2]->next, &entries[2]);
    EXPECT_EQ(buckets[1], nullptr);
    EXPECT_EQ(buckets[3], nullptr);
    delete[] buckets;
}

TEST(ZoneInternTable, FindsEqualBlocksAndUnlinksInConstantTime)
{
    DbmBlockPool pool;
    ZoneInternTable table;
    DbmBlock* first = takeBlock(pool, 2);
    DbmBlock* equal = takeBlock(pool, 2);
    DbmBlock* other = takeBlock(pool, 2);
    const RawBound zone[] = {1, 1, 11, 1};
    const RawBound different[] = {1, -3, 11, 1};
    for (int k = 0; k < 4; ++k) {
        first->matrix()[k] = zone[k];
        equal->matrix()[k] = zone[k];
        other->matrix()[k] = different[k];
    }
    // Interning a new block returns it, marks it interned and copies the hash bits into its info
    // word.
    EXPECT_EQ(table.intern(first, hashOf(first)), first);
    EXPECT_TRUE(first->isInterned());
    EXPECT_EQ(first->info & DbmBlock::hashBitsMask, hashOf(first) & DbmBlock::hashBitsMask);
    // A block with equal contents finds the interned one and is not interned itself.
    EXPECT_EQ(table.intern(equal, hashOf(equal)), first);
    EXPECT_FALSE(equal->isInterned());
    EXPECT_EQ(table.intern(other, hashOf(other)), other);
    EXPECT_EQ(table.size(), 2u);

    table.remove(first);
    EXPECT_FALSE(first->isInterned());
    EXPECT_EQ(table.size(), 1u);
    // After the first block is removed, the equal block finds no match and is interned in its
    // place.
    EXPECT_EQ(table.intern(equal, hashOf(equal)), equal); // the equal one is interned now
    table.remove(equal);
    table.remove(other);
    EXPECT_EQ(table.size(), 0u);
    for (DbmBlock* block : {first, equal, other})
        pool.give(block);
}

TEST(ZoneInternTable, DoublesWhenItHoldsMoreBlocksThanItsMask)
{
    DbmBlockPool pool;
    ZoneInternTable table;
    ASSERT_EQ(table.mask(), 0x7fffu);
    std::vector<DbmBlock*> blocks;
    std::vector<uint32_t> bucketBefore;
    // Each k gives the block its own contents, so every insert adds a new entry until the table
    // grows.
    while (table.mask() == 0x7fff) {
        DbmBlock* block = takeBlock(pool, 2);
        const int32_t k = static_cast<int32_t>(blocks.size());
        const RawBound zone[] = {1, -2 * k - 1, 2 * k + 3, 1};
        for (int e = 0; e < 4; ++e)
            block->matrix()[e] = zone[e];
        const uint32_t hash = hashOf(block);
        bucketBefore.push_back(hash & 0x7fff);
        ASSERT_EQ(table.intern(block, hash), block);
        blocks.push_back(block);
    }
    // The table grows on the 32768th block, one more than its mask of 0x7fff.
    EXPECT_EQ(blocks.size(), 32768u);
    EXPECT_EQ(table.mask(), 0xffffu);
    EXPECT_TRUE(table.isGrowable());
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const DbmBlock* block = blocks[k];
        const uint32_t hash = hashOf(block);
        // Bit 15 of the info word holds bit 15 of the hash, which picks the new half. For example,
        // hash 0x1234abcd was in bucket 0x2bcd and moves to 0x2bcd + 0x8000 = 0xabcd.
        const uint32_t expected = bucketBefore[k] + ((block->info >> 15) & 1) * 0x8000;
        ASSERT_EQ(hash & 0xffff, expected) << k;
        bool found = false;
        // Walks the new bucket's chain to confirm the block was relinked there.
        for (const DbmBlock* entry = table.bucket(hash & 0xffff); entry != nullptr && !found; entry = entry->next)
            found = entry == block;
        ASSERT_TRUE(found) << k;
    }
    for (DbmBlock* block : blocks) {
        table.remove(block);
        pool.give(block);
    }
    EXPECT_EQ(table.size(), 0u);
}
