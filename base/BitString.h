#pragma once
// Bit strings: arrays of 32-bit words, bit k being bit (k mod 32) of word k / 32.
// An index table of a bit string holds, at the position of each set bit, that bit's
// rank among the set bits; entries at clear bits are not used.

#include <cstddef>
#include <cstdint>

namespace base {

// Writes the rank of every set bit at its position in the table; returns the number
// of set bits.
uint32_t bitsToIndexTable(const uint32_t* bits, std::size_t words, uint32_t* table);

// True when the table holds the ranks 0, 1, 2, ... at the set bits in ascending order
// and there are exactly count set bits.
bool isIndexTableOfBits(const uint32_t* bits, std::size_t words, const uint32_t* table, uint32_t count);

// Fills the string from the C library's generator (rand() | mask per word), keeping
// at most bitCount set bits; when fewer came out, clear bits are set from bit 0 up
// until bitCount bits are set or the string is full.
void randomBitString(uint32_t* bits, std::size_t words, uint32_t bitCount, uint32_t mask);

// Moves the set bits at position and above to the clear positions right below
// position, going downward; those that find no room before the start are dropped.
void moveBitsBelow(uint32_t* bits, std::size_t words, std::size_t position);

} // namespace base
