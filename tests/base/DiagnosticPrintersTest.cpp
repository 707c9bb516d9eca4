/*
 * Checks the text printers for debugging. Words are printed as bits, least significant first, with
 * words separated by spaces. A bit matrix is printed in rows. A bit set is printed as the indices
 * of its set bits after the word count, and int or double vectors after their length. The diff
 * forms print both operands on their own lines with * after every entry that differs. The FILE*
 * overloads must write the same text. `FileStreamBuffer` lets an ostream write through a FILE*
 * without closing it.
 */
#include "base/DiagnosticPrinters.h"

#include "base/FileStreamBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

namespace {

using namespace base;

std::string text(const std::function<void(std::ostream&)>& print)
{
    std::ostringstream out;
    print(out);
    return out.str();
}

std::string fileText(const std::function<void(std::FILE*)>& print)
{
    std::FILE* file = std::tmpfile();
    // A missing temporary file yields a text that fails the comparisons instead of a crash.
    if (file == nullptr)
        return "(no temporary file)";
    print(file);
    std::string result;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        result += static_cast<char>(c);
    std::fclose(file);
    return result;
}

const std::string zeros(int n)
{
    return std::string(n, '0');
}

TEST(DiagnosticPrinters, WordBitsLeastSignificantFirst)
{
    EXPECT_EQ(text([](auto& out) { printWordBits(out, 0b1011); }), "1101" + zeros(28));
    EXPECT_EQ(text([](auto& out) { printWordBits(out, 0x80000000u); }), zeros(31) + "1");
    // Only bits 0 and 1 differ; each is printed from the first word and followed by *.
    EXPECT_EQ(text([](auto& out) { printWordBitsDiff(out, 0b01, 0b10); }), "1*0*" + zeros(30));
}

TEST(DiagnosticPrinters, BitsAndTheirDifferences)
{
    const uint32_t a[2] = {1, 0};
    const uint32_t b[2] = {1, 2};
    EXPECT_EQ(text([&](auto& out) { printBits(out, a, 2); }), "1" + zeros(31) + " " + zeros(32));
    EXPECT_EQ(text([&](auto& out) { printBits(out, a, 0); }), "");
    // Word 1's bit 1 is the only difference, so both lines carry * after their 34th character.
    EXPECT_EQ(text([&](auto& out) { printBitsDiff(out, a, b, 2); }),
              "1" + zeros(31) + " 00*" + zeros(30) + "\n" + "1" + zeros(31) + " 01*" + zeros(30) + "\n");
    EXPECT_EQ(text([&](auto& out) { printBitsDiff(out, a, b, 0); }), "");
}

TEST(DiagnosticPrinters, BitMatrixAndBitSet)
{
    // Bits 0, 4 and 8 of a 3 × 3 matrix in row order are the diagonal. Each entry is followed by a
    // space.
    const uint32_t identity[1] = {0b100010001};
    EXPECT_EQ(text([&](auto& out) { printBitMatrix(out, identity, 3); }), "1 0 0 \n0 1 0 \n0 0 1 \n");
    const uint32_t set[1] = {0b101};
    EXPECT_EQ(text([&](auto& out) { printBitSet(out, set, 1); }), "(1){ 0 2 }");
    const uint32_t wide[2] = {0, 0x80000001u};
    // The prefix is the word count given, not the number of members. 0x80000001 in word 1 means
    // positions 32 and 63.
    EXPECT_EQ(text([&](auto& out) { printBitSet(out, wide, 2); }), "(2){ 32 63 }");
    EXPECT_EQ(text([&](auto& out) { printBitSet(out, wide, 0); }), "(0){ }");
}

TEST(DiagnosticPrinters, Vectors)
{
    const int32_t ints[3] = {1, 2, 3};
    EXPECT_EQ(text([&](auto& out) { printIntVector(out, ints, 3); }), "(3)[ 1 2 3 ]");
    EXPECT_EQ(text([&](auto& out) { printIntVector(out, ints, 0); }), "(0)[ ]");
    const double doubles[2] = {0.5, -2};
    EXPECT_EQ(text([&](auto& out) { printDoubleVector(out, doubles, 2); }), "(2)[ 0.5 -2 ]");
    const int32_t other[3] = {1, -2, 3};
    EXPECT_EQ(text([&](auto& out) { printIntVectorDiff(out, ints, other, 3); }), "[ 1 2* 3 ]\n[ 1 -2* 3 ]\n");
    // Even with no entries both bracket lines are printed.
    EXPECT_EQ(text([&](auto& out) { printIntVectorDiff(out, ints, other, 0); }), "[ ]\n[ ]\n");
}

TEST(DiagnosticPrinters, FileVariantsWriteTheSameText)
{
    const int32_t ints[2] = {4, -5};
    const uint32_t bits[1] = {0b11};
    EXPECT_EQ(fileText([&](std::FILE* f) { printIntVector(f, ints, 2); }), "(2)[ 4 -5 ]");
    EXPECT_EQ(fileText([&](std::FILE* f) { printBitSet(f, bits, 1); }), "(1){ 0 1 }");
    EXPECT_EQ(fileText([&](std::FILE* f) { printBitMatrix(f, bits, 1); }), "1 \n");
    EXPECT_EQ(fileText([&](std::FILE* f) { printIntVectorDiff(f, ints, ints, 2); }), "[ 4 -5 ]\n[ 4 -5 ]\n");
}

TEST(FileStreamBuffer, WritesThroughAndLeavesTheFileOpen)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        // The buffer is destroyed at the end of this block, yet the FILE* must stay open for the
        // later write.
        io::FileStreamBuffer buffer(file);
        std::ostream out(&buffer);
        out << "abc " << 42;
        EXPECT_TRUE(out.good());
    }
    EXPECT_EQ(std::fputs("!", file), 1); // still open
    std::rewind(file);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "abc 42!");
    std::fclose(file);
}

TEST(FileStreamBuffer, ReportsAFailedWrite)
{
    // `/dev/null` opened read-only makes the write fail, which must show up as the stream's bad
    // state.
    std::FILE* file = std::fopen("/dev/null", "r");
    ASSERT_NE(file, nullptr);
    {
        io::FileStreamBuffer buffer(file);
        std::ostream out(&buffer);
        out << 'x';
        EXPECT_TRUE(out.bad());
    }
    std::fclose(file);
}

} // namespace
