#pragma once

// The one callback interface between the readers of the model language (scanner,
// parser, XML model reader) and the builders that fill the model document. The parser
// calls one operation per construct it reduces, bottom-up; larger pieces (expressions,
// types, statements) are left on the builder's own stacks and combined by later calls.
//
// Argument conventions: a `const char*` text is valid only during the call (it may lie
// in the scanner's token buffer), so a builder copies what it keeps; a prefix is the
// code read by ExpressionBuilder::applyPrefix (0 none, 1 const, 2 urgent, 4 broadcast,
// 6 urgent broadcast, 8 meta, 16 hybrid); a kind is a node_kind_t code or a special code
// of the operation.

#include <cstdint>
#include <string>
#include <vector>

namespace Mavo {

class ParserBuilder {
public:
    virtual ~ParserBuilder() = default;

    // Positions and diagnostics.
    virtual void notePosition(int32_t position, int32_t offset, int32_t line, const std::string& path) = 0;
    virtual void markRange(int32_t start, int32_t end) = 0;
    virtual void emitError(const std::string& message) = 0;
    virtual void emitWarning(const std::string& message) = 0;
    virtual bool namesType(const char* name) = 0;

    // Types, on the type stack.
    virtual void typeDuplicate() = 0;
    virtual void typePop() = 0;
    virtual void typeBool(int32_t prefix) = 0;
    virtual void typeInt(int32_t prefix) = 0;
    virtual void typeDouble(int32_t prefix) = 0;
    virtual void typeBoundedInt(int32_t prefix) = 0;
    virtual void typeChannel(int32_t prefix) = 0;
    virtual void typeClock(int32_t prefix) = 0;
    virtual void typeVoid() = 0;
    virtual void typeArrayOfSize(uint32_t indexTypeCount) = 0;
    virtual void typeArrayOfType(uint32_t indexTypeCount) = 0;
    virtual void typeScalar(int32_t prefix) = 0;
    virtual void typeName(int32_t prefix, const char* name) = 0;
    virtual void typeStruct(int32_t prefix, uint32_t fieldCount) = 0;

    // Declarations.
    virtual void structField(const char* name) = 0;
    virtual void declTypeDef(const char* name) = 0;
    virtual void declVar(const char* name, bool hasInitialiser) = 0;
    virtual void declInitialieserList(uint32_t elementCount) = 0;
    virtual void declFieldInit(const char* name) = 0;
    virtual void declProgress(bool hasGuard) = 0;
    virtual void ganttDeclStart(const char* name) = 0;
    virtual void ganttDeclSelect(const char* name) = 0;
    virtual void ganttDeclEnd() = 0;
    virtual void ganttStart() = 0;
    virtual void ganttEntrySelect(const char* name) = 0;
    virtual void ganttEntryEnd() = 0;
    virtual void declParameter(const char* name, bool byReference) = 0;
    virtual void declFuncBegin(const char* name) = 0;
    virtual void declFuncEnd() = 0;

    // Templates, locations and edges.
    virtual void procBegin(const char* name, bool isTimedAutomaton, const std::string& type,
                           const std::string& mode) = 0;
    virtual void procEnd() = 0;
    virtual void procState(const char* name, bool hasInvariant, bool hasRate) = 0;
    virtual void procStateCommit(const char* name) = 0;
    virtual void procStateUrgent(const char* name) = 0;
    virtual void procStateInit(const char* name) = 0;
    virtual void procEdgeBegin(const char* source, const char* destination, bool controllable,
                               const char* actionName) = 0;
    virtual void procEdgeEnd(const char* source, const char* destination) = 0;
    virtual void procSelect(const char* name) = 0;
    virtual void procGuard() = 0;
    virtual void procSync(int32_t direction) = 0;
    virtual void procUpdate() = 0;
    virtual void procProb() = 0;
    virtual void procBranchpoint(const char* name) = 0;

    // Scenario charts.
    virtual void procInstanceLine() = 0;
    virtual void instanceName(const char* name, bool withArguments) = 0;
    virtual void instanceNameBegin(const char* name) = 0;
    virtual void instancNameEnd(const char* name, uint32_t argumentCount) = 0;
    virtual void procMessage(const char* source, const char* target, int32_t location, bool inPrechart) = 0;
    virtual void procMessage(int32_t direction) = 0;
    virtual void procCondition(const std::vector<std::string>& anchors, int32_t location, bool inPrechart,
                               bool hot) = 0;
    virtual void procCondition() = 0;
    virtual void procLscUpdate(const char* anchor, int32_t location, bool inPrechart) = 0;
    virtual void procLscUpdate() = 0;
    virtual void hasPrechart(bool present) = 0;

    // Blocks and statements.
    virtual void blockBegin() = 0;
    virtual void blockEnd() = 0;
    virtual void emptyStatement() = 0;
    virtual void forBegin() = 0;
    virtual void forEnd() = 0;
    virtual void iterationBegin(const char* name) = 0;
    virtual void iterationEnd(const char* name) = 0;
    virtual void whileBegin() = 0;
    virtual void whileEnd() = 0;
    virtual void doWhileBegin() = 0;
    virtual void doWhileEnd() = 0;
    virtual void ifBegin() = 0;
    virtual void ifCondition() = 0;
    virtual void ifThen() = 0;
    virtual void ifThenElse(bool hasElse) = 0;
    virtual void breakStatement() = 0;
    virtual void continueStatement() = 0;
    virtual void switchStatement() = 0;
    virtual void switchEnd() = 0;
    virtual void caseBegin() = 0;
    virtual void caseEnd() = 0;
    virtual void defaultBegin() = 0;
    virtual void defaultEnd() = 0;
    virtual void exprStatement() = 0;
    virtual void returnStatement(bool hasValue) = 0;
    virtual void assertStatement() = 0;

    // Expressions, on the expression stack.
    virtual void exprFalse() = 0;
    virtual void exprTrue() = 0;
    virtual void exprDouble(double value) = 0;
    virtual void exprId(const char* name) = 0;
    virtual void exprNar(int32_t value) = 0;
    virtual void exprCallBegin() = 0;
    virtual void exprCallEnd(uint32_t argumentCount) = 0;
    virtual void exprArray() = 0;
    virtual void exprPostIncrement() = 0;
    virtual void exprPreIncrement() = 0;
    virtual void exprPostDecrement() = 0;
    virtual void exprPreDecrement() = 0;
    virtual void exprAssignment(int32_t kind) = 0;
    virtual void exprUnary(int32_t kind) = 0;
    virtual void exprBinary(int32_t kind) = 0;
    virtual void exprNary(int32_t kind, uint32_t operandCount) = 0;
    virtual void exprScenario(const char* name) = 0;
    virtual void exprTernary(int32_t kind, bool firstMissing) = 0;
    virtual void exprInlineIf() = 0;
    virtual void exprComma() = 0;
    virtual void exprDot(const char* name) = 0;
    virtual void exprDeadlock() = 0;
    virtual void exprForAllBegin(const char* name) = 0;
    virtual void exprForAllEnd(const char* name) = 0;
    virtual void exprExistsBegin(const char* name) = 0;
    virtual void exprExistsEnd(const char* name) = 0;
    virtual void exprSumBegin(const char* name) = 0;
    virtual void exprSumEnd(const char* name) = 0;
    virtual void exprSync(int32_t direction) = 0;
    virtual void declIO(const char* name, uint32_t parameterCount, uint32_t synchronisationCount) = 0;
    virtual void exprSMCControl() = 0;
    virtual void exprProbaQualitative(int32_t pathCode, int32_t comparisonKind, double probability) = 0;
    virtual void exprProbaQuantitative(int32_t pathCode) = 0;
    virtual void exprProbaCompare(int32_t firstPathCode, int32_t secondPathCode) = 0;
    virtual void exprProbaExpected(const char* name) = 0;
    virtual void exprBuiltinFunction1(int32_t kind) = 0;
    virtual void exprBuiltinFunction2(int32_t kind) = 0;
    virtual void exprBuiltinFunction3(int32_t kind) = 0;
    virtual void exprMitlFormula() = 0;
    virtual void exprMitlUntil(int32_t lower, int32_t upper) = 0;
    virtual void exprMitlRelease(int32_t lower, int32_t upper) = 0;
    virtual void exprMitlDisj() = 0;
    virtual void exprMitlConj() = 0;
    virtual void exprMitlNext() = 0;
    virtual void exprMitlAtom() = 0;
    virtual void exprMitlEventually(int32_t lower, int32_t upper) = 0;
    virtual void exprMitlAlways(int32_t lower, int32_t upper) = 0;
    virtual void exprSimulate(int32_t observedCount, bool hasFilter, int32_t keptRunCount) = 0;

    // System line, hooks and properties.
    virtual void instantiationBegin(const char* name, uint32_t parameterCount, const char* templateName) = 0;
    virtual void instantiationEnd(const char* name, uint32_t parameterCount, const char* templateName,
                                  uint32_t argumentCount) = 0;
    virtual void process(const char* name) = 0;
    virtual void processListEnd() = 0;
    virtual void done() = 0;
    virtual void expectText(const char* text) = 0;
    virtual void property() = 0;
    virtual void scenario(const char* name) = 0;
    virtual void parse(const char* text) = 0;

    // Priorities and dynamic templates.
    virtual void beforeUpdate() = 0;
    virtual void afterUpdate() = 0;
    virtual void beginChanPriority() = 0;
    virtual void addChanPriority(char separator) = 0;
    virtual void defaultChanPriority() = 0;
    virtual void incProcPriority() = 0;
    virtual void procPriority(const char* name) = 0;
    virtual void declDynamicTemplate(const std::string& name) = 0;
    virtual void exprSpawn(int32_t argumentCount) = 0;
    virtual void exprExit() = 0;
    virtual void exprNumOf() = 0;
    virtual void exprForAllDynamicBegin(const char* name, const char* templateName) = 0;
    virtual void exprForAllDynamicEnd(const char* name) = 0;
    virtual void exprExistsAllDynamicBegin(const char* name, const char* templateName) = 0;
    virtual void exprExistsAllDynamicEnd(const char* name) = 0;
    virtual void exprSumDynamicBegin(const char* name, const char* templateName) = 0;
    virtual void exprSumDynamicEnd(const char* name) = 0;
    virtual void exprForeachDynamicBegin(const char* name, const char* templateName) = 0;
    virtual void exprForeachDynamicEnd(const char* name) = 0;
    // No builder takes these and nothing calls them; their arguments are not fixed.
    virtual void exprMITLDynamicForAllBegin() = 0;
    virtual void exprMITLDynamicForAllEnd() = 0;
    virtual void exprMITLDynamicExistsBegin() = 0;
    virtual void exprMITLDynamicExistsEnd() = 0;
    virtual void exprDynamicProcessExpr() = 0;

    // Queries of the XML model document.
    virtual void queryBegin() = 0;
    virtual void queryFormula(const char* formula, const char* location) = 0;
    virtual void queryComment(const char* comment) = 0;
    virtual void queryEnd() = 0;

    // Formats with printf directives into 256 characters (a longer result is cut to
    // 255) and reports through emitError / emitWarning. A ready-made message must be
    // passed as the argument of "%s", never as the format.
    void handleError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void handleWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

} // namespace Mavo
