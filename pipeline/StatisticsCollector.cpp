/*
 * Keeps descriptions in a list in registration order: registration appends a copy, removal drops
 * every entry of one provider, and lookup scans linearly for the first exact name.
 */
#include "pipeline/StatisticsCollector.h"

void DefaultStatisticsCollector::registerStatistic(const StatisticsDescription& description)
{
    entries.push_back(description);
}

void DefaultStatisticsCollector::unregisterProvider(StatisticsProvider* provider)
{
    entries.remove_if([provider](const StatisticsDescription& entry) { return entry.provider == provider; });
}

const StatisticsDescription* DefaultStatisticsCollector::lookup(std::string_view name) const
{
    for (const StatisticsDescription& entry : entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}
