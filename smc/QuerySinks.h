#pragma once
// The stages that end the chain of a random run: they judge or measure the state the
// run has reached, after every delay and every transition.

#include <limits>

#include "pipeline/Sink.h"
#include "runtime/ConcreteState.h"
#include "runtime/Expression.h"

// Ends a run once the goal holds: raises both flags of the driver.
class ConcreteQuery : public pipeline::Sink<ConcreteState> {
public:
    // "verifier:EXPRESSION" replaces the goal (null empties it); every other key is ignored.
    void setProperty(const char* key, void* value) override;
    // 1 when the goal holds, and then both flags are set; 0 otherwise.
    bool put(ConcreteState* state) override;

    bool* runDone = nullptr;     // not owned; set by the driver's put
    bool* goalReached = nullptr; // not owned; set by the driver's put
    ExpressionRef goal;
};

// Follows the value of an expression along a run: the latest, smallest and largest.
class ConcreteValue : public pipeline::Sink<ConcreteState> {
public:
    // "verifier:EXPRESSION" replaces the expression; every other key is ignored.
    void setProperty(const char* key, void* value) override;
    // Records the value at the state; always 1.
    bool put(ConcreteState* state) override;
    // Back to the values of construction: nothing seen yet.
    void reset();

    ExpressionRef expression;
    double last = std::numeric_limits<double>::quiet_NaN();
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    // The expression names a clock: its integer result is a clock index.
    bool isClock = false;
};

// Ends a chain whose runs judge nothing: accepts every state.
class SMCDummySink : public pipeline::Sink<ConcreteState> {
public:
    bool put(ConcreteState*) override { return true; }
};
