/*
 * Out-of-line kernels for caller-owned int32 arrays: the bulk copy, the unsigned sort, the random
 * fill, and allocation with its matching release.
 */
#include "base/IntArrays.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace base {

void copyIntsBulk(int32_t* destination, const int32_t* source, std::size_t n)
{
    // memcpy with null pointers is undefined even for zero bytes, so an empty copy does nothing.
    if (n != 0)
        std::memcpy(destination, source, n * sizeof(int32_t));
}

void sortUInts(uint32_t* array, std::size_t n)
{
    if (n > 1)
        std::sort(array, array + n);
}

void fillRandomInts(int32_t* array, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        array[i] = std::rand();
}

int32_t* newInts(std::size_t n)
{
    // Refuses counts whose byte size would wrap past SIZE_MAX, that is n above SIZE_MAX / 4.
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(int32_t))
        throw std::bad_array_new_length();
    return new int32_t[n];
}

void deleteInts(int32_t* array)
{
    delete[] array;
}

} // namespace base
