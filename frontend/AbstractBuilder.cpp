/*
 * Supplies printf-style error and warning reporting for ParserBuilder and the default behaviour of
 * every AbstractBuilder callback. handleError and handleWarning format their arguments into one
 * bounded message and pass it to emitError or emitWarning. Among the AbstractBuilder callbacks,
 * markRange records the range, namesType answers false, and done and expectText do nothing. Every
 * other callback throws NotSupportedException naming itself through reject. A builder therefore
 * has to override every callback its input reaches, or the first call it leaves to these defaults
 * throws that exception.
 */
#include "frontend/AbstractBuilder.h"

#include "model/NotSupportedException.h"

#include <cstdarg>
#include <cstdio>

namespace Mavo {

namespace {

// One formatted message of at most 255 characters.
std::string formatMessage(const char* format, va_list args)
{
    // 256 bytes leave room for 255 characters and the terminator. vsnprintf cuts a longer message
    // there and still terminates it, so a 300-character message comes out as its first 255.
    char buffer[256];
    // n is the length the full message would have had, not the length written. It is checked only
    // for the negative error case, so a cut message is returned like any other.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    // A negative result is a formatting error, and the buffer's contents are then not relied on:
    // the message becomes empty.
    if (n < 0) buffer[0] = '\0';
    // Built from the terminated buffer, so the string ends at the first NUL in the formatted text.
    return std::string(buffer);
}

} // namespace

void ParserBuilder::handleError(const char* format, ...)
{
    // The argument list is usable only between va_start and va_end, so formatting has to happen
    // inside that bracket. formatMessage consumes the list, so it must not be handed to anything
    // else afterwards.
    va_list args;
    va_start(args, format);
    std::string message = formatMessage(format, args);
    va_end(args);
    // Reporting comes after va_end, so if emitError throws, the list has already been closed.
    emitError(message);
}

void ParserBuilder::handleWarning(const char* format, ...)
{
    // Same order as handleError: format inside the va_start/va_end bracket, close the list, then
    // report through emitWarning.
    va_list args;
    va_start(args, format);
    std::string message = formatMessage(format, args);
    va_end(args);
    emitWarning(message);
}

// Never returns: it always throws, with the operation name followed by " is not supported". For
// example, reject("typePop") raises "typePop is not supported".
void AbstractBuilder::reject(const char* operation)
{
    throw NotSupportedException(std::string(operation) + " is not supported");
}

// Each call overwrites the stored range. The pair is taken as given, with no check that start is
// at most end.
void AbstractBuilder::markRange(int32_t start, int32_t end) { currentRange = {start, end}; }
// Whatever text it is given, the default treats no name as a type.
bool AbstractBuilder::namesType(const char*) { return false; }
// Together with markRange and namesType, done and expectText are the only callbacks here that do
// not throw: they accept any call and have no effect.
void AbstractBuilder::done() {}
void AbstractBuilder::expectText(const char*) {}

// Every callback from here on ignores its arguments and throws through reject with its own name.
// The message is therefore the same whatever values the parser passed.
void AbstractBuilder::typeDuplicate() { reject("typeDuplicate"); }
void AbstractBuilder::typePop() { reject("typePop"); }
void AbstractBuilder::typeBool(int32_t) { reject("typeBool"); }
void AbstractBuilder::typeInt(int32_t) { reject("typeInt"); }
void AbstractBuilder::typeDouble(int32_t) { reject("typeDouble"); }
void AbstractBuilder::typeBoundedInt(int32_t) { reject("typeBoundedInt"); }
void AbstractBuilder::typeChannel(int32_t) { reject("typeChannel"); }
void AbstractBuilder::typeClock(int32_t) { reject("typeClock"); }
void AbstractBuilder::typeVoid() { reject("typeVoid"); }
// The two array forms throw separately, so a builder that supports arrays has to override
// whichever of the two its parser calls.
void AbstractBuilder::typeArrayOfSize(uint32_t) { reject("typeArrayOfSize"); }
void AbstractBuilder::typeArrayOfType(uint32_t) { reject("typeArrayOfType"); }
void AbstractBuilder::typeScalar(int32_t) { reject("typeScalar"); }
void AbstractBuilder::typeName(int32_t, const char*) { reject("typeName"); }
void AbstractBuilder::typeStruct(int32_t, uint32_t) { reject("typeStruct"); }
void AbstractBuilder::structField(const char*) { reject("structField"); }
void AbstractBuilder::declTypeDef(const char*) { reject("declTypeDef"); }
void AbstractBuilder::declVar(const char*, bool) { reject("declVar"); }
void AbstractBuilder::declInitialieserList(uint32_t) { reject("declInitialieserList"); }
void AbstractBuilder::declFieldInit(const char*) { reject("declFieldInit"); }
void AbstractBuilder::declProgress(bool) { reject("declProgress"); }
// The gantt declaration and entry callbacks throw at start, select and end alike. Overriding only
// the start still leaves the matching select and end throwing.
void AbstractBuilder::ganttDeclStart(const char*) { reject("ganttDeclStart"); }
void AbstractBuilder::ganttDeclSelect(const char*) { reject("ganttDeclSelect"); }
void AbstractBuilder::ganttDeclEnd() { reject("ganttDeclEnd"); }
void AbstractBuilder::ganttStart() { reject("ganttStart"); }
void AbstractBuilder::ganttEntrySelect(const char*) { reject("ganttEntrySelect"); }
void AbstractBuilder::ganttEntryEnd() { reject("ganttEntryEnd"); }
void AbstractBuilder::declParameter(const char*, bool) { reject("declParameter"); }
// Begin and End halves are rejected independently, so a builder must override both halves of each
// pair it accepts.
void AbstractBuilder::declFuncBegin(const char*) { reject("declFuncBegin"); }
void AbstractBuilder::declFuncEnd() { reject("declFuncEnd"); }
void AbstractBuilder::procBegin(const char*, bool, const std::string&, const std::string&) { reject("procBegin"); }
void AbstractBuilder::procEnd() { reject("procEnd"); }
// procState and the commit, urgent and init marks that follow each throw on their own. Accepting
// states therefore does not accept any of the marks.
void AbstractBuilder::procState(const char*, bool, bool) { reject("procState"); }
void AbstractBuilder::procStateCommit(const char*) { reject("procStateCommit"); }
void AbstractBuilder::procStateUrgent(const char*) { reject("procStateUrgent"); }
void AbstractBuilder::procStateInit(const char*) { reject("procStateInit"); }
void AbstractBuilder::procEdgeBegin(const char*, const char*, bool, const char*) { reject("procEdgeBegin"); }
void AbstractBuilder::procEdgeEnd(const char*, const char*) { reject("procEdgeEnd"); }
void AbstractBuilder::procSelect(const char*) { reject("procSelect"); }
void AbstractBuilder::procGuard() { reject("procGuard"); }
void AbstractBuilder::procSync(int32_t) { reject("procSync"); }
void AbstractBuilder::procUpdate() { reject("procUpdate"); }
void AbstractBuilder::procProb() { reject("procProb"); }
void AbstractBuilder::procBranchpoint(const char*) { reject("procBranchpoint"); }
void AbstractBuilder::procInstanceLine() { reject("procInstanceLine"); }
void AbstractBuilder::instanceName(const char*, bool) { reject("instanceName"); }
void AbstractBuilder::instanceNameBegin(const char*) { reject("instanceNameBegin"); }
void AbstractBuilder::instancNameEnd(const char*, uint32_t) { reject("instancNameEnd"); }
// Both procMessage overloads report under the same name, so the exception text does not tell which
// of the two was called. The same holds for procCondition and procLscUpdate below.
void AbstractBuilder::procMessage(const char*, const char*, int32_t, bool) { reject("procMessage"); }
void AbstractBuilder::procMessage(int32_t) { reject("procMessage"); }
void AbstractBuilder::procCondition(const std::vector<std::string>&, int32_t, bool, bool) { reject("procCondition"); }
void AbstractBuilder::procCondition() { reject("procCondition"); }
void AbstractBuilder::procLscUpdate(const char*, int32_t, bool) { reject("procLscUpdate"); }
void AbstractBuilder::procLscUpdate() { reject("procLscUpdate"); }
void AbstractBuilder::hasPrechart(bool) { reject("hasPrechart"); }
// Each statement callback throws, including emptyStatement, so even an empty statement needs an
// override to be accepted.
void AbstractBuilder::blockBegin() { reject("blockBegin"); }
void AbstractBuilder::blockEnd() { reject("blockEnd"); }
void AbstractBuilder::emptyStatement() { reject("emptyStatement"); }
void AbstractBuilder::forBegin() { reject("forBegin"); }
void AbstractBuilder::forEnd() { reject("forEnd"); }
void AbstractBuilder::iterationBegin(const char*) { reject("iterationBegin"); }
void AbstractBuilder::iterationEnd(const char*) { reject("iterationEnd"); }
void AbstractBuilder::whileBegin() { reject("whileBegin"); }
void AbstractBuilder::whileEnd() { reject("whileEnd"); }
void AbstractBuilder::doWhileBegin() { reject("doWhileBegin"); }
void AbstractBuilder::doWhileEnd() { reject("doWhileEnd"); }
// All four if callbacks throw, and ifThenElse throws whatever its flag.
void AbstractBuilder::ifBegin() { reject("ifBegin"); }
void AbstractBuilder::ifCondition() { reject("ifCondition"); }
void AbstractBuilder::ifThen() { reject("ifThen"); }
void AbstractBuilder::ifThenElse(bool) { reject("ifThenElse"); }
void AbstractBuilder::breakStatement() { reject("breakStatement"); }
void AbstractBuilder::continueStatement() { reject("continueStatement"); }
void AbstractBuilder::switchStatement() { reject("switchStatement"); }
void AbstractBuilder::switchEnd() { reject("switchEnd"); }
void AbstractBuilder::caseBegin() { reject("caseBegin"); }
void AbstractBuilder::caseEnd() { reject("caseEnd"); }
void AbstractBuilder::defaultBegin() { reject("defaultBegin"); }
void AbstractBuilder::defaultEnd() { reject("defaultEnd"); }
void AbstractBuilder::exprStatement() { reject("exprStatement"); }
void AbstractBuilder::returnStatement(bool) { reject("returnStatement"); }
void AbstractBuilder::assertStatement() { reject("assertStatement"); }
// Literal and identifier expressions throw too, so no expression, however simple, can be built on
// these defaults.
void AbstractBuilder::exprFalse() { reject("exprFalse"); }
void AbstractBuilder::exprTrue() { reject("exprTrue"); }
void AbstractBuilder::exprDouble(double) { reject("exprDouble"); }
void AbstractBuilder::exprId(const char*) { reject("exprId"); }
void AbstractBuilder::exprNar(int32_t) { reject("exprNar"); }
void AbstractBuilder::exprCallBegin() { reject("exprCallBegin"); }
void AbstractBuilder::exprCallEnd(uint32_t) { reject("exprCallEnd"); }
void AbstractBuilder::exprArray() { reject("exprArray"); }
void AbstractBuilder::exprPostIncrement() { reject("exprPostIncrement"); }
void AbstractBuilder::exprPreIncrement() { reject("exprPreIncrement"); }
void AbstractBuilder::exprPostDecrement() { reject("exprPostDecrement"); }
void AbstractBuilder::exprPreDecrement() { reject("exprPreDecrement"); }
void AbstractBuilder::exprAssignment(int32_t) { reject("exprAssignment"); }
void AbstractBuilder::exprUnary(int32_t) { reject("exprUnary"); }
void AbstractBuilder::exprBinary(int32_t) { reject("exprBinary"); }
void AbstractBuilder::exprNary(int32_t, uint32_t) { reject("exprNary"); }
void AbstractBuilder::exprScenario(const char*) { reject("exprScenario"); }
void AbstractBuilder::exprTernary(int32_t, bool) { reject("exprTernary"); }
void AbstractBuilder::exprInlineIf() { reject("exprInlineIf"); }
void AbstractBuilder::exprComma() { reject("exprComma"); }
void AbstractBuilder::exprDot(const char*) { reject("exprDot"); }
void AbstractBuilder::exprDeadlock() { reject("exprDeadlock"); }
void AbstractBuilder::exprForAllBegin(const char*) { reject("exprForAllBegin"); }
void AbstractBuilder::exprForAllEnd(const char*) { reject("exprForAllEnd"); }
void AbstractBuilder::exprExistsBegin(const char*) { reject("exprExistsBegin"); }
void AbstractBuilder::exprExistsEnd(const char*) { reject("exprExistsEnd"); }
void AbstractBuilder::exprSumBegin(const char*) { reject("exprSumBegin"); }
void AbstractBuilder::exprSumEnd(const char*) { reject("exprSumEnd"); }
void AbstractBuilder::exprSync(int32_t) { reject("exprSync"); }
void AbstractBuilder::declIO(const char*, uint32_t, uint32_t) { reject("declIO"); }
void AbstractBuilder::exprSMCControl() { reject("exprSMCControl"); }
// The double argument is ignored like the integers; only the operation name reaches the message.
void AbstractBuilder::exprProbaQualitative(int32_t, int32_t, double) { reject("exprProbaQualitative"); }
void AbstractBuilder::exprProbaQuantitative(int32_t) { reject("exprProbaQuantitative"); }
void AbstractBuilder::exprProbaCompare(int32_t, int32_t) { reject("exprProbaCompare"); }
void AbstractBuilder::exprProbaExpected(const char*) { reject("exprProbaExpected"); }
void AbstractBuilder::exprBuiltinFunction1(int32_t) { reject("exprBuiltinFunction1"); }
void AbstractBuilder::exprBuiltinFunction2(int32_t) { reject("exprBuiltinFunction2"); }
void AbstractBuilder::exprMitlFormula() { reject("exprMitlFormula"); }
void AbstractBuilder::exprMitlUntil(int32_t, int32_t) { reject("exprMitlUntil"); }
void AbstractBuilder::exprMitlRelease(int32_t, int32_t) { reject("exprMitlRelease"); }
void AbstractBuilder::exprMitlDisj() { reject("exprMitlDisj"); }
void AbstractBuilder::exprMitlConj() { reject("exprMitlConj"); }
void AbstractBuilder::exprMitlNext() { reject("exprMitlNext"); }
void AbstractBuilder::exprMitlAtom() { reject("exprMitlAtom"); }
void AbstractBuilder::exprSimulate(int32_t, bool, int32_t) { reject("exprSimulate"); }
void AbstractBuilder::instantiationBegin(const char*, uint32_t, const char*) { reject("instantiationBegin"); }
void AbstractBuilder::instantiationEnd(const char*, uint32_t, const char*, uint32_t) { reject("instantiationEnd"); }
void AbstractBuilder::process(const char*) { reject("process"); }
void AbstractBuilder::processListEnd() { reject("processListEnd"); }
void AbstractBuilder::property() { reject("property"); }
void AbstractBuilder::scenario(const char*) { reject("scenario"); }
// parse itself throws here, so calling it on a builder that keeps this default fails at once with
// "parse is not supported".
void AbstractBuilder::parse(const char*) { reject("parse"); }
void AbstractBuilder::beforeUpdate() { reject("beforeUpdate"); }
void AbstractBuilder::afterUpdate() { reject("afterUpdate"); }
void AbstractBuilder::beginChanPriority() { reject("beginChanPriority"); }
void AbstractBuilder::addChanPriority(char) { reject("addChanPriority"); }
void AbstractBuilder::defaultChanPriority() { reject("defaultChanPriority"); }
void AbstractBuilder::incProcPriority() { reject("incProcPriority"); }
void AbstractBuilder::procPriority(const char*) { reject("procPriority"); }
// The dynamic-template callbacks below follow the same rule: each Begin and its End throw
// separately, and each needs its own override.
void AbstractBuilder::declDynamicTemplate(const std::string&) { reject("declDynamicTemplate"); }
void AbstractBuilder::exprSpawn(int32_t) { reject("exprSpawn"); }
void AbstractBuilder::exprExit() { reject("exprExit"); }
void AbstractBuilder::exprNumOf() { reject("exprNumOf"); }
void AbstractBuilder::exprForAllDynamicBegin(const char*, const char*) { reject("exprForAllDynamicBegin"); }
void AbstractBuilder::exprForAllDynamicEnd(const char*) { reject("exprForAllDynamicEnd"); }
void AbstractBuilder::exprExistsAllDynamicBegin(const char*, const char*) { reject("exprExistsAllDynamicBegin"); }
void AbstractBuilder::exprExistsAllDynamicEnd(const char*) { reject("exprExistsAllDynamicEnd"); }
void AbstractBuilder::exprSumDynamicBegin(const char*, const char*) { reject("exprSumDynamicBegin"); }
void AbstractBuilder::exprSumDynamicEnd(const char*) { reject("exprSumDynamicEnd"); }
void AbstractBuilder::exprForeachDynamicBegin(const char*, const char*) { reject("exprForeachDynamicBegin"); }
void AbstractBuilder::exprForeachDynamicEnd(const char*) { reject("exprForeachDynamicEnd"); }
void AbstractBuilder::exprMITLDynamicForAllBegin() { reject("exprMITLDynamicForAllBegin"); }
void AbstractBuilder::exprMITLDynamicForAllEnd() { reject("exprMITLDynamicForAllEnd"); }
void AbstractBuilder::exprMITLDynamicExistsBegin() { reject("exprMITLDynamicExistsBegin"); }
void AbstractBuilder::exprMITLDynamicExistsEnd() { reject("exprMITLDynamicExistsEnd"); }
void AbstractBuilder::exprDynamicProcessExpr() { reject("exprDynamicProcessExpr"); }
// Unlike its neighbours, queryBegin passes a longer text, so its exception reads "queryBegin not
// implemented is not supported".
void AbstractBuilder::queryBegin() { reject("queryBegin not implemented"); }
void AbstractBuilder::queryFormula(const char*, const char*) { reject("queryFormula"); }
void AbstractBuilder::queryComment(const char*) { reject("queryComment"); }
// queryEnd throws like the rest, so a builder that reads queries must override queryBegin,
// queryFormula, queryComment and queryEnd.
void AbstractBuilder::queryEnd() { reject("queryEnd"); }
} // namespace Mavo
