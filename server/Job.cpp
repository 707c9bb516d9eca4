#include "server/Job.h"

#include "pipeline/StatisticsCollector.h"
#include "server/ProtocolError.h"

#include <cstdint>
#include <limits>
#include <ostream>

Job::Job(const PropertyEntry& property, std::ostream& out, FileTimeClock clock)
    : AbstractJob(property, clock), out(out)
{
    base::initProcessHandle();
}

void Job::reportError(const std::string& message)
{
    throw ProtocolError("%s", message.c_str());
}

void Job::lapEnded()
{
    // Pacing is done in single precision, as the records of earlier servers were.
    const float lap = elapsedTime();
    if (!(lap > 0.5f)) {
        // Doubling stops short of overflow; the count of calls must stay representable.
        constexpr int32_t largest = std::numeric_limits<int32_t>::max() / 2;
        checkInterval = checkInterval < largest ? checkInterval * 2 : largest * 2;
        callsSinceCheck = 1;
        return;
    }
    readFigures();
    const float perLap = static_cast<float>(callsSinceCheck) / lap;
    // Truncated toward zero, at least 1; a rate beyond the 32-bit range saturates.
    constexpr float limit = 2147483520.0f; // the largest float below 2^31
    const int32_t interval = perLap >= limit ? static_cast<int32_t>(limit) : static_cast<int32_t>(perLap);
    checkInterval = interval < 1 ? 1 : interval;
    writeProgressRecord();
    callsSinceCheck = 1;
}

void Job::readFigures()
{
    base::getSystemMemoryInfo(systemMemory);
    usagePeaks.updatePeaks();
}

int32_t Job::currentLoad()
{
    DefaultStatisticsCollector* collector = getCollector();
    if (collector == nullptr)
        return 0;
    if (loadEntry == nullptr) {
        // Looked up now: the figure is read from the next record on.
        loadEntry = collector->lookup("Load");
        return 0;
    }
    // A provider that left the collector took its entry with it: look it up again
    // rather than read a forgotten entry.
    for (const StatisticsDescription& entry : *collector) {
        if (&entry == loadEntry) {
            if (entry.provider == nullptr)
                return 0;
            return static_cast<int32_t>(entry.provider->getStatistic(entry.id));
        }
    }
    loadEntry = collector->lookup("Load");
    return 0;
}

void Job::writeProgressRecord()
{
    const int32_t load = currentLoad();
    out << "progress\n"
        << load << ' ' << usagePeaks.virtualMemory << ' ' << usagePeaks.residentMemory << ' '
        << systemMemory.notSupplied << ' ' << systemMemory.availablePhysical << ' ' << usagePeaks.pageFileUsage
        << ' ' << systemMemory.availablePageFile << ' ' << usagePeaks.userTime << ' ' << usagePeaks.kernelTime
        << ' ' << usagePeaks.wallClockTime << " .\n";
    out.flush();
}

void reportProgress(Job& job)
{
    job.writeProgressRecord();
}
