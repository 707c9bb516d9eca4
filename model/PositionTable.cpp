/*
 * Keeps position entries in rising order and tells which entry covers a global position. add
 * refuses a position below the last one. find checks that the table is not empty and then runs
 * lookup, a binary search over all entries. dump prints every entry.
 */
#include "model/PositionTable.h"

#include <iostream>
#include <stdexcept>

namespace Mavo {

void PositionTable::add(uint32_t position, uint32_t offset, uint32_t line, const std::string& path)
{
    if (!entries.empty() && position < entries.back().position) {
        throw std::logic_error("Positions must be monotonically increasing");
    }
    entries.push_back({position, offset, line, path});
}

const position_entry_t& PositionTable::find(uint32_t position) const
{
    if (entries.empty()) {
        throw std::logic_error("No positions have been added");
    }
    return lookup(position, 0, static_cast<uint32_t>(entries.size()));
}

const position_entry_t& PositionTable::lookup(uint32_t position, uint32_t lo, uint32_t hi) const
{
    // This keeps entries[lo] the last entry seen at or below the position, and with equal
    // positions lo moves on to the later one. For positions 0, 10, 25 and find(12), mid 1 sets lo
    // to 1, then mid 2 sets hi to 2, so entries[1] comes back.
    while (hi > lo + 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (position >= entries[mid].position) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return entries.at(lo);
}

void PositionTable::dump() const { dump(std::cout); }

void PositionTable::dump(std::ostream& out) const
{
    for (const auto& entry : entries) {
        out << entry.position << ' ' << entry.offset << ' ' << entry.line << ' ' << entry.path << '\n';
    }
    out.flush();
}

} // namespace Mavo
