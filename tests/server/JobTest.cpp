/*
 * Tests how a Job paces its progress records and what a record holds, driven by a fake clock and
 * fixed platform figures. The fixture installs FixedFigures before constructing the job with
 * fakeClock and removes it again in its destructor. progress() reads the clock only when enough
 * calls have passed. The lap since the last reading then sets the next interval and decides
 * whether a record is written. readFigures and reportProgress produce the ten-number record, whose
 * load comes from statistic 3 of the job's collector. reportError must turn a refusal into a
 * ProtocolError carrying the message unchanged.
 */
#include "server/Job.h"

#include "base/ProcessFigures.h"
#include "pipeline/StatisticsCollector.h"
#include "server/ProtocolError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

// The job's stopwatch: ticks of 100 ns that the test moves on, and the number of
// readings.
uint64_t ticks = 0;
// Counts the calls to fakeClock, so tests can tell exactly when progress() looked at the time.
int readings = 0;

FileTime fakeClock()
{
    ++readings;
    // The 64-bit tick count is split into its low and high 32-bit halves, low half first.
    return FileTime{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

void advanceSeconds(double seconds)
{
    // At 100 ns a tick there are 1e7 ticks per second, so 0.1 s adds 1000000 ticks.
    ticks += static_cast<uint64_t>(seconds * 1e7);
}

// Figures that tell the ten numbers of a record apart.
class FixedFigures : public base::PlatformFigureSource {
public:
    bool readMemoryStatus(std::string& text) override
    {
        text = "MemTotal: 4000 kB\nMemAvailable: 3000 kB\nSwapTotal: 500 kB\nSwapFree: 200 kB\n";
        return true;
    }
    bool readProcessStatus(base::ProcessHandle, std::string& text) override
    {
        text = "VmSize: 900 kB\nVmRSS: 100 kB\nRssAnon: 40 kB\nVmSwap: 2 kB\n";
        return true;
    }
    bool readProcessTimes(uint64_t& user, uint64_t& kernel) override
    {
        user = 5000000;
        kernel = 7000;
        return true;
    }
    bool readSystemTime(int64_t& seconds, int64_t& nanoseconds) override
    {
        seconds = 1;
        nanoseconds = 0;
        return true;
    }
    bool readAddressSpaceSize(uint64_t& bytes) override
    {
        bytes = 1u << 30;
        return true;
    }
};

class FixedLoad : public StatisticsProvider {
public:
    // Only id 3 answers with the load; every other id gets -1.
    int32_t getStatistic(int32_t id) override { return id == 3 ? load : -1; }
    int32_t load = 0;
};

// The record that the fixed figures give with the given load.
std::string recordWithLoad(int32_t load)
{
    // The numbers follow the fixed figures: 100 is VmRSS, 3000 is MemAvailable, user time 5000000
    // appears as 5000 and kernel time 7000 as 7. Only the first number depends on the load.
    return "progress\n" + std::to_string(load) + " 142 100 0 3000 42 3200 5000 7 11644473601000 .\n";
}

PropertyEntry reachability()
{
    PropertyEntry entry;
    entry.kind = QUERY_EF;
    return entry;
}

class JobProgress : public testing::Test {
protected:
    JobProgress()
    {
        ticks = 0;
        readings = 0;
        base::setPlatformFigureSource(&figures);
        job = new Job(reachability(), out, fakeClock);
        // Resets the count after construction, so a clock reading made while building the job does
        // not count in any test.
        readings = 0;
    }
    // Clears the figure source before the fixture's own figures object is destroyed.
    ~JobProgress() override { base::setPlatformFigureSource(nullptr); }

    int countRecords() const
    {
        int count = 0;
        const std::string text = out.str();
        for (std::size_t at = text.find("progress\n"); at != std::string::npos; at = text.find("progress\n", at + 1))
            ++count;
        return count;
    }

    FixedFigures figures;
    std::ostringstream out;
    base::ObjectRef<Job> job;
};

// The first two calls leave the clock alone; the third call is the first that reads it.
TEST_F(JobProgress, TheClockIsFirstReadAtTheThirdCall)
{
    job->progress();
    job->progress();
    EXPECT_EQ(readings, 0);
    job->progress();
    EXPECT_EQ(readings, 1);
}

TEST_F(JobProgress, ShortLapsDoubleTheIntervalWithoutARecord)
{
    // Laps of 0.1 s: the clock is read after 3, then 3, 5, 9 more calls as the
    // interval goes 2, 4, 8.
    const int readAt[] = {3, 6, 11, 20};
    int calls = 0;
    for (int reading = 0; reading < 4; ++reading) {
        while (calls < readAt[reading]) {
            // Each call adds 0.1 / readAt[reading] seconds, so every lap stays at or below 0.1 s.
            // For example, the second lap is 3 calls of 0.1 / 6 s, which is 0.05 s. No lap comes
            // near the half second that would write a record.
            advanceSeconds(0.1 / readAt[reading]);
            job->progress();
            ++calls;
        }
        EXPECT_EQ(readings, reading + 1) << "after " << calls << " calls";
    }
    // After the fourth reading the interval has doubled to 16, and the counter has restarted at 1.
    EXPECT_EQ(job->checkInterval, 16);
    EXPECT_EQ(job->callsSinceCheck, 1);
    EXPECT_EQ(out.str(), "");
}

struct LapCase {
    const char* name;
    int32_t calls;       // callsSinceCheck when the clock is read
    double lapSeconds;
    int32_t interval;    // checkInterval afterwards
    bool record;
};

class JobPacing : public JobProgress, public testing::WithParamInterface<LapCase> {};

TEST_P(JobPacing, ALapDecidesTheNextIntervalAndWhetherARecordIsWritten)
{
    const LapCase& lap = GetParam();
    // An interval one below the call count makes this single progress() call read the clock with
    // exactly lap.calls counted.
    job->checkInterval = lap.calls - 1;
    job->callsSinceCheck = lap.calls;
    advanceSeconds(lap.lapSeconds);
    job->progress();
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(job->checkInterval, lap.interval);
    EXPECT_EQ(job->callsSinceCheck, 1);
    EXPECT_EQ(countRecords(), lap.record ? 1 : 0);
}

// At or below half a second the interval doubles: 7 becomes 14. Above it, a record is written and
// the interval becomes calls per second, truncated: 1000 / 0.8 = 1250 and 101 / 0.6 = 168.33, so
// 168. The interval never drops below 1, since 2 / 3.0 still gives 1. Doubling 1073741829 would
// pass the int32 maximum, so the result stops at 2147483646.
INSTANTIATE_TEST_SUITE_P(Laps, JobPacing,
                         testing::Values(LapCase{"HalfASecondIsNotAbove", 2, 0.5, 2, false},
                                         LapCase{"QuarterSecond", 8, 0.25, 14, false},
                                         LapCase{"ThreeSecondsOverTwoCalls", 2, 3.0, 1, true},
                                         LapCase{"ThousandCallsInPointEight", 1000, 0.8, 1250, true},
                                         LapCase{"JustAboveHalf", 101, 0.6, 168, true},
                                         LapCase{"DoublingStopsShortOfOverflow", 1073741830, 0.1, 2147483646, false}),
                         [](const testing::TestParamInfo<LapCase>& info) { return std::string(info.param.name); });

TEST_F(JobProgress, ARecordHoldsTenNumbersInTheirOrder)
{
    // readFigures must run first so the record carries the fixed figures; with no statistic 3
    // registered, the load is 0.
    job->readFigures();
    reportProgress(*job);
    EXPECT_EQ(out.str(), recordWithLoad(0));
}

TEST_F(JobProgress, TheLoadIsReadFromTheSecondRecordAndForgottenByAReset)
{
    FixedLoad provider;
    provider.load = 77;
    job->getCollector()->registerStatistic(StatisticsDescription(3, &provider, "Passed/Waiting set", "Load", "states"));
    job->readFigures();

    // The first record after registering, or after resetStatisticsCache, writes load 0. Only the
    // next record writes the provider's 77.
    reportProgress(*job);
    reportProgress(*job);
    job->resetStatisticsCache();
    reportProgress(*job);
    reportProgress(*job);
    EXPECT_EQ(out.str(), recordWithLoad(0) + recordWithLoad(77) + recordWithLoad(0) + recordWithLoad(77));
}

TEST_F(JobProgress, ALoadWhoseProviderLeftIsZeroAndLookedUpAgain)
{
    FixedLoad provider;
    provider.load = 5;
    DefaultStatisticsCollector& collector = *job->getCollector();
    collector.registerStatistic(StatisticsDescription(3, &provider, "Passed/Waiting set", "Load", "states"));
    job->readFigures();
    reportProgress(*job);

    FixedLoad next;
    next.load = 9;
    collector.registerStatistic(StatisticsDescription(3, &next, "Passed/Waiting set", "Load", "states"));
    // Once its provider is unregistered, the cached load gives 0 for one record. The record after
    // that finds the newly registered provider's 9.
    collector.unregisterProvider(&provider);
    reportProgress(*job);
    reportProgress(*job);
    EXPECT_EQ(out.str(), recordWithLoad(0) + recordWithLoad(0) + recordWithLoad(9));
}

TEST_F(JobProgress, AnUnknownLoadIsZeroInEveryRecord)
{
    job->readFigures();
    reportProgress(*job);
    reportProgress(*job);
    EXPECT_EQ(out.str(), recordWithLoad(0) + recordWithLoad(0));
    // No statistic 3 was ever registered, so the load entry stays null, and each record still
    // writes 0 rather than failing.
    EXPECT_EQ(job->loadEntry, nullptr);
}

TEST_F(JobProgress, PeaksKeepTheLargestFiguresOfEveryReading)
{
    // A peak above the new reading survives: 500 stays over the read 100. The virtual figure, with
    // no earlier peak, takes the read 142.
    job->usagePeaks.residentMemory = 500;
    job->readFigures();
    EXPECT_EQ(job->usagePeaks.residentMemory, 500u);
    EXPECT_EQ(job->usagePeaks.virtualMemory, 142u);
}

TEST(JobErrors, ARefusalIsAProtocolErrorCarryingTheMessage)
{
    std::ostringstream out;
    // Built without a clock argument, so only the error path is used here.
    base::ObjectRef<Job> job(new Job(reachability(), out));
    try {
        job->reportError("$Clock_rates_not_supported. Really");
        FAIL() << "no exception";
    } catch (const ProtocolError& e) {
        EXPECT_STREQ(e.what(), "$Clock_rates_not_supported. Really");
    }
}

TEST(JobErrors, AFormatDirectiveInTheMessageIsTakenLiterally)
{
    std::ostringstream out;
    base::ObjectRef<Job> job(new Job(reachability(), out));
    EXPECT_THROW(
        {
            try {
                // The message holds printf directives, which must come back verbatim. The catch
                // block rethrows so that EXPECT_THROW also sees the exception.
                job->reportError("100%s %d");
            } catch (const ProtocolError& e) {
                EXPECT_STREQ(e.what(), "100%s %d");
                throw;
            }
        },
        ProtocolError);
}

} // namespace
