/*
 * Builds and holds one model document. Each declare operation first appends a record to a list and
 * then declares a symbol whose user data is that record. Templates get a child of the global scope
 * that holds their parameters. Instances bind a source's parameters to arguments and keep its
 * earlier bindings, and a process is a copy of an instance whose type depends on how many
 * parameters stay unbound. The file also keeps diagnostics, channel and process priorities and a
 * cached table of the dynamic templates.
 */
#include "model/TimedAutomataSystem.h"

#include "model/TypeException.h"

#include <boost/format.hpp>

namespace Mavo {

namespace {

[[noreturn]] void throwDuplicate(const std::string& name)
{
    throw TypeException(boost::format("$Duplicate_definition_of %1%") % name);
}

// A missing parameter scope reads as one without parameters.
scope_t parametersOrEmpty(const scope_t& parameters) { return parameters.isNull() ? scope_t::makeRoot() : parameters; }

} // namespace

TimedAutomataSystem::TimedAutomataSystem()
{
    globals.scope = scope_t::makeRoot();
    // Declared through appendVariable, the same path as any global variable, before anything else
    // enters the new root scope.
    appendVariable(globals.variables, globals.scope, type_t::makeBasic(TYPE_CLOCK), "t(0)");
}

TimedAutomataSystem::TimedAutomataSystem(const TimedAutomataSystem&) { throw TypeException(std::string("TODO")); }

TimedAutomataSystem::~TimedAutomataSystem() = default;

// ---- positions and diagnostics ----

void TimedAutomataSystem::recordPosition(uint32_t position, uint32_t offset, uint32_t line, const std::string& path)
{
    positions.add(position, offset, line, path);
}

const position_entry_t& TimedAutomataSystem::positionEntryOf(uint32_t position) const
{
    return positions.find(position);
}

void TimedAutomataSystem::recordError(source_range_t range, const std::string& message, const std::string& context)
{
    // The range ends are cast to the 32-bit positions the position table takes; the entry is
    // pushed only once diag_entry_t::make has returned.
    errors.push_back(diag_entry_t::make(positions, static_cast<uint32_t>(range.start),
                                        static_cast<uint32_t>(range.end), message, context));
}

void TimedAutomataSystem::recordWarning(source_range_t range, const std::string& message, const std::string& context)
{
    warnings.push_back(diag_entry_t::make(positions, static_cast<uint32_t>(range.start),
                                          static_cast<uint32_t>(range.end), message, context));
}

// ---- dynamic templates, processes, copies ----

std::vector<template_rec_t*>& TimedAutomataSystem::dynamicTemplateVector()
{
    // Only the count is compared. List elements never move, so the stored pointers stay good, and
    // a new count means the table is rebuilt from the whole list in list order. The reference
    // returned is the cached table itself, so a later rebuild changes what a caller holds.
    if (dynamicTemplateTable.size() != dynamicTemplates.size()) {
        dynamicTemplateTable.clear();
        for (template_rec_t& dynamic : dynamicTemplates) {
            dynamicTemplateTable.push_back(&dynamic);
        }
    }
    return dynamicTemplateTable;
}

template_rec_t* TimedAutomataSystem::findDynamicTemplate(const std::string& name)
{
    for (template_rec_t& dynamic : dynamicTemplates) {
        // Templates without a symbol are passed over, and the first name match wins.
        if (!dynamic.symbol.isNull() && dynamic.symbol.name() == name) {
            return &dynamic;
        }
    }
    return nullptr;
}

void TimedAutomataSystem::dropProcess(const identifier_t& symbol)
{
    // Removed from the scope before the search, so this happens even when no process was declared
    // under the symbol.
    globals.scope.remove(symbol);
    for (auto process = processes.begin(); process != processes.end(); ++process) {
        if (process->symbol == symbol) {
            // Expressions may still hold the symbol: it must not name the freed record.
            if (!symbol.isNull() && symbol.userData() == &*process) {
                symbol.setUserData(nullptr);
            }
            // Erasing invalidates the iterator, so the loop ends here, and any later process with
            // the same symbol stays.
            processes.erase(process);
            return;
        }
    }
}

void TimedAutomataSystem::copyVariables(const template_rec_t& source, template_rec_t& target)
{
    // By the count at entry, so that copying a template into itself ends.
    const std::list<variable_rec_t>& variables = source.declarations.variables;
    auto variable = variables.begin();
    // With three source variables, copying a template into itself pushes three copies and stops,
    // leaving six; pushing onto a std::list does not disturb the iterator.
    for (std::size_t left = variables.size(); left > 0; --left, ++variable) {
        target.declarations.variables.push_back(variable_rec_t{variable->symbol, variable->initialiser});
        // The target reuses the source's symbols rather than declaring new ones.
        target.declarations.scope.add(variable->symbol);
    }
}

// ---- templates and instances ----

template_rec_t& TimedAutomataSystem::makeTemplate(std::list<template_rec_t>& list, const std::string& name,
                                                  const scope_t& parameters, const type_t& type)
{
    // The record is placed first, so that its address can be stored in templateRecord and as the
    // symbol's user data.
    template_rec_t& record = list.emplace_back();
    record.parameters = parameters;
    record.declarations.scope = globals.scope.makeChild();
    record.declarations.scope.addAllFrom(parameters);
    record.templateRecord = &record;
    record.symbol = globals.scope.declare(name, type, &record);
    record.argumentCount = 0;
    // Nothing is bound yet: a template with two parameters starts with two unbound and no
    // arguments.
    record.unboundCount = parameters.symbolCount();
    return record;
}

template_rec_t& TimedAutomataSystem::declareTemplate(const std::string& name, const scope_t& parameters,
                                                     bool isTimedAutomaton, const std::string& typeText,
                                                     const std::string& modeText)
{
    const scope_t params = parametersOrEmpty(parameters);
    // A timed automaton gets an instance type and a scenario chart a scenario-chart instance type,
    // both over the same parameters.
    const type_t type = isTimedAutomaton ? type_t::makeInstance(params, source_range_t::unpositioned())
                                         : type_t::makeLscInstance(params, source_range_t::unpositioned());
    template_rec_t& record = makeTemplate(templates, name, params, type);
    record.isDynamic = false;
    record.isTimedAutomaton = isTimedAutomaton;
    record.typeText = typeText;
    record.modeText = modeText;
    return record;
}

template_rec_t& TimedAutomataSystem::declareDynamicTemplate(const std::string& name, const scope_t& parameters)
{
    const scope_t params = parametersOrEmpty(parameters);
    template_rec_t& record =
        makeTemplate(dynamicTemplates, name, params, type_t::makeInstance(params, source_range_t::unpositioned()));
    record.isTimedAutomaton = true;
    record.isDynamic = true;
    record.isDefined = false;
    // Its position in dynamicTemplates, which is also the order dynamicTemplateVector lists them
    // in: the first gets 0.
    record.dynamicIndex = static_cast<int32_t>(dynamicTemplates.size() - 1);
    return record;
}

instance_rec_t& TimedAutomataSystem::makeInstance(std::list<instance_rec_t>& list, const std::string& name,
                                                  const instance_rec_t& source, const scope_t& parameters,
                                                  const std::vector<expression_t>& arguments, const type_t& type)
{
    instance_rec_t& record = list.emplace_back();
    // The symbol is declared before the arguments are bound; bindInstanceArguments then fills the
    // parameter and argument fields.
    record.symbol = globals.scope.declare(name, type, &record);
    bindInstanceArguments(record, source, parameters, arguments);
    return record;
}

instance_rec_t& TimedAutomataSystem::declareInstance(const std::string& name, const instance_rec_t& source,
                                                     const scope_t& parameters,
                                                     const std::vector<expression_t>& arguments)
{
    // The type is made before the source's parameters join the scope.
    const scope_t params = parametersOrEmpty(parameters);
    return makeInstance(instances, name, source, params, arguments,
                        type_t::makeInstance(params, source_range_t::unpositioned()));
}

instance_rec_t& TimedAutomataSystem::declareLscInstance(const std::string& name, const instance_rec_t& source,
                                                        const scope_t& parameters,
                                                        const std::vector<expression_t>& arguments)
{
    const scope_t params = parametersOrEmpty(parameters);
    return makeInstance(lscInstances, name, source, params, arguments,
                        type_t::makeLscInstance(params, source_range_t::unpositioned()));
}

uint64_t TimedAutomataSystem::bindInstanceArguments(instance_rec_t& record, const instance_rec_t& source,
                                                    const scope_t& parameters,
                                                    const std::vector<expression_t>& arguments)
{
    // Taken before anything changes, in case the record is its own source.
    const scope_t sourceParameters = source.parameters;
    const std::map<identifier_t, expression_t> inherited = source.argumentMap;
    template_rec_t* const templateRecord = source.templateRecord;

    const scope_t params = parametersOrEmpty(parameters);
    record.unboundCount = params.symbolCount();
    // The new free parameters come first and the source's follow. Take a template P(a, b) and
    // Q(int c) = P(c, 1): Q holds c, a, b, has one unbound, and maps a to c and b to 1. Then R =
    // Q(5) binds c, the first, to 5, keeps the inherited a and b, and leaves none unbound.
    record.parameters = params;
    if (!sourceParameters.isNull()) {
        record.parameters.addAllFrom(sourceParameters);
    }
    // Bindings the source made earlier are kept, and new ones are added or overwrite them by
    // parameter symbol.
    record.argumentMap = inherited;
    record.templateRecord = templateRecord;
    record.argumentCount = arguments.size();
    // The source's own free parameters come first in its scope, so a partial instance
    // binds first what its declaration left free.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (sourceParameters.isNull() || i >= sourceParameters.symbolCount()) {
            break; // more arguments than parameters: the builder has reported it
        }
        record.argumentMap[sourceParameters.symbolAt(static_cast<uint32_t>(i))] = arguments[i];
    }
    return arguments.size();
}

void TimedAutomataSystem::appendProcess(const instance_rec_t& instance)
{
    process_rec_t& process = processes.emplace_back(instance);
    type_t type;
    // The type follows the binding state. In the example at bindInstanceArguments, Q with one
    // unbound parameter becomes a process set, and R becomes a process over its template's local
    // scope. Without a template record it falls back to the basic process type.
    if (process.unboundCount != 0) {
        type = type_t::makeProcessSet(instance.symbol.type(), source_range_t::unpositioned());
    } else if (process.templateRecord) {
        type = type_t::makeProcess(process.templateRecord->declarations.scope, source_range_t::unpositioned());
    } else {
        type = type_t::makeBasic(TYPE_PROCESS);
    }
    // The symbol's user data is the process record, not the instance it was copied from.
    process.symbol = globals.scope.declare(instance.symbol.name(), type, &process);
}

// ---- variables, functions and other declarations ----

variable_rec_t& TimedAutomataSystem::appendVariable(std::list<variable_rec_t>& variables, const scope_t& scope,
                                                    const type_t& type, const std::string& name)
{
    // Looked up before declaring and in this scope only, so the check sees only names that were
    // there before.
    const int32_t existing = scope.indexOfName(name);
    variable_rec_t& variable = variables.emplace_back();
    variable.symbol = scope.declare(name, type, &variable);
    if (existing != -1) {
        throwDuplicate(name);
    }
    return variable;
}

variable_rec_t& TimedAutomataSystem::addVariable(declarations_t& declarations, const type_t& type,
                                                 const std::string& name, const expression_t& initialiser)
{
    variable_rec_t& variable = appendVariable(declarations.variables, declarations.scope, type, name);
    // Set after appendVariable returns, so a duplicate that throws leaves the record in the list
    // with no initialiser.
    variable.initialiser = initialiser;
    return variable;
}

variable_rec_t& TimedAutomataSystem::addVariableToFunction(function_rec_t& function, const scope_t& scope,
                                                           const type_t& type, const std::string& name,
                                                           const expression_t& initialiser)
{
    // The record goes to the function's list, while the symbol goes into the scope the caller
    // passes.
    variable_rec_t& variable = appendVariable(function.variables, scope, type, name);
    variable.initialiser = initialiser;
    return variable;
}

bool TimedAutomataSystem::declareFunction(declarations_t& declarations, const type_t& type, const std::string& name,
                                          function_rec_t*& function)
{
    const int32_t existing = declarations.scope.indexOfName(name);
    function_rec_t& record = declarations.functions.emplace_back();
    // Set before the result is returned, so the caller gets the record even for a duplicate name.
    function = &record;
    record.symbol = declarations.scope.declare(name, type, &record);
    return existing == -1;
}

void TimedAutomataSystem::appendProgressMeasure(declarations_t& declarations, const expression_t& guard,
                                                const expression_t& measure)
{
    declarations.progress.push_back(progress_rec_t{guard, measure});
}

void TimedAutomataSystem::appendGanttChart(declarations_t& declarations, const gantt_rec_t& chart)
{
    declarations.ganttCharts.push_back(chart);
}

iodecl_rec_t& TimedAutomataSystem::appendIODecl() { return globals.ioDecls.emplace_back(); }

void TimedAutomataSystem::appendQuery(const query_rec_t& query) { queries.push_back(query); }

void TimedAutomataSystem::openChanPriority(const expression_t& channel)
{
    // Any channel priority marks priorities as used, unlike storeProcPriority, which needs a
    // non-zero level.
    priorityUsed = true;
    // For chan priority a, b < c the head is a, and the tail later gets ',' with b and '<' with c.
    chanPriorities.push_back(chan_priority_rec_t{channel, {}});
}

void TimedAutomataSystem::extendChanPriority(char separator, const expression_t& channel)
{
    // The builder always opens a declaration first.
    if (chanPriorities.empty()) {
        return;
    }
    chanPriorities.back().tail.push_back(chan_priority_rec_t::entry_t{separator, channel});
}

void TimedAutomataSystem::storeProcPriority(const std::string& name, int32_t level)
{
    if (level != 0) {
        priorityUsed = true;
    }
    // A later level 0 overwrites the entry but leaves priorityUsed set.
    procPriorities[name] = level;
}

int32_t TimedAutomataSystem::processPriorityOf(const std::string& name) const
{
    const auto found = procPriorities.find(name);
    // A name never stored reads as 0, the same as one stored with level 0.
    return found == procPriorities.end() ? 0 : found->second;
}

} // namespace Mavo
