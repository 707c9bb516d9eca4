/*
 * Holds the Compiler's support routines outside code generation: it builds and tears down the
 * owned tables, moves scopes, looks up variables, emits constant snippets and initialises process
 * variables. It also cuts a guard down to its clock part, scans edge updates for clock
 * assignments, and answers the byte-code machine's questions about dynamic instances. createTables
 * has to run before anything that uses system, program or analyser. enterScope keeps currentSymbol
 * and the analyser's scope in step.
 */
#include "compiler/Compiler.h"

#include <cstdio>

#include "base/Exceptions.h"
#include "compiler/Program.h"
#include "model/Instance.h"
#include "model/Template.h"
#include "runtime/ConcreteState.h"
#include "runtime/Process.h"
#include "runtime/PublicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

using namespace Mavo;

Compiler::Compiler(TimedAutomataSystem* document) : scalarsetInfo(this), document(document) {}

Compiler::~Compiler()
{
    // The tree goes first: it holds plain pointers into nothing else, while the
    // analyser and the program are dropped in the order they were made.
    rootSymbol = nullptr;
    dynamicLoopVariables.clear();
    dynamicLoopTemplates.clear();
    intInitialValues.clear();
    doubleInitialValues.clear();
    analyser = nullptr;
    program = nullptr;
    system = nullptr;
}

void Compiler::createTables()
{
    system = new System();
    program = new Program(system.get());
    program->setCompiler(this);
    analyser = new ExpressionAnalyser(this);
    rootSymbol = new Symbol();
    currentSymbol = rootSymbol.get();
    // The analyser resolves names in the current scope, so it is set to the root together with
    // currentSymbol.
    analyser->setScope(currentSymbol);
}

void Compiler::enterScope(Symbol* scope)
{
    currentSymbol = scope;
    analyser->setScope(scope);
}

uint64_t Compiler::nextVariableIndex(bool dynamic) const
{
    // A static variable's index is the number of variables so far: with 7 present the next one
    // gets 7.
    return dynamic ? system->nextDynamicIndex() : system->variables.size();
}

Variable* Compiler::getVariable(uint64_t index) const
{
    Variable* variable = system->variableAt(index);
    if (variable == nullptr) {
        // A Bug is thrown instead of returning null, so callers may dereference the result
        // directly.
        throw Bug("No variable with that index");
    }
    return variable;
}

void Compiler::collectVariableValues(const std::set<uint32_t>& indices, std::set<int32_t>& values) const
{
    for (uint32_t index : indices) {
        // Equal values merge in the set: indices reporting 0, 0 and 5 add {0, 5}.
        values.insert(getVariable(index)->getValue(nullptr));
    }
}

ExpressionRef Compiler::makeConstantExpression(int32_t value)
{
    // Each call appends two instructions, Push value then Halt, and wraps them from start as a
    // snippet with no clock candidates and no reads.
    const uint32_t start = program->currentAddress();
    program->emit(noSourceRange, Opcode::Push, {value});
    program->emit(noSourceRange, Opcode::Halt);
    return program->makeExpression(start, {}, {});
}

void Compiler::initialiseProcessVariables(PublicState& state, Process& process, const std::vector<int32_t>& arguments)
{
    for (Variable* variable : process.ownVariables) {
        variable->initValue(&state, variable->initial);
    }
    // Parameters are filled by position up to the shorter length: three parameters and two
    // arguments leave the third untouched here.
    for (size_t i = 0; i < process.parameterVariables.size() && i < arguments.size(); ++i) {
        process.parameterVariables[i]->initValue(&state, arguments[i]);
    }
    for (ClockVariable* clock : process.clockVariables) {
        clock->initValue(&state, truncatedInt32(clock->initialDouble));
    }
    for (Variable* variable : process.doubleVariables) {
        const auto* fp = dynamic_cast<FPVariable*>(variable);
        // An FPVariable takes its declared initial double; any other double variable keeps the
        // value it reports without a state.
        variable->initDoubleValue(&state, fp ? fp->initialDouble : variable->getDoubleValue(nullptr));
    }
}

expression_t Compiler::clockPartOfGuard(const expression_t& guard) const
{
    if (guard.isNull()) {
        return guard;
    }
    // Both halves of an AND are cut down separately: for x < 5 && n == 2 only x < 5 remains.
    if (guard.kind() == AND) {
        const expression_t left = clockPartOfGuard(guard[0]);
        const expression_t right = clockPartOfGuard(guard[1]);
        if (left.isNull()) {
            return right;
        }
        if (right.isNull()) {
            return left;
        }
        const type_t lt = left.type();
        const type_t rt = right.type();
        // The result's type is a constraint if either half is, otherwise a guard if either half
        // is, otherwise an invariant.
        node_kind_t kind = TYPE_INVARIANT;
        if (lt.fitsConstraint() || rt.fitsConstraint()) {
            kind = TYPE_CONSTRAINT;
        } else if (lt.fitsGuard() || rt.fitsGuard()) {
            kind = TYPE_GUARD;
        }
        const source_range_t nowhere = source_range_t::unpositioned();
        return expression_t::makeBinary(AND, left, right, nowhere, type_t::makeBasic(kind, nowhere));
    }
    const type_t type = guard.type();
    // A leaf survives only when it is guard-typed and not integer-like, so a purely integer
    // condition becomes the empty expression.
    return type.fitsGuard() && !type.isIntegerLike() ? guard : expression_t();
}

namespace {

// A plain assignment of a value that may lie above 0 to a clock, anywhere in e.
bool assignsNonZeroToClock(ExpressionAnalyser& analyser, const expression_t& e)
{
    if (e.isNull()) {
        return false;
    }
    if (e.kind() == ASSIGN && e[0].type().isKind(TYPE_CLOCK)) {
        const type_t source = e[1].type();
        if (source.isKind(TYPE_DOUBLE)) {
            return true;
        }
        if (!source.isKind(TYPE_CLOCK)) {
            try {
                // An integer source counts when its upper bound exceeds 0: x = 0 does not, but x =
                // n with n in [0, 3] does.
                if (analyser.getRange(e[1]).upper > 0) {
                    return true;
                }
            } catch (const UndefinedRangeException&) {
                return true; // no range known: it may well lie above 0
            }
        }
    }
    // The search also descends into sub-expressions, so an assignment nested inside a larger
    // update is still found.
    const uint32_t count = e.subCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (assignsNonZeroToClock(analyser, e[i])) {
            return true;
        }
    }
    return false;
}

} // namespace

bool Compiler::hasNonZeroClockAssignments()
{
    // Each process scope is entered and then left for its parent; the starting scope is restored
    // on an early true and before a caught exception is rethrown.
    Symbol* const before = currentSymbol;
    try {
        for (process_rec_t& process : document->processList()) {
            Symbol* scope = currentSymbol->lookup(process.symbol);
            if (scope == nullptr || process.templateRecord == nullptr) {
                continue;
            }
            enterScope(scope);
            for (const edge_rec_t& edge : process.templateRecord->edges) {
                if (assignsNonZeroToClock(*analyser, edge.assignment)) {
                    enterScope(before);
                    return true;
                }
            }
            enterScope(scope->parent);
        }
    } catch (...) {
        enterScope(before);
        throw;
    }
    return false;
}

void Compiler::spawnProcess(int32_t templateNumber, const std::vector<int32_t>& arguments, PublicState* state,
                            uint64_t range)
{
    spawnDynamicInstance(templateNumber, arguments, state, range);
}

namespace {

DynamicTemplateRecord* instancesOf(PublicState& state, int32_t templateNumber)
{
    // The result is null when there is no concrete state or instance list, or when the template
    // number lies outside the list.
    ConcreteState* concrete = state.getConcreteState();
    std::vector<DynamicTemplateRecord>* records = concrete ? concrete->getInstances() : nullptr;
    if (records == nullptr || templateNumber < 0 || static_cast<size_t>(templateNumber) >= records->size()) {
        return nullptr;
    }
    return &(*records)[static_cast<size_t>(templateNumber)];
}

} // namespace

void Compiler::exitInstance(PublicState& state, int32_t process)
{
    if (ConcreteState* concrete = state.getConcreteState()) {
        concrete->exitInstance(process);
    }
}

int32_t Compiler::instanceCount(PublicState& state, int32_t templateNumber)
{
    const DynamicTemplateRecord* record = instancesOf(state, templateNumber);
    // An unknown template reports 0 instances.
    return record ? static_cast<int32_t>(record->activeCount) : 0;
}

int32_t Compiler::instanceAt(PublicState& state, int32_t templateNumber, int32_t position)
{
    const DynamicTemplateRecord* record = instancesOf(state, templateNumber);
    // A position is valid only below both activeCount and the slot count: with 2 active instances
    // only 0 and 1 give a process.
    if (record == nullptr || position < 0 || static_cast<uint64_t>(position) >= record->activeCount ||
        static_cast<size_t>(position) >= record->slots.size()) {
        return -1;
    }
    return record->slots[static_cast<size_t>(position)];
}

int32_t Compiler::evaluateProcessExpression(PublicState& state, int32_t process, int32_t expression)
{
    // A negative process number is treated like an unknown one, and both end in the Bug below.
    Process* p = process < 0 ? nullptr : system->processAt(static_cast<uint64_t>(process));
    if (p == nullptr || expression < 0 || static_cast<size_t>(expression) >= p->dynamicExpressions.size()) {
        throw Bug("No such process expression");
    }
    return p->dynamicExpressions[static_cast<size_t>(expression)]->evaluate(&state);
}

std::string formatElementName(const std::string& name, int32_t index)
{
    char buffer[256];
    // snprintf cuts the text at 255 characters plus the terminator; "a" with index 3 gives "a[3]".
    std::snprintf(buffer, sizeof buffer, "%s[%d]", name.c_str(), index);
    return buffer;
}

expression_t replaceSymbolByInt(const expression_t& e, const identifier_t& s, int32_t v)
{
    if (e.isNull()) {
        return e;
    }
    // The new constant keeps the identifier's source range; replacing i by 2 in i + 1 gives 2 + 1
    // in a shallow copy.
    if (e.kind() == IDENTIFIER && e.symbol() == s) {
        return expression_t::makeInt(v, e.sourceRange());
    }
    const uint32_t count = e.subCount();
    if (count == 0) {
        return e;
    }
    expression_t copy = e.shallowCopy();
    for (uint32_t i = 0; i < count; ++i) {
        copy[i] = replaceSymbolByInt(e[i], s, v);
    }
    return copy;
}
