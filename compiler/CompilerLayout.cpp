// The layout of one declared name: which runtime objects it becomes, their composed
// names, their initial values, and the offset and size its symbol-table entry gets.

#include <climits>

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "compiler/Compiler.h"
#include "compiler/Program.h"
#include "runtime/ChannelTable.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

using namespace Mavo;

namespace {

// Lays out one declared symbol at run time. compileDeclaration creates the system objects for it
// by type, recursing through records and arrays, and sets the symbol's offset and size from the
// variable index before and after. Initial values are consumed in order from two shared lists, so
// declarations must be compiled in the order those values were collected. In a dynamic process,
// the created variables are filed into the process's lists. Boolean arrays without a constant part
// are packed by compilePackedBooleans.
[[noreturn]] void throwAt(const std::string& message, source_range_t range)
{
    throw CompileError(message, range.start, range.end);
}

bool hasPrefix(const type_t& type, node_kind_t prefix)
{
    return type.isKind(prefix);
}

} // namespace

// Each call consumes one value. Running out throws Bug instead of reading past the list.
const Compiler::InitialValue<int32_t>& Compiler::nextIntInitial()
{
    if (intInitialCursor >= intInitialValues.size()) {
        throw Bug("Missing initial value");
    }
    return intInitialValues[intInitialCursor++];
}

const Compiler::InitialValue<double>& Compiler::nextDoubleInitial()
{
    if (doubleInitialCursor >= doubleInitialValues.size()) {
        throw Bug("Missing initial value");
    }
    return doubleInitialValues[doubleInitialCursor++];
}

// Returns true only for a static declaration (no process) that created state. That means clocks
// other than t(0), plain doubles, state ints and Booleans, packed Boolean arrays, or records and
// arrays holding any of these.
bool Compiler::compileDeclaration(Process* process, const std::string& prefix, Symbol* entry, bool dynamic)
{
    const std::string name = prefix + entry->name;
    const type_t type = entry->type;
    // The offset is taken before anything is created and the size from the index afterwards, so a
    // record or array entry spans all of its members.
    entry->setAbsoluteOffset(static_cast<uint32_t>(nextVariableIndex(dynamic)));
    const bool filing = process != nullptr && dynamic;
    // Variables of a dynamic process go to its lists so that a spawn can initialise them.
    auto fileByParameter = [&](Variable* variable) {
        if (filing) {
            (entry->isParameter ? process->parameterVariables : process->ownVariables).push_back(variable);
        }
    };
    bool flag = false;

    // A reference becomes a constant holding its initial integer value.
    if (entry->isReference) {
        fileByParameter(system->addConstant(nextIntInitial().value, dynamic));
    } else if (type.isKind(TYPE_CLOCK)) {
        const double value = nextDoubleInitial().value;
        ClockVariable* clock = system->addClock(name, value, dynamic);
        if (hasPrefix(type, TYPE_HYBRID)) {
            clock->hybrid = true;
        }
        // Any clock whose initial value is not zero sets floatGuards.
        if (value != 0.0) {
            system->floatGuards = true;
        }
        if (process != nullptr) {
            process->clockVariables.push_back(clock);
        }
        scalarsetInfo.addClock(static_cast<int32_t>(system->clocks.size()) - 1);
        flag = name != "t(0)";
    } else if (type.isKind(TYPE_CHANNEL)) {
        const int32_t number =
            ChannelTable::addChannel(hasPrefix(type, TYPE_URGENT), hasPrefix(type, TYPE_BROADCAST), name);
        // A channel becomes a constant holding its table number and is not filed into the
        // process's lists.
        system->addConstant(number, dynamic);
    } else if (type.isKind(TYPE_DOUBLE)) {
        const double value = nextDoubleInitial().value;
        Variable* variable = nullptr;
        if (hasPrefix(type, CONSTANT)) {
            variable = system->addFPConstant(value, dynamic);
        } else if (hasPrefix(type, TYPE_META)) {
            variable = system->addSystemMetaFPVariable(name, value, dynamic);
        } else {
            variable = system->addFPVariable(name, value, dynamic);
            flag = true;
        }
        if (filing) {
            process->doubleVariables.push_back(variable);
        }
    } else if (type.isKind(TYPE_INT) || type.isKind(TYPE_SCALAR)) {
        const InitialValue<int32_t> initial = nextIntInitial();
        int32_t lower = INT_MIN;
        int32_t upper = INT_MAX;
        const auto bounds = type.rangeBounds();
        // Unless both bounds are present, the range stays INT_MIN..INT_MAX and the initial value
        // goes unchecked. With int[0,5], an initial 7 raises the out-of-range error at the initial
        // value's source range.
        if (!bounds.first.isNull() && !bounds.second.isNull()) {
            lower = evaluateConstant(bounds.first);
            upper = evaluateConstant(bounds.second);
            if (lower > upper) {
                throwAt("$Upper_bound_must_be_larger_than_lower_bound", type.sourceRange());
            }
            if (initial.value < lower || initial.value > upper) {
                throwAt("$Initial_value_out_of_range", initial.range);
            }
        }
        if (hasPrefix(type, CONSTANT)) {
            fileByParameter(system->addConstant(initial.value, dynamic));
        } else if (hasPrefix(type, TYPE_META)) {
            Variable* variable = system->addSystemMetaVariable(name, lower, upper, initial.value, dynamic);
            variable->setValue(nullptr, initial.value);
            fileByParameter(variable);
        } else {
            Variable* variable = system->addStateVariable(name, lower, upper, initial.value, dynamic);
            scalarsetInfo.addVariable(type, variable);
            fileByParameter(variable);
            flag = true;
        }
    } else if (type.isKind(TYPE_BOOL)) {
        // A Boolean's initial value is normalised, so 3 is stored as 1.
        const int32_t value = nextIntInitial().value != 0 ? 1 : 0;
        if (hasPrefix(type, CONSTANT)) {
            fileByParameter(system->addConstant(value, dynamic));
        } else {
            Variable* variable = system->addStateVariable(name, 0, 1, value, dynamic);
            scalarsetInfo.addVariable(type, variable);
            fileByParameter(variable);
            flag = true;
        }
    } else if (type.isKind(TYPE_RECORD)) {
        for (Symbol* field = entry->firstChild.get(); field; field = field->nextSibling.get()) {
            // The recursive call comes first in the ||, so it still runs when flag is already
            // true.
            flag = compileDeclaration(process, name + ".", field, dynamic) || flag;
        }
    } else if (type.isKind(TYPE_ARRAY) && type.elementType().isKind(TYPE_BOOL) && !type.hasConstPart()) {
        flag = true;
        compilePackedBooleans(process, name, entry, dynamic);
    } else if (type.isKind(TYPE_ARRAY)) {
        const auto bounds = type.arrayIndexType().rangeBounds();
        const int32_t lower = evaluateConstant(bounds.first);
        const int32_t upper = evaluateConstant(bounds.second);
        if (lower > upper) {
            throwAt("$Upper_bound_must_be_larger_than_lower_bound", type.sourceRange());
        }
        scalarsetInfo.enterScope(type.arrayIndexType());
        // Each element is compiled from the single child symbol under the element's composed name,
        // with its index pushed into scalarsetInfo while it is compiled.
        for (int64_t i = lower; i <= upper; ++i) {
            scalarsetInfo.pushElement(i);
            flag = compileDeclaration(process, formatElementName(name, static_cast<int32_t>(i)),
                                      entry->firstChild.get(), dynamic) ||
                   flag;
            scalarsetInfo.popElement();
        }
        scalarsetInfo.leaveScope();
    } else if (type.isKind(TYPE_LOCATION)) {
        compileLocation(entry, dynamic, process);
    } else if (type.isKind(TYPE_FUNCTION)) {
        compileFunction(entry, dynamic);
    } else if (type.isKind(TYPE_COST)) {
        system->ignoreDeclaration();
    }

    entry->size = static_cast<uint32_t>(nextVariableIndex(dynamic) - entry->absoluteOffset());
    return process == nullptr && flag;
}

// Lays out a Boolean array, reading one initial value per element in index order: bool a[2..4]
// reads three values, for elements 2, 3 and 4. Meta arrays become meta bits, or separate meta
// variables when dynamic. Other arrays become state bits, each registered with scalarsetInfo under
// its own index.
void Compiler::compilePackedBooleans(Process* process, const std::string& name, Symbol* entry, bool dynamic)
{
    const type_t type = entry->type;
    const auto bounds = type.arrayIndexType().rangeBounds();
    const int32_t lower = evaluateConstant(bounds.first);
    const int32_t upper = evaluateConstant(bounds.second);
    if (lower > upper) {
        throwAt("$Upper_bound_must_be_larger_than_lower_bound", type.sourceRange());
    }
    std::vector<bool> bits;
    for (int64_t i = lower; i <= upper; ++i) {
        bits.push_back(nextIntInitial().value != 0);
    }
    const type_t element = type.elementType();
    std::vector<Variable*> created;
    if (element.isKind(TYPE_META) || type.isKind(TYPE_META)) {
        if (dynamic) {
            // Registered with the instance like the rest of it, so that the entry's
            // offset is the global index of its first element.
            for (size_t i = 0; i < bits.size(); ++i) {
                created.push_back(system->addSystemMetaVariable(
                    formatElementName(name, static_cast<int32_t>(lower + static_cast<int64_t>(i))), 0, 1,
                    bits[i] ? 1 : 0, true));
            }
        } else {
            for (SystemMetaVariable* variable : system->addSystemMetaBits(name, lower, bits)) {
                created.push_back(variable);
            }
        }
    } else {
        for (StateBitVariable* variable : system->addStateBits(name, lower, bits, dynamic)) {
            created.push_back(variable);
        }
        scalarsetInfo.enterScope(type.arrayIndexType());
        // Element i of created has the array index lower + i.
        for (size_t i = 0; i < created.size(); ++i) {
            scalarsetInfo.pushElement(lower + static_cast<int64_t>(i));
            scalarsetInfo.addVariable(element, created[i]);
            scalarsetInfo.popElement();
        }
        scalarsetInfo.leaveScope();
    }
    // Every created variable goes to ownVariables, whether or not the entry is a parameter.
    if (process != nullptr && dynamic) {
        process->ownVariables.insert(process->ownVariables.end(), created.begin(), created.end());
    }
}
