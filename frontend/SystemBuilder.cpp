/*
 * Turns the parser's callbacks for templates, locations, edges, instantiations, the system line,
 * queries, priorities, progress measures, Gantt charts, IO declarations and dynamic templates into
 * records of the document, on top of the statement builder's handling of declarations and function
 * bodies. procBegin sets currentTemplate and pushes the template's scope, and procEnd clears it
 * and pops that scope; in between, location and edge callbacks fill that template. Several
 * callbacks push a scope that a matching end callback pops (edges, instantiations, Gantt charts
 * and entries), so each pair must be called even when an error was reported. Labels and arguments
 * are taken off the expression stack in reverse order of pushing, and are popped even when nothing
 * is stored, so the stack stays in step. Most refusals are reported with emitError and building
 * goes on; process throws TypeException instead.
 */
#include "frontend/SystemBuilder.h"

#include "model/NodeKind.h"
#include "model/TypeException.h"

#include <boost/format.hpp>

#include <algorithm>

namespace Mavo {

namespace {

// Shared by procBegin, instantiationBegin and declDynamicTemplate; the reported name follows the
// message key.
std::string duplicateMessage(const std::string& name)
{
    return (boost::format("$Duplicate_definition_of %1%") % name).str();
}

// Templates and their instances: what can be instantiated or put on the system line.
bool isInstanceKind(const type_t& type) { return type.kind() == TYPE_INSTANCE; }

// Wider than isInstanceKind: LSC instances may be instantiated too, but only TYPE_INSTANCE symbols
// become plain instances or processes on the system line.
bool isInstantiable(const type_t& type)
{
    return type.kind() == TYPE_INSTANCE || type.kind() == TYPE_LSC_INSTANCE;
}

} // namespace

SystemBuilder::SystemBuilder(TimedAutomataSystem& system) : StatementBuilder(system) {}

SystemBuilder::~SystemBuilder() = default;

// Between procBegin and procEnd, declarations go to the open template; otherwise they go to the
// global declarations.
declarations_t& SystemBuilder::currentDeclarations()
{
    return currentTemplate ? currentTemplate->declarations : document.globalDeclarations();
}

instance_rec_t* SystemBuilder::instanceRecordOf(const identifier_t& symbol)
{
    // A symbol holds its record as an untyped pointer; finding the record among the
    // document's lists gives it back with its own type.
    const void* data = symbol.userDataConst();
    if (data == nullptr) {
        return nullptr;
    }
    // Lists are searched in order and the first record whose address matches wins; template
    // records are returned through instance_rec_t*, so template_rec_t converts to it.
    for (template_rec_t& record : document.templates) {
        if (static_cast<const void*>(&record) == data) return &record;
    }
    for (template_rec_t& record : document.dynamicTemplates) {
        if (static_cast<const void*>(&record) == data) return &record;
    }
    for (instance_rec_t& record : document.instances) {
        if (static_cast<const void*>(&record) == data) return &record;
    }
    for (instance_rec_t& record : document.lscInstances) {
        if (static_cast<const void*>(&record) == data) return &record;
    }
    return nullptr;
}

// Copies the top n expressions in push order before popping them: with the stack ending in a, b, c
// and n = 3, the result is {a, b, c}, so arguments[0] is the first argument.
std::vector<expression_t> SystemBuilder::popArguments(uint32_t n)
{
    requireExpressions(n, "arguments");
    std::vector<expression_t> arguments(exprStack.end() - n, exprStack.end());
    popExpressions(static_cast<int32_t>(n));
    return arguments;
}

void SystemBuilder::restrictArguments(const instance_rec_t& source, const std::vector<expression_t>& arguments,
                                      symbol_set_t& restricted)
{
    // Stops at the shorter of the argument list and the parameter list; only arguments bound to
    // the template's size parameters add their dependencies to the set.
    for (std::size_t i = 0; i < arguments.size() && i < source.parameters.symbolCount(); ++i) {
        if (source.sizeParameters.count(source.parameters.symbolAt(static_cast<uint32_t>(i))) != 0) {
            collectDependencies(restricted, arguments[i]);
        }
    }
}

// ---- templates ----

void SystemBuilder::procBegin(const char* name, bool isTimedAutomaton, const std::string& type,
                              const std::string& mode)
{
    // A dynamic template declared earlier by declDynamicTemplate is found here, and this callback
    // then opens its body instead of declaring a new template.
    currentTemplate = document.findDynamicTemplate(name);
    if (currentTemplate != nullptr) {
        // The body of a dynamic template declared earlier: it keeps the parameters it
        // was declared with, which the ones given here must match.
        const scope_t& declared = currentTemplate->parameters;
        if (declared.symbolCount() != parameters.symbolCount()) {
            emitError("Inconsistent parameters");
        } else {
            for (uint32_t i = 0; i < declared.symbolCount(); ++i) {
                const identifier_t before = declared.symbolAt(i);
                const identifier_t now = parameters.symbolAt(i);
                // Only names and type kinds are compared, position by position, and each mismatch
                // reports its own error.
                if (before.name() != now.name() || before.type().kind() != now.type().kind()) {
                    emitError("Inconsistent parameters");
                }
            }
        }
        // Marked defined even when the parameters disagreed.
        currentTemplate->isDefined = true;
    } else {
        // The duplicate is reported, yet the template is still declared.
        if (topScope().indexOfName(name) != -1) {
            emitError(duplicateMessage(name));
        }
        // A chart is anything that is not a timed automaton, or a name listed in lscTemplateNames;
        // only charts keep the given type and mode, while automata get empty strings.
        const bool isChart = !isTimedAutomaton || std::find(lscTemplateNames.begin(), lscTemplateNames.end(),
                                                            name) != lscTemplateNames.end();
        currentTemplate = isChart ? &document.declareTemplate(name, parameters, false, type, mode)
                                  : &document.declareTemplate(name, parameters, true, "", "");
    }
    // Locations and local declarations resolve in the template's scope until procEnd pops it.
    pushScope(currentTemplate->declarations.scope);
    // Emptied so these parameters do not join the next template's or instantiation's list.
    parameters = scope_t::makeRoot();
}

void SystemBuilder::procEnd()
{
    // Declarations now go back to the global ones (see currentDeclarations).
    currentTemplate = nullptr;
    // What was being filled belongs to the template that ends: a label read later, in
    // another template or chart, must not land in it.
    currentEdge = nullptr;
    currentMessage = nullptr;
    currentCondition = nullptr;
    currentLscUpdate = nullptr;
    currentInstanceLine = nullptr;
    // Pairs with the pushScope in procBegin.
    popScope();
}

// ---- locations and branchpoints ----

void SystemBuilder::procState(const char* name, bool hasInvariant, bool hasRate)
{
    expression_t rate;
    expression_t invariant;
    // The rate is pushed after the invariant, so it comes off first; an absent label stays an
    // empty expression.
    if (hasRate) {
        rate = popExpression();
    }
    if (hasInvariant) {
        invariant = popExpression();
    }
    // Requires an open template, set by procBegin.
    currentTemplate->declareLocation(name, invariant, rate);
}

void SystemBuilder::procStateCommit(const char* name)
{
    identifier_t symbol;
    if (!resolve(name, symbol) || !symbol.type().isKind(TYPE_LOCATION)) {
        emitError("$Location_expected");
    } else if (symbol.type().isKind(TYPE_URGENT)) {
        emitError("$States_cannot_be_committed_and_urgent_at_the_same_time");
    } else {
        symbol.retype(type_t::makePrefixed(symbol.type(), TYPE_COMMITTED, currentSourceRange()));
    }
}

void SystemBuilder::procStateUrgent(const char* name)
{
    identifier_t symbol;
    if (!resolve(name, symbol) || !symbol.type().isKind(TYPE_LOCATION)) {
        emitError("$Location_expected");
    } else if (symbol.type().isKind(TYPE_COMMITTED)) {
        emitError("$States_cannot_be_committed_and_urgent_at_the_same_time");
    } else {
        symbol.retype(type_t::makePrefixed(symbol.type(), TYPE_URGENT, currentSourceRange()));
    }
}

void SystemBuilder::procStateInit(const char* name)
{
    identifier_t symbol;
    if (resolve(name, symbol) && symbol.type().isKind(TYPE_LOCATION)) {
        // Each call overwrites the initial location, so the last one named counts.
        currentTemplate->initial = symbol;
    } else {
        emitError("$Location_expected");
    }
}

void SystemBuilder::procBranchpoint(const char* name) { currentTemplate->declareBranchpoint(name); }

// ---- edges ----

bool SystemBuilder::resolveEndPoint(const char* name, identifier_t& symbol) const
{
    // Edges may start or end at locations or at branchpoints, but at no other kind of symbol.
    return resolve(name, symbol) &&
           (symbol.type().isKind(TYPE_LOCATION) || symbol.type().isKind(TYPE_BRANCHPOINT));
}

void SystemBuilder::procEdgeBegin(const char* source, const char* destination, bool controllable,
                                  const char* actionName)
{
    identifier_t from;
    identifier_t to;
    const char* refusal = nullptr;
    // The source is checked first; when both ends fail, only the source is reported.
    if (!resolveEndPoint(source, from)) {
        refusal = "$No_such_location_or_branchpoint_(source)";
    } else if (!resolveEndPoint(destination, to)) {
        refusal = "$No_such_location_or_branchpoint_(destination)";
    }
    if (refusal != nullptr) {
        emitError(refusal);
        // A null currentEdge makes procGuard, procSync, procUpdate and procProb pop their
        // expressions without storing them.
        currentEdge = nullptr;
        // procEdgeEnd pops a scope whether or not the edge was made.
        pushScope(topScope().makeChild());
        return;
    }
    currentEdge = &currentTemplate->appendEdge(from, to, controllable, actionName);
    // Unlabelled edges keep the constant 1 as guard, update and probability; sync is left as it
    // was made.
    currentEdge->guard = makeConstant(1);
    currentEdge->assignment = makeConstant(1);
    currentEdge->probability = makeConstant(1);
    // The select scope is a child of the template's scope, so select variables declared by
    // procSelect shadow template names and are seen by the edge's labels.
    currentEdge->select = topScope().makeChild();
    pushScope(currentEdge->select);
}

// Pops the scope that procEdgeBegin pushed on either of its paths.
void SystemBuilder::procEdgeEnd(const char*, const char*) { popScope(); }

void SystemBuilder::procSelect(const char* name) { declareSelectVariable(name, topScope()); }

void SystemBuilder::procGuard()
{
    // Popped before the check so that a refused edge does not leave its label on the stack.
    const expression_t guard = popExpression();
    if (currentEdge != nullptr) {
        currentEdge->guard = guard;
    }
}

void SystemBuilder::procSync(int32_t direction)
{
    const expression_t channel = popExpression();
    if (currentEdge != nullptr) {
        currentEdge->sync = expression_t::makeSync(channel, direction, currentSourceRange());
    }
}

void SystemBuilder::procUpdate()
{
    const expression_t update = popExpression();
    if (currentEdge != nullptr) {
        currentEdge->assignment = update;
    }
}

void SystemBuilder::procProb()
{
    const expression_t weight = popExpression();
    if (currentEdge != nullptr) {
        currentEdge->probability = weight;
    }
}

void SystemBuilder::declareSelectVariable(const char* name, const scope_t& scope)
{
    // The type is popped before any check, so a refused declaration still consumes it.
    type_t type = popType();
    if (!type.isKind(TYPE_CONST)) {
        // Select variables are always constant.
        type = type_t::makePrefixed(type, TYPE_CONST);
    }
    // Two checks in turn: int[0,3] passes both, a plain int passes the first and fails on the
    // range, and a bool fails the first; on failure nothing is declared.
    if (!type.isKind(TYPE_SCALAR) && !type.isKind(TYPE_INT)) {
        emitError("$Scalar_set_or_integer_expected");
        return;
    }
    if (!type.isKind(TYPE_RANGE)) {
        emitError("$Range_expected");
        return;
    }
    identifier_t shadowed;
    if (resolve(name, shadowed)) {
        emitWarning((boost::format("%1% $shadows_a_variable") % name).str());
    }
    // Declared with no user data, directly into the given scope (an edge's select scope or a Gantt
    // scope).
    scope.declare(name, type, nullptr);
}

// ---- instantiations ----

void SystemBuilder::instantiationBegin(const char* name, uint32_t, const char* templateName)
{
    // Both errors are only reported; the scope is still pushed because instantiationEnd always
    // pops one.
    if (topScope().indexOfName(name) != -1) {
        emitError(duplicateMessage(name));
    }
    identifier_t source;
    if (!resolve(templateName, source) || !isInstantiable(source.type())) {
        emitError("$Not_a_template");
    }
    // The arguments that follow may name the instantiation's own parameters.
    const scope_t own = topScope().makeChild();
    own.addAllFrom(parameters);
    pushScope(own);
    parameters = scope_t::makeRoot();
}

void SystemBuilder::instantiationEnd(const char* name, uint32_t, const char* templateName, uint32_t argumentCount)
{
    // Taken before popping; it becomes the new instance's parameter scope.
    const scope_t own = topScope();
    popScope();

    identifier_t symbol;
    instance_rec_t* source = nullptr;
    // Resolved again after the pop, now in the enclosing scope.
    if (resolve(templateName, symbol) && isInstantiable(symbol.type())) {
        source = instanceRecordOf(symbol);
    }
    if (source == nullptr) {
        // Reported by instantiationBegin.
        popExpressions(static_cast<int32_t>(argumentCount));
        return;
    }
    // The template type's children count the arguments it expects: with 3 children and 2
    // arguments, this reports too few and pops 2.
    const uint32_t unbound = symbol.type().childCount();
    if (argumentCount != unbound) {
        emitError(argumentCount < unbound ? "$Too_few_arguments" : "$Too_many_arguments");
        popExpressions(static_cast<int32_t>(argumentCount));
        return;
    }
    const std::vector<expression_t> arguments = popArguments(unbound);
    instance_rec_t& instance = isInstanceKind(symbol.type())
                                   ? document.declareInstance(name, *source, own, arguments)
                                   : document.declareLscInstance(name, *source, own, arguments);
    // Arguments bound to the template's size parameters put their dependencies into the new
    // instance's own set.
    restrictArguments(*source, arguments, instance.sizeParameters);
}

// ---- the system line ----

void SystemBuilder::process(const char* name)
{
    identifier_t symbol;
    if (!resolve(name, symbol)) {
        // Unlike the other callbacks, an unknown or wrong name on the system line aborts by
        // throwing.
        throw TypeException(boost::format("$No_such_process: %1%") % name);
    }
    // Only plain instances (or templates found through instanceRecordOf) qualify; LSC instances
    // are refused here.
    instance_rec_t* record = isInstanceKind(symbol.type()) ? instanceRecordOf(symbol) : nullptr;
    if (record == nullptr) {
        throw TypeException(boost::format("$Not_a_template: %1%") % symbol.name());
    }
    document.appendProcess(*record);
    // Each process gets the priority level in force when it is listed.
    procPriority(name);
}

void SystemBuilder::processListEnd() {}

// ---- declarations ----

variable_rec_t& SystemBuilder::addVariable(const type_t& type, const char* name, const expression_t& initialiser)
{
    // Inside a function body, variables go to that function in the scope on top of the stack;
    // otherwise they go to the current template or to the globals.
    if (currentFunction != nullptr) {
        return document.addVariableToFunction(*currentFunction, topScope(), type, name, initialiser);
    }
    return document.addVariable(currentDeclarations(), type, name, initialiser);
}

bool SystemBuilder::addFunction(const type_t& type, const char* name)
{
    function_rec_t* function = nullptr;
    // declareFunction sets function even for a duplicate name, so the body is still built into a
    // record.
    const bool fresh = document.declareFunction(currentDeclarations(), type, name, function);
    currentFunction = function;
    return fresh;
}

// ---- queries written in the model text ----

void SystemBuilder::property()
{
    // The formula was built for nothing; take it off so the stacks stay in step.
    if (!exprStack.empty()) {
        popExpression();
    }
    // The error is reported after the formula has been removed.
    emitError("property is not supported");
}

// ---- query records ----

void SystemBuilder::queryBegin() { currentQuery = std::make_unique<query_rec_t>(); }

void SystemBuilder::queryFormula(const char* formula, const char* location)
{
    // Ignored when no query is open; a null argument leaves its field unchanged, so formula and
    // location may arrive in separate calls.
    if (currentQuery == nullptr) {
        return;
    }
    if (formula != nullptr) {
        currentQuery->formula = formula;
    }
    if (location != nullptr) {
        currentQuery->location = location;
    }
}

void SystemBuilder::queryComment(const char* comment)
{
    if (currentQuery != nullptr && comment != nullptr) {
        currentQuery->comment = comment;
    }
}

void SystemBuilder::queryEnd()
{
    // The query is passed to the document and then released, so a second queryEnd without
    // queryBegin does nothing.
    if (currentQuery != nullptr) {
        document.appendQuery(*currentQuery);
        currentQuery.reset();
    }
}

// ---- priorities ----

void SystemBuilder::beginChanPriority() { document.openChanPriority(popExpression()); }

void SystemBuilder::addChanPriority(char separator) { document.extendChanPriority(separator, popExpression()); }

// The empty expression stands for the default channel.
void SystemBuilder::defaultChanPriority() { pushExpression(expression_t()); }

// Processes listed after each increment get a level one higher than those listed before it.
void SystemBuilder::incProcPriority() { ++processPriorityLevel; }

void SystemBuilder::procPriority(const char* name)
{
    identifier_t symbol;
    // The name is resolved only to check that it exists; the level is stored by name.
    if (resolve(name, symbol)) {
        document.storeProcPriority(name, processPriorityLevel);
    } else {
        emitError((boost::format("$No_such_process: %1%") % name).str());
    }
}

// ---- before and after updates ----

void SystemBuilder::beforeUpdate() { document.storeBeforeUpdate(popExpression()); }

void SystemBuilder::afterUpdate() { document.storeAfterUpdate(popExpression()); }

// ---- progress measures ----

void SystemBuilder::declProgress(bool hasGuard)
{
    // The measure is pushed after its optional guard, so it comes off first; with no guard, an
    // empty expression is stored.
    const expression_t measure = popExpression();
    const expression_t guard = hasGuard ? popExpression() : expression_t();
    document.appendProgressMeasure(currentDeclarations(), guard, measure);
}

// ---- gantt charts ----

void SystemBuilder::ganttDeclStart(const char* name)
{
    // A new chart replaces any unfinished one.
    currentGanttChart = std::make_unique<gantt_rec_t>();
    currentGanttChart->name = name;
    currentGanttChart->parameters = scope_t::makeRoot();
    // Holds the chart's select parameters from ganttDeclSelect; ganttDeclEnd pops it and keeps it
    // as the chart's parameters.
    pushScope(topScope().makeChild());
}

void SystemBuilder::ganttDeclSelect(const char* name) { declareSelectVariable(name, topScope()); }

// Scope for an entry's select variables; ganttEntryEnd pops it.
void SystemBuilder::ganttStart() { pushScope(topScope().makeChild()); }

void SystemBuilder::ganttEntrySelect(const char* name) { declareSelectVariable(name, topScope()); }

void SystemBuilder::ganttEntryEnd()
{
    const scope_t select = topScope();
    // The mapping is pushed after the predicate, so it comes off first; both are popped even when
    // no chart is open.
    const expression_t mapping = popExpression();
    const expression_t predicate = popExpression();
    popScope();
    if (currentGanttChart != nullptr) {
        currentGanttChart->entries.push_back(gantt_entry_t{select, predicate, mapping});
    }
}

void SystemBuilder::ganttDeclEnd()
{
    const scope_t chartParameters = topScope();
    popScope();
    if (currentGanttChart != nullptr) {
        // Replaces the empty root set by ganttDeclStart.
        currentGanttChart->parameters = chartParameters;
        document.appendGanttChart(currentDeclarations(), *currentGanttChart);
        currentGanttChart.reset();
    }
}

// ---- IO declarations ----

void SystemBuilder::exprSync(int32_t direction)
{
    if (currentIODecl == nullptr) {
        // The first sync of a declaration opens its record; declIO closes it again.
        currentIODecl = &document.appendIODecl();
    }
    const expression_t channel = popExpression();
    // 0 means inputs, 1 outputs and 2 CSP syncs; any other direction drops the popped channel.
    switch (direction) {
    case 0: currentIODecl->inputs.push_back(channel); break;
    case 1: currentIODecl->outputs.push_back(channel); break;
    case 2: currentIODecl->cspSyncs.push_back(channel); break;
    default: break;
    }
}

void SystemBuilder::declIO(const char* name, uint32_t, uint32_t)
{
    // The parameters were declared into the parameter scope, not pushed as
    // expressions: the declaration names each of them, and the scope is used up so that
    // they do not join the next parameter list.
    if (currentIODecl != nullptr) {
        currentIODecl->name = name;
        for (uint32_t i = 0; i < parameters.symbolCount(); ++i) {
            currentIODecl->parameters.push_back(
                expression_t::makeIdentifier(parameters.symbolAt(i), currentSourceRange()));
        }
    }
    // Reset even when no record was open, so the next declaration starts fresh.
    parameters = scope_t::makeRoot();
    currentIODecl = nullptr;
}

// ---- dynamic templates ----

void SystemBuilder::declDynamicTemplate(const std::string& name)
{
    if (topScope().indexOfName(name) != -1) {
        emitError(duplicateMessage(name));
    }
    for (uint32_t i = 0; i < parameters.symbolCount(); ++i) {
        const type_t type = parameters.symbolAt(i).type();
        // A parameter is accepted when it is an integer or a boolean, or a reference whose child
        // is a broadcast type; each other parameter reports an error.
        const bool integral = type.isKind(TYPE_INT) || type.isKind(TYPE_BOOL);
        const bool broadcastReference = type.isKind(TYPE_REF) && type.childType(0).isKind(TYPE_BROADCAST);
        if (!integral && !broadcastReference) {
            emitError("Parameters to a dynamic template must be either booleans or integers and cannot be "
                      "references");
        }
    }
    // Declared even after errors; a later procBegin with this name finds it and checks its body's
    // parameters against these.
    document.declareDynamicTemplate(name, parameters);
    parameters = scope_t::makeRoot();
}

} // namespace Mavo
