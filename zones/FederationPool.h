#pragma once
// Pools of fixed-size elements for federation bodies and list nodes.
//
// A pool takes memory from the system one block of N elements at a time and never
// gives a block back while the process runs: taking an element pops the head of a free
// list, returning one pushes it back (last returned, first reused). A free element
// keeps the free-list link in its first word, which both element types reserve for it
// (a body's zone count, a node's next pointer).
//
// A pool has a constant initialiser and no destructor that does anything, so a pool
// defined at namespace scope is ready before any dynamic initialisation and stays
// usable until its owner calls freeAll.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include <sanitizer/asan_interface.h>

namespace dbm {

template <typename T, std::size_t N>
class FixedPool {
    static_assert(sizeof(T) >= sizeof(void*) && sizeof(T) % sizeof(void*) == 0,
                  "a pool element must hold the free-list link in its first word");

public:
    static constexpr std::size_t elementsPerBlock = N;

    constexpr FixedPool() = default;
    FixedPool(const FixedPool&) = delete;
    FixedPool& operator=(const FixedPool&) = delete;
    ~FixedPool() = default; // process-wide pools are freed by freeAll, never here

    // Raw storage for one element; the caller constructs the element in it.
    // Throws std::bad_alloc when a new block cannot be had.
    T* take() {
        if (freeHead == nullptr) {
            T* element = takeFromNewBlock();
            ++used;
            return element;
        }
        ++used;
        unsigned char* element = freeHead;
        ASAN_UNPOISON_MEMORY_REGION(element, sizeof(T));
        freeHead = linkOf(element);
        return reinterpret_cast<T*>(element);
    }

    // Takes back an element whose contents the caller has already released.
    void give(T* element) {
        auto* raw = reinterpret_cast<unsigned char*>(element);
        setLink(raw, freeHead);
        freeHead = raw;
        --used;
        ASAN_POISON_MEMORY_REGION(raw, sizeof(T));
    }

    // Gives every block back to the system; the pool is empty afterwards and can grow
    // again. Only for exit, and for pools of tests.
    void freeAll() {
        while (lastBlock != nullptr) {
            Block* block = lastBlock;
            ASAN_UNPOISON_MEMORY_REGION(block, sizeof(Block));
            lastBlock = block->previous;
            ::operator delete(block);
        }
        freeHead = nullptr;
        blocks = 0;
        used = 0;
    }

    std::size_t blockCount() const { return blocks; }
    // Elements taken and not yet returned.
    std::size_t inUse() const { return used; }

    // Whether the element lies in the block that was allocated last.
    bool inLastBlock(const T* element) const {
        if (lastBlock == nullptr)
            return false;
        auto* raw = reinterpret_cast<const unsigned char*>(element);
        return raw >= lastBlock->elements && raw < lastBlock->elements + sizeof(lastBlock->elements);
    }

private:
    struct Block {
        Block* previous;
        alignas(T) unsigned char elements[N * sizeof(T)];
    };

    static unsigned char* linkOf(const unsigned char* element) {
        unsigned char* link;
        std::memcpy(&link, element, sizeof link);
        return link;
    }
    static void setLink(unsigned char* element, unsigned char* link) { std::memcpy(element, &link, sizeof link); }

    T* takeFromNewBlock() {
        auto* block = static_cast<Block*>(::operator new(sizeof(Block)));
        block->previous = lastBlock;
        lastBlock = block;
        ++blocks;
        // Chained in address order: the first element is handed out, the second heads
        // the free list.
        unsigned char* first = block->elements;
        unsigned char* end = first + N * sizeof(T);
        for (unsigned char* element = first + sizeof(T); element < end; element += sizeof(T)) {
            unsigned char* next = element + sizeof(T);
            setLink(element, next < end ? next : nullptr);
        }
        freeHead = N > 1 ? first + sizeof(T) : nullptr;
        ASAN_POISON_MEMORY_REGION(first + sizeof(T), (N - 1) * sizeof(T));
        return reinterpret_cast<T*>(first);
    }

    unsigned char* freeHead = nullptr;
    Block* lastBlock = nullptr;
    std::size_t blocks = 0;
    std::size_t used = 0;
};

} // namespace dbm
