#pragma once
// Scratch space of the zone kernels: a fixed buffer on the stack, large enough for
// every zone a model really has, with a heap fallback for larger ones so that no
// dimension is refused. Runtime-sized stack arrays are not used.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dbm {

template <typename T, std::size_t N>
class ScratchArray {
public:
    explicit ScratchArray(std::size_t count) : data(count <= N ? fixed : new T[count]) {}
    ~ScratchArray() {
        if (data != fixed)
            delete[] data;
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    T* get() { return data; }
    T& operator[](std::size_t index) { return data[index]; }

private:
    T fixed[N];
    T* data;
};

// Bit vectors of clocks: 32 words hold 1024 clocks.
using ClockBits = ScratchArray<uint32_t, 32>;
// Bit matrices of entries: 2048 words hold a zone of 256 clocks.
using EntryBits = ScratchArray<uint32_t, 2048>;
// Per-clock tables: 256 clocks.
using ClockTable = ScratchArray<uint32_t, 256>;

inline void clearWords(uint32_t* words, std::size_t count) {
    if (count != 0)
        std::memset(words, 0, count * sizeof(uint32_t));
}

} // namespace dbm
