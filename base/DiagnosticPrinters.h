#pragma once
// Texts of integer vectors and bit strings for diagnostics. Each operation writes to
// an output stream and returns it; each has a variant for an open C file, which is
// flushed when the text is written.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>

namespace base {

// The 32 bits of a word as "0" and "1", least significant first.
std::ostream& printWordBits(std::ostream& out, uint32_t word);
// The bits of a, each followed by "*" where b's bit differs.
std::ostream& printWordBitsDiff(std::ostream& out, uint32_t a, uint32_t b);
// The words of a bit string, separated by one blank; nothing for no words.
std::ostream& printBits(std::ostream& out, const uint32_t* bits, std::size_t words);
// Two lines: a marked where b differs, then b marked where a differs.
std::ostream& printBitsDiff(std::ostream& out, const uint32_t* a, const uint32_t* b, std::size_t words);
// n rows of n bits, bit i * n + j in row i, column j, each bit followed by a blank.
std::ostream& printBitMatrix(std::ostream& out, const uint32_t* bits, std::size_t n);
// "(words){ p q ... }" with the positions of the set bits.
std::ostream& printBitSet(std::ostream& out, const uint32_t* bits, std::size_t words);
// "(n)[ a b ... ]".
std::ostream& printIntVector(std::ostream& out, const int32_t* array, std::size_t n);
std::ostream& printDoubleVector(std::ostream& out, const double* array, std::size_t n);
// "[ a0 a1* ... ]\n[ b0 b1* ... ]\n", entries marked where the other array differs.
std::ostream& printIntVectorDiff(std::ostream& out, const int32_t* a, const int32_t* b, std::size_t n);

void printWordBits(std::FILE* file, uint32_t word);
void printWordBitsDiff(std::FILE* file, uint32_t a, uint32_t b);
void printBits(std::FILE* file, const uint32_t* bits, std::size_t words);
void printBitsDiff(std::FILE* file, const uint32_t* a, const uint32_t* b, std::size_t words);
void printBitMatrix(std::FILE* file, const uint32_t* bits, std::size_t n);
void printBitSet(std::FILE* file, const uint32_t* bits, std::size_t words);
void printIntVector(std::FILE* file, const int32_t* array, std::size_t n);
void printDoubleVector(std::FILE* file, const double* array, std::size_t n);
void printIntVectorDiff(std::FILE* file, const int32_t* a, const int32_t* b, std::size_t n);

} // namespace base
