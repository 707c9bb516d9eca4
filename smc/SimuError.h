#pragma once
// The reports of a random run that meets a model the stochastic semantics cannot run:
// a time-lock, an invariant broken by a transition, two enabled inputs of one process,
// a floating-point clock guard without an urgent channel. A report is not an
// exception: it raises the driver's error flag and replaces the feedback text with
// the state and the reason; the stage that reports then refuses the step.

#include <cstdint>
#include <string>

class ConcreteState;
class Edge;
class System;

class SimuError {
public:
    void reportSanityViolation(ConcreteState& state, int64_t slot, Edge* const* transition);
    void reportInputNondeterminism(ConcreteState& state, int64_t slot);
    void reportHybridGuardWithoutUrgency(ConcreteState& state, int64_t slot);
    // Slot -1 names no process.
    void reportTimeLock(ConcreteState& state, int64_t slot);

    bool* errorFlag = nullptr;      // not owned
    System* system = nullptr;       // not owned
    std::string* feedback = nullptr;  // not owned; no text is written without one

private:
    void report(ConcreteState& state, int64_t slot, const char* tail, Edge* const* transition);
};
