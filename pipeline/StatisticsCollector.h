#pragma once

#include "base/Object.h"
#include "pipeline/StatisticsProvider.h"

#include <list>
#include <string_view>

// Gathers the figures of the providers of one job. Providers hold counted
// references to it, so it lives as long as the job and every attached provider.
class StatisticsCollector : public base::Object {
public:
    // Keeps a copy of the description.
    virtual void registerStatistic(const StatisticsDescription& description) = 0;
    // Removes every entry of `provider`.
    virtual void unregisterProvider(StatisticsProvider* provider) = 0;
};

class DefaultStatisticsCollector : public StatisticsCollector {
public:
    using const_iterator = std::list<StatisticsDescription>::const_iterator;

    // Appends, so entries stay in registration order; duplicates are kept.
    void registerStatistic(const StatisticsDescription& description) override;
    // The other providers' entries keep their order.
    void unregisterProvider(StatisticsProvider* provider) override;

    // The first entry, in registration order, whose name is exactly `name`; null
    // when there is none.
    const StatisticsDescription* lookup(std::string_view name) const;

    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }

private:
    std::list<StatisticsDescription> entries;
};
