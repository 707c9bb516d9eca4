#include "pipeline/AbstractStatisticsProvider.h"

#include "base/Exceptions.h"

AbstractStatisticsProvider::~AbstractStatisticsProvider()
{
    if (collector)
        collector->unregisterProvider(this);
}

void AbstractStatisticsProvider::setCollector(StatisticsCollector* newCollector)
{
    if (collector)
        collector->unregisterProvider(this);
    // Takes the new collector before it releases the old one, so that attaching to
    // the same collector again keeps it alive.
    collector.assign(newCollector);
}

void AbstractStatisticsProvider::registerStatistic(int32_t id, std::string group, std::string name,
                                                   std::string unit)
{
    if (collector)
        collector->registerStatistic(
            StatisticsDescription(id, this, std::move(group), std::move(name), std::move(unit)));
}

void AbstractStatisticsProvider::unknownStatistic()
{
    throw Bug("Unknown statistics ID");
}
