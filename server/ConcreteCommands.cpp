/*
 * Serves the concrete simulator's requests against the checker's System, and each command first
 * switches that System into concrete mode. A successor request reads its argument block through
 * NumberReader as white-space separated numbers: first the state fields, then a transition whose
 * per-process reference entries are matched against each process's edges and interned. Input
 * refusals throw ProtocolError before the first "ok" is written. After that "ok", a failed
 * evaluation becomes an error record in the reply. A successful step writes the state line, passes
 * a symbolic copy to writeConcreteTransitions, and finishes with writeGanttBars.
 */
#include "server/ConcreteCommands.h"

#include "engine/ModelChecker.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "server/ConcreteMode.h"
#include "server/ConcreteStateLine.h"
#include "server/ConcreteTransitions.h"
#include "server/DiagnosticRecord.h"
#include "server/ProtocolError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The end-of-block message and the bad-value message of every field in readState, so any mismatch
// between the block and the current System gives this one refusal.
const char inconsistentState[] = "$State_inconsistent_with_current_system";
// The refusal for a malformed transition entry or an entry set that no edge matches; an
// out-of-range process index has its own message.
const char invalidEdge[] = "Invalid edge!!!";

// The white-space separated numbers of an argument block. A token that is not a
// number is refused as the symbolic reader refuses it; the end of the block is
// refused with the message of the part being read.
class NumberReader {
public:
    explicit NumberReader(std::istream& in) : in(in) {}

    // Reads one token and requires strtod to consume all of it: "12abc" stops at 'a' and is
    // refused. A failed read at the end of the block throws endMessage instead.
    double real(const char* endMessage)
    {
        std::string token;
        if (!(in >> token))
            throw ProtocolError("%s", endMessage);
        const char* text = token.c_str();
        char* end = nullptr;
        // strtod also accepts forms such as "inf" and "nan", so callers that need a finite value
        // screen for it themselves.
        const double value = std::strtod(text, &end);
        if (end == text || *end != '\0')
            throw ProtocolError("Bad integer value");
        return value;
    }

    // A number that is not a whole number in [min, max] is refused with badValue.
    int64_t whole(const char* endMessage, int64_t min, int64_t max, const char* badValue)
    {
        const double value = real(endMessage);
        // The negated range test also refuses NaN, whose comparisons are all false, and trunc
        // refuses fractions: 3.0 passes as 3, 3.5 is refused.
        if (!(value >= static_cast<double>(min) && value <= static_cast<double>(max)) || std::trunc(value) != value)
            throw ProtocolError("%s", badValue);
        // Exact, since the value is whole and every range passed here lies within ±2^53.
        return static_cast<int64_t>(value);
    }

private:
    std::istream& in;
};

// Counts are compared, never used to size anything; 2^53 is beyond every count a
// model can have.
constexpr int64_t largestCount = int64_t(1) << 53;

// One (template edge, select values) pair of a transition entry. Ordering by edge, then the select
// vectors lexicographically, lets sorted lists be compared as multisets.
struct ReferenceEntry {
    int64_t edge;
    std::vector<int32_t> selects;

    bool operator<(const ReferenceEntry& other) const
    {
        if (edge != other.edge)
            return edge < other.edge;
        return selects < other.selects;
    }
    bool operator==(const ReferenceEntry& other) const = default;
};

// All entries the request gave for one process, in reading order.
struct ProcessEntries {
    uint64_t process;
    std::vector<ReferenceEntry> entries;
};

// Takes given by value because it sorts it. Entries [(2,{1}), (1,{})] match references [(1,{}),
// (2,{1})], but a duplicated entry needs a duplicated reference.
bool referencesMatch(const Edge& edge, std::vector<ReferenceEntry> given)
{
    std::vector<ReferenceEntry> own;
    for (const Edge::Reference& reference : edge.references)
        own.push_back({reference.templateEdge, reference.selects});
    // Lists of unequal size can never be equal, so sorting is skipped.
    if (own.size() != given.size())
        return false;
    std::sort(own.begin(), own.end());
    std::sort(given.begin(), given.end());
    return own == given;
}

// The signed range is reinterpreted as unsigned positions, both for the document lookup and for
// the record itself.
Mavo::diag_entry_t diagnosticAt(const Mavo::TimedAutomataSystem& document, int32_t start, int32_t end,
                                std::string message, std::string context)
{
    const auto startPos = static_cast<uint32_t>(start);
    const auto endPos = static_cast<uint32_t>(end);
    return makeDiagnostic(document.positionEntryOf(startPos), document.positionEntryOf(endPos), startPos, endPos,
                          std::move(message), std::move(context));
}

// "error", the record, then the end marker "\n.\n", flushed so the reply is complete on the
// stream.
void writeErrorRecord(std::ostream& out, const Mavo::diag_entry_t& record)
{
    out << "error\n";
    writeDiagnostic(out, record, nullptr);
    out << "\n.\n";
    out.flush();
}

// The state line, written whole or not at all.
std::string stateLine(const std::ostream& out, const ConcreteState& state)
{
    // Built in a separate buffer at the reply stream's precision, so a Bug thrown while writing
    // leaves nothing half-written on out.
    std::ostringstream line;
    line.precision(out.precision());
    writeConcreteState(line, state);
    return line.str();
}

// The number of clock values the front end sends: "#tau" is never among them.
uint64_t clientClockCount(const ConcreteState& state)
{
    // One value fewer when a tau clock exists and there is any clock: 4 valuation entries give 3.
    const uint64_t count = state.getValuation().count();
    return SymbolicState::tauClock != -1 && count > 0 ? count - 1 : count;
}

// Names starting with '#' are kept off the wire; an empty name counts as visible.
bool clientVisible(const Variable& variable)
{
    const std::string name = variable.getName();
    return name.empty() || name[0] != '#';
}

// Stores a value sent for an integer or meta variable: truncated toward zero, and
// not at all when it is no 32-bit value or outside the variable's range.
void storeValue(Variable& variable, ConcreteState& state, double value)
{
    // A value that fails the test is skipped without refusing the request, so the variable keeps
    // whatever value the state already holds.
    if (truncatesIntoInt32(value))
        variable.setValue(&state, truncatedInt32(value));
}

// Fields 1 to 7 of the argument block.
void readState(NumberReader& numbers, System& system, ConcreteState& state)
{
    // The first field is read and ignored.
    numbers.real(inconsistentState);
    const uint64_t processes = system.staticProcessCount();
    // Field 2 must equal the static process count exactly. Each of the following fields is one
    // location index, which must lie within that process's locations.
    if (numbers.whole(inconsistentState, 0, largestCount, inconsistentState) != static_cast<int64_t>(processes))
        throw ProtocolError("%s", inconsistentState);
    for (uint64_t p = 0; p < processes; ++p) {
        const Process& process = *system.processes[p];
        const int64_t location = numbers.whole(inconsistentState, INT32_MIN, INT32_MAX, inconsistentState);
        if (location < 0 || static_cast<uint64_t>(location) >= process.locations.size())
            throw ProtocolError("%s", inconsistentState);
        state.setLocation(static_cast<uint32_t>(p), process.locations[static_cast<std::size_t>(location)]);
    }

    // Only visible meta variables count, in the System's order, which is also the order
    // writeConcreteState writes them in.
    std::vector<Variable*> metas;
    for (const uint64_t g : system.metaVariables) {
        Variable* variable = system.variableAt(g);
        if (variable != nullptr && clientVisible(*variable))
            metas.push_back(variable);
    }
    const uint64_t clocks = clientClockCount(state);
    // Field 4 counts the values that follow: ints, then visible metas, then clocks. For example, 2
    // ints, 1 meta and 3 clocks require 6.
    const uint64_t values = system.intVariables.size() + metas.size() + clocks;
    if (numbers.whole(inconsistentState, 0, largestCount, inconsistentState) != static_cast<int64_t>(values))
        throw ProtocolError("%s", inconsistentState);
    for (const uint64_t g : system.intVariables)
        storeValue(*system.variableAt(g), state, numbers.real(inconsistentState));
    for (Variable* meta : metas)
        storeValue(*meta, state, numbers.real(inconsistentState));
    ClockValuation& valuation = state.getValuation();
    // Clock values fill the valuation from index 0; infinities and NaN are refused.
    for (uint64_t k = 0; k < clocks; ++k) {
        const double value = numbers.real(inconsistentState);
        if (!std::isfinite(value))
            throw ProtocolError("%s", inconsistentState);
        valuation[k] = value;
    }
}

// Checks the guards of every edge on the state as it was given, so that a receiver's
// guard does not see the sender already moved; the failing guard's record, if any.
std::optional<Mavo::diag_entry_t> refusedGuard(const Mavo::TimedAutomataSystem& document, ConcreteState& state,
                                               Edge* const* transition)
{
    // The null pointer ends the transition, and the first edge with a failing guard ends the
    // search.
    for (Edge* const* edge = transition; *edge != nullptr; ++edge) {
        const ExpressionRef* failed = nullptr;
        // The clock guard is tested before the integer guard. The reported expression is the
        // failing guard, or the other guard when that one is empty; when both are empty, the range
        // stays unpositioned.
        if (!(*edge)->checkGuard(&state))
            failed = (*edge)->guard ? &(*edge)->guard : &(*edge)->integerGuard;
        else if (!(*edge)->checkIntegerGuard(&state))
            failed = (*edge)->integerGuard ? &(*edge)->integerGuard : &(*edge)->guard;
        if (failed == nullptr)
            continue;
        Mavo::source_range_t range = Mavo::source_range_t::unpositioned();
        if (*failed)
            range = (*failed)->range;
        return diagnosticAt(document, range.start, range.end, "$State_does_not_satisfy_guards_of_transition", "text");
    }
    return std::nullopt;
}

} // namespace

// Entries are grouped by process in first-appearance order. Each group takes the first edge of
// that process, in getEdges order, whose full reference set matches. For example, entries
// (0,3,{}), (1,5,{2}), (0,4,{}) give group 0 with edges 3 and 4 and group 1 with edge 5.
Edge* const* readConcreteTransition(std::istream& in, System& system)
{
    NumberReader numbers(in);
    const uint64_t processCount = system.staticProcessCount();
    // Only the entry count bounds the loop; the vectors grow entry by entry as numbers actually
    // arrive.
    const int64_t count = numbers.whole(invalidEdge, 0, largestCount, invalidEdge);
    std::vector<ProcessEntries> groups;
    for (int64_t n = 0; n < count; ++n) {
        const int64_t process = numbers.whole(invalidEdge, 0, largestCount, "Invalid process number");
        // Only indices below the static process count are accepted.
        if (static_cast<uint64_t>(process) >= processCount)
            throw ProtocolError("Invalid process number");
        ReferenceEntry entry{numbers.whole(invalidEdge, 0, largestCount, invalidEdge), {}};
        const int64_t selects = numbers.whole(invalidEdge, 0, largestCount, invalidEdge);
        for (int64_t s = 0; s < selects; ++s)
            entry.selects.push_back(static_cast<int32_t>(numbers.whole(invalidEdge, INT32_MIN, INT32_MAX, invalidEdge)));
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const ProcessEntries& g) { return g.process == static_cast<uint64_t>(process); });
        if (group == groups.end())
            group = groups.insert(groups.end(), ProcessEntries{static_cast<uint64_t>(process), {}});
        group->entries.push_back(std::move(entry));
    }

    std::vector<Edge*> edges;
    for (const ProcessEntries& group : groups) {
        Edge* chosen = nullptr;
        for (const EdgeRef& edge : system.processes[group.process]->getEdges()) {
            if (referencesMatch(*edge, group.entries)) {
                chosen = edge.get();
                break;
            }
        }
        if (chosen == nullptr)
            throw ProtocolError("%s", invalidEdge);
        edges.push_back(chosen);
    }
    // Null-terminated, which is the form every loop over a transition in this code expects.
    edges.push_back(nullptr);
    return EdgeVector::intern(edges.data());
}

// Only switches the System into concrete mode for later queries and acknowledges.
void concreteModelCheck(std::ostream& out, ModelChecker& checker)
{
    setConcreteMode(*checker.getSystem(), true);
    out << "ok\n.\n";
}

void concreteGetInitial(std::ostream& out, ModelChecker& checker, const Mavo::TimedAutomataSystem& document)
{
    // Written before the work, so both outcomes follow it: a second "ok" with the state line, or
    // an error record when an expression cannot be evaluated.
    out << "ok\n";
    System& system = *checker.getSystem();
    try {
        setConcreteMode(system, true);
        const std::unique_ptr<ConcreteState> initial(system.createInitialConcreteState());
        const std::string line = stateLine(out, *initial);
        out << "ok\n" << line << "\n.\n";
    } catch (const CannotEvaluateExpression& e) {
        writeErrorRecord(out,
                         diagnosticAt(document, e.start, e.end, "$The_initial_state_with_invalid_invariant", e.text));
    }
}

// Everything that can refuse the input runs before the first "ok": the state fields, the given
// state's invariants and the transition. A ProtocolError from any of them leaves out untouched.
void concreteGetSuccessor(std::istream& arguments, std::ostream& out, ModelChecker& checker,
                          const Mavo::TimedAutomataSystem& document)
{
    System& system = *checker.getSystem();
    setConcreteMode(system, true);
    auto successor = std::make_unique<ConcreteState>(&system);
    NumberReader numbers(arguments);
    readState(numbers, system, *successor);
    if (!system.checkInvariants(successor.get(), nullptr, nullptr))
        throw ProtocolError("$State_violates_invariant");
    Edge* const* transition = readConcreteTransition(arguments, system);

    out << "ok\n";
    try {
        // Guards are checked before any location moves.
        if (const auto refusal = refusedGuard(document, *successor, transition)) {
            writeErrorRecord(out, *refusal);
            return;
        }
        // Locations move to their targets first and updates run afterwards; only then are the
        // target invariants checked.
        for (Edge* const* edge = transition; *edge != nullptr; ++edge)
            successor->setLocation(static_cast<uint32_t>((*edge)->process->index), (*edge)->target);
        system.executeUpdates(successor.get(), transition);
        // checkInvariants reports through failing the index used below to find the location whose
        // invariant is named in the error.
        uint64_t failing = 0;
        if (!system.checkInvariants(successor.get(), nullptr, &failing)) {
            const Location& location = *successor->getLocation(static_cast<uint32_t>(failing));
            Mavo::source_range_t range = Mavo::source_range_t::unpositioned();
            if (location.invariant)
                range = location.invariant->range;
            writeErrorRecord(out, diagnosticAt(document, range.start, range.end, "$State_violates_invariant",
                                               location.invariantText));
            return;
        }

        // The state line is written whole; only then is the symbolic copy checked.
        const std::string line = stateLine(out, *successor);
        out << "ok\n" << line;

        // When the symbolic copy's invariants leave no valuation, or its zone misses the concrete
        // clock values, the step is refused even though the state line is already on out.
        auto symbolic = std::make_unique<CCSymbolicState>(*successor);
        if (!system.checkInvariants(symbolic.get(), nullptr, nullptr) ||
            !symbolic->zone.containsPoint(successor->getValuation().values(), symbolic->zone.dimension()))
            throw ProtocolError("Concrete simulator: Stepping through this model or inspecting traces of queries is "
                                "not yet supported.");
        out << "ok\n";
        // Ownership of the symbolic copy passes to writeConcreteTransitions.
        writeConcreteTransitions(out, *successor, symbolic.release(), checker.getFilterConfiguration());
        writeGanttBars(out, *successor);
    } catch (const CannotEvaluateExpression& e) {
        // Begins on a fresh line, since the state line or transition output may already be on out.
        out << "\nerror\n";
        writeDiagnostic(out, diagnosticAt(document, e.start, e.end, e.what(), e.text), nullptr);
        out << "\n.\n";
        out.flush();
    }
}
