/*
 * Pool and free-list bookkeeping for DataAllocator, plus statistics and the encoder callbacks.
 * pools heads a singly linked list from the newest pool back, and only the newest pool is
 * bump-allocated between current and end; a pool holding one oversized chunk is linked in behind
 * the newest when made. Free chunks keep their link at their start and stay poisoned in
 * AddressSanitizer builds, so every read of a link goes through nextOf.
 */
#include "base/DataAllocator.h"

#include "base/ByteSize.h"
#include "base/FileStreamBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <ostream>

namespace base {

DataAllocator::FreeChunk* DataAllocator::nextOf(const FreeChunk* chunk)
{
    // The chunk is poisoned while on a list: only its link is opened, and closed again after the
    // read.
    unpoison(chunk, sizeof(FreeChunk));
    FreeChunk* next = chunk->next;
    poison(chunk, sizeof(FreeChunk));
    return next;
}

// Size classes 0 to 144 start with empty lists; larger classes get lists on demand.
DataAllocator::DataAllocator() : freeLists(initialClassCount, nullptr)
{
    pools = newPool(poolSpace);
    current = pools->start();
    end = current + poolSpace;
}

DataAllocator::~DataAllocator()
{
    while (pools != nullptr) {
        Pool* previous = pools->previous;
        unpoison(pools->start(), pools->space);
        std::free(pools);
        pools = previous;
    }
}

DataAllocator::Pool* DataAllocator::newPool(std::size_t space)
{
    if (space > SIZE_MAX - sizeof(Pool))
        throw std::bad_alloc();
    // malloc aligns to at least 16 bytes, and the header is 16 bytes: every chunk is
    // 8-byte aligned.
    void* memory = std::malloc(sizeof(Pool) + space);
    if (memory == nullptr)
        throw std::bad_alloc();
    auto* pool = static_cast<Pool*>(memory);
    pool->previous = nullptr;
    pool->space = space;
    poison(pool->start(), space);
    return pool;
}

uint32_t* DataAllocator::allocateBeyondPool(std::size_t units)
{
    // Checked in units so that units * 8 plus the header size cannot overflow.
    if (units > (SIZE_MAX - sizeof(Pool)) / 8)
        throw std::bad_alloc();
    if (units > poolSpace / 8) {
        // Larger than a pool: a pool of its own, kept behind the newest one so that
        // the newest pool goes on serving small requests.
        Pool* own = newPool(units * 8);
        // The oversized pool goes right after the newest one, never in front, so current and end
        // still point into the newest pool.
        own->previous = pools->previous;
        pools->previous = own;
        unpoison(own->start(), own->space);
        return reinterpret_cast<uint32_t*>(own->start());
    }
    Pool* fresh = newPool(poolSpace);
    // The unused tail of the old newest pool, always a whole number of units since every bump is
    // one, goes onto a free list instead of being lost; 24 leftover bytes become one chunk of
    // class 3.
    const std::size_t tail = static_cast<std::size_t>(end - current) / 8;
    if (tail != 0) {
        if (tail >= freeLists.size())
            growFreeLists(tail);
        pushFree(current, tail);
    }
    fresh->previous = pools;
    pools = fresh;
    char* chunk = fresh->start();
    current = chunk + units * 8;
    end = chunk + poolSpace;
    unpoison(chunk, units * 8);
    return reinterpret_cast<uint32_t*>(chunk);
}

void DataAllocator::releaseOwnPool(char* chunk)
{
    // A chunk larger than a pool fills a pool of its own, which goes back to the
    // system at once.
    Pool* own = reinterpret_cast<Pool*>(chunk) - 1;
    // The search starts behind the newest pool, which never holds an oversized chunk; a chunk not
    // found leaves the list as it is.
    for (Pool** link = &pools->previous; *link != nullptr; link = &(*link)->previous) {
        if (*link == own) {
            *link = own->previous;
            std::free(own);
            return;
        }
    }
}

void DataAllocator::growFreeLists(std::size_t units)
{
    // Eight classes of slack past the one asked for: class 200 gives 209 lists.
    freeLists.resize(units + 8, nullptr);
}

void DataAllocator::reset()
{
    // The newest pool is kept and rewound; the free lists keep their count but lose every chunk.
    Pool* older = pools->previous;
    pools->previous = nullptr;
    while (older != nullptr) {
        Pool* previous = older->previous;
        unpoison(older->start(), older->space);
        std::free(older);
        older = previous;
    }
    current = pools->start();
    end = current + pools->space;
    poison(current, pools->space);
    std::fill(freeLists.begin(), freeLists.end(), nullptr);
}

std::size_t DataAllocator::poolCount() const
{
    std::size_t count = 0;
    for (const Pool* pool = pools; pool != nullptr; pool = pool->previous)
        ++count;
    return count;
}

std::size_t DataAllocator::bytesOnList(std::size_t sizeClass) const
{
    std::size_t chunks = 0;
    for (const FreeChunk* chunk = freeLists[sizeClass]; chunk != nullptr; chunk = nextOf(chunk))
        ++chunks;
    return chunks * sizeClass * 8;
}

std::size_t DataAllocator::deallocatedBytes() const
{
    std::size_t bytes = 0;
    for (std::size_t c = 0; c < freeLists.size(); ++c)
        bytes += bytesOnList(c);
    return bytes;
}

bool DataAllocator::isAllocated(const void* chunk, std::size_t sizeClass) const
{
    const char* p = static_cast<const char*>(chunk);
    bool inUsedPart = false;
    for (const Pool* pool = pools; pool != nullptr && !inUsedPart; pool = pool->previous) {
        // The newest pool is used only up to current; older pools, oversized ones included, count
        // whole.
        const char* usedEnd = pool == pools ? current : pool->start() + pool->space;
        inUsedPart = p >= pool->start() && p < usedEnd;
    }
    if (!inUsedPart)
        return false;
    if (sizeClass < freeLists.size()) {
        for (const FreeChunk* free = freeLists[sizeClass]; free != nullptr; free = nextOf(free))
            if (reinterpret_cast<const char*>(free) == p)
                return false;
    }
    return true;
}

namespace {

void printBytesLine(std::ostream& out, const char* label, std::size_t bytes)
{
    out << label << ": " << bytes << "B";
    // Counts above 1024 also get the readable form, as 33554432B followed by a tab and = 32.0MB.
    if (bytes > 1024) {
        out << "\t= ";
        printByteSize(out, bytes);
    }
    out << "\n";
}

} // namespace

void DataAllocator::printStats(std::ostream& out) const
{
    std::size_t total = 0;
    for (const Pool* pool = pools; pool != nullptr; pool = pool->previous)
        total += pool->space;
    const std::size_t available = availableInCurrentPool();
    const std::size_t deallocated = deallocatedBytes();

    out << "DataAllocator stats: " << poolCount() << " pools allocated\n";
    printBytesLine(out, "Total memory             ", total);
    // Allocated memory is derived: total less the newest pool's unused tail and the free lists;
    // oversized pools count as allocated in full.
    printBytesLine(out, "Memory allocated         ", total - available - deallocated);
    printBytesLine(out, "Available in current pool", available);
    printBytesLine(out, "Deallocated available    ", deallocated);
    out << "Details of deallocated memory:";
    for (std::size_t c = 0; c < freeLists.size(); ++c) {
        if (freeLists[c] != nullptr) {
            out << " [" << c << "]=";
            printByteSize(out, bytesOnList(c));
        }
    }
    out << "\n";
}

void printStatsToFile(const DataAllocator& allocator, std::FILE* file)
{
    io::FileStreamBuffer buffer(file);
    std::ostream out(&buffer);
    allocator.printStats(out);
    // Flushed while the buffer over the file is still alive.
    out.flush();
}

uint32_t* allocateEncodingWords(std::size_t words, void* allocator)
{
    // The user data must be the DataAllocator itself; the cast is unchecked.
    return static_cast<DataAllocator*>(allocator)->allocate(words);
}

void freeEncodingWords(uint32_t* chunk, std::size_t words, void* allocator)
{
    static_cast<DataAllocator*>(allocator)->deallocate(chunk, words);
}

} // namespace base
