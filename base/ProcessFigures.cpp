/*
 * Gathers machine and process figures through a replaceable source, then parses its /proc-style
 * text and converts it to KiB and milliseconds. getSystemMemoryInfo and ProcessUsage::read ask the
 * current source for raw figures, pick named fields out with findField and let FailureRecord keep
 * the first failure and set errno on the way out. The source pointer and the cached process handle
 * are file-level state shared by every call.
 */
#include "base/ProcessFigures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace base {

namespace {

// Milliseconds from 1601-01-01 to 1970-01-01 UTC: the wall-clock figures count from
// the earlier epoch.
constexpr uint64_t epochOffsetMillis = 11644473600000ULL;

// Reads to the end in 4 KiB chunks and retries reads interrupted by signals; on a read error it
// closes the file but hands the read's errno back to the caller.
bool readWholeFile(const char* path, std::string& text)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

class RealPlatformFigureSource : public PlatformFigureSource {
public:
    bool readMemoryStatus(std::string& text) override
    {
        if (readWholeFile("/proc/meminfo", text))
            return true;
        // Without /proc, sysinfo gives the same figures except the memory that could
        // be reclaimed: free memory and buffers stand for what is available.
        struct sysinfo info;
        if (::sysinfo(&info) != 0)
            return false;
        // mem_unit is the byte size of each sysinfo figure, and 0 counts as 1; for example,
        // totalram 2000000 with unit 4096 gives 8000000 kB.
        const uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
        char buffer[256];
        std::snprintf(buffer, sizeof buffer,
                      "MemTotal: %llu kB\nMemAvailable: %llu kB\nSwapTotal: %llu kB\nSwapFree: %llu kB\n",
                      static_cast<unsigned long long>(info.totalram * unit / 1024),
                      static_cast<unsigned long long>((info.freeram + info.bufferram) * unit / 1024),
                      static_cast<unsigned long long>(info.totalswap * unit / 1024),
                      static_cast<unsigned long long>(info.freeswap * unit / 1024));
        text = buffer;
        return true;
    }

    bool readProcessStatus(ProcessHandle process, std::string& text) override
    {
        // Handle 0, the value before initProcessHandle has run, reads the calling process itself.
        if (process == 0)
            return readWholeFile("/proc/self/status", text);
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/status", static_cast<long>(process));
        return readWholeFile(path, text);
    }

    bool readProcessTimes(uint64_t& userMicros, uint64_t& kernelMicros) override
    {
        struct rusage usage;
        if (::getrusage(RUSAGE_SELF, &usage) != 0)
            return false;
        userMicros = static_cast<uint64_t>(usage.ru_utime.tv_sec) * 1000000 + usage.ru_utime.tv_usec;
        kernelMicros = static_cast<uint64_t>(usage.ru_stime.tv_sec) * 1000000 + usage.ru_stime.tv_usec;
        return true;
    }

    bool readSystemTime(int64_t& seconds, int64_t& nanoseconds) override
    {
        struct timespec now;
        if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
            return false;
        seconds = now.tv_sec;
        nanoseconds = now.tv_nsec;
        return true;
    }

    bool readAddressSpaceSize(uint64_t& bytes) override
    {
        struct rlimit limit;
        if (::getrlimit(RLIMIT_AS, &limit) != 0)
            return false;
        if (limit.rlim_cur != RLIM_INFINITY) {
            bytes = limit.rlim_cur;
            return true;
        }
        // The user address space of the platform: 128 TiB on 64-bit Linux with
        // four-level page tables (larger spaces are given only on request), 3 GiB on
        // 32-bit systems.
        bytes = sizeof(void*) == 8 ? uint64_t(1) << 47 : uint64_t(3) << 30;
        return true;
    }
};

// The fallback source, the source in use and the handle that initProcessHandle caches.
RealPlatformFigureSource realSource;
PlatformFigureSource* currentSource = &realSource;
ProcessHandle cachedProcess = 0;

// The value of a "Name: value kB" line, in KiB (a number without unit as it stands).
bool findField(const std::string& text, const char* name, uint64_t& value)
{
    // A line matches only when it begins with the name followed directly by a colon, so "MemTotal"
    // does not match a "MemTotalX:" line.
    const std::size_t nameLength = std::strlen(name);
    std::size_t line = 0;
    while (line < text.size()) {
        std::size_t lineEnd = text.find('\n', line);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        if (lineEnd - line > nameLength && text.compare(line, nameLength, name) == 0 &&
            text[line + nameLength] == ':') {
            const char* digits = text.c_str() + line + nameLength + 1;
            while (*digits == ' ' || *digits == '\t')
                ++digits;
            // A value that does not start with a digit ends the search as a failure; later lines
            // are not tried.
            if (*digits < '0' || *digits > '9')
                return false;
            char* after = nullptr;
            // errno is cleared so that an overflow in strtoull shows, then restored, so a
            // successful parse leaves it untouched; "VmRSS:   1234 kB" gives 1234 and the unit is
            // never read.
            const int savedErrno = errno;
            errno = 0;
            const unsigned long long number = std::strtoull(digits, &after, 10);
            const bool overflow = errno == ERANGE;
            errno = savedErrno;
            if (overflow)
                return false;
            value = number;
            return true;
        }
        line = lineEnd + 1;
    }
    return false;
}

// Optional fields such as the swap figures count as 0 when absent.
uint64_t fieldOrZero(const std::string& text, const char* name)
{
    uint64_t value = 0;
    return findField(text, name, value) ? value : 0;
}

// Keeps the first failure's errno so that a later success does not hide it.
class FailureRecord {
public:
    FailureRecord() : savedErrno(errno) {}
    // Only the first failure counts: the explicit code, else the current errno, else EIO, so a
    // record never holds 0 after a failure.
    void fail(int error = 0) { first = first != 0 ? first : (error != 0 ? error : (errno != 0 ? errno : EIO)); }
    bool finish()
    {
        errno = first != 0 ? first : savedErrno;
        return first == 0;
    }

private:
    int savedErrno;
    int first = 0;
};

} // namespace

PlatformFigureSource& platformFigureSource()
{
    return *currentSource;
}

PlatformFigureSource* setPlatformFigureSource(PlatformFigureSource* source)
{
    PlatformFigureSource* previous = currentSource;
    // A null source brings back the real one, so currentSource is never null.
    currentSource = source != nullptr ? source : &realSource;
    return previous;
}

bool getSystemMemoryInfo(SystemMemoryInfo& info)
{
    FailureRecord record;
    // Zeroed first, so that a failure returns with all seven figures at 0.
    info = SystemMemoryInfo();
    PlatformFigureSource& source = platformFigureSource();

    std::string memory;
    std::string status;
    uint64_t total = 0;
    uint64_t available = 0;
    uint64_t addressSpace = 0;
    uint64_t processVirtual = 0;
    // The checks run in order and stop at the first failure: the memory text, its MemTotal and
    // available figure (MemFree when MemAvailable is absent), the address space, the process
    // status, then VmSize. A failed parse reports EIO because the read itself set no error.
    if (!source.readMemoryStatus(memory)) {
        record.fail();
    } else if (!findField(memory, "MemTotal", total) ||
               !(findField(memory, "MemAvailable", available) || findField(memory, "MemFree", available))) {
        record.fail(EIO);
    } else if (!source.readAddressSpaceSize(addressSpace) || !source.readProcessStatus(processHandle(), status)) {
        record.fail();
    } else if (!findField(status, "VmSize", processVirtual)) {
        record.fail(EIO);
    }
    if (!record.finish())
        return false;

    info.totalPhysical = total;
    info.availablePhysical = available;
    info.notSupplied = 0;
    // Commit capacity: MemTotal 8000000 and SwapTotal 2000000 give 10000000 KiB.
    info.totalPageFile = total + fieldOrZero(memory, "SwapTotal");
    info.availablePageFile = available + fieldOrZero(memory, "SwapFree");
    // Bytes to KiB: the 64-bit default of 2^47 bytes gives 2^37 KiB.
    info.totalVirtual = addressSpace / 1024;
    // Clamped at 0 when VmSize exceeds the limit, because the subtraction is unsigned.
    info.availableVirtual = info.totalVirtual > processVirtual ? info.totalVirtual - processVirtual : 0;
    return true;
}

void initProcessHandle()
{
    cachedProcess = ::getpid();
}

ProcessHandle processHandle()
{
    return cachedProcess;
}

bool ProcessUsage::read()
{
    FailureRecord record;
    PlatformFigureSource& source = platformFigureSource();

    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    if (source.readSystemTime(seconds, nanoseconds) && seconds >= 0) {
        // A clock before 1970 counts as a failure. For 1 s and 500000000 ns the result is 1500 ms
        // plus the 1601 offset; any part of a millisecond is dropped.
        wallClockTime = static_cast<uint64_t>(seconds) * 1000 + static_cast<uint64_t>(nanoseconds) / 1000000 +
                        epochOffsetMillis;
    } else {
        record.fail();
        wallClockTime = 0;
    }

    std::string status;
    uint64_t resident = 0;
    if (source.readProcessStatus(processHandle(), status) && findField(status, "VmRSS", resident)) {
        // Private memory stands for the page-file usage: what the process would have
        // to write out, whether it is resident or swapped already.
        const uint64_t privateMemory = fieldOrZero(status, "RssAnon") + fieldOrZero(status, "VmSwap");
        residentMemory = resident;
        pageFileUsage = privateMemory;
        // For VmRSS 1000, RssAnon 600 and VmSwap 200, pageFileUsage is 800 and virtualMemory is
        // 1800.
        virtualMemory = resident + privateMemory;
    } else {
        record.fail(EIO);
        residentMemory = pageFileUsage = virtualMemory = 0;
    }

    uint64_t userMicros = 0;
    uint64_t kernelMicros = 0;
    if (source.readProcessTimes(userMicros, kernelMicros)) {
        userTime = userMicros / 1000;
        kernelTime = kernelMicros / 1000;
    } else {
        record.fail();
    }
    return record.finish();
}

bool ProcessUsage::updatePeaks()
{
    ProcessUsage now;
    // A failed read leaves zeros in now, and max never lowers a field, so a failure cannot undo a
    // recorded peak.
    const bool ok = now.read();
    virtualMemory = std::max(virtualMemory, now.virtualMemory);
    residentMemory = std::max(residentMemory, now.residentMemory);
    pageFileUsage = std::max(pageFileUsage, now.pageFileUsage);
    userTime = std::max(userTime, now.userTime);
    kernelTime = std::max(kernelTime, now.kernelTime);
    wallClockTime = std::max(wallClockTime, now.wallClockTime);
    return ok;
}

double processCpuSeconds()
{
    // std::clock returns -1 when the time is not available or cannot be represented; this is
    // reported as EOVERFLOW with 0 seconds.
    const std::clock_t used = std::clock();
    if (used == static_cast<std::clock_t>(-1)) {
        errno = EOVERFLOW;
        return 0.0;
    }
    return static_cast<double>(used) / CLOCKS_PER_SEC;
}

namespace {

// strerror_r comes in two forms; both lead to the text or to null.
[[maybe_unused]] const char* errorTextOf(int result, const char* buffer)
{
    // The XSI form returns 0 and fills the buffer; the GNU form returns the text itself, which
    // need not be the buffer.
    return result == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char* errorTextOf(const char* result, const char*)
{
    return result;
}

} // namespace

std::string systemErrorText(int code)
{
    const int savedErrno = errno;
    char buffer[256];
    buffer[0] = '\0';
    // Overload resolution on strerror_r's return type picks the matching errorTextOf, so the call
    // compiles for either form; errno is kept across it.
    const char* text = errorTextOf(strerror_r(code, buffer, sizeof buffer), buffer);
    errno = savedErrno;
    // The C library names codes it does not know "Unknown error N": no text.
    if (text == nullptr || *text == '\0' || std::strncmp(text, "Unknown error", 13) == 0)
        return "(error message not available)";

    std::string result(text);
    if (!result.empty() && result.back() == '\n')
        result.pop_back();
    // Line breaks left inside become periods, which keeps the text on one line.
    for (char& c : result)
        if (c == '\n')
            c = '.';
    return result;
}

} // namespace base
