/*
 * Packs a closed zone matrix into a word array whose first word describes the layout, and sizes,
 * decodes, compares and merges such arrays. The stored form is used directly where possible, with
 * decoding into caller scratch otherwise. Encoders store either every off-diagonal entry (a full
 * copy) or the minimal graph's bounds followed by their positions, as a bit matrix or as packed
 * (row, column) couples. They pick the layout with the fewest words, and 16-bit bounds when all
 * magnitudes fit. Every block comes from the caller's allocator with prefixWords left in front.
 * Readers rebuild zones by closing stored constraints, and a header of kind 2 or 3 ends the
 * process.
 */
#include "zones/EncodedZone.h"

#include "base/IntArrays.h"
#include "base/Version.h"
#include "zones/Dbm.h"
#include "zones/DbmKernel.h"
#include "zones/DbmTransform.h"
#include "zones/MinimalGraph.h"
#include "zones/ScratchWords.h"

#include <cstdio>
#include <cstdlib>

namespace dbm {

using detail::setBit;

namespace {

// Header word: dimension in bits 0-15, a three-bit kind in bits 16-18 (16-bit bounds, couples,
// minimal graph), the couple-width code in bits 19-20, and bit 21 when the bound count sits in the
// next word. Otherwise the count takes bits 22-31, up to 1023.
constexpr uint32_t bound16Flag = 0x10000;
constexpr uint32_t couplesFlag = 0x20000;
constexpr uint32_t minimalGraphFlag = 0x40000;
constexpr uint32_t countWordFlag = 0x200000;
constexpr uint32_t countShift = 22;
constexpr uint32_t codeShift = 19;
constexpr uint32_t largestCountInHeader = 1023;
// The largest OR of magnitudes that 16-bit bounds can hold; 32766 is infinity there.
constexpr uint32_t largest16BitMagnitude = 32765;
constexpr uint16_t infinity16 = 32766;

// Kind values are the three flag bits read together; couples without the minimal-graph bit (2 and
// 3) are rejected.
enum Kind : uint32_t {
    FullCopy32 = 0,
    FullCopy16 = 1,
    BitMatrix32 = 4,
    BitMatrix16 = 5,
    Couples32 = 6,
    Couples16 = 7,
};

// Endings of the fatal message, naming the operation that met a bad header.
const char* const toCompareWith = "to compare with";
const char* const toTest = "to test";
const char* const toRead = "to read";
const char* const toComputeRelationWith = "to compute relation with";

inline std::size_t at(uint32_t dim, uint32_t i, uint32_t j) { return static_cast<std::size_t>(i) * dim + j; }

// Couple width in bits, and its header code, by dimension.
inline uint32_t coupleWidth(uint32_t dim) { return dim <= 16 ? 8 : dim <= 256 ? 16 : 32; }
// Couple indices take half a couple, so 8-bit couples hold indices 0-15 and 16-bit ones 0-255;
// widthOfCode inverts this code as 8 << code.
inline uint32_t coupleCode(uint32_t dim) { return dim <= 16 ? 0 : dim <= 256 ? 1 : 2; }
inline uint32_t widthOfCode(uint32_t code) { return 8u << code; }

// The fields of a header, and where bounds and positions start.
struct Header {
    // The count comes from the header unless bit 21 moves it into zone[1], which also shifts the
    // bounds one word further.
    explicit Header(const uint32_t* zone)
        : word(zone[0]), dim(word & 0xffff), kind((word >> 16) & 7) {
        const bool countInWord = (word & countWordFlag) != 0;
        count = countInWord ? zone[1] : word >> countShift;
        bounds = zone + 1 + (countInWord ? 1 : 0);
    }

    bool isFullCopy() const { return kind == FullCopy32 || kind == FullCopy16; }
    bool isMinimalGraph() const { return kind >= BitMatrix32; }
    bool has16BitBounds() const { return (kind & 1) != 0; }
    const uint32_t* fullCopy() const { return bounds; }
    // Positions follow the bounds; 16-bit bounds pack two per word, so 5 bounds take (5 + 1) >> 1
    // = 3 words.
    const uint32_t* positions() const { return bounds + (has16BitBounds() ? (count + 1) >> 1 : count); }

    uint32_t word;
    uint32_t dim;
    uint32_t kind;
    uint32_t count;
    const uint32_t* bounds;
};

inline bool isInvalidKind(uint32_t kind) { return kind == 2 || kind == 3; }

// Bound k lives in word k / 2, in the low half for even k; the int16_t cast sign-extends negative
// raw bounds.
inline RawBound read16(const uint32_t* words, std::size_t k) {
    return static_cast<int16_t>(static_cast<uint16_t>(words[k >> 1] >> ((k & 1) * 16)));
}
// Writes by OR, so the target words must be zero beforehand, as each caller here ensures.
inline void write16(uint32_t* words, std::size_t k, RawBound value) {
    words[k >> 1] |= static_cast<uint32_t>(static_cast<uint16_t>(value)) << ((k & 1) * 16);
}

// Entry k of a full copy (full-copy order), infinity restored in 16-bit copies.
inline RawBound fullCopyEntry(const uint32_t* body, bool bits16, std::size_t k) {
    if (!bits16)
        return static_cast<RawBound>(body[k]);
    const RawBound v = read16(body, k);
    return v == infinity16 ? rawInfinity : v;
}

// Stored bound k of a minimal graph.
inline RawBound storedBound(const Header& h, std::size_t k) {
    return h.has16BitBounds() ? read16(h.bounds, k) : static_cast<RawBound>(h.bounds[k]);
}

// Calls visit(i, j, bound) for the stored constraints of a minimal graph in stored
// order while it returns true; returns false when a visit stopped the walk.
template <typename Visit>
bool forEachStoredConstraint(const Header& h, Visit visit) {
    // Bound k belongs to the k-th set bit of the row-major position matrix. word &= word - 1 drops
    // the lowest set bit, __builtin_ctz finds the next one, and counting k ends the walk once all
    // count bounds are used.
    const uint32_t dim = h.dim;
    const uint32_t* positions = h.positions();
    if (h.kind == BitMatrix32 || h.kind == BitMatrix16) {
        uint32_t k = 0;
        for (std::size_t w = 0; k < h.count; ++w) {
            for (uint32_t word = positions[w]; word != 0 && k < h.count; word &= word - 1, ++k) {
                const std::size_t p = w * 32 + static_cast<std::size_t>(__builtin_ctz(word));
                if (!visit(static_cast<uint32_t>(p / dim), static_cast<uint32_t>(p % dim), storedBound(h, k)))
                    return false;
            }
        }
        return true;
    }
    // perWord couples share a word, the row in the low half and the column in the high half. With
    // dim 10 a couple is 8 bits, four to a word, and 0x53 stands for row 3, column 5.
    const uint32_t width = widthOfCode((h.word >> codeShift) & 3);
    const uint32_t perWord = 32 / width;
    const uint32_t half = width / 2;
    const uint32_t indexMask = (1u << half) - 1;
    for (uint32_t k = 0; k < h.count; ++k) {
        const uint32_t couple = positions[k / perWord] >> ((k % perWord) * width);
        if (!visit(couple & indexMask, (couple >> half) & indexMask, storedBound(h, k)))
            return false;
    }
    return true;
}

// Calls visit(position, bound) for the entries of a full copy in full-copy order while
// it returns true; returns false when a visit stopped the walk.
template <typename Visit>
bool forEachFullCopyEntry(const Header& h, Visit visit) {
    // Rows are stored in order without the diagonal, so stored index k trails matrix position p by
    // the number of diagonals passed.
    const uint32_t dim = h.dim;
    const bool bits16 = h.kind == FullCopy16;
    std::size_t k = 0;
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j)
            if (i != j && !visit(at(dim, i, j), fullCopyEntry(h.fullCopy(), bits16, k++)))
                return false;
    return true;
}

// The block holds prefixWords for the caller followed by the encoding; writers return the whole
// block and write at block + prefixWords.
uint32_t* allocate(const EncodingAllocator& allocator, std::size_t prefixWords, std::size_t words) {
    return allocator.allocate(prefixWords + words, allocator.userData);
}

uint32_t* writeSingleWord(const EncodingAllocator& allocator, std::size_t prefixWords, uint32_t word) {
    uint32_t* block = allocate(allocator, prefixWords, 1);
    block[prefixWords] = word;
    return block;
}

// All dim * (dim - 1) off-diagonal entries are written row by row. That count is always even, so
// 16-bit entries fill exactly half as many words. The header carries only the dimension and the
// 16-bit flag, leaving the count field zero.
uint32_t* writeFullCopy(const RawBound* dbm, uint32_t dim, bool use16, const EncodingAllocator& allocator,
                        std::size_t prefixWords) {
    const std::size_t entries = static_cast<std::size_t>(dim) * (dim - 1);
    const std::size_t words = use16 ? entries / 2 : entries;
    uint32_t* block = allocate(allocator, prefixWords, 1 + words);
    uint32_t* out = block + prefixWords;
    out[0] = dim | (use16 ? bound16Flag : 0);
    uint32_t* body = out + 1;
    if (use16)
        clearWords(body, words);
    std::size_t k = 0;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            if (i == j)
                continue;
            const RawBound r = dbm[at(dim, i, j)];
            if (use16)
                write16(body, k, r >= rawInfinity ? infinity16 : r);
            else
                body[k] = static_cast<uint32_t>(r);
            ++k;
        }
    }
    return block;
}

// In 16-bit storage a negative raw v needs ~v = -v - 1 to fit and a positive one v itself. ORing
// these gives a value no smaller than any of them, so one comparison with 32765 covers a whole
// matrix.
inline uint32_t magnitude(RawBound v) { return static_cast<uint32_t>(v >= 0 ? v : ~v); }

// Words of the bounds and the count: B of the size computations.
inline std::size_t boundWords(uint32_t n, uint32_t s) {
    // Header word, bound words rounded up for 16-bit bounds (s = 1), and the extra count word
    // beyond 1023 bounds: 5 16-bit bounds give 3 + 1 = 4.
    return ((static_cast<std::size_t>(n) + s) >> s) + 1 + (n > largestCountInHeader ? 1 : 0);
}

} // namespace

// Never returns: it prints the product name and version with the reason to stderr and exits with
// status 2, so callers go on only with a valid kind.
void failInvalidEncodedZone(const char* what) {
    std::fprintf(stderr, "%s %s fatal error: invalid encoded DBM %s\n", base::version::product, base::version::number,
                 what);
    std::fflush(stderr);
    std::exit(2);
}

// Infinite entries are left out since a 16-bit copy stores them as its marker; the diagonals take
// part.
uint32_t boundMagnitudeBits(const RawBound* dbm, uint32_t dim) {
    const std::size_t total = static_cast<std::size_t>(dim) * dim;
    uint32_t bits = 0;
    for (std::size_t p = 0; p < total; ++p)
        if (dbm[p] < rawInfinity)
            bits |= magnitude(dbm[p]);
    return bits;
}

// Dimensions 0 and 1 need only the header word. With one clock only [0][1], the lower bound, and
// [1][0], the upper bound, matter. x >= 0 with no upper bound is written as an empty minimal
// graph. Anything else becomes a two-entry full copy, in one word when both bounds fit 16 bits.
uint32_t* encodeSmallZone(const RawBound* dbm, uint32_t dim, const EncodingAllocator& allocator,
                          std::size_t prefixWords) {
    if (dim <= 1)
        return writeSingleWord(allocator, prefixWords, dim);
    const RawBound a = dbm[1];
    const RawBound b = dbm[2];
    if (a == rawLessEqualZero && b == rawInfinity)
        return writeSingleWord(allocator, prefixWords, 2 | couplesFlag | minimalGraphFlag);
    uint32_t bits = 0;
    if (a < rawInfinity)
        bits |= magnitude(a);
    if (b < rawInfinity)
        bits |= magnitude(b);
    if (bits <= largest16BitMagnitude) {
        uint32_t* block = allocate(allocator, prefixWords, 2);
        block[prefixWords] = 2 | bound16Flag;
        block[prefixWords + 1] = 0;
        write16(block + prefixWords + 1, 0, a >= rawInfinity ? infinity16 : a);
        write16(block + prefixWords + 1, 1, b >= rawInfinity ? infinity16 : b);
        return block;
    }
    uint32_t* block = allocate(allocator, prefixWords, 3);
    block[prefixWords] = 2;
    block[prefixWords + 1] = static_cast<uint32_t>(a);
    block[prefixWords + 2] = static_cast<uint32_t>(b);
    return block;
}

// Computes the word sizes of the three layouts for n stored bounds, header included. A 16-bit full
// copy of dim 10 takes 90 / 2 + 1 = 46 words, and 16-bit couples for n = 6 take 4 + (48 + 31) / 32
// = 6.
uint32_t* chooseMinimalGraphFormat(const RawBound* dbm, uint32_t dim, const uint32_t* bits, uint32_t n, bool use16,
                                   const EncodingAllocator& allocator, std::size_t prefixWords) {
    const uint32_t s = use16 ? 1 : 0;
    const std::size_t b = boundWords(n, s);
    const std::size_t matrixWords = bitMatrixWords(dim);
    const std::size_t width = coupleWidth(dim);
    const std::size_t bitMatrixSize = b + matrixWords;
    const std::size_t fullCopySize = ((static_cast<std::size_t>(dim) * (dim - 1) + s) >> s) + 1;
    const std::size_t couplesSize = b + ((n * width + 31) >> 5);

    // Ties go to the bit matrix over the couples, and to the full copy over both.
    bool couples;
    if (bitMatrixSize < fullCopySize)
        couples = couplesSize < bitMatrixSize;
    else if (couplesSize < fullCopySize)
        couples = true;
    else
        return writeFullCopy(dbm, dim, use16, allocator, prefixWords);

    const std::size_t size = couples ? couplesSize : bitMatrixSize;
    uint32_t* block = allocate(allocator, prefixWords, size);
    uint32_t* out = block + prefixWords;
    // Zeroed since 16-bit bounds and couples are ORed in.
    clearWords(out, size);
    uint32_t header = dim | minimalGraphFlag | (use16 ? bound16Flag : 0);
    if (couples)
        header |= couplesFlag | (coupleCode(dim) << codeShift);
    uint32_t* boundsOut = out + 1;
    if (n > largestCountInHeader) {
        header |= countWordFlag;
        out[1] = n;
        ++boundsOut;
    } else {
        header |= n << countShift;
    }
    out[0] = header;
    // Positions start right after the bounds, where Header::positions looks for them.
    uint32_t* positionsOut = boundsOut + (use16 ? (n + 1) >> 1 : n);
    const uint32_t perWord = static_cast<uint32_t>(32 / width);
    const uint32_t half = static_cast<uint32_t>(width / 2);

    // Bounds are written in the order of the set bits, the order in which forEachStoredConstraint
    // pairs them with positions.
    uint32_t k = 0;
    for (std::size_t w = 0; k < n; ++w) {
        for (uint32_t word = bits[w]; word != 0 && k < n; word &= word - 1, ++k) {
            const std::size_t p = w * 32 + static_cast<std::size_t>(__builtin_ctz(word));
            if (use16)
                write16(boundsOut, k, dbm[p]);
            else
                boundsOut[k] = static_cast<uint32_t>(dbm[p]);
            if (couples) {
                const uint32_t i = static_cast<uint32_t>(p / dim);
                const uint32_t j = static_cast<uint32_t>(p % dim);
                const uint32_t couple = i | (j << half);
                positionsOut[k / perWord] |= couple << ((k % perWord) * width);
            }
        }
    }
    // A bit matrix is stored exactly as given; couples were packed in the loop.
    if (!couples)
        for (std::size_t w = 0; w < matrixWords; ++w)
            positionsOut[w] = bits[w];
    return block;
}

// Dimensions up to 2 take the small-zone path, and bounds are 16-bit only when asked for and when
// every finite magnitude fits. Otherwise the minimal graph is marked and its implied lower bounds
// dropped. An empty result becomes the single word that decodes to the zone with only x >= 0.
uint32_t* encodeMinimalGraph(const RawBound* dbm, uint32_t dim, bool useMinimalGraph, bool want16,
                             const EncodingAllocator& allocator, std::size_t prefixWords) {
    if (dim <= 2)
        return encodeSmallZone(dbm, dim, allocator, prefixWords);
    const bool use16 = want16 && boundMagnitudeBits(dbm, dim) <= largest16BitMagnitude;
    if (!useMinimalGraph)
        return writeFullCopy(dbm, dim, use16, allocator, prefixWords);
    EntryBits bits(bitMatrixWords(dim));
    uint32_t size = markMinimalGraph(dbm, dim, bits.get());
    size = dropImpliedLowerBounds(dbm, dim, bits.get(), size);
    if (size == 0)
        return writeSingleWord(allocator, prefixWords, dim | couplesFlag | minimalGraphFlag);
    return chooseMinimalGraphFormat(dbm, dim, bits.get(), size, use16, allocator, prefixWords);
}

// Same as encodeMinimalGraph, starting from the caller's marked graph in bits and size; here the
// empty-graph check comes before the small-zone path.
uint32_t* encodeMinimalGraphFromBits(const RawBound* dbm, uint32_t dim, uint32_t* bits, uint32_t size, bool want16,
                                     const EncodingAllocator& allocator, std::size_t prefixWords) {
    size = dropImpliedLowerBounds(dbm, dim, bits, size);
    if (size == 0)
        return writeSingleWord(allocator, prefixWords, dim | couplesFlag | minimalGraphFlag);
    if (dim < 3)
        return encodeSmallZone(dbm, dim, allocator, prefixWords);
    const bool use16 = want16 && boundMagnitudeBits(dbm, dim) <= largest16BitMagnitude;
    return chooseMinimalGraphFormat(dbm, dim, bits, size, use16, allocator, prefixWords);
}

uint32_t encodedDimension(const uint32_t* zone) { return zone[0] & 0xffff; }

// Mirrors the encoders' size formulas: header, bounds rounded up for 16-bit, count word when
// present, then the positions. For dimension 0 or 1 the full-copy formula gives the single header
// word.
std::size_t encodedSizeInWords(const uint32_t* zone) {
    const Header h(zone);
    if (isInvalidKind(h.kind))
        failInvalidEncodedZone(toRead);
    const uint32_t s = h.has16BitBounds() ? 1 : 0;
    if (h.isFullCopy())
        return ((s + static_cast<std::size_t>(h.dim) * (h.dim - 1u)) >> s) + 1;
    const std::size_t b = ((static_cast<std::size_t>(h.count) + s) >> s) + ((h.word & countWordFlag) ? 1 : 0) + 1;
    if (h.kind == BitMatrix32 || h.kind == BitMatrix16)
        return b + bitMatrixWords(h.dim);
    const std::size_t width = widthOfCode((h.word >> codeShift) & 3);
    return b + ((h.count * width + 31) >> 5);
}

// The kind maps to an external code through the table, with kinds 2 and 3 sharing one; header word
// 1, dimension 1, gets 0.
uint32_t encodedFormatCode(const uint32_t* zone) {
    static constexpr uint32_t codes[8] = {1, 4, 7, 7, 2, 5, 3, 6};
    if (zone[0] == 1)
        return 0;
    return codes[(zone[0] >> 16) & 7];
}

uint32_t decodeZone(RawBound* dbm, const uint32_t* zone) {
    // With dimension 0 or 1 the header word is the dimension itself and only [0][0] exists.
    if (zone[0] <= 1) {
        dbm[0] = rawLessEqualZero;
        return zone[0];
    }
    const Header h(zone);
    const uint32_t dim = h.dim;
    if (isInvalidKind(h.kind))
        failInvalidEncodedZone(toRead);
    // A full copy holds the closed matrix, so filling the diagonal and the stored entries is
    // enough.
    if (h.isFullCopy()) {
        for (uint32_t i = 0; i < dim; ++i)
            dbm[at(dim, i, i)] = rawLessEqualZero;
        forEachFullCopyEntry(h, [dbm](std::size_t p, RawBound r) {
            dbm[p] = r;
            return true;
        });
        return dim;
    }
    // A minimal graph starts from initDbm, the stored constraints are written in, and the clocks
    // they involve serve as pivots for the closure.
    initDbm(dbm, dim);
    const std::size_t words = bitVectorWords(dim);
    ClockBits touched(words);
    clearWords(touched.get(), words);
    forEachStoredConstraint(h, [dbm, dim, &touched](uint32_t i, uint32_t j, RawBound r) {
        dbm[at(dim, i, j)] = r;
        // Lower bounds need no pivot: a clock matters as one only through another constraint.
        if (i != 0) {
            setBit(touched.get(), i);
            setBit(touched.get(), j);
        }
        return true;
    });
    if (dim >= 2)
        closeDbmTouched(dbm, dim, touched.get());
    return dim;
}

namespace {

bool equalsFullCopy(const RawBound* dbm, const Header& h) {
    return forEachFullCopyEntry(h, [dbm](std::size_t p, RawBound r) { return dbm[p] == r; });
}

// Inclusion: no entry of the matrix is looser than the stored one.
bool isWithinFullCopy(const RawBound* dbm, const Header& h) {
    return forEachFullCopyEntry(h, [dbm](std::size_t p, RawBound r) { return dbm[p] <= r; });
}

// The minimal-graph comparison; bits and size are the matrix's own minimal graph.
bool equalsMinimalGraph(const RawBound* dbm, uint32_t dim, uint32_t* bits, uint32_t* size, const Header& h) {
    *size = dropImpliedLowerBounds(dbm, dim, bits, *size);
    // Both sides drop implied lower bounds the same way, so equal zones have equal counts and a
    // differing count settles the answer.
    if (*size != h.count)
        return false;
    // A bit matrix must match word for word before the bounds are compared in stored order.
    if (h.kind == BitMatrix32 || h.kind == BitMatrix16) {
        const uint32_t* stored = h.positions();
        const std::size_t words = bitMatrixWords(dim);
        for (std::size_t w = 0; w < words; ++w)
            if (stored[w] != bits[w])
                return false;
        return forEachStoredConstraint(h, [dbm, dim](uint32_t i, uint32_t j, RawBound r) {
            return dbm[at(dim, i, j)] == r;
        });
    }
    // No stored constraints is the single-word form the encoders write for the zone with only x >=
    // 0.
    if (h.count == 0)
        return isInitDbm(dbm, dim);
    // With equal counts and each position stored once, every stored couple being in the matrix's
    // graph with the same bound means both graphs coincide.
    return forEachStoredConstraint(h, [dbm, dim, bits](uint32_t i, uint32_t j, RawBound r) {
        const uint32_t p = i * dim + j;
        return detail::testBit(bits, p) && dbm[p] == r;
    });
}

// The checks shared by the equality readers before the body is looked at: decided
// tells whether equal holds the answer.
bool equalityByHeader(const RawBound* dbm, uint32_t dim, const Header& h, bool& equal) {
    // Header word 1 is a dimension-1 zone, equal only to a one-entry matrix holding <= 0. A
    // different dimension is never equal, and full copies are compared directly. Anything else is
    // left to the minimal-graph comparison.
    if (h.word == 1) {
        equal = dim == 1 && dbm[0] == rawLessEqualZero;
        return true;
    }
    if (h.dim != dim) {
        equal = false;
        return true;
    }
    if (isInvalidKind(h.kind))
        failInvalidEncodedZone(toCompareWith);
    if (h.isFullCopy()) {
        equal = equalsFullCopy(dbm, h);
        return true;
    }
    return false;
}

} // namespace

// Computes the matrix's own minimal graph to compare with the stored one.
bool isEqualToEncoded(const RawBound* dbm, uint32_t dim, const uint32_t* zone) {
    const Header h(zone);
    bool equal = false;
    if (equalityByHeader(dbm, dim, h, equal))
        return equal;
    EntryBits bits(bitMatrixWords(dim));
    uint32_t size = analyzeMinimalGraph(dbm, dim, bits.get());
    return equalsMinimalGraph(dbm, dim, bits.get(), &size, h);
}

// The caller supplies the matrix's minimal graph in bits and size; size is updated in place when
// implied lower bounds are dropped.
bool isEqualToEncodedWithBuffers(const RawBound* dbm, uint32_t dim, uint32_t* bits, uint32_t* size,
                                 const uint32_t* zone) {
    const Header h(zone);
    bool equal = false;
    if (equalityByHeader(dbm, dim, h, equal))
        return equal;
    return equalsMinimalGraph(dbm, dim, bits, size, h);
}

bool isEqualToEncodedByDecoding(const RawBound* dbm, uint32_t dim, const uint32_t* zone, RawBound* scratch) {
    const Header h(zone);
    bool equal = false;
    // The dimension is checked before decoding: scratch holds dim * dim entries only.
    if (equalityByHeader(dbm, dim, h, equal))
        return equal;
    // Compares all dim * dim entries once the zone is decoded into scratch.
    decodeZone(scratch, zone);
    return base::equalInts(dbm, scratch, static_cast<std::size_t>(dim) * dim);
}

namespace {

// How the matrix relates to a full copy, as relationDbm computes it over the stored
// entries; with exact false only inclusion is decided.
relation_t relationToFullCopy(const RawBound* dbm, const Header& h, bool exact) {
    // Without exact, only inclusion is tested. Otherwise the relation values serve as flags: the
    // walk stops once entries differ both ways, and no difference at all means Equal.
    if (!exact)
        return isWithinFullCopy(dbm, h) ? Subset : Different;
    uint32_t seen = 0; // Superset when some entry is looser, Subset when some is tighter
    forEachFullCopyEntry(h, [dbm, &seen](std::size_t p, RawBound r) {
        if (dbm[p] > r)
            seen |= Superset;
        else if (dbm[p] < r)
            seen |= Subset;
        return seen != (Superset | Subset);
    });
    switch (seen) {
    case 0:
        return Equal;
    case Superset:
        return Superset;
    case Subset:
        return Subset;
    default:
        return Different;
    }
}

// Subset means the matrix lies within the encoded zone, and refineSubset asks for Equal when the
// zones coincide. Without scratch a minimal graph yields only Subset or Different.
relation_t relationWith(const RawBound* dbm, uint32_t dim, const uint32_t* zone, RawBound* scratch,
                        bool refineSubset) {
    const Header h(zone);
    if (h.word == 1) {
        if (dim != 1 || dbm[0] != rawLessEqualZero)
            return Different;
        return scratch != nullptr && refineSubset ? Equal : Subset;
    }
    if (h.dim != dim)
        return Different;
    if (isInvalidKind(h.kind))
        failInvalidEncodedZone(toComputeRelationWith);
    if (h.isFullCopy()) {
        const relation_t r = relationToFullCopy(dbm, h, scratch != nullptr);
        return r == Equal && !refineSubset ? Subset : r;
    }
    // Each stored bound is an entry of the zone's closed matrix, so the matrix lies inside the
    // zone when no entry is looser than a stored one. A strictly tighter entry at a stored
    // position rules out Equal and Superset, so the answer is final without decoding.
    bool tighter = false;
    const bool included = forEachStoredConstraint(h, [dbm, dim, &tighter](uint32_t i, uint32_t j, RawBound r) {
        const RawBound m = dbm[at(dim, i, j)];
        if (m > r)
            return false;
        tighter |= m < r;
        return true;
    });
    // Otherwise the zone is decoded into scratch and the full relation computed.
    if (scratch == nullptr || tighter || (included && !refineSubset))
        return included ? Subset : Different;
    decodeZone(scratch, zone);
    return relationDbm(dbm, scratch, dim);
}

} // namespace

relation_t relationWithEncoded(const RawBound* dbm, uint32_t dim, const uint32_t* zone, RawBound* scratch) {
    return relationWith(dbm, dim, zone, scratch, true);
}

relation_t relationWithEncodedSubsetFirst(const RawBound* dbm, uint32_t dim, const uint32_t* zone,
                                          RawBound* scratch) {
    return relationWith(dbm, dim, zone, scratch, false);
}

// For a full copy, the entry-wise maximum is taken straight from the stored entries. A minimal
// graph with no constraints is the zone with only x >= 0, which the hull then becomes. Anything
// else is decoded into scratch first.
void hullWithEncoded(RawBound* dbm, uint32_t dim, const uint32_t* zone, RawBound* scratch) {
    if (dim <= 1)
        return;
    const Header h(zone);
    // Kinds 2 and 3 are not full copies, whatever bits 16 and 18 alone would say.
    if (isInvalidKind(h.kind))
        failInvalidEncodedZone(toRead);
    if (h.isFullCopy()) {
        forEachFullCopyEntry(h, [dbm](std::size_t p, RawBound r) {
            if (dbm[p] < r)
                dbm[p] = r;
            return true;
        });
        return;
    }
    if (h.count == 0) {
        initDbm(dbm, dim);
        return;
    }
    decodeZone(scratch, zone);
    convexHullDbm(dbm, scratch, dim);
}

bool encodedHasNoPositiveLowerBound(const uint32_t* zone) {
    // Dimensions 0 and 1 have no clock to bound.
    if (zone[0] <= 1)
        return true;
    const Header h(zone);
    if (isInvalidKind(h.kind))
        failInvalidEncodedZone(toTest);
    if (h.isFullCopy()) {
        // The first dim entries of a full copy: row 0, then the upper bound of clock 1
        // (which only an empty zone has at 0 or below; infinity is skipped as positive).
        const bool bits16 = h.kind == FullCopy16;
        for (uint32_t k = 0; k < h.dim; ++k)
            if (fullCopyEntry(h.fullCopy(), bits16, k) <= 0)
                return false;
        return true;
    }
    // In a closed zone of non-negative clocks any stored bound of raw value 0 or less
    // forces a positive lower bound on some clock.
    for (uint32_t k = 0; k < h.count; ++k)
        if (storedBound(h, k) <= 0)
            return false;
    return true;
}

// Fills bits with the zone's minimal graph and returns its size. With alreadyDecoded, dbm must
// already hold the decoded zone; otherwise it is decoded here as a side product. Stored positions
// only need the implied lower bounds put back, which is done on the closed matrix.
uint32_t minimalGraphOfEncoded(uint32_t* bits, const uint32_t* zone, bool alreadyDecoded, RawBound* dbm) {
    const Header h(zone);
    const uint32_t dim = h.dim;
    if (zone[0] <= 1) {
        clearWords(bits, bitMatrixWords(dim));
        return 0;
    }
    if (isInvalidKind(h.kind))
        failInvalidEncodedZone(toRead);
    if (h.isFullCopy()) {
        if (!alreadyDecoded)
            decodeZone(dbm, zone);
        return analyzeMinimalGraph(dbm, dim, bits);
    }
    const std::size_t words = bitMatrixWords(dim);
    if (h.kind == BitMatrix32 || h.kind == BitMatrix16) {
        const uint32_t* stored = h.positions();
        for (std::size_t w = 0; w < words; ++w)
            bits[w] = stored[w];
        if (!alreadyDecoded)
            decodeZone(dbm, zone);
        return restoreImpliedLowerBounds(bits, dbm, dim, h.count);
    }
    clearWords(bits, words);
    if (!alreadyDecoded)
        initDbm(dbm, dim);
    // No stored constraints: the graph is row 0, columns 1 to dim - 1, that is dim - 1 lower
    // bounds.
    if (h.count == 0) {
        for (uint32_t j = 1; j < dim; ++j)
            setBit(bits, j);
        return dim > 0 ? dim - 1 : 0;
    }
    // Couples are turned back into matrix bits. Without a decoded matrix the bounds are written
    // too and closed afterwards, so that restoreImpliedLowerBounds sees the closed zone.
    forEachStoredConstraint(h, [bits, dbm, dim, alreadyDecoded](uint32_t i, uint32_t j, RawBound r) {
        setBit(bits, i * dim + j);
        if (!alreadyDecoded)
            dbm[at(dim, i, j)] = r;
        return true;
    });
    if (!alreadyDecoded)
        closeDbm(dbm, dim);
    return restoreImpliedLowerBounds(bits, dbm, dim, h.count);
}

} // namespace dbm
