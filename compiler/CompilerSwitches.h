#pragma once
// The environment switches of the compiler and the process-wide records of the
// compile-only listing. A switch is on when its variable is present, whatever its
// value (an empty one too); the switches are noted once at start-up, so changing the
// environment later has no effect.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct CompilerSwitches {
    bool debugVm = false;           // KORVAN_DEBUG_VM: symbol table, System and byte code after compiling
    bool compileOnly = false;       // KORVAN_COMPILE_ONLY: the compile-only listing, then exit status 0
    bool fullPriorityOrder = false; // KORVAN_FORCE_FULL_PRIORITY_ORDER: one, total channel priority order

    // The switches as the environment sets them now.
    static CompilerSwitches fromEnvironment();
};

// The switches noted at start-up.
const CompilerSwitches& compilerSwitches();

// What the compilation records for the compile-only listing while it works. Records
// are only appended; the listing writes them out and the process then ends.
class CompileOnlyRecords {
public:
    // address ":" reads ":" writes ":" text, the sets as ascending indices joined by ",".
    void addExpression(int32_t address, const std::set<int32_t>& reads, const std::set<int32_t>& writes,
                       const std::string& text);
    // location variable ":" process ":" invariant address
    void addLocation(int32_t locationVariable, int32_t process, int32_t invariantAddress);
    // process ":" source ":" target ":" guard ":" sync ":" update addresses
    void addEdge(int32_t process, int32_t source, int32_t target, int32_t guardAddress, int32_t syncAddress,
                 int32_t updateAddress);
    // The absolute symbol-table offset of a created process's initial location.
    void addInitialLocation(int32_t offset) { initialLocations.push_back(offset); }

    // The listing in its fixed section order. The callers write the System's variable
    // lines and the program listing, each line with its line end.
    void writeListing(std::ostream& out, const std::function<void(std::ostream&)>& writeVariables,
                      const std::function<void(std::ostream&)>& writeProgram,
                      const std::vector<std::string>& processNames) const;
    // Writes the listing to standard output and ends the process with status 0.
    [[noreturn]] void writeListingAndExit(const std::function<void(std::ostream&)>& writeVariables,
                                          const std::function<void(std::ostream&)>& writeProgram,
                                          const std::vector<std::string>& processNames) const;

    std::ostringstream expressions;
    std::ostringstream edges;
    std::ostringstream locations;
    std::vector<int32_t> initialLocations; // one per created process, in creation order
};

// The records of this process.
CompileOnlyRecords& compileOnlyRecords();
