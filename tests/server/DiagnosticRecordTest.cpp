/*
 * Checks the four-line text that writeDiagnostic prints for a record built by makeDiagnostic. The
 * four lines are the path, four position numbers, the message and the context, each closed by a
 * dot and a newline. Each entry of recordCases supplies the two position entries, the start and
 * end offsets, the message, the context, the optional source text and the exact expected output.
 * The parameterized test builds the record, writes it with the case's source and compares the
 * result byte for byte.
 */
#include "server/DiagnosticRecord.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

struct RecordCase {
    const char* name;
    Mavo::position_entry_t start;
    Mavo::position_entry_t end;
    uint32_t startPos;
    uint32_t endPos;
    const char* message;
    const char* context;
    const char* source; // null: a record about the model document
    const char* expected;
};

const RecordCase recordCases[] = {
    {"ColumnsCountFromOneWithinTheirEntries",
     {100, 0, 3, "/nta/template[1]/declaration"}, {110, 10, 4, "/nta/template[1]/declaration"}, 104, 115,
     "$syntax_error", "parsing", nullptr,
     "/nta/template[1]/declaration.\n3 5 4 6\n$syntax_error.\nparsing.\n"},
    {"ARangeStartingAtTheFirstCharacterOfItsEntryHasColumnOne",
     {40, 0, 1, "/nta/system"}, {40, 0, 1, "/nta/system"}, 40, 40, "$m", "c", nullptr,
     "/nta/system.\n1 1 1 1\n$m.\nc.\n"},
    {"ARangeBeforeItsStartEntryGetsTheFixedLineAndItsOwnContext",
     {50, 0, 2, "/nta/declaration"}, {50, 0, 2, "/nta/declaration"}, 49, 60, "$m", "own", nullptr,
     "/nta/declaration.\n0 1 0 2147483647\n$m.\nown.\n"},
    {"AnEndBeforeItsEndEntryGetsTheFixedLine",
     {10, 0, 1, ""}, {30, 20, 2, ""}, 12, 25, "$m", "own", "ignored source",
     ".\n0 1 0 2147483647\n$m.\nown.\n"},
    {"AnEmptyPathWithoutSourceTextHasLostItsContext",
     {7, 0, 1, ""}, {7, 0, 1, ""}, 8, 10, "$m", "own", nullptr,
     ".\n1 2 1 4\n$m.\n(bug: lost path to error context).\n"},
    {"AnEmptyPathStartingAtZeroCarriesTheWholeSourceText",
     {0, 0, 1, ""}, {0, 0, 1, ""}, 0, 3, "$m", "own", "E<> P.done",
     ".\n1 1 1 4\n$m.\nE<> P..done.\n"},
    {"AnEmptyPathWithPositionsCarriesTheRangeOfTheSourceText",
     {1000, 0, 1, ""}, {1000, 0, 1, ""}, 1004, 1010, "$m", "own", "E<> P.done or x",
     ".\n1 5 1 11\n$m.\nP..done.\n"},
    {"ARangeReachingPastTheSourceTextIsCutAtItsEnd",
     {1000, 0, 1, ""}, {1000, 0, 1, ""}, 1004, 1100, "$m", "own", "E<> P",
     ".\n1 5 1 101\n$m.\nP.\n"},
    {"ARangeStartingPastTheSourceTextCarriesNothing",
     {1000, 0, 1, ""}, {1000, 0, 1, ""}, 1050, 1060, "$m", "own", "E<> P",
     ".\n1 51 1 61\n$m.\n.\n"},
    {"DotsAreDoubledInThePathMessageAndContextButNotInTheNumbers",
     {1, 0, 1, "/a.b"}, {1, 0, 1, "/a.b"}, 2, 3, "see x.y", "in P.q", nullptr,
     "/a..b.\n1 2 1 3\nsee x..y.\nin P..q.\n"},
};

class WriteDiagnostic : public testing::TestWithParam<RecordCase> {};

TEST_P(WriteDiagnostic, WritesThePathPositionLineMessageAndContext)
{
    const RecordCase& c = GetParam();
    // The message and context go in as std::string copies, while the source stays a possibly null
    // C string passed to writeDiagnostic.
    const Mavo::diag_entry_t record =
        makeDiagnostic(c.start, c.end, c.startPos, c.endPos, std::string(c.message), std::string(c.context));
    std::ostringstream out;
    writeDiagnostic(out, record, c.source);
    EXPECT_EQ(out.str(), c.expected);
}

// Test names come from each case's name field, so every name must be unique and made only of
// identifier characters.
INSTANTIATE_TEST_SUITE_P(Records, WriteDiagnostic, testing::ValuesIn(recordCases),
                         [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

} // namespace
