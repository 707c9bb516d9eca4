#pragma once
// What can happen next from a concrete state: the transitions that waiting makes
// enabled, each with the delays at which its guard holds and at which it can fire,
// and the bars of the model's gantt charts over the coming delay. The transitions
// are enumerated symbolically by the model checker's stages; the two stages here
// turn each symbolic answer into delay windows measured from the concrete clock
// values.

#include "pipeline/Filter.h"
#include "storage/Successor.h"

#include <iosfwd>

class CCSymbolicState;
class Edge;
class SymbolicState;
class ConcreteState;
class FilterConfiguration;

// The end of the chain: lets time pass in the successor unless it is urgent, then
// answers whether its invariants leave any valuation.
class SuccessorSink : public pipeline::Sink<storage::Successor> {
public:
    bool put(storage::Successor* item) override;

    // Set when an item reached this sink since the last reset: its state has then not
    // been given back by a stage in front of it.
    bool reached = false;
};

// Writes one transition entry for every enumerated transition whose guard the state
// reaches by waiting, and passes the item on to learn when the transition may fire.
class PrintConcreteTransitionFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    // Neither the state nor the sink is owned.
    PrintConcreteTransitionFilter(std::ostream& out, const ConcreteState& state, SuccessorSink& end)
        : out(out), state(state), end(end)
    {
    }

    bool put(storage::Successor* item) override;

private:
    // The window of the kept source through the transition into the item's successor.
    void writeFiringWindow(SymbolicState& successor, SymbolicState& source, Edge* const* transition);

    std::ostream& out;
    const ConcreteState& state;
    SuccessorSink& end;
};

// One entry per transition, then "\n.\n"; flushes. The symbolic state, made from the
// concrete one and restricted to its invariants, passes into the chain's ownership.
void writeConcreteTransitions(std::ostream& out, const ConcreteState& state, CCSymbolicState* symbolic,
                              FilterConfiguration& configuration);

// The bar count, " ", each bar (row, value, lower and upper delay bound), "\n.\n";
// flushes.
void writeGanttBars(std::ostream& out, const ConcreteState& state);
