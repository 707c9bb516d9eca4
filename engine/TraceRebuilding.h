#pragma once
// Rebuilding the symbolic states of a diagnostic trace. The trace store keeps only
// transitions, so the states are computed again by replaying the transitions from
// the initial state through stages taken fresh from the registry. A replayed step can
// reach a state from several predecessors, and a zone can be a union, so the replay
// follows a frontier of candidate paths and keeps those no other candidate includes.

#include "engine/Path.h"
#include "engine/Trace.h"

#include <list>

class Expression;
class FilterConfiguration;
class SymbolicState;

// Counted candidate nodes, in the order the replay made them.
using PathList = std::list<PathRef>;

// Fills `result` with the candidate last nodes of the trace replayed from a copy of
// `initial` (which stays the caller's). A step that no candidate can take leaves
// `result` empty. With `failed` given, such a step is not the end: `failed` receives
// the frontier from which it was tried, the replay goes on from those states with
// every clock valuation allowed, and `relaxed` receives what that reaches at the end
// of the trace.
void replayTrace(FilterConfiguration& configuration, SymbolicState* initial, Trace& trace, PathList& result,
                 PathList* failed = nullptr, PathList* relaxed = nullptr);

// The last node of a rebuilt trace: the first candidate that satisfies the goal (any
// candidate without a goal), or none when the replay fails or no candidate meets it.
PathRef generateTrace(FilterConfiguration& configuration, SymbolicState* initial, Trace& trace, Expression* goal,
                      PathList* failed = nullptr, PathList* relaxed = nullptr);
