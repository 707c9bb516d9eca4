// Reduction of federations: dropping included zones and merging pairs of zones whose
// convex hull adds no point, without changing the set.

#include "zones/Dbm.h"
#include "zones/Federation.h"
#include "zones/FederationList.h"
#include "zones/ScratchWords.h"

#include <utility>

namespace dbm {

namespace {

struct PairScan {
    bool separated = false;
    bool cInsideB = true;
    bool bInsideC = true;
    // Rows i where some j < i has both bounds of the pair equal in the two zones.
    uint32_t sharedRows = 0;
};

// x_i - x_j bounded by a and x_j - x_i by b leave a gap: the constants add up to less
// than 0, or to 0 with both bounds strict. Taken wide, since two finite raw bounds can
// sum beyond 32 bits.
inline bool leaveGap(RawBound a, RawBound b) {
    return isFiniteBound(a) && isFiniteBound(b) && static_cast<int64_t>(a) + b - (a & b & 1) <= 0;
}

PairScan scanPair(const RawBound* c, const RawBound* b, uint32_t dim) {
    PairScan scan;
    scan.sharedRows = dim <= 2 ? 1 : 0;
    for (uint32_t i = 1; i < dim; ++i) {
        bool rowShared = false;
        for (uint32_t j = 0; j < i; ++j) {
            const RawBound cij = c[i * dim + j], cji = c[j * dim + i];
            const RawBound bij = b[i * dim + j], bji = b[j * dim + i];
            if (leaveGap(bji, cij) || leaveGap(cji, bij)) {
                scan.separated = true;
                return scan;
            }
            scan.cInsideB = scan.cInsideB && cij <= bij && cji <= bji;
            scan.bInsideC = scan.bInsideC && bij <= cij && bji <= cji;
            rowShared = rowShared || (cij == bij && cji == bji);
        }
        if (rowShared)
            ++scan.sharedRows;
    }
    return scan;
}

bool shouldTryMerge(uint32_t sharedRows, uint32_t dim, uint32_t mode) {
    if (mode == 0 && mergeHeuristic())
        return sharedRows + 2 >= dim;
    return sharedRows >= 1;
}

// Whether the hull of c and b adds no point to the list: the part of the hull outside
// c lies in b, or (modes above 0) in the other zones of the list.
bool hullIsCovered(const DbmRef& hull, const DbmListNode* c, const DbmListNode* b, const FederationBody& list,
                   uint32_t mode) {
    const uint32_t dim = list.dim;
    fed_t rest(hull);
    rest.subtractDbm(c->zone);
    if (rest.isEmpty() || rest.isSubsetOfDbm(b->zone.matrix()))
        return true;
    if (mode == 0)
        return false;
    rest.subtractDbm(b->zone);
    for (const DbmListNode* d = list.head; d != nullptr; d = d->next) {
        if (d == c || d == b)
            continue;
        if (mode == 1)
            rest.prepareAddition(d->zone.matrix(), dim);
        else
            rest.subtractDbm(d->zone);
        if (rest.isEmpty())
            return true;
    }
    return false;
}

} // namespace

void fed_t::reduceByMerging(FederationBody& list, uint32_t dim, uint64_t start, uint32_t mode) {
    if (list.count <= 1)
        return;
    DbmListNode** cLink = &list.head;
    for (uint64_t k = 0; k < start && *cLink != nullptr; ++k)
        cLink = &(*cLink)->next;

    while (*cLink != nullptr) {
        DbmListNode* c = *cLink;
        bool cDropped = false;
        DbmListNode** bLink = &list.head;
        while (*bLink != c) {
            DbmListNode* b = *bLink;
            if (dim <= 1) {
                // Every non-empty zone of dimension 1 is the same zone.
                cDropped = true;
                break;
            }
            const PairScan scan = scanPair(c->zone.matrix(), b->zone.matrix(), dim);
            if (scan.separated) {
                bLink = &b->next;
                continue;
            }
            if (scan.cInsideB) {
                cDropped = true;
                break;
            }
            bool dropB = scan.bInsideC;
            if (!dropB && shouldTryMerge(scan.sharedRows, dim, mode)) {
                DbmRef hull = c->zone;
                hull.convexHullWithRef(b->zone);
                if (hullIsCovered(hull, c, b, list, mode)) {
                    c->zone = std::move(hull);
                    dropB = true;
                }
            }
            if (!dropB) {
                bLink = &b->next;
                continue;
            }
            const bool merged = !scan.bInsideC;
            if (cLink == &b->next)
                cLink = bLink;
            fedlist::dropNode(list, bLink);
            if (merged)
                bLink = &list.head; // compare the enlarged zone again from the head
        }
        if (cDropped)
            fedlist::dropNode(list, cLink);
        else
            cLink = &c->next;
    }
}

void fed_t::reduceByMerging(uint64_t start, uint32_t mode) {
    if (body->count <= 1 || start >= body->count)
        return;
    reduceByMerging(own(), body->dim, start, mode);
}

void fed_t::reduceByHullComplement() {
    if (body->count <= 1)
        return;
    DbmRef hull = body->head->zone;
    for (const DbmListNode* node = body->head->next; node != nullptr; node = node->next)
        hull.convexHullWithRef(node->zone);
    fed_t uncovered(hull);
    uncovered.subtract(*this);
    if (5 * body->count < uncovered.size())
        return;
    uncovered.reduceByMerging(0, 0);
    if (body->count < uncovered.size())
        return;
    fed_t resplit(hull);
    resplit.subtract(uncovered);
    if (resplit.size() >= 3 * (body->count + uncovered.size()))
        return;
    resplit.reduceByMerging(0, 0);
    if (resplit.size() < body->count) {
        FederationBody& list = own();
        FederationBody& other = resplit.own();
        std::swap(list.head, other.head);
        std::swap(list.count, other.count);
    }
}

namespace {

// Zones gathered around one zone, kept in the order they were gathered.
class Gathered {
public:
    explicit Gathered(fed_t& group, FederationBody& body) : group(group), body(body), tail(&body.head) {}

    // Moves the node that *link points at from list to the end of the group.
    void take(FederationBody& list, DbmListNode** link) {
        DbmListNode* node = *link;
        *link = node->next;
        --list.count;
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
        ++body.count;
    }
    // Hands every gathered zone back to the end of list.
    void returnTo(FederationBody& list) {
        list.head = DbmListNode::appendList(list.head, body.head);
        list.count += body.count;
        body.head = nullptr;
        body.count = 0;
        tail = &body.head;
    }
    void clear() {
        fedlist::clear(body);
        tail = &body.head;
    }
    uint64_t size() const { return body.count; }
    const fed_t& federation() const { return group; }

private:
    fed_t& group;
    FederationBody& body;
    DbmListNode** tail;
};

// The hull of a and b adds no point to their union.
bool mergesExactly(const DbmRef& a, const DbmRef& b) {
    DbmRef hull = a;
    hull.convexHullWithRef(b);
    fed_t rest(hull);
    rest.subtractDbm(a);
    rest.subtractDbm(b);
    return rest.isEmpty();
}

} // namespace

void fed_t::reduceAroundZones() {
    if (body->count <= 1)
        return;
    FederationBody& list = own();
    const uint32_t dim = list.dim;
    fed_t group(dim);
    Gathered gathered(group, *group.body);
    DbmListNode** hLink = &list.head;
    while (*hLink != nullptr) {
        DbmListNode* h = *hLink;
        DbmRef hull = h->zone;
        bool hCovered = false;
        DbmListNode** uLink = &h->next;
        while (*uLink != nullptr) {
            DbmListNode* u = *uLink;
            const PairScan scan = scanPair(u->zone.matrix(), hull.matrix(), dim);
            if (scan.separated) {
                uLink = &u->next;
            } else if (scan.bInsideC) {
                hCovered = true; // u holds the hull, so h and the gathered zones
                break;
            } else if (scan.cInsideB) {
                gathered.take(list, uLink);
            } else if (scan.sharedRows >= 1) {
                if (mergesExactly(h->zone, u->zone)) {
                    h->zone.convexHullWithRef(u->zone);
                    fedlist::dropNode(list, uLink);
                    gathered.returnTo(list);
                    hull = h->zone;
                    uLink = &h->next;
                } else {
                    hull.convexHullWithRef(u->zone);
                    gathered.take(list, uLink);
                }
            } else {
                uLink = &u->next;
            }
        }
        if (hCovered) {
            gathered.returnTo(list);
            fedlist::dropNode(list, hLink);
            continue;
        }
        for (uLink = &h->next; *uLink != nullptr;) {
            if (isSubsetDbm((*uLink)->zone.matrix(), hull.matrix(), dim))
                gathered.take(list, uLink);
            else
                uLink = &(*uLink)->next;
        }
        if (gathered.size() == 0) {
            hLink = &h->next;
            continue;
        }
        fed_t uncovered(hull);
        uncovered.subtractDbm(h->zone);
        uncovered.subtract(gathered.federation());
        if (uncovered.isEmpty()) {
            h->zone = hull;
            gathered.clear();
            hLink = &h->next;
            continue;
        }
        uncovered.reduceByMerging(0, 0);
        fed_t resplit(hull);
        resplit.subtract(uncovered);
        resplit.reduceByMerging(0, 0);
        if (resplit.size() <= gathered.size()) {
            gathered.clear();
            fedlist::dropNode(list, hLink);
            FederationBody& pieces = resplit.own();
            list.head = DbmListNode::appendList(list.head, pieces.head);
            list.count += pieces.count;
            pieces.head = nullptr;
            pieces.count = 0;
            continue;
        }
        // h joins the front of the group; the group loses its redundant zones, and h
        // keeps its place only as the group's first survivor.
        *hLink = h->next;
        --list.count;
        FederationBody& members = *group.body;
        h->next = members.head;
        members.head = h;
        ++members.count;
        group.removeRedundantZones();
        if (members.head == h) {
            members.head = h->next;
            --members.count;
            h->next = *hLink;
            *hLink = h;
            ++list.count;
            hLink = &h->next;
        }
        gathered.returnTo(list);
    }
}

void fed_t::reduceByComponents() {
    if (body->count <= 1)
        return;
    if (body->count == 2) {
        reduceAroundZones();
        return;
    }
    FederationBody& list = own();
    const uint32_t dim = list.dim;
    ScratchArray<RawBound, 1024> relaxed(static_cast<std::size_t>(dim) * dim);
    fed_t result(dim);
    while (list.head != nullptr) {
        fed_t group(dim);
        Gathered gathered(group, *group.body);
        gathered.take(list, &list.head);
        for (bool changed = true; changed;) {
            changed = false;
            DbmListNode** link = &list.head;
            while (*link != nullptr) {
                bool meets = false;
                for (const DbmListNode* g = group.body->head; g != nullptr && !meets; g = g->next)
                    meets = intersectRelaxedDbm(relaxed.get(), (*link)->zone.matrix(), g->zone.matrix(), dim);
                if (meets) {
                    gathered.take(list, link);
                    changed = true;
                } else {
                    link = &(*link)->next;
                }
            }
        }
        group.reduceAroundZones();
        group.reduceByHullComplement();
        fedlist::joinShorterFirst(*result.body, group.own());
    }
    std::swap(list.head, result.body->head);
    std::swap(list.count, result.body->count);
}

} // namespace dbm
