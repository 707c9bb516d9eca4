/*
 * Tests the writers and readers of encoded zones against plain matrix operations. Each writer is
 * driven through encode, which uses a RecordingAllocator to check that exactly one block is
 * requested and that the prefix words before the zone stay untouched. The words are read back
 * through decodeZone and the comparison, relation, hull, lower-bound and minimal-graph readers.
 * Hand-worked zones pin down the exact header bits and layouts, and seeded random zones cover
 * every writer mode for dimensions 1 to 20. Death tests check that every reader stops with exit
 * code 2 and a fixed message when the header kind is 2 or 3.
 */
#include "zones/EncodedZone.h"

#include "base/Version.h"
#include "zones/Dbm.h"
#include "zones/DbmTransform.h"
#include "zones/MinimalGraph.h"

#include "DbmOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace dbm;
using namespace dbmtest;

namespace {

// Short name for the raw infinity bound, used in hand-built matrices and expected words.
constexpr RawBound inf = rawInfinity;
// Fill pattern for fresh blocks and scratch buffers, so words a writer leaves unwritten can be
// told apart from written ones.
constexpr uint32_t garbage = 0xa5a5a5a5u;

// Hands out blocks filled with garbage and remembers them, so that a test can check
// that a writer asks once, writes every word it asked for and leaves the prefix alone.
class RecordingAllocator {
public:
    // The handle carries this object as context and the static allocate as callback, so the
    // allocator must outlive every encode call that uses it.
    EncodingAllocator handle() { return {this, &RecordingAllocator::allocate}; }
    int calls() const { return static_cast<int>(blocks.size()); }
    std::size_t lastSize() const { return sizes.back(); }

private:
    // Owns each block through a unique_ptr, so returned pointers stay valid until the allocator is
    // destroyed; encode copies the words out before that happens.
    static uint32_t* allocate(std::size_t words, void* self) {
        auto* me = static_cast<RecordingAllocator*>(self);
        me->blocks.push_back(std::make_unique<uint32_t[]>(words));
        me->sizes.push_back(words);
        for (std::size_t k = 0; k < words; ++k)
            me->blocks.back()[k] = garbage;
        return me->blocks.back().get();
    }

    // blocks and sizes grow together, one entry per request, so calls() counts requests and
    // lastSize() is the size of the newest block.
    std::vector<std::unique_ptr<uint32_t[]>> blocks;
    std::vector<std::size_t> sizes;
};

using Words = std::vector<uint32_t>;

// FullCopy and Graph call encodeMinimalGraph with graph false or true; FromBits runs
// analyzeMinimalGraph first and passes its bits; each 16 variant asks for 16-bit values.
enum class Mode { FullCopy, FullCopy16, Graph, Graph16, FromBits, FromBits16 };
const Mode allModes[] = {Mode::FullCopy, Mode::FullCopy16, Mode::Graph, Mode::Graph16, Mode::FromBits, Mode::FromBits16};

// Encodes through one writer and returns the words of the zone (prefix removed).
Words encode(const Matrix& m, uint32_t dim, Mode mode, std::size_t prefix = 0) {
    RecordingAllocator allocator;
    // Only a request: a 16-bit writer may still fall back to 32-bit values when a bound does not
    // fit, as SixteenBitLimits checks.
    const bool want16 = mode == Mode::FullCopy16 || mode == Mode::Graph16 || mode == Mode::FromBits16;
    uint32_t* block = nullptr;
    if (mode == Mode::FromBits || mode == Mode::FromBits16) {
        // One word beyond bitMatrixWords(dim) is handed to the analysis, the same headroom
        // minimalGraph and the other tests give it.
        std::vector<uint32_t> bits(bitMatrixWords(dim) + 1);
        const uint32_t size = analyzeMinimalGraph(m.data(), dim, bits.data());
        block = encodeMinimalGraphFromBits(m.data(), dim, bits.data(), size, want16, allocator.handle(), prefix);
    } else {
        const bool graph = mode == Mode::Graph || mode == Mode::Graph16;
        block = encodeMinimalGraph(m.data(), dim, graph, want16, allocator.handle(), prefix);
    }
    // Each writer must size its block up front and request it exactly once.
    EXPECT_EQ(allocator.calls(), 1);
    for (std::size_t k = 0; k < prefix; ++k)
        EXPECT_EQ(block[k], garbage) << "prefix word " << k;
    // lastSize() is the whole block, prefix included, so the returned words run from the end of
    // the prefix to the end of the block.
    return Words(block + prefix, block + allocator.lastSize());
}

// Low value in bits 0 to 15 and high value in bits 16 to 31, each cut to 16 bits; pack16(-1,
// 32766) gives 0x7ffeffff.
uint32_t pack16(int32_t low, int32_t high) {
    return static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

// Reinterprets a signed raw bound as a stored 32-bit word, e.g. word(-3) is 0xfffffffd.
uint32_t word(int32_t v) { return static_cast<uint32_t>(v); }

Matrix decoded(const Words& zone, uint32_t dim) {
    // Starts from 4242 in every entry, so an entry the decoder fails to write makes the comparison
    // fail.
    Matrix m(static_cast<std::size_t>(dim) * dim, 4242);
    // decodeZone returns the dimension it read from the header; it must match the dimension the
    // caller expects.
    EXPECT_EQ(decodeZone(m.data(), zone.data()), dim);
    return m;
}

std::vector<uint32_t> minimalGraph(const Matrix& m, uint32_t dim, uint32_t& size) {
    // Analyzes into a buffer one word longer than the bit matrix, then cuts it back so that tests
    // compare only the bits of the matrix itself.
    std::vector<uint32_t> bits(bitMatrixWords(dim) + 1, 0);
    size = analyzeMinimalGraph(m.data(), dim, bits.data());
    bits.resize(bitMatrixWords(dim));
    return bits;
}

// x_1 <= 3, x_2 >= 2, x_1 - x_2 <= 0.
const Matrix workedZone = {1, 1, -3, 7, 1, 1, inf, inf, 1};

// Random closed zones, some with clocks tied to each other or to 0 (classes of the
// minimal graph), some with constants beyond the 16-bit range.
Matrix randomZone(ZoneGenerator& gen, uint32_t dim) {
    // When gen.number(0, 5) gives 0 the constants reach 40000, so at least one bound is too large
    // for 16 bits and those writers must fall back.
    const int32_t constant = gen.number(0, 5) == 0 ? 40000 : 10;
    // The last argument is either dim or 4 * dim, giving zones with fewer or more constraints.
    Matrix m = gen.zone(dim, constant, gen.number(0, 3) == 0 ? 4 * static_cast<int>(dim) : static_cast<int>(dim));
    // A clock sum or reset ties clock k to clock j or to a constant, producing the equal-clock
    // classes the minimal graph has to handle; this needs at least two real clocks.
    if (dim > 2 && gen.coin()) {
        const uint32_t k = static_cast<uint32_t>(gen.number(1, static_cast<int32_t>(dim) - 1));
        const uint32_t j = static_cast<uint32_t>(gen.number(1, static_cast<int32_t>(dim) - 1));
        if (gen.coin())
            assignClockSumDbm(m.data(), dim, k, j, gen.number(0, 3));
        else
            resetClockDbm(m.data(), dim, k, gen.number(0, 2));
    }
    return m;
}

} // namespace

// In workedZone the raw bounds 1, -3, 7 and 1 at positions 1, 2, 3 and 5 ([0][1], [0][2], [1][0],
// [1][2]) form the minimal graph; the infinities at [2][0] and [2][1] add nothing.
TEST(MinimalGraphTest, WorkedExample) {
    uint32_t size = 0;
    auto bits = minimalGraph(workedZone, 3, size);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(bits[0], (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5));
    // [0][1], i.e. x_1 >= 0, follows from the clocks being non-negative, so it is dropped: 3
    // bounds stay and the bits become 4 + 8 + 32 = 44.
    EXPECT_EQ(dropImpliedLowerBounds(workedZone.data(), 3, bits.data(), size), 3u);
    EXPECT_EQ(bits[0], 44u);
    // Restoring puts bit 1 back, giving 46 and a size of 4 again.
    EXPECT_EQ(restoreImpliedLowerBounds(bits.data(), workedZone.data(), 3, 3), 4u);
    EXPECT_EQ(bits[0], 46u);
    uint32_t couples[4] = {};
    // Each couple packs the row in the low half and the column in the high half, in order of
    // position.
    listMinimalGraphCouples(bits.data(), 4, couples, 3);
    EXPECT_EQ(couples[0], 0u | (1u << 16));
    EXPECT_EQ(couples[1], 0u | (2u << 16));
    EXPECT_EQ(couples[2], 1u | (0u << 16));
    EXPECT_EQ(couples[3], 1u | (2u << 16));
}

// With one clock the matrix has no off-diagonal entry, so the graph is empty and the bit word is
// cleared, garbage included.
TEST(MinimalGraphTest, SmallDimensions) {
    uint32_t bits[1] = {garbage};
    const Matrix one{1};
    EXPECT_EQ(analyzeMinimalGraph(one.data(), 1, bits), 0u);
    EXPECT_EQ(bits[0], 0u);
    const Matrix free2 = unconstrained(2);
    // The unconstrained 2-clock zone still marks position 1, [0][1] (x_1 >= 0), as its only needed
    // bound.
    EXPECT_EQ(analyzeMinimalGraph(free2.data(), 2, bits), 1u);
    EXPECT_EQ(bits[0], 0b10u);
    const Matrix bounded2 = {le(0), le(-1), le(4), le(0)};
    // le(-1) at [0][1] and le(4) at [1][0] give 1 <= x_1 <= 4, so positions 1 and 2 are set.
    EXPECT_EQ(analyzeMinimalGraph(bounded2.data(), 2, bits), 2u);
    EXPECT_EQ(bits[0], 0b110u);
}

// Checks both halves of minimality: closing only the marked bounds yields the zone again, and
// leaving out any single one of them changes the result.
TEST(MinimalGraphTest, ClosureOfTheGraphGivesTheZoneBackAndNothingIsRedundant) {
    ZoneGenerator gen(41);
    for (int round = 0; round < 1500; ++round) {
        const uint32_t dim = static_cast<uint32_t>(gen.number(2, 9));
        const Matrix zone = randomZone(gen, dim);
        uint32_t size = 0;
        auto bits = minimalGraph(zone, dim, size);
        // The closure of the marked entries alone (skipping the skip-th), optionally
        // with x >= 0 for every clock as the stored form assumes.
        auto fromBits = [&](const std::vector<uint32_t>& b, int skip, bool nonNegative) {
            // Every entry starts at infinity and the diagonal at (0, <=); only the marked bounds
            // of the zone are then written in.
            Matrix m(static_cast<std::size_t>(dim) * dim, inf);
            for (uint32_t i = 0; i < dim; ++i)
                at(m, dim, i, i) = le(0);
            // Row 0 at le(0) states x >= 0 for every clock, standing in for the lower bounds that
            // dropImpliedLowerBounds removes.
            if (nonNegative)
                for (uint32_t j = 0; j < dim; ++j)
                    m[j] = le(0);
            int n = 0;
            for (uint32_t p = 0; p < dim * dim; ++p)
                if ((b[p / 32] >> (p % 32)) & 1)
                    if (n++ != skip)
                        m[p] = std::min(m[p], zone[p]);
            // The closure is expected to succeed, since every bound comes from a closed non-empty
            // zone.
            EXPECT_TRUE(referenceClose(m, dim));
            return m;
        };
        // ASSERT stops this round, because the per-bound checks below only make sense once the
        // full graph is right.
        ASSERT_EQ(fromBits(bits, -1, false), zone) << describe(zone, dim);
        // Leaving out constraint n must loosen the closure; if it did not, that bound would be
        // redundant.
        for (uint32_t n = 0; n < size; ++n)
            EXPECT_NE(fromBits(bits, static_cast<int>(n), false), zone) << describe(zone, dim) << "constraint " << n;
        // Dropping the implied lower bounds and restoring them gives the graph back.
        auto dropped = bits;
        // With x >= 0 assumed, the reduced set must still close to the zone; restoring must bring
        // back the original count and the original bits.
        const uint32_t storedSize = dropImpliedLowerBounds(zone.data(), dim, dropped.data(), size);
        EXPECT_EQ(fromBits(dropped, -1, true), zone);
        EXPECT_EQ(restoreImpliedLowerBounds(dropped.data(), zone.data(), dim, storedSize), size);
        EXPECT_EQ(dropped, bits) << describe(zone, dim);
    }
}

TEST(EncodedZoneTest, WorkedExampleEncodings) {
    // Header: dimension 3 in the low 16 bits, kind 4 from bit 16 and the count 3 from bit 22; then
    // the stored bounds -3, 7, 1 of positions 2, 3 and 5, and the bit word 44.
    EXPECT_EQ(encode(workedZone, 3, Mode::Graph),
              (Words{3 | 0x40000 | (3u << 22), word(-3), 7, 1, 44}));
    EXPECT_EQ(encode(workedZone, 3, Mode::FromBits), encode(workedZone, 3, Mode::Graph));
    // 16-bit: bit matrix, copy and couples all take four words; the copy wins the tie.
    EXPECT_EQ(encode(workedZone, 3, Mode::Graph16),
              (Words{3 | 0x10000, pack16(1, -3), pack16(7, 1), pack16(32766, 32766)}));
    // A 32-bit full copy is the header (just the dimension) followed by the six off-diagonal
    // entries in row order, diagonal left out.
    EXPECT_EQ(encode(workedZone, 3, Mode::FullCopy),
              (Words{3, 1, word(-3), 7, 1, word(inf), word(inf)}));
    // FullCopy16 yields the same words as Graph16, since the copy won the tie there.
    EXPECT_EQ(encode(workedZone, 3, Mode::FullCopy16), encode(workedZone, 3, Mode::Graph16));
    for (Mode mode : allModes)
        EXPECT_EQ(decoded(encode(workedZone, 3, mode), 3), workedZone);
}

// Dimensions 1 and 2 through every mode, plus decoding of hand-written words.
TEST(EncodedZoneTest, SmallZones) {
    const Matrix one{1};
    const Matrix free2 = unconstrained(2);
    const Matrix upTo5 = {le(0), le(0), le(5), le(0)};
    const Matrix large = {le(0), le(-20000), le(20000), le(0)};
    for (Mode mode : allModes) {
        // The analysis-based writer writes every empty stored graph as dim | 0x60000.
        const bool fromBits = mode == Mode::FromBits || mode == Mode::FromBits16;
        // Only the bit-based writer uses the form with kind 6 and count 0 for dimension 1; the
        // others write the bare dimension.
        EXPECT_EQ(encode(one, 1, mode), (Words{fromBits ? 0x60001u : 1u}));
        EXPECT_EQ(encode(free2, 2, mode), (Words{0x60002}));
        // upTo5 has [0][1] = 1 and [1][0] = 11 (x_1 <= 5), both within 16 bits, so one packed word
        // follows a header with bit 16 set.
        EXPECT_EQ(encode(upTo5, 2, mode), (Words{2 | 0x10000, pack16(1, 11)}));
        // le(-20000) is -39999 and le(20000) is 40001, both beyond 16 bits, so each mode writes a
        // 32-bit copy with a header equal to the dimension.
        EXPECT_EQ(encode(large, 2, mode), (Words{2, word(-39999), 40001}));
    }
    const Words unit{1};
    EXPECT_EQ(decoded(unit, 1), one);
    EXPECT_TRUE(isEqualToEncoded(one.data(), 1, unit.data()));
    EXPECT_EQ(decoded(Words{0x60002}, 2), free2);
    EXPECT_EQ(decoded(Words{2 | 0x10000, pack16(1, 11)}, 2), upTo5);
    EXPECT_EQ(decoded(Words{2, word(-39999), 40001}, 2), large);
    // 16-bit small form with infinity.
    const Matrix atLeast1 = {le(0), le(-1), inf, le(0)};
    // The infinity at [1][0] is written as 32766 in the 16-bit form, and decoding turns it back
    // into inf.
    EXPECT_EQ(encode(atLeast1, 2, Mode::FullCopy), (Words{2 | 0x10000, pack16(-1, 32766)}));
    EXPECT_EQ(decoded(Words{2 | 0x10000, pack16(-1, 32766)}, 2), atLeast1);
}

TEST(EncodedZoneTest, UnconstrainedZoneIsOneWord) {
    for (uint32_t dim = 3; dim <= 20; ++dim) {
        const Matrix all = unconstrained(dim);
        const Words zone = encode(all, dim, Mode::Graph);
        // With nothing to store, the header alone (kind 6, count 0) is the whole zone.
        EXPECT_EQ(zone, (Words{dim | 0x60000}));
        EXPECT_EQ(encode(all, dim, Mode::FromBits16), zone);
        EXPECT_EQ(decoded(zone, dim), all);
        EXPECT_EQ(encodedSizeInWords(zone.data()), 1u);
        EXPECT_TRUE(isEqualToEncoded(all.data(), dim, zone.data()));
    }
    // The dimension-1 zone written by the analysis-based writer.
    const Matrix one{1};
    const Words zone = Words{0x60001};
    EXPECT_EQ(encode(one, 1, Mode::FromBits), zone);
    // The Graph writer writes a bare 1 for dimension 1 instead, while readers accept both forms.
    EXPECT_EQ(encode(one, 1, Mode::Graph), (Words{1}));
    EXPECT_EQ(decoded(zone, 1), one);
    EXPECT_TRUE(isEqualToEncoded(one.data(), 1, zone.data()));
    Matrix scratch(1);
    // With scratch space the relation against the equal one-clock zone is Equal.
    EXPECT_EQ(relationWithEncoded(one.data(), 1, zone.data(), scratch.data()), Equal);
}

TEST(EncodedZoneTest, LayoutChoice) {
    // dim 3, two constraints: bit matrix and couples both take four words, the bit matrix wins.
    const Matrix bounded = {le(0), le(0), le(0), le(3), le(0), le(3), le(4), le(4), le(0)};
    // Bounds 7 ([1][0], x_1 <= 3) and 9 ([2][0], x_2 <= 4) are stored with the bit word of
    // positions 3 and 6; [1][2] and [2][1] follow from them and from x >= 0.
    EXPECT_EQ(encode(bounded, 3, Mode::Graph), (Words{3 | 0x40000 | (2u << 22), 7, 9, (1u << 3) | (1u << 6)}));

    // dim 10, three upper bounds: 8-bit couples.
    Matrix ten = unconstrained(10);
    at(ten, 10, 1, 0) = le(3);
    at(ten, 10, 2, 0) = le(4);
    at(ten, 10, 9, 0) = le(5);
    ASSERT_TRUE(referenceClose(ten, 10));
    // The couple word holds one byte per stored bound: 1, 2 and 9, the rows of the three upper
    // bounds, which all have column 0.
    EXPECT_EQ(encode(ten, 10, Mode::Graph), (Words{10 | 0x60000 | (3u << 22), 7, 9, 11, 0x00090201}));
    // The three 16-bit bounds take two words, the fourth half filled with 0; the header then has
    // kind 7.
    EXPECT_EQ(encode(ten, 10, Mode::Graph16),
              (Words{10 | 0x70000 | (3u << 22), pack16(7, 9), pack16(11, 0), 0x00090201}));

    // dim 20: 16-bit couples (code 1).
    Matrix twenty = unconstrained(20);
    at(twenty, 20, 19, 0) = le(5);
    ASSERT_TRUE(referenceClose(twenty, 20));
    // Bits 19 and 20 carry the couple width code, here 1; the couple word 19 stands for [19][0].
    EXPECT_EQ(encode(twenty, 20, Mode::Graph), (Words{20 | 0x60000 | (1u << 19) | (1u << 22), 11, 19}));
    EXPECT_EQ(encode(twenty, 20, Mode::Graph16),
              (Words{20 | 0x70000 | (1u << 19) | (1u << 22), pack16(11, 0), 19}));

    // dim 300: 32-bit couples (code 2); the analysis needs more than the fixed scratch.
    const uint32_t big = 300;
    Matrix wide = unconstrained(big);
    at(wide, big, 299, 0) = le(5);
    at(wide, big, 0, 298) = le(-2);
    ASSERT_TRUE(referenceClose(wide, big));
    const Words zone = encode(wide, big, Mode::Graph);
    // Stored in position order: [0][298] = -3 (x_298 >= 2) comes before [299][0] = 11 (x_299 <=
    // 5); the 32-bit couples are (0, 298) and (299, 0).
    EXPECT_EQ(zone, (Words{big | 0x60000 | (2u << 19) | (2u << 22), word(-3), 11, 0u | (298u << 16), 299u}));
    EXPECT_EQ(decoded(zone, big), wide);
    EXPECT_TRUE(isEqualToEncoded(wide.data(), big, zone.data()));
}

// Each case builds a 3-clock zone, checks whether the 16-bit full copy takes the 16-bit form, and
// checks that both copy and graph decode back.
TEST(EncodedZoneTest, SixteenBitLimits) {
    struct Case {
        const char* name;
        RawBound upper1;
        RawBound lower1;
        RawBound upper2;
        bool fits;
    } cases[] = {
        {"largest single value", 32765, le(0), le(0), true},
        {"the infinity code", 32766, le(0), le(0), false},
        {"lowest single value", inf, -32766, inf, true},
        {"below the lowest", inf, -32767, inf, false},
        {"magnitudes that OR to 32765", le(8192), le(0), le(8190), true},
        {"magnitudes that OR to 32767", le(8192), le(0), le(8191), false},
    };
    for (const auto& c : cases) {
        Matrix m = unconstrained(3);
        at(m, 3, 1, 0) = c.upper1;
        at(m, 3, 0, 1) = c.lower1;
        at(m, 3, 2, 0) = c.upper2;
        ASSERT_TRUE(referenceClose(m, 3)) << c.name;
        const Words copy = encode(m, 3, Mode::FullCopy16);
        // Bit 16 of the header marks the 16-bit form, in which six entries need 3 words rather
        // than 6.
        EXPECT_EQ((copy[0] >> 16) & 1, c.fits ? 1u : 0u) << c.name;
        EXPECT_EQ(copy.size(), c.fits ? 4u : 7u) << c.name;
        EXPECT_EQ(decoded(copy, 3), m) << c.name;
        const Words graph = encode(m, 3, Mode::Graph16);
        // When the values do not fit, the graph writer must not choose a 16-bit layout either.
        if (!c.fits) {
            EXPECT_EQ((graph[0] >> 16) & 1, 0u) << c.name;
        }
        EXPECT_EQ(decoded(graph, 3), m) << c.name;
    }
    // For workedZone the result is 7; the infinity entries do not add to it.
    EXPECT_EQ(boundMagnitudeBits(workedZone.data(), 3), 1u | 7u | 2u);
}

// Builds a zone whose minimal graph has at least 1024 bounds, more than a count that fits in the
// header.
TEST(EncodedZoneTest, LargeCountGoesIntoItsOwnWord) {
    // 49 clocks in [5, 10] with x_i - x_j <= 1 for i < j: every bound is needed.
    const uint32_t dim = 50;
    Matrix m = unconstrained(dim);
    for (uint32_t i = 1; i < dim; ++i) {
        at(m, dim, i, 0) = le(10);
        at(m, dim, 0, i) = le(-5);
        for (uint32_t j = i + 1; j < dim; ++j)
            at(m, dim, i, j) = le(1);
    }
    ASSERT_TRUE(referenceClose(m, dim));
    uint32_t size = 0;
    auto bits = minimalGraph(m, dim, size);
    // Ensures the count really exceeds what the ten bits from bit 22 upward can hold, so the long
    // form is exercised.
    ASSERT_GE(size, 1024u);
    for (Mode mode : {Mode::Graph, Mode::Graph16}) {
        const Words zone = encode(m, dim, mode);
        // The count bits 22 to 31 stay zero and bit 21 flags that the count follows in word 1.
        EXPECT_EQ(zone[0] & ((1u << 21) | 0xffc00000u), 1u << 21);
        EXPECT_EQ(zone[0] & 0xffff, dim);
        // Kind 4 for 32-bit bounds and 5 for 16-bit ones, the same kinds the short-count graphs
        // use.
        EXPECT_EQ((zone[0] >> 16) & 7, mode == Mode::Graph ? 4u : 5u);
        EXPECT_EQ(zone[1], size);
        // The first stored bound is that of the first set position, [0][1].
        const RawBound first = mode == Mode::Graph ? static_cast<RawBound>(zone[2]) : static_cast<int16_t>(zone[2]);
        EXPECT_EQ(first, le(-5));
        EXPECT_EQ(encodedSizeInWords(zone.data()), zone.size());
        EXPECT_EQ(decoded(zone, dim), m);
        EXPECT_TRUE(isEqualToEncoded(m.data(), dim, zone.data()));
    }
}

// Every mode must decode to the zone, report its own size and dimension, and satisfy every reader
// that is given the same zone.
TEST(EncodedZoneTest, RoundTripsInEveryMode) {
    ZoneGenerator gen(42);
    for (uint32_t dim = 1; dim <= 20; ++dim) {
        for (int round = 0; round < 40; ++round) {
            const Matrix zone = randomZone(gen, dim);
            uint32_t graphSize = 0;
            const auto graph = minimalGraph(zone, dim, graphSize);
            for (Mode mode : allModes) {
                // A random prefix of 0 to 5 words checks that each writer starts its data after
                // the prefix and never touches it.
                const std::size_t prefix = static_cast<std::size_t>(gen.number(0, 5));
                const Words z = encode(zone, dim, mode, prefix);
                SCOPED_TRACE(describe(zone, dim) + "mode " + std::to_string(static_cast<int>(mode)));
                ASSERT_EQ(decoded(z, dim), zone);
                EXPECT_EQ(encodedDimension(z.data()), dim);
                EXPECT_EQ(encodedSizeInWords(z.data()), z.size());
                // Format code 7 is what encodedFormatCode gives for the invalid kinds 2 and 3, so
                // no writer may produce it.
                EXPECT_NE(encodedFormatCode(z.data()), 7u);

                EXPECT_TRUE(isEqualToEncoded(zone.data(), dim, z.data()));
                auto bits = graph;
                bits.push_back(0);
                uint32_t size = graphSize;
                // The second call reuses the bits and size the first call may have changed; both
                // must report equality.
                EXPECT_TRUE(isEqualToEncodedWithBuffers(zone.data(), dim, bits.data(), &size, z.data()));
                EXPECT_TRUE(isEqualToEncodedWithBuffers(zone.data(), dim, bits.data(), &size, z.data()));
                Matrix scratch(dim * dim, 77);
                EXPECT_TRUE(isEqualToEncodedByDecoding(zone.data(), dim, z.data(), scratch.data()));

                EXPECT_EQ(relationWithEncoded(zone.data(), dim, z.data(), scratch.data()), Equal);
                // Without scratch space the relation reports at most Subset, even for equal zones.
                EXPECT_EQ(relationWithEncoded(zone.data(), dim, z.data(), nullptr), Subset);
                EXPECT_EQ(relationWithEncodedSubsetFirst(zone.data(), dim, z.data(), scratch.data()), Subset);

                if (dim >= 2) {
                    EXPECT_EQ(encodedHasNoPositiveLowerBound(z.data()), hasNoPositiveLowerBound(zone.data(), dim));
                }
                Matrix hull = zone;
                hullWithEncoded(hull.data(), dim, z.data(), scratch.data());
                EXPECT_EQ(hull, zone);

                std::vector<uint32_t> readBits(bitMatrixWords(dim) + 1, garbage);
                Matrix out(dim * dim, 55);
                // With false the reader writes the decoded zone into out as well as giving the
                // graph bits; the extra bit word is cut off before comparing.
                EXPECT_EQ(minimalGraphOfEncoded(readBits.data(), z.data(), false, out.data()), graphSize);
                readBits.resize(bitMatrixWords(dim));
                EXPECT_EQ(readBits, graph);
                // For one clock out is not compared.
                if (dim >= 2) {
                    EXPECT_EQ(out, zone);
                }
                Matrix already = zone;
                std::vector<uint32_t> again(bitMatrixWords(dim) + 1, garbage);
                // With true the reader takes the matrix as already holding the zone and must give
                // the same bits and size.
                EXPECT_EQ(minimalGraphOfEncoded(again.data(), z.data(), true, already.data()), graphSize);
                again.resize(bitMatrixWords(dim));
                EXPECT_EQ(again, graph);
            }
        }
    }
}

// Compares each reader, for every mode, with relationDbm, isSubsetDbm and convexHullDbm on a
// second matrix b.
TEST(EncodedZoneTest, ReadersAgreeWithTheMatrixOperations) {
    ZoneGenerator gen(43);
    // Counts each relation code seen, so the test fails if the random pairs never reach one of the
    // four.
    int seen[4] = {0, 0, 0, 0};
    for (int round = 0; round < 3000; ++round) {
        const uint32_t dim = static_cast<uint32_t>(gen.number(2, 8));
        const Matrix a = randomZone(gen, dim);
        Matrix b;
        switch (gen.number(0, 3)) {
        case 0:
            b = a;
            break;
        case 1: // looser or tighter than a in one place
            // Retries until the changed copy closes; a change that leaves the zone empty is thrown
            // away.
            for (;;) {
                b = a;
                if (gen.coin()) {
                    gen.addRandomConstraint(b, dim, 10);
                } else {
                    const uint32_t k = static_cast<uint32_t>(gen.number(1, static_cast<int32_t>(dim) - 1));
                    freeClockUpDbm(b.data(), dim, k);
                }
                if (referenceClose(b, dim))
                    break;
            }
            break;
        default:
            b = randomZone(gen, dim);
        }
        const relation_t expected = relationDbm(a.data(), b.data(), dim);
        ++seen[expected];
        Matrix hullExpected = a;
        convexHullDbm(hullExpected.data(), b.data(), dim);
        for (Mode mode : allModes) {
            const Words z = encode(b, dim, mode);
            SCOPED_TRACE(describe(a, dim) + "--\n" + describe(b, dim) + "mode " +
                         std::to_string(static_cast<int>(mode)));
            Matrix scratch(dim * dim);
            ASSERT_EQ(relationWithEncoded(a.data(), dim, z.data(), scratch.data()), expected);
            EXPECT_EQ(relationWithEncoded(a.data(), dim, z.data(), nullptr),
                      isSubsetDbm(a.data(), b.data(), dim) ? Subset : Different);
            // This variant answers Subset whenever the Subset bit of the relation is set, Equal
            // included, and otherwise the plain relation.
            EXPECT_EQ(relationWithEncodedSubsetFirst(a.data(), dim, z.data(), scratch.data()),
                      (expected & Subset) ? Subset : expected);
            EXPECT_EQ(isEqualToEncoded(a.data(), dim, z.data()), expected == Equal);
            EXPECT_EQ(isEqualToEncodedByDecoding(a.data(), dim, z.data(), scratch.data()), expected == Equal);
            Matrix hull = a;
            hullWithEncoded(hull.data(), dim, z.data(), scratch.data());
            EXPECT_EQ(hull, hullExpected);
        }
    }
    // All four codes must have come up at least once over the 3000 rounds.
    for (int code = 0; code < 4; ++code)
        EXPECT_GT(seen[code], 0) << relationName(code);
}

// A matrix whose dimension differs from the stored one is never equal to it and has relation
// Different.
TEST(EncodedZoneTest, ReadersOfAnotherDimension) {
    const Words z = encode(workedZone, 3, Mode::Graph);
    const Matrix other = unconstrained(4);
    Matrix scratch(16);
    EXPECT_FALSE(isEqualToEncoded(other.data(), 4, z.data()));
    EXPECT_FALSE(isEqualToEncodedByDecoding(other.data(), 4, z.data(), scratch.data()));
    EXPECT_EQ(relationWithEncoded(other.data(), 4, z.data(), scratch.data()), Different);
    // A stored zone larger than the matrix is never decoded into the matrix-sized
    // scratch space (the sanitizer would see the overflow).
    const Matrix small = unconstrained(2);
    Matrix smallScratch(4);
    EXPECT_FALSE(isEqualToEncodedByDecoding(small.data(), 2, z.data(), smallScratch.data()));
    EXPECT_EQ(relationWithEncoded(small.data(), 2, z.data(), smallScratch.data()), Different);
    // The zone of dimension 1 against a matrix of dimension 1 that is not (0, <=).
    const Matrix broken{-1};
    const Words unit{1};
    // A one-clock matrix whose only entry is not 1, the (0, <=) raw value, is not equal to the
    // bare-dimension zone and relates as Different.
    EXPECT_FALSE(isEqualToEncoded(broken.data(), 1, unit.data()));
    EXPECT_EQ(relationWithEncoded(broken.data(), 1, unit.data(), nullptr), Different);
    const Matrix one{1};
    EXPECT_EQ(relationWithEncoded(one.data(), 1, unit.data(), nullptr), Subset);
    EXPECT_EQ(relationWithEncodedSubsetFirst(one.data(), 1, unit.data(), scratch.data()), Subset);
    EXPECT_EQ(relationWithEncoded(one.data(), 1, unit.data(), scratch.data()), Equal);
}

// Without scratch space the relation is Subset for an equal zone and Different for a strict
// superset, never Equal.
TEST(EncodedZoneTest, RelationWithoutScratchNeverSaysEqual) {
    for (Mode mode : allModes) {
        const Words z = encode(workedZone, 3, mode);
        EXPECT_EQ(relationWithEncoded(workedZone.data(), 3, z.data(), nullptr), Subset);
        const Matrix all = unconstrained(3);
        EXPECT_EQ(relationWithEncoded(all.data(), 3, z.data(), nullptr), Different);
    }
}

TEST(EncodedZoneTest, FormatCodesAndZonesWithoutClocks) {
    const struct {
        uint32_t header;
        uint32_t code;
    } cases[] = {{1, 0},           {0, 1},           {3 | 0x10000, 4}, {3 | 0x20000, 7}, {3 | 0x30000, 7},
                 {3 | 0x40000, 2}, {3 | 0x50000, 5}, {3 | 0x60000, 3}, {3 | 0x70000, 6}};
    // Header 1 gives code 0 and header 0 gives code 1; kinds 1, 4, 5, 6 and 7 give 4, 2, 5, 3 and
    // 6, and kinds 2 and 3 give 7.
    for (const auto& c : cases)
        EXPECT_EQ(encodedFormatCode(&c.header), c.code) << std::hex << c.header;
    const Words none{0};
    const Words unit{1};
    // Zones with no clocks (header 0) or one clock (header 1) have no positive lower bound and
    // take one word.
    EXPECT_TRUE(encodedHasNoPositiveLowerBound(none.data()));
    EXPECT_TRUE(encodedHasNoPositiveLowerBound(unit.data()));
    EXPECT_EQ(encodedSizeInWords(none.data()), 1u);
    EXPECT_EQ(encodedSizeInWords(unit.data()), 1u);
    EXPECT_EQ(encodedDimension(unit.data()), 1u);
}

// Positive lower bounds may be stated directly, strictly or through a difference of clocks; each
// has to be found in every layout.
TEST(EncodedZoneTest, LowerBoundTestOnStoredZones) {
    Matrix positive = unconstrained(4);
    at(positive, 4, 0, 3) = lt(0); // x_3 > 0
    at(positive, 4, 1, 0) = le(6);
    ASSERT_TRUE(referenceClose(positive, 4));
    Matrix plain = unconstrained(4);
    // Closure turns x_2 - x_1 >= 1 with x_1 >= 0 into x_2 >= 1, so the stored zone must report a
    // positive lower bound.
    at(plain, 4, 1, 2) = le(-1); // x_2 >= x_1 + 1 >= 1: a positive lower bound
    ASSERT_TRUE(referenceClose(plain, 4));
    Matrix none = unconstrained(4);
    at(none, 4, 3, 0) = le(2);
    ASSERT_TRUE(referenceClose(none, 4));
    for (Mode mode : allModes) {
        EXPECT_FALSE(encodedHasNoPositiveLowerBound(encode(positive, 4, mode).data()));
        EXPECT_FALSE(encodedHasNoPositiveLowerBound(encode(plain, 4, mode).data()));
        EXPECT_TRUE(encodedHasNoPositiveLowerBound(encode(none, 4, mode).data()));
    }
}

// A full copy is judged by its first dim entries: row 0 and then [1][0], so a copy
// whose [1][0] is at most (0, <) (an empty zone, never written) answers false.
TEST(EncodedZoneTest, LowerBoundTestReadsTheFirstDimEntriesOfAFullCopy) {
    // Hand-written full copies in 32-bit and 16-bit form, each with the expected answer of
    // encodedHasNoPositiveLowerBound.
    const struct {
        const char* name;
        Words zone;
        bool expected;
    } cases[] = {
        {"32-bit, x_1 < 0", {2, word(le(0)), word(lt(0))}, false},
        {"32-bit, x_1 <= 0", {2, word(le(0)), word(le(0))}, true},
        {"16-bit, x_1 < 0", {2 | 0x10000, pack16(le(0), lt(0))}, false},
        {"16-bit, infinity skipped", {2 | 0x10000, pack16(le(0), 32766)}, true},
        {"dim 3, x_1 < 0", {3, word(le(0)), word(le(0)), word(lt(0)), word(inf), word(le(5)), word(inf)}, false},
        {"dim 3, [1][2] not read", {3, word(le(0)), word(le(0)), word(le(4)), word(lt(0)), word(le(5)), word(inf)},
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodedHasNoPositiveLowerBound(c.zone.data()), c.expected) << c.name;
}

namespace {

// Builds the exact line the fatal handler prints, using the version number from base::version.
std::string fatalLine(const char* what) {
    return std::string("KORVAN ") + base::version::number + " fatal error: invalid encoded DBM " + what + "\n";
}

} // namespace

// Every reader refuses the kinds 2 and 3; the hull, which would have read them as full
// copies past the end of the data, is one of them (issue 4).
TEST(EncodedZoneDeathTest, Issue4EveryReaderRefusesInvalidKinds) {
    // Each reader is run on a header of kind 2 and then kind 3, followed by six data words, and
    // must exit with code 2 and the message naming its action.
    for (uint32_t kind : {2u, 3u}) {
        const Words z = {3 | (kind << 16), 1, 2, 3, 4, 5, 6};
        Matrix m = workedZone;
        Matrix scratch(9);
        uint32_t bits[1] = {0};
        uint32_t size = 0;
        using testing::Eq;
        // EXPECT_EXIT runs each call in a child process, so the exit code and the full stderr text
        // are both checked.
        const auto exit2 = testing::ExitedWithCode(2);
        EXPECT_EXIT(decodeZone(m.data(), z.data()), exit2, Eq(fatalLine("to read")));
        EXPECT_EXIT(minimalGraphOfEncoded(bits, z.data(), false, m.data()), exit2, Eq(fatalLine("to read")));
        EXPECT_EXIT(encodedSizeInWords(z.data()), exit2, Eq(fatalLine("to read")));
        EXPECT_EXIT(hullWithEncoded(m.data(), 3, z.data(), scratch.data()), exit2, Eq(fatalLine("to read")));
        EXPECT_EXIT(isEqualToEncoded(m.data(), 3, z.data()), exit2, Eq(fatalLine("to compare with")));
        EXPECT_EXIT(isEqualToEncodedWithBuffers(m.data(), 3, bits, &size, z.data()), exit2,
                    Eq(fatalLine("to compare with")));
        EXPECT_EXIT(isEqualToEncodedByDecoding(m.data(), 3, z.data(), scratch.data()), exit2,
                    Eq(fatalLine("to compare with")));
        EXPECT_EXIT(relationWithEncoded(m.data(), 3, z.data(), scratch.data()), exit2,
                    Eq(fatalLine("to compute relation with")));
        EXPECT_EXIT(relationWithEncoded(m.data(), 3, z.data(), nullptr), exit2,
                    Eq(fatalLine("to compute relation with")));
        EXPECT_EXIT(relationWithEncodedSubsetFirst(m.data(), 3, z.data(), scratch.data()), exit2,
                    Eq(fatalLine("to compute relation with")));
        EXPECT_EXIT(encodedHasNoPositiveLowerBound(z.data()), exit2, Eq(fatalLine("to test")));
    }
}

// Checks the exact text of the fatal message, product name and version included, against a fixed
// string.
TEST(EncodedZoneDeathTest, FatalLineNamesTheProduct) {
    EXPECT_EXIT(failInvalidEncodedZone("to read"), testing::ExitedWithCode(2),
                testing::Eq("KORVAN 1.0.0 fatal error: invalid encoded DBM to read\n"));
}
