#pragma once
// The first stage of a step of a random run. Every process proposes a delay from its
// current location (uniform inside a bounded invariant window from the earliest time an
// edge is enabled, or that time plus an exponential draw of the location's exit rate in
// an unbounded one), the smallest proposal wins, and the stage lets that much time pass
// on the state and names the winner as the process to act. Committed and urgent
// locations, urgent edges and invariant boundaries make zero-delay steps; models with
// floating-point dynamics move in discretised steps; a watched goal or stop condition
// cuts a delay where it becomes true, and so does the time bound for a driver that
// asks. A proposal that loses is remembered and counted down, so a process keeps its
// sampled delay until it acts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/RandomGenerator.h"
#include "pipeline/Filter.h"
#include "runtime/ConcreteState.h"
#include "runtime/Expression.h"
#include "smc/ConcreteSuccessor.h"
#include "smc/SimuError.h"

class CompactConcreteTrace;
class CSDecorator;

// The value of the run's bound clock in the state: the entry the clock expression
// names, or without one the last clock before the extra clocks.
double boundClockValue(Expression* boundClock, ConcreteState& state);

class ConcreteDelay : public pipeline::AbstractFilter<ConcreteState, ConcreteSuccessor>, public SimuError {
public:
    // watchGoal: cut delays where the goal expression becomes true.
    explicit ConcreteDelay(bool watchGoal);
    ~ConcreteDelay() override;
    ConcreteDelay(const ConcreteDelay&) = delete;
    ConcreteDelay& operator=(const ConcreteDelay&) = delete;

    void setProperty(const char* key, void* value) override;
    // One step on the state, changed in place. The result is that of the stage that
    // took the step (the query sink or the downstream stage), false after a report.
    bool put(ConcreteState* state) override;

    void setBoundClock(const ExpressionRef& clock) { boundClock = clock; }
    // Forgets every remembered proposal: the start of a run.
    void resetRun();

    // Some urgent send of the slot's location is enabled now.
    bool hasEnabledUrgentEdge(ConcreteState* state, uint32_t slot);
    // Some outgoing edge of the slot's location is enabled now.
    bool hasEnabledEdge(ConcreteState* state, uint32_t slot);

    // One entry per process slot: set while remaining[slot] is a sampled delay still
    // valid. The transition stage clears the entries of the processes that act.
    std::vector<uint8_t>& rememberedBits() { return remembered; }
    const std::vector<double>& remainingDelays() const { return remaining; }

    // Set by the driver.
    pipeline::Sink<ConcreteState>* querySink = nullptr;  // not owned
    bool* blockedFlag = nullptr;                        // not owned
    bool* stopFlag = nullptr;                           // not owned
    // When set, a delay that would carry the bound clock past the time bound ends at
    // the bound instead, without a transition, and the flag is raised: the run has
    // seen all it may. Null: the run jumps past the bound and its driver filters.
    bool* boundFlag = nullptr;                          // not owned
    int32_t timeBound = 0;                              // 0 or less: none
    CompactConcreteTrace* traceRecorder = nullptr;      // not owned

private:
    enum class Sampled { proposal, none, failed };

    Sampled sample(ConcreteState* state, uint32_t slot, CSDecorator& window, bool discretise, double& d);
    void computeRates(ConcreteState* state, uint64_t slots, bool& discretise);
    void advance(ConcreteState* state, uint64_t slots, double d);
    // The delay after which the bound clock reaches the time bound, at its rate in
    // this step: 0 at or past it, +inf when the clock does not advance.
    double delayToBound(ConcreteState& state) const;
    void copyBefore(const ConcreteState& state);

    base::ObjectRef<base::Object> strategy;
    ExpressionRef goal;
    ExpressionRef stopCondition;
    ExpressionRef boundClock;
    bool watchGoal;
    bool coverage = false;
    bool hasStopCondition = false;
    std::vector<uint8_t> remembered;
    std::vector<double> remaining;
    double* delayVariable = nullptr;  // not owned
    base::RandomGenerator random;
    double timeStep = 0.01;

    // Kept from step to step so that a step allocates nothing once under way.
    std::unique_ptr<ConcreteState> before;
    ConcreteSuccessor record;
    std::vector<double> rates;
    std::vector<uint32_t> zeroDelay;  // Z
    std::vector<uint32_t> winners;    // B
};
