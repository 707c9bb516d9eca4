// Quantifiers, dynamic templates and the query forms of the expression builder.

#include "frontend/ExpressionBuilder.h"

#include "base/Exceptions.h"
#include "model/Template.h"
#include "model/TypeException.h"

#include <boost/format.hpp>

#include <utility>

namespace Mavo {

namespace {

constexpr source_range_t unpositioned = source_range_t::unpositioned();

constexpr int32_t boxPath = BOX_PATH;
// The path code of a probability estimate over "a U b".
constexpr int32_t untilPath = A_UNTIL;

// Codes and bounds inside query nodes are not text of their own.
expression_t codeConstant(int32_t value) { return expression_t::makeInt(value, unpositioned); }

// True when a statistical query gives a number of runs (the grammar pushes -1 otherwise).
bool givesRunCount(const expression_t& runs)
{
    return !(runs.kind() == CONSTANT && runs.type().isKind(TYPE_INT) && runs.intValue() == -1);
}

// Only a literal integer below zero matches; a run count computed by an expression is kept even if
// it would be negative.
bool isNegativeIntConstant(const expression_t& expression)
{
    return expression.kind() == CONSTANT && expression.type().isKind(TYPE_INT) && expression.intValue() < 0;
}

} // namespace

// ---- quantifiers over a type ----

void ExpressionBuilder::exprForAllBegin(const char* name)
{
    // The parser leaves the bound variable's range type on the type stack. It is made const so the
    // body cannot assign the variable, and the prefix is added only when it is missing.
    type_t type = popType();
    if (!type.isKind(TYPE_CONST)) {
        type = type_t::makePrefixed(type, TYPE_CONST, unpositioned);
    }
    // A child scope makes the variable visible only inside the body. The matching End call reads
    // it back as symbolAt(0) of this scope.
    const scope_t scope = topScope().makeChild();
    pushScope(scope);
    scope.declare(name, type);
    // Reported rather than thrown, so the scope stays open and the matching End call still pops
    // it.
    if (!type.isKind(TYPE_INT) && !type.isKind(TYPE_SCALAR)) {
        emitError("$Quantifier_must_range_over_integer_or_scalar_set");
    }
}

// Exists and sum open their scope exactly as for-all does; they differ only in the node kind
// chosen at End.
void ExpressionBuilder::exprExistsBegin(const char* name) { exprForAllBegin(name); }

void ExpressionBuilder::exprSumBegin(const char* name) { exprForAllBegin(name); }

namespace {

// The outermost scope plus the quantifier's own make at least two. The top scope must hold the
// bound variable because End reads symbolAt(0). A failure here is a wrong call order, reported as
// a Bug rather than as a user error.
void requireQuantifierScope(const std::deque<scope_t>& scopes, const char* operation)
{
    if (scopes.size() <= 1 || scopes.back().symbolCount() == 0) {
        throw Bug(boost::format("%1% without an open quantifier scope") % operation);
    }
}

} // namespace

void ExpressionBuilder::exprForAllEnd(const char*)
{
    requireQuantifierScope(scopeStack, "exprForAllEnd");
    // The body on top of the stack is replaced in place by the quantifier node, so the stack depth
    // is unchanged. The type is left empty for the type checker.
    expression_t& body = topExpression();
    const source_range_t range = currentSourceRange();
    body = expression_t::makeBinary(FORALL, expression_t::makeIdentifier(topScope().symbolAt(0), range), body, range,
                                    type_t());
    // Popped only after the identifier is made, because symbolAt is read from the top scope.
    popScope();
}

// Same steps as exprForAllEnd, with EXISTS as the node kind.
void ExpressionBuilder::exprExistsEnd(const char*)
{
    requireQuantifierScope(scopeStack, "exprExistsEnd");
    expression_t& body = topExpression();
    const source_range_t range = currentSourceRange();
    body = expression_t::makeBinary(EXISTS, expression_t::makeIdentifier(topScope().symbolAt(0), range), body, range,
                                    type_t());
    popScope();
}

// Same steps as exprForAllEnd, with SUM as the node kind.
void ExpressionBuilder::exprSumEnd(const char*)
{
    requireQuantifierScope(scopeStack, "exprSumEnd");
    expression_t& body = topExpression();
    const source_range_t range = currentSourceRange();
    body = expression_t::makeBinary(SUM, expression_t::makeIdentifier(topScope().symbolAt(0), range), body, range,
                                    type_t());
    popScope();
}

// ---- dynamic templates ----

void ExpressionBuilder::exprSpawn(int32_t argumentCount)
{
    // A negative count is read as zero, so only the template expression is taken.
    const std::size_t n = argumentCount < 0 ? 0 : static_cast<std::size_t>(argumentCount);
    requireExpressions(n + 1, "exprSpawn");
    // Copies the template expression and its arguments, bottom first. With argumentCount 2 and a
    // stack of ..., T, a, b, the list is [T, a, b] and three entries are removed.
    std::vector<expression_t> list(exprStack.end() - static_cast<std::ptrdiff_t>(n + 1), exprStack.end());
    exprStack.resize(exprStack.size() - (n + 1));
    // The spawn node takes the type of the template expression, list[0].
    const type_t type = list[0].type();
    pushExpression(expression_t::makeList(SPAWN, list, currentSourceRange(), type));
}

void ExpressionBuilder::exprExit()
{
    pushExpression(expression_t::makeExit(currentSourceRange()));
}

void ExpressionBuilder::exprNumOf()
{
    // Wraps the top entry in place; the count is always typed int.
    expression_t& top = topExpression();
    const source_range_t range = currentSourceRange();
    replaceTop(expression_t::makeUnary(NUMOF, top, range, type_t::makeBasic(TYPE_INT, range)));
}

void ExpressionBuilder::bindDynamicVariable(template_rec_t& dynamicTemplate, const std::string& name)
{
    // A template that is declared but not yet defined has no declarations to look members up in.
    // The template's scope is recorded under the variable's name for dotOnDynamicVariable,
    // overwriting any earlier binding of that name.
    if (!dynamicTemplate.isDefined) {
        throw TypeException("Template referenced before used");
    }
    dynamicScopes[name] = dynamicTemplate.declarations.scope;
}

// The variable is declared with the process-variable type in a fresh child scope. The ending names
// the construct in the error for an unknown template.
void ExpressionBuilder::beginDynamicQuantifier(const char* name, const char* templateName, const char* ending)
{
    const scope_t scope = topScope().makeChild();
    pushScope(scope);
    scope.declare(name, type_t::makeBasic(TYPE_PROCESS_VAR, currentSourceRange()));
    template_rec_t* dynamicTemplate = document.findDynamicTemplate(templateName);
    if (dynamicTemplate == nullptr) {
        throw TypeException(std::string("Unknown dynamic template ") + templateName + ending);
    }
    bindDynamicVariable(*dynamicTemplate, name);
}

void ExpressionBuilder::endDynamicQuantifier(const char* name, node_kind_t kind, const type_t& type)
{
    // The stack must hold the template identifier below the body, so the body is popped first. The
    // node is built as (variable, template, body), and the name's dynamic binding is erased once
    // the scope closes.
    requireQuantifierScope(scopeStack, "a dynamic quantifier's end");
    requireExpressions(2, "a dynamic quantifier's end");
    const expression_t body = popExpression();
    const expression_t templateIdentifier = popExpression();
    const source_range_t range = currentSourceRange();
    const expression_t variable = expression_t::makeIdentifier(topScope().symbolAt(0), range);
    pushExpression(expression_t::makeTernary(kind, variable, templateIdentifier, body, range, type));
    popScope();
    dynamicScopes.erase(name);
}

void ExpressionBuilder::exprForAllDynamicBegin(const char* name, const char* templateName)
{
    beginDynamicQuantifier(name, templateName, " used in for all");
}

void ExpressionBuilder::exprExistsAllDynamicBegin(const char* name, const char* templateName)
{
    beginDynamicQuantifier(name, templateName, " used in  exists");
}

void ExpressionBuilder::exprSumDynamicBegin(const char* name, const char* templateName)
{
    beginDynamicQuantifier(name, templateName, " used in sum");
}

void ExpressionBuilder::exprForeachDynamicBegin(const char* name, const char* templateName)
{
    beginDynamicQuantifier(name, templateName, " used in foreach");
}

void ExpressionBuilder::exprForAllDynamicEnd(const char* name)
{
    // A body that is a bare MITL atom is unwrapped to its predicate and the node stays
    // FORALL_DYNAMIC. Any other MITL body turns the node into MITL_FORALL. The result is typed
    // bool either way.
    expression_t& body = topExpression();
    node_kind_t kind = FORALL_DYNAMIC;
    if (body.kind() == MITL_ATOM) {
        body = body[0].shallowCopy();
    } else if (isMitlFormula(body)) {
        kind = MITL_FORALL;
    }
    endDynamicQuantifier(name, kind, type_t::makeBasic(TYPE_BOOL, currentSourceRange()));
}

void ExpressionBuilder::exprExistsAllDynamicEnd(const char* name)
{
    // Same choice as for for-all: an atom is unwrapped, and another MITL body makes the node
    // MITL_EXISTS.
    expression_t& body = topExpression();
    node_kind_t kind = EXISTS_DYNAMIC;
    if (body.kind() == MITL_ATOM) {
        body = body[0].shallowCopy();
    } else if (isMitlFormula(body)) {
        kind = MITL_EXISTS;
    }
    endDynamicQuantifier(name, kind, type_t::makeBasic(TYPE_BOOL, currentSourceRange()));
}

void ExpressionBuilder::exprSumDynamicEnd(const char* name)
{
    // The body's type is read here, while the body is still on the stack; endDynamicQuantifier
    // pops it.
    endDynamicQuantifier(name, SUM_DYNAMIC, topExpression().type());
}

void ExpressionBuilder::exprForeachDynamicEnd(const char* name)
{
    // A foreach node is typed int whatever its body's type.
    endDynamicQuantifier(name, FOREACH_DYNAMIC, type_t::makeBasic(TYPE_INT, currentSourceRange()));
}

void ExpressionBuilder::dotOnDynamicVariable(const char* member)
{
    // The top entry must designate a variable bound by a dynamic quantifier. Its member is looked
    // up in the template scope stored by bindDynamicVariable.
    expression_t& top = topExpression();
    const identifier_t variable = top.designatedSymbol();
    const std::string variableName = variable.isNull() ? std::string() : variable.name();
    const auto entry = dynamicScopes.find(variableName);
    if (variable.isNull() || entry == dynamicScopes.end()) {
        throw TypeException(boost::format("$Unknown_identifier: %1%") % variableName);
    }
    identifier_t symbol;
    const bool found = entry->second.lookup(member, symbol);
    // On an unknown member, the top entry becomes a boolean constant 0 before the throw, so the
    // stack still holds one entry where the access stood. An unknown variable throws without
    // touching the stack.
    if (!found) {
        top = makeConstant(0);
        top.assignType(type_t::makeBasic(TYPE_BOOL, unpositioned));
        throw TypeException(boost::format("$Unknown_identifier: %1%") % member);
    }
    const source_range_t range = currentSourceRange();
    const type_t memberType = symbol.type();
    // A member of location type reads as a boolean; any other member keeps its declared type.
    const type_t type = memberType.isKind(TYPE_LOCATION) ? type_t::makeBasic(TYPE_BOOL, range) : memberType;
    replaceTop(
        expression_t::makeBinary(PROCESS_MEMBER, expression_t::makeIdentifier(symbol, range), top, range, type));
}

// ---- statistical query forms ----

void ExpressionBuilder::exprSMCControl()
{
    // The three operands were pushed as variable, bound, property; they are popped in reverse and
    // rebuilt in push order.
    requireExpressions(3, "exprSMCControl");
    const expression_t property = popExpression();
    const expression_t bound = popExpression();
    const expression_t variable = popExpression();
    pushExpression(expression_t::makeTernary(BOUNDED_CONTROL, variable, bound, property, currentSourceRange(),
                                             type_t()));
}

void ExpressionBuilder::exprProbaQualitative(int32_t pathCode, int32_t comparisonKind, double probability)
{
    // Stack order from bottom: variable, bound, runs, formula. The node puts runs first.
    requireExpressions(4, "exprProbaQualitative");
    expression_t formula = popExpression();
    const expression_t runs = popExpression();
    const expression_t bound = popExpression();
    const expression_t variable = popExpression();
    const source_range_t range = currentSourceRange();
    node_kind_t kind;
    if (comparisonKind == LE) {
        // P(<> f) <= p holds exactly when P([] not f) >= 1 - p.
        formula = expression_t::makeUnary(NOT, formula, range, type_t());
        // For example, a bound of 0.1 becomes 0.9 over the negated formula, and the path kind is
        // swapped.
        probability = 1.0 - probability;
        kind = pathCode == boxPath ? PROB_TEST_DIAMOND : PROB_TEST_BOX;
    } else {
        // Any path code other than the box code, including the until code, is treated as diamond.
        kind = pathCode == boxPath ? PROB_TEST_BOX : PROB_TEST_DIAMOND;
    }
    pushExpression(expression_t::makeList(kind, {runs, variable, bound, formula, makeDoubleConstant(probability)},
                                          range, type_t()));
}

void ExpressionBuilder::exprProbaQuantitative(int32_t pathCode)
{
    // Stack order from bottom: variable, bound, runs, then the one or two formulas as first and
    // second.
    requireExpressions(5, "exprProbaQuantitative");
    expression_t second = popExpression();
    expression_t first = popExpression();
    const expression_t runs = popExpression();
    const expression_t bound = popExpression();
    const expression_t variable = popExpression();
    // An estimate holds its goal first and then the condition that must hold until the
    // goal is reached (true for the path forms, whose formula comes first). "a U b"
    // comes in the order written, and its goal is b.
    if (pathCode == untilPath)
        std::swap(first, second);
    // Any code but the box code gives a diamond estimate, including until. For "a U b" the stack
    // ends in a, b, and the swap gives first = b and second = a.
    const node_kind_t kind = pathCode == boxPath ? PROB_ESTIMATE_BOX : PROB_ESTIMATE_DIAMOND;
    pushExpression(
        expression_t::makeList(kind, {runs, variable, bound, first, second}, currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprProbaCompare(int32_t firstPathCode, int32_t secondPathCode)
{
    requireExpressions(8, "exprProbaCompare");
    std::vector<expression_t> operands(exprStack.end() - 8, exprStack.end());
    exprStack.resize(exprStack.size() - 8);
    // operands: X1 Y1 N1 f1 X2 Y2 N2 f2
    if (givesRunCount(operands[2]) || givesRunCount(operands[6])) {
        // Leave one entry, as a successful comparison would, so the stacks stay in step.
        exprFalse();
        throw TypeException("The number of runs is not supported in probability comparison");
    }
    // The N slots are replaced by path-code constants, so the node keeps eight operands: X1 Y1
    // code1 f1 X2 Y2 code2 f2.
    pushExpression(expression_t::makeList(PROB_COMPARE,
                                          {operands[0], operands[1], codeConstant(firstPathCode), operands[3],
                                           operands[4], operands[5], codeConstant(secondPathCode), operands[7]},
                                          currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprProbaExpected(const char* name)
{
    requireExpressions(4, "exprProbaExpected");
    const expression_t expression = popExpression();
    expression_t runs = popExpression();
    const expression_t bound = popExpression();
    const expression_t variable = popExpression();
    // A literal negative run count becomes 2. Runs are rewritten before the name is checked.
    if (isNegativeIntConstant(runs)) {
        runs = codeConstant(2);
    }
    const std::string which = name;
    if (which != "min" && which != "max") {
        // Leave one entry, as a successful expectation would, so the stacks stay in step.
        exprFalse();
        throw TypeException("min or max expected");
    }
    // The node holds runs, variable, bound, then 1 for max or 0 for min, then the expression.
    pushExpression(expression_t::makeList(EXPECTATION,
                                          {runs, variable, bound, codeConstant(which == "max" ? 1 : 0), expression},
                                          currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprSimulate(int32_t observedCount, bool hasFilter, int32_t keptRunCount)
{
    const std::size_t n = observedCount < 0 ? 0 : static_cast<std::size_t>(observedCount);
    // With observedCount 2 and a filter, six entries are taken: X Y N e1 e2 filter. The node
    // becomes N X Y e1 e2 filter, followed by keptRunCount as a constant.
    const std::size_t taken = n + 3 + (hasFilter ? 1 : 0);
    requireExpressions(taken, "exprSimulate");
    std::vector<expression_t> subs(exprStack.end() - static_cast<std::ptrdiff_t>(taken), exprStack.end());
    exprStack.resize(exprStack.size() - taken);
    // subs: X Y N e1..en [filter]; the node wants N X Y first.
    expression_t runs = subs[2];
    if (isNegativeIntConstant(runs)) {
        // A literal negative run count becomes 1.
        runs = codeConstant(1);
    }
    std::vector<expression_t> node{runs, subs[0], subs[1]};
    node.insert(node.end(), subs.begin() + 3, subs.end());
    if (hasFilter) {
        node.push_back(codeConstant(keptRunCount));
    }
    pushExpression(
        expression_t::makeList(hasFilter ? SIMULATE_FILTERED : SIMULATE, node, currentSourceRange(), type_t()));
}

// ---- MITL ----

bool ExpressionBuilder::isMitlFormula(const expression_t& expression)
{
    // The MITL node kinds are treated as one contiguous range from MITL_FORMULA to MITL_FORALL, so
    // this depends on their order among node kinds. A null expression is never a formula.
    return !expression.isNull() && expression.kind() >= MITL_FORMULA && expression.kind() <= MITL_FORALL;
}

expression_t ExpressionBuilder::makeMitlAtom(const expression_t& predicate)
{
    return expression_t::makeUnary(MITL_ATOM, predicate, unpositioned, type_t());
}

namespace {

expression_t wrapped(const expression_t& operand)
{
    // Operands that are already MITL nodes stay as they are; anything else becomes an atom. This
    // keeps every operand of the temporal operators an MITL node.
    return ExpressionBuilder::isMitlFormula(operand) ? operand : ExpressionBuilder::makeMitlAtom(operand);
}

} // namespace

void ExpressionBuilder::exprMitlFormula()
{
    expression_t& top = topExpression();
    replaceTop(expression_t::makeUnary(MITL_FORMULA, wrapped(top), currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprMitlUntil(int32_t lower, int32_t upper)
{
    requireExpressions(2, "exprMitlUntil");
    const expression_t right = popExpression();
    const expression_t left = popExpression();
    // The bounds sit as integer constants between the two wrapped operands: left, lower, upper,
    // right.
    pushExpression(expression_t::makeList(
        MITL_UNTIL, {wrapped(left), codeConstant(lower), codeConstant(upper), wrapped(right)}, currentSourceRange(),
        type_t()));
}

void ExpressionBuilder::exprMitlRelease(int32_t lower, int32_t upper)
{
    requireExpressions(2, "exprMitlRelease");
    const expression_t right = popExpression();
    const expression_t left = popExpression();
    pushExpression(expression_t::makeList(
        MITL_RELEASE, {wrapped(left), codeConstant(lower), codeConstant(upper), wrapped(right)}, currentSourceRange(),
        type_t()));
}

void ExpressionBuilder::exprMitlDisj()
{
    requireExpressions(2, "exprMitlDisj");
    const expression_t right = popExpression();
    const expression_t left = popExpression();
    // Unlike until and release, the operands of a disjunction or conjunction are not wrapped.
    pushExpression(expression_t::makeBinary(MITL_DISJ, left, right, currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprMitlConj()
{
    requireExpressions(2, "exprMitlConj");
    const expression_t right = popExpression();
    const expression_t left = popExpression();
    pushExpression(expression_t::makeBinary(MITL_CONJ, left, right, currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprMitlNext()
{
    expression_t& top = topExpression();
    replaceTop(expression_t::makeUnary(MITL_NEXT, wrapped(top), currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprMitlAtom()
{
    expression_t& top = topExpression();
    // Does nothing when the top entry is already an MITL node, so an atom is never wrapped twice.
    if (!isMitlFormula(top)) {
        replaceTop(expression_t::makeUnary(MITL_ATOM, top, currentSourceRange(), type_t()));
    }
}

void ExpressionBuilder::exprMitlEventually(int32_t lower, int32_t upper)
{
    expression_t& top = topExpression();
    // Eventually f within [lower, upper] is built as true U f, with the constant 1 as its left
    // atom.
    replaceTop(expression_t::makeList(
        MITL_UNTIL, {makeMitlAtom(codeConstant(1)), codeConstant(lower), codeConstant(upper), wrapped(top)},
        currentSourceRange(), type_t()));
}

void ExpressionBuilder::exprMitlAlways(int32_t lower, int32_t upper)
{
    expression_t& top = topExpression();
    // Always f within [lower, upper] is built as false R f, with the constant 0 as its left atom.
    replaceTop(expression_t::makeList(
        MITL_RELEASE, {makeMitlAtom(codeConstant(0)), codeConstant(lower), codeConstant(upper), wrapped(top)},
        currentSourceRange(), type_t()));
}

// ---- scenario and observer ----

void ExpressionBuilder::exprScenario(const char* name)
{
    identifier_t symbol;
    // The identifier carries no position; the current range goes to the scenario node.
    resolve(name, symbol);
    pushExpression(expression_t::makeUnary(SCENARIO, expression_t::makeIdentifier(symbol, unpositioned),
                                           currentSourceRange(), type_t()));
}

expression_t ExpressionBuilder::makeObserverProperty()
{
    identifier_t observer;
    // The observer is looked up by the document's observerName. Its type's field indices locate
    // lmin and lmax, where -1 marks a missing location. The result is lmin leads-to lmax, with
    // both dot accesses typed bool.
    if (!resolve(document.observerName, observer)) {
        throw Bug("the observer process is not in the document");
    }
    const source_range_t range = currentSourceRange();
    expression_t dots[2];
    const char* locations[2] = {"lmin", "lmax"};
    for (int i = 0; i < 2; ++i) {
        const expression_t process = expression_t::makeIdentifier(observer, unpositioned);
        const int32_t index = observer.type().fieldIndex(locations[i]);
        if (index == -1) {
            throw Bug(boost::format("the observer process has no location %1%") % locations[i]);
        }
        dots[i] = expression_t::makeDot(process, index, range, type_t::makeBasic(TYPE_BOOL, unpositioned));
    }
    return expression_t::makeBinary(SCENARIO_LEADS_TO, dots[0], dots[1], range, type_t());
}

} // namespace Mavo
