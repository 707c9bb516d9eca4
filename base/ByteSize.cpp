#include "base/ByteSize.h"

#include <ostream>

namespace base {

std::ostream& printByteSize(std::ostream& out, uint64_t bytes)
{
    // Units beyond terabytes keep large counts readable; 2^64 bytes stay below 16EB.
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1000)
        return out << bytes << "B";
    int shifts = 0;
    uint64_t whole = bytes;
    while (whole > 999) {
        whole >>= 10;
        ++shifts;
    }
    // The remainder in units of the next smaller unit: 0 to 1023.
    const uint64_t remainder = (bytes - (whole << (10 * shifts))) >> (10 * (shifts - 1));
    uint64_t tenth = (remainder + 50) / 100;
    if (tenth == 10) {
        ++whole;
        tenth = 0;
    }
    return out << whole << "." << tenth << units[shifts];
}

} // namespace base
