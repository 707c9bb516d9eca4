#pragma once
// The item that the successor stages pass along (storage::Successor) and the rules
// that hold for it between the transition enumeration and the stages behind it.
//
// Ownership, on every path, exceptions included:
// - state: the stage that holds the item owns it and either forwards it in an item or
//   gives it back with SymbolicState::recycle. The enumeration's items all carry the
//   incoming state itself and hand it over only with the closing item (empty
//   transition); a stage that changes the state before then works on a copy.
// - transition: null-terminated, one edge per process taking part. The enumeration
//   writes it into its own buffer, valid only during the downstream call and
//   overwritten by the next item; a stage that keeps it interns it (EdgeVector::intern).
// - blocking condition: must hold at the source valuation for the transition to be
//   allowed; null when there is none. The sender keeps it alive during the call; a
//   stage that keeps it takes a reference of its own.
//
// Batches: one item per enabled transition of a source state, then the closing item.
// The stage that takes the state over from the closing item ends the batch downstream
// with a null item; stages that buffer successors of one state flush on it.

#include "runtime/EdgeVector.h"
#include "storage/Successor.h"

namespace transitions {

// The closing item of a batch, and items that carry no transition, have no edge.
inline bool isEmpty(Edge* const* transition) { return transition == nullptr || transition[0] == nullptr; }

} // namespace transitions
