#include "base/Console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace base;

TEST(Console, DumbTerminalFlagFollowsTerm)
{
    EXPECT_TRUE(isDumbTerminal("dumb"));
    EXPECT_FALSE(isDumbTerminal("xterm"));
    EXPECT_FALSE(isDumbTerminal("dumber"));
    EXPECT_FALSE(isDumbTerminal(""));
    EXPECT_FALSE(isDumbTerminal(nullptr));
    // The flag must agree with what the current environment's TERM gives.
    EXPECT_EQ(dumbTerminalFlag, isDumbTerminal(std::getenv("TERM")));
}

TEST(Console, SpinnerStaysQuietOnAFileThatIsNoTerminal)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    drawSpinner(file);
    std::fflush(file);
    // Nothing may be written at all, so the file position stays at 0.
    EXPECT_EQ(std::ftell(file), 0L);
    std::fclose(file);
}

// A pseudo-terminal: what the spinner writes to its slave side is read from the
// master side.
class PseudoTerminal {
public:
    // Any failing step leaves `slave` null, so `ready` is false and the test that uses this is
    // skipped.
    PseudoTerminal()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        const int slaveFd = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slaveFd < 0)
            return;
        termios mode;
        tcgetattr(slaveFd, &mode);
        // Raw mode stops the line discipline from rewriting output, so the master side reads
        // exactly the bytes the spinner wrote.
        cfmakeraw(&mode);
        tcsetattr(slaveFd, TCSANOW, &mode);
        slave = fdopen(slaveFd, "w");
    }
    ~PseudoTerminal()
    {
        if (slave != nullptr)
            std::fclose(slave);
        if (master >= 0)
            ::close(master);
    }
    bool ready() const { return slave != nullptr; }
    std::FILE* file() const { return slave; }

    // Reads until a 200 ms poll finds nothing more, so all pending output is collected without
    // blocking forever.
    std::string drain()
    {
        std::fflush(slave);
        std::string text;
        pollfd waiting{master, POLLIN, 0};
        while (::poll(&waiting, 1, 200) > 0 && (waiting.revents & POLLIN)) {
            char chunk[64];
            const ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n <= 0)
                break;
            text.append(chunk, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int master = -1;
    std::FILE* slave = nullptr;
};

TEST(Console, SpinnerTurnsOnATerminalAndNotOnADumbOne)
{
    PseudoTerminal terminal;
    if (!terminal.ready())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    // The flag is global, so it is saved here and restored after the test.
    const bool saved = dumbTerminalFlag;

    dumbTerminalFlag = true;
    drawSpinner(terminal.file());
    EXPECT_EQ(terminal.drain(), "");

    dumbTerminalFlag = false;
    for (int i = 0; i < 5; ++i)
        drawSpinner(terminal.file());
    // Five calls cycle through the four glyphs and wrap back to |, each glyph followed by a
    // backspace.
    EXPECT_EQ(terminal.drain(), "|\b/\b-\b\\\b|\b");

    dumbTerminalFlag = saved;
}

} // namespace
