/*
 * Declares the common base that sits between the parser's callback interface ParserBuilder and the
 * concrete builders. It overrides the type, declaration, process, statement, expression, query and
 * dynamic-template callbacks, and gives derived classes the static reject helper. It holds the
 * only state those builders share: the current source range and the list of scenario-chart
 * template names. ExpressionBuilder reads currentRange through currentSourceRange, so whatever
 * range is held when a callback runs is the one its nodes and diagnostics carry. The position and
 * diagnostic callbacks, notePosition, emitError and emitWarning, are not overridden here;
 * ExpressionBuilder supplies them.
 */
#pragma once

// Base of every builder: keeps the current source range and the names of the document's
// scenario-chart templates, and rejects every operation that a builder does not take,
// so that a missing override fails loudly instead of silently dropping a construct.

#include "frontend/ParserBuilder.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Mavo {

// Derives publicly from ParserBuilder, so a builder is handed to the parser through that
// interface. A derived builder overrides just the callbacks it handles and inherits these
// overrides for the rest.
class AbstractBuilder : public ParserBuilder {
public:
    // Names of the scenario-chart templates in reading order (appended by the XML reader).
    std::vector<std::string> lscTemplateNames;

    // A plain pair of 32-bit offsets that ExpressionBuilder copies field by field into a
    // source_range_t. The default of currentRange, 0 to the largest int32_t, spans any position
    // until a narrower range is held.
    struct range_t {
        int32_t start;
        int32_t end;
    };
    // Every error and warning is recorded at this range; made nodes are stamped with it.
    range_t currentRange{0, std::numeric_limits<int32_t>::max()};

    // ExpressionBuilder stamps nodes and records diagnostics with currentRange as it stands when
    // each callback runs. A construct's range therefore has to be in currentRange before the
    // callback that builds it.
    void markRange(int32_t start, int32_t end) override;
    // ExpressionBuilder overrides this again and answers true only for a name that resolves in its
    // current scopes to a typedef symbol.
    bool namesType(const char* name) override;
    void done() override;
    void expectText(const char* text) override;

    // Both work on the builder's type stack; in ExpressionBuilder either one raises Bug when the
    // stack is empty.
    void typeDuplicate() override;
    void typePop() override;
    // ExpressionBuilder::applyPrefix reads the prefix code of these type callbacks as an exact
    // value (1 const, 2 urgent, 4 broadcast, 6 urgent broadcast, 8 meta, 16 hybrid), not as a set
    // of bits. Any other value, such as 3, leaves the type unprefixed.
    void typeBool(int32_t prefix) override;
    void typeInt(int32_t prefix) override;
    void typeDouble(int32_t prefix) override;
    void typeBoundedInt(int32_t prefix) override;
    void typeChannel(int32_t prefix) override;
    void typeClock(int32_t prefix) override;
    void typeVoid() override;
    void typeArrayOfSize(uint32_t indexTypeCount) override;
    void typeArrayOfType(uint32_t indexTypeCount) override;
    void typeScalar(int32_t prefix) override;
    void typeName(int32_t prefix, const char* name) override;
    void typeStruct(int32_t prefix, uint32_t fieldCount) override;
    void structField(const char* name) override;
    void declTypeDef(const char* name) override;
    void declVar(const char* name, bool hasInitialiser) override;
    void declInitialieserList(uint32_t elementCount) override;
    void declFieldInit(const char* name) override;
    void declProgress(bool hasGuard) override;
    void ganttDeclStart(const char* name) override;
    void ganttDeclSelect(const char* name) override;
    void ganttDeclEnd() override;
    void ganttStart() override;
    void ganttEntrySelect(const char* name) override;
    void ganttEntryEnd() override;
    void declParameter(const char* name, bool byReference) override;
    void declFuncBegin(const char* name) override;
    void declFuncEnd() override;
    void procBegin(const char* name, bool isTimedAutomaton, const std::string& type, const std::string& mode) override;
    void procEnd() override;
    void procState(const char* name, bool hasInvariant, bool hasRate) override;
    void procStateCommit(const char* name) override;
    void procStateUrgent(const char* name) override;
    void procStateInit(const char* name) override;
    void procEdgeBegin(const char* source, const char* destination, bool controllable, const char* actionName) override;
    void procEdgeEnd(const char* source, const char* destination) override;
    void procSelect(const char* name) override;
    void procGuard() override;
    void procSync(int32_t direction) override;
    void procUpdate() override;
    void procProb() override;
    void procBranchpoint(const char* name) override;
    void procInstanceLine() override;
    void instanceName(const char* name, bool withArguments) override;
    void instanceNameBegin(const char* name) override;
    void instancNameEnd(const char* name, uint32_t argumentCount) override;
    // procMessage, procCondition and procLscUpdate each come as two overloads: one carries the
    // scenario-chart anchors, location and prechart flag, and the other does not.
    void procMessage(const char* source, const char* target, int32_t location, bool inPrechart) override;
    void procMessage(int32_t direction) override;
    void procCondition(const std::vector<std::string>& anchors, int32_t location, bool inPrechart, bool hot) override;
    void procCondition() override;
    void procLscUpdate(const char* anchor, int32_t location, bool inPrechart) override;
    void procLscUpdate() override;
    void hasPrechart(bool present) override;
    void blockBegin() override;
    void blockEnd() override;
    void emptyStatement() override;
    void forBegin() override;
    void forEnd() override;
    void iterationBegin(const char* name) override;
    void iterationEnd(const char* name) override;
    void whileBegin() override;
    void whileEnd() override;
    void doWhileBegin() override;
    void doWhileEnd() override;
    void ifBegin() override;
    void ifCondition() override;
    void ifThen() override;
    void ifThenElse(bool hasElse) override;
    void breakStatement() override;
    void continueStatement() override;
    void switchStatement() override;
    void switchEnd() override;
    void caseBegin() override;
    void caseEnd() override;
    void defaultBegin() override;
    void defaultEnd() override;
    void exprStatement() override;
    void returnStatement(bool hasValue) override;
    void assertStatement() override;
    void exprFalse() override;
    void exprTrue() override;
    void exprDouble(double value) override;
    void exprId(const char* name) override;
    void exprNar(int32_t value) override;
    void exprCallBegin() override;
    // argumentCount does not count the callee; ExpressionBuilder takes argumentCount + 1
    // expressions off its stack, the callee deepest.
    void exprCallEnd(uint32_t argumentCount) override;
    void exprArray() override;
    void exprPostIncrement() override;
    void exprPreIncrement() override;
    void exprPostDecrement() override;
    void exprPreDecrement() override;
    // ExpressionBuilder casts kind straight to node_kind_t, so the parser has to pass node kinds
    // here.
    void exprAssignment(int32_t kind) override;
    void exprUnary(int32_t kind) override;
    void exprBinary(int32_t kind) override;
    // ExpressionBuilder takes operandCount expressions off the stack and keeps them in the order
    // they were pushed.
    void exprNary(int32_t kind, uint32_t operandCount) override;
    void exprScenario(const char* name) override;
    // When firstMissing is set, ExpressionBuilder takes only two operands and puts the constant 1
    // in place of the first.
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
    void exprSync(int32_t direction) override;
    void declIO(const char* name, uint32_t parameterCount, uint32_t synchronisationCount) override;
    void exprSMCControl() override;
    void exprProbaQualitative(int32_t pathCode, int32_t comparisonKind, double probability) override;
    void exprProbaQuantitative(int32_t pathCode) override;
    void exprProbaCompare(int32_t firstPathCode, int32_t secondPathCode) override;
    void exprProbaExpected(const char* name) override;
    void exprBuiltinFunction1(int32_t kind) override;
    void exprBuiltinFunction2(int32_t kind) override;
    void exprMitlFormula() override;
    void exprMitlUntil(int32_t lower, int32_t upper) override;
    void exprMitlRelease(int32_t lower, int32_t upper) override;
    void exprMitlDisj() override;
    void exprMitlConj() override;
    void exprMitlNext() override;
    void exprMitlAtom() override;
    void exprSimulate(int32_t observedCount, bool hasFilter, int32_t keptRunCount) override;
    void instantiationBegin(const char* name, uint32_t parameterCount, const char* templateName) override;
    void instantiationEnd(const char* name, uint32_t parameterCount, const char* templateName, uint32_t argumentCount) override;
    void process(const char* name) override;
    void processListEnd() override;
    void property() override;
    void scenario(const char* name) override;
    void parse(const char* text) override;
    void beforeUpdate() override;
    void afterUpdate() override;
    void beginChanPriority() override;
    void addChanPriority(char separator) override;
    void defaultChanPriority() override;
    void incProcPriority() override;
    void procPriority(const char* name) override;
    void declDynamicTemplate(const std::string& name) override;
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
    void exprMITLDynamicForAllBegin() override;
    void exprMITLDynamicForAllEnd() override;
    void exprMITLDynamicExistsBegin() override;
    void exprMITLDynamicExistsEnd() override;
    void exprDynamicProcessExpr() override;
    void queryBegin() override;
    void queryFormula(const char* formula, const char* location) override;
    void queryComment(const char* comment) override;
    void queryEnd() override;
protected:
    // Protected, so an AbstractBuilder exists only as the base part of a derived builder such as
    // ExpressionBuilder. It starts with an empty lscTemplateNames and the full default range.
    AbstractBuilder() = default;

    // Throws NotSupportedException "<operation> is not supported".
    [[noreturn]] static void reject(const char* operation);
};

} // namespace Mavo
