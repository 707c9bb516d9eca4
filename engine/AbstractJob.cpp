/*
 * Keeps one query's state: the property fields copied at construction, a list of compiled
 * expressions with a constant-true fallback, the traces, a pooled start state and a lap stopwatch.
 * The injected clock gives both the stopwatch's first reading and every later lap, so a test clock
 * controls every elapsed time.
 */
#include "engine/AbstractJob.h"

#include "runtime/ExpressionVisitor.h"
#include "runtime/SymbolicState.h"

#include <ctime>

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t epochDifference = 11644473600ull;

// The two probability test kinds start at 0.0; every other kind starts at -1.
double initialValue(PropertyKind kind)
{
    return kind == QUERY_PROBA_BOX_TEST || kind == QUERY_PROBA_DIAMOND_TEST ? 0.0 : -1.0;
}

} // namespace

FileTime systemFileTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds since 1970 are shifted to 1601 and scaled to 100 ns ticks, then the nanoseconds add
    // their whole ticks: a tv_nsec of 250 adds 2.
    const uint64_t ticks = (static_cast<uint64_t>(now.tv_sec) + epochDifference) * 10000000ull +
                           static_cast<uint64_t>(now.tv_nsec) / 100u;
    return FileTime{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

float elapsedSeconds(const FileTime& then, const FileTime& now)
{
    // Each half turns ticks into seconds by dividing by 1e4 and then 1e3; a high difference of 1
    // adds 2^32 ticks, about 429.5 s, which makes up for a low difference that wrapped and went
    // negative.
    const float lowPart = (static_cast<float>(now.low) / 1e4f - static_cast<float>(then.low) / 1e4f) / 1e3f;
    const float highPart =
        static_cast<float>(static_cast<int64_t>(now.high) - static_cast<int64_t>(then.high)) * 65536.0f / 1e7f *
        65536.0f;
    return lowPart + highPart;
}

AbstractJob::AbstractJob(const PropertyEntry& property, FileTimeClock clock)
    : line(property.line),
      number(property.number),
      hasExpectation(property.hasExpectation),
      expectedValue(property.expectedValue),
      timeLimit(property.timeLimit),
      memoryLimit(property.memoryLimit),
      value(initialValue(property.kind)),
      clock(clock),
      stopwatch(clock()),
      kind(property.kind),
      formula(property.formula),
      collector(new DefaultStatisticsCollector)
{}

AbstractJob::~AbstractJob()
{
    // The start state goes back first, while its System surely lives.
    setStartState(nullptr);
}

void AbstractJob::addExpression(const Mavo::expression_t& source, const ExpressionRef& compiled)
{
    expressions.push_back(CompiledExpression{source, compiled});
}

void AbstractJob::clearExpressions()
{
    expressions.clear();
}

ExpressionRef AbstractJob::getExpression(int32_t i) const
{
    // Any index outside 0 to count-1, negative ones included, gets a new constant.
    if (i >= 0 && i < expressionCount())
        return expressions[i].compiled;
    return ExpressionRef(new Constant(1));
}

void AbstractJob::acceptOnExpressions(ExpressionVisitor& visitor)
{
    for (CompiledExpression& entry : expressions) {
        // Entries whose compiled part is null are skipped.
        if (entry.compiled)
            entry.compiled->accept(visitor);
    }
}

bool AbstractJob::isReachabilityKind() const
{
    return kind == QUERY_AG || kind == QUERY_EF || kind == QUERY_AG_STAR || kind == QUERY_EF_STAR;
}

bool AbstractJob::isStatisticalKind() const
{
    return (kind >= 7 && kind <= 15) || kind == 41 || kind == 42;
}

void AbstractJob::setTraces(const TraceRef& first, const TraceRef& second)
{
    trace = first;
    secondTrace = second;
}

void AbstractJob::setStartState(SymbolicState* state)
{
    // Setting the same state again keeps it; only a different previous state is recycled.
    if (startState != nullptr && startState != state)
        startState->recycle();
    startState = state;
}

float AbstractJob::elapsedTime()
{
    const FileTime now = clock();
    const float seconds = elapsedSeconds(stopwatch, now);
    stopwatch = now;
    return seconds;
}
