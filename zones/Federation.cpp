/*
 * Keeps a federation, a set of zones, as a reference-counted body holding a singly linked list of
 * zone handles, with bodies and nodes taken from two static pools. Mutating methods first make the
 * body their own: detach or own() copy a shared list, while the setters reuse a body they alone
 * hold and otherwise build a fresh one and drop one reference from the old. Zones move between
 * federations by splicing lists, and convex hulls fold every zone into the head node. The hash
 * combines sorted per-zone hashes, so list order does not matter.
 */
#include "zones/Federation.h"

#include "base/IntArrays.h"
#include "base/MurmurHash.h"
#include "zones/Dbm.h"
#include "zones/FederationList.h"
#include "zones/ScratchWords.h"

#include <new>

namespace dbm {

namespace {

// Constant-initialised and trivially destructible: usable from any static initialiser
// and during static destruction.
constinit BodyPool bodies;
constinit NodePool nodes;
// The merge heuristic starts on; setMergeHeuristic and mergeHeuristic only store and read this
// value.
constinit uint8_t mergeSwitch = 1;

// Frees the pool blocks at exit, but only when no body or node is still taken: a
// federation held in static storage elsewhere may be destroyed after this guard, and
// must then find its pools intact (they stay reachable, so nothing counts as leaked).
struct PoolExitGuard {
    ~PoolExitGuard() {
        if (bodies.inUse() == 0 && nodes.inUse() == 0) {
            bodies.freeAll();
            nodes.freeAll();
        }
    }
};
PoolExitGuard poolExitGuard;

// True when none of the dim * dim entries differs from rawLessEqualZero.
bool isAllZero(const RawBound* m, uint32_t dim) {
    return base::anyIntDiffers(m, static_cast<std::size_t>(dim) * dim, rawLessEqualZero) == 0;
}

} // namespace

BodyPool& bodyPool() { return bodies; }
NodePool& nodePool() { return nodes; }

void setMergeHeuristic(uint8_t on) { mergeSwitch = on; }
uint8_t mergeHeuristic() { return mergeSwitch; }

// --- nodes and bodies --------------------------------------------------------------

DbmListNode* DbmListNode::create(DbmListNode* next) {
    return new (nodes.take()) DbmListNode{next, DbmRef()};
}

DbmListNode* DbmListNode::create(DbmListNode* next, const DbmRef& zone) {
    return new (nodes.take()) DbmListNode{next, zone};
}

void DbmListNode::destroy(DbmListNode* node) noexcept {
    // A free node holds the empty zone of dimension 1.
    node->zone = DbmRef();
    node->~DbmListNode();
    nodes.give(node);
}

// Prepends a copy of each zone handle onto tail, so the copies come out reversed: list A, B with
// tail T gives B', A', T. If a node allocation throws, the nodes built so far are destroyed and
// tail is left untouched.
DbmListNode* DbmListNode::copyList(const DbmListNode* list, DbmListNode* tail) {
    DbmListNode* result = tail;
    try {
        for (; list != nullptr; list = list->next)
            result = create(result, list->zone);
    } catch (...) {
        while (result != tail) {
            DbmListNode* next = result->next;
            destroy(result);
            result = next;
        }
        throw;
    }
    return result;
}

// Walks a to its last node, so the cost grows with the length of a, not of b; a null a returns b
// unchanged.
DbmListNode* DbmListNode::appendList(DbmListNode* a, DbmListNode* b) {
    if (a == nullptr)
        return b;
    if (b != nullptr) {
        DbmListNode* last = a;
        while (last->next != nullptr)
            last = last->next;
        last->next = b;
    }
    return a;
}

void DbmListNode::freeList(DbmListNode* list) noexcept {
    while (list != nullptr) {
        DbmListNode* next = list->next;
        destroy(list);
        list = next;
    }
}

FederationBody* FederationBody::create(uint32_t dim, uint64_t count, DbmListNode* head) {
    return new (bodies.take()) FederationBody{count, head, 1, dim};
}

FederationBody* FederationBody::createEmpty(uint32_t dim) { return create(dim, 0, nullptr); }

// An empty zone gives a body without nodes but with the zone's dimension. The node is destroyed
// again if the body allocation throws.
FederationBody* FederationBody::createFromDbm(const DbmRef& zone) {
    if (zone.isEmpty())
        return createEmpty(zone.dimension());
    DbmListNode* node = DbmListNode::create(nullptr, zone);
    try {
        return create(zone.dimension(), 1, node);
    } catch (...) {
        DbmListNode::destroy(node);
        throw;
    }
}

void FederationBody::destroy(FederationBody* body) noexcept {
    DbmListNode::freeList(body->head);
    bodies.give(body);
}

// --- construction and setters ------------------------------------------------------

fed_t::fed_t(uint32_t dim) : body(FederationBody::createEmpty(dim)) {}

fed_t::fed_t(const DbmRef& zone) : body(FederationBody::createFromDbm(zone)) {}

// Copy on write: a shared body is copied, and the copy holds the zones in reverse order (see
// copyList). The old refCount was above 1, so the decrement never releases the last reference.
void fed_t::detach() {
    if (body->refCount == 1)
        return;
    DbmListNode* copy = DbmListNode::copyList(body->head, nullptr);
    FederationBody* own;
    try {
        own = FederationBody::create(body->dim, body->count, copy);
    } catch (...) {
        DbmListNode::freeList(copy);
        throw;
    }
    --body->refCount;
    body = own;
}

// An already empty federation keeps its dimension.
void fed_t::setEmpty() {
    if (body->count == 0)
        return;
    setEmptyOfDimension(body->dim);
}

void fed_t::setEmptyOfDimension(uint32_t dim) {
    if (body->refCount == 1) {
        fedlist::clear(*body);
        body->dim = dim;
        return;
    }
    FederationBody* fresh = FederationBody::createEmpty(dim);
    --body->refCount;
    body = fresh;
}

void fed_t::setOnlyZone(const DbmRef& zone) {
    if (body->refCount == 1) {
        // The new node goes in first, so that a zone held by one of the old nodes
        // stays alive while they go.
        DbmListNode* node = DbmListNode::create(body->head, zone);
        DbmListNode::freeList(node->next);
        node->next = nullptr;
        body->head = node;
        body->count = 1;
        // The dimension follows the new zone, not the old body.
        body->dim = node->zone.dimension();
        return;
    }
    DbmListNode* node = DbmListNode::create(nullptr, zone);
    FederationBody* fresh;
    try {
        fresh = FederationBody::create(zone.dimension(), 1, node);
    } catch (...) {
        DbmListNode::destroy(node);
        throw;
    }
    --body->refCount;
    body = fresh;
}

void fed_t::setDbm(const DbmRef& zone) {
    if (zone.isEmpty())
        setEmptyOfDimension(zone.dimension());
    else
        setOnlyZone(zone);
}

// The matrix is read with the current dimension. A single zone in an unshared body is replaced in
// place, keeping its node.
void fed_t::setMatrix(const RawBound* m) {
    DbmRef fresh;
    fresh.setMatrix(m, body->dim);
    if (body->refCount == 1 && body->count == 1) {
        body->head->zone = std::move(fresh);
        return;
    }
    setOnlyZone(fresh);
}

// A federation that is already exactly one all-zero zone is left alone, which also avoids a
// needless detach.
void fed_t::setAllClocksZero() {
    if (body->count == 1 && isAllZero(body->head->zone.matrix(), body->dim))
        return;
    DbmRef zero = DbmRef::emptyZone(body->dim);
    zero.setAllClocksZero();
    setOnlyZone(zero);
}

void fed_t::setAllClocksNonNegative() {
    if (body->count == 1 && isInitDbm(body->head->zone.matrix(), body->dim))
        return;
    DbmRef unconstrained = DbmRef::emptyZone(body->dim);
    unconstrained.setAllClocksNonNegative();
    setOnlyZone(unconstrained);
}

void fed_t::makeConvexHull() {
    if (body->count < 2)
        return;
    FederationBody& list = own();
    DbmListNode* first = list.head;
    // dropNode removes first->next from the list, so each pass folds one following zone into the
    // head until the head stands alone.
    while (first->next != nullptr) {
        first->zone.convexHullWithRef(first->next->zone);
        fedlist::dropNode(list, &first->next);
    }
}

void fed_t::convexHullWithFed(const fed_t& other) {
    makeConvexHull();
    // The other federation's hull is built separately, starting from an empty zone. An empty other
    // leaves this federation reduced to its own hull.
    DbmRef hull = DbmRef::emptyZone(other.dimension());
    dbm::convexHullWithFed(hull, other);
    if (hull.isEmpty())
        return;
    if (body->count != 0) {
        own().head->zone.convexHullWithRef(hull);
        return;
    }
    setOnlyZone(hull);
}

void fed_t::convexHullWithDbm(const DbmRef& zone) {
    // A copy of the handle: the zone may be held by a node that the hull drops.
    const DbmRef keep = zone;
    makeConvexHull();
    if (keep.isEmpty())
        return;
    if (body->count != 0) {
        own().head->zone.convexHullWithRef(keep);
        return;
    }
    setOnlyZone(keep);
}

void fed_t::convexHullWithMatrix(const RawBound* m) {
    // If m lies in one of this federation's zones, that handle keeps the matrix alive while
    // makeConvexHull drops its node or own() copies the list.
    const DbmRef keep = fedlist::zoneHolding(*body, m);
    makeConvexHull();
    if (body->count != 0) {
        own().head->zone.convexHullWith(m);
        return;
    }
    setMatrix(m);
}

void convexHullWithFed(DbmRef& zone, const fed_t& fed) {
    for (const DbmListNode* node = fed.head(); node != nullptr; node = node->next)
        zone.convexHullWithRef(node->zone);
}

// own() comes first so that the node joins a body held by this federation alone.
void fed_t::pushNode(DbmListNode* node) {
    FederationBody& list = own();
    node->next = list.head;
    list.head = node;
    ++list.count;
}

// --- moving zones ------------------------------------------------------------------

namespace {
enum Placement { ShorterFirst, OtherFirst, OtherLast };
}

void fed_t::moveZones(fed_t& other, int placement) {
    // Moving a federation's zones into itself would splice its list onto itself.
    if (&other == this || other.body->count == 0)
        return;
    // Both are detached before splicing, so neither list is still shared. Other keeps its
    // dimension but ends with no zones.
    detach();
    other.detach();
    FederationBody& receiver = *body;
    FederationBody& giver = *other.body;
    switch (placement) {
    case ShorterFirst:
        fedlist::joinShorterFirst(receiver, giver);
        return;
    case OtherFirst:
        receiver.head = DbmListNode::appendList(giver.head, receiver.head);
        break;
    default:
        receiver.head = DbmListNode::appendList(receiver.head, giver.head);
        break;
    }
    receiver.count += giver.count;
    giver.head = nullptr;
    giver.count = 0;
}

void fed_t::moveZonesFrom(fed_t& other) { moveZones(other, ShorterFirst); }
void fed_t::moveZonesToFront(fed_t& other) { moveZones(other, OtherFirst); }
void fed_t::moveZonesToBack(fed_t& other) { moveZones(other, OtherLast); }

namespace fedlist {

// appendList walks its first argument, so the shorter list is the one walked. With into at 2 zones
// and from at 5, it walks 2 nodes and keeps into's zones first. With into at 5 and from at 2,
// from's zones go first.
void joinShorterFirst(FederationBody& into, FederationBody& from) {
    if (from.count >= into.count)
        into.head = DbmListNode::appendList(into.head, from.head);
    else
        into.head = DbmListNode::appendList(from.head, into.head);
    into.count += from.count;
    from.head = nullptr;
    from.count = 0;
}

RawBound* writableMatrix(DbmRef& zone) { return zone.makeWritable(); }

// Matches by matrix address, not by contents; no match gives a default handle.
DbmRef zoneHolding(const FederationBody& list, const RawBound* m) {
    for (const DbmListNode* node = list.head; node != nullptr; node = node->next)
        if (node->zone.matrix() == m)
            return node->zone;
    return DbmRef();
}

} // namespace fedlist

// --- hash and interning ------------------------------------------------------------

uint64_t fed_t::hash(uint32_t seed) const {
    // Each zone's matrix is hashed with its entry count as seed and cut to 32 bits. Sorting these
    // values makes the result independent of zone order, so a reversed copy hashes alike. Equal
    // zones count once per occurrence, and an empty federation hashes zero bytes with seed.
    const std::size_t entries = static_cast<std::size_t>(body->dim) * body->dim;
    ScratchArray<uint32_t, 64> values(body->count);
    std::size_t n = 0;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        values[n++] = static_cast<uint32_t>(base::murmurHash64A(node->zone.matrix(), entries * sizeof(RawBound),
                                                                static_cast<uint32_t>(entries)));
    base::sortUInts(values.get(), n);
    return base::murmurHash64A(values.get(), n * sizeof(uint32_t), seed);
}

void fed_t::intern() {
    for (DbmListNode* node = body->head; node != nullptr; node = node->next)
        node->zone.intern();
}

} // namespace dbm
