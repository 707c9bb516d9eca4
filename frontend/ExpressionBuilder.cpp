/*
 * Implements ExpressionBuilder as a stack machine. Each expression callback pops its operands, the
 * rightmost first, builds one node stamped with the current source range and pushes that node
 * back; each type callback does the same on the type stack. Names are looked up in the innermost
 * scope, and the constructor seeds the scope stack with the document's global scope. When a
 * callback fails on bad input, it first leaves a placeholder (a false constant or a void type)
 * where its result would go and then throws, so the number of stack entries the parser expects
 * stays right. Inside a template, scalar set types also record the symbols their size depends on.
 */
#include "frontend/ExpressionBuilder.h"

#include "base/Exceptions.h"
#include "frontend/ExpressionTooDeep.h"
#include "model/Instance.h"
#include "model/Template.h"
#include "model/TypeException.h"

#include <boost/format.hpp>

namespace Mavo {

namespace {

// Used for nodes that carry no source position of their own, such as the bool type of true and
// false, double literals and the array levels built for process sets.
constexpr source_range_t unpositioned = source_range_t::unpositioned();

// Whether a symbol's record is a variable record: the document gives variables of
// these element types a record, and no other symbol of such a type has one.
bool namesVariable(const identifier_t& symbol)
{
    // Returns false for a null symbol or one without user data, so the cast to variable_rec_t in
    // collectDependencies only runs when a record is there.
    if (symbol.isNull() || symbol.userData() == nullptr) {
        return false;
    }
    const type_t element = symbol.type().bareElement();
    return element.isKind(TYPE_INT) || element.isKind(TYPE_DOUBLE) || element.isKind(TYPE_BOOL) ||
           element.isKind(TYPE_CLOCK) || element.isKind(TYPE_CHANNEL) || element.isKind(TYPE_SCALAR) ||
           element.kind() == TYPE_RECORD;
}

} // namespace

ExpressionBuilder::ExpressionBuilder(TimedAutomataSystem& system) : document(system)
{
    // With the global scope at the bottom, topScope and resolve always have a scope to use, and
    // popScope refuses to remove it.
    scopeStack.push_back(system.globalDeclarations().scope);
}

ExpressionBuilder::~ExpressionBuilder() = default;

// ---- services ----

bool ExpressionBuilder::resolve(const std::string& name, identifier_t& symbol) const
{
    return topScope().lookup(name, symbol);
}

expression_t ExpressionBuilder::makeConstant(int32_t value) const
{
    return expression_t::makeInt(value, currentSourceRange());
}

expression_t ExpressionBuilder::makeDoubleConstant(double value) const
{
    return expression_t::makeDouble(value, currentSourceRange());
}

type_t ExpressionBuilder::applyPrefix(uint32_t prefix, const type_t& type) const
{
    const source_range_t range = currentSourceRange();
    // The codes are matched as whole values. For example, 6 wraps the type first in TYPE_URGENT
    // and then in TYPE_BROADCAST, while a combination such as 3 falls to the default and returns
    // the type unchanged.
    switch (prefix) {
    case 1: return type_t::makePrefixed(type, TYPE_CONST, range);
    case 2: return type_t::makePrefixed(type, TYPE_URGENT, range);
    case 4: return type_t::makePrefixed(type, TYPE_BROADCAST, range);
    case 6: return type_t::makePrefixed(type_t::makePrefixed(type, TYPE_URGENT, range), TYPE_BROADCAST, range);
    case 8: return type_t::makePrefixed(type, TYPE_META, range);
    case 16: return type_t::makePrefixed(type, TYPE_HYBRID, range);
    default: return type;
    }
}

void ExpressionBuilder::pushScope(const scope_t& scope) { scopeStack.push_back(scope); }

void ExpressionBuilder::popScope()
{
    // A size of one means only the global scope is left.
    if (scopeStack.size() <= 1) {
        throw Bug("scope stack underflow: the global scope cannot be popped");
    }
    scopeStack.pop_back();
}

void ExpressionBuilder::popExpressions(int32_t n)
{
    // Zero and negative counts are a no-op, not an error.
    if (n <= 0) {
        return;
    }
    requireExpressions(static_cast<std::size_t>(n), "popExpressions");
    exprStack.resize(exprStack.size() - static_cast<std::size_t>(n));
}

void ExpressionBuilder::requireExpressions(std::size_t count, const char* operation) const
{
    if (exprStack.size() < count) {
        throw Bug(boost::format("expression stack underflow in %1%: %2% needed, %3% held") % operation % count %
                  exprStack.size());
    }
}

void ExpressionBuilder::requireTypes(std::size_t count, const char* operation) const
{
    if (typeStack.size() < count) {
        throw Bug(boost::format("type stack underflow in %1%: %2% needed, %3% held") % operation % count %
                  typeStack.size());
    }
}

expression_t& ExpressionBuilder::topExpression(std::size_t depth)
{
    requireExpressions(depth + 1, "topExpression");
    // Depth 0 is the last element; depth 1 is the one below it.
    return exprStack[exprStack.size() - 1 - depth];
}

expression_t ExpressionBuilder::popExpression()
{
    requireExpressions(1, "popExpression");
    expression_t top = std::move(exprStack.back());
    exprStack.pop_back();
    return top;
}

void ExpressionBuilder::pushExpression(const expression_t& expression)
{
    exprStack.push_back(expression);
    // The check runs on the stack slot itself. A refused expression therefore leaves a false
    // constant in its place, and the stack has still grown by one when ExpressionTooDeep
    // propagates.
    refuseTooDeep(exprStack.back());
}

void ExpressionBuilder::replaceTop(const expression_t& expression)
{
    // The callers build the new node from this same top before it is overwritten here.
    expression_t& top = topExpression();
    top = expression;
    refuseTooDeep(top);
}

void ExpressionBuilder::refuseTooDeep(expression_t& slot) const
{
    if (slot.depth() > ExpressionTooDeep::maxDepth) {
        // The constant 0 typed as bool is the same false that exprFalse builds.
        slot = makeConstant(0);
        slot.assignType(type_t::makeBasic(TYPE_BOOL, unpositioned));
        throw ExpressionTooDeep();
    }
}

type_t& ExpressionBuilder::topType(std::size_t depth)
{
    requireTypes(depth + 1, "topType");
    return typeStack[typeStack.size() - 1 - depth];
}

type_t ExpressionBuilder::popType()
{
    requireTypes(1, "popType");
    type_t top = std::move(typeStack.back());
    typeStack.pop_back();
    return top;
}

void ExpressionBuilder::collectDependencies(symbol_set_t& symbols, const expression_t& expression)
{
    if (expression.isNull()) {
        return;
    }
    // Works as a worklist seeded with what the expression reads. Because a symbol is expanded only
    // when it is newly inserted into the set, cycles and repeats end the walk. A symbol already in
    // the set before the call is not expanded again. Example: for the bound N - 1, where N is
    // initialised with 2 * K, the set gains N and then K.
    symbol_set_t work;
    expression.gatherReads(work, false);
    while (!work.empty()) {
        const identifier_t symbol = *work.begin();
        work.erase(work.begin());
        if (!symbols.insert(symbol).second) {
            continue;
        }
        if (namesVariable(symbol)) {
            // The record is read as a variable record only after namesVariable has confirmed a
            // variable type and non-null user data.
            const auto* variable = static_cast<const variable_rec_t*>(symbol.userDataConst());
            if (!variable->initialiser.isNull()) {
                variable->initialiser.gatherReads(work, false);
            }
        }
    }
}

// ---- positions and diagnostics ----

void ExpressionBuilder::notePosition(int32_t position, int32_t offset, int32_t line, const std::string& path)
{
    document.recordPosition(static_cast<uint32_t>(position), static_cast<uint32_t>(offset),
                            static_cast<uint32_t>(line), path);
}

void ExpressionBuilder::emitError(const std::string& message)
{
    // Recorded at the range held when the message is emitted, with an empty third argument.
    document.recordError(currentSourceRange(), message, "");
}

void ExpressionBuilder::emitWarning(const std::string& message)
{
    document.recordWarning(currentSourceRange(), message, "");
}

bool ExpressionBuilder::namesType(const char* name)
{
    identifier_t symbol;
    // A name that resolves to something other than a typedef answers false, just like an unknown
    // name.
    return resolve(name, symbol) && symbol.type().isKind(TYPE_TYPEDEF);
}

// ---- types ----

void ExpressionBuilder::typeDuplicate()
{
    // Pushes a copy of the top type; raises Bug through topType when the stack is empty.
    pushType(topType());
}

void ExpressionBuilder::typePop()
{
    popType();
}

void ExpressionBuilder::typeBool(int32_t prefix)
{
    pushType(applyPrefix(static_cast<uint32_t>(prefix), type_t::makeBasic(TYPE_BOOL, currentSourceRange())));
}

void ExpressionBuilder::typeInt(int32_t prefix)
{
    const source_range_t range = currentSourceRange();
    type_t type = type_t::makeBasic(TYPE_INT, range);
    // A constant int keeps the full integer range; a variable gets the 16-bit default.
    if (prefix != 1) {
        type = type_t::makeRange(type, makeConstant(-32768), makeConstant(32767), range);
    }
    pushType(applyPrefix(static_cast<uint32_t>(prefix), type));
}

void ExpressionBuilder::typeDouble(int32_t prefix)
{
    pushType(applyPrefix(static_cast<uint32_t>(prefix), type_t::makeBasic(TYPE_DOUBLE, currentSourceRange())));
}

void ExpressionBuilder::typeBoundedInt(int32_t prefix)
{
    requireExpressions(2, "typeBoundedInt");
    // The upper bound was pushed last, so it comes off first.
    const expression_t upper = popExpression();
    const expression_t lower = popExpression();
    const source_range_t range = currentSourceRange();
    pushType(applyPrefix(static_cast<uint32_t>(prefix),
                         type_t::makeRange(type_t::makeBasic(TYPE_INT, range), lower, upper, range)));
}

void ExpressionBuilder::typeChannel(int32_t prefix)
{
    pushType(applyPrefix(static_cast<uint32_t>(prefix), type_t::makeBasic(TYPE_CHANNEL, currentSourceRange())));
}

void ExpressionBuilder::typeClock(int32_t prefix)
{
    pushType(applyPrefix(static_cast<uint32_t>(prefix), type_t::makeBasic(TYPE_CLOCK, currentSourceRange())));
}

void ExpressionBuilder::typeVoid()
{
    pushType(type_t::makeBasic(TYPE_VOID, currentSourceRange()));
}

void ExpressionBuilder::typeScalar(int32_t prefix)
{
    requireExpressions(1, "typeScalar");
    // Turns the size n on top into n - 1 by pushing 1 and applying MINUS through exprBinary. A
    // scalar set of size 4 therefore gets the range 0 to 3.
    exprNar(1);
    exprBinary(MINUS);
    const expression_t upper = popExpression();
    const source_range_t range = currentSourceRange();
    const expression_t lower = makeConstant(0);

    type_t type = type_t::makeRange(type_t::makeBasic(TYPE_SCALAR, range), lower, upper, range);
    type = applyPrefix(static_cast<uint32_t>(prefix), type);
    // The prefix goes on before the label. The counter makes each declaration's label distinct:
    // the first is #scalarset0, the next #scalarset1.
    type = type_t::makeLabel(type, "#scalarset" + std::to_string(scalarsetCount), range);
    ++scalarsetCount;
    if (currentTemplate != nullptr) {
        // Renamed per process on member access, so the sets of two processes stay apart.
        type = type_t::makeLabel(type, currentTemplate->symbol.name() + "::", range);
        // The template's sizeParameters gains every symbol the bound n - 1 reads, together with
        // what their initialisers read.
        collectDependencies(currentTemplate->sizeParameters, upper);
    }
    pushType(type);
}

void ExpressionBuilder::typeName(int32_t prefix, const char* name)
{
    identifier_t symbol;
    if (resolve(name, symbol) && symbol.type().isKind(TYPE_TYPEDEF)) {
        // Child 0 of a typedef symbol's type is the defined type, which is labelled here with the
        // typedef's name.
        const type_t named = type_t::makeLabel(symbol.type().childType(0), symbol.name(), currentSourceRange());
        pushType(applyPrefix(static_cast<uint32_t>(prefix), named));
        return;
    }
    // Pushes void before throwing, so the type stack still gains the one entry the parser expects.
    pushType(type_t::makeBasic(TYPE_VOID, unpositioned));
    throw TypeException("$Identifier_is_undeclared_or_not_a_type_name");
}

// ---- expressions ----

void ExpressionBuilder::exprFalse()
{
    expression_t constant = makeConstant(0);
    constant.assignType(type_t::makeBasic(TYPE_BOOL, unpositioned));
    pushExpression(constant);
}

void ExpressionBuilder::exprTrue()
{
    expression_t constant = makeConstant(1);
    constant.assignType(type_t::makeBasic(TYPE_BOOL, unpositioned));
    pushExpression(constant);
}

void ExpressionBuilder::exprDouble(double value)
{
    // Unlike makeDoubleConstant, a double literal carries no source position.
    pushExpression(expression_t::makeDouble(value, unpositioned));
}

void ExpressionBuilder::exprNar(int32_t value)
{
    pushExpression(makeConstant(value));
}

void ExpressionBuilder::exprId(const char* name)
{
    identifier_t symbol;
    if (resolve(name, symbol)) {
        pushExpression(expression_t::makeIdentifier(symbol, currentSourceRange()));
        return;
    }
    // Pushes false in place of the unknown identifier before throwing, which keeps the expression
    // stack balanced.
    exprFalse();
    throw TypeException(boost::format("$Unknown_identifier: %1%") % name);
}

void ExpressionBuilder::exprDeadlock()
{
    pushExpression(expression_t::makeDeadlock(currentSourceRange()));
}

// Nothing to do here; the callee and its arguments are all on the stack by the time exprCallEnd
// runs.
void ExpressionBuilder::exprCallBegin() {}

void ExpressionBuilder::exprCallEnd(uint32_t argumentCount)
{
    const std::size_t n = argumentCount;
    requireExpressions(n + 1, "exprCallEnd");
    // list[0] is the callee and list[1..n] are the arguments in call order. For example, f(a, b)
    // with argumentCount 2 takes f, a and b off the stack.
    std::vector<expression_t> list(exprStack.end() - static_cast<std::ptrdiff_t>(n + 1), exprStack.end());
    exprStack.resize(exprStack.size() - (n + 1));

    const source_range_t range = currentSourceRange();
    expression_t& callee = list[0];
    const type_t calleeType = callee.type().bare();

    // Child 0 of a function type is its return type and the rest are its parameters, so n
    // arguments fit when n + 1 equals childCount. A mismatch is reported, but the call node is
    // still built.
    if (calleeType.kind() == TYPE_FUNCTION) {
        if (n + 1 != calleeType.childCount()) {
            emitError("$Wrong_number_of_arguments");
        }
        pushExpression(expression_t::makeList(FUNCALL, list, range, calleeType.childType(0)));
        return;
    }

    // A process set's children are its index types. Calling the set with one argument per index
    // becomes nested array elements: P(a, b) becomes (P[a])[b], typed first as the array of
    // processes over the second index and then as the process.
    if (calleeType.kind() == TYPE_PROCESS_SET) {
        const identifier_t symbol = callee.designatedSymbol();
        const auto* process = symbol.isNull() ? nullptr : static_cast<const process_rec_t*>(symbol.userDataConst());
        if (process != nullptr && process->templateRecord != nullptr) {
            if (n != calleeType.childCount()) {
                emitError("$Wrong_number_of_arguments");
            }
            // The first parameter indexes the outermost array.
            type_t type = type_t::makeProcess(process->templateRecord->declarations.scope, range);
            for (uint32_t i = calleeType.childCount(); i-- > 0;) {
                type = type_t::makeArray(type, calleeType.childType(i), unpositioned);
            }
            callee.assignType(type);
            expression_t result = callee;
            for (std::size_t i = 1; i <= n; ++i) {
                // Beyond the last array level the element has no type.
                type = type.isKind(TYPE_ARRAY) ? type.elementType() : type_t();
                result = expression_t::makeBinary(ARRAY_ELEMENT, result, list[i], range, type);
            }
            pushExpression(result);
            return;
        }
    }

    // Anything else is reported, and a constant 0 takes the place of the n + 1 expressions
    // removed.
    emitError("$Function_expected");
    pushExpression(makeConstant(0));
}

void ExpressionBuilder::exprArray()
{
    requireExpressions(2, "exprArray");
    const expression_t index = popExpression();
    const expression_t array = popExpression();
    const type_t arrayType = array.type();
    // Indexing something that is not an array yields an element with no type.
    const type_t element = arrayType.isKind(TYPE_ARRAY) ? arrayType.elementType() : type_t();
    pushExpression(expression_t::makeBinary(ARRAY_ELEMENT, array, index, currentSourceRange(), element));
}

void ExpressionBuilder::exprPostIncrement()
{
    expression_t& top = topExpression();
    // Post-increment and post-decrement nodes are made without a type, while the pre forms take
    // the operand's type.
    replaceTop(expression_t::makeUnary(POST_INCREMENT, top, currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprPreIncrement()
{
    expression_t& top = topExpression();
    replaceTop(expression_t::makeUnary(PRE_INCREMENT, top, currentSourceRange(), top.type()));
}

void ExpressionBuilder::exprPostDecrement()
{
    expression_t& top = topExpression();
    replaceTop(expression_t::makeUnary(POST_DECREMENT, top, currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprPreDecrement()
{
    expression_t& top = topExpression();
    replaceTop(expression_t::makeUnary(PRE_DECREMENT, top, currentSourceRange(), top.type()));
}

void ExpressionBuilder::exprAssignment(int32_t kind)
{
    requireExpressions(2, "exprAssignment");
    const expression_t right = popExpression();
    const expression_t left = popExpression();
    // The assignment node takes the type of its left side.
    pushExpression(expression_t::makeBinary(static_cast<node_kind_t>(kind), left, right, currentSourceRange(),
                                            left.type()));
}

void ExpressionBuilder::exprUnary(int32_t kind)
{
    expression_t& top = topExpression();
    // A unary plus builds no node; the operand stays on top as it is.
    if (kind == PLUS) {
        return;
    }
    // The parser reports negation with the binary MINUS code, which is mapped here to UNARY_MINUS;
    // any other kind is used as the node kind directly.
    const node_kind_t made = kind == MINUS ? UNARY_MINUS : static_cast<node_kind_t>(kind);
    replaceTop(expression_t::makeUnary(made, top, currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprBinary(int32_t kind)
{
    requireExpressions(2, "exprBinary");
    expression_t right = popExpression();
    expression_t left = popExpression();
    const source_range_t range = currentSourceRange();
    // Only when either side is an MITL formula does the MITL branch below apply.
    if (!isMitlFormula(left) && !isMitlFormula(right)) {
        pushExpression(expression_t::makeBinary(static_cast<node_kind_t>(kind), left, right, range, type_t()));
        return;
    }
    // An operand that is a plain state predicate becomes an atom of the formula.
    if (!isMitlFormula(left)) {
        left = makeMitlAtom(left);
    }
    if (!isMitlFormula(right)) {
        right = makeMitlAtom(right);
    }
    // AND gives a conjunction and every other kind gives a disjunction.
    const node_kind_t made = kind == AND ? MITL_CONJ : MITL_DISJ;
    pushExpression(expression_t::makeBinary(made, left, right, range, type_t()));
}

void ExpressionBuilder::exprNary(int32_t kind, uint32_t operandCount)
{
    const std::size_t n = operandCount;
    requireExpressions(n, "exprNary");
    std::vector<expression_t> list(exprStack.end() - static_cast<std::ptrdiff_t>(n), exprStack.end());
    exprStack.resize(exprStack.size() - n);
    pushExpression(expression_t::makeList(static_cast<node_kind_t>(kind), list, currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprTernary(int32_t kind, bool firstMissing)
{
    requireExpressions(firstMissing ? 2 : 3, "exprTernary");
    const expression_t third = popExpression();
    const expression_t second = popExpression();
    // With the first operand missing, only the third and second are popped, and the constant 1
    // stands in for the first.
    const expression_t first = firstMissing ? makeConstant(1) : popExpression();
    pushExpression(expression_t::makeTernary(static_cast<node_kind_t>(kind), first, second, third,
                                             currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprInlineIf()
{
    requireExpressions(3, "exprInlineIf");
    const expression_t otherwise = popExpression();
    const expression_t then = popExpression();
    const expression_t condition = popExpression();
    pushExpression(
        expression_t::makeTernary(INLINE_IF, condition, then, otherwise, currentSourceRange(), then.type()));
}

void ExpressionBuilder::exprComma()
{
    requireExpressions(2, "exprComma");
    const expression_t right = popExpression();
    const expression_t left = popExpression();
    // A comma expression takes the type of its right side.
    pushExpression(expression_t::makeBinary(COMMA, left, right, currentSourceRange(), right.type()));
}

void ExpressionBuilder::exprDot(const char* name)
{
    expression_t& top = topExpression();
    // A copy is taken because replaceTop overwrites the slot that top refers to.
    const expression_t subject = top;
    const type_t type = subject.type();
    const source_range_t range = currentSourceRange();

    if (type.isKind(TYPE_RECORD)) {
        const int32_t index = type.fieldIndex(name);
        // On an unknown field, handleError is called and the top is left unchanged.
        if (index == -1) {
            handleError("%s $has_no_member_named %s", subject.text(true).c_str(), name);
            return;
        }
        replaceTop(
            expression_t::makeDot(subject, index, range, type.childTypeKeepingPrefixes(static_cast<uint32_t>(index))));
        return;
    }

    if (type.isKind(TYPE_PROCESS)) {
        const int32_t index = type.fieldIndex(name);
        if (index == -1) {
            handleError("%s $has_no_member_named %s", subject.text(true).c_str(), name);
            return;
        }
        type_t member = type.bare().childType(static_cast<uint32_t>(index));
        // Naming a location of a process gives a bool expression.
        if (member.isKind(TYPE_LOCATION)) {
            replaceTop(expression_t::makeDot(subject, index, range, type_t::makeBasic(TYPE_BOOL, unpositioned)));
            return;
        }
        const identifier_t symbol = subject.designatedSymbol();
        const auto* process = symbol.isNull() ? nullptr : static_cast<const process_rec_t*>(symbol.userDataConst());
        if (process != nullptr && process->templateRecord != nullptr) {
            // Labels made inside the template are renamed to the process, for example T:: to P1::.
            // The template's parameters are then replaced by the arguments from the process
            // record.
            member = member.relabel(process->templateRecord->symbol.name() + "::", symbol.name() + "::");
            for (const auto& [parameter, argument] : process->argumentMap) {
                member = member.replaceSymbol(parameter, argument);
            }
        }
        replaceTop(expression_t::makeDot(subject, index, range, member));
        return;
    }

    // Access through the variable of a dynamic-template quantifier is handled separately.
    if (type.isKind(TYPE_PROCESS_VAR)) {
        dotOnDynamicVariable(name);
        return;
    }

    // Any other type is reported, and the top is left unchanged.
    handleError("%s $is_not_a_structure", subject.text(true).c_str());
}

void ExpressionBuilder::exprBuiltinFunction1(int32_t kind)
{
    expression_t& top = topExpression();
    // Unary built-ins are made without a type.
    replaceTop(expression_t::makeUnary(static_cast<node_kind_t>(kind), top, currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprBuiltinFunction2(int32_t kind)
{
    requireExpressions(2, "exprBuiltinFunction2");
    const expression_t second = popExpression();
    const expression_t first = popExpression();
    // Binary and ternary built-ins take the type of their first operand.
    pushExpression(
        expression_t::makeBinary(static_cast<node_kind_t>(kind), first, second, currentSourceRange(), first.type()));
}

void ExpressionBuilder::exprBuiltinFunction3(int32_t kind)
{
    requireExpressions(3, "exprBuiltinFunction3");
    const expression_t third = popExpression();
    const expression_t second = popExpression();
    const expression_t first = popExpression();
    pushExpression(expression_t::makeTernary(static_cast<node_kind_t>(kind), first, second, third,
                                             currentSourceRange(), first.type()));
}

// Returns false here; the method is declared virtual in the header.
bool ExpressionBuilder::isPropertyBuilder() { return false; }

} // namespace Mavo
