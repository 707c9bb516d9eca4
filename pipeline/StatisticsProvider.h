#pragma once
// Named figures that long-running stages report without knowing who reads them. A
// stage with figures is a provider; when a chain is configured it receives the
// job's collector, attaches to it and registers one description per figure. The
// progress records look a figure up by name and ask its provider for the value.

#include <cstdint>
#include <string>
#include <utility>

class StatisticsProvider {
public:
    virtual ~StatisticsProvider() = default;
    // The current value of the figure the provider numbers `id`.
    virtual int32_t getStatistic(int32_t id) = 0;
};

// One figure, as the collector keeps it.
struct StatisticsDescription {
    StatisticsDescription(int32_t id, StatisticsProvider* provider, std::string group, std::string name,
                          std::string unit)
        : id(id), provider(provider), group(std::move(group)), name(std::move(name)), unit(std::move(unit))
    {}

    int32_t id;
    StatisticsProvider* provider; // not owned
    std::string group;            // the source of the figure, e.g. "Passed/Waiting set"
    std::string name;             // the key by which the figure is looked up, e.g. "Load"
    std::string unit;             // e.g. "states"
    // Kept with every entry and interpreted by nobody; every registration sets them so.
    int32_t first = 256;
    int32_t second = 1;
};
