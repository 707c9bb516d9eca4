/*
 * Interns zone matrices so that equal matrices share one block. intern searches the bucket chosen
 * by hash & bucketMask for a block with the same info word and equal entries, and returns that
 * block or links the new one at the head of the bucket. Each block holds previousLink, the address
 * of the pointer that reaches it, so remove unlinks it without searching the bucket. Buckets are
 * allocated at the first intern, and the table grows by rehashing while growable holds.
 */
#include "zones/ZoneInternTable.h"

#include "base/IntArrays.h"
#include "zones/ChainRehash.h"

namespace dbm {

namespace {

// Holds the process-wide table without ever destroying it: zones released during
// static destruction still leave the table through it.
union ProcessTableHolder {
    ZoneInternTable table;
    constexpr ProcessTableHolder() : table() {}
    ~ProcessTableHolder() {}
};

// Constant-initialized, so the table exists before any dynamic initializer can intern a zone.
constinit ProcessTableHolder processTableHolder;

} // namespace

ZoneInternTable& ZoneInternTable::processTable()
{
    return processTableHolder.table;
}

ZoneInternTable::~ZoneInternTable()
{
    delete[] buckets;
}

DbmBlock* ZoneInternTable::intern(DbmBlock* block, uint32_t hash)
{
    if (buckets == nullptr)
        buckets = new DbmBlock*[static_cast<std::size_t>(bucketMask) + 1]();

    const uint32_t dim = block->dimension();
    const uint32_t info = (hash & DbmBlock::hashBitsMask) | dim | DbmBlock::internedBit;
    const std::size_t entries = static_cast<std::size_t>(dim) * dim;
    DbmBlock** head = &buckets[hash & bucketMask];
    // The info word is compared before the entries, so a full matrix comparison happens only for
    // candidates whose info word matches.
    for (DbmBlock* candidate = *head; candidate != nullptr; candidate = candidate->next)
        if (candidate->info == info && base::equalInts(candidate->matrix(), block->matrix(), entries))
            return candidate;

    block->info = info;
    block->next = *head;
    block->previousLink = head;
    if (*head != nullptr)
        (*head)->previousLink = &block->next;
    *head = block;
    ++count;
    // Grows once count passes bucketMask >> shift; growable is cleared after the mask passes
    // lastGrowableMask, and after that chains just get longer.
    if (count > (bucketMask >> shift) && growable) {
        rehashDoubleChains(buckets, bucketMask);
        growable = bucketMask <= lastGrowableMask;
    }
    return block;
}

void ZoneInternTable::remove(DbmBlock* block) noexcept
{
    *block->previousLink = block->next;
    if (block->next != nullptr)
        block->next->previousLink = block->previousLink;
    --count;
    // Only the interned bit is cleared; the hash bits and dimension in info stay as they were.
    block->info &= ~DbmBlock::internedBit;
}

} // namespace dbm
