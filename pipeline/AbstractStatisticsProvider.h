#pragma once

#include "base/Object.h"
#include "pipeline/StatisticsCollector.h"
#include "pipeline/StatisticsProvider.h"

// A provider attached to at most one collector at a time. Its entries leave the
// collector when it is attached elsewhere or destroyed, so a collector never keeps
// an entry whose provider is gone.
//
// A provider attaches when it receives the job's collector under the statistics
// key: `setCollector`, then `registerStatistic` once per figure, in its own order.
class AbstractStatisticsProvider : public StatisticsProvider {
public:
    AbstractStatisticsProvider() = default;
    AbstractStatisticsProvider(const AbstractStatisticsProvider&) = delete;
    AbstractStatisticsProvider& operator=(const AbstractStatisticsProvider&) = delete;
    ~AbstractStatisticsProvider() override;

    // Removes this provider's entries from the collector it was attached to, then
    // holds `collector` (possibly null) instead. Registers nothing.
    void setCollector(StatisticsCollector* collector);

protected:
    // Registers one figure of this provider with the attached collector, if any.
    void registerStatistic(int32_t id, std::string group, std::string name, std::string unit);

    // The answer to an id the provider does not define.
    [[noreturn]] static void unknownStatistic();

    base::ObjectRef<StatisticsCollector> collector;
};
