#pragma once
// Encoded zones: the compact stored form of a closed zone, a sequence of 32-bit words
// that writer and reader must agree on bit for bit.
//
// Word 0 is the header: bits 0-15 the dimension; bit 16 16-bit bounds; bit 17 positions
// as index couples (else a bit matrix); bit 18 a stored minimal graph (else a full
// copy); bits 19-20 the couple width code; bit 21 the count in word 1; bits 22-31 the
// count of stored bounds when below 1024. The kind is (header >> 16) & 7:
//   0 full copy, 32-bit      4 minimal graph, bit matrix, 32-bit
//   1 full copy, 16-bit      5 minimal graph, bit matrix, 16-bit
//   2, 3 invalid             6 minimal graph, couples, 32-bit
//                            7 minimal graph, couples, 16-bit
// A full copy holds every entry but the diagonal, row by row (32766 is infinity in
// 16-bit copies). A minimal graph holds its finite bounds in increasing position,
// without the implied x_i >= 0, then their positions. The headers 0 and 1 are the
// zones of dimension 0 and 1; dim | 0x60000 alone is the unconstrained zone.
//
// Readers trust what they find, except the kind: an invalid kind ends the process with
// one line on standard error and exit status 2.

#include "zones/RawBound.h"

#include <cstddef>
#include <cstdint>

namespace dbm {

// Memory for the writers: allocate(words, userData) returns room for that many words.
struct EncodingAllocator {
    void* userData;
    uint32_t* (*allocate)(std::size_t words, void* userData);
};

// OR of the magnitudes of the finite entries (v for v >= 0, -v - 1 below): the 16-bit
// forms are used only when this is at most 32765.
uint32_t boundMagnitudeBits(const RawBound* dbm, uint32_t dim);

// The writers ask the allocator once for prefixWords + size words and write the zone
// at word offset prefixWords of the block, which they return.
// Full copy or minimal graph, 16-bit bounds when wanted and possible.
uint32_t* encodeMinimalGraph(const RawBound* dbm, uint32_t dim, bool useMinimalGraph, bool want16,
                             const EncodingAllocator& allocator, std::size_t prefixWords);
// Minimal-graph form from the caller's analyzeMinimalGraph result; bits is cleared of
// the implied lower bounds on the way.
uint32_t* encodeMinimalGraphFromBits(const RawBound* dbm, uint32_t dim, uint32_t* bits, uint32_t size, bool want16,
                                     const EncodingAllocator& allocator, std::size_t prefixWords);
// Zones of dimension 0 to 2.
uint32_t* encodeSmallZone(const RawBound* dbm, uint32_t dim, const EncodingAllocator& allocator,
                          std::size_t prefixWords);
// The smallest of bit matrix, couples and full copy for a stored minimal graph of n >= 1 bounds.
uint32_t* chooseMinimalGraphFormat(const RawBound* dbm, uint32_t dim, const uint32_t* bits, uint32_t n, bool use16,
                                   const EncodingAllocator& allocator, std::size_t prefixWords);

uint32_t encodedDimension(const uint32_t* zone);
std::size_t encodedSizeInWords(const uint32_t* zone);
// 0 for the header 1; else by kind 0 to 7: 1, 4, 7, 7, 2, 5, 3, 6.
uint32_t encodedFormatCode(const uint32_t* zone);

// Writes the closed matrix (dim * dim entries); returns dim.
uint32_t decodeZone(RawBound* dbm, const uint32_t* zone);
bool isEqualToEncoded(const RawBound* dbm, uint32_t dim, const uint32_t* zone);
// As isEqualToEncoded with the matrix's minimal graph and its size computed once by
// the caller (analyzeMinimalGraph); both are updated in place and stay reusable.
bool isEqualToEncodedWithBuffers(const RawBound* dbm, uint32_t dim, uint32_t* bits, uint32_t* size,
                                 const uint32_t* zone);
bool isEqualToEncodedByDecoding(const RawBound* dbm, uint32_t dim, const uint32_t* zone, RawBound* scratch);
// Relation of the matrix to the stored zone. Without scratch (nullptr) only inclusion
// is decided (Subset or Different); with a dim * dim scratch matrix the answer is exact.
relation_t relationWithEncoded(const RawBound* dbm, uint32_t dim, const uint32_t* zone, RawBound* scratch);
// As relationWithEncoded, but a Subset answer is never refined to Equal.
relation_t relationWithEncodedSubsetFirst(const RawBound* dbm, uint32_t dim, const uint32_t* zone,
                                          RawBound* scratch);
// dbm := convex hull of dbm and the stored zone; scratch is a dim * dim matrix.
void hullWithEncoded(RawBound* dbm, uint32_t dim, const uint32_t* zone, RawBound* scratch);
bool encodedHasNoPositiveLowerBound(const uint32_t* zone);
// The true minimal graph of a stored zone into bits; dbm receives the decoded zone
// unless alreadyDecoded says it holds it. Returns the size.
uint32_t minimalGraphOfEncoded(uint32_t* bits, const uint32_t* zone, bool alreadyDecoded, RawBound* dbm);

// The fatal path of a corrupt encoded zone: "KORVAN <version> fatal error: invalid
// encoded DBM <what>" on standard error, then exit status 2.
[[noreturn]] void failInvalidEncodedZone(const char* what);

} // namespace dbm
