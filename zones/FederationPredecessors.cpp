// Pasts of a federation that avoid bad zones: the points from which a delay reaches
// the federation without passing through a bad zone, and the related tests.
//
// Along a delay a point moves on one line, and a zone (convex) meets that line in one
// interval. So a point reaches a zone Z while avoiding a bad zone B exactly when it
// lies in the past of Z but not in the past of B, or in the past of the part of Z that
// lies in the past of B without lying in B: the path to such a point cannot cross B,
// since B would then hold the point itself. For several bad zones the shortest delay
// into Z serves them all, so the pieces for each bad zone are intersected.

#include "zones/Federation.h"

#include <cstddef>
#include <vector>

namespace dbm {

namespace {

// The past of the zone, within the invariant when there is one; possibly empty.
DbmRef pastWithin(const DbmRef& zone, const RawBound* invariant) {
    DbmRef past = zone;
    past.delayBackwards();
    if (invariant != nullptr)
        past.intersectWithMatrix(invariant);
    return past;
}

// The points of the past u of zone (within the invariant) from which zone is reached
// without passing through bad, for a bad zone that u meets; badPast is the past of bad
// within the invariant.
fed_t avoidingPiece(const DbmRef& zone, const DbmRef& u, const DbmRef& bad, const DbmRef& badPast,
                    const RawBound* invariant) {
    fed_t piece(u);
    piece.subtractDbm(badPast);
    if (badPast.isEmpty())
        return piece;
    fed_t ahead(badPast);
    ahead.intersectWithDbmAndMerge(zone);
    ahead.subtractDbm(bad);
    ahead.delayBackwards();
    if (invariant != nullptr && !ahead.isEmpty())
        ahead.intersectWithMatrixAndMerge(invariant);
    piece.absorb(ahead);
    return piece;
}

// The past of the federation, within the invariant.
void pastOfAll(fed_t& f, const RawBound* invariant) {
    f.delayBackwards();
    if (invariant != nullptr && !f.isEmpty())
        f.intersectWithMatrixAndMerge(invariant);
}

} // namespace

void fed_t::pastWithout(const fed_t& bad) {
    if (isEmpty())
        return;
    // A second holder of bad's list: when bad is this federation, the subtractions
    // detach and the walk goes on over the list as it was.
    const fed_t zones = bad;
    for (const DbmListNode* node = zones.head(); node != nullptr && !isEmpty(); node = node->next)
        if (!exceedsUpperBounds(node->zone.matrix(), body->dim))
            subtractDbm(node->zone);
    delayBackwards();
}

void fed_t::pastWithout(const DbmRef& bad) {
    if (isEmpty())
        return;
    if (!bad.isEmpty() && !exceedsUpperBounds(bad.matrix(), body->dim))
        subtractDbm(bad);
    delayBackwards();
}

void fed_t::pastWithout(const RawBound* bad) {
    if (isEmpty())
        return;
    if (!exceedsUpperBounds(bad, body->dim))
        subtractMatrix(bad);
    delayBackwards();
}

bool fed_t::exceedsUpperBounds(const RawBound* m, uint32_t n) const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        const RawBound* z = node->zone.matrix();
        bool exceeds = true;
        for (uint32_t i = 1; i < n && exceeds; ++i)
            exceeds = z[i * n] > m[i * n];
        if (exceeds)
            return true;
    }
    return false;
}

void fed_t::predecessorAvoiding(const DbmRef& bad, const RawBound* invariant) {
    if (bad.isEmpty()) {
        pastOfAll(*this, invariant);
        return;
    }
    if (isEmpty())
        return;
    fed_t result(body->dim);
    DbmRef badPast;
    bool badPastKnown = false;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        const DbmRef u = pastWithin(node->zone, invariant);
        fed_t piece(u);
        if (u.intersects(bad)) {
            if (!badPastKnown) {
                badPast = pastWithin(bad, invariant);
                badPastKnown = true;
            }
            piece = avoidingPiece(node->zone, u, bad, badPast, invariant);
        }
        result.absorb(piece);
    }
    *this = result;
}

void fed_t::predecessorAvoiding(const RawBound* bad, uint32_t dim, const RawBound* invariant) {
    DbmRef zone;
    zone.setMatrix(bad, dim);
    predecessorAvoiding(zone, invariant);
}

void fed_t::predecessorAvoiding(const fed_t& bad, const RawBound* invariant) {
    if (sharesBodyWith(bad)) {
        setEmpty();
        return;
    }
    if (bad.size() == 1) {
        predecessorAvoiding(bad.head()->zone, invariant);
        return;
    }
    if (bad.isEmpty()) {
        pastOfAll(*this, invariant);
        return;
    }
    if (isEmpty())
        return;
    // The pasts of the bad zones, made when first needed.
    std::vector<DbmRef> badPasts(bad.size());
    std::vector<bool> known(bad.size(), false);
    auto pieceFor = [&](const DbmRef& zone, const DbmRef& u, const DbmListNode* b, std::size_t k) {
        if (!known[k]) {
            badPasts[k] = pastWithin(b->zone, invariant);
            known[k] = true;
        }
        return avoidingPiece(zone, u, b->zone, badPasts[k], invariant);
    };

    fed_t result(body->dim);
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        const DbmRef u = pastWithin(node->zone, invariant);
        const DbmListNode* b = bad.head();
        fed_t piece = u.intersects(b->zone) ? pieceFor(node->zone, u, b, 0) : fed_t(u);
        std::size_t k = 1;
        for (b = b->next; b != nullptr && !piece.isEmpty(); b = b->next, ++k)
            if (u.intersects(b->zone))
                piece.intersectWith(pieceFor(node->zone, u, b, k));
        result.absorb(piece);
    }
    *this = result;
}

// Whether every point of this federation reaches g by a delay without passing through
// a zone of h. The points that avoid every zone of h are those that avoid each one, so
// the federation must lie inside the predecessor for each zone of h. Every step
// compares exactly: a zone of this federation may be covered only by several zones of
// a predecessor together.
bool fed_t::isSubsetOfPredecessor(const fed_t& g, const fed_t& h) const {
    if (isEmpty())
        return true;
    if (g.isEmpty() || g.sharesBodyWith(h))
        return false;
    fed_t past = g;
    past.delayBackwards();
    if (!isSubsetOf(past))
        return false;
    for (const DbmListNode* b = h.head(); b != nullptr; b = b->next) {
        DbmRef badPast = b->zone;
        badPast.delayBackwards();
        fed_t reached = past;
        reached.subtractDbm(badPast);
        fed_t ahead = g;
        ahead.intersectWithDbmAndMerge(badPast);
        ahead.subtractDbm(b->zone);
        if (!ahead.isEmpty()) {
            ahead.delayBackwards();
            reached.moveZonesPruned(ahead);
        }
        if (!isSubsetOf(reached))
            return false;
    }
    return true;
}

} // namespace dbm
