#pragma once
// The concrete simulator's commands: the initial concrete state, the successor of a
// concrete state by a chosen transition (with what can happen next from it), and the
// switch into the concrete mode in which later queries run. Each writes its reply to
// out; refusals of its input are ProtocolErrors thrown before any output.

#include <iosfwd>

namespace Mavo {
class TimedAutomataSystem;
}
class Edge;
class ModelChecker;
class System;

// Reads a transition in the front end's reference form: a count of entries, then
// each entry's process index, edge number, select count and select values. Returns
// the interned transition, one edge per process in the order of first appearance.
// Entry counts are never trusted for an allocation: entries are read one by one.
Edge* const* readConcreteTransition(std::istream& in, System& system);

void concreteModelCheck(std::ostream& out, ModelChecker& checker);

// document: the installed model, for the positions of a diagnostic.
void concreteGetInitial(std::ostream& out, ModelChecker& checker, const Mavo::TimedAutomataSystem& document);

// arguments: the command's whole argument block, without its end marker.
void concreteGetSuccessor(std::istream& arguments, std::ostream& out, ModelChecker& checker,
                          const Mavo::TimedAutomataSystem& document);
