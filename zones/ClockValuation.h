#pragma once
// The exact clock values of a concrete state: one double per clock, entry 0 for the
// reference clock, the static clocks of the model first and then the dynamic clocks of
// its dynamically created processes. The zone library reads and writes the values
// (choosing a point of a zone) and writes their text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dbm {
class ClockAccessor;
}

class ClockValuation {
public:
    ClockValuation() = default;
    // clockCount + dynamicClockCount values, all 0.
    explicit ClockValuation(std::size_t clockCount, std::size_t dynamicClockCount = 0);
    ClockValuation(const ClockValuation& other);
    ClockValuation(ClockValuation&& other) noexcept;
    ClockValuation& operator=(const ClockValuation& other);
    ClockValuation& operator=(ClockValuation&& other) noexcept;
    ~ClockValuation() = default;

    double* values() { return valueArray.get(); }
    const double* values() const { return valueArray.get(); }
    double& operator[](std::size_t clock) { return valueArray[clock]; }
    double operator[](std::size_t clock) const { return valueArray[clock]; }
    // Number of values, the reference clock's included.
    std::size_t count() const { return entryCount; }
    // Static and dynamic clocks when the record was made.
    std::size_t clockCount() const { return staticClocks; }
    std::size_t dynamicClockCount() const { return dynamicClocks; }

    // "[ ", then for each clock from 1 on its name, "=", its value (32 significant
    // digits, as %.32g writes them) and " ", then "]".
    std::string toString(const dbm::ClockAccessor& clocks) const;

private:
    std::unique_ptr<double[]> valueArray;
    uint64_t entryCount = 0;
    uint64_t dynamicClocks = 0;
    uint64_t staticClocks = 0;
};
