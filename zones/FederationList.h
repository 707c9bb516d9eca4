#pragma once
// Steps on zone lists that the federation operations share. They work on a body that
// the caller owns (detached), or on a temporary body holding only a count and a list;
// they never detach.

#include "zones/Federation.h"

#include <cstdint>

namespace dbm::fedlist {

// A temporary body on the stack: count and list only.
inline FederationBody temporaryBody(uint32_t dim) { return FederationBody{0, nullptr, 1, dim}; }

// The zone's matrix, private to this holder: a shared block is replaced by a copy, an
// interned one leaves the intern table. The zone must not be empty.
RawBound* writableMatrix(DbmRef& zone);

// The zone of the list whose matrix m is, or the empty zone when m lies in none. An
// operation that may drop zones holds it while it still reads m.
DbmRef zoneHolding(const FederationBody& list, const RawBound* m);

// Unlinks the node that *link points at and gives it back; *link then points at the
// node that followed.
inline void dropNode(FederationBody& list, DbmListNode** link) noexcept {
    DbmListNode* node = *link;
    *link = node->next;
    DbmListNode::destroy(node);
    --list.count;
}

// Pushes a node holding the zone at the front of the list.
inline void pushZone(FederationBody& list, const DbmRef& zone) {
    list.head = DbmListNode::create(list.head, zone);
    ++list.count;
}

// Frees every node of the list, which ends empty.
inline void clear(FederationBody& list) noexcept {
    DbmListNode::freeList(list.head);
    list.head = nullptr;
    list.count = 0;
}

// Intersects every zone with m; the first shared zone that strictly contains m takes
// m (a copy of m, or the block of handle when one is given), later such zones are
// dropped, and emptied zones are dropped.
void intersectZones(FederationBody& list, const RawBound* m, const DbmRef* handle);

// Drops the zones included in m; false when m is included in a zone that stays.
bool prepareAddition(FederationBody& list, const RawBound* m, uint32_t dim);

// list := list minus the closed non-empty zone s. Zones that do not meet s are kept,
// in reverse order; the pieces of the others are joined in as they are made.
void subtractMatrix(FederationBody& list, const RawBound* s, uint32_t dim);

// The pieces of the zone of node minus s (node consumed), given s's minimal
// constraints (bits, size) without the implied lower bounds.
FederationBody subtractFromZone(DbmListNode* node, const RawBound* s, uint32_t dim, const uint32_t* bits,
                                uint32_t size);

// Drops every zone of accumulated that is included in or equal to a new piece, and
// every new piece strictly included in a zone of accumulated.
void pruneMutualInclusions(FederationBody& accumulated, FederationBody& pieces);

// The shorter list first (the first one on a tie): the list of into becomes the join,
// and from is left empty.
void joinShorterFirst(FederationBody& into, FederationBody& from);

} // namespace dbm::fedlist
