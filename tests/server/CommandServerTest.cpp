/*
 * Runs a CommandServer over string streams and checks its answer to getSystemInfo, with machine
 * figures taken from a fixed source installed through base::setPlatformFigureSource. Each answer
 * starts with ok and ends with a lone dot line, and the output has one such pair ahead of the
 * command's own. The fixture sets the source back to null in its destructor, so a figures object
 * on a test's stack is not left installed.
 */
#include "server/CommandServer.h"

#include "base/ProcessFigures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>

namespace {

// Fixed machine figures in place of the platform's.
class FixedFigures : public base::PlatformFigureSource {
public:
    explicit FixedFigures(bool readable) : readable(readable) {}

    bool readMemoryStatus(std::string& text) override
    {
        // Sets errno to EACCES on failure, which the server prints as the cause of its error line.
        if (!readable) {
            errno = EACCES;
            return false;
        }
        text = "MemTotal: 2048 kB\nMemAvailable: 1024 kB\nSwapTotal: 512 kB\nSwapFree: 256 kB\n";
        return true;
    }
    bool readProcessStatus(base::ProcessHandle, std::string& text) override
    {
        text = "VmSize: 100 kB\nVmRSS: 50 kB\n";
        return true;
    }
    bool readProcessTimes(uint64_t& user, uint64_t& kernel) override
    {
        user = kernel = 0;
        return true;
    }
    bool readSystemTime(int64_t& seconds, int64_t& nanoseconds) override
    {
        seconds = nanoseconds = 0;
        return true;
    }
    bool readAddressSpaceSize(uint64_t& bytes) override
    {
        bytes = 8u << 20;
        return true;
    }

private:
    bool readable;
};

class SystemInfo : public testing::Test {
protected:
    ~SystemInfo() override { base::setPlatformFigureSource(nullptr); }

    int run(const std::string& input)
    {
        std::istringstream in(input);
        CommandServer server(in, out, err);
        const int status = server.run();
        // The options are read here, before server goes out of scope at the end of run.
        verbose = server.options().verbose;
        return status;
    }

    std::ostringstream out;
    std::ostringstream err;
    bool verbose = false;
};

TEST_F(SystemInfo, AnswersVirtualPhysicalAndPageFileTotalsAndTurnsOnProgress)
{
    FixedFigures figures(true);
    base::setPlatformFigureSource(&figures);

    EXPECT_EQ(run("getSystemInfo\n"), 0);
    // 8 MiB of address space, 2048 KiB of memory, and memory plus swap.
    EXPECT_EQ(out.str(), "ok\n.\nok\n8192 2048 2560\n.\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(verbose);
}

TEST_F(SystemInfo, UnreadableFiguresAreNotedOnStandardErrorAndStillAnswered)
{
    FixedFigures figures(false);
    base::setPlatformFigureSource(&figures);

    EXPECT_EQ(run("getSystemInfo\nversion\n"), 0);
    // Only the first 16 characters are compared, covering both ok pairs and the figures, so the
    // version answer that follows is not fixed here; a failed memory read zeroes all three figures
    // although the address-space read succeeds.
    EXPECT_EQ(out.str().substr(0, 16), "ok\n.\nok\n0 0 0\n.\n");
    EXPECT_EQ(err.str(), "Error while getting memory info: Permission denied\n");
    EXPECT_FALSE(verbose) << "no virtual memory figure: progress stays off";
}

TEST_F(SystemInfo, ProgressStaysOffUntilTheFiguresAreAskedFor)
{
    EXPECT_EQ(run("version\n"), 0);
    EXPECT_FALSE(verbose);
}

} // namespace
