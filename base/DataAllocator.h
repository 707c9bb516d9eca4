#pragma once
// Pool allocator for arrays of 32-bit words whose size the caller always knows when
// it frees them (encoded zones, encoded discrete state parts). Sizes are rounded up
// to 8-byte units; a size class is a number of units. Allocation is a free-list pop
// or a pointer bump in the newest 32 MiB pool, freeing a list push or a step back of
// that pointer: no per-chunk header. Pools go back to the system only on reset or
// destruction. A request larger than a pool gets a pool of exactly its size.

#include "base/Object.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KORVAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVAN_ASAN 1
#endif
#endif
#ifdef KORVAN_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace base {

class DataAllocator : public Object {
public:
    static constexpr std::size_t poolSpace = 33554432;
    static constexpr std::size_t initialClassCount = 145;

    DataAllocator();
    DataAllocator(const DataAllocator&) = delete;
    DataAllocator& operator=(const DataAllocator&) = delete;
    ~DataAllocator() override;

    // Memory for n words, 8-byte aligned; null for n = 0.
    uint32_t* allocate(std::size_t words)
    {
        if (words == 0)
            return nullptr;
        const std::size_t units = sizeClassOf(words);
        if (units < freeLists.size() && freeLists[units] != nullptr)
            return popFree(units);
        // Compared in units: a byte count of a huge request would wrap around.
        if (units <= static_cast<std::size_t>(end - current) / 8) {
            const std::size_t bytes = units * 8;
            char* chunk = current;
            current += bytes;
            unpoison(chunk, bytes);
            return reinterpret_cast<uint32_t*>(chunk);
        }
        return allocateBeyondPool(units);
    }

    // Gives back a chunk of n words that this allocator handed out.
    void deallocate(void* chunk, std::size_t words)
    {
        if (words == 0)
            return;
        const std::size_t units = sizeClassOf(words);
        char* bytes = static_cast<char*>(chunk);
        if (units > poolSpace / 8) {
            releaseOwnPool(bytes);
        } else if (bytes + units * 8 == current) {
            current = bytes;
            poison(bytes, units * 8);
        } else if (units < freeLists.size()) {
            pushFree(bytes, units);
        } else {
            growFreeLists(units);
            pushFree(bytes, units);
        }
    }
    // Frees every pool but the newest and empties every free list: every chunk handed
    // out so far is gone.
    void reset();

    void printStats(std::ostream& out) const;

    // True when the chunk lies in the used part of a pool and is not on the free
    // list of its size class.
    bool isAllocated(const void* chunk, std::size_t sizeClass) const;

    static std::size_t sizeClassOf(std::size_t words) { return (words >> 1) + (words & 1); }

    std::size_t poolCount() const;
    std::size_t freeListCount() const { return freeLists.size(); }
    // The unused space at the end of the newest pool, in bytes.
    std::size_t availableInCurrentPool() const { return static_cast<std::size_t>(end - current); }
    // The bytes on all free lists.
    std::size_t deallocatedBytes() const;

private:
    struct FreeChunk {
        FreeChunk* next;
    };
    struct Pool {
        Pool* previous;
        std::size_t space; // bytes after this header
        char* start() { return reinterpret_cast<char*>(this + 1); }
        const char* start() const { return reinterpret_cast<const char*>(this + 1); }
    };

    // Freed chunks and unused pool space are poisoned in AddressSanitizer builds, so
    // that a use after free in the stores is caught.
    static void poison([[maybe_unused]] const void* memory, [[maybe_unused]] std::size_t bytes)
    {
#ifdef KORVAN_ASAN
        ASAN_POISON_MEMORY_REGION(memory, bytes);
#endif
    }
    static void unpoison([[maybe_unused]] const void* memory, [[maybe_unused]] std::size_t bytes)
    {
#ifdef KORVAN_ASAN
        ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#endif
    }
    static FreeChunk* nextOf(const FreeChunk* chunk);

    uint32_t* popFree(std::size_t units)
    {
        FreeChunk* chunk = freeLists[units];
        unpoison(chunk, units * 8);
        freeLists[units] = chunk->next;
        return reinterpret_cast<uint32_t*>(chunk);
    }
    void pushFree(char* chunk, std::size_t units)
    {
        auto* free = reinterpret_cast<FreeChunk*>(chunk);
        unpoison(chunk, sizeof(FreeChunk)); // a pool's unused tail is poisoned
        free->next = freeLists[units];
        freeLists[units] = free;
        poison(chunk, units * 8);
    }

    Pool* newPool(std::size_t space);
    uint32_t* allocateBeyondPool(std::size_t units);
    void releaseOwnPool(char* chunk);
    void growFreeLists(std::size_t units);
    std::size_t bytesOnList(std::size_t sizeClass) const;

    std::vector<FreeChunk*> freeLists;
    Pool* pools = nullptr; // the newest, linked to older ones
    char* current = nullptr;
    char* end = nullptr;
};

// Writes the statistics of the allocator to an open file and flushes it.
void printStatsToFile(const DataAllocator& allocator, std::FILE* file);

// The encoders' allocator callback over a DataAllocator passed as user data.
uint32_t* allocateEncodingWords(std::size_t words, void* allocator);
void freeEncodingWords(uint32_t* chunk, std::size_t words, void* allocator);

} // namespace base
