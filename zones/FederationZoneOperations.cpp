// Operations that act on a federation one zone at a time, and the tests that compare
// single zones.

#include "zones/Dbm.h"
#include "zones/Federation.h"
#include "zones/FederationList.h"
#include "zones/ScratchWords.h"

#include <algorithm>

namespace dbm {

namespace {

// Equals rawInfinityValue, the value part of rawInfinity, so rawValue of an infinite entry gives
// exactly this number; the value-returning queries below use it as their plain-integer infinity.
constexpr int32_t plainInfinity = 1073741823;

} // namespace

// Detaches, applies the operation to every zone in list order and drops the zones it
// emptied; answers whether a zone is left.
template <typename Operation>
bool fed_t::forEachZoneDropEmpty(Operation operation) {
    FederationBody& list = own();
    // A pointer to the link that reaches the current node, so dropNode can unlink that node
    // without a separate predecessor pointer; after a drop, *link already names the following node
    // and must not be advanced.
    DbmListNode** link = &list.head;
    while (*link != nullptr) {
        DbmRef& zone = (*link)->zone;
        operation(zone);
        // Tested after the operation, because an operation such as a constraint can empty a zone
        // that was non-empty before.
        if (zone.isEmpty())
            fedlist::dropNode(list, link);
        else
            link = &(*link)->next;
    }
    // Answered from the list's node count, which the walk has brought down by one for each dropped
    // zone.
    return list.count != 0;
}

// The same walk without the emptiness test: no zone is dropped and nothing is answered. It still
// detaches the body first through own().
template <typename Operation>
void fed_t::forEachZone(Operation operation) {
    for (DbmListNode* node = own().head; node != nullptr; node = node->next)
        operation(node->zone);
}

bool fed_t::constrain(uint32_t i, uint32_t j, RawBound bound) {
    return forEachZoneDropEmpty([=](DbmRef& zone) { zone.constrain(i, j, bound); });
}

bool fed_t::constrainClockEquals(uint32_t k, int32_t value) {
    return forEachZoneDropEmpty([=](DbmRef& zone) { zone.constrainClockEquals(k, value); });
}

bool fed_t::constrainAll(const DbmConstraint* constraints, std::size_t count) {
    // A single constraint goes through the zone's plain constrain; the constraint is copied into
    // the closure so the lambda does not read the caller's array.
    if (count == 1) {
        const DbmConstraint c = constraints[0];
        return forEachZoneDropEmpty([=](DbmRef& zone) { zone.constrain(c.i, c.j, c.bound); });
    }
    // The closure keeps only the pointer and count, so the array must stay valid for the whole
    // walk, which finishes before this call returns.
    return forEachZoneDropEmpty([=](DbmRef& zone) { zone.constrainAll(constraints, count); });
}

bool fed_t::constrainAllIndexed(const uint32_t* indexTable, const DbmConstraint* constraints, std::size_t count) {
    return forEachZoneDropEmpty(
        [=](DbmRef& zone) { zone.constrainAllIndexed(indexTable, constraints, count); });
}

bool fed_t::constrainAllIndexed(const uint32_t* indexTable,
                                const std::pair<const DbmConstraint*, std::size_t>& list) {
    return constrainAllIndexed(indexTable, list.first, list.second);
}

bool fed_t::constrainAllIndexed(const uint32_t* indexTable, const std::vector<DbmConstraint>& list) {
    return constrainAllIndexed(indexTable, list.data(), list.size());
}

void fed_t::delay() {
    forEachZone([](DbmRef& zone) { zone.delay(); });
}

void fed_t::delayWithStoppedClocks(const uint32_t* stopped) {
    // A null table means no clock is stopped, which is the plain delay.
    if (stopped == nullptr) {
        delay();
        return;
    }
    forEachZone([=](DbmRef& zone) { zone.delayWithStoppedClocks(stopped); });
}

void fed_t::delayBackwards() {
    forEachZone([](DbmRef& zone) { zone.delayBackwards(); });
}

void fed_t::delayBackwardsWithStoppedClocks(const uint32_t* stopped) {
    if (stopped == nullptr) {
        delayBackwards();
        return;
    }
    forEachZone([=](DbmRef& zone) { zone.delayBackwardsWithStoppedClocks(stopped); });
}

void fed_t::unconstrainClock(uint32_t k) {
    forEachZone([=](DbmRef& zone) { zone.unconstrainClock(k); });
}

void fed_t::freeClockUp(uint32_t k) {
    forEachZone([=](DbmRef& zone) { zone.freeClockUp(k); });
}

void fed_t::freeClockDown(uint32_t k) {
    forEachZone([=](DbmRef& zone) { zone.freeClockDown(k); });
}

void fed_t::freeAllUp() {
    forEachZone([](DbmRef& zone) { zone.freeAllUp(); });
}

void fed_t::freeAllDown() {
    forEachZone([](DbmRef& zone) { zone.freeAllDown(); });
}

void fed_t::resetClock(uint32_t k, int32_t value) {
    forEachZone([=](DbmRef& zone) { zone.resetClock(k, value); });
}

void fed_t::copyClock(uint32_t k, uint32_t j) {
    // Copying a clock onto itself changes nothing; returning here also keeps a shared body from
    // being detached by forEachZone.
    if (k == j)
        return;
    forEachZone([=](DbmRef& zone) { zone.copyClock(k, j); });
}

void fed_t::shiftClock(uint32_t k, int32_t c) {
    // A zero shift is a no-op and, like copyClock, returns before any detach.
    if (c == 0)
        return;
    forEachZone([=](DbmRef& zone) { zone.updateClock(k, k, c); });
}

void fed_t::updateClock(uint32_t k, uint32_t j, int32_t c) {
    // Dispatch example: (k=2, j=2, c=0) returns at once; (2, 3, 0) becomes copyClock(2, 3); (2, 2,
    // 5) becomes shiftClock(2, 5); (2, 3, 5) assigns x2 = x3 + 5 in every zone.
    if (c == 0 && k == j)
        return;
    if (c == 0)
        copyClock(k, j);
    else if (k == j)
        shiftClock(k, c);
    else
        forEachZone([=](DbmRef& zone) { zone.assignClockSum(k, j, c); });
}

void fed_t::relaxUpClock(uint32_t k) {
    forEachZone([=](DbmRef& zone) { zone.relaxUpClock(k); });
}

void fed_t::relaxDownClock(uint32_t k) {
    forEachZone([=](DbmRef& zone) { zone.relaxDownClock(k); });
}

void fed_t::relaxAll() {
    forEachZone([](DbmRef& zone) { zone.relaxAll(); });
}

void fed_t::makeLowerBoundsStrict() {
    // Uses the dropping walk, so zones left empty by the change leave the list; whether any zone
    // remains is not reported.
    forEachZoneDropEmpty([](DbmRef& zone) { zone.makeLowerBoundsStrict(); });
}

void fed_t::makeUpperBoundsStrict() {
    forEachZoneDropEmpty([](DbmRef& zone) { zone.makeUpperBoundsStrict(); });
}

void fed_t::delayLessThanOne() {
    const uint32_t dim = body->dim;
    forEachZone([=](DbmRef& zone) {
        RawBound* m = fedlist::writableMatrix(zone);
        for (uint32_t i = 1; i < dim; ++i) {
            // Entry [i][0] is the upper bound of x_i. A finite (c, <=) or (c, <) becomes (c + 1,
            // <): x_i <= 5 (raw 11) becomes x_i < 6 (raw 12), and x_i < 5 (raw 10) becomes x_i < 6
            // too. Row 0 is skipped because i starts at 1.
            RawBound& upper = m[i * dim];
            if (isFiniteBound(upper))
                upper = rawBound(rawValue(upper) + 1, true);
        }
        // Raising upper bounds can loosen entries that were implied through them, so the zone is
        // closed again before the next one is processed.
        closeDbm(m, dim);
    });
}

void fed_t::addOpenForward() {
    FederationBody& list = own();
    fed_t unchanged(list.dim);
    for (DbmListNode* node = list.head; node != nullptr; node = node->next) {
        // Copies of every zone are taken before it is opened forward in place; those copies are
        // then moved into this federation, so each original zone remains next to its opened form.
        unchanged.pushNode(DbmListNode::create(nullptr, node->zone));
        node->zone.openForward();
    }
    moveZonesFrom(unchanged);
}

// Makes every clock other than k and the reference clock 0 equal to zero, and answers the largest
// value part of x_k's upper bound over the zones that remain, or 0 when none remains.
int32_t fed_t::restrictToClockAxis(uint32_t k) {
    const uint32_t dim = body->dim;
    ClockBits touched(bitVectorWords(dim));
    // One bit vector is shared by all zones and cleared at the start of each zone.
    const bool any = forEachZoneDropEmpty([&](DbmRef& zone) {
        RawBound* m = fedlist::writableMatrix(zone);
        clearWords(touched.get(), bitVectorWords(dim));
        uint32_t changes = 0, lastI = 0, lastJ = 0;
        for (uint32_t i = 0; i < dim; ++i) {
            if (i == k)
                continue;
            for (uint32_t j = 0; j < dim; ++j) {
                // Only pairs with both ends other than k are tightened to <= 0 both ways, which
                // makes those clocks equal to each other and to clock 0. Entries that are already
                // (0, <=) or tighter are left as they are.
                if (j == k || j == i || m[i * dim + j] <= rawLessEqualZero)
                    continue;
                m[i * dim + j] = rawLessEqualZero;
                // The opposite entry below (0, <=), meaning x_j - x_i < 0 or tighter, contradicts
                // x_i - x_j <= 0, so the zone is released and the walk drops it as empty.
                if (m[j * dim + i] < rawLessEqualZero) {
                    zone.release();
                    return;
                }
                touched[i >> 5] |= 1u << (i & 31);
                touched[j >> 5] |= 1u << (j & 31);
                lastI = i;
                lastJ = j;
                ++changes;
            }
        }
        // A single change needs only the closure after one constraint; more changes use the
        // closure limited to the touched clocks, whose false result means the zone came out empty.
        if (changes == 1)
            closeDbmAfterConstraint(m, dim, lastI, lastJ);
        else if (changes > 1 && !closeDbmTouched(m, dim, touched.get()))
            zone.release();
    });
    if (!any)
        return 0;
    int32_t largest = -plainInfinity;
    // An unbounded x_k has rawValue(rawInfinity), which equals plainInfinity, so the answer is
    // then plainInfinity.
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        largest = std::max(largest, rawValue(node->zone.matrix()[k * dim]));
    return largest;
}

void fed_t::dropIncluded() {
    // Fewer than two zones cannot include one another; returning before own() also avoids
    // detaching a shared body.
    if (body->count < 2)
        return;
    FederationBody& list = own();
    const uint32_t dim = list.dim;
    DbmListNode** aLink = &list.head;
    while (*aLink != nullptr) {
        DbmListNode* a = *aLink;
        bool aDropped = false;
        DbmListNode** bLink = &a->next;
        while (*bLink != nullptr) {
            // Each zone a is compared only with the zones after it. A later zone that a contains
            // or equals is dropped, so of two equal zones the earlier one stays.
            const relation_t r = relationDbm(a->zone.matrix(), (*bLink)->zone.matrix(), dim);
            if (r == Superset || r == Equal) {
                fedlist::dropNode(list, bLink);
            } else if (r == Subset) {
                // When a lies inside a later zone, a itself is dropped and its inner scan ends;
                // aLink then already names the next zone and is not advanced.
                fedlist::dropNode(list, aLink);
                aDropped = true;
                break;
            } else {
                bLink = &(*bLink)->next;
            }
        }
        if (!aDropped)
            aLink = &a->next;
    }
}

namespace fedlist {

// Intersects every zone with m. A true answer from intersectOrReplace sets that zone to m itself,
// taken from the handle when one is given and otherwise from a fresh copy of m. Only the first
// such zone keeps m and every later one is dropped, so m appears at most once; zones that become
// empty are dropped too.
void intersectZones(FederationBody& list, const RawBound* m, const DbmRef* handle) {
    bool placed = false;
    DbmListNode** link = &list.head;
    while (*link != nullptr) {
        DbmRef& zone = (*link)->zone;
        if (zone.intersectOrReplace(m)) {
            if (placed) {
                dropNode(list, link);
                continue;
            }
            if (handle != nullptr) {
                zone = *handle;
            } else {
                DbmRef copy;
                copy.setMatrix(m, list.dim);
                zone = std::move(copy);
            }
            placed = true;
        } else if (zone.isEmpty()) {
            dropNode(list, link);
            continue;
        }
        link = &(*link)->next;
    }
}

} // namespace fedlist

// Without a handle, the zone that takes m receives its own copy of the matrix.
void fed_t::intersectZonesWithMatrix(const RawBound* m) { fedlist::intersectZones(own(), m, nullptr); }

void fed_t::intersectZonesWithDbm(const DbmRef& zone) {
    // A copy of the handle: the zone may be held by a node that the step drops.
    const DbmRef keep = zone;
    fedlist::intersectZones(own(), keep.matrix(), &keep);
}

// --- zone-by-zone tests ------------------------------------------------------------

relation_t fed_t::relation(const fed_t& other) const {
    // A shared body is equal to itself without any matrix comparison.
    if (body == other.body)
        return Equal;
    if (body->dim != other.body->dim)
        return Different;
    if (body->count == 0)
        return other.body->count == 0 ? Equal : Subset;
    if (other.body->count == 0)
        return Superset;
    const uint32_t dim = body->dim;
    // With one zone b on the other side, the answer is Subset only when every zone is a subset of
    // b (bits ANDed), and Superset when any zone contains b (bits ORed). Example: relations Subset
    // and Equal give 2 & 2 & 3 = 2 and 0 | 0 | 1 = 1, that is Equal.
    if (other.body->count == 1) {
        const RawBound* b = other.body->head->zone.matrix();
        if (body->count == 1)
            return relationDbm(body->head->zone.matrix(), b, dim);
        uint32_t subset = Subset, superset = 0;
        for (const DbmListNode* a = body->head; a != nullptr; a = a->next) {
            const relation_t r = relationDbm(a->zone.matrix(), b, dim);
            subset &= r;
            superset |= r & Superset;
        }
        return static_cast<relation_t>(subset | superset);
    }
    // Word i collects the Subset bit of zone i of this federation, word j the Superset
    // bit of zone j of the other; the bits differ, so one array serves both.
    const uint64_t sizeA = body->count, sizeB = other.body->count;
    ScratchArray<uint32_t, 256> flags(std::max(sizeA, sizeB));
    clearWords(flags.get(), std::max(sizeA, sizeB));
    uint64_t i = 0;
    for (const DbmListNode* a = body->head; a != nullptr; a = a->next, ++i) {
        uint64_t j = 0;
        for (const DbmListNode* b = other.body->head; b != nullptr; b = b->next, ++j) {
            // Once zone i is known to lie inside some other zone and zone j inside some zone here,
            // this pair can add nothing.
            if ((flags[i] & Subset) && (flags[j] & Superset))
                continue;
            const relation_t r = relationDbm(a->zone.matrix(), b->zone.matrix(), dim);
            flags[i] |= r & Subset;
            flags[j] |= r & Superset;
        }
    }
    // Subset holds only if each zone here lies inside one single zone of the other, and Superset
    // only if each zone there lies inside one single zone here; a zone covered only by a union of
    // several zones does not set its bit.
    uint32_t result = Subset;
    for (uint64_t k = 0; k < sizeA; ++k)
        if (!(flags[k] & Subset)) {
            result = 0;
            break;
        }
    bool allSuperset = true;
    for (uint64_t k = 0; k < sizeB; ++k)
        if (!(flags[k] & Superset)) {
            allSuperset = false;
            break;
        }
    return static_cast<relation_t>(result | (allSuperset ? 1u : 0u));
}

relation_t fed_t::relationWithDbm(const DbmRef& zone) const {
    // An empty zone of the same dimension lies inside any federation: Superset when the federation
    // has zones and Equal when it has none.
    if (zone.isEmpty()) {
        if (zone.dimension() != body->dim)
            return Different;
        return body->count != 0 ? Superset : Equal;
    }
    return relationWithMatrix(zone.matrix(), zone.dimension());
}

relation_t fed_t::relationWithMatrix(const RawBound* m, uint32_t dim) const {
    if (dim != body->dim)
        return Different;
    // An empty federation answers Subset for every matrix of matching dimension.
    if (body->count == 0)
        return Subset;
    if (body->count == 1)
        return relationDbm(body->head->zone.matrix(), m, dim);
    uint32_t subset = Subset, superset = 0;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        const relation_t r = relationDbm(node->zone.matrix(), m, dim);
        subset &= r;
        superset |= r & Superset;
    }
    return static_cast<relation_t>(subset | superset);
}

// True for an empty federation; otherwise each zone must lie inside m.
bool fed_t::isSubsetOfDbm(const RawBound* m) const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (!isSubsetDbm(node->zone.matrix(), m, body->dim))
            return false;
    return true;
}

bool fed_t::isSubsetOfRef(const DbmRef& zone) const {
    // The empty federation lies inside every zone, even an empty one; otherwise an empty zone
    // contains nothing.
    if (body->count == 0)
        return true;
    if (zone.isEmpty())
        return false;
    return isSubsetOfDbm(zone.matrix());
}

bool fed_t::hasZoneContainingRef(const DbmRef& zone) const {
    // An empty zone lies inside any federation, including one without zones.
    if (zone.isEmpty())
        return true;
    return hasZoneContainingMatrix(zone.matrix(), zone.dimension());
}

bool fed_t::hasZoneContainingMatrix(const RawBound* m, uint32_t dim) const {
    if (dim != body->dim)
        return false;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (isSubsetDbm(m, node->zone.matrix(), dim))
            return true;
    return false;
}

bool fed_t::intersects(const fed_t& other) const {
    // Checked before the shared-body test, so a shared body reaching that test is known to be
    // non-empty and intersects itself.
    if (other.body->count == 0)
        return false;
    if (body == other.body)
        return true;
    // The other side's matrices are gathered once, so its list is not walked again for each zone
    // here.
    ScratchArray<const RawBound*, 64> matrices(other.body->count);
    std::size_t n = 0;
    for (const DbmListNode* b = other.body->head; b != nullptr; b = b->next)
        matrices[n++] = b->zone.matrix();
    for (const DbmListNode* a = body->head; a != nullptr; a = a->next)
        for (std::size_t k = 0; k < n; ++k)
            if (dbmsIntersect(a->zone.matrix(), matrices[k], body->dim))
                return true;
    return false;
}

bool fed_t::intersectsDbm(const DbmRef& zone) const {
    if (zone.isEmpty())
        return false;
    return intersectsMatrix(zone.matrix(), body->dim);
}

bool fed_t::intersectsMatrix(const RawBound* m, uint32_t dim) const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (dbmsIntersect(node->zone.matrix(), m, dim))
            return true;
    return false;
}

bool intersectsFed(const DbmRef& zone, const fed_t& fed) {
    // False for an empty zone before the federation is asked.
    return !zone.isEmpty() && fed.intersectsDbm(zone);
}

bool fed_t::isUnbounded() const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (isUnboundedDbm(node->zone.matrix(), body->dim))
            return true;
    return false;
}

bool fed_t::containsIntPoint(const int32_t* point, uint32_t dim) const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (containsIntPointDbm(point, node->zone.matrix(), dim))
            return true;
    return false;
}

bool fed_t::hasNoPositiveLowerBound() const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (node->zone.hasNoPositiveLowerBound())
            return true;
    return false;
}

bool fed_t::hasNoFixedClock() const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (node->zone.hasNoFixedClock())
            return true;
    return false;
}

int32_t fed_t::upperReach(uint32_t k) const {
    // An empty federation answers -plainInfinity; otherwise the answer is the largest finite
    // reach, or plainInfinity when no zone has a finite one. Example: reaches 5, infinity and 3
    // give 5.
    if (body->count == 0)
        return -plainInfinity;
    int32_t largest = plainInfinity;
    bool found = false;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        const int32_t reach = node->zone.upperReach(k);
        if (reach < plainInfinity && (!found || reach > largest)) {
            largest = reach;
            found = true;
        }
    }
    return found ? largest : plainInfinity;
}

DbmRef fed_t::lowerBoundsDbm(const int32_t* lowerBounds) const {
    const uint32_t dim = body->dim;
    DbmRef result;
    result.fromLowerBounds(lowerBounds, dim);
    // Each row-0 entry [0][j] becomes the tightest of its value from lowerBounds and the same
    // entry in every zone; the result is not closed again afterwards.
    if (dim >= 2 && body->count != 0) {
        RawBound* m = fedlist::writableMatrix(result);
        for (uint32_t j = 1; j < dim; ++j)
            for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
                m[j] = std::min(m[j], node->zone.matrix()[j]);
    }
    return result;
}

DbmConstraint constraintSideOf(const DbmListNode* node, const DbmConstraint& c) {
    // Answers c when the zone already satisfies c entirely or overlaps it, that is, when its
    // [j][i] bound does not contradict c. The negation is answered only for an empty zone or for a
    // zone lying wholly on the other side of c.
    const DbmConstraint negation{c.j, c.i, negateBound(c.bound)};
    if (node->zone.isEmpty())
        return negation;
    const RawBound* m = node->zone.matrix();
    const uint32_t dim = node->zone.dimension();
    // Wide: 1 - c does not fit 32 bits for the lowest raw values.
    if (c.bound >= m[c.i * dim + c.j] || 1 - static_cast<int64_t>(c.bound) < m[c.j * dim + c.i])
        return c;
    return negation;
}

} // namespace dbm
