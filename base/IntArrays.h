#pragma once
// Operations on caller-owned arrays of 32-bit integers: the small kernels the zone
// library stands on. Counts are 64-bit; nothing here allocates except newInts.

#include <cstddef>
#include <cstdint>

namespace base {

// Arrays of at least this many entries are copied with one bulk memory copy.
inline constexpr std::size_t bulkCopyThreshold = 180;

// One bulk copy of n entries between non-overlapping arrays.
void copyIntsBulk(int32_t* destination, const int32_t* source, std::size_t n);

// Copies n entries between non-overlapping arrays; short arrays element by element.
inline void copyInts(int32_t* destination, const int32_t* source, std::size_t n)
{
    if (n >= bulkCopyThreshold) {
        copyIntsBulk(destination, source, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        destination[i] = source[i];
}

inline void fillInts(int32_t* array, std::size_t n, int32_t value)
{
    for (std::size_t i = 0; i < n; ++i)
        array[i] = value;
}

// True for the same array (whatever n), false when only one is null, otherwise
// true when all n pairs are equal.
inline bool equalInts(const int32_t* a, const int32_t* b, std::size_t n)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// 0 when every entry equals the value (and for n = 0), otherwise non-zero.
inline int32_t anyIntDiffers(const int32_t* array, std::size_t n, int32_t value)
{
    int32_t differs = 0;
    for (std::size_t i = 0; i < n; ++i)
        differs |= array[i] ^ value;
    return differs;
}

// Sorts ascending in place, comparing as unsigned 32-bit numbers.
void sortUInts(uint32_t* array, std::size_t n);

// Entry i := rand(), for i from 0: draws from the C library's generator.
void fillRandomInts(int32_t* array, std::size_t n);

// An array of n integers; std::bad_array_new_length when n * 4 bytes overflows.
int32_t* newInts(std::size_t n);
// Frees an array from newInts; nothing for null.
void deleteInts(int32_t* array);

} // namespace base
