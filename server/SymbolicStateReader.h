#pragma once
// Symbolic states on the wire: the state that the front end sends back (already read
// whole as a SymbolicStateText) interpreted as a state of the loaded System, and the
// state text written in the replies of the stepping and query commands.
//
// The reader is strict about indices (every location and clock index must lie within
// the loaded model) and lenient about layout (numbers are a stream of integers; the
// text between them and the block ends is skipped).

#include <iosfwd>

class SymbolicState;
class System;
struct SymbolicStateText;

// A state from the System's pool, owned by the caller (it goes back with recycle).
// Whatever the text does not set starts from a defined value: zero for variables
// (also for a value refused as out of range and the internal "#" meta variables),
// no dynamic instance, no store entry. Throws ProtocolError "Bad integer value" for a
// number that cannot be read and "$State_inconsistent_with_current_system" for a
// location or clock index out of range; the state is then back in the pool.
SymbolicState* readSymbolicState(const SymbolicStateText& text, System& system);

// The state text of the state's first zone in its minimal-constraint form. Callers
// write the item lines around it.
void printSymbolicState(std::ostream& out, SymbolicState& state);
