#pragma once
// Integer vectors and location arrays packed into the narrowest fields that hold them.
// Small vectors live in the handle itself; the low two bits of a handle give its form:
//   0 (whole handle)   the empty vector
//   00                 a stored block: the address of its header word
//   01                 uniform: bits 2-30 the count, bit 31 set when every value is -1,
//                      clear when every value is 0
//   10                 immediate: bits 2-3 k (field width w = 2^k), bits 4 to 8-k the
//                      count n, the fields from bit 9-k upward, the first lowest. Count 0
//                      is a single value (value << 6) | 14: a 26-bit integer in bits 6-31
//                      or a location index below 2^22
//   11                 immediate location deltas, as 10
// Stored block:
//   chain link (pointer)
//   header: bits 0-2 width code k (w = 2^k for k <= 4, k = 5 plain 32-bit values), bit 3
//           count in the next word, bit 4 location deltas, bits 5-15 the count when
//           below 2048, bits 16-31 bits 16-31 of the hash
//   count word (only with bit 3)
//   ceil(n * w / 32) data words, value i at bit (i * w) % 32 of word (i * w) / 32
// Integers are w-bit two's complement fields, location indices and deltas unsigned ones.
// Deltas: the first index, then each index minus the one before (as uint32).

#include "storage/CopyIntStorage.h"

namespace storage {

class CompressIntStorage : public CopyIntStorage {
public:
    CompressIntStorage(base::DataAllocator* allocator, uint8_t shift);

    std::size_t decodeLocations(Location** out, handle_t handle, Location* first) override;
    handle_t encodeLocations(Location* const* locations, std::size_t count, uint32_t hash,
                             Location* first) override;
    bool equalLocations(Location* const* locations, std::size_t count, Location* first, handle_t handle) override;
    std::size_t decodeInts(int32_t* out, handle_t handle) override;
    handle_t encodeInts(const int32_t* values, std::size_t count, uint32_t hash) override;
    bool equalInts(const int32_t* values, std::size_t count, handle_t handle) override;
    std::size_t count(handle_t handle) override;

protected:
    std::size_t decodeIndices(uint32_t* out, handle_t handle) override;

private:
    // An immediate handle or a stored block for n fields of width 2^k.
    handle_t packValues(const uint32_t* values, std::size_t n, uint32_t k, bool deltas, uint32_t hash);
};

} // namespace storage
