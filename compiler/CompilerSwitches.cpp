/*
 * Reads three environment switches and keeps process-wide, append-only text records for the
 * compile-only listing. compilerSwitches caches fromEnvironment in a function-local static, and a
 * namespace-scope reference forces that read during static initialisation. The add functions
 * append colon-separated lines to string streams while compilation runs. writeListing then writes
 * all sections in a fixed order with header lines, using caller-supplied writers for variables and
 * code, and writeListingAndExit sends this to standard output and ends the process.
 */
#include "compiler/CompilerSwitches.h"

#include "base/Exceptions.h"

#include <cstdlib>
#include <iostream>

namespace {

// Only presence matters, so a variable set to an empty value still turns its switch on.
bool present(const char* name) { return std::getenv(name) != nullptr; }

// Joins the cells with commas and no trailing separator, in ascending order since the set is
// sorted: {3,7,9} gives "3,7,9", and an empty set writes nothing.
void writeCells(std::ostream& out, const std::set<int32_t>& cells)
{
    const char* separator = "";
    for (int32_t cell : cells) {
        out << separator << cell;
        separator = ",";
    }
}

} // namespace

CompilerSwitches CompilerSwitches::fromEnvironment()
{
    CompilerSwitches switches;
    switches.debugVm = present("KORVAN_DEBUG_VM");
    switches.compileOnly = present("KORVAN_COMPILE_ONLY");
    switches.fullPriorityOrder = present("KORVAN_FORCE_FULL_PRIORITY_ORDER");
    return switches;
}

// A function-local static is initialised once on first call, so later changes to the environment
// are not seen.
const CompilerSwitches& compilerSwitches()
{
    // Noted on first use, whichever static initialiser comes first.
    static const CompilerSwitches switches = CompilerSwitches::fromEnvironment();
    return switches;
}

namespace {

// Notes the switches during static initialisation, before the command loop runs.
[[maybe_unused]] const CompilerSwitches& notedAtStart = compilerSwitches();

} // namespace

// One record set for the whole process, created on first use.
CompileOnlyRecords& compileOnlyRecords()
{
    static CompileOnlyRecords records;
    return records;
}

// For example, address 12, reads {1,4}, no writes and text "x = 1" give "12:1,4::x = 1".
void CompileOnlyRecords::addExpression(int32_t address, const std::set<int32_t>& reads,
                                       const std::set<int32_t>& writes, const std::string& text)
{
    expressions << address << ':';
    writeCells(expressions, reads);
    expressions << ':';
    writeCells(expressions, writes);
    expressions << ':' << text << '\n';
}

void CompileOnlyRecords::addLocation(int32_t locationVariable, int32_t process, int32_t invariantAddress)
{
    locations << locationVariable << ':' << process << ':' << invariantAddress << '\n';
}

void CompileOnlyRecords::addEdge(int32_t process, int32_t source, int32_t target, int32_t guardAddress,
                                 int32_t syncAddress, int32_t updateAddress)
{
    edges << process << ':' << source << ':' << target << ':' << guardAddress << ':' << syncAddress << ':'
          << updateAddress << '\n';
}

// More names than initial locations is an internal error; extra initial locations are ignored.
// Empty writer functions are skipped, but their section headers are still written.
void CompileOnlyRecords::writeListing(std::ostream& out, const std::function<void(std::ostream&)>& writeVariables,
                                      const std::function<void(std::ostream&)>& writeProgram,
                                      const std::vector<std::string>& processNames) const
{
    if (processNames.size() > initialLocations.size()) {
        throw Bug("Compile-only listing: a process without its initial location");
    }
    out << "layout\n"
        << "#index:const:value\n"
        << "#index:clock:nr:name\n"
        << "#index:var:min:max:init:nr:name\n"
        << "#index:meta:min:max:init:nr:name\n"
        << "#index:cost\n"
        << "#index:location:flags:name\n"
        << "#index:meta:min:max:name\n";
    if (writeVariables) {
        writeVariables(out);
    }
    out << "\n"
        << "instructions\n"
        << "#address: opcode\n";
    if (writeProgram) {
        writeProgram(out);
    }
    out << "\n"
        << "processes\n"
        << "#index:initial:name\n";
    // Processes are numbered from 0 in name order, each paired with the initial location at the
    // same position.
    for (std::size_t i = 0; i < processNames.size(); ++i) {
        out << i << ':' << initialLocations[i] << ':' << processNames[i] << '\n';
    }
    out << "\n"
        << "locations\n"
        << "#index:process:invariant\n"
        << locations.str() << "\n"
        << "edges\n"
        << "#process:source:target:guard:sync:update\n"
        << edges.str() << "\n"
        << "expressions\n"
        << "#address:reads:writes:text\n"
        << expressions.str();
}

// Output is flushed before std::exit ends the process with status 0; control never returns to the
// caller.
void CompileOnlyRecords::writeListingAndExit(const std::function<void(std::ostream&)>& writeVariables,
                                             const std::function<void(std::ostream&)>& writeProgram,
                                             const std::vector<std::string>& processNames) const
{
    writeListing(std::cout, writeVariables, writeProgram, processNames);
    std::cout.flush();
    std::exit(0);
}
