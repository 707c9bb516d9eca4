// Locations and edges of a process: invariants, rates, guards, updates and
// synchronisations become runtime expressions; an edge through a branchpoint is merged
// with each edge leaving it.

#include "base/Exceptions.h"
#include "compiler/Compiler.h"
#include "compiler/CompilerSwitches.h"
#include "compiler/Program.h"
#include "model/Template.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

using namespace Mavo;

namespace {

// Source range given to expressions made here that have no place in the document.
constexpr source_range_t nowhere = source_range_t::unpositioned();

// Stands in the integer constant 1 for an absent expression, so a missing invariant or guard is
// always true and a missing weight is 1. A present expression comes back unchanged.
expression_t orTrue(const expression_t& e)
{
    return e.isNull() ? expression_t::makeInt(1, nowhere) : e;
}

} // namespace

// Builds the runtime location of a location symbol and hooks it into its process and the system's
// variables. A symbol without a record throws Bug. A dynamic location belongs to the given
// process. A static one belongs to the process added last, whose index is the last position in
// system->processes, for example 2 when three processes exist.
void Compiler::compileLocation(Symbol* entry, bool dynamic, Process* process)
{
    const auto* record = static_cast<const location_rec_t*>(entry->record);
    if (record == nullptr) {
        throw Bug("Location without record");
    }
    int32_t processIndex = 0;
    if (dynamic) {
        if (process == nullptr) {
            throw Bug("Dynamic location without process");
        }
        processIndex = process->index;
    } else {
        if (system->processes.empty()) {
            throw Bug("Location outside a process");
        }
        process = system->processes.back();
        processIndex = static_cast<int32_t>(system->processes.size()) - 1;
    }
    const type_t& type = entry->type;
    Location* location = system->locations.create(processIndex, record->number, entry->name,
                                                   type.isKind(TYPE_COMMITTED), type.isKind(TYPE_URGENT), dynamic);
    // The location stays current only while this call runs. The Clear guard sets it back to null
    // on every exit, including when a compile step below throws.
    currentLocation = location;
    struct Clear {
        Location*& slot;
        ~Clear() { slot = nullptr; }
    } clear{currentLocation};

    // The text comes from the record's own invariant, so an absent invariant compiles as 1 but
    // keeps the text of the null expression.
    const expression_t invariant = orTrue(record->invariant);
    location->setInvariant(compilePredicate(invariant, ExpressionRef()), record->invariant.text(true));
    // A single invariant with floating point marks the whole system.
    if (invariant.involvesFloatingPoint()) {
        system->floatInvariants = true;
    }
    // The exponential rate is compiled with a double result and is set only when given. Otherwise
    // expRate keeps whatever value the location was created with.
    if (!record->exponentialRate.isNull()) {
        location->expRate = compileExpression(record->exponentialRate, true);
        location->expRateText = record->exponentialRate.text(false);
    }
    location->costRate =
        record->costRate.isNull() ? makeConstantExpression(0) : compileExpression(record->costRate, false);
    // Must come before the compile-only record below, which takes the last entry of
    // system->variables as this location's variable.
    system->addLocationVariable(static_cast<uint32_t>(processIndex), location, dynamic);
    process->setLocation(record->number, location);
    // In compile-only mode the invariant is compiled a second time so that its code begins at the
    // recorded address start.
    if (compilerSwitches().compileOnly) {
        const auto start = static_cast<int32_t>(program->currentAddress());
        compilePredicate(invariant, ExpressionRef());
        compileOnlyRecords().addLocation(static_cast<int32_t>(system->variables.size()) - 1, processIndex, start);
    }
}

// Turns one edge record into a runtime edge of the given process, looking up source and target by
// location number in the process's table. Weight, guard, update and synchronisation are compiled
// in that order. The program address read before each part is where that part's code begins, which
// compile-only mode records.
EdgeRef Compiler::compileEdge(Process& process, const edge_rec_t& record)
{
    EdgeRef edge(new Edge());
    if (record.sourceLocation == nullptr || record.targetLocation == nullptr) {
        throw Bug("Edge without locations");
    }
    edge->source = process.locations.at(static_cast<size_t>(record.sourceLocation->number));
    edge->target = process.locations.at(static_cast<size_t>(record.targetLocation->number));
    edge->controllable = record.controllable;

    // An edge without a weight has weight 1.
    edge->setProbability(compileExpression(orTrue(record.probability), false), record.probability.text(true));

    // A guard with floating point is compiled once and serves as both the value part and the
    // predicate part. It also flags the system and the source location, and, if a clock takes
    // part, the compiled expression itself.
    const expression_t guard = orTrue(record.guard);
    const auto guardStart = static_cast<int32_t>(program->currentAddress());
    if (guard.involvesFloatingPoint()) {
        system->floatGuards = true;
        const ExpressionRef built = compileExpression(guard, false);
        if (guard.involvesClock()) {
            built->floatingClockGuard = true;
        }
        edge->setGuard(built, built, record.guard.text(true));
        edge->source->fpGuard = true;
    } else {
        // Otherwise the whole guard becomes a value expression and only its clock part becomes a
        // predicate. A guard without clocks gets the predicate 1.
        const expression_t clockPart = orTrue(clockPartOfGuard(guard));
        const ExpressionRef integer = compileExpression(guard, false);
        const ExpressionRef predicate = compilePredicate(clockPart, ExpressionRef());
        edge->setGuard(integer, predicate, record.guard.text(true));
    }

    const auto updateStart = static_cast<int32_t>(program->currentAddress());
    if (!record.assignment.isNull()) {
        edge->setUpdate(compileProgramExpression(record.assignment), record.assignment.text(true));
    }

    const auto syncStart = static_cast<int32_t>(program->currentAddress());
    // No synchronisation means a tau edge: constant 0 and no channels.
    if (record.sync.isNull()) {
        edge->setSync(compileExpression(expression_t::makeInt(0, nowhere), false), {}, "tau");
    } else {
        // The channel set holds every value that the cells the channel operand may index can take.
        // Direction 0 stores them negated, directions 1 and 2 store them as they are, and any
        // other direction leaves the set empty. For example, values {3,5} with direction 0 give
        // {-3,-5}.
        possible_index_set_t possible;
        analyser->collectPossibleIndex(record.sync[0], possible);
        cell_set_t cells;
        ExpressionAnalyser::addCells(possible, cells);
        std::set<uint32_t> indices;
        for (int32_t cell : cells) {
            indices.insert(static_cast<uint32_t>(cell));
        }
        std::set<int32_t> numbers;
        collectVariableValues(indices, numbers);
        std::set<int32_t> channels;
        const int32_t direction = record.sync.syncDirection();
        if (direction == 0) {
            for (int32_t number : numbers) {
                channels.insert(-number);
            }
        } else if (direction == 1 || direction == 2) {
            channels = numbers;
        }
        edge->setSync(compileExpression(record.sync, false), channels, record.sync.text(true));
    }

    // The edge is filed under the last process added. A source or target symbol that is not found
    // is recorded as -1.
    if (compilerSwitches().compileOnly) {
        Symbol* source = currentSymbol->lookup(record.sourceLocation->symbol);
        Symbol* target = currentSymbol->lookup(record.targetLocation->symbol);
        compileOnlyRecords().addEdge(static_cast<int32_t>(system->processes.size()) - 1,
                                     source ? static_cast<int32_t>(source->absoluteOffset()) : -1,
                                     target ? static_cast<int32_t>(target->absoluteOffset()) : -1, guardStart,
                                     syncStart, updateStart);
    }
    return edge;
}

// Fuses an edge into a branchpoint with one edge leaving it and compiles the result as an ordinary
// edge. Everything comes from the incoming edge except the target location, which is taken from
// the outgoing one. The probability also comes from the outgoing edge even when it has none, and
// compileEdge then uses 1.
EdgeRef Compiler::compileBranchEdge(Process& process, const edge_rec_t& into, const edge_rec_t& out)
{
    edge_rec_t merged;
    merged.number = into.number;
    merged.controllable = into.controllable;
    merged.actionName = into.actionName;
    merged.sourceLocation = into.sourceLocation;
    merged.sourceBranchpoint = into.sourceBranchpoint;
    merged.select = into.select;
    merged.guard = into.guard;
    merged.assignment = into.assignment;
    merged.sync = into.sync;
    merged.probability = into.probability;
    merged.selectValues = into.selectValues;
    merged.targetLocation = out.targetLocation;
    merged.targetBranchpoint = nullptr;

    // The outgoing synchronisation is used only when the incoming edge has none; if both have one,
    // an error is recorded and the incoming one is kept. A receiving one (direction 0) is also an
    // error. Errors are recorded, not thrown, so the edge is still built.
    if (!out.sync.isNull()) {
        if (into.sync.isNull()) {
            merged.sync = out.sync;
        } else {
            document->recordError(out.sync.sourceRange(), "$Branch_out_synchronization_is_not_allowed", "");
        }
        if (out.sync.syncDirection() == 0) {
            document->recordError(out.sync.sourceRange(), "$Receiving_synchronization_is_not_allowed", "");
        }
    }
    // Both updates are kept, joined by a comma with the incoming one first. For example, x = 1 on
    // the incoming edge and y = x on the outgoing one give x = 1, y = x.
    if (!out.assignment.isNull()) {
        merged.assignment = into.assignment.isNull()
                                ? out.assignment
                                : expression_t::makeBinary(COMMA, into.assignment, out.assignment, nowhere,
                                                           out.assignment.type());
    }
    merged.probability = out.probability;
    return compileEdge(process, merged);
}
