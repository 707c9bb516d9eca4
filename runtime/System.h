#pragma once
// The root of the runtime model of one compiled model: the variable registry with its
// global indices, the clock numbering and the state-vector slots, the processes, the
// system-wide update expressions and the flags that the compilation records.
//
// Numbering. A static variable's global index is its position in `variables`. A
// dynamic variable's is dynamicIndexBase plus its position in `dynamicVariables`: byte
// code holds these indices for good, so the static list may grow (property
// compilations, "#time" removed and added again) without re-addressing any dynamic
// variable. Look a global index up with variableAt.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Object.h"
#include "runtime/Expression.h"
#include "runtime/LocationTable.h"
#include "runtime/ModelVisitor.h"
#include "runtime/SymbolicStatePool.h"

namespace Mavo {
struct template_rec_t;
}

class Variable;
class StateVariable;
class StateMetaVariable;
class StateBitVariable;
class SystemMetaVariable;
class SystemMetaFPVariable;
class FPVariable;
class ConstantVariable;
class ConstantFPVariable;
class ClockVariable;
class LocationVariable;
class Location;
class Process;
class PublicState;
class SymbolicState;
class ConcreteState;
class Edge;

namespace dbm {
class fed_t;
}

class System : public base::Object, public ModelElement {
public:
    // Global index of the first dynamic variable; above every index a static variable
    // can get.
    static constexpr uint64_t dynamicIndexBase = uint64_t(1) << 30;

    struct GanttChart {
        std::string name;
        int32_t number;  // position among all chart instances
        std::vector<std::pair<ExpressionRef, ExpressionRef>> rows;  // (predicate, mapping)
    };

    System();
    ~System() override;
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Each static process accepts the visitor, then the System is visited.
    void accept(ModelVisitor& visitor) override;

    // The registry. Every variable created stays owned by the System; the dynamic flag
    // registers it for a dynamic template.
    ClockVariable* addClock(const std::string& name, double value, bool dynamic);
    StateVariable* addStateVariable(const std::string& name, int32_t min, int32_t max, int32_t initial,
                                    bool dynamic);
    StateMetaVariable* addMetaVariable(const std::string& name, int32_t min, int32_t max, int32_t initial);
    FPVariable* addFPVariable(const std::string& name, double initial, bool dynamic);
    SystemMetaVariable* addSystemMetaVariable(const std::string& name, int32_t min, int32_t max,
                                              int32_t initial, bool dynamic);
    SystemMetaFPVariable* addSystemMetaFPVariable(const std::string& name, double initial, bool dynamic);
    ConstantVariable* addConstant(int32_t value, bool dynamic);
    ConstantFPVariable* addFPConstant(double value, bool dynamic);
    LocationVariable* addLocationVariable(uint32_t process, Location* location, bool dynamic);
    // A boolean array packed 32 elements to an integer slot; one variable per element,
    // named "base[n]" from firstElement on.
    std::vector<StateBitVariable*> addStateBits(const std::string& baseName, int32_t firstElement,
                                                const std::vector<bool>& initialValues, bool dynamic);
    // A boolean array of system meta variables, one per element, unpacked.
    std::vector<SystemMetaVariable*> addSystemMetaBits(const std::string& baseName, int32_t firstElement,
                                                       const std::vector<bool>& initialValues);
    // Takes ownership, gives the global index and returns it.
    uint64_t registerVariable(Variable* variable, bool dynamic);
    // Cuts the list holding index g back so that g and every later variable of that
    // list go; the index lists are left alone.
    void removeVariable(uint64_t g);
    // A declaration that gets no runtime variable.
    Variable* ignoreDeclaration() { return nullptr; }

    // The variable of a global index; null when no variable has it.
    Variable* variableAt(uint64_t g) const;
    // The global index the next dynamic registration gets.
    uint64_t nextDynamicIndex() const { return dynamicIndexBase + dynamicVariables.size(); }

    // Processes get the next process index and a constant holding it, which is returned.
    ConstantVariable* addProcess(Process* process, bool dynamic);
    Process* findProcess(const std::string& name) const;
    uint64_t staticProcessCount() const { return processes.size(); }
    uint64_t dynamicProcessCount() const { return dynamicProcesses.size(); }
    // Refuses more than 16777216 locations.
    void reserveLocations(uint64_t count);

    // The expressions run before and after the updates of every transition; a second
    // one added runs after the first.
    void addBeforeUpdate(const ExpressionRef& expression);
    void addAfterUpdate(const ExpressionRef& expression);

    // Special clocks and meta variables. "#time" and "#tau" are the last static clock
    // and the last static variable while they exist.
    ClockVariable* addTime();
    void removeTime();
    bool hasTime() const { return timeClock != -1; }
    void removeTau(uint32_t clock);
    // Adds "#depth", counted up by every transition, unless it exists.
    void addDepthVariable();
    void addDistVariable();

    // The first static variable of that exact name; null when none.
    Variable* findVariable(const std::string& name) const;
    ClockVariable* clockVariable(uint32_t clock) const;
    // The clock indices of those global indices that name clocks.
    std::set<uint32_t> clockIndicesOf(const std::set<uint32_t>& globalIndices) const;
    uint64_t clockCount() const { return clocks.size(); }

    // Destroys the pooled states: their zones have a stale dimension once the clock
    // count changes.
    void clearStatePool();

    bool modestUpdates = false;
    // The integer values from before the transition under the modest semantics; a
    // vector, since the update's reads see it through the state interface.
    std::vector<int32_t> modestBuffer;

    // Operations on states. A symbolic state comes from the pool (or is made when the
    // pool is empty) with whatever its previous use left in it.
    SymbolicState* newSymbolicState();
    // Locations, values and invariants of the start; the caller owns the state.
    SymbolicState* createInitialState();
    ConcreteState* createInitialConcreteState();
    // mask: one byte per static process, nonzero tests it; null tests all. failing
    // receives the index of the first process whose invariant is false.
    bool checkInvariants(PublicState* state, const uint8_t* mask, uint64_t* failing);
    // Before-update, the updates of the edges (null-terminated) in order, after-update.
    void executeUpdates(PublicState* state, Edge* const* edges);
    // Steps the zone back over the transition: the valuations of the source from which
    // it leads into the zone.
    void predecessorZone(SymbolicState* source, Edge* const* edges, dbm::fed_t& zone, Expression* extra);
    // sets: 2w words, w = (static clocks + 31) / 32; the stopped clocks, then the
    // clocks given a rate. True when some clock is stopped.
    bool getClockRates(PublicState* state, uint32_t* sets);
    void analyseProcesses();
    void checkHybridClocks();
    SymbolicStatePool freeStates;

    std::vector<Process*> processes;
    std::vector<Process*> dynamicProcesses;
    std::vector<base::ObjectRef<Variable>> variables;
    std::vector<base::ObjectRef<Variable>> dynamicVariables;

    // Global indices, in creation order.
    std::vector<uint64_t> intVariables;
    std::vector<uint64_t> dynamicIntVariables;
    std::vector<uint64_t> metaVariables;
    std::vector<uint64_t> stateVariables;  // every static variable with a state slot
    std::vector<uint64_t> dynamicStateVariables;
    std::vector<uint64_t> dynamicFPVariables;
    std::vector<uint64_t> fpVariables;
    std::vector<uint64_t> clocks;  // position = clock index
    std::vector<uint64_t> dynamicClocks;

    int32_t timeClock = -1;  // clock index of "#time", -1 when absent

    // Slots of the state vectors.
    uint64_t intCount = 0;
    uint64_t dynamicIntCount = 0;
    uint64_t metaCount = 0;
    uint64_t fpCount = 0;
    uint64_t dynamicFPCount = 0;

    bool usesPriorities = false;
    bool hasClocks = false;
    int32_t syncKind = 0;  // 0 none, 1 input/output, 2 CSP
    bool hasClockRates = false;
    bool urgentClockGuards = false;
    bool hasClockCopies = false;
    bool broadcastClockGuards = false;
    bool stopWatchUsed = false;
    bool priorityLevels = false;
    bool propertyUsesFloat = false;
    bool floatInvariants = false;
    // Random runs sample every delay anew instead of keeping a process's proposal.
    // Nothing in the compiler sets it.
    bool resample = false;
    bool floatGuards = false;
    bool usesFloat = false;
    // When false, a clock rate other than 0 or 1 is an evaluation error.
    bool generalRates = true;
    // While set, dynamic instances may be spawned on symbolic states.
    bool spawnPermitted = true;
    // The values a simulation query observes read clocks.
    bool observedValuesDependOnClocks = false;

    std::vector<uint32_t> channelPriorities;  // (n+1) x (n+1) bit matrix
    ExpressionRef beforeUpdate;
    ExpressionRef afterUpdate;
    std::vector<std::pair<ExpressionRef, ExpressionRef>> progressMeasures;  // (guard, measure)
    std::vector<GanttChart> ganttCharts;
    std::vector<Mavo::template_rec_t*> dynamicTemplates;  // by dynamic-template number

    // Channel priorities: M[a][b] set when channel a (0: the default level) has a higher
    // priority than channel b. Filled and closed once by the compilation.
    void addChannelPriority(const std::vector<int32_t>& higher, const std::vector<int32_t>& lower);
    // named: one entry per matrix index, set for the channels named in a priority
    // declaration (entry 0: the default level was named).
    void setDefaultChannelPriority(const std::vector<bool>& named);
    // Transitive closure and levels; false, with the message, when inconsistent.
    bool closeChannelPriorities(std::string& message);

    // Run statistics of the locations and the static processes' edges.
    void clearStatistics();
    void printStatistics(std::ostream& out) const;

    // The state text; a mask holds one byte per static process, nonzero selects.
    void printLocations(PublicState& state, std::ostream& out, const uint8_t* mask) const;
    void printVariables(PublicState& state, std::ostream& out) const;
    void printState(PublicState& state, std::ostream& out, const uint8_t* mask) const;
    void printAllVariables(std::ostream& out) const;
    // The process of a process index: static ones first, then dynamic; null when none.
    Process* processAt(uint64_t index) const;

    LocationTable locations;
    // Holds a reference to every process in the two process lists.
    std::vector<base::ObjectRef<base::Object>> processReferences;

private:
    Variable* registered(Variable* variable, bool dynamic);
    // A dynamic variable's indices are computed only once "#time" exists.
    void ensureTimeFor(bool dynamic);
};
