#pragma once
// One step of a random run as the delay stage hands it on: the run's state, already
// advanced by the delay, and the process that acts next.

#include <cstdint>

class ConcreteState;

struct ConcreteSuccessor {
    ConcreteState* state = nullptr;
    // The acting process slot; -1 when no process acts.
    int64_t process = 0;
    // A zero-delay step: the process must act now.
    bool urgent = false;
    // The delay taken, on timed steps.
    double delay = 0.0;
    // The state as it was put in, before the delay; the delay stage's own copy, valid
    // until its next step.
    ConcreteState* before = nullptr;
};
