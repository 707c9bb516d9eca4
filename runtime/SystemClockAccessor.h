#pragma once
// Names the clocks of a System, so that a zone prints with the declared clock names.

#include <cstdint>
#include <string>
#include <vector>

#include "zones/ClockAccessor.h"

class PublicState;
class System;

class SystemClockAccessor : public dbm::ClockAccessor {
public:
    // The state may be null.
    SystemClockAccessor(System* system, PublicState* state);
    std::string getClockName(uint32_t clock) const override;

private:
    System* system;
    std::vector<int32_t> positions;  // per clock, static then dynamic: the clock index its variable reports
};
