#pragma once
// Figures of the machine and of this process (memory and times) for the
// system-information reply and the progress records, and the text of a system
// error code.
//
// Units are those the front end expects: memory in KiB (bytes / 1024, truncated),
// times in milliseconds, the wall-clock time counted from 1601-01-01 UTC so that
// figures recorded by earlier servers stay comparable.
//
// Failures are reported: the figures that could not be read are zeroed, errno is
// set and the operation answers false. A success leaves errno as it found it, so
// that a caller may clear errno, call, and test it afterwards.

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace base {

// Machine memory figures, each in KiB.
struct SystemMemoryInfo {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t notSupplied = 0; // a figure this platform does not supply: always 0
    uint64_t totalPageFile = 0; // commit capacity: physical memory plus swap
    uint64_t availablePageFile = 0;
    uint64_t totalVirtual = 0; // the address space a process may use
    uint64_t availableVirtual = 0;
};

// Fills all seven figures. On failure every figure is 0, errno is set and the
// answer is false.
bool getSystemMemoryInfo(SystemMemoryInfo& info);

// Process figures, each an unsigned 64-bit number.
struct ProcessUsage {
    uint64_t virtualMemory = 0; // resident plus page-file usage, KiB
    uint64_t residentMemory = 0; // KiB
    uint64_t pageFileUsage = 0; // private memory (anonymous resident plus swapped), KiB
    uint64_t userTime = 0; // ms
    uint64_t kernelTime = 0; // ms
    uint64_t wallClockTime = 0; // ms since 1601-01-01 UTC

    // Reads the current figures of the process whose handle is cached (see
    // initProcessHandle). A failed read of the processor times leaves the two time
    // fields as they were; a failed read of the memory figures or of the clock
    // zeroes those fields. Any failure sets errno and answers false.
    bool read();

    // Reads the current figures into a fresh record and raises each field of this
    // one to the current value where that is larger. A record that starts as all
    // zeros thus holds the peak of each memory figure and the latest times.
    bool updatePeaks();
};

// The process whose figures ProcessUsage::read reports.
using ProcessHandle = pid_t;

// Caches the handle of the current process; called whenever a job is made.
void initProcessHandle();
// The cached handle; 0 until initProcessHandle has run.
ProcessHandle processHandle();

// Processor time used by the process, in seconds.
double processCpuSeconds();

// The system's text for an error code, on one line; "(error message not available)"
// when there is none.
std::string systemErrorText(int code);

// Where the figures come from. Tests replace it to feed fixed figures; the real
// source reads /proc, sysinfo, getrusage and the real-time clock.
class PlatformFigureSource {
public:
    virtual ~PlatformFigureSource() = default;

    // Each answers false with errno set when the figures cannot be read.

    // Text in the form of /proc/meminfo ("Name:   value kB" lines).
    virtual bool readMemoryStatus(std::string& text) = 0;
    // Text in the form of /proc/<pid>/status for the given process.
    virtual bool readProcessStatus(ProcessHandle process, std::string& text) = 0;
    // User and kernel processor time of this process, in microseconds.
    virtual bool readProcessTimes(uint64_t& userMicros, uint64_t& kernelMicros) = 0;
    // Real time since 1970-01-01 UTC.
    virtual bool readSystemTime(int64_t& seconds, int64_t& nanoseconds) = 0;
    // Bytes of address space a process may use.
    virtual bool readAddressSpaceSize(uint64_t& bytes) = 0;
};

// The source in use.
PlatformFigureSource& platformFigureSource();
// Installs a source (not owned) and returns the previous one; nullptr installs the
// real source again.
PlatformFigureSource* setPlatformFigureSource(PlatformFigureSource* source);

} // namespace base
