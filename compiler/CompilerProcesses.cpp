// Processes: the instances of a system-line entry, expanded over its open parameters,
// the process objects of dynamic templates and the spawning of their instances.

#include <algorithm>

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "compiler/Compiler.h"
#include "compiler/CompilerSwitches.h"
#include "compiler/Program.h"
#include "model/Instance.h"
#include "model/Template.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/PublicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

using namespace Mavo;

namespace {

// Appends the bound parameter values in parentheses, printed as unsigned 32-bit numbers. For
// example, P with {0,2} gives P(0,2), and no values leave the name as it is.
std::string processName(const std::string& name, const std::vector<int32_t>& values)
{
    if (values.empty()) {
        return name;
    }
    std::string result = name + "(";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            result += ",";
        }
        result += std::to_string(static_cast<uint32_t>(values[i]));
    }
    return result + ")";
}

std::vector<int32_t> selectValuesOf(const edge_rec_t& edge)
{
    return {edge.selectValues.begin(), edge.selectValues.end()};
}

} // namespace

// Compiles the instances of one system entry. For a static entry that still has open parameters,
// the parameter's range is walked and each value is pushed onto bound before recursing, so a range
// 0..2 yields calls with {0}, {1} and {2}. That level returns a null reference. Once every
// parameter is bound, or for a dynamic entry, one process is built. In both cases entry->size ends
// as the number of variables added under the entry.
ProcessRef Compiler::compileProcesses(const std::string& name, Symbol* entry, std::vector<int32_t>& bound,
                                      bool dynamic)
{
    // The entry's variables start at the next free index.
    entry->setAbsoluteOffset(static_cast<uint32_t>(nextVariableIndex(dynamic)));
    auto* instance = static_cast<instance_rec_t*>(entry->record);
    if (instance == nullptr) {
        throw Bug("Process without instance record");
    }
    if (!dynamic && bound.size() < instance->unboundCount) {
        const type_t parameter = instance->parameters.symbolAt(static_cast<uint32_t>(bound.size())).type();
        // An empty parameter range is a compile error, not zero instances.
        if (entry->arrayLower > entry->arrayUpper) {
            const source_range_t r = parameter.sourceRange();
            throw CompileError("$Upper_bound_must_be_larger_than_lower_bound", r.start, r.end);
        }
        scalarsetInfo.enterScope(parameter);
        for (int64_t x = entry->arrayLower; x <= entry->arrayUpper; ++x) {
            bound.push_back(static_cast<int32_t>(x));
            scalarsetInfo.pushElement(x);
            compileProcesses(name, entry->firstChild.get(), bound, false);
            scalarsetInfo.popElement();
            bound.pop_back();
        }
        scalarsetInfo.leaveScope();
        dynamicProcess = nullptr;
        entry->size = static_cast<uint32_t>(system->variables.size() - entry->absoluteOffset());
        return ProcessRef();
    }

    enterScope(entry);
    const std::string fullName = processName(name, bound);
    template_rec_t* templateRecord = instance->templateRecord;
    if (templateRecord == nullptr) {
        throw Bug("Process without template");
    }
    // The process gets one location slot per template location, filled in as the locations
    // compile.
    ProcessRef process(new Process(static_cast<uint32_t>(templateRecord->locations.size()), fullName));
    process->templateName = templateRecord->symbol.isNull() ? std::string() : templateRecord->symbol.name();
    // While a dynamic process compiles, dynamicProcess points at it. It is cleared before return.
    if (dynamic) {
        process->dynamicTemplate = templateRecord->dynamicIndex;
        dynamicProcess = process.get();
    }
    system->addProcess(process.get(), dynamic);
    process->priority = dynamic ? -1 : document->processPriorityOf(name);

    // Each bound value becomes a constant binding of its parameter symbol, so declarations and
    // edges compiled below see it as a number.
    for (size_t i = 0; i < bound.size(); ++i) {
        Symbol* parameter = entry->lookup(instance->parameters.symbolAt(static_cast<uint32_t>(i)));
        if (parameter == nullptr) {
            throw Bug("Parameter without entry");
        }
        parameter->binding = expression_t::makeInt(bound[i], source_range_t::unpositioned());
        parameter->hasBinding = 1;
    }

    std::vector<std::pair<std::string, std::string>> parameterTexts;
    const std::string prefix = fullName + ".";
    // Children are laid out, initialised and declared in sibling order. Parameters also record
    // their bound text next to their name.
    for (Symbol* child = entry->firstChild.get(); child; child = child->nextSibling.get()) {
        layoutSymbol(child);
        if (child->isParameter) {
            parameterTexts.emplace_back(child->binding.text(false), child->name);
        }
        collectInitialValues(child, dynamic);
        compileDeclaration(process.get(), prefix, child, dynamic);
    }
    process->parameterTexts = std::move(parameterTexts);

    std::vector<EdgeRef> edges;
    for (const edge_rec_t& edge : templateRecord->edges) {
        if (edge.sourceBranchpoint != nullptr) {
            continue; // made together with the edges into its branchpoint
        }
        // expandSelect yields one record per select combination.
        const std::vector<edge_rec_t> into = expandSelect(edge);
        // A plain edge gives one runtime edge per combination, in branch group 0.
        if (edge.targetBranchpoint == nullptr) {
            for (const edge_rec_t& y : into) {
                EdgeRef compiled = compileEdge(*process, y);
                compiled->addReference(y.number, selectValuesOf(y));
                compiled->branchGroup = 0;
                edges.push_back(compiled);
            }
            continue;
        }
        // An edge into a branchpoint is paired with each edge leaving that branchpoint, every
        // combination of one with every combination of the other. For example, 2 incoming and 3
        // leaving give 6 edges. Each edge references both edge numbers and falls in group
        // number+1, for example group 5 for edge 4.
        for (const edge_rec_t& out : templateRecord->edges) {
            if (out.sourceBranchpoint != edge.targetBranchpoint) {
                continue;
            }
            const std::vector<edge_rec_t> leaving = expandSelect(out);
            for (const edge_rec_t& y : into) {
                for (const edge_rec_t& w : leaving) {
                    EdgeRef compiled = compileBranchEdge(*process, y, w);
                    compiled->addReference(y.number, selectValuesOf(y));
                    compiled->addReference(w.number, selectValuesOf(w));
                    compiled->branchGroup = edge.number + 1;
                    edges.push_back(compiled);
                }
            }
        }
    }
    process->setEdges(edges);

    // An initial location without a location record leaves initialLocation unset.
    const identifier_t initial = templateRecord->initial;
    if (!initial.isNull()) {
        const auto* location = static_cast<const location_rec_t*>(initial.userData());
        if (location != nullptr) {
            process->initialLocation = process->locations.at(static_cast<size_t>(location->number));
        }
        if (compilerSwitches().compileOnly) {
            Symbol* found = currentSymbol->lookup(initial);
            compileOnlyRecords().addInitialLocation(found ? static_cast<int32_t>(found->absoluteOffset()) : -1);
        }
    }
    // Scope returns to the parent before the size is taken.
    enterScope(entry->parent);
    scalarsetInfo.addLocation(static_cast<int32_t>(system->processes.size()) - 1);
    dynamicProcess = nullptr;
    entry->size = static_cast<uint32_t>(nextVariableIndex(dynamic) - entry->absoluteOffset());
    return process;
}

// Compiles a fresh process object for a dynamic template with the given arguments. The Reset guard
// clears the dynamic flags and returns to the scope that was current at entry, on every exit
// including exceptions. Local bounds are computed only once the process is complete.
ProcessRef Compiler::compileDynamicProcess(template_rec_t& templateRecord, const std::vector<int32_t>& arguments)
{
    compilingDynamicTemplate = true;
    struct Reset {
        Compiler& compiler;
        Symbol* scope;
        ~Reset()
        {
            compiler.compilingDynamicTemplate = false;
            compiler.dynamicProcess = nullptr;
            compiler.enterScope(scope);
        }
    } reset{*this, currentSymbol};
    Symbol* entry = rootSymbol->addTemplate(&templateRecord);
    enterScope(entry);
    std::vector<int32_t> bound = arguments;
    const std::string name = templateRecord.symbol.isNull() ? std::string() : templateRecord.symbol.name();
    ProcessRef process = compileProcesses(name, entry, bound, true);
    process->symbolEntry = entry;
    enterScope(entry->parent);
    process->computeLocalBounds(*system, false, true);
    return process;
}

// Starts an instance of a dynamic template in a state. Idle process objects are reused first: if
// activeCount is below the number of objects made, the next one is activated. Otherwise a new
// object is compiled, its values and clocks are added, and a location slot is allocated. Either
// way its variables are initialised, its dynamic expressions are compiled, and it enters its
// initial location.
void Compiler::spawnDynamicInstance(int32_t templateNumber, const std::vector<int32_t>& arguments, PublicState* state,
                                    uint64_t range)
{
    // Without a state (a constant evaluation) there is nothing to spawn into.
    ConcreteState* concrete = state != nullptr ? state->getConcreteState() : nullptr;
    if (concrete == nullptr) {
        throw CannotEvaluateExpression("Can not get concrete or process state for SMC", rangeStart(range),
                                       rangeEnd(range), -1);
    }
    if (templateNumber < 0 || static_cast<size_t>(templateNumber) >= system->dynamicTemplates.size()) {
        throw Bug("No such dynamic template");
    }
    template_rec_t* templateRecord = system->dynamicTemplates[static_cast<size_t>(templateNumber)];
    // Slots for all dynamic processes must exist before the instance records are read.
    concrete->ensureProcessSlots(static_cast<uint32_t>(system->dynamicProcesses.size()));
    std::vector<DynamicTemplateRecord>* records = concrete->getInstances();
    if (records == nullptr) {
        throw CannotEvaluateExpression("Can not get concrete or process state for SMC", rangeStart(range),
                                       rangeEnd(range), -1);
    }
    DynamicTemplateRecord& record = records->at(static_cast<size_t>(templateRecord->dynamicIndex));

    Process* process = nullptr;
    if (record.activeCount < record.processes.size()) {
        // A reused object is not recompiled here; only its number, slot and value room are
        // renewed.
        process = record.processes[record.activeCount].get();
        process->instanceNumber = static_cast<int32_t>(record.activeCount);
        record.slots.push_back(process->index);
        ++record.activeCount;
        growValueVectors(*concrete, *process);
    } else {
        ProcessRef made = compileDynamicProcess(*templateRecord, arguments);
        process = made.get();
        growValueVectors(*concrete, *process);
        growValuation(*concrete, *process);
        process->instanceNumber = static_cast<int32_t>(record.processes.size());
        record.processes.push_back(made);
        record.slots.push_back(process->index);
        ++record.activeCount;
        // The location vector grows by one for the new object; a failure here is a Bug.
        if (!concrete->addProcessSlots(1)) {
            throw Bug("Failed to allocate space for extended location vector");
        }
    }
    initialiseProcessVariables(*state, *process, arguments);
    compileDynamicExpressions(*process, templateRecord->dynamicEvaluations);
    concrete->setLocation(static_cast<uint32_t>(process->index), process->initialLocation);
}

// Sizes the state's int and double vectors to hold every variable of the process. A state variable
// needs index+1 ints, a bit variable needs word+1 ints, and a floating-point variable needs
// index+1 doubles. The vectors only grow and are zero-filled; for example, index 7 needs at least
// 8 ints.
void Compiler::growValueVectors(ConcreteState& state, const Process& process)
{
    // Every slot of every live instance must exist, also when idle objects made earlier
    // sit below this one in the vectors.
    uint64_t ints = 0;
    auto note = [&ints](const Variable* variable) {
        if (const auto* plain = dynamic_cast<const StateVariable*>(variable)) {
            ints = std::max(ints, plain->index + 1);
        } else if (const auto* bit = dynamic_cast<const StateBitVariable*>(variable)) {
            ints = std::max(ints, bit->word + 1);
        }
    };
    std::for_each(process.ownVariables.begin(), process.ownVariables.end(), note);
    std::for_each(process.parameterVariables.begin(), process.parameterVariables.end(), note);
    uint64_t doubles = 0;
    for (const Variable* variable : process.doubleVariables) {
        if (const auto* fp = dynamic_cast<const FPVariable*>(variable)) {
            doubles = std::max(doubles, fp->index + 1);
        }
    }
    std::vector<int32_t>& intValues = state.getIntValues();
    if (intValues.size() < ints) {
        intValues.resize(ints, 0);
    }
    std::vector<double>& fpValues = state.getFPValues();
    if (fpValues.size() < doubles) {
        fpValues.resize(doubles, 0.0);
    }
}

// Grows the clock valuation for the process's clocks to at least the current count plus their
// number, raised to the highest clock index + 1. With 4 values and clocks at 6 and 7, that gives
// max(6, 8) = 8. Old values are copied and the rest are set to 0.
void Compiler::growValuation(ConcreteState& state, const Process& process)
{
    // The new clocks are appended; a state made before other objects were compiled
    // lacks their clocks too, and this instance's clocks lie above them.
    ClockValuation& valuation = state.getValuation();
    uint64_t needed = valuation.count() + process.clockVariables.size();
    for (const ClockVariable* clock : process.clockVariables) {
        needed = std::max<uint64_t>(needed, static_cast<uint64_t>(clock->clock) + 1);
    }
    ClockValuation grown(valuation.clockCount(), static_cast<size_t>(needed) - valuation.clockCount());
    std::copy(valuation.values(), valuation.values() + valuation.count(), grown.values());
    for (size_t i = valuation.count(); i < grown.count(); ++i) {
        grown[i] = 0.0;
    }
    valuation = std::move(grown);
}
