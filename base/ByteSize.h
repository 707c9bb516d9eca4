#pragma once
// The readable text of a byte count: below 1000 the count and "B", otherwise one
// decimal of the largest unit of 1024 that keeps the integer part at most 999
// (1536 bytes give 1.5kB, 1048576 bytes give 1.0MB).

#include <cstdint>
#include <iosfwd>

namespace base {

std::ostream& printByteSize(std::ostream& out, uint64_t bytes);

} // namespace base
