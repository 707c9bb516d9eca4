/*
 * Turns each builder callback a frontend makes into a formatted text line, so a test can compare
 * the whole call sequence with expected text. Each override passes its own name and arguments to
 * record. record formats them through the put overloads, stores the line and the builder's
 * currentRange via append, and then checks refusals. emitError and emitWarning call append
 * directly, so no refusal ever applies to them, and errors also keep their range in errorRanges.
 * namesType and notePosition answer or store without adding a line, so they never show in joined.
 */
#pragma once

// A builder for tests that records every call it receives as one text line, such as
// "exprBinary(2)" or "declVar(x, 1)": names and texts as given, flags as 0 or 1,
// characters by their codes. Reported errors and warnings are lines too ("error(...)",
// "warning(...)"), with the range current when they were reported. A call can be made
// to refuse its construct with a TypeException, as a real builder would.

#include "frontend/AbstractBuilder.h"

#include "model/TypeException.h"

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Mavo::testing {

// All state is public: a test fills typeNames and refusals before driving the frontend, then reads
// calls, ranges, errors, warnings and positions afterwards.
class RecordingBuilder : public AbstractBuilder {
public:
    // One notePosition call as stored; the defaulted equality lets a test compare the positions
    // vector against a vector of expected entries directly.
    struct position_t {
        int32_t position;
        int32_t offset;
        int32_t line;
        std::string path;
        bool operator==(const position_t&) const = default;
    };

    // Every recorded line, in order, with the current range at the time of the call.
    std::vector<std::string> calls;
    // Parallel to calls: append pushes to both together, so ranges[i] is the range current when
    // calls[i] was recorded.
    std::vector<range_t> ranges;
    // Only the error and warning messages.
    std::vector<std::string> errors;
    // Parallel to errors, filled in the same emitError call, so errorRanges[i] belongs to
    // errors[i].
    std::vector<range_t> errorRanges;
    // Warnings keep no range list of their own; their range is only the ranges entry paired with
    // their line in calls.
    std::vector<std::string> warnings;
    // Every line start registered through notePosition.
    std::vector<position_t> positions;

    // Names for which namesType answers true.
    std::set<std::string> typeNames;
    // Operation name -> message: that operation records itself and then throws
    // TypeException with the message.
    std::map<std::string, std::string> refusals;

    // All lines joined with a blank between them.
    std::string joined() const
    {
        // Starts empty, and an empty result doubles as the sign that no line has been written yet.
        std::string out;
        for (const std::string& line : calls) {
            // The blank goes before every line but the first, so there is no leading or trailing
            // blank; e.g. calls {"exprId(x)", "exprBinary(2)"} gives "exprId(x) exprBinary(2)".
            // This works because every recorded line holds at least its parentheses and so is
            // never empty.
            if (!out.empty()) out += ' ';
            out += line;
        }
        // With no calls recorded the result is the empty string.
        return out;
    }

    // The range current when the first line equal to the given one was recorded.
    range_t rangeOf(const std::string& line) const
    {
        // Linear scan from the start, so for duplicate lines the earliest one's range wins; lines
        // must match exactly, arguments and separators included.
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == line) return ranges[i];
        }
        // No matching line, including the case of no calls at all, gives {-1, -1}, which a test
        // can tell apart from a recorded range.
        return {-1, -1};
    }

    // Stored only: no line goes into calls, so position notes never change joined or rangeOf.
    void notePosition(int32_t position, int32_t offset, int32_t line, const std::string& path) override
    {
        positions.push_back({position, offset, line, path});
    }
    // Uses append rather than record, so a refusals entry keyed "error" is never consulted and
    // reporting an error never throws.
    void emitError(const std::string& message) override
    {
        errors.push_back(message);
        // Pushed right after the message so errors and errorRanges stay the same length.
        errorRanges.push_back(currentRange);
        append("error(" + message + ")");
    }
    // Like emitError this bypasses record and refusals; the message lands in warnings and, as a
    // line, in calls.
    void emitWarning(const std::string& message) override
    {
        warnings.push_back(message);
        append("warning(" + message + ")");
    }
    // Only a lookup, nothing is recorded; name is turned into a std::string for the search, so it
    // must point at a valid C string.
    bool namesType(const char* name) override { return typeNames.count(name) != 0; }

    // Each override from here on forwards its arguments in declaration order, so the recorded line
    // lists them in the same order as the parameters.
    void typeDuplicate() override { record("typeDuplicate"); }
    void typePop() override { record("typePop"); }
    void typeBool(int32_t prefix) override { record("typeBool", prefix); }
    void typeInt(int32_t prefix) override { record("typeInt", prefix); }
    void typeDouble(int32_t prefix) override { record("typeDouble", prefix); }
    void typeBoundedInt(int32_t prefix) override { record("typeBoundedInt", prefix); }
    void typeChannel(int32_t prefix) override { record("typeChannel", prefix); }
    void typeClock(int32_t prefix) override { record("typeClock", prefix); }
    void typeVoid() override { record("typeVoid"); }
    void typeArrayOfSize(uint32_t indexTypeCount) override { record("typeArrayOfSize", indexTypeCount); }
    void typeArrayOfType(uint32_t indexTypeCount) override { record("typeArrayOfType", indexTypeCount); }
    void typeScalar(int32_t prefix) override { record("typeScalar", prefix); }
    // The prefix comes first, then the name, e.g. typeName(3, "T") records "typeName(3, T)".
    void typeName(int32_t prefix, const char* name) override { record("typeName", prefix, name); }
    void typeStruct(int32_t prefix, uint32_t fieldCount) override { record("typeStruct", prefix, fieldCount); }
    void structField(const char* name) override { record("structField", name); }
    void declTypeDef(const char* name) override { record("declTypeDef", name); }
    void declVar(const char* name, bool hasInitialiser) override { record("declVar", name, hasInitialiser); }
    void declInitialieserList(uint32_t elementCount) override { record("declInitialieserList", elementCount); }
    void declFieldInit(const char* name) override { record("declFieldInit", name); }
    void declProgress(bool hasGuard) override { record("declProgress", hasGuard); }
    void ganttDeclStart(const char* name) override { record("ganttDeclStart", name); }
    void ganttDeclSelect(const char* name) override { record("ganttDeclSelect", name); }
    void ganttDeclEnd() override { record("ganttDeclEnd"); }
    void ganttStart() override { record("ganttStart"); }
    void ganttEntrySelect(const char* name) override { record("ganttEntrySelect", name); }
    void ganttEntryEnd() override { record("ganttEntryEnd"); }
    void declParameter(const char* name, bool byReference) override { record("declParameter", name, byReference); }
    void declFuncBegin(const char* name) override { record("declFuncBegin", name); }
    void declFuncEnd() override { record("declFuncEnd"); }
    // name comes in as const char* and type and mode as std::string; both put overloads write the
    // text unchanged, e.g. "procBegin(P, 1, T, M)".
    void procBegin(const char* name, bool isTimedAutomaton, const std::string& type, const std::string& mode) override { record("procBegin", name, isTimedAutomaton, type, mode); }
    void procEnd() override { record("procEnd"); }
    void procState(const char* name, bool hasInvariant, bool hasRate) override { record("procState", name, hasInvariant, hasRate); }
    void procStateCommit(const char* name) override { record("procStateCommit", name); }
    void procStateUrgent(const char* name) override { record("procStateUrgent", name); }
    void procStateInit(const char* name) override { record("procStateInit", name); }
    void procEdgeBegin(const char* source, const char* destination, bool controllable, const char* actionName) override { record("procEdgeBegin", source, destination, controllable, actionName); }
    void procEdgeEnd(const char* source, const char* destination) override { record("procEdgeEnd", source, destination); }
    void procSelect(const char* name) override { record("procSelect", name); }
    void procGuard() override { record("procGuard"); }
    void procSync(int32_t direction) override { record("procSync", direction); }
    void procUpdate() override { record("procUpdate"); }
    void procProb() override { record("procProb"); }
    void procBranchpoint(const char* name) override { record("procBranchpoint", name); }
    void procInstanceLine() override { record("procInstanceLine"); }
    void instanceName(const char* name, bool withArguments) override { record("instanceName", name, withArguments); }
    void instanceNameBegin(const char* name) override { record("instanceNameBegin", name); }
    void instancNameEnd(const char* name, uint32_t argumentCount) override { record("instancNameEnd", name, argumentCount); }
    // Both procMessage overloads record under the same name, so a refusal for "procMessage" hits
    // either one; their lines differ only in argument count.
    void procMessage(const char* source, const char* target, int32_t location, bool inPrechart) override { record("procMessage", source, target, location, inPrechart); }
    void procMessage(int32_t direction) override { record("procMessage", direction); }
    // anchors goes through the vector overload of put: {"a", "b"} with location 2, not in the
    // prechart and hot, gives "procCondition([a|b], 2, 0, 1)".
    void procCondition(const std::vector<std::string>& anchors, int32_t location, bool inPrechart, bool hot) override { record("procCondition", anchors, location, inPrechart, hot); }
    // Shares the "procCondition" refusal key with the overload above and records
    // "procCondition()".
    void procCondition() override { record("procCondition"); }
    // Like procCondition, both procLscUpdate overloads record under one name and share one refusal
    // entry.
    void procLscUpdate(const char* anchor, int32_t location, bool inPrechart) override { record("procLscUpdate", anchor, location, inPrechart); }
    void procLscUpdate() override { record("procLscUpdate"); }
    void hasPrechart(bool present) override { record("hasPrechart", present); }
    void blockBegin() override { record("blockBegin"); }
    void blockEnd() override { record("blockEnd"); }
    void emptyStatement() override { record("emptyStatement"); }
    void forBegin() override { record("forBegin"); }
    void forEnd() override { record("forEnd"); }
    void iterationBegin(const char* name) override { record("iterationBegin", name); }
    void iterationEnd(const char* name) override { record("iterationEnd", name); }
    void whileBegin() override { record("whileBegin"); }
    void whileEnd() override { record("whileEnd"); }
    void doWhileBegin() override { record("doWhileBegin"); }
    void doWhileEnd() override { record("doWhileEnd"); }
    void ifBegin() override { record("ifBegin"); }
    void ifCondition() override { record("ifCondition"); }
    void ifThen() override { record("ifThen"); }
    void ifThenElse(bool hasElse) override { record("ifThenElse", hasElse); }
    void breakStatement() override { record("breakStatement"); }
    void continueStatement() override { record("continueStatement"); }
    void switchStatement() override { record("switchStatement"); }
    void switchEnd() override { record("switchEnd"); }
    void caseBegin() override { record("caseBegin"); }
    void caseEnd() override { record("caseEnd"); }
    void defaultBegin() override { record("defaultBegin"); }
    void defaultEnd() override { record("defaultEnd"); }
    void exprStatement() override { record("exprStatement"); }
    void returnStatement(bool hasValue) override { record("returnStatement", hasValue); }
    void assertStatement() override { record("assertStatement"); }
    void exprFalse() override { record("exprFalse"); }
    void exprTrue() override { record("exprTrue"); }
    // The double goes through the stream's default formatting with six significant digits: 2.5
    // gives "exprDouble(2.5)", 0.1234567 gives "exprDouble(0.123457)".
    void exprDouble(double value) override { record("exprDouble", value); }
    void exprId(const char* name) override { record("exprId", name); }
    void exprNar(int32_t value) override { record("exprNar", value); }
    void exprCallBegin() override { record("exprCallBegin"); }
    void exprCallEnd(uint32_t argumentCount) override { record("exprCallEnd", argumentCount); }
    void exprArray() override { record("exprArray"); }
    void exprPostIncrement() override { record("exprPostIncrement"); }
    void exprPreIncrement() override { record("exprPreIncrement"); }
    void exprPostDecrement() override { record("exprPostDecrement"); }
    void exprPreDecrement() override { record("exprPreDecrement"); }
    void exprAssignment(int32_t kind) override { record("exprAssignment", kind); }
    void exprUnary(int32_t kind) override { record("exprUnary", kind); }
    void exprBinary(int32_t kind) override { record("exprBinary", kind); }
    void exprNary(int32_t kind, uint32_t operandCount) override { record("exprNary", kind, operandCount); }
    void exprScenario(const char* name) override { record("exprScenario", name); }
    void exprTernary(int32_t kind, bool firstMissing) override { record("exprTernary", kind, firstMissing); }
    void exprInlineIf() override { record("exprInlineIf"); }
    void exprComma() override { record("exprComma"); }
    void exprDot(const char* name) override { record("exprDot", name); }
    void exprDeadlock() override { record("exprDeadlock"); }
    void exprForAllBegin(const char* name) override { record("exprForAllBegin", name); }
    void exprForAllEnd(const char* name) override { record("exprForAllEnd", name); }
    void exprExistsBegin(const char* name) override { record("exprExistsBegin", name); }
    void exprExistsEnd(const char* name) override { record("exprExistsEnd", name); }
    void exprSumBegin(const char* name) override { record("exprSumBegin", name); }
    void exprSumEnd(const char* name) override { record("exprSumEnd", name); }
    void exprSync(int32_t direction) override { record("exprSync", direction); }
    void declIO(const char* name, uint32_t parameterCount, uint32_t synchronisationCount) override { record("declIO", name, parameterCount, synchronisationCount); }
    void exprSMCControl() override { record("exprSMCControl"); }
    // probability uses the same six-digit default formatting, so values differing only past that
    // precision record identical lines.
    void exprProbaQualitative(int32_t pathCode, int32_t comparisonKind, double probability) override { record("exprProbaQualitative", pathCode, comparisonKind, probability); }
    void exprProbaQuantitative(int32_t pathCode) override { record("exprProbaQuantitative", pathCode); }
    void exprProbaCompare(int32_t firstPathCode, int32_t secondPathCode) override { record("exprProbaCompare", firstPathCode, secondPathCode); }
    void exprProbaExpected(const char* name) override { record("exprProbaExpected", name); }
    void exprBuiltinFunction1(int32_t kind) override { record("exprBuiltinFunction1", kind); }
    void exprBuiltinFunction2(int32_t kind) override { record("exprBuiltinFunction2", kind); }
    void exprBuiltinFunction3(int32_t kind) override { record("exprBuiltinFunction3", kind); }
    void exprMitlFormula() override { record("exprMitlFormula"); }
    void exprMitlUntil(int32_t lower, int32_t upper) override { record("exprMitlUntil", lower, upper); }
    void exprMitlRelease(int32_t lower, int32_t upper) override { record("exprMitlRelease", lower, upper); }
    void exprMitlDisj() override { record("exprMitlDisj"); }
    void exprMitlConj() override { record("exprMitlConj"); }
    void exprMitlNext() override { record("exprMitlNext"); }
    void exprMitlAtom() override { record("exprMitlAtom"); }
    void exprMitlEventually(int32_t lower, int32_t upper) override { record("exprMitlEventually", lower, upper); }
    void exprMitlAlways(int32_t lower, int32_t upper) override { record("exprMitlAlways", lower, upper); }
    void exprSimulate(int32_t observedCount, bool hasFilter, int32_t keptRunCount) override { record("exprSimulate", observedCount, hasFilter, keptRunCount); }
    void instantiationBegin(const char* name, uint32_t parameterCount, const char* templateName) override { record("instantiationBegin", name, parameterCount, templateName); }
    void instantiationEnd(const char* name, uint32_t parameterCount, const char* templateName, uint32_t argumentCount) override { record("instantiationEnd", name, parameterCount, templateName, argumentCount); }
    void process(const char* name) override { record("process", name); }
    void processListEnd() override { record("processListEnd"); }
    void done() override { record("done"); }
    void expectText(const char* text) override { record("expectText", text); }
    void property() override { record("property"); }
    void scenario(const char* name) override { record("scenario", name); }
    void parse(const char* text) override { record("parse", text); }
    void beforeUpdate() override { record("beforeUpdate"); }
    void afterUpdate() override { record("afterUpdate"); }
    void beginChanPriority() override { record("beginChanPriority"); }
    // The separator char is written as its numeric code, so ',' records "addChanPriority(44)".
    void addChanPriority(char separator) override { record("addChanPriority", separator); }
    void defaultChanPriority() override { record("defaultChanPriority"); }
    void incProcPriority() override { record("incProcPriority"); }
    void procPriority(const char* name) override { record("procPriority", name); }
    void declDynamicTemplate(const std::string& name) override { record("declDynamicTemplate", name); }
    void exprSpawn(int32_t argumentCount) override { record("exprSpawn", argumentCount); }
    void exprExit() override { record("exprExit"); }
    void exprNumOf() override { record("exprNumOf"); }
    void exprForAllDynamicBegin(const char* name, const char* templateName) override { record("exprForAllDynamicBegin", name, templateName); }
    void exprForAllDynamicEnd(const char* name) override { record("exprForAllDynamicEnd", name); }
    void exprExistsAllDynamicBegin(const char* name, const char* templateName) override { record("exprExistsAllDynamicBegin", name, templateName); }
    void exprExistsAllDynamicEnd(const char* name) override { record("exprExistsAllDynamicEnd", name); }
    void exprSumDynamicBegin(const char* name, const char* templateName) override { record("exprSumDynamicBegin", name, templateName); }
    void exprSumDynamicEnd(const char* name) override { record("exprSumDynamicEnd", name); }
    void exprForeachDynamicBegin(const char* name, const char* templateName) override { record("exprForeachDynamicBegin", name, templateName); }
    void exprForeachDynamicEnd(const char* name) override { record("exprForeachDynamicEnd", name); }
    void exprMITLDynamicForAllBegin() override { record("exprMITLDynamicForAllBegin"); }
    void exprMITLDynamicForAllEnd() override { record("exprMITLDynamicForAllEnd"); }
    void exprMITLDynamicExistsBegin() override { record("exprMITLDynamicExistsBegin"); }
    void exprMITLDynamicExistsEnd() override { record("exprMITLDynamicExistsEnd"); }
    void exprDynamicProcessExpr() override { record("exprDynamicProcessExpr"); }
    void queryBegin() override { record("queryBegin"); }
    void queryFormula(const char* formula, const char* location) override { record("queryFormula", formula, location); }
    void queryComment(const char* comment) override { record("queryComment", comment); }
    void queryEnd() override { record("queryEnd"); }

private:
    // Overload resolution on each argument's static type picks the formatting; texts are written
    // as given with no quoting or escaping.
    static void put(std::ostringstream& out, const char* text) { out << text; }
    static void put(std::ostringstream& out, const std::string& text) { out << text; }
    // Writes 1 or 0 explicitly, so the output stays numeric even if boolalpha were set on the
    // stream.
    static void put(std::ostringstream& out, bool flag) { out << (flag ? 1 : 0); }
    // Without the cast the stream would write the character itself rather than its code.
    static void put(std::ostringstream& out, char c) { out << static_cast<int>(c); }
    static void put(std::ostringstream& out, int32_t value) { out << value; }
    // Unsigned counts get their own overload so they print as plain decimal, the same as signed
    // values.
    static void put(std::ostringstream& out, uint32_t value) { out << value; }
    static void put(std::ostringstream& out, double value) { out << value; }
    static void put(std::ostringstream& out, const std::vector<std::string>& texts)
    {
        out << '[';
        // The bar goes before every element but the first: {"a", "b", "c"} prints "[a|b|c]", an
        // empty vector prints "[]".
        for (size_t i = 0; i < texts.size(); ++i) out << (i ? "|" : "") << texts[i];
        out << ']';
    }

    // The only place calls grows, and it grows ranges in the same step, which keeps the two
    // vectors the same length for rangeOf.
    void append(const std::string& line)
    {
        calls.push_back(line);
        ranges.push_back(currentRange);
    }

    // Takes any number of arguments of the types put accepts; a type with no matching put overload
    // does not compile.
    template <class... Args>
    void record(const char* operation, const Args&... args)
    {
        std::ostringstream out;
        out << operation << '(';
        // Marked maybe_unused because with no arguments the fold below expands to nothing and
        // separator is never read.
        [[maybe_unused]] const char* separator = "";
        ((out << separator, put(out, args), separator = ", "), ...);
        out << ')';
        // Stored before the refusal check, so a refused call still leaves its line in calls and
        // its range in ranges, and rangeOf can find it.
        append(out.str());
        // Looked up by operation name alone, not by the full line, so a refusal applies to every
        // call of that name whatever its arguments.
        auto refusal = refusals.find(operation);
        // The entry is left in refusals, so each later call of the same operation throws again
        // with the same message.
        if (refusal != refusals.end()) throw TypeException(refusal->second);
    }
};

} // namespace Mavo::testing
