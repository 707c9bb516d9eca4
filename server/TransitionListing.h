#pragma once
// The transitions of a symbolic state as the getTransitions reply lists them. The
// successors are computed by the stages of the model checker's registry; two stages of
// the server sit in that chain: SourceFilter splits each transition's source state into
// its zones and reports the zones from which the transition leads nowhere, and
// PrintTransitionSink writes each transition that reaches the end of the chain.
//
// Items of the reply, each after a line holding its kind: "0" source state, transition,
// successor; "1" a zone of the deadlocked part; "2" source state and transition of a
// transition refused behind the successor computation; "3" an evaluation error.

#include "pipeline/Filter.h"
#include "storage/Successor.h"

#include <iosfwd>

namespace Mavo {
class TimedAutomataSystem;
}
class Edge;
class ModelChecker;
class SymbolicState;
class System;

// The edge count, " ", each edge's reference, then "\n.\n".
void writeTransitionText(std::ostream& out, Edge* const* transition);

class SourceFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    // The recording state comes from the System's pool and goes back with the filter.
    SourceFilter(System& system, std::ostream& out);
    ~SourceFilter() override;
    SourceFilter(const SourceFilter&) = delete;
    SourceFilter& operator=(const SourceFilter&) = delete;

    // Passes each zone of the item's state on in a state of its own; a zone whose
    // transition was refused downstream although its guard held is written as item
    // "2". The item's state goes back to the pool. True when some zone was taken.
    bool put(storage::Successor* item) override;

    // The successor stage records each transition's source part here.
    SymbolicState* recordingState() const { return recording; }

private:
    SymbolicState* recording;
    std::ostream& out;
};

class PrintTransitionSink : public pipeline::Sink<storage::Successor> {
public:
    PrintTransitionSink(const SourceFilter& source, std::ostream& out) : source(source), out(out) {}

    // Writes item "0" for each zone of the successor and gives the successor back to
    // the pool; always true.
    bool put(storage::Successor* item) override;

private:
    const SourceFilter& source;
    std::ostream& out;
};

// Writes the items of the getTransitions reply for the state (which stays the
// caller's and is changed: delayed and then cut to its deadlocked part), and the
// closing "\n.\n". An evaluation error ends the list with item "3" at its position in
// the document. The System's concrete mode must be off.
void writeTransitions(ModelChecker& checker, Mavo::TimedAutomataSystem& document, SymbolicState& state,
                      std::ostream& out);
