/*
 * Owns the clock values in a heap array of count() doubles. Copying allocates a new array of the
 * same size and copies the values; moving hands the array over and leaves the source with all
 * counts 0. Copy assignment builds a copy first and then moves it in.
 */
#include "zones/ClockValuation.h"

#include "zones/ClockAccessor.h"

#include <algorithm>
#include <cstdio>
#include <utility>

// make_unique<double[]> value-initialises, so every value starts at 0.
ClockValuation::ClockValuation(std::size_t clockCount, std::size_t dynamicClockCount)
    : valueArray(std::make_unique<double[]>(clockCount + dynamicClockCount)),
      entryCount(clockCount + dynamicClockCount), dynamicClocks(dynamicClockCount), staticClocks(clockCount)
{
}

// With no entries no array is made, and copy_n of zero values touches neither pointer.
ClockValuation::ClockValuation(const ClockValuation& other)
    : valueArray(other.entryCount != 0 ? std::make_unique<double[]>(other.entryCount) : nullptr),
      entryCount(other.entryCount), dynamicClocks(other.dynamicClocks), staticClocks(other.staticClocks)
{
    std::copy_n(other.valueArray.get(), entryCount, valueArray.get());
}

ClockValuation::ClockValuation(ClockValuation&& other) noexcept
    : valueArray(std::move(other.valueArray)), entryCount(std::exchange(other.entryCount, 0)),
      dynamicClocks(std::exchange(other.dynamicClocks, 0)), staticClocks(std::exchange(other.staticClocks, 0))
{
}

// If allocating the copy throws, *this is unchanged, since nothing is assigned before the
// temporary exists.
ClockValuation& ClockValuation::operator=(const ClockValuation& other)
{
    if (this != &other)
        *this = ClockValuation(other);
    return *this;
}

ClockValuation& ClockValuation::operator=(ClockValuation&& other) noexcept
{
    if (this != &other) {
        valueArray = std::move(other.valueArray);
        entryCount = std::exchange(other.entryCount, 0);
        dynamicClocks = std::exchange(other.dynamicClocks, 0);
        staticClocks = std::exchange(other.staticClocks, 0);
    }
    return *this;
}

std::string ClockValuation::toString(const dbm::ClockAccessor& clocks) const
{
    std::string text = "[ ";
    char number[64];
    // Starts at 1 to skip the reference clock and runs to entryCount, so dynamic clocks are
    // written as well.
    for (std::size_t clock = 1; clock < entryCount; ++clock) {
        text += clocks.getClockName(static_cast<uint32_t>(clock));
        text += '=';
        const int length = std::snprintf(number, sizeof number, "%.32g", valueArray[clock]);
        text.append(number, static_cast<std::size_t>(length));
        text += ' ';
    }
    text += ']';
    return text;
}
