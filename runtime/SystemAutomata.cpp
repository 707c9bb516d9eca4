// The System's operations on its processes and locations.

#include "runtime/System.h"

#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/Variable.h"

// Reserves room in the locations vector for count entries, so that adding that many locations does
// not reallocate it part way through.
void System::reserveLocations(uint64_t count) { locations.reserve(count); }

ConstantVariable* System::addProcess(Process* process, bool dynamic)
{
    // A dynamic process is numbered after the static ones and the earlier dynamic ones: with 3
    // static and 2 dynamic processes, the next dynamic one gets index 5.
    const uint64_t index = dynamic ? processes.size() + dynamicProcesses.size() : processes.size();
    processReferences.emplace_back(process);
    process->index = static_cast<int32_t>(index);
    (dynamic ? dynamicProcesses : processes).push_back(process);
    return addConstant(static_cast<int32_t>(index), dynamic);
}

Process* System::processAt(uint64_t index) const
{
    if (index < processes.size())
        return processes[index];
    // Here index is at least processes.size(), so the difference cannot wrap: index 4 with 3
    // static processes gives dynamicProcesses[1].
    if (index - processes.size() < dynamicProcesses.size())
        return dynamicProcesses[index - processes.size()];
    return nullptr;
}
