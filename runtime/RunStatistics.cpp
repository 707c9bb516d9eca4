/*
 * Resets and prints the run counters: entry counts and time spent for every slot of the system's
 * location table, and visit counts for the edges of each process in the processes list. The
 * printout has three sections in that order. Each line names the process and location, or the
 * edge, and then gives its count.
 */
#include "runtime/RunStatistics.h"

#include <ostream>

#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"

namespace {

std::string processNameOf(const System& system, const Location& location)
{
    // A negative processIndex or an unknown process gives an empty name, so the line starts with
    // the dot.
    const Process* process = location.processIndex < 0 ? nullptr : system.processAt(uint64_t(location.processIndex));
    return process != nullptr ? process->name : std::string();
}

} // namespace

void System::clearStatistics()
{
    for (uint64_t i = 0; i < locations.totalSize(); ++i) {
        Location* location = locations.get(static_cast<uint32_t>(i));
        location->enteredCount = 0;
        location->timeSpent = 0.0;
    }
    for (Process* process : processes)
        for (const EdgeRef& edge : process->edges)
            edge->visitCount = 0;
}

void System::printStatistics(std::ostream& out) const
{
    out << "\nEntered locations:\n";
    for (uint64_t i = 0; i < locations.totalSize(); ++i) {
        const Location* location = locations.get(static_cast<uint32_t>(i));
        out << processNameOf(*this, *location) << "." << location->name << " => " << location->enteredCount << "\n";
    }
    out << "\nTime spent in locations:\n";
    for (uint64_t i = 0; i < locations.totalSize(); ++i) {
        const Location* location = locations.get(static_cast<uint32_t>(i));
        out << processNameOf(*this, *location) << "." << location->name << " => " << location->timeSpent << "\n";
    }
    out << "\nVisited edges: \n";
    for (const Process* process : processes)
        for (const EdgeRef& edge : process->edges) {
            edge->print(out);
            out << " => " << edge->visitCount << "\n";
        }
}
