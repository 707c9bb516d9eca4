/*
 * Builds diagnostic records and writes them in the four-part wire form: path, range line, message
 * and context text. Columns come from subtracting a line's starting offset from the absolute
 * offsets, and a fixed range line stands in when that subtraction would go below zero. The context
 * is either the record's stored text or, for a positioned record without a path, a piece cut from
 * the query's source text.
 */
#include "server/DiagnosticRecord.h"

#include "server/ReplyFraming.h"

#include <cstring>
#include <ostream>
#include <string_view>
#include <utility>

Mavo::diag_entry_t makeDiagnostic(const Mavo::position_entry_t& start, const Mavo::position_entry_t& end,
                                  uint32_t startPos, uint32_t endPos, std::string&& message, std::string&& context)
{
    return Mavo::diag_entry_t{start, end, startPos, endPos, std::move(message), std::move(context)};
}

namespace {

// The part of the source that the range covers, cut to what the source holds.
std::string_view rangeOfSource(const char* source, uint32_t offset, uint32_t length)
{
    // strlen needs sourceText to be NUL-terminated; the view then bounds every cut below.
    const std::string_view whole(source, std::strlen(source));
    if (offset >= whole.size())
        return {};
    return whole.substr(offset, length);
}

} // namespace

void writeDiagnostic(std::ostream& out, const Mavo::diag_entry_t& record, const char* sourceText)
{
    writeReplyText(out, record.start.path);

    // Both unsigned subtractions below are done only when they cannot wrap around.
    const bool positioned = record.startPos >= record.start.position && record.endPos >= record.end.position;
    if (positioned) {
        // Columns count from 1: startPos 17 on a line whose position is 10 gives column 8.
        out << record.start.line << ' ' << (record.startPos - record.start.position + 1u) << ' ' << record.end.line
            << ' ' << (record.endPos - record.end.position + 1u) << '\n';
    } else {
        out << "0 1 0 2147483647\n";
    }

    writeReplyText(out, record.message);

    // Unpositioned records and records with a path use their stored context; only positioned
    // pathless records look at sourceText.
    if (!positioned || !record.start.path.empty())
        writeReplyText(out, record.context);
    else if (sourceText == nullptr)
        writeReplyText(out, "(bug: lost path to error context)");
    else if (record.startPos != 0 && record.endPos != 0 && record.start.position != 0)
        writeReplyText(out, rangeOfSource(sourceText, record.startPos - record.start.position,
                                          record.endPos - record.startPos));
    else
        writeReplyText(out, sourceText);
}
