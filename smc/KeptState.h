#pragma once
// A state kept across steps or runs, so that taking over another's content costs no
// allocation once its vectors have the shape.

#include <memory>

#include "runtime/ConcreteState.h"

// The kept state takes `from`'s content in place when it has the same shape;
// otherwise it is made anew. With keepGrownSlots, dynamic slots that the kept state
// grew earlier (a run's spawned processes) stay, emptied, instead of forcing a new
// state.
void assignKeptState(std::unique_ptr<ConcreteState>& kept, const ConcreteState& from, bool keepGrownSlots);
