#pragma once
// One query of the command server in progress: the model checker's job completed
// with what only the server can do. It paces the progress calls of a search against
// the clock and now and then writes a progress record for the front end, turns a
// refusal of the query into an error reply, and forgets the cached load figure when a
// check is over.

#include "base/ProcessFigures.h"
#include "engine/AbstractJob.h"

#include <cstdint>
#include <iosfwd>
#include <string>

struct StatisticsDescription;

class Job : public AbstractJob {
public:
    // Progress records are written to out. The clock is the job's lap stopwatch.
    Job(const PropertyEntry& property, std::ostream& out, FileTimeClock clock = systemFileTime);

    void resetStatisticsCache() override { loadEntry = nullptr; }
    // Called for every explored item: the common path is one comparison and one
    // increment; the clock is read only when the interval has run out.
    void progress() override
    {
        if (callsSinceCheck <= checkInterval) {
            ++callsSinceCheck;
            return;
        }
        lapEnded();
    }
    [[noreturn]] void reportError(const std::string& message) override;

    // Reads the machine's memory figures and merges the process figures into the peaks.
    void readFigures();
    // Writes one progress record of the current figures and flushes the output.
    void writeProgressRecord();

    // As read at the latest report.
    base::SystemMemoryInfo systemMemory;
    // The largest figures of every reading of this job.
    base::ProcessUsage usagePeaks;
    // The collector's "Load" entry, looked up once; null until then and after a reset.
    const StatisticsDescription* loadEntry = nullptr;
    int32_t callsSinceCheck = 0;
    // Calls after which the clock is read.
    int32_t checkInterval = 1;

private:
    void lapEnded();
    int32_t currentLoad();

    std::ostream& out;
};

// Writes one progress record of the job's current figures (the query answer reads
// them first) and flushes the output.
void reportProgress(Job& job);
