// Exact set algebra of federations: union, intersection, subtraction and inclusion.

#include "zones/Dbm.h"
#include "zones/Federation.h"
#include "zones/FederationList.h"
#include "zones/MinimalGraph.h"
#include "zones/ScratchWords.h"

#include <algorithm>

namespace dbm {

namespace {

// Scores of the cut choice, as signed 32-bit values: the best possible (the zone has
// no bound at all where the subtracted zone cuts) and the one for a cut that a path
// through a third clock already implies.
constexpr int64_t unboundedCutScore = static_cast<int32_t>(0x80000002u);
// Chosen only when no better cut exists: just below noScore, so a cut that a path through a third
// clock already implies is taken last.
constexpr int64_t impliedCutScore = 0x7ffffffe;
// Start value of the best score in each round; every real score is lower, so the first scored cut
// always replaces it.
constexpr int64_t noScore = 0x7fffffff;

// Subset sets the bit of value 2 and superset the bit of value 1; both give 3 and neither gives 0.
inline relation_t relationOf(bool subset, bool superset) {
    return static_cast<relation_t>((subset ? 2u : 0u) | (superset ? 1u : 0u));
}

// Both indices must fit in 16 bits. Example: row 3, column 5 packs to 3 | (5 << 16) = 327683.
inline uint32_t packCut(uint32_t i, uint32_t j) { return i | (j << 16); }

// The minimal constraints of a subtracted zone, computed at most once and only when
// some zone meets it.
class SubtractedZone {
public:
    // The bit matrix holds one bit per entry of the dim x dim matrix, row-major; it stays unset
    // until constraints() runs.
    SubtractedZone(const RawBound* s, uint32_t dim) : s(s), dim(dim), bits(bitMatrixWords(dim)) {}

    const RawBound* matrix() const { return s; }
    const uint32_t* constraintBits() { return bits.get(); }
    // The number of constraints beyond x >= 0.
    uint32_t constraints() {
        // The analysis runs on the first call only; later calls return the cached count, so
        // callers that never find a zone meeting s never pay for it.
        if (!analysed) {
            analysed = true;
            // analyzeMinimalGraph marks the minimal constraints of s in bits and returns their
            // count; dropImpliedLowerBounds then removes those that add nothing beyond x >= 0 and
            // returns the new count. A count of 0 means s holds every zone.
            size = analyzeMinimalGraph(s, dim, bits.get());
            size = dropImpliedLowerBounds(s, dim, bits.get(), size);
        }
        return size;
    }

private:
    const RawBound* s;
    uint32_t dim;
    EntryBits bits;
    bool analysed = false;
    uint32_t size = 0;
};

void subtractFrom(FederationBody& list, SubtractedZone& subtracted, uint32_t dim);

} // namespace

// --- subtraction -------------------------------------------------------------------

namespace fedlist {

// Takes ownership of node: it is either destroyed (nothing of the zone lies outside s) or returned
// as the last piece. bits and size are the minimal constraints of s from SubtractedZone. The
// pieces are disjoint because each one is cut from the zone as tightened by every earlier cut.
FederationBody subtractFromZone(DbmListNode* node, const RawBound* s, uint32_t dim, const uint32_t* bits,
                                uint32_t size) {
    FederationBody result = temporaryBody(dim);
    const RawBound* z = node->zone.matrix();

    // The cuts: constraints of s that are tighter than the zone's bound. Entries pack
    // the row in the low and the column in the high 16 bits.
    ScratchArray<uint32_t, 1024> cuts(size);
    uint32_t length = 0;
    {
        uint32_t seen = 0;
        const std::size_t entries = static_cast<std::size_t>(dim) * dim;
        // seen counts the set bits, so the scan stops after the last of the size minimal
        // constraints. Entry k is bit k & 31 of word k >> 5, at row k / dim and column k % dim;
        // with dim 3, k = 5 is row 1, column 2.
        for (std::size_t k = 0; k < entries && seen < size; ++k) {
            if (!(bits[k >> 5] & (1u << (k & 31))))
                continue;
            ++seen;
            // A smaller raw bound is tighter: only constraints of s that cut into the zone can
            // produce a piece outside s.
            if (s[k] < z[k])
                cuts[length++] = packCut(static_cast<uint32_t>(k / dim), static_cast<uint32_t>(k % dim));
        }
    }
    // No constraint of s is tighter than the zone, so the zone lies inside s and nothing of it
    // remains.
    if (length == 0) {
        DbmListNode::destroy(node);
        return result;
    }

    // Set after the first tightening; from then on z points to the node's own writable matrix and
    // is written directly.
    bool writable = false;
    // Each round scores the remaining cuts, takes the lowest score, splits off the piece outside s
    // on that cut and tightens the zone to the inside.
    for (;;) {
        int64_t best = noScore;
        uint32_t choice = 0;
        for (uint32_t p = 0; p < length;) {
            const uint32_t i = cuts[p] & 0xffff, j = cuts[p] >> 16;
            const RawBound sij = s[i * dim + j], zij = z[i * dim + j];
            // Widened to 64 bits so 1 - sij cannot wrap. When the zone's bound on x_j - x_i is at
            // most 1 - s[i][j], the zone has no point that satisfies s[i][j], so all of it is
            // outside s and becomes the last piece.
            if (z[j * dim + i] <= 1 - static_cast<int64_t>(sij)) {
                // The zone, as tightened so far, no longer meets s.
                node->next = result.head;
                result.head = node;
                ++result.count;
                return result;
            }
            // Earlier tightening already made the zone at least as tight as s here. The cut is
            // removed by moving the last one into its slot, and p is not advanced so that entry is
            // checked next. With no cut left, the rest of the zone lies inside s and is dropped;
            // the pieces already made stay.
            if (sij >= zij) {
                cuts[p] = cuts[--length];
                if (length == 0) {
                    DbmListNode::destroy(node);
                    return result;
                }
                continue;
            }
            // Once a cut scores unboundedCutScore nothing can beat it, so scoring stops, but the
            // loop still runs to do the emptiness and implied-cut checks.
            if (best > unboundedCutScore) {
                int64_t score;
                if (zij == rawInfinity) {
                    score = unboundedCutScore;
                } else {
                    // Sums taken wide: bounds near the 32-bit limits must not wrap.
                    const int64_t w = sij | 1;
                    bool implied = false;
                    for (uint32_t k = 0; k < dim && !implied; ++k) {
                        if (k == i || k == j)
                            continue;
                        const RawBound skj = s[k * dim + j], zik = z[i * dim + k];
                        const RawBound sik = s[i * dim + k], zkj = z[k * dim + j];
                        implied = (isFiniteBound(skj) && isFiniteBound(zik) &&
                                   w - (static_cast<int64_t>(zik | 1) + (skj | 1)) >= 0) ||
                                  (isFiniteBound(sik) && isFiniteBound(zkj) &&
                                   w - (static_cast<int64_t>(sik | 1) + (zkj | 1)) >= 0);
                    }
                    // Otherwise the score is w - zij, which is at most 0 because sij < zij; a
                    // deeper cut scores lower. Example: sij 4, zij 10 gives w 5 and score -5,
                    // which beats sij 8, zij 10 (score -1). The clamp keeps a finite bound from
                    // tying with or beating an unbounded one.
                    score = implied ? impliedCutScore : std::max(w - zij, unboundedCutScore + 1);
                }
                // Strict comparison: on equal scores the earlier slot wins.
                if (score < best) {
                    best = score;
                    choice = p;
                }
            }
            ++p;
        }

        const uint32_t i = cuts[choice] & 0xffff, j = cuts[choice] >> 16;
        // The chosen cut leaves the array by the same swap with the last entry.
        cuts[choice] = cuts[--length];
        // The negated bound, written at [j][i], describes the side of this constraint that lies
        // outside s.
        const RawBound outside = negateBound(s[i * dim + j]);
        if (length == 0) {
            // The last cut: what is left of the zone lies outside s on this constraint.
            RawBound* m = fedlist::writableMatrix(node->zone);
            m[j * dim + i] = outside;
            closeDbmAfterConstraint(m, dim, j, i);
            node->next = result.head;
            result.head = node;
            ++result.count;
            return result;
        }
        // The piece outside s on this constraint, then the zone keeps the part inside.
        DbmRef piece;
        // The piece starts from the zone as tightened so far, so it excludes every earlier piece.
        piece.setMatrix(z, dim);
        RawBound* p = fedlist::writableMatrix(piece);
        p[j * dim + i] = outside;
        closeDbmAfterConstraint(p, dim, j, i);
        pushZone(result, piece);
        // The node's matrix is made writable only on the first tightening; after that z already is
        // that matrix.
        RawBound* m = writable ? const_cast<RawBound*>(z) : fedlist::writableMatrix(node->zone);
        writable = true;
        // The zone keeps the side inside s on this constraint and the next round works on the
        // narrower z.
        m[i * dim + j] = s[i * dim + j];
        closeDbmAfterConstraint(m, dim, i, j);
        z = m;
    }
}

// Neither list gains zones. A piece that an accumulated zone includes is dropped; an accumulated
// zone included in or equal to some piece is dropped and the next one is taken. On equality the
// piece stays.
void pruneMutualInclusions(FederationBody& accumulated, FederationBody& pieces) {
    DbmListNode** aLink = &accumulated.head;
    // Once every piece is gone there is nothing left to compare.
    while (*aLink != nullptr && pieces.count != 0) {
        DbmListNode* a = *aLink;
        bool aDropped = false;
        DbmListNode** eLink = &pieces.head;
        while (*eLink != nullptr) {
            const relation_t r = a->zone.relation((*eLink)->zone);
            // The relation is that of the accumulated zone a to the piece, so Superset means a
            // includes the piece.
            if (r == Superset) {
                dropNode(pieces, eLink);
            } else if (r == Subset || r == Equal) {
                dropNode(accumulated, aLink);
                aDropped = true;
                break;
            } else {
                eLink = &(*eLink)->next;
            }
        }
        // After a drop, aLink already points to the node that followed a.
        if (!aDropped)
            aLink = &a->next;
    }
}

void subtractMatrix(FederationBody& list, const RawBound* s, uint32_t dim) {
    SubtractedZone subtracted(s, dim);
    subtractFrom(list, subtracted, dim);
}

} // namespace fedlist

namespace {

// With dim < 2 only the reference clock exists, so every zone holds the same single point and s
// removes it.
void subtractFrom(FederationBody& list, SubtractedZone& subtracted, uint32_t dim) {
    if (dim < 2) {
        fedlist::clear(list);
        return;
    }
    const RawBound* s = subtracted.matrix();
    // The list is emptied and rebuilt: each zone is either moved whole to the front of accumulated
    // or replaced by its pieces, so untouched zones end in reverse order.
    FederationBody accumulated = fedlist::temporaryBody(dim);
    DbmListNode* node = list.head;
    list.head = nullptr;
    list.count = 0;
    while (node != nullptr) {
        DbmListNode* next = node->next;
        if (!dbmsIntersect(node->zone.matrix(), s, dim)) {
            node->next = accumulated.head;
            accumulated.head = node;
            ++accumulated.count;
        } else {
            // The minimal constraints of s are analysed only here, at the first zone that meets s.
            const uint32_t size = subtracted.constraints();
            if (size == 0) {
                // s holds every zone.
                fedlist::clear(accumulated);
                // freeList starts at node, whose next still links the remaining zones, so the
                // zones not yet visited are freed too.
                DbmListNode::freeList(node);
                return;
            }
            FederationBody pieces = fedlist::subtractFromZone(node, s, dim, subtracted.constraintBits(), size);
            // New pieces are pruned against the zones gathered so far before the lists are joined,
            // so the result does not grow by pieces that a kept zone already covers.
            fedlist::pruneMutualInclusions(accumulated, pieces);
            fedlist::joinShorterFirst(accumulated, pieces);
        }
        node = next;
    }
    list.head = accumulated.head;
    list.count = accumulated.count;
}

} // namespace

// A federation minus itself is empty. A single zone in other goes through subtractDbm, which keeps
// that zone alive during the step.
void fed_t::subtract(const fed_t& other) {
    if (body == other.body) {
        setEmpty();
        return;
    }
    if (other.body->count == 1) {
        subtractDbm(other.body->head->zone);
        return;
    }
    if (body->count == 0 || other.body->count == 0)
        return;
    FederationBody& list = own();
    // Zones of other are subtracted one at a time from the whole list; the loop stops as soon as
    // nothing is left.
    for (const DbmListNode* g = other.body->head; g != nullptr && list.count != 0; g = g->next)
        fedlist::subtractMatrix(list, g->zone.matrix(), list.dim);
}

void fed_t::subtractDbm(const DbmRef& zone) {
    if (body->count == 0 || zone.isEmpty())
        return;
    // A dimension-1 zone is the single point of the reference clock, so subtracting any non-empty
    // zone leaves nothing.
    if (body->dim == 1) {
        setEmpty();
        return;
    }
    // A copy of the handle: the zone may be held by a node that the subtraction drops.
    const DbmRef keep = zone;
    fedlist::subtractMatrix(own(), keep.matrix(), body->dim);
}

void fed_t::subtractMatrix(const RawBound* m) {
    if (body->count == 0)
        return;
    if (body->dim == 1) {
        setEmpty();
        return;
    }
    // m may be the matrix of a zone of this federation, which the subtraction drops.
    const DbmRef keep = fedlist::zoneHolding(*body, m);
    fedlist::subtractMatrix(own(), m, body->dim);
}

// Ends empty when dim < 2 or when s covers a; a copy of a when they do not meet; otherwise the
// pieces of a outside s, in the order subtractFromZone leaves them.
fed_t matrixMinusMatrix(const RawBound* a, const RawBound* s, uint32_t dim) {
    fed_t result(dim);
    if (dim < 2)
        return result;
    if (!dbmsIntersect(a, s, dim)) {
        result.setMatrix(a);
        return result;
    }
    SubtractedZone subtracted(s, dim);
    const uint32_t size = subtracted.constraints();
    if (size == 0)
        return result;
    // A zone of its own, so the tightening in subtractFromZone writes into it and not into a.
    DbmRef copy;
    copy.setMatrix(a, dim);
    FederationBody pieces =
        fedlist::subtractFromZone(DbmListNode::create(nullptr, copy), s, dim, subtracted.constraintBits(), size);
    // result was just built with an empty body of its own, so its list can be written without
    // detaching.
    result.body->head = pieces.head;
    result.body->count = pieces.count;
    return result;
}

fed_t minusMatrix(const DbmRef& zone, const RawBound* s) {
    const uint32_t dim = zone.dimension();
    fed_t result(dim);
    if (zone.isEmpty() || dim < 2)
        return result;
    if (!dbmsIntersect(zone.matrix(), s, dim)) {
        result.setDbm(zone);
        return result;
    }
    SubtractedZone subtracted(s, dim);
    const uint32_t size = subtracted.constraints();
    if (size == 0)
        return result;
    FederationBody pieces =
        fedlist::subtractFromZone(DbmListNode::create(nullptr, zone), s, dim, subtracted.constraintBits(), size);
    result.body->head = pieces.head;
    result.body->count = pieces.count;
    return result;
}

fed_t minusDbm(const DbmRef& zone, const DbmRef& other) {
    // Subtracting the empty zone leaves the zone unchanged.
    if (!other.isEmpty())
        return minusMatrix(zone, other.matrix());
    return fed_t(zone);
}

// --- union -------------------------------------------------------------------------

namespace fedlist {

// Drops every zone that m includes or equals, keeping the others in order. Answers false when some
// zone strictly includes m, so adding m would add nothing; the scan still goes on so every
// included zone is dropped.
bool prepareAddition(FederationBody& list, const RawBound* m, uint32_t dim) {
    bool answer = true;
    DbmListNode** link = &list.head;
    while (*link != nullptr) {
        const relation_t r = relationDbm((*link)->zone.matrix(), m, dim);
        if (r == Subset || r == Equal) {
            dropNode(list, link);
            continue;
        }
        if (r == Superset)
            answer = false;
        link = &(*link)->next;
    }
    return answer;
}

} // namespace fedlist

bool fed_t::prepareAddition(const RawBound* m, uint32_t dim) {
    // m may be the matrix of a zone of this federation, which the step drops.
    const DbmRef keep = fedlist::zoneHolding(*body, m);
    return fedlist::prepareAddition(own(), m, dim);
}

// Each zone of other is pushed to the front unless one zone already includes it, so other's added
// zones end in reverse order ahead of the remaining zones; a later zone of other can drop an
// earlier one.
void fed_t::unionWith(const fed_t& other) {
    if (body == other.body)
        return;
    // An empty federation simply shares other's body.
    if (body->count == 0) {
        *this = other;
        return;
    }
    if (other.body->count == 0)
        return;
    FederationBody& list = own();
    for (const DbmListNode* g = other.body->head; g != nullptr; g = g->next)
        if (fedlist::prepareAddition(list, g->zone.matrix(), list.dim))
            fedlist::pushZone(list, g->zone);
}

void fed_t::unionWithDbm(const DbmRef& zone) {
    if (body->count == 0) {
        setDbm(zone);
        return;
    }
    if (zone.isEmpty())
        return;
    // The handle copy keeps the zone alive when a node that prepareAddition drops holds it.
    const DbmRef keep = zone;
    FederationBody& list = own();
    if (fedlist::prepareAddition(list, keep.matrix(), list.dim))
        fedlist::pushZone(list, keep);
}

void fed_t::unionWithMatrix(const RawBound* m) {
    if (body->count == 0) {
        setMatrix(m);
        return;
    }
    const DbmRef keep = fedlist::zoneHolding(*body, m);
    FederationBody& list = own();
    if (fedlist::prepareAddition(list, m, list.dim)) {
        // m is outside memory, so a new zone copies it before it is linked in.
        DbmRef copy;
        copy.setMatrix(m, list.dim);
        fedlist::pushZone(list, copy);
    }
}

// --- intersection ------------------------------------------------------------------

void fed_t::intersectWith(const fed_t& other) {
    // Intersecting a federation with itself leaves it unchanged.
    if (body == other.body)
        return;
    if (other.body->count == 0) {
        setEmpty();
        return;
    }
    if (body->count == 0)
        return;
    FederationBody& list = own();
    const uint32_t dim = list.dim;
    const DbmRef& first = other.body->head->zone;
    // One zone in other: each zone is intersected in place and the survivors merged.
    if (other.body->count == 1) {
        fedlist::intersectZones(list, first.matrix(), &first);
        reduceByMerging(list, dim, 0, 0);
        return;
    }
    // For the second and later zones of other, a reversed copy of the original list is intersected
    // and appended; only the newly appended zones are merged against earlier ones. The first zone
    // is handled last because it changes the list in place, which the copies must not see.
    FederationBody accumulated = fedlist::temporaryBody(dim);
    try {
        for (const DbmListNode* g = other.body->head->next; g != nullptr; g = g->next) {
            FederationBody copy = fedlist::temporaryBody(dim);
            copy.head = DbmListNode::copyList(list.head, nullptr);
            copy.count = list.count;
            fedlist::intersectZones(copy, g->zone.matrix(), &g->zone);
            const uint64_t before = accumulated.count;
            accumulated.head = DbmListNode::appendList(accumulated.head, copy.head);
            accumulated.count += copy.count;
            reduceByMerging(accumulated, dim, before, 0);
        }
    } catch (...) {
        fedlist::clear(accumulated);
        throw;
    }
    fedlist::intersectZones(list, first.matrix(), &first);
    // The result is the accumulated zones followed by the list cut by the first zone; merging
    // starts at the list's zones.
    list.head = DbmListNode::appendList(accumulated.head, list.head);
    list.count += accumulated.count;
    reduceByMerging(list, dim, accumulated.count, 0);
}

void fed_t::intersectWithDbmAndMerge(const DbmRef& zone) {
    // The intersection with the empty zone is empty.
    if (zone.isEmpty()) {
        setEmpty();
        return;
    }
    if (body->count == 0)
        return;
    intersectZonesWithDbm(zone);
    reduceByMerging(*body, body->dim, 0, 0);
}

void fed_t::intersectWithMatrixAndMerge(const RawBound* m) {
    if (body->count == 0)
        return;
    intersectZonesWithMatrix(m);
    reduceByMerging(*body, body->dim, 0, 0);
}

// --- inclusion and relations -------------------------------------------------------

bool isSubsetOfFed(const DbmRef& zone, const fed_t& fed) {
    if (zone.isEmpty())
        return true;
    if (fed.isEmpty())
        return false;
    const uint32_t dim = zone.dimension();
    // Cheap first: the zone lies inside one zone of the federation.
    for (const DbmListNode* node = fed.head(); node != nullptr; node = node->next)
        if (isSubsetDbm(zone.matrix(), node->zone.matrix(), dim))
            return true;
    if (fed.size() == 1)
        return false;
    // Otherwise exact: the zone minus the whole federation must be empty. rest detaches before
    // subtracting, so fed is not changed.
    fed_t rest(zone);
    rest.subtract(fed);
    return rest.isEmpty();
}

bool fed_t::isSubsetOf(const fed_t& other) const {
    if (body->count == 0 || body == other.body)
        return true;
    if (other.body->count == 0)
        return false;
    if (body->count == 1)
        return isSubsetOfFed(body->head->zone, other);
    // Cheap first: every zone lies inside the first zone of other.
    const RawBound* first = other.body->head->zone.matrix();
    bool inFirst = true;
    for (const DbmListNode* node = body->head; node != nullptr && inFirst; node = node->next)
        inFirst = isSubsetDbm(node->zone.matrix(), first, body->dim);
    if (inFirst)
        return true;
    if (other.body->count == 1)
        return false;
    // rest shares this body and detaches in subtract, so this federation is unchanged.
    fed_t rest(*this);
    rest.subtract(other);
    return rest.isEmpty();
}

relation_t fed_t::exactRelation(const fed_t& other) const {
    if (body == other.body)
        return Equal;
    if (body->dim != other.body->dim)
        return Different;
    // Two exact inclusion tests, each possibly a full subtraction.
    return relationOf(isSubsetOf(other), other.isSubsetOf(*this));
}

relation_t fed_t::exactRelationWithDbm(const DbmRef& zone) const {
    if (zone.dimension() != body->dim)
        return Different;
    bool inside = true;
    // inside stays true when this federation has no zones; with zones, the empty handle makes it
    // false.
    for (const DbmListNode* node = body->head; node != nullptr && inside; node = node->next)
        inside = !zone.isEmpty() && isSubsetDbm(node->zone.matrix(), zone.matrix(), body->dim);
    return relationOf(inside, isSubsetOfFed(zone, *this));
}

bool isMatrixInside(const RawBound* m, uint32_t dim, const fed_t& fed) {
    if (fed.isEmpty())
        return false;
    // A non-empty federation of dimension 1 holds the only point there is.
    if (dim < 2)
        return true;
    for (const DbmListNode* node = fed.head(); node != nullptr; node = node->next)
        if (isSubsetDbm(m, node->zone.matrix(), dim))
            return true;
    if (fed.size() == 1)
        return false;
    fed_t rest(dim);
    rest.setMatrix(m);
    rest.subtract(fed);
    return rest.isEmpty();
}

relation_t fed_t::relationToMatrix(const RawBound* m, uint32_t dim) const {
    if (dim != body->dim)
        return Different;
    // An empty federation lies inside any zone, and no zone lies inside it: Subset.
    return relationOf(isSubsetOfDbm(m), isMatrixInside(m, dim, *this));
}

// --- further operations ------------------------------------------------------------

bool fed_t::containsDbm(const DbmRef& zone) const {
    if (zone.isEmpty())
        return zone.dimension() == body->dim;
    if (zone.dimension() != body->dim)
        return false;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (node->zone.handleWord() == zone.handleWord() || node->zone.equals(zone))
            return true;
    return false;
}

bool fed_t::containsMatrix(const RawBound* m, uint32_t dim) const {
    if (dim != body->dim)
        return false;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (node->zone.equalsMatrix(m))
            return true;
    return false;
}

// Compares handle words only, with no dimension check and no zone comparison.
bool fed_t::holdsHandle(const DbmRef& zone) const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (node->zone.handleWord() == zone.handleWord())
            return true;
    return false;
}

// A zone is dropped only when a single zone of other has the Superset bit in its relation to it;
// zones covered only by a union of other's zones stay.
void fed_t::removeIncludedIn(const fed_t& other) {
    if (body == other.body) {
        setEmpty();
        return;
    }
    if (other.body->count == 0)
        return;
    FederationBody& list = own();
    DbmListNode** link = &list.head;
    while (*link != nullptr) {
        bool included = false;
        for (const DbmListNode* g = other.body->head; g != nullptr && !included; g = g->next)
            included = (g->zone.relation((*link)->zone) & Superset) != 0;
        if (included)
            fedlist::dropNode(list, link);
        else
            link = &(*link)->next;
    }
}

bool fed_t::noZoneInside(const RawBound* m, uint32_t dim) const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (isSubsetDbm(node->zone.matrix(), m, dim))
            return false;
    return true;
}

namespace {

// Column 0 holds the bounds of x_i - x_0, the upper bounds of the clocks; one finite entry makes
// the zone bounded.
bool hasUpperBound(const RawBound* m, uint32_t dim) {
    for (uint32_t i = 1; i < dim; ++i)
        if (isFiniteBound(m[i * dim]))
            return true;
    return false;
}

} // namespace

// Built through unionWithDbm, so zones included in another chosen zone are pruned and the kept
// ones end in reverse order.
fed_t fed_t::boundedPart(const fed_t& other) {
    fed_t result(other.dimension());
    for (const DbmListNode* g = other.head(); g != nullptr; g = g->next)
        if (hasUpperBound(g->zone.matrix(), other.dimension()))
            result.unionWithDbm(g->zone);
    return result;
}

fed_t fed_t::unboundedPart(const fed_t& other) {
    fed_t result(other.dimension());
    for (const DbmListNode* g = other.head(); g != nullptr; g = g->next)
        if (!hasUpperBound(g->zone.matrix(), other.dimension()))
            result.unionWithDbm(g->zone);
    return result;
}

// Detaches even when no zone is removed.
void fed_t::removeEmptyHandles() {
    FederationBody& list = own();
    DbmListNode** link = &list.head;
    while (*link != nullptr) {
        if ((*link)->zone.isEmpty())
            fedlist::dropNode(list, link);
        else
            link = &(*link)->next;
    }
}

bool fed_t::hasEmptyHandle() const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (node->zone.isEmpty())
            return true;
    return false;
}

// The nodes keep their links to each other (the last one's next is null); the caller now owns
// them.
uint64_t fed_t::takeNodes(DbmListNode** nodes) {
    FederationBody& list = own();
    uint64_t n = 0;
    for (DbmListNode* node = list.head; node != nullptr; node = node->next)
        nodes[n++] = node;
    list.head = nullptr;
    list.count = 0;
    return n;
}

// Needs count >= 1: the last node is nodes[count - 1] and the head is nodes[0].
void fed_t::setNodes(DbmListNode* const* nodes, uint64_t count) {
    setEmptyOfDimension(body->dim);
    for (uint64_t k = 0; k + 1 < count; ++k)
        nodes[k]->next = nodes[k + 1];
    nodes[count - 1]->next = nullptr;
    body->head = nodes[0];
    body->count = count;
}

// Only the first node with the same handle word is removed.
bool fed_t::removeHandle(const DbmRef& zone) {
    const uintptr_t word = zone.handleWord();
    FederationBody& list = own();
    for (DbmListNode** link = &list.head; *link != nullptr; link = &(*link)->next)
        if ((*link)->zone.handleWord() == word) {
            fedlist::dropNode(list, link);
            return true;
        }
    return false;
}

// Writes size() pointers in list order; each stays valid only while its zone is held.
void fed_t::matrixPointers(const RawBound** matrices) const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        *matrices++ = node->zone.matrix();
}

// Both bodies are made private first, so moving other's nodes cannot touch a list that other
// federations share. former marks where other's zones begin, so the merge starts with them.
void fed_t::absorb(fed_t& other) {
    if (&other == this || other.body->count == 0)
        return;
    detach();
    other.detach();
    const uint64_t former = body->count;
    body->head = DbmListNode::appendList(body->head, other.body->head);
    body->count += other.body->count;
    other.body->head = nullptr;
    other.body->count = 0;
    reduceByMerging(*body, body->dim, former, 0);
}

void fed_t::moveZonesPruned(fed_t& other) {
    if (&other == this || other.body->count == 0)
        return;
    detach();
    other.detach();
    fedlist::pruneMutualInclusions(*body, *other.body);
    fedlist::joinShorterFirst(*body, *other.body);
}

// Each zone s is unlinked in turn and tested against the zones left, so the list stays in order.
void fed_t::removeRedundantZones() {
    if (body->count < 2)
        return;
    FederationBody& list = own();
    const uint32_t dim = list.dim;
    DbmListNode** link = &list.head;
    while (*link != nullptr) {
        DbmListNode* s = *link;
        *link = s->next;
        --list.count;
        bool holdsAll = true;
        for (const DbmListNode* z = list.head; z != nullptr && holdsAll; z = z->next)
            holdsAll = isSubsetDbm(z->zone.matrix(), s->zone.matrix(), dim);
        // s includes every other zone: the list becomes s alone.
        if (holdsAll) {
            fedlist::clear(list);
            s->next = nullptr;
            list.head = s;
            list.count = 1;
            return;
        }
        // s lies inside the union of the rest (this body no longer holds s), so it is redundant;
        // with fewer than two zones left, nothing more can be removed.
        if (isSubsetOfFed(s->zone, *this)) {
            DbmListNode::destroy(s);
            if (list.count < 2)
                return;
            continue;
        }
        // Otherwise s goes back into its old place and the scan moves past it.
        s->next = *link;
        *link = s;
        ++list.count;
        link = &s->next;
    }
}

} // namespace dbm
