/*
 * Tests the system-memory and process-usage figures against a fake PlatformFigureSource that the
 * fixture installs at SetUp and swaps back out at TearDown. This checks the parsing and arithmetic
 * on fixed text and numbers. Each fake read can be made to fail with a chosen errno, which shows
 * which figures a failure zeroes or keeps and that success leaves errno alone. The last two tests
 * use the real platform and the error-text lookup.
 */
#include "base/ProcessFigures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

using namespace base;

// Fixed figures, or a failure with a given errno for each read.
class FakeSource : public PlatformFigureSource {
public:
    std::string memoryStatus = "MemTotal:       16384000 kB\n"
                               "MemFree:          100000 kB\n"
                               "MemAvailable:    8192000 kB\n"
                               "Buffers:           12345 kB\n"
                               "SwapCached:            0 kB\n"
                               "SwapTotal:       2097152 kB\n"
                               "SwapFree:        1048576 kB\n";
    // Lines of name, tab and value in kB. VmRSS, RssAnon, VmSwap and VmSize feed the results
    // traced in the tests below.
    std::string processStatus = "Name:\tkorvan\n"
                                "VmPeak:\t  300000 kB\n"
                                "VmSize:\t  250000 kB\n"
                                "VmRSS:\t   40000 kB\n"
                                "RssAnon:\t   30000 kB\n"
                                "RssFile:\t   10000 kB\n"
                                "VmSwap:\t     512 kB\n";
    // Microseconds, which ProcessUsage reports in whole milliseconds: 1234567 gives 1234 and 999
    // gives 0.
    uint64_t userMicros = 1234567;
    uint64_t kernelMicros = 999;
    int64_t seconds = 1700000000;
    int64_t nanoseconds = 123456789;
    // 2^47 bytes become 2^37 KiB of totalVirtual.
    uint64_t addressSpace = uint64_t(1) << 47;

    // A nonzero value makes the matching read fail with that errno.
    int memoryError = 0;
    int statusError = 0;
    int timesError = 0;
    int clockError = 0;
    // Set by readProcessStatus, so a test can see which process was asked for.
    ProcessHandle askedProcess = -1;

    bool readMemoryStatus(std::string& text) override
    {
        text = memoryStatus;
        return succeed(memoryError);
    }
    bool readProcessStatus(ProcessHandle process, std::string& text) override
    {
        askedProcess = process;
        text = processStatus;
        return succeed(statusError);
    }
    bool readProcessTimes(uint64_t& user, uint64_t& kernel) override
    {
        user = userMicros;
        kernel = kernelMicros;
        return succeed(timesError);
    }
    bool readSystemTime(int64_t& s, int64_t& ns) override
    {
        s = seconds;
        ns = nanoseconds;
        return succeed(clockError);
    }
    bool readAddressSpaceSize(uint64_t& bytes) override
    {
        bytes = addressSpace;
        return true;
    }

private:
    static bool succeed(int error)
    {
        if (error == 0)
            return true;
        // Failure is false plus errno, which the code under test passes on to its caller.
        errno = error;
        return false;
    }
};

class ProcessFiguresTest : public ::testing::Test {
protected:
    // Keeping the previous source lets TearDown restore it, which also undoes any source a test
    // installs itself.
    void SetUp() override { previous = setPlatformFigureSource(&fake); }
    void TearDown() override { setPlatformFigureSource(previous); }

    FakeSource fake;
    PlatformFigureSource* previous = nullptr;
};

// Added to Unix milliseconds so that wallClockTime counts from 1601.
constexpr uint64_t epoch1601Millis = 11644473600000ULL;

TEST_F(ProcessFiguresTest, SystemMemoryInKiB)
{
    SystemMemoryInfo info;
    info.notSupplied = 77;
    errno = 0;
    EXPECT_TRUE(getSystemMemoryInfo(info));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(info.totalPhysical, 16384000u);
    EXPECT_EQ(info.availablePhysical, 8192000u);
    EXPECT_EQ(info.notSupplied, 0u);
    // Page file is physical plus swap: total 16384000 + 2097152, available MemAvailable 8192000 +
    // SwapFree 1048576.
    EXPECT_EQ(info.totalPageFile, 16384000u + 2097152u);
    EXPECT_EQ(info.availablePageFile, 8192000u + 1048576u);
    EXPECT_EQ(info.totalVirtual, uint64_t(1) << 37);
    // Available virtual is the address space less the process's VmSize of 250000 KiB.
    EXPECT_EQ(info.availableVirtual, (uint64_t(1) << 37) - 250000u);
}

TEST_F(ProcessFiguresTest, SuccessLeavesErrnoAsItWas)
{
    SystemMemoryInfo info;
    ProcessUsage usage;
    errno = EDOM;
    EXPECT_TRUE(getSystemMemoryInfo(info));
    EXPECT_EQ(errno, EDOM);
    EXPECT_TRUE(usage.read());
    EXPECT_EQ(errno, EDOM);
}

TEST_F(ProcessFiguresTest, FreeMemoryStandsInWhenAvailableIsNotGiven)
{
    fake.memoryStatus = "MemTotal: 1000 kB\nMemFree: 300 kB\n";
    SystemMemoryInfo info;
    EXPECT_TRUE(getSystemMemoryInfo(info));
    // Without MemAvailable, MemFree's 300 stands in. With no swap lines, the page file equals
    // physical memory.
    EXPECT_EQ(info.availablePhysical, 300u);
    EXPECT_EQ(info.totalPageFile, 1000u);
    EXPECT_EQ(info.availablePageFile, 300u);
}

TEST_F(ProcessFiguresTest, FailedMemoryReadIsReportedWithZeroFigures)
{
    struct Case {
        const char* what;
        int memoryError;
        int statusError;
        const char* memoryText;
        int expectedErrno;
    };
    const Case cases[] = {
        {"unreadable memory status", ENOENT, 0, nullptr, ENOENT},
        {"unreadable process status", 0, EACCES, nullptr, EACCES},
        {"no total", 0, 0, "MemFree: 300 kB\n", EIO},
        {"no free memory", 0, 0, "MemTotal: 300 kB\n", EIO},
        {"garbage", 0, 0, "MemTotal: lots\nMemFree: 1 kB\n", EIO},
    };
    for (const Case& c : cases) {
        FakeSource source;
        source.memoryError = c.memoryError;
        source.statusError = c.statusError;
        if (c.memoryText != nullptr)
            source.memoryStatus = c.memoryText;
        setPlatformFigureSource(&source);
        SystemMemoryInfo info;
        // Nonzero presets show that a failure zeroes the figures rather than leaving them.
        info.totalPhysical = 5;
        info.totalVirtual = 5;
        errno = 0;
        EXPECT_FALSE(getSystemMemoryInfo(info)) << c.what;
        EXPECT_EQ(errno, c.expectedErrno) << c.what;
        EXPECT_EQ(info.totalPhysical, 0u) << c.what;
        EXPECT_EQ(info.availablePhysical, 0u) << c.what;
        EXPECT_EQ(info.totalVirtual, 0u) << c.what;
        EXPECT_EQ(info.totalPageFile, 0u) << c.what;
    }
}

TEST_F(ProcessFiguresTest, ProcessUsageFigures)
{
    initProcessHandle();
    ProcessUsage usage;
    EXPECT_TRUE(usage.read());
    EXPECT_EQ(fake.askedProcess, getpid());
    EXPECT_EQ(usage.residentMemory, 40000u);
    // Page-file usage is RssAnon plus VmSwap, 30000 + 512. Virtual memory is VmRSS plus that,
    // 40000 + 30512.
    EXPECT_EQ(usage.pageFileUsage, 30512u);
    EXPECT_EQ(usage.virtualMemory, 70512u);
    EXPECT_EQ(usage.userTime, 1234u);
    EXPECT_EQ(usage.kernelTime, 0u);
    EXPECT_EQ(usage.wallClockTime, 1700000000123u + epoch1601Millis);
}

TEST_F(ProcessFiguresTest, WallClockCountsFrom1601)
{
    fake.seconds = 0;
    // 999999 ns is under a millisecond and truncates away, leaving exactly the offset.
    fake.nanoseconds = 999999;
    ProcessUsage usage;
    EXPECT_TRUE(usage.read());
    EXPECT_EQ(usage.wallClockTime, epoch1601Millis);
}

TEST_F(ProcessFiguresTest, FailedTimeReadLeavesTheTimes)
{
    ProcessUsage usage;
    usage.userTime = 11;
    usage.kernelTime = 22;
    fake.timesError = EPERM;
    errno = 0;
    EXPECT_FALSE(usage.read());
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(usage.userTime, 11u);
    EXPECT_EQ(usage.kernelTime, 22u);
    // Memory figures are still filled although the time read failed.
    EXPECT_EQ(usage.residentMemory, 40000u);
}

TEST_F(ProcessFiguresTest, FailedMemoryOrClockReadZeroesThoseFigures)
{
    ProcessUsage usage;
    usage.residentMemory = usage.virtualMemory = usage.pageFileUsage = usage.wallClockTime = 9;
    fake.statusError = ENOENT;
    fake.clockError = EINVAL;
    errno = 0;
    EXPECT_FALSE(usage.read());
    EXPECT_EQ(errno, EINVAL); // the first failure is kept
    EXPECT_EQ(usage.residentMemory, 0u);
    EXPECT_EQ(usage.virtualMemory, 0u);
    EXPECT_EQ(usage.pageFileUsage, 0u);
    EXPECT_EQ(usage.wallClockTime, 0u);
    EXPECT_EQ(usage.userTime, 1234u);
}

TEST_F(ProcessFiguresTest, PeaksKeepTheLargestOfEachFigure)
{
    ProcessUsage peaks;
    EXPECT_TRUE(peaks.updatePeaks());
    // VmRSS falls to 10 while RssAnon rises to 90000 with no VmSwap. Each peak keeps its own
    // maximum: resident stays 40000, page file becomes 90000 and virtual 10 + 90000.
    fake.processStatus = "VmRSS: 10 kB\nRssAnon: 90000 kB\n";
    fake.userMicros = 5000000;
    fake.seconds += 10;
    EXPECT_TRUE(peaks.updatePeaks());
    EXPECT_EQ(peaks.residentMemory, 40000u);
    EXPECT_EQ(peaks.pageFileUsage, 90000u);
    EXPECT_EQ(peaks.virtualMemory, 90010u);
    EXPECT_EQ(peaks.userTime, 5000u);
    EXPECT_EQ(peaks.wallClockTime, 1700000010123u + epoch1601Millis);

    // A failed time read contributes nothing.
    fake.timesError = EPERM;
    EXPECT_FALSE(peaks.updatePeaks());
    EXPECT_EQ(peaks.userTime, 5000u);
}

TEST(ProcessFigures, RealFiguresArePlausible)
{
    // Null makes the functions read the real platform. This test is outside the fixture, so no
    // fake is restored afterwards.
    setPlatformFigureSource(nullptr);
    SystemMemoryInfo info;
    errno = 0;
    ASSERT_TRUE(getSystemMemoryInfo(info)) << std::strerror(errno);
    EXPECT_EQ(errno, 0);
    EXPECT_GT(info.totalPhysical, 1024u); // more than a MiB
    EXPECT_LE(info.availablePhysical, info.totalPhysical);
    EXPECT_GE(info.totalPageFile, info.totalPhysical);
    EXPECT_GT(info.totalVirtual, 0u);
    EXPECT_LE(info.availableVirtual, info.totalVirtual);

    initProcessHandle();
    EXPECT_EQ(processHandle(), getpid());
    ProcessUsage usage;
    ASSERT_TRUE(usage.read());
    EXPECT_GT(usage.residentMemory, 0u);
    EXPECT_GE(usage.virtualMemory, usage.residentMemory);
    const uint64_t now = static_cast<uint64_t>(std::time(nullptr)) * 1000 + epoch1601Millis;
    EXPECT_GE(usage.wallClockTime + 5000, now);
    EXPECT_LE(usage.wallClockTime, now + 5000);

    const double before = processCpuSeconds();
    volatile double sink = 0;
    // The volatile sink keeps the loop from being optimised away, so CPU time passes between the
    // readings.
    for (int i = 0; i < 2000000; ++i)
        sink = sink + i * 0.5;
    EXPECT_GE(processCpuSeconds(), before);
    EXPECT_GE(before, 0.0);
}

TEST(ProcessFigures, SystemErrorText)
{
    EXPECT_EQ(systemErrorText(ENOENT), "No such file or directory");
    // An unknown code yields fallback text, and the lookup leaves errno untouched.
    EXPECT_EQ(systemErrorText(987654), "(error message not available)");
    errno = EDOM;
    systemErrorText(EPERM);
    EXPECT_EQ(errno, EDOM);
}

} // namespace
