#pragma once
// A concrete state on the wire: one line of numbers with the locations, the variable
// values, every clock with its value and rate, and how long the state may still wait.
// Clock values and delay bounds are written in fixed notation at the reply stream's
// precision: six digits until a concrete trace has written a delay, 32 after.

#include <cstdint>
#include <iosfwd>

class ConcreteState;
class System;

// One bound of a delay window: "-inf 1 " for the smallest normal double (the marker of
// minus infinity), "inf 1 " from the largest double up, else the value, " ", the
// strictness (1 strict), " ".
void writeDelayBound(std::ostream& out, double value, bool strict);

// The number of clock values the wire shows: the state's values without "#time" and
// "#tau", which the System adds as its last regular clocks.
uint64_t visibleClockCount(const System& system, const ConcreteState& state);

// The state's line, every field followed by a blank, without a newline. The state
// is not changed. Throws Bug when the state violates its invariants beyond the
// rounding that concrete states themselves accept.
void writeConcreteState(std::ostream& out, const ConcreteState& state);
