#pragma once
// The model document: the in-memory form of one parsed model and the only owner of
// everything in it. It is filled through its declare operations; a symbol names its
// record through a plain pointer, so records never move once appended (lists and
// double-ended queues that only grow at the back). Dropping a process is the only
// removal.
//
// Fields are public: the type checker writes its flags and the compiler reads them
// directly.

#include "model/Declarations.h"
#include "model/Diagnostic.h"
#include "model/Expression.h"
#include "model/Instance.h"
#include "model/PositionTable.h"
#include "model/ScenarioChart.h"
#include "model/SourceRange.h"
#include "model/Statement.h"
#include "model/Symbols.h"
#include "model/Template.h"
#include "model/Type.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Mavo {

class SystemVisitor;

// One channel priority declaration. An empty head stands for the default priority of
// the channels not named.
struct chan_priority_rec_t {
    struct entry_t {
        int32_t separator; // one character: ',' or '<'
        expression_t channel;
    };
    expression_t head;
    std::list<entry_t> tail; // in the order written

    // chan priority a, b < c (DocumentText.cpp).
    std::string text() const;
};

struct query_rec_t {
    std::string formula;
    std::string comment;
    std::string location; // where the formula stands in the XML model
};

class TimedAutomataSystem {
public:
    // An empty document whose global scope holds only the clock "t(0)".
    TimedAutomataSystem();
    // Documents are never copied: throws Mavo::TypeException "TODO".
    TimedAutomataSystem(const TimedAutomataSystem& other);
    TimedAutomataSystem& operator=(const TimedAutomataSystem&) = delete;
    virtual ~TimedAutomataSystem();

    declarations_t& globalDeclarations() { return globals; }
    std::list<process_rec_t>& processList() { return processes; }
    std::list<chan_priority_rec_t>& chanPriorityList() { return chanPriorities; }
    const std::list<chan_priority_rec_t>& chanPriorityListConst() const { return chanPriorities; }
    std::vector<query_rec_t>& queryList() { return queries; }
    bool noQueries() const { return queries.empty(); }

    // Hands every record to the visitor in the document's fixed order; walkScope is the
    // part of the walk for the symbols of one scope (SystemVisitor.cpp).
    void walk(SystemVisitor& visitor);
    void walkScope(const scope_t& scope, SystemVisitor& visitor);

    std::vector<diag_entry_t>& errorList() { return errors; }
    std::vector<diag_entry_t>& warningList() { return warnings; }
    bool anyErrors() const { return !errors.empty(); }
    bool anyWarnings() const { return !warnings.empty(); }
    void dropErrors() { errors.clear(); }
    void dropWarnings() { warnings.clear(); }

    void recordPosition(uint32_t position, uint32_t offset, uint32_t line, const std::string& path);
    const position_entry_t& positionEntryOf(uint32_t position) const;
    // Both ends are resolved through the position table; when that throws, nothing is
    // recorded.
    void recordError(source_range_t range, const std::string& message, const std::string& context);
    void recordWarning(source_range_t range, const std::string& message, const std::string& context);

    void storeBeforeUpdate(const expression_t& expression) { beforeUpdate = expression; }
    void storeAfterUpdate(const expression_t& expression) { afterUpdate = expression; }
    expression_t beforeUpdateExpression() const { return beforeUpdate; }
    expression_t afterUpdateExpression() const { return afterUpdate; }

    bool usesPriorities() const { return priorityUsed; }
    void markStrictInvariant() { strictInvariant = true; }
    bool anyStrictInvariant() const { return strictInvariant; }
    void markClockRateInvariant() { clockRateInvariant = true; }
    bool anyClockRateInvariant() const { return clockRateInvariant; }
    void markStrictControllableGuard() { strictControllableGuard = true; }
    bool anyStrictControllableGuard() const { return strictControllableGuard; }
    void setComposed(bool value) { composed = value; }
    bool isComposed() const { return composed; }

    // The dynamic templates in declaration order; the table is rebuilt when their number
    // has changed since the last call.
    std::vector<template_rec_t*>& dynamicTemplateVector();
    // The first dynamic template of exactly that name, or null.
    template_rec_t* findDynamicTemplate(const std::string& name);
    // Takes the symbol out of the global scope and drops the first process declared
    // under it. A symbol that outlives its process no longer names it.
    void dropProcess(const identifier_t& symbol);
    // Appends the source template's variables (same symbols, same initialisers) to the
    // target's declarations and adds the symbols to the target's scope.
    void copyVariables(const template_rec_t& source, template_rec_t& target);

    // ---- declaring ----
    // Templates, instances and processes are not checked for duplicates here: their
    // builders check before they call.
    template_rec_t& declareTemplate(const std::string& name, const scope_t& parameters, bool isTimedAutomaton,
                                    const std::string& typeText, const std::string& modeText);
    template_rec_t& declareDynamicTemplate(const std::string& name, const scope_t& parameters);
    // Binds the source's parameters, in order, to the arguments; the parameters given
    // are the new instance's own free ones.
    instance_rec_t& declareInstance(const std::string& name, const instance_rec_t& source, const scope_t& parameters,
                                    const std::vector<expression_t>& arguments);
    instance_rec_t& declareLscInstance(const std::string& name, const instance_rec_t& source, const scope_t& parameters,
                                       const std::vector<expression_t>& arguments);
    // There are no more arguments than the source has parameters; returns their number.
    uint64_t bindInstanceArguments(instance_rec_t& record, const instance_rec_t& source, const scope_t& parameters,
                                   const std::vector<expression_t>& arguments);
    // A copy of the instance becomes a process, declared under the instance's name.
    void appendProcess(const instance_rec_t& instance);

    // The variable operations throw Mavo::TypeException "$Duplicate_definition_of %1%"
    // when the scope itself already held the name, after the record and the new symbol
    // have been added; enclosing scopes do not count.
    variable_rec_t& appendVariable(std::list<variable_rec_t>& variables, const scope_t& scope, const type_t& type,
                                   const std::string& name);
    variable_rec_t& addVariable(declarations_t& declarations, const type_t& type, const std::string& name,
                                const expression_t& initialiser);
    variable_rec_t& addVariableToFunction(function_rec_t& function, const scope_t& scope, const type_t& type,
                                          const std::string& name, const expression_t& initialiser);
    // False when the scope already held the name; the function is declared either way and
    // the caller reports the duplicate.
    bool declareFunction(declarations_t& declarations, const type_t& type, const std::string& name,
                         function_rec_t*& function);
    void appendProgressMeasure(declarations_t& declarations, const expression_t& guard, const expression_t& measure);
    void appendGanttChart(declarations_t& declarations, const gantt_rec_t& chart);
    // A new, empty IO declaration of the global declarations, for the builder to fill.
    iodecl_rec_t& appendIODecl();
    void appendQuery(const query_rec_t& query);
    void openChanPriority(const expression_t& channel);
    // Extends the last declaration opened.
    void extendChanPriority(char separator, const expression_t& channel);
    // The last level given for a name wins; a non-zero level marks priorities as used.
    void storeProcPriority(const std::string& name, int32_t level);
    int32_t processPriorityOf(const std::string& name) const;

    std::string observerName;
    bool urgentClockGuard = false;
    bool priorityUsed = false;
    bool strictInvariant = false;
    bool clockRateInvariant = false;
    bool strictControllableGuard = false;
    bool broadcastClockGuard = false;
    std::list<chan_priority_rec_t> chanPriorities;
    std::map<std::string, int32_t> procPriorities;
    int32_t syncStyle = 0; // 0 unknown, 1 input and output, 2 handshake
    std::list<template_rec_t> templates;
    std::list<template_rec_t> dynamicTemplates;
    std::vector<template_rec_t*> dynamicTemplateTable;
    std::list<instance_rec_t> instances;
    std::list<instance_rec_t> lscInstances;
    bool composed = false;
    std::list<process_rec_t> processes;
    declarations_t globals;
    expression_t beforeUpdate;
    expression_t afterUpdate;
    std::vector<query_rec_t> queries;
    std::vector<diag_entry_t> errors;
    std::vector<diag_entry_t> warnings;
    PositionTable positions;

private:
    template_rec_t& makeTemplate(std::list<template_rec_t>& list, const std::string& name, const scope_t& parameters,
                                 const type_t& type);
    instance_rec_t& makeInstance(std::list<instance_rec_t>& list, const std::string& name, const instance_rec_t& source,
                                 const scope_t& parameters, const std::vector<expression_t>& arguments,
                                 const type_t& type);
};

} // namespace Mavo
