#pragma once
// Zone blocks: every zone the system keeps lives in one DbmBlock, a single allocation
// of a small header followed by the dim x dim raw bounds of a closed matrix (see
// zones/Dbm.h). Blocks are shared by zone handles and federation list nodes through
// the reference count, copied on write, and may be interned (zones/ZoneInternTable.h)
// so that equal zones share one block. A block held by more than one holder, or
// interned, is read-only.
//
// Blocks come from per-dimension free lists and go back to them: a zone that dies makes
// room for the next zone of its dimension without a call to the system allocator.
// Pools only grow; blocks are given back to the system only by freeAllBlocks.
//
// Start-up and exit: the process-wide pool is constant-initialised and never
// destroyed, so a zone held in static storage of any file can be made before main and
// released after it (during static destruction) without meeting an uninitialised or
// freed pool. Everything stays reachable until the process ends, so the leak checker
// sees no leak and the exit status is the program's own.

#include "zones/RawBound.h"

#include <cstddef>
#include <cstdint>

namespace dbm {

struct DbmBlock {
    // Next block of the same intern-table chain; while free, the next free block.
    DbmBlock* next;
    // The pointer that points at this block in its chain (the bucket entry or the
    // previous block's next), so that a block unlinks itself in constant time.
    DbmBlock** previousLink;
    // Bits 0-14 the dimension, bits 15-30 bits 15-30 of the matrix hash while
    // interned, bit 31 set exactly while the block is in the intern table.
    uint32_t info;
    // Handles and list nodes that hold the block; the intern table does not count.
    int32_t refCount;
    // The matrix follows the header.

    static constexpr uint32_t dimensionMask = 0x7fff;
    static constexpr uint32_t hashBitsMask = 0x7fff8000;
    static constexpr uint32_t internedBit = 0x80000000u;
    // The info word holds no larger dimension; callers keep dimensions at most this.
    static constexpr uint32_t maxDimension = dimensionMask;

    uint32_t dimension() const { return info & dimensionMask; }
    bool isInterned() const { return (info & internedBit) != 0; }
    RawBound* matrix() { return reinterpret_cast<RawBound*>(this + 1); }
    const RawBound* matrix() const { return reinterpret_cast<const RawBound*>(this + 1); }

    // Bytes of one block of dimension dim.
    static constexpr std::size_t byteSize(uint32_t dim) {
        return sizeof(DbmBlock) + sizeof(RawBound) * static_cast<std::size_t>(dim) * dim;
    }

    // A block of dimension dim from the process-wide pool; its info word, count and
    // matrix are left as found, for the caller to set. Throws std::bad_alloc.
    static DbmBlock* allocate(uint32_t dim);
    // Back to the free list of its dimension in the process-wide pool.
    static void deallocate(DbmBlock* block) noexcept;
    // A block whose count reached 0: leaves the intern table when interned, then goes
    // back to its pool.
    static void destroy(DbmBlock* block) noexcept;
};

static_assert(sizeof(DbmBlock) % alignof(RawBound) == 0, "the matrix must follow the header without padding");

// Free lists of blocks, one per dimension, each singly linked through next. Starts with
// 16 lists (dimensions 0 to 15) and grows when a block of a larger dimension comes back.
class DbmBlockPool {
public:
    static constexpr uint32_t initialLength = 16;
    // Extra lists beyond the dimension that made the array grow.
    static constexpr uint32_t growthMargin = 8;

    constexpr DbmBlockPool() : lists(initialLists), length(initialLength), initialLists{} {}
    DbmBlockPool(const DbmBlockPool&) = delete;
    DbmBlockPool& operator=(const DbmBlockPool&) = delete;
    // For pools other than the process-wide one (which is never destroyed): gives the
    // free blocks and a grown list array back to the system.
    ~DbmBlockPool();

    // Pops the head of the list of dim, or allocates a new block of that dimension
    // (without touching the list array). The contents are left as found.
    DbmBlock* take(uint32_t dim);
    // Pushes the block on the list of its dimension, growing the list array to
    // dimension + growthMargin lists first when it is too short.
    void give(DbmBlock* block) noexcept;

    uint32_t listCount() const { return length; }
    // Head of the free list of dim; null when it is empty or beyond the array.
    const DbmBlock* freeList(uint32_t dim) const { return dim < length ? lists[dim] : nullptr; }
    std::size_t freeBlockCount(uint32_t dim) const;

    static DbmBlockPool& processPool();

    friend void freeAllBlocks(DbmBlockPool& pool) noexcept;

private:
    DbmBlock** lists;
    uint32_t length;
    DbmBlock* initialLists[initialLength];
};

// Gives every block of every free list back to the system and empties the lists; the
// list array stays.
void freeAllBlocks(DbmBlockPool& pool) noexcept;

} // namespace dbm
