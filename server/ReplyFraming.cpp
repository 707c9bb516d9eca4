/*
 * Implements the framing: writing dot-doubled texts, reading multi-line blocks and skipping to the
 * end of a dot-terminated text. The readers take one character at a time with get, so they stop
 * right after the terminator and leave the next command in the stream.
 */
#include "server/ReplyFraming.h"

#include <istream>
#include <ostream>
#include <string>

void writeReplyText(std::ostream& out, std::string_view text)
{
    std::size_t start = 0;
    // "a.b" writes "a.", an extra ".", then "b" and ".\n", giving "a..b.\n"; empty text gives just
    // ".\n".
    for (std::size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', start)) {
        out.write(text.data() + start, static_cast<std::streamsize>(dot + 1 - start));
        out.put('.');
        start = dot + 1;
    }
    out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
    out.write(".\n", 2);
}

void writeCString(std::ostream& out, const char* text)
{
    out << text;
}

namespace {

// Next character that is not a carriage return, or EOF.
int getSkippingCR(std::istream& in)
{
    int c;
    do {
        // get returns EOF on end or failure, and a run of carriage returns is skipped whole.
        c = in.get();
    } while (c == '\r');
    return c;
}

} // namespace

bool readTextBlock(std::istream& in, std::ostream& out)
{
    // A window over the last three characters read: the block ends when it holds
    // newline, ".", newline.
    int window[3];
    // Fewer than three characters before the end give false.
    for (int& c : window) {
        c = getSkippingCR(in);
        if (c == std::char_traits<char>::eof())
            return false;
    }
    // "x\n.\n" writes "x", then sees newline, dot, newline and stops. The terminator must follow a
    // newline, so the smallest block is "\n.\n".
    while (!(window[0] == '\n' && window[1] == '.' && window[2] == '\n')) {
        out.put(static_cast<char>(window[0]));
        window[0] = window[1];
        window[1] = window[2];
        window[2] = getSkippingCR(in);
        if (window[2] == std::char_traits<char>::eof())
            return false;
    }
    // The newline before the "." ends the last line; the loop stops before writing it.
    out.put('\n');
    return true;
}

bool skipToBlockEnd(std::istream& in, std::string* skipped)
{
    constexpr int eof = std::char_traits<char>::eof();
    for (;;) {
        const int c = in.get();
        if (c == eof)
            return false;
        if (c != '.') {
            if (skipped)
                skipped->push_back(static_cast<char>(c));
            continue;
        }
        // The character after a dot is consumed even when it is a dot. "a...\n" gives skipped
        // "a..": the first two dots pair up, and the third ends the text.
        const int next = in.get();
        if (next == eof)
            return false;
        if (next == '\n')
            return true;
        if (skipped) {
            skipped->push_back('.');
            skipped->push_back(static_cast<char>(next));
        }
    }
}
