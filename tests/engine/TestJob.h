#pragma once
// A job as the command server completes it, recording what the engine asks of it.

#include "engine/AbstractJob.h"

#include <string>
#include <vector>

namespace enginetest {

class TestJob : public AbstractJob {
public:
    explicit TestJob(const PropertyEntry& property = PropertyEntry(), FileTimeClock clock = systemFileTime)
        : AbstractJob(property, clock)
    {}

    void resetStatisticsCache() override {}
    void progress() override
    {
        ++ticks;
        if (events)
            events->push_back("progress");
    }
    void reportError(const std::string& message) override { errors.push_back(message); }

    int ticks = 0;
    std::vector<std::string>* events = nullptr;
    std::vector<std::string> errors;
};

} // namespace enginetest
