#pragma once

// Turns the parser's expression and type callbacks into expression and type trees of
// the model document. The parser reduces bottom-up, so the pieces built so far wait on
// an expression stack and a type stack until an operator, call, member access or type
// constructor combines them. Names are resolved at once, against a stack of scopes
// whose bottom is the document's global scope.
//
// Every pop checks the stack depth: after error recovery in the parser the stacks can
// drift, and a drift is an internal error (Bug), never a read past the end.

#include "frontend/AbstractBuilder.h"
#include "model/Expression.h"
#include "model/SourceRange.h"
#include "model/Symbols.h"
#include "model/TimedAutomataSystem.h"
#include "model/Type.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace Mavo {

class ExpressionBuilder : public AbstractBuilder {
public:
    explicit ExpressionBuilder(TimedAutomataSystem& system);
    ~ExpressionBuilder() override;

    ExpressionBuilder(const ExpressionBuilder&) = delete;
    ExpressionBuilder& operator=(const ExpressionBuilder&) = delete;

    // Positions and diagnostics.
    void notePosition(int32_t position, int32_t offset, int32_t line, const std::string& path) override;
    void emitError(const std::string& message) override;
    void emitWarning(const std::string& message) override;
    bool namesType(const char* name) override;

    // Types.
    void typeDuplicate() override;
    void typePop() override;
    void typeBool(int32_t prefix) override;
    void typeInt(int32_t prefix) override;
    void typeDouble(int32_t prefix) override;
    void typeBoundedInt(int32_t prefix) override;
    void typeChannel(int32_t prefix) override;
    void typeClock(int32_t prefix) override;
    void typeVoid() override;
    void typeScalar(int32_t prefix) override;
    void typeName(int32_t prefix, const char* name) override;

    // Expressions.
    void exprFalse() override;
    void exprTrue() override;
    void exprDouble(double value) override;
    void exprId(const char* name) override;
    void exprNar(int32_t value) override;
    void exprCallBegin() override;
    void exprCallEnd(uint32_t argumentCount) override;
    void exprArray() override;
    void exprPostIncrement() override;
    void exprPreIncrement() override;
    void exprPostDecrement() override;
    void exprPreDecrement() override;
    void exprAssignment(int32_t kind) override;
    void exprUnary(int32_t kind) override;
    void exprBinary(int32_t kind) override;
    void exprNary(int32_t kind, uint32_t operandCount) override;
    void exprScenario(const char* name) override;
    void exprTernary(int32_t kind, bool firstMissing) override;
    void exprInlineIf() override;
    void exprComma() override;
    void exprDot(const char* name) override;
    void exprDeadlock() override;
    void exprForAllBegin(const char* name) override;
    void exprForAllEnd(const char* name) override;
    void exprExistsBegin(const char* name) override;
    void exprExistsEnd(const char* name) override;
    void exprSumBegin(const char* name) override;
    void exprSumEnd(const char* name) override;

    // Statistical and MITL query forms.
    void exprSMCControl() override;
    void exprProbaQualitative(int32_t pathCode, int32_t comparisonKind, double probability) override;
    void exprProbaQuantitative(int32_t pathCode) override;
    void exprProbaCompare(int32_t firstPathCode, int32_t secondPathCode) override;
    void exprProbaExpected(const char* name) override;
    void exprBuiltinFunction1(int32_t kind) override;
    void exprBuiltinFunction2(int32_t kind) override;
    void exprBuiltinFunction3(int32_t kind) override;
    void exprMitlFormula() override;
    void exprMitlUntil(int32_t lower, int32_t upper) override;
    void exprMitlRelease(int32_t lower, int32_t upper) override;
    void exprMitlDisj() override;
    void exprMitlConj() override;
    void exprMitlNext() override;
    void exprMitlAtom() override;
    void exprMitlEventually(int32_t lower, int32_t upper) override;
    void exprMitlAlways(int32_t lower, int32_t upper) override;
    void exprSimulate(int32_t observedCount, bool hasFilter, int32_t keptRunCount) override;

    // Dynamic templates.
    void exprSpawn(int32_t argumentCount) override;
    void exprExit() override;
    void exprNumOf() override;
    void exprForAllDynamicBegin(const char* name, const char* templateName) override;
    void exprForAllDynamicEnd(const char* name) override;
    void exprExistsAllDynamicBegin(const char* name, const char* templateName) override;
    void exprExistsAllDynamicEnd(const char* name) override;
    void exprSumDynamicBegin(const char* name, const char* templateName) override;
    void exprSumDynamicEnd(const char* name) override;
    void exprForeachDynamicBegin(const char* name, const char* templateName) override;
    void exprForeachDynamicEnd(const char* name) override;

    virtual bool isPropertyBuilder();

    // ---- services for the derived builders, the property builder and the compiler ----

    // Looks the name up from the top scope along its parent chain.
    bool resolve(const std::string& name, identifier_t& symbol) const;
    // Constants at the current range.
    expression_t makeConstant(int32_t value) const;
    expression_t makeDoubleConstant(double value) const;
    // Wraps the type in the prefix nodes of the code (0 none, 1 const, 2 urgent,
    // 4 broadcast, 6 urgent broadcast, 8 meta, 16 hybrid); other codes change nothing.
    type_t applyPrefix(uint32_t prefix, const type_t& type) const;

    void pushScope(const scope_t& scope);
    // The global scope at the bottom is never popped: Bug.
    void popScope();
    // Drops the top n expressions (none for n <= 0); Bug when fewer are there.
    void popExpressions(int32_t n);
    std::vector<expression_t>& getExpressions() { return exprStack; }

    // Binds a dynamic quantifier's variable to the scope of the dynamic template;
    // TypeException "Template referenced before used" when its body is not given yet.
    void bindDynamicVariable(template_rec_t& dynamicTemplate, const std::string& name);
    // The observer query over the "lmin" and "lmax" locations of the observer process.
    expression_t makeObserverProperty();

    static bool isMitlFormula(const expression_t& expression);
    // The MITL atom (unpositioned, no type) over a state predicate.
    static expression_t makeMitlAtom(const expression_t& predicate);

protected:
    source_range_t currentSourceRange() const { return {currentRange.start, currentRange.end}; }

    // Stack access with depth checks; the operation names the caller in the Bug text.
    void requireExpressions(std::size_t count, const char* operation) const;
    void requireTypes(std::size_t count, const char* operation) const;
    // depth 0 is the top.
    expression_t& topExpression(std::size_t depth = 0);
    expression_t popExpression();
    // Both refuse an expression nested deeper than ExpressionTooDeep allows: a constant
    // false takes its place and ExpressionTooDeep is thrown.
    void pushExpression(const expression_t& expression);
    void replaceTop(const expression_t& expression);
    type_t& topType(std::size_t depth = 0);
    type_t popType();
    void pushType(const type_t& type) { typeStack.push_back(type); }
    const scope_t& topScope() const { return scopeStack.back(); }
    std::size_t scopeDepth() const { return scopeStack.size(); }

    // Adds to the set every symbol the expression depends on: what it reads and, for
    // every variable among them, what its initialiser reads, transitively.
    static void collectDependencies(symbol_set_t& symbols, const expression_t& expression);

    // Shared by the four dynamic quantifiers; ending is the text after the template name
    // in the "Unknown dynamic template" message.
    void beginDynamicQuantifier(const char* name, const char* templateName, const char* ending);
    // Ends a dynamic quantifier with a node (variable, template, body) of the kind.
    void endDynamicQuantifier(const char* name, node_kind_t kind, const type_t& type);
    // Member access through the variable of a quantifier over a dynamic template.
    void dotOnDynamicVariable(const char* member);

    void refuseTooDeep(expression_t& slot) const;

    std::vector<expression_t> exprStack; // newest last
    std::vector<type_t> typeStack;       // newest last
    std::deque<scope_t> scopeStack;      // innermost last; the bottom is the global scope
    TimedAutomataSystem& document;       // not owned
    template_rec_t* currentTemplate = nullptr; // set and cleared by the system builder
    int32_t scalarsetCount = 0;          // names the scalar sets made so far
    // Variable name of an open quantifier over a dynamic template -> that template's scope.
    std::map<std::string, scope_t> dynamicScopes;
};

} // namespace Mavo
