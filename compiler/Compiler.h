#pragma once
// The model compiler: turns one type-checked document into the runtime System and one
// byte-code Program holding the code of every guard, invariant, update, function,
// initialiser and property. It lives as long as the model checker, which compiles
// properties and evaluates constants through it long after the system compilation.
//
// Code generation (E = emitExpression, V = emitValue, R = emitReference, D =
// emitDouble) leaves a value on the integer or double stack, or the address of an
// object together with the symbol-table entry describing that object.

#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Object.h"
#include "compiler/CompilerStatementVisitor.h"
#include "compiler/Instruction.h"
#include "compiler/Interpreter.h"
#include "compiler/ScalarsetInfoBuilder.h"
#include "compiler/Symbol.h"
#include "compiler/ValueRangeAnalysis.h"
#include "model/Expression.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/Expression.h"

class Program;
class System;
class Variable;
class Location;
class Process;
class PublicState;
class ConcreteState;
class Edge;
class ClockDifference;
class MitlExpr;

namespace Mavo {
struct edge_rec_t;
struct iodecl_rec_t;
struct template_rec_t;
struct gantt_rec_t;
} // namespace Mavo

class Compiler : public base::Object,
                 public CompilerStatementVisitor,
                 public CompilerServices,
                 public DynamicProcessSupport {
public:
    template <typename T>
    struct InitialValue {
        T value;
        Mavo::source_range_t range;
    };

    explicit Compiler(Mavo::TimedAutomataSystem* document);
    ~Compiler() override;
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    // The first step of the system compilation: a new System with its Program, analyser
    // and global symbol table, the program knowing its compiler.
    void createTables();
    // The whole system: a new System, Program, analyser and symbol table; the System is
    // returned. An evaluation error on the way becomes a CompileError at its range.
    base::ObjectRef<System> compileSystem();
    void writeDebugListing(std::ostream& out) const;

    ScalarsetInfoBuilder* getScalarsetInfo() { return &scalarsetInfo; }
    bool hasScalarsets() const { return !scalarsetInfo.isEmpty(); }
    // Whether some edge update gives a clock a value that may lie above 0.
    bool hasNonZeroClockAssignments();
    Variable* getVariable(uint64_t index) const;
    // The value each variable reports without a state (a clock its index), in index order.
    void collectVariableValues(const std::set<uint32_t>& indices, std::set<int32_t>& values) const;
    ExpressionRef makeConstantExpression(int32_t value);
    void initialiseProcessVariables(PublicState& state, Process& process, const std::vector<int32_t>& arguments);
    Mavo::expression_t clockPartOfGuard(const Mavo::expression_t& guard) const;

    // What the byte-code machine asks about dynamic instances.
    void spawnProcess(int32_t templateNumber, const std::vector<int32_t>& arguments, PublicState* state,
                      uint64_t range) override;
    void exitInstance(PublicState& state, int32_t process) override;
    int32_t instanceCount(PublicState& state, int32_t templateNumber) override;
    int32_t instanceAt(PublicState& state, int32_t templateNumber, int32_t position) override;
    int32_t evaluateProcessExpression(PublicState& state, int32_t process, int32_t expression) override;
    // Creates an instance of a dynamic template, compiling it when it is new.
    void spawnDynamicInstance(int32_t templateNumber, const std::vector<int32_t>& arguments, PublicState* state,
                              uint64_t range);

    // Code generation.
    Symbol* emitExpression(const Mavo::expression_t& e);
    void emitValue(const Mavo::expression_t& e);
    Symbol* emitReference(const Mavo::expression_t& e);
    void emitDouble(const Mavo::expression_t& e, bool convert = true);

    // Statements and functions.
    int32_t onEmptyStatement(Mavo::EmptyStatement* stat) override;
    int32_t onExprStatement(Mavo::ExprStatement* stat) override;
    int32_t onAssertStatement(Mavo::AssertStatement* stat) override;
    int32_t onForStatement(Mavo::ForStatement* stat) override;
    int32_t onIterationStatement(Mavo::IterationStatement* stat) override;
    int32_t onWhileStatement(Mavo::WhileStatement* stat) override;
    int32_t onDoWhileStatement(Mavo::DoWhileStatement* stat) override;
    int32_t onBlockStatement(Mavo::BlockStatement* stat) override;
    int32_t onIfStatement(Mavo::IfStatement* stat) override;
    int32_t onReturnStatement(Mavo::ReturnStatement* stat) override;
    void compileFunction(Symbol* function, bool dynamic);
    ExpressionRef compileProgramExpression(const Mavo::expression_t& e);
    void compileDynamicExpressions(Process& process, const std::vector<Mavo::expression_t>& expressions);

    // Constants and declarations.
    int32_t evaluateConstant(const Mavo::expression_t& e) override;
    std::optional<int32_t> staticCellValue(int32_t cell) override;
    void layoutSymbol(Symbol* symbol);
    void createCells(const std::string& prefix, Symbol* symbol, bool dynamic);
    Mavo::expression_t defaultInitialiser(Symbol* symbol);
    bool evaluateInitialiser(const Mavo::expression_t& e, std::vector<int32_t>& ints, std::vector<double>& doubles,
                             bool reference);
    void collectInitialValues(Symbol* symbol, bool dynamic);
    std::vector<Mavo::edge_rec_t> expandSelect(const Mavo::edge_rec_t& edge);
    void collectPriorityChannels(const Mavo::expression_t& channel, std::vector<int32_t>& channels,
                                 std::vector<bool>& seen);
    void compileIODeclarations(const std::list<Mavo::iodecl_rec_t>& declarations);

    // Layout of one symbol-table entry and everything below it; true when a global
    // entry declared a clock (other than the reference clock) or a state variable.
    bool compileDeclaration(Process* process, const std::string& prefix, Symbol* entry, bool dynamic);
    void compileLocation(Symbol* entry, bool dynamic, Process* process);
    base::ObjectRef<Edge> compileEdge(Process& process, const Mavo::edge_rec_t& record);
    // The path from into's source through a branchpoint along out.
    base::ObjectRef<Edge> compileBranchEdge(Process& process, const Mavo::edge_rec_t& into,
                                            const Mavo::edge_rec_t& out);
    // The processes of a system-line entry; bound holds the values of the parameters
    // fixed so far. Null when the entry was expanded into several processes.
    base::ObjectRef<Process> compileProcesses(const std::string& name, Symbol* entry, std::vector<int32_t>& bound,
                                              bool dynamic);
    base::ObjectRef<Process> compileDynamicProcess(Mavo::template_rec_t& templateRecord,
                                                   const std::vector<int32_t>& arguments);
    void compileGanttCharts(const std::list<Mavo::gantt_rec_t>& charts);

    // Runtime expressions from document expressions; the compile entries stamp the
    // expression's source range on the result.
    ExpressionRef compilePredicate(const Mavo::expression_t& e, const ExpressionRef& deadlock);
    ExpressionRef buildPredicate(const Mavo::expression_t& e, const ExpressionRef& deadlock);
    ExpressionRef compileExpression(const Mavo::expression_t& e, bool doubleResult);
    ExpressionRef compileIntExpression(const Mavo::expression_t& e);
    ExpressionRef buildExpression(const Mavo::expression_t& e, bool doubleResult);
    ExpressionRef compileClockSup(const Mavo::expression_t& e);
    ExpressionRef compileClockInf(const Mavo::expression_t& e);
    void compileProgressMeasures(const std::list<Mavo::progress_rec_t>& measures);
    // A clock comparison as x_i - x_j < c (or <=); a rate equation registers the rate on
    // currentLocation.
    ExpressionRef compileConstraint(const Mavo::expression_t& e);

    // MITL formulas below the root node; every node carries its own source range.
    base::ObjectRef<MitlExpr> compileMitlFormula(const Mavo::expression_t& e);
    base::ObjectRef<MitlExpr> compileMitl(const Mavo::expression_t& e);

    // The global index the next variable gets.
    uint64_t nextVariableIndex(bool dynamic) const;
    // Moves the current scope, the analyser's with it.
    void enterScope(Symbol* scope);

    bool compilingDynamicTemplate = false;
    ScalarsetInfoBuilder scalarsetInfo;
    Mavo::TimedAutomataSystem* document; // not owned
    base::ObjectRef<System> system;
    base::ObjectRef<Program> program;
    base::ObjectRef<ExpressionAnalyser> analyser;
    Symbol* currentSymbol = nullptr;
    base::ObjectRef<Symbol> rootSymbol;
    std::vector<InitialValue<int32_t>> intInitialValues;
    std::vector<InitialValue<double>> doubleInitialValues;
    Location* currentLocation = nullptr;
    size_t intInitialCursor = 0;
    size_t doubleInitialCursor = 0;
    std::map<std::string, Variable*> dynamicLoopVariables;
    std::map<std::string, Mavo::template_rec_t*> dynamicLoopTemplates;
    Process* dynamicProcess = nullptr;
    // Set whenever code reads a clock's value; the model checker clears it.
    bool clockRead = false;

private:
    void emit(const Mavo::expression_t& e, Opcode op, std::initializer_list<int32_t> operands = {});
    void emitPlain(Opcode op, std::initializer_list<int32_t> operands = {});
    uint32_t emitJump(uint64_t range, Opcode op);
    void patchHere(uint32_t jump);
    void emitDoublePush(uint64_t range, double value);

    void emitMixed(const Mavo::expression_t& e, Opcode intOp, Opcode doubleOp, Opcode followUp);
    void emitEquality(const Mavo::expression_t& e);
    void emitBuiltin(const Mavo::expression_t& e);
    void emitClockConstraint(const Mavo::expression_t& e);
    void emitClockBound(const Mavo::expression_t& i, const Mavo::expression_t& j, bool negate,
                        const Mavo::expression_t& bound, bool strict);
    Symbol* emitStaticQuantifier(const Mavo::expression_t& e);
    Symbol* emitCall(const Mavo::expression_t& e);
    Symbol* emitAssignment(const Mavo::expression_t& e);
    Symbol* emitInlineIf(const Mavo::expression_t& e);
    void emitList(const Mavo::expression_t& e);
    Symbol* emitDynamic(const Mavo::expression_t& e);
    void emitDynamicQuantifier(const Mavo::expression_t& e);
    void emitInitialisation(Symbol* entry, const Mavo::expression_t& initialiser);
    void cutVariablesBack(uint64_t staticCount, uint64_t dynamicCount);
    const InitialValue<int32_t>& nextIntInitial();
    const InitialValue<double>& nextDoubleInitial();
    void compilePackedBooleans(Process* process, const std::string& name, Symbol* entry, bool dynamic);
    base::ObjectRef<System> compileSystemSteps();
    void compileChannelPriorities();
    void growValueVectors(ConcreteState& state, const Process& process);
    void growValuation(ConcreteState& state, const Process& process);
};

// "%s[%d]" of the name and the index, at most 255 characters.
std::string formatElementName(const std::string& name, int32_t index);
// A copy of e in which every identifier of s is the integer constant v.
Mavo::expression_t replaceSymbolByInt(const Mavo::expression_t& e, const Mavo::identifier_t& s, int32_t v);
// The one-argument built-in function's opcode; Bug "Wrong kind" for other kinds.
Opcode builtinOpcode(int32_t kind);

// Type questions the code generator asks in several places.
namespace compilerTypes {
inline uint64_t rangeOf(const Mavo::expression_t& e)
{
    if (e.isNull()) {
        return noSourceRange;
    }
    const Mavo::source_range_t r = e.sourceRange();
    return packRange(r.start, r.end);
}
inline bool isClock(const Mavo::expression_t& e) { return e.type().isKind(Mavo::TYPE_CLOCK); }
inline bool isDouble(const Mavo::expression_t& e) { return e.type().isKind(Mavo::TYPE_DOUBLE); }
inline bool isDifference(const Mavo::expression_t& e) { return e.type().isKind(Mavo::TYPE_DIFF); }
inline bool isAccess(const Mavo::expression_t& e)
{
    return e.kind() == Mavo::ARRAY_ELEMENT || e.kind() == Mavo::DOT;
}
// A clock named directly: no sub-expressions, an array element or a field.
inline bool isPlainClock(const Mavo::expression_t& e)
{
    return isClock(e) && (e.subCount() == 0 || isAccess(e));
}
// A clock-typed expression that computes (a clock plus a double, say) is a double.
inline bool isComputedClock(const Mavo::expression_t& e)
{
    return isClock(e) && e.subCount() > 1 && !isAccess(e);
}
inline bool isDoubleArray(const Mavo::type_t& t)
{
    return t.isKind(Mavo::TYPE_ARRAY) && t.bareElement().isKind(Mavo::TYPE_DOUBLE);
}
// The expressions whose value lives on the double stack.
inline bool isDoubleValued(const Mavo::expression_t& e)
{
    return isComputedClock(e) || isDouble(e) || isDifference(e) || isDoubleArray(e.type());
}
} // namespace compilerTypes
