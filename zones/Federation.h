#pragma once
// Federations: finite unions of zones of one dimension.
//
// A dbm::fed_t is one pointer to a FederationBody {zone count, list head, reference
// count, dimension}; the list is a singly linked list of DbmListNode, each holding one
// zone handle (zones/DbmRef.h). Copying a federation shares the body; an operation that
// changes a federation whose body is shared first detaches: it gets a private copy of
// the list, in reverse order. The order of the zones is behaviour (it reaches the texts
// of states, the filters and the stores), so every operation below says where it
// leaves zones. Rules that hold throughout:
// - a federation at rest holds no empty zone, and every zone has its dimension;
//   operations that empty a zone unlink it at once;
// - the count equals the length of the list;
// - owned bodies keep their order under zone-wise operations; detaching a shared body
//   reverses it; zones an operation drops leave the others in their relative order;
// - the same zone may stand twice, and one zone may include another: the union is the
//   meaning, unless an operation says it prunes.
//
// Relations named "zone by zone" (relation, relationWithDbm, ...) compare single zones
// and may answer Different for unions that cover the same points; exactRelation,
// isSubsetOf and the other "exact" operations compare the sets.
//
// Bodies and nodes come from two process-wide pools (zones/FederationPool.h) that only
// grow. Trust: dimensions of operands agree unless an operation says it compares them;
// clock indices are below the dimension; matrices given are closed and non-empty.

#include "zones/DbmRef.h"
#include "zones/FederationPool.h"
#include "zones/RawBound.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace dbm {

class ClockAccessor;

struct DbmListNode {
    DbmListNode* next;
    DbmRef zone;

    // A node from the pool with the given next; its zone is the empty zone of
    // dimension 1 until the caller sets it.
    static DbmListNode* create(DbmListNode* next);
    static DbmListNode* create(DbmListNode* next, const DbmRef& zone);
    // Releases the zone and returns the node to the pool.
    static void destroy(DbmListNode* node) noexcept;
    // New nodes sharing the zones of list, in reverse order, followed by tail.
    static DbmListNode* copyList(const DbmListNode* list, DbmListNode* tail);
    // b hung behind the last node of a; either empty gives the other.
    static DbmListNode* appendList(DbmListNode* a, DbmListNode* b);
    // Releases every zone and returns every node, in list order.
    static void freeList(DbmListNode* list) noexcept;
};

struct FederationBody {
    // Number of nodes; while the body is free, the pool's link.
    uint64_t count;
    DbmListNode* head;
    // Federations holding the body.
    uint32_t refCount;
    // Clocks, the reference clock included.
    uint32_t dim;

    static FederationBody* create(uint32_t dim, uint64_t count, DbmListNode* head);
    static FederationBody* createEmpty(uint32_t dim);
    // The body of a federation holding exactly that zone (shared): one node and count
    // 1, or no node for the empty handle, with the zone's dimension.
    static FederationBody* createFromDbm(const DbmRef& zone);
    static void release(FederationBody* body) noexcept {
        if (--body->refCount == 0)
            destroy(body);
    }
    // A body whose count reached 0: its zones, its nodes and then the body itself go
    // back.
    static void destroy(FederationBody* body) noexcept;
};

static_assert(sizeof(FederationBody) == 24 && sizeof(DbmListNode) == 16,
              "bodies and nodes are small pool elements");

// The process-wide pools: blocks of 200 bodies and of 600 nodes.
inline constexpr std::size_t bodiesPerPoolBlock = 200;
inline constexpr std::size_t nodesPerPoolBlock = 600;
using BodyPool = FixedPool<FederationBody, bodiesPerPoolBlock>;
using NodePool = FixedPool<DbmListNode, nodesPerPoolBlock>;
BodyPool& bodyPool();
NodePool& nodePool();

// Mode-0 threshold of reduceByMerging: while on (from start-up), a merge is tried only
// when the shared-rows count e satisfies e + 2 >= dim; while off, whenever e >= 1.
void setMergeHeuristic(uint8_t on);
uint8_t mergeHeuristic();

class fed_t {
public:
    // The empty federation of the given dimension.
    explicit fed_t(uint32_t dim = 1);
    // Exactly that zone (shared); the empty handle gives the empty federation of its
    // dimension.
    explicit fed_t(const DbmRef& zone);
    fed_t(const fed_t& other) noexcept : body(other.body) { ++body->refCount; }
    fed_t& operator=(const fed_t& other) noexcept {
        ++other.body->refCount;
        FederationBody::release(body);
        body = other.body;
        return *this;
    }
    ~fed_t() { FederationBody::release(body); }

    uint64_t size() const { return body->count; }
    uint32_t dimension() const { return body->dim; }
    bool isEmpty() const { return body->count == 0; }
    const DbmListNode* head() const { return body->head; }
    const FederationBody* getBody() const { return body; }
    bool sharesBodyWith(const fed_t& other) const { return body == other.body; }

    // Structure and lifetime.
    // Gives this federation a body of its own (copying the list in reverse order when
    // the body is shared).
    void detach();
    void setEmpty();
    void setEmptyOfDimension(uint32_t dim);
    void setDbm(const DbmRef& zone);
    void setMatrix(const RawBound* m);
    void setAllClocksZero();
    void setAllClocksNonNegative();
    void makeConvexHull();
    void convexHullWithFed(const fed_t& other);
    void convexHullWithDbm(const DbmRef& zone);
    void convexHullWithMatrix(const RawBound* m);
    // The node (holding a zone of this dimension) becomes the first of the list.
    void pushNode(DbmListNode* node);
    // Moves every zone of other into this one; other ends empty with its dimension.
    // moveZonesFrom: the shorter list first (this one's on a tie); ToFront: other's
    // zones first; ToBack: this one's first. Moving from itself changes nothing.
    void moveZonesFrom(fed_t& other);
    void moveZonesToFront(fed_t& other);
    void moveZonesToBack(fed_t& other);
    // Does not depend on the zone order.
    uint64_t hash(uint32_t seed) const;
    // Interns every zone in place, without detaching (the set is unchanged).
    void intern();

    // Zone-wise operations; those that answer bool answer whether a zone is left.
    bool constrain(uint32_t i, uint32_t j, RawBound bound);
    bool constrainClockEquals(uint32_t k, int32_t value);
    bool constrainAll(const DbmConstraint* constraints, std::size_t count);
    bool constrainAllIndexed(const uint32_t* indexTable, const DbmConstraint* constraints, std::size_t count);
    bool constrainAllIndexed(const uint32_t* indexTable, const std::pair<const DbmConstraint*, std::size_t>& list);
    bool constrainAllIndexed(const uint32_t* indexTable, const std::vector<DbmConstraint>& list);
    void delay();
    // A null bit vector means no clock is stopped.
    void delayWithStoppedClocks(const uint32_t* stopped);
    void delayBackwards();
    void delayBackwardsWithStoppedClocks(const uint32_t* stopped);
    void unconstrainClock(uint32_t k);
    void freeClockUp(uint32_t k);
    void freeClockDown(uint32_t k);
    void freeAllUp();
    void freeAllDown();
    void resetClock(uint32_t k, int32_t value);
    void copyClock(uint32_t k, uint32_t j);
    // x_k := x_k + c.
    void shiftClock(uint32_t k, int32_t c);
    // x_k := x_j + c.
    void updateClock(uint32_t k, uint32_t j, int32_t c);
    void relaxUpClock(uint32_t k);
    void relaxDownClock(uint32_t k);
    void relaxAll();
    void makeLowerBoundsStrict();
    void makeUpperBoundsStrict();
    // Every finite upper bound becomes the strict bound one unit larger.
    void delayLessThanOne();
    // Adds to the zones their forward-opened forms: the opened zones in list order,
    // then the unchanged ones in reverse order.
    void addOpenForward();
    // Keeps the points where every clock but k is 0; answers the largest upper bound
    // constant of clock k (0 when no zone is left).
    int32_t restrictToClockAxis(uint32_t k);
    // Drops every zone that another zone includes (of equal zones the first stays).
    void dropIncluded();
    // Intersects each zone with m; the first shared zone that strictly contains m is
    // replaced by m, later such zones dropped. These detach first.
    void intersectZonesWithMatrix(const RawBound* m);
    void intersectZonesWithDbm(const DbmRef& zone);

    // Zone-by-zone tests.
    relation_t relation(const fed_t& other) const;
    relation_t relationWithDbm(const DbmRef& zone) const;
    relation_t relationWithMatrix(const RawBound* m, uint32_t dim) const;
    bool isSubsetOfDbm(const RawBound* m) const;
    bool isSubsetOfRef(const DbmRef& zone) const;
    bool hasZoneContainingRef(const DbmRef& zone) const;
    bool hasZoneContainingMatrix(const RawBound* m, uint32_t dim) const;
    bool intersects(const fed_t& other) const;
    bool intersectsDbm(const DbmRef& zone) const;
    bool intersectsMatrix(const RawBound* m, uint32_t dim) const;
    // Some zone holds a valuation with x_i - x_j within the raw bound; the federation
    // is not changed (a guard tested without narrowing the zone).
    bool meetsConstraint(uint32_t i, uint32_t j, RawBound bound) const;
    bool isUnbounded() const;
    bool containsIntPoint(const int32_t* point, uint32_t dim) const;
    bool hasNoPositiveLowerBound() const;
    bool hasNoFixedClock() const;
    int32_t upperReach(uint32_t k) const;
    // The zone x_i > v[i] (x_i >= 0 for noBoundMarker) tightened by the tightest lower
    // bound of every zone; the caller releases it.
    DbmRef lowerBoundsDbm(const int32_t* lowerBounds) const;

    // Set algebra (exact).
    void unionWith(const fed_t& other);
    void unionWithDbm(const DbmRef& zone);
    void unionWithMatrix(const RawBound* m);
    // Drops the zones included in m; false when m is included in a zone left.
    bool prepareAddition(const RawBound* m, uint32_t dim);
    void intersectWith(const fed_t& other);
    void subtract(const fed_t& other);
    void subtractDbm(const DbmRef& zone);
    void subtractMatrix(const RawBound* m);
    bool isSubsetOf(const fed_t& other) const;
    relation_t exactRelation(const fed_t& other) const;
    relation_t exactRelationWithDbm(const DbmRef& zone) const;
    relation_t relationToMatrix(const RawBound* m, uint32_t dim) const;

    // Further operations of the same family.
    bool containsDbm(const DbmRef& zone) const;
    bool containsMatrix(const RawBound* m, uint32_t dim) const;
    bool holdsHandle(const DbmRef& zone) const;
    void removeIncludedIn(const fed_t& other);
    bool noZoneInside(const RawBound* m, uint32_t dim) const;
    static fed_t boundedPart(const fed_t& other);
    static fed_t unboundedPart(const fed_t& other);
    void removeEmptyHandles();
    bool hasEmptyHandle() const;
    // Hands the nodes over to the caller in list order and leaves this federation
    // empty; returns their number. The array holds size() entries.
    uint64_t takeNodes(DbmListNode** nodes);
    // Makes the nodes (count >= 1) the list, in array order.
    void setNodes(DbmListNode* const* nodes, uint64_t count);
    bool removeHandle(const DbmRef& zone);
    void matrixPointers(const RawBound** matrices) const;
    // Appends other's zones and merges them into the reduced list.
    void absorb(fed_t& other);
    void intersectWithDbmAndMerge(const DbmRef& zone);
    void intersectWithMatrixAndMerge(const RawBound* m);
    // Moves other's zones in after pruning both lists against each other.
    void moveZonesPruned(fed_t& other);
    void removeRedundantZones();

    // Reduction. The static form works on a body of one's own (or a temporary one
    // holding only a count and a list); zones before position start are not compared
    // among themselves. Modes: 0 cheapest coverage test, 1 adds inclusion in other
    // zones, others subtract every other zone.
    static void reduceByMerging(FederationBody& list, uint32_t dim, uint64_t start, uint32_t mode);
    void reduceByMerging(uint64_t start, uint32_t mode);
    void reduceByHullComplement();
    void reduceAroundZones();
    void reduceByComponents();

    // Text: "false" without zones, else the zone texts in list order joined by " || ".
    std::string toString(const ClockAccessor& clocks, bool full = false) const;

    // Timing, extrapolation and valuations
    // A point is n doubles, point[0] the reference clock's value; delaying it adds the
    // delay to every clock but the reference clock and the stopped ones (a clock bit
    // vector; null when every clock runs). A bound reported with a delay is the pair
    // {delay, strict}; bound and strictness pointers are written only when both are given.
    bool containsPoint(const double* point, uint32_t n) const;
    // The least delay after which the point lies in some zone; false (delay infinity)
    // when it never does.
    bool minDelayToEnter(const double* point, uint32_t n, double& delay, double* bound = nullptr,
                         bool* strict = nullptr, const uint32_t* stopped = nullptr) const;
    // The entry delay and the delay up to which the point then stays inside, passing
    // into any zone that holds it where the previous one ends; false (stay 0) when the
    // point never enters.
    bool delayInterval(const double* point, uint32_t n, double& entry, double& stay,
                       std::pair<double, bool>* entryBound = nullptr, std::pair<double, bool>* exitBound = nullptr,
                       const uint32_t* stopped = nullptr) const;
    // The largest backward delay of any zone (DbmRef::maxDelayBackwards), at most
    // limit; the point is scratch. True when positive.
    bool maxDelayBackwards(double* point, uint32_t n, double& delay, double limit) const;
    // How far the point can be moved back in time and stay inside, across zones; a
    // strict end is stepped inside. 0 when no zone holds the point or n < 2.
    double backwardStayAcross(const double* point, uint32_t n) const;
    // The largest raw [k][0], resp. [0][k], over the zones; INT32_MIN when empty.
    int32_t maxUpperBoundRaw(uint32_t k) const;
    int32_t maxLowerBoundRaw(uint32_t k) const;
    // Some zone lets x_i - x_j go beyond the raw bound.
    bool allowsBeyond(uint32_t i, uint32_t j, RawBound bound) const;
    // The extrapolations of every zone in place (zones keep their places).
    void extrapolateMax(const int32_t* max);
    void extrapolateLU(const int32_t* lower, const int32_t* upper);
    void extrapolateLocalMax(const int32_t* max);
    void extrapolateLocalLU(const int32_t* lower, const int32_t* upper);
    // Max-bound extrapolation that keeps every zone on its side of each difference
    // constraint in [first, end), then merging.
    void extrapolateMaxWithDifferences(const DbmConstraint* first, const DbmConstraint* end, const int32_t* max);
    void swapClocks(uint32_t i, uint32_t j);
    // A point of the first zone (DbmRef::getValuation); std::out_of_range when empty.
    ClockValuation& getValuation(ClockValuation& valuation, uint8_t* freeFlags = nullptr) const;
    // Moves every zone onto the new clock set (new clocks free); positionTable (32
    // entries per word) receives the new index of every position of the new set.
    void resize(const uint32_t* oldBits, const uint32_t* newBits, std::size_t words, uint32_t* positionTable);
    // Rebuilds every zone over newDim clocks; newToOld[k] is the old index of new
    // clock k, or -1 for a free new clock.
    void remapClocks(const int32_t* newToOld, uint32_t newDim);
    // Faces: the past of the lower faces of g's zones; the lower and upper boundaries
    // of g (faces less the points that another zone holds with room on the far side).
    static fed_t pastOfLowerFaces(const fed_t& g);
    static fed_t lowerBoundary(const fed_t& g);
    static fed_t upperBoundary(const fed_t& g);
    // Subtracts each bad zone that no zone exceeds in every upper bound, then takes
    // the past.
    void pastWithout(const fed_t& bad);
    void pastWithout(const DbmRef& bad);
    void pastWithout(const RawBound* bad);
    // Some zone has every upper bound looser than m's.
    bool exceedsUpperBounds(const RawBound* m, uint32_t n) const;
    // The points (within the invariant, when given) from which a delay reaches this
    // federation without passing through the bad zone(s).
    void predecessorAvoiding(const DbmRef& bad, const RawBound* invariant = nullptr);
    void predecessorAvoiding(const RawBound* bad, uint32_t dim, const RawBound* invariant = nullptr);
    void predecessorAvoiding(const fed_t& bad, const RawBound* invariant = nullptr);
    // Exact: every point reaches g by a delay without passing through a zone of h.
    bool isSubsetOfPredecessor(const fed_t& g, const fed_t& h) const;
    // out := the points a delay reaches from zone (whose future is given) without
    // passing through bad, strict upper bounds relaxed; false when the unrelaxed set
    // meets its own upper boundary outside zone.
    static bool futureAvoidingZone(fed_t& out, const DbmRef& zone, const DbmRef& future, const DbmRef& bad);
    // This federation's future avoiding the zones of bad, zone by zone; false (and no
    // change) when some zone's answer is false.
    bool futureAvoiding(const fed_t& bad);

private:
    explicit fed_t(FederationBody* owned) noexcept : body(owned) {}
    FederationBody& own() {
        detach();
        return *body;
    }
    void setOnlyZone(const DbmRef& zone);
    void moveZones(fed_t& other, int placement);
    template <typename Operation>
    bool forEachZoneDropEmpty(Operation operation);
    template <typename Operation>
    void forEachZone(Operation operation);

    FederationBody* body;

    friend fed_t matrixMinusMatrix(const RawBound* a, const RawBound* s, uint32_t dim);
    friend fed_t minusMatrix(const DbmRef& zone, const RawBound* s);
};

// Operations of a single zone against a federation.
// Widens the zone by every zone of the federation in list order.
void convexHullWithFed(DbmRef& zone, const fed_t& fed);
bool intersectsFed(const DbmRef& zone, const fed_t& fed);
// Exact: the zone lies inside the union of the federation (true for the empty zone).
bool isSubsetOfFed(const DbmRef& zone, const fed_t& fed);
// Exact: the zone m of dimension dim lies inside the union of the federation.
bool isMatrixInside(const RawBound* m, uint32_t dim, const fed_t& fed);
// The zone a minus the zone s (both closed and non-empty) as a new federation.
fed_t matrixMinusMatrix(const RawBound* a, const RawBound* s, uint32_t dim);
fed_t minusMatrix(const DbmRef& zone, const RawBound* s);
fed_t minusDbm(const DbmRef& zone, const DbmRef& other);
// The constraint itself when the node's zone meets it, otherwise its negation.
DbmConstraint constraintSideOf(const DbmListNode* node, const DbmConstraint& constraint);

// Diagnostic print of a federation: a header with the zone count and the dimension,
// then the matrices, in the plain or the matrix notation (zones/ZoneText.h).
std::ostream& printFederation(std::ostream& out, const fed_t& fed);

} // namespace dbm
