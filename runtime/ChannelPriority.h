#pragma once
// The channel-priority matrix over channel numbers 1 … n and index 0 for the default
// level, (n + 1)² bits row by row: M[a][b] set when a has a higher priority than b.

#include <cstdint>
#include <vector>

class ChannelPriorityMatrix {
public:
    // The words of a matrix of cleared bits for n channels.
    static std::vector<uint32_t> cleared(uint32_t n);

    // A view over the words; n is the number of channels they were sized for.
    ChannelPriorityMatrix(std::vector<uint32_t>& words, uint32_t n);

    uint32_t dimension() const { return dim; }
    bool test(uint32_t a, uint32_t b) const;
    void set(uint32_t a, uint32_t b);
    void assign(uint32_t a, uint32_t b, bool value);

private:
    uint64_t bitOf(uint32_t a, uint32_t b) const;

    std::vector<uint32_t>& words;
    uint32_t dim;  // n + 1
};
