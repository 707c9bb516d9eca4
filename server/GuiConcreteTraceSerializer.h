#pragma once
// A witness run of a statistical query in the front end's trace form: every state as
// a concrete state line, every delay and every transition on lines of their own.

#include "smc/records/CompactConcreteTrace.h"

#include <iosfwd>

class System;

class GuiConcreteTraceSerializer : public ConcreteTraceSerializer {
public:
    // "2 ", the concrete state line, "\n".
    void writeState(std::ostream& out, ConcreteState& state) override;
    // "0 ", the delay with 32 digits after the point, "\n". The stream keeps the
    // precision of 32 for every later number, so the states that follow show the
    // clocks as exactly as the delays.
    void writeDelay(std::ostream& out, double delay) override;
    // "1 ", the edge count, " ", the edges' reference texts, "\n.\n".
    void writeTransition(std::ostream& out, Edge* const* edges) override;
};

// The concrete trace section of a query answer: "1", the transition count, the
// replayed run, "3", an empty line and ".". The System carries "#time" while the run
// is written, as it did while the run was made.
void writeConcreteTrace(std::ostream& out, System& system, const CompactConcreteTrace& trace);
