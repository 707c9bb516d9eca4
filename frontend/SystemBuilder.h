#pragma once

// The builder through which a whole model enters the document: templates, locations,
// branchpoints, edges, instantiations, the system line, priorities, progress measures,
// gantt charts, IO declarations, scenario charts, dynamic templates and query records.
// The model loaders make one over an empty document; the XML model reader calls some
// operations itself and hands every text to the parser, which calls the rest.
//
// The builder only points into the document's lists (whose elements never move) for the
// records it is filling; destroying it leaves the document untouched.

#include "frontend/StatementBuilder.h"
#include "model/Declarations.h"
#include "model/Expression.h"
#include "model/Instance.h"
#include "model/ScenarioChart.h"
#include "model/Symbols.h"
#include "model/Template.h"
#include "model/TimedAutomataSystem.h"
#include "model/Type.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Mavo {

class SystemBuilder : public StatementBuilder {
public:
    explicit SystemBuilder(TimedAutomataSystem& system);
    ~SystemBuilder() override;

    // Progress measures and gantt charts.
    void declProgress(bool hasGuard) override;
    void ganttDeclStart(const char* name) override;
    void ganttDeclSelect(const char* name) override;
    void ganttDeclEnd() override;
    void ganttStart() override;
    void ganttEntrySelect(const char* name) override;
    void ganttEntryEnd() override;

    // Templates, locations and edges.
    void procBegin(const char* name, bool isTimedAutomaton, const std::string& type,
                   const std::string& mode) override;
    void procEnd() override;
    void procState(const char* name, bool hasInvariant, bool hasRate) override;
    void procStateCommit(const char* name) override;
    void procStateUrgent(const char* name) override;
    void procStateInit(const char* name) override;
    void procEdgeBegin(const char* source, const char* destination, bool controllable,
                       const char* actionName) override;
    void procEdgeEnd(const char* source, const char* destination) override;
    void procSelect(const char* name) override;
    void procGuard() override;
    void procSync(int32_t direction) override;
    void procUpdate() override;
    void procProb() override;
    void procBranchpoint(const char* name) override;

    // Scenario charts.
    void procInstanceLine() override;
    void instanceName(const char* name, bool withArguments) override;
    void instanceNameBegin(const char* name) override;
    void instancNameEnd(const char* name, uint32_t argumentCount) override;
    void procMessage(const char* source, const char* target, int32_t location, bool inPrechart) override;
    void procMessage(int32_t direction) override;
    void procCondition(const std::vector<std::string>& anchors, int32_t location, bool inPrechart,
                       bool hot) override;
    void procCondition() override;
    void procLscUpdate(const char* anchor, int32_t location, bool inPrechart) override;
    void procLscUpdate() override;
    void hasPrechart(bool present) override;

    // IO declarations.
    void exprSync(int32_t direction) override;
    void declIO(const char* name, uint32_t parameterCount, uint32_t synchronisationCount) override;

    // Instantiations and the system line.
    void instantiationBegin(const char* name, uint32_t parameterCount, const char* templateName) override;
    void instantiationEnd(const char* name, uint32_t parameterCount, const char* templateName,
                          uint32_t argumentCount) override;
    void process(const char* name) override;
    void processListEnd() override;

    // A query written in the model text: only the property builder builds queries, so
    // here it becomes an error of the model instead of leaving the loader.
    void property() override;

    // Priorities, before and after updates, dynamic templates.
    void beforeUpdate() override;
    void afterUpdate() override;
    void beginChanPriority() override;
    void addChanPriority(char separator) override;
    void defaultChanPriority() override;
    void incProcPriority() override;
    void procPriority(const char* name) override;
    void declDynamicTemplate(const std::string& name) override;

    // Query records of the XML model document.
    void queryBegin() override;
    void queryFormula(const char* formula, const char* location) override;
    void queryComment(const char* comment) override;
    void queryEnd() override;

    variable_rec_t& addVariable(const type_t& type, const char* name, const expression_t& initialiser) override;
    bool addFunction(const type_t& type, const char* name) override;

protected:
    // Declares one select variable (name : type, the type on the type stack) in the
    // scope: edge selects, gantt chart parameters and gantt entry selects.
    void declareSelectVariable(const char* name, const scope_t& scope);

    // The current template's declarations, or the global ones outside templates.
    declarations_t& currentDeclarations();

    // The template or instance record that a symbol of instance kind names; null when
    // the symbol names none of the document's records.
    instance_rec_t* instanceRecordOf(const identifier_t& symbol);

    // Priority level given to the processes that the system line names next.
    int32_t processPriorityLevel = 0;
    // The records being filled; not owned unless said otherwise.
    edge_rec_t* currentEdge = nullptr;
    std::unique_ptr<gantt_rec_t> currentGanttChart; // owned until handed to the document
    lsc_condition_rec_t* currentCondition = nullptr;
    lsc_update_rec_t* currentLscUpdate = nullptr;
    lsc_message_rec_t* currentMessage = nullptr;
    instance_line_rec_t* currentInstanceLine = nullptr;
    iodecl_rec_t* currentIODecl = nullptr;
    std::unique_ptr<query_rec_t> currentQuery; // owned until handed to the document

private:
    // Whether the name resolves to a location or branchpoint; the symbol is filled when
    // it does.
    bool resolveEndPoint(const char* name, identifier_t& symbol) const;
    bool resolveInstanceLine(const std::string& name, identifier_t& symbol) const;
    // Pops the top n expressions into a list, the oldest first.
    std::vector<expression_t> popArguments(uint32_t n);
    // Adds to the restricted set the dependencies of every argument bound to a
    // parameter in the source's restricted set.
    static void restrictArguments(const instance_rec_t& source, const std::vector<expression_t>& arguments,
                                  symbol_set_t& restricted);
};

} // namespace Mavo
