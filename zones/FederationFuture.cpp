// Futures of a federation that avoid bad zones: the points that a delay reaches from
// the federation without passing through a bad zone.

#include "zones/Federation.h"

namespace dbm {

// The points reached from zone without passing through bad are those of its future
// that bad's future does not hold, and the future of the part of zone that lies in
// bad's future without lying in bad. The answer tells whether that set has no upper
// boundary of its own outside zone once its strict upper bounds are relaxed.
bool fed_t::futureAvoidingZone(fed_t& out, const DbmRef& zone, const DbmRef& future, const DbmRef& bad) {
    if (zone.isSubsetOf(bad))
        return true;
    DbmRef badFuture = bad;
    badFuture.delay();
    out = minusDbm(future, badFuture);
    DbmRef inBadFuture = zone;
    if (inBadFuture.intersectWith(badFuture)) {
        fed_t behind = minusDbm(inBadFuture, bad);
        behind.delay();
        out.unionWith(behind);
    }
    const fed_t reached = out;
    out.relaxDownClock(0);
    if (out.size() >= 2)
        out.dropIncluded();
    fed_t boundary = upperBoundary(out);
    boundary.subtractDbm(zone);
    return !reached.intersects(boundary);
}

bool fed_t::futureAvoiding(const fed_t& bad) {
    if (sharesBodyWith(bad) || (relation(bad) & Subset) != 0) {
        setEmpty();
        return true;
    }
    if (bad.isEmpty() || isEmpty()) {
        delay();
        return true;
    }
    fed_t result(body->dim);
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        DbmRef future = node->zone;
        future.delay();
        const DbmListNode* b = bad.head();
        fed_t avoiding(body->dim);
        if (!futureAvoidingZone(avoiding, node->zone, future, b->zone))
            return false;
        for (b = b->next; b != nullptr && !avoiding.isEmpty(); b = b->next) {
            fed_t further(body->dim);
            if (!futureAvoidingZone(further, node->zone, future, b->zone))
                return false;
            avoiding.intersectWith(further);
        }
        result.absorb(avoiding);
    }
    *this = result;
    return true;
}

} // namespace dbm
