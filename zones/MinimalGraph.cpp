#include "zones/MinimalGraph.h"

#include "zones/DbmKernel.h"
#include "zones/ScratchWords.h"

namespace dbm {

using detail::setBit;
using detail::testBit;

namespace {

constexpr uint32_t notInClass = 0xfffffffeu;
constexpr uint32_t endOfClass = 0xffffffffu;

inline RawBound entry(const RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j) {
    return dbm[static_cast<std::size_t>(i) * dim + j];
}

// Classes of clocks whose pairwise differences are fixed. A class is the chain
// m0 < m1 < ... of its members through next; representatives (the first members)
// are listed in increasing order, clock 0 first. 2 * dim words of scratch.
class ClockClasses {
public:
    ClockClasses(const RawBound* dbm, uint32_t dim) : links(2 * static_cast<std::size_t>(dim)) {
        uint32_t* next = links.get();
        uint32_t* reps = next + dim;
        for (uint32_t k = 0; k < dim; ++k)
            next[k] = notInClass;
        for (uint32_t j = 0; j < dim; ++j) {
            if (next[j] != notInClass)
                continue;
            reps[count++] = j;
            next[j] = endOfClass;
            uint32_t tail = j;
            for (uint32_t k = j + 1; k < dim; ++k) {
                if (next[k] != notInClass)
                    continue;
                // A non-empty closed zone can only have both bounds non-strict here.
                const int64_t cycle = int64_t{rawValue(entry(dbm, dim, j, k))} + rawValue(entry(dbm, dim, k, j));
                if (cycle == 0) {
                    next[tail] = k;
                    next[k] = endOfClass;
                    tail = k;
                }
            }
        }
        nextLinks = next;
        representatives = reps;
    }

    uint32_t size() const { return count; }
    uint32_t representative(uint32_t n) const { return representatives[n]; }
    uint32_t next(uint32_t member) const { return nextLinks[member]; }

private:
    ScratchArray<uint32_t, 512> links;
    uint32_t* nextLinks = nullptr;
    uint32_t* representatives = nullptr;
    uint32_t count = 0;
};

uint32_t countBits(const uint32_t* bits, std::size_t words) {
    uint32_t n = 0;
    for (std::size_t w = 0; w < words; ++w)
        n += static_cast<uint32_t>(__builtin_popcount(bits[w]));
    return n;
}

} // namespace

uint32_t markMinimalGraph(const RawBound* dbm, uint32_t dim, uint32_t* bits) {
    const std::size_t words = bitMatrixWords(dim);
    clearWords(bits, words);
    ClockClasses classes(dbm, dim);
    const uint32_t n = classes.size();

    // Edges between classes: kept unless a path through a third class implies them.
    // The representatives' bounds are gathered into an n x n matrix so that, row by
    // row, every third class is tried against all targets at once in a branch-free
    // loop; the result is the same as testing edge by edge.
    ScratchArray<RawBound, 1024> reduced(static_cast<std::size_t>(n) * n);
    for (uint32_t a = 0; a < n; ++a) {
        const RawBound* from = dbm + static_cast<std::size_t>(classes.representative(a)) * dim;
        RawBound* to = reduced.get() + static_cast<std::size_t>(a) * n;
        for (uint32_t b = 0; b < n; ++b)
            to[b] = from[classes.representative(b)];
    }
    ScratchArray<uint32_t, 256> implied(n);
    for (uint32_t a = 0; a < n; ++a) {
        const RawBound* row = reduced.get() + static_cast<std::size_t>(a) * n;
        uint32_t* hit = implied.get();
        for (uint32_t b = 0; b < n; ++b)
            hit[b] = 0;
        for (uint32_t c = 0; c < n; ++c) {
            const RawBound rf = row[c];
            if (c == a || rf >= rawInfinity)
                continue;
            const RawBound* via = reduced.get() + static_cast<std::size_t>(c) * n;
            // The path a -> c -> c is no third class: keep what c's own edge had.
            const uint32_t own = hit[c];
            for (uint32_t b = 0; b < n; ++b) {
                const RawBound fs = via[b];
                hit[b] |= static_cast<uint32_t>(fs < rawInfinity) &
                          static_cast<uint32_t>(addFiniteBounds(rf, fs) <= row[b]);
            }
            hit[c] = own;
        }
        const uint32_t r = classes.representative(a);
        for (uint32_t b = 0; b < n; ++b)
            if (b != a && row[b] < rawInfinity && hit[b] == 0)
                setBit(bits, r * dim + classes.representative(b));
    }

    // Inside a class: the cycle through its members in increasing order.
    for (uint32_t a = 0; a < n; ++a) {
        const uint32_t first = classes.representative(a);
        uint32_t member = first;
        if (classes.next(member) == endOfClass)
            continue;
        while (classes.next(member) != endOfClass) {
            const uint32_t following = classes.next(member);
            setBit(bits, member * dim + following);
            member = following;
        }
        setBit(bits, member * dim + first);
    }
    return countBits(bits, words);
}

uint32_t analyzeMinimalGraph(const RawBound* dbm, uint32_t dim, uint32_t* bits) {
    if (dim >= 3)
        return markMinimalGraph(dbm, dim, bits);
    clearWords(bits, bitMatrixWords(dim));
    if (dim < 2)
        return 0;
    bits[0] = 1u << 1;
    if (dbm[2] >= rawInfinity)
        return 1;
    bits[0] |= 1u << 2;
    return 2;
}

uint32_t dropImpliedLowerBounds(const RawBound* dbm, uint32_t dim, uint32_t* bits, uint32_t size) {
    for (uint32_t i = 1; i < dim; ++i) {
        if (dbm[i] > 0 && testBit(bits, i)) {
            bits[i >> 5] &= ~(1u << (i & 31));
            --size;
        }
    }
    return size;
}

uint32_t restoreImpliedLowerBounds(uint32_t* bits, const RawBound* dbm, uint32_t dim, uint32_t size) {
    ClockClasses classes(dbm, dim);
    const uint32_t n = classes.size();
    for (uint32_t a = 1; a < n; ++a) {
        const uint32_t k = classes.representative(a);
        if (dbm[k] != rawLessEqualZero || testBit(bits, k))
            continue;
        bool implied = false;
        for (uint32_t b = 1; b < n && !implied; ++b) {
            if (b == a)
                continue;
            const uint32_t c = classes.representative(b);
            const RawBound ck = entry(dbm, dim, c, k);
            implied = dbm[c] < rawInfinity && ck < rawInfinity && addFiniteBounds(dbm[c], ck) <= rawLessEqualZero;
        }
        if (!implied) {
            setBit(bits, k);
            ++size;
        }
    }
    // Clock 0's class: the edge from 0 to its next member may have been dropped as x >= 0.
    if (dim > 1) {
        const uint32_t m1 = classes.next(0);
        if (m1 != endOfClass && !testBit(bits, m1)) {
            setBit(bits, m1);
            ++size;
        }
    }
    return size;
}

void listMinimalGraphCouples(const uint32_t* bits, uint32_t n, uint32_t* couples, uint32_t dim) {
    uint32_t written = 0;
    for (std::size_t w = 0; written < n; ++w) {
        for (uint32_t word = bits[w]; word != 0 && written < n; word &= word - 1) {
            const std::size_t p = w * 32 + static_cast<std::size_t>(__builtin_ctz(word));
            const uint32_t i = static_cast<uint32_t>(p / dim);
            const uint32_t j = static_cast<uint32_t>(p % dim);
            couples[written++] = i | (j << 16);
        }
    }
}

} // namespace dbm
