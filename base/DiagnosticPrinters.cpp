/*
 * Each file variant wraps the file in a stream buffer, runs the matching stream printer through
 * printToFile and flushes. The diff printers call a one-line helper twice with the arguments
 * swapped, so the first line shows a and the second b, each marked where the other differs. Bits
 * go least significant first within a word and words in index order, so the text reads as
 * positions 0, 1, 2 and up.
 */
#include "base/DiagnosticPrinters.h"

#include "base/FileStreamBuffer.h"

#include <ostream>

namespace base {

namespace {

bool bitOf(const uint32_t* bits, std::size_t k)
{
    // Bit k sits in word k / 32 at bit k mod 32.
    return (bits[k / 32] >> (k % 32)) & 1;
}

void printDiffLine(std::ostream& out, const uint32_t* a, const uint32_t* b, std::size_t words)
{
    for (std::size_t w = 0; w < words; ++w) {
        if (w != 0)
            out << ' ';
        printWordBitsDiff(out, a[w], b[w]);
    }
    out << '\n';
}

void printIntDiffLine(std::ostream& out, const int32_t* a, const int32_t* b, std::size_t n)
{
    out << '[';
    for (std::size_t i = 0; i < n; ++i) {
        out << ' ' << a[i];
        // The mark goes after the entry: a = {1, 2} against b = {1, 3} prints [ 1 2* ].
        if (a[i] != b[i])
            out << '*';
    }
    out << " ]\n";
}

template <typename Print>
void printToFile(std::FILE* file, Print print)
{
    io::FileStreamBuffer buffer(file);
    std::ostream out(&buffer);
    // The stream writes through the file's buffer; the flush comes before both leave scope.
    print(out);
    out.flush();
}

} // namespace

std::ostream& printWordBits(std::ostream& out, uint32_t word)
{
    // Word 5 prints as 101 followed by 29 zeros.
    for (int i = 0; i < 32; ++i)
        out << (((word >> i) & 1) ? '1' : '0');
    return out;
}

std::ostream& printWordBitsDiff(std::ostream& out, uint32_t a, uint32_t b)
{
    for (int i = 0; i < 32; ++i) {
        out << (((a >> i) & 1) ? '1' : '0');
        // a = 1 against b = 3 gives 10* and then 30 zeros, bit 1 being the one that differs.
        if (((a ^ b) >> i) & 1)
            out << '*';
    }
    return out;
}

std::ostream& printBits(std::ostream& out, const uint32_t* bits, std::size_t words)
{
    for (std::size_t w = 0; w < words; ++w) {
        if (w != 0)
            out << ' ';
        printWordBits(out, bits[w]);
    }
    return out;
}

std::ostream& printBitsDiff(std::ostream& out, const uint32_t* a, const uint32_t* b, std::size_t words)
{
    // No words gives no text at all, not even the two line ends.
    if (words == 0)
        return out;
    printDiffLine(out, a, b, words);
    printDiffLine(out, b, a, words);
    return out;
}

std::ostream& printBitMatrix(std::ostream& out, const uint32_t* bits, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            out << (bitOf(bits, i * n + j) ? '1' : '0') << ' ';
        // std::endl also flushes the stream after each row.
        out << std::endl;
    }
    return out;
}

std::ostream& printBitSet(std::ostream& out, const uint32_t* bits, std::size_t words)
{
    out << '(' << words << "){";
    // Positions are tested one by one, so they print ascending from 0 to words * 32 - 1.
    for (std::size_t k = 0; k < words * 32; ++k)
        if (bitOf(bits, k))
            out << ' ' << k;
    return out << " }";
}

std::ostream& printIntVector(std::ostream& out, const int32_t* array, std::size_t n)
{
    out << '(' << n << ")[";
    for (std::size_t i = 0; i < n; ++i)
        out << ' ' << array[i];
    return out << " ]";
}

std::ostream& printDoubleVector(std::ostream& out, const double* array, std::size_t n)
{
    out << '(' << n << ")[";
    for (std::size_t i = 0; i < n; ++i)
        out << ' ' << array[i];
    return out << " ]";
}

std::ostream& printIntVectorDiff(std::ostream& out, const int32_t* a, const int32_t* b, std::size_t n)
{
    // With n = 0 this still prints two lines of [ ].
    printIntDiffLine(out, a, b, n);
    printIntDiffLine(out, b, a, n);
    return out;
}

void printWordBits(std::FILE* file, uint32_t word)
{
    // Inside the lambda out is a std::ostream, so the call picks the stream overload rather than
    // this one.
    printToFile(file, [&](std::ostream& out) { printWordBits(out, word); });
}

void printWordBitsDiff(std::FILE* file, uint32_t a, uint32_t b)
{
    printToFile(file, [&](std::ostream& out) { printWordBitsDiff(out, a, b); });
}

void printBits(std::FILE* file, const uint32_t* bits, std::size_t words)
{
    printToFile(file, [&](std::ostream& out) { printBits(out, bits, words); });
}

void printBitsDiff(std::FILE* file, const uint32_t* a, const uint32_t* b, std::size_t words)
{
    printToFile(file, [&](std::ostream& out) { printBitsDiff(out, a, b, words); });
}

void printBitMatrix(std::FILE* file, const uint32_t* bits, std::size_t n)
{
    printToFile(file, [&](std::ostream& out) { printBitMatrix(out, bits, n); });
}

void printBitSet(std::FILE* file, const uint32_t* bits, std::size_t words)
{
    printToFile(file, [&](std::ostream& out) { printBitSet(out, bits, words); });
}

void printIntVector(std::FILE* file, const int32_t* array, std::size_t n)
{
    printToFile(file, [&](std::ostream& out) { printIntVector(out, array, n); });
}

void printDoubleVector(std::FILE* file, const double* array, std::size_t n)
{
    printToFile(file, [&](std::ostream& out) { printDoubleVector(out, array, n); });
}

void printIntVectorDiff(std::FILE* file, const int32_t* a, const int32_t* b, std::size_t n)
{
    printToFile(file, [&](std::ostream& out) { printIntVectorDiff(out, a, b, n); });
}

} // namespace base
