// Protocol sessions against the real server executable.
//
// A session is tests/server/sessions/<name>.in (the bytes sent to the server),
// <name>.expected (the exact bytes it must write on standard output, after the
// figures that vary have been masked) and <name>.status (its exit status). Every
// "*.in" file of the folder is one test case. An optional <name>.env sets the
// server's environment switches, one per line: "NAME=value", or "NAME" for a
// variable that is present with an empty value. The server's own switches of the
// test's environment are not passed on, so a session sees only those of its file.
//
// To rewrite the expectations from what the server writes now, on purpose:
//     KORVAN_UPDATE_SESSIONS=1 ctest -R Session
// then review the difference before committing it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr auto sessionTimeout = std::chrono::seconds(60);

// The length of a run of digits at text[at], 0 when there is none.
std::size_t digitsAt(const std::string& text, std::size_t at)
{
    std::size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    return end - at;
}

// Progress records: "progress", then ten numbers and " .". The load (the first) and
// the figure that is always 0 (the fourth) stay; the memory and time figures are masked.
std::string maskProgressFigures(const std::string& output)
{
    const std::string header = "progress\n";
    std::string masked;
    std::size_t copied = 0;
    for (std::size_t at = output.find(header); at != std::string::npos; at = output.find(header, at + 1)) {
        std::size_t end = at + header.size();
        std::string line;
        bool figures = true;
        for (int i = 0; i < 10 && figures; ++i) {
            const bool negative = i == 0 && end < output.size() && output[end] == '-';
            const std::size_t digits = digitsAt(output, end + (negative ? 1 : 0)) + (negative ? 1 : 0);
            figures = digits > (negative ? 1u : 0u) && end + digits < output.size() && output[end + digits] == ' ';
            if (figures)
                line += (i == 0 || i == 3 ? output.substr(end, digits) : std::string(i < 7 ? "<KiB>" : "<ms>")) + " ";
            end += digits + 1;
        }
        if (!figures || output.compare(end, 2, ".\n") != 0)
            continue;
        masked.append(output, copied, at + header.size() - copied);
        masked += line + ".\n";
        copied = end + 2;
        at = end + 1;
    }
    masked.append(output, copied, std::string::npos);
    return masked;
}

// The one place where figures that differ from run to run are masked: the memory
// figures of the system-information reply, "ok", three numbers, ".", and those of the
// progress records.
std::string maskVaryingFigures(const std::string& output)
{
    const std::string mask = "<KiB>";
    std::string masked;
    std::size_t copied = 0;
    for (std::size_t at = output.find("ok\n"); at != std::string::npos; at = output.find("ok\n", at + 1)) {
        std::size_t end = at + 3;
        bool figures = true;
        for (int i = 0; i < 3 && figures; ++i) {
            const std::size_t digits = digitsAt(output, end);
            const char separator = i < 2 ? ' ' : '\n';
            figures = digits > 0 && end + digits < output.size() && output[end + digits] == separator;
            end += digits + 1;
        }
        if (!figures || output.compare(end, 2, ".\n") != 0)
            continue;
        masked.append(output, copied, at + 3 - copied);
        masked += mask + " " + mask + " " + mask + "\n.\n";
        copied = end + 2;
        at = end + 1;
    }
    masked.append(output, copied, std::string::npos);
    return maskProgressFigures(masked);
}

std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

std::vector<std::string> sessionNames()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(KORVAN_SESSIONS_DIR))
        if (entry.path().extension() == ".in")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The environment of the server: this process's, without the server's switches,
// with the lines of the session's environment file added (replacing a variable of
// the same name).
std::vector<std::string> sessionEnvironment(const fs::path& envFile)
{
    std::vector<std::string> added;
    std::istringstream lines(readFile(envFile));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            added.push_back(line.find('=') == std::string::npos ? line + "=" : line);
    const auto nameOf = [](const std::string& variable) { return variable.substr(0, variable.find('=')); };

    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::string& a) {
            return nameOf(a) == nameOf(variable);
        });
        if (variable.rfind("KORVAN_", 0) != 0 && !replaced)
            variables.push_back(variable);
    }
    variables.insert(variables.end(), added.begin(), added.end());
    return variables;
}

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
    bool timedOut = false;
};

// Runs the server with the file as its standard input and the given environment.
RunResult runServer(const fs::path& input, std::vector<std::string> environment)
{
    RunResult result;
    const int inputFd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    int outPipe[2];
    int errPipe[2];
    if (inputFd < 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot prepare the server's streams: " << std::strerror(errno);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    char* argv[] = {const_cast<char*>(KORVAN_SERVER_EXECUTABLE), nullptr};
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, KORVAN_SERVER_EXECUTABLE, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(inputFd);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << KORVAN_SERVER_EXECUTABLE << ": " << std::strerror(spawned);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + sessionTimeout;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);

    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return result;
}

// Shows control characters, so that a missing newline or dot is visible.
std::string visible(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        if (c == '\n')
            shown += "\\n\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else
            shown += c;
    }
    return shown;
}

class Session : public testing::TestWithParam<std::string> {};

TEST_P(Session, MatchesItsExpectedReplyByteForByte)
{
    const fs::path base = fs::path(KORVAN_SESSIONS_DIR) / GetParam();
    const RunResult run = runServer(base.string() + ".in", sessionEnvironment(base.string() + ".env"));
    ASSERT_FALSE(run.timedOut) << "the server did not end within the time limit";
    const std::string output = maskVaryingFigures(run.out);

    if (std::getenv("KORVAN_UPDATE_SESSIONS") != nullptr) {
        writeFile(base.string() + ".expected", output);
        writeFile(base.string() + ".status", std::to_string(run.status) + "\n");
        return;
    }

    const std::string expected = readFile(base.string() + ".expected");
    std::istringstream statusText(readFile(base.string() + ".status"));
    int expectedStatus = -1;
    ASSERT_TRUE(statusText >> expectedStatus) << "missing or unreadable " << base.string() << ".status";

    if (output != expected) {
        const auto mismatch = std::mismatch(output.begin(), output.end(), expected.begin(), expected.end());
        ADD_FAILURE() << "output differs from " << GetParam() << ".expected at byte "
                      << (mismatch.first - output.begin()) << "\n--- expected:\n"
                      << visible(expected) << "\n--- actual:\n"
                      << visible(output) << "\n--- standard error:\n"
                      << run.err;
    }
    EXPECT_EQ(run.status, expectedStatus) << "standard error:\n" << run.err;
}

INSTANTIATE_TEST_SUITE_P(Server, Session, testing::ValuesIn(sessionNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The mask must hide exactly the memory figures and nothing that merely looks alike.
TEST(SessionMask, HidesOnlyTheMemoryFiguresOfTheSystemInformationReply)
{
    EXPECT_EQ(maskVaryingFigures("ok\n.\nok\n131072 2048 4096\n.\n"), "ok\n.\nok\n<KiB> <KiB> <KiB>\n.\n");
    EXPECT_EQ(maskVaryingFigures("ok\n1 2\n.\n"), "ok\n1 2\n.\n");
    EXPECT_EQ(maskVaryingFigures("error\n1 2 3\n.\n"), "error\n1 2 3\n.\n");
    EXPECT_EQ(maskVaryingFigures("ok\n1 2 3\n.\nok\n4 5 6\n.\n"), "ok\n<KiB> <KiB> <KiB>\n.\nok\n<KiB> <KiB> <KiB>\n.\n");
    EXPECT_EQ(maskVaryingFigures("ok\n1 2 3 4\n.\n"), "ok\n1 2 3 4\n.\n");
}

TEST(SessionMask, HidesTheMemoryAndTimeFiguresOfProgressRecordsButKeepsTheLoad)
{
    EXPECT_EQ(maskVaryingFigures("progress\n-3 10 20 0 40 50 60 70 80 90 .\nok\n"),
              "progress\n-3 <KiB> <KiB> 0 <KiB> <KiB> <KiB> <ms> <ms> <ms> .\nok\n");
    // Nine numbers, or a line that does not end in " .", is no record.
    EXPECT_EQ(maskVaryingFigures("progress\n1 2 3 4 5 6 7 8 9 .\n"), "progress\n1 2 3 4 5 6 7 8 9 .\n");
    EXPECT_EQ(maskVaryingFigures("progress\n1 2 3 4 5 6 7 8 9 10\n"), "progress\n1 2 3 4 5 6 7 8 9 10\n");
}

} // namespace
