#pragma once
// The type checker of a built model document. It gives every checked expression node
// its type, records every problem in the document's error and warning lists with the
// context "(typechecking)" and never throws for a problem of the model. An ill-typed
// expression is reported once: the expressions that contain it stay silent.
//
// Checking a document: construct the checker over it, then walk the document with it.
// The property builder keeps one checker per document and calls checkProperty and
// checkExpression on it for each query.

#include "frontend/CompileTimeComputableValues.h"

#include "model/Declarations.h"
#include "model/Expression.h"
#include "model/Statement.h"
#include "model/StatementVisitors.h"
#include "model/SystemVisitor.h"
#include "model/Template.h"
#include "model/TimedAutomataSystem.h"
#include "model/Type.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Mavo {

// The sub-expressions a walk may visit: what the kind prescribes, bounded by what the
// node holds.
uint32_t operandCountOf(const expression_t& e);

// Predicates on the type of an expression.
bool isIntExpr(const expression_t& e);
bool isClockExpr(const expression_t& e);
bool isIntegerLikeExpr(const expression_t& e);
bool isVoidExpr(const expression_t& e);
bool isDiffExpr(const expression_t& e);
bool isCostExpr(const expression_t& e);
bool isDoubleExpr(const expression_t& e);
bool isNumberExpr(const expression_t& e);
bool isDoubleClockOrDiffExpr(const expression_t& e);
bool isNumericValueExpr(const expression_t& e);
bool fitsInvariantExpr(const expression_t& e);
bool fitsInvariantWithRateExpr(const expression_t& e);
bool fitsGuardExpr(const expression_t& e);
bool fitsConstraintExpr(const expression_t& e);
bool fitsFormulaExpr(const expression_t& e);
bool isProcessIdentifier(const expression_t& e);
bool isProcessComposition(const expression_t& e);
bool containsMitlQuantifier(const expression_t& e);
bool hasStrictLowerClockBound(const expression_t& e);
bool hasStrictUpperClockBound(const expression_t& e);

// Predicates on types.
bool isValueType(const type_t& t);
bool isValidReturnType(const type_t& t);
bool isSameScalarType(const type_t& a, const type_t& b);

// Splits a location invariant into its clock-bound part, a cost rate and two flags.
class InvariantSplitter {
public:
    void add(const expression_t& e, bool insideOther);
    // The clock-bound part: the conjunction 1 && part1 && part2 ... in source order. When
    // there are more parts than such a chain may nest, they are conjoined below the 1 as
    // a balanced tree, in the same order.
    expression_t conjunction() const;

    expression_t costRate;
    bool strict = false;
    bool clockRate = false;
    uint64_t costRateCount = 0;

private:
    struct part_t {
        expression_t expression;
        node_kind_t typeKind;
    };
    void conjoin(const expression_t& e, node_kind_t typeKind);
    // Every and-node takes the range and the type of the last part on its right, as when
    // the parts are conjoined one at a time.
    static expression_t joined(const expression_t& left, const expression_t& right, const part_t& last);
    expression_t balanced(std::size_t first, std::size_t last) const;

    std::vector<part_t> parts;
};

class TypeChecker : public SystemVisitor, public AbstractStatementVisitor {
public:
    // Fills the set of compile-time computable symbols and checks the system's before
    // and after updates.
    TypeChecker(TimedAutomataSystem* document, bool refinementMode = false);
    ~TypeChecker() override;
    TypeChecker(const TypeChecker&) = delete;
    TypeChecker& operator=(const TypeChecker&) = delete;

    // ---- the document walk ----
    void leaveSystem(TimedAutomataSystem& system) override;
    void onVariable(variable_rec_t& variable) override;
    bool enterTemplate(template_rec_t& templ) override;
    void leaveTemplate(template_rec_t& templ) override;
    void onLocation(location_rec_t& location) override;
    void onEdge(edge_rec_t& edge) override;
    void onInstance(instance_rec_t& instance) override;
    void onProcess(process_rec_t& process) override;
    void onFunction(function_rec_t& function) override;
    void onIODecl(iodecl_rec_t& ioDecl) override;
    void onProgressMeasure(progress_rec_t& progress) override;
    void onGanttChart(gantt_rec_t& chart) override;
    void onInstanceLine(instance_line_rec_t& line) override;
    void onMessage(lsc_message_rec_t& message) override;
    void onCondition(lsc_condition_rec_t& condition) override;
    void onLscUpdate(lsc_update_rec_t& update) override;

    // A query formula; the caller looks at the document's error list afterwards.
    virtual void checkProperty(expression_t formula);
    virtual bool checkClockExpression(expression_t e);
    virtual bool falseHook();

    // ---- statements of function bodies ----
    int32_t onEmptyStatement(EmptyStatement* stat) override;
    int32_t onExprStatement(ExprStatement* stat) override;
    int32_t onAssertStatement(AssertStatement* stat) override;
    int32_t onForStatement(ForStatement* stat) override;
    int32_t onIterationStatement(IterationStatement* stat) override;
    int32_t onWhileStatement(WhileStatement* stat) override;
    int32_t onDoWhileStatement(DoWhileStatement* stat) override;
    int32_t onBlockStatement(BlockStatement* stat) override;
    int32_t onIfStatement(IfStatement* stat) override;
    int32_t onReturnStatement(ReturnStatement* stat) override;

    // ---- expressions ----
    // True when the expression is well typed (or empty); gives every node with a
    // typing rule its type.
    bool checkExpression(expression_t e);
    // An expression evaluated for its effect (updates, expression statements, the
    // initialisation and step of a for loop).
    bool checkAssignmentExpression(expression_t e);

    bool computableAtCompileTime(const expression_t& e) const;
    bool designatesFixedLocation(const expression_t& e) const;

    // ---- type relations ----
    bool typesEquivalent(const type_t& a, const type_t& b) const;
    bool assignable(const type_t& target, const type_t& source, bool initialiserMode) const;
    bool inlineIfCompatible(const type_t& a, const type_t& b) const;
    bool comparableForEquality(const type_t& a, const type_t& b) const;
    bool isModifiableLvalue(const expression_t& e) const;
    bool isLvalue(const expression_t& e) const;
    bool argumentFits(const type_t& parameter, const expression_t& argument) const;

    // ---- checks that report ----
    bool checkArgument(const type_t& parameter, const expression_t& argument);
    void checkDeclaredType(const type_t& t, bool underConstOrMeta, bool insideStruct);
    expression_t checkInitialiser(const type_t& t, const expression_t& init);
    bool checkCondition(const expression_t& e);
    bool checkSideEffectFreeCondition(const expression_t& e);
    bool checkPropertyValue(const expression_t& e);
    bool checkClockOrIntConstant(const expression_t& e);
    bool checkConstantInteger(const expression_t& e);
    bool checkIntegerLiteral(const expression_t& e);
    bool checkPathQuantifierCode(const expression_t& e);
    bool checkAggregationOperator(const expression_t& e);
    bool checkProbabilityBound(const expression_t& e);
    bool checkEstimateFormula(int32_t queryKind, const expression_t& e);
    void warnIfNoEffect(const expression_t& e);
    void checkNoDynamicConstructs(BlockStatement* body);
    void checkControlClockBounds(const expression_t& e);

    // ---- reporting, always with the context "(typechecking)" ----
    void reportError(const expression_t& e, const std::string& message);
    void reportTypeError(const type_t& t, const std::string& message);
    void reportWarning(const expression_t& e, const std::string& message);

    const CompileTimeComputableValues& computableValues() const { return computable; }
    int32_t synchronisationStyle() const { return syncStyle; }
    bool synchronisationsMixed() const { return syncMixed; }

private:
    // The typing rule of e's kind, run once every operand has checked; answers the
    // type to give e, or an empty type when the rule failed (it then has reported).
    bool applyRule(expression_t& e, type_t& result);
    bool ruleArithmetic(const expression_t& e, type_t& result);
    bool ruleLogic(const expression_t& e, type_t& result);
    bool ruleComparison(const expression_t& e, type_t& result);
    bool ruleAssignment(const expression_t& e, type_t& result, bool& reported);
    bool ruleQuantifier(const expression_t& e, type_t& result);
    bool ruleBuiltin(const expression_t& e, type_t& result, bool& reported);
    bool ruleDynamic(const expression_t& e, type_t& result, bool& reported);
    bool ruleQuery(const expression_t& e, type_t& result, bool& reported);
    bool ruleRefinement(const expression_t& e, type_t& result, bool& reported);

    void checkChannelIndices(const expression_t& channel);
    void reportTypeMismatch(const expression_t& e, const char* ending);
    void noteSynchronisationStyle(const expression_t& sync);

    TimedAutomataSystem* document;
    CompileTimeComputableValues computable;
    function_rec_t* currentFunction = nullptr;
    bool refinementMode;
    int32_t syncStyle = 0;
    bool syncMixed = false;
    template_rec_t* currentTemplate = nullptr;
};

} // namespace Mavo
