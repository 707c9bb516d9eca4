#pragma once
// One query in progress with everything it produces: the copied property, the
// expressions compiled from its formula, the bounds of statistical queries, the
// verdict, the diagnostic traces, the start state of a check from a given state and
// the statistics collector of its progress records. The command server completes it
// with the operations that talk to the front end.

#include "base/Object.h"
#include "engine/Trace.h"
#include "frontend/PropertyEntry.h"
#include "pipeline/StatisticsCollector.h"
#include "runtime/Expression.h"
#include "smc/records/CompactConcreteTrace.h"
#include "smc/records/ComparisonCurve.h"
#include "smc/records/SampleHistogram.h"
#include "smc/records/SimulationTrajectories.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ExpressionVisitor;
class SymbolicState;

// A wall-clock reading in 100 ns ticks, split into two 32-bit halves.
struct FileTime {
    uint32_t low = 0;
    uint32_t high = 0;
};

// Reads the wall clock; tests pass their own.
using FileTimeClock = FileTime (*)();

// Ticks of 100 ns since 1601-01-01 UTC.
FileTime systemFileTime();

class AbstractJob : public base::Object {
public:
    // The verdicts and the states before one.
    enum Status : int32_t {
        CREATED = 0,
        CHECKING = 1,
        SATISFIED = 2,
        NOT_SATISFIED = 3,
        MAYBE_SATISFIED = 4,
        MAYBE_NOT_SATISFIED = 5,
        ERROR = 6
    };

    // Holds a compiled expression by count.
    struct CompiledExpression {
        Mavo::expression_t source;
        ExpressionRef compiled;
    };

    explicit AbstractJob(const PropertyEntry& property, FileTimeClock clock = systemFileTime);
    AbstractJob(const AbstractJob&) = delete;
    AbstractJob& operator=(const AbstractJob&) = delete;
    ~AbstractJob() override;

    // Forgets what the job caches of the load statistic.
    virtual void resetStatisticsCache() = 0;
    virtual void setStatus(int32_t value) { status = value; }
    // One explored item; the job decides when a progress record is written.
    virtual void progress() = 0;
    // Ends the query with an error reply carrying the message.
    virtual void reportError(const std::string& message) = 0;

    void addExpression(const Mavo::expression_t& source, const ExpressionRef& compiled);
    void clearExpressions();
    int32_t expressionCount() const { return static_cast<int32_t>(expressions.size()); }
    // The compiled expression of entry i; past the end, a new constant true, so that
    // a run may ask for an operand the query does not have.
    ExpressionRef getExpression(int32_t i) const;
    const Mavo::expression_t& getExpressionSource(int32_t i) const { return expressions.at(i).source; }
    // The list must not be empty.
    ExpressionRef getLastExpression() const { return expressions.back().compiled; }
    const Mavo::expression_t& getLastExpressionSource() const { return expressions.back().source; }
    // Every compiled expression accepts the visitor, in list order.
    void acceptOnExpressions(ExpressionVisitor& visitor);

    const Mavo::expression_t& getFormula() const { return formula; }
    PropertyKind getKind() const { return kind; }
    int32_t getStatus() const { return status; }
    bool isReachabilityKind() const;
    bool isStatisticalKind() const;

    void setTraces(const TraceRef& first, const TraceRef& second);
    const TraceRef& getTrace() const { return trace; }
    const TraceRef& getSecondTrace() const { return secondTrace; }

    // Takes over a pooled state; a previous one goes back to its pool.
    void setStartState(SymbolicState* state);
    SymbolicState* getStartState() const { return startState; }

    DefaultStatisticsCollector* getCollector() const { return collector.get(); }

    // Takes the witness run out of the holder, which is left empty; the run held
    // before is destroyed.
    void setConcreteTrace(std::unique_ptr<CompactConcreteTrace>& holder) { concreteTrace = std::move(holder); }
    CompactConcreteTrace* getConcreteTrace() const { return concreteTrace.get(); }

    // Seconds since the previous reading (or the construction), then restarts the lap.
    float elapsedTime();

    // Copied from the property.
    int32_t line;
    int32_t number;
    bool hasExpectation;
    double expectedValue;
    uint64_t timeLimit;
    uint64_t memoryLimit;

    // Kinds 7 and 8: the probability bound; every other kind starts at -1, which the
    // command server reads as "no estimate".
    double value;
    double lower = 0.0;
    double upper = 0.0;
    bool clockOperand = false;
    int32_t boundKind = 0; // 0 steps, 1 time, 2 a clock
    int32_t secondBoundKind = 0;
    int32_t boundValue = 0;
    int32_t runCount = 0;
    int32_t maximum = 0;
    int32_t secondBoundValue = 0;
    int32_t firstOperandKind = 0;
    int32_t secondOperandKind = 0;

    // The statistical results that the drivers fill and the query answer writes.
    SampleHistogram histogram;
    ComparisonCurve comparison;
    SimulationTrajectories trajectories;
    // Set by a statistical driver whose runs ended on a simulation error or a Zeno
    // run: the verdict is then no decision, and no hypothesis text may follow it.
    bool runEndedOnError = false;

private:
    FileTimeClock clock;
    FileTime stopwatch;
    PropertyKind kind;
    Mavo::expression_t formula;
    int32_t status = CREATED;
    TraceRef trace;
    TraceRef secondTrace;
    SymbolicState* startState = nullptr;
    std::unique_ptr<CompactConcreteTrace> concreteTrace;
    base::ObjectRef<DefaultStatisticsCollector> collector;
    std::vector<CompiledExpression> expressions;
};

// The lap between two readings in seconds, in single precision. The two halves are
// taken apart, so a carry out of the low half is made up by the high half.
float elapsedSeconds(const FileTime& then, const FileTime& now);
