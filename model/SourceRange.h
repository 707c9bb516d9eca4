#pragma once

#include <cstdint>
#include <limits>

namespace Mavo {

// The span of model text a node was built from: the global positions of its first
// character and of the character after its last one. Positions are counted across
// every text parsed by the process, so one number tells which text it lies in.
struct source_range_t {
    int32_t start;
    int32_t end;

    // Nodes made without a text of their own cover every position.
    static constexpr source_range_t unpositioned() { return {0, std::numeric_limits<int32_t>::max()}; }

    bool operator==(const source_range_t&) const = default;
};

} // namespace Mavo
