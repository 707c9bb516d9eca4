#pragma once
// Two bit sets of equal length over channel numbers minus one: the first for channels
// received on, the second for channels sent on. Two pairs can synchronise when one
// sends where the other receives.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class BitSetPair {
public:
    BitSetPair() = default;
    explicit BitSetPair(uint32_t bits) : first((std::size_t(bits) + 31) / 32, 0), second(first.size(), 0) {}

    void setFirst(uint32_t i) { first[i / 32] |= bit(i); }
    void setSecond(uint32_t i) { second[i / 32] |= bit(i); }
    void clearFirst(uint32_t i) { first[i / 32] &= ~bit(i); }
    void clearSecond(uint32_t i) { second[i / 32] &= ~bit(i); }
    bool testFirst(uint32_t i) const { return i / 32 < first.size() && (first[i / 32] & bit(i)) != 0; }
    bool testSecond(uint32_t i) const { return i / 32 < second.size() && (second[i / 32] & bit(i)) != 0; }

    // This first set meets the other's second, or this second set meets the other's first.
    bool intersects(const BitSetPair& other) const
    {
        const std::size_t words = std::min(first.size(), other.first.size());
        for (std::size_t w = 0; w < words; ++w)
            if (((first[w] & other.second[w]) | (second[w] & other.first[w])) != 0)
                return true;
        return false;
    }

    bool any() const
    {
        for (std::size_t w = 0; w < first.size(); ++w)
            if ((first[w] | second[w]) != 0)
                return true;
        return false;
    }

    std::size_t wordCount() const { return first.size(); }

private:
    static uint32_t bit(uint32_t i) { return uint32_t(1) << (i % 32); }

    std::vector<uint32_t> first;
    std::vector<uint32_t> second;
};
