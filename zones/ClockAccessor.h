#pragma once
// The names of clocks, as the texts of zones and clock valuations write them. The
// runtime model implements it over its clocks; clock 0, the reference clock, is never
// asked for.

#include <cstdint>
#include <string>

#include "base/Object.h"

namespace dbm {

class ClockAccessor : public base::Object {
public:
    virtual std::string getClockName(uint32_t clock) const = 0;
};

} // namespace dbm
