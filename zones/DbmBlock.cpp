#include "zones/DbmBlock.h"

#include "zones/ZoneInternTable.h"

#include <new>

#include <sanitizer/asan_interface.h>

namespace dbm {

namespace {

// The matrix of a free block is poisoned, so that reading a zone through a released
// handle is caught in sanitizer builds; the header keeps the free-list link readable.
void poisonMatrix(DbmBlock* block, uint32_t dim)
{
    ASAN_POISON_MEMORY_REGION(block->matrix(), DbmBlock::byteSize(dim) - sizeof(DbmBlock));
    (void)block;
    (void)dim;
}

void unpoisonMatrix(DbmBlock* block, uint32_t dim)
{
    ASAN_UNPOISON_MEMORY_REGION(block->matrix(), DbmBlock::byteSize(dim) - sizeof(DbmBlock));
    (void)block;
    (void)dim;
}

// Holds the process-wide pool without ever destroying it (see the file comment of the
// header): constant-initialised, with a destructor that does nothing.
union ProcessPoolHolder {
    DbmBlockPool pool;
    constexpr ProcessPoolHolder() : pool() {}
    ~ProcessPoolHolder() {}
};

constinit ProcessPoolHolder processPoolHolder;

} // namespace

DbmBlockPool& DbmBlockPool::processPool()
{
    return processPoolHolder.pool;
}

DbmBlockPool::~DbmBlockPool()
{
    freeAllBlocks(*this);
    if (lists != initialLists)
        delete[] lists;
}

DbmBlock* DbmBlockPool::take(uint32_t dim)
{
    if (dim < length) {
        if (DbmBlock* block = lists[dim]) {
            lists[dim] = block->next;
            unpoisonMatrix(block, dim);
            return block;
        }
    }
    return static_cast<DbmBlock*>(::operator new(DbmBlock::byteSize(dim)));
}

void DbmBlockPool::give(DbmBlock* block) noexcept
{
    const uint32_t dim = block->dimension();
    if (dim >= length) {
        const uint32_t grown = dim + growthMargin;
        auto* fresh = new (std::nothrow) DbmBlock*[grown];
        if (fresh == nullptr) {
            // Releasing a zone must not fail: without room for the list the block goes
            // back to the system instead.
            ::operator delete(block);
            return;
        }
        for (uint32_t d = 0; d < grown; ++d)
            fresh[d] = d < length ? lists[d] : nullptr;
        if (lists != initialLists)
            delete[] lists;
        lists = fresh;
        length = grown;
    }
    block->next = lists[dim];
    lists[dim] = block;
    poisonMatrix(block, dim);
}

std::size_t DbmBlockPool::freeBlockCount(uint32_t dim) const
{
    std::size_t count = 0;
    for (const DbmBlock* block = freeList(dim); block != nullptr; block = block->next)
        ++count;
    return count;
}

void freeAllBlocks(DbmBlockPool& pool) noexcept
{
    for (uint32_t dim = 0; dim < pool.length; ++dim) {
        DbmBlock* block = pool.lists[dim];
        pool.lists[dim] = nullptr;
        while (block != nullptr) {
            DbmBlock* next = block->next;
            unpoisonMatrix(block, dim);
            ::operator delete(block);
            block = next;
        }
    }
}

DbmBlock* DbmBlock::allocate(uint32_t dim)
{
    return DbmBlockPool::processPool().take(dim);
}

void DbmBlock::deallocate(DbmBlock* block) noexcept
{
    DbmBlockPool::processPool().give(block);
}

void DbmBlock::destroy(DbmBlock* block) noexcept
{
    if (block->isInterned())
        ZoneInternTable::processTable().remove(block);
    DbmBlockPool::processPool().give(block);
}

} // namespace dbm
