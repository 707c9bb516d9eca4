// The system compilation: global declarations, processes, IO declarations, progress
// measures, gantt charts, system-wide updates and channel priorities, then the
// listings the environment asks for.

#include <iostream>
#include <limits>

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "compiler/Compiler.h"
#include "compiler/CompilerSwitches.h"
#include "compiler/Program.h"
#include "model/Instance.h"
#include "model/Template.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ChannelPriority.h"
#include "runtime/ChannelTable.h"
#include "runtime/LocationTable.h"
#include "runtime/Process.h"
#include "runtime/System.h"

using namespace Mavo;

namespace {

// The end position for errors that cover the whole model, paired with start 0.
constexpr int32_t everywhereEnd = std::numeric_limits<int32_t>::max();

// a * b, held at the largest value instead of wrapping.
uint64_t saturatingProduct(uint64_t a, uint64_t b)
{
    // If b exceeds max/a, then a*b would overflow, so the maximum is returned instead; a zero a
    // always gives 0.
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) {
        return std::numeric_limits<uint64_t>::max();
    }
    return a * b;
}

uint64_t saturatingSum(uint64_t a, uint64_t b)
{
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

} // namespace

// Evaluation failures during compilation surface as CompileErrors with the same message and text
// range.
base::ObjectRef<System> Compiler::compileSystem()
{
    try {
        return compileSystemSteps();
    } catch (const CannotEvaluateExpression& e) {
        throw CompileError(e.what(), e.start, e.end);
    }
}

base::ObjectRef<System> Compiler::compileSystemSteps()
{
    createTables();
    system->dynamicTemplates = document->dynamicTemplateVector();
    rootSymbol->addFrame(document->globalDeclarations().scope);

    bool clocks = false;
    for (Symbol* entry = rootSymbol->firstChild.get(); entry; entry = entry->nextSibling.get()) {
        layoutSymbol(entry);
        collectInitialValues(entry, false);
        // compileDeclaration comes first in the ||, so it runs for every entry even once clocks is
        // true.
        clocks = compileDeclaration(nullptr, std::string(), entry, false) || clocks;
    }

    // Bounds the total number of locations to reserve. Each process contributes the product of the
    // widths of its first unboundCount array levels times its template's location count. For
    // example, levels 0..2 and 1..4 give 12 instances, and a template with 5 locations adds 60. A
    // non-positive width counts as 0, and saturation keeps a wrapped product from shrinking the
    // reservation.
    uint64_t locationCount = 0;
    for (process_rec_t& process : document->processList()) {
        Symbol* entry = currentSymbol->lookup(process.symbol);
        if (entry == nullptr || process.templateRecord == nullptr) {
            continue;
        }
        uint64_t instances = 1;
        Symbol* level = entry;
        for (uint64_t i = 0; i < process.unboundCount && level != nullptr; ++i) {
            const int64_t width = static_cast<int64_t>(level->arrayUpper) - level->arrayLower + 1;
            instances = saturatingProduct(instances, width > 0 ? static_cast<uint64_t>(width) : 0);
            level = level->firstChild.get();
        }
        locationCount =
            saturatingSum(locationCount, saturatingProduct(instances, process.templateRecord->locations.size()));
    }
    system->reserveLocations(locationCount);

    // Unlike the counting loop, a process without a template record is still compiled here.
    for (process_rec_t& process : document->processList()) {
        Symbol* entry = currentSymbol->lookup(process.symbol);
        if (entry == nullptr) {
            continue;
        }
        std::vector<int32_t> bound;
        compileProcesses(entry->name, entry, bound, false);
    }

    declarations_t& globals = document->globalDeclarations();
    compileIODeclarations(globals.ioDecls);
    system->syncKind = document->syncStyle;
    compileProgressMeasures(globals.progress);
    compileGanttCharts(globals.ganttCharts);
    const expression_t before = document->beforeUpdateExpression();
    if (!before.isNull()) {
        system->addBeforeUpdate(compileProgramExpression(before));
    }
    const expression_t after = document->afterUpdateExpression();
    if (!after.isNull()) {
        system->addAfterUpdate(compileProgramExpression(after));
    }
    if (document->usesPriorities()) {
        compileChannelPriorities();
    }
    system->hasClocks = clocks;
    system->hasClockRates = document->anyClockRateInvariant();
    system->broadcastClockGuards = document->broadcastClockGuard;
    system->urgentClockGuards = document->urgentClockGuard;

    // The debug listing takes precedence. The compile-only path exits inside writeListingAndExit,
    // so it never returns.
    if (compilerSwitches().debugVm) {
        writeDebugListing(std::cout);
    } else if (compilerSwitches().compileOnly) {
        std::vector<std::string> names;
        for (const Process* process : system->processes) {
            names.push_back(process->name);
        }
        const System& compiled = *system;
        const Program& code = *program;
        compileOnlyRecords().writeListingAndExit([&compiled](std::ostream& out) { compiled.printAllVariables(out); },
                                                 [&code](std::ostream& out) { code.print(out); }, names);
    }
    return system;
}

// Slot 0 of mentioned marks the default priority, and n+1 slots are allotted. Within a
// declaration, a '<' closes the current group, adds it against the previous group and makes it the
// next group's lower. Any other separator adds the channel to the current group. For example, "a,
// b < c" adds {a,b} against nothing, then {c} against {a,b}.
void Compiler::compileChannelPriorities()
{
    const auto n = static_cast<size_t>(ChannelTable::channels.size());
    system->usesPriorities = true;
    system->channelPriorities = ChannelPriorityMatrix::cleared(static_cast<uint32_t>(n));
    std::vector<bool> mentioned(n + 1, false);
    const std::list<chan_priority_rec_t>& declarations = document->chanPriorityList();
    for (const chan_priority_rec_t& declaration : declarations) {
        std::vector<int32_t> lower;
        std::vector<int32_t> current;
        collectPriorityChannels(declaration.head, current, mentioned);
        for (const chan_priority_rec_t::entry_t& entry : declaration.tail) {
            if (entry.separator == '<') {
                system->addChannelPriority(current, lower);
                lower = current;
                current.clear();
            }
            collectPriorityChannels(entry.channel, current, mentioned);
        }
        system->addChannelPriority(current, lower);
    }
    // A full order allows only one declaration. If the default was not mentioned, the head of that
    // declaration is added against {0} and the default is marked.
    const bool full = compilerSwitches().fullPriorityOrder;
    if (full) {
        if (declarations.size() > 1) {
            throw CompileError("$Priority_declaration_must_be_on_single_line", 0, everywhereEnd);
        }
        if (!mentioned[0] && !declarations.empty()) {
            std::vector<int32_t> current;
            collectPriorityChannels(declarations.front().head, current, mentioned);
            system->addChannelPriority(current, {0});
            mentioned[0] = true;
        }
    }
    if (mentioned[0]) {
        system->setDefaultChannelPriority(mentioned);
    }
    std::string message;
    // Closing the order can fail, and its message becomes a compile error over the whole model; a
    // full order that ends without priority levels is an internal error.
    if (!system->closeChannelPriorities(message)) {
        throw CompileError(message, 0, everywhereEnd);
    }
    if (full && !system->priorityLevels) {
        throw Bug("Priority-order not total");
    }
}

// Writes the symbol table, the variables, a blank line, the program and a blank line, then
// flushes.
void Compiler::writeDebugListing(std::ostream& out) const
{
    rootSymbol->print(out, std::string());
    system->printAllVariables(out);
    out << '\n';
    program->print(out);
    out << '\n';
    out.flush();
}
