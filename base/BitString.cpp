/*
 * Converts a bit string into its index table and checks one, and builds test bit strings with a
 * chosen number of set bits or with high set bits moved down. The set-bit loops go word by word,
 * clearing the lowest set bit of a copy each step and taking its position from countr_zero, so
 * ranks rise with position.
 */
#include "base/BitString.h"

#include <bit>
#include <cstdlib>

namespace base {

uint32_t bitsToIndexTable(const uint32_t* bits, std::size_t words, uint32_t* table)
{
    uint32_t rank = 0;
    for (std::size_t w = 0; w < words; ++w) {
        for (uint32_t word = bits[w]; word != 0; word &= word - 1)
            table[w * 32 + std::countr_zero(word)] = rank++;
    }
    return rank;
}

bool isIndexTableOfBits(const uint32_t* bits, std::size_t words, const uint32_t* table, uint32_t count)
{
    uint32_t rank = 0;
    for (std::size_t w = 0; w < words; ++w) {
        for (uint32_t word = bits[w]; word != 0; word &= word - 1) {
            if (table[w * 32 + std::countr_zero(word)] != rank)
                return false;
            ++rank;
        }
    }
    return rank == count;
}

void randomBitString(uint32_t* bits, std::size_t words, uint32_t bitCount, uint32_t mask)
{
    if (bitCount == 0) {
        for (std::size_t w = 0; w < words; ++w)
            bits[w] = 0;
        return;
    }
    for (std::size_t w = 0; w < words; ++w) {
        uint32_t word = static_cast<uint32_t>(std::rand()) | mask;
        const uint32_t set = std::popcount(word);
        // Once bitCount reaches 0, every later word with a set bit takes the else branch and is
        // cleared to zero, mask bits included.
        if (set <= bitCount) {
            bitCount -= set;
        } else {
            // Keep the bitCount lowest set bits.
            for (uint32_t extra = set - bitCount; extra != 0; --extra)
                word &= ~(uint32_t(1) << (31 - std::countl_zero(word)));
            bitCount = 0;
        }
        bits[w] = word;
    }
    for (std::size_t k = 0; bitCount > 0 && k < words * 32; ++k) {
        const uint32_t bit = uint32_t(1) << (k % 32);
        if ((bits[k / 32] & bit) == 0) {
            bits[k / 32] |= bit;
            --bitCount;
        }
    }
}

void moveBitsBelow(uint32_t* bits, std::size_t words, std::size_t position)
{
    if (position >= words * 32)
        return;
    std::size_t moved = 0;
    for (std::size_t k = position; k < words * 32; ++k) {
        const uint32_t bit = uint32_t(1) << (k % 32);
        if (bits[k / 32] & bit) {
            bits[k / 32] &= ~bit;
            ++moved;
        }
    }
    // k-- > 0 tests before decrementing, so the walk visits position - 1 down to 0; with position
    // 0 nothing can be placed and every moved bit is dropped.
    for (std::size_t k = position; moved > 0 && k-- > 0;) {
        const uint32_t bit = uint32_t(1) << (k % 32);
        if ((bits[k / 32] & bit) == 0) {
            bits[k / 32] |= bit;
            --moved;
        }
    }
}

} // namespace base
