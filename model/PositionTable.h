#pragma once
// Maps the global positions of the parsed texts back to their text, line and column.
// The front end adds an entry where each text starts and after every line break; the
// entry that holds a position is the last one at or before it.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Mavo {

struct position_entry_t {
    uint32_t position; // global position from which the line number holds
    uint32_t offset;   // the same place counted from the start of its text
    uint32_t line;     // line within the text, the first being 1
    std::string path;  // where the text stands in the model document, or a reader's name

    bool operator==(const position_entry_t&) const = default;
};

class PositionTable {
public:
    // Throws std::logic_error when the position is below the last entry's (equal is fine).
    void add(uint32_t position, uint32_t offset, uint32_t line, const std::string& path);

    // The last entry whose position is at most the given one (the first entry for a
    // position before all). Throws std::logic_error on an empty table.
    const position_entry_t& find(uint32_t position) const;

    // The search of find() over the entries [lo, hi); lo must index an entry.
    const position_entry_t& lookup(uint32_t position, uint32_t lo, uint32_t hi) const;

    // One line per entry: position, offset, line and path separated by blanks.
    void dump() const;
    void dump(std::ostream& out) const;

    // Where the next text parsed into the same document begins counting: the counter
    // belongs to the document, so texts parsed into other documents in between leave
    // this table ordered.
    uint32_t nextPosition() const { return next; }
    void setNextPosition(uint32_t position) { next = position; }

    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const position_entry_t& operator[](std::size_t i) const { return entries[i]; }

private:
    std::vector<position_entry_t> entries;
    uint32_t next = 0;
};

} // namespace Mavo
