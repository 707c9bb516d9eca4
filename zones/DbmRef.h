#pragma once
// Zone handles. A DbmRef is one machine word holding exactly one zone of a fixed
// dimension: either a pointer to a shared DbmBlock (zones/DbmBlock.h; blocks are
// word-aligned, so bit 0 is clear) or the empty tag (dim << 1) | 1, so that the empty
// zone needs no block. A default handle is the empty zone of dimension 1.
//
// Invariants: a block held by a handle is a closed, non-empty zone whose diagonal is
// (0, <=); the empty zone is always the tag. A block with more than one holder, or an
// interned one, is read-only: an operation that changes the zone first makes the
// handle writable (copy-on-write: a shared block is copied, a sole interned block
// leaves the intern table). Lazy operations first check on a shared block whether the
// result would differ and copy nothing when it would not. Zones of dimension 1 made by
// the handle share the process-wide unit zone.
//
// Trust: every operation trusts its caller for clock indices below the dimension,
// matrices, points, bit vectors and valuations of the handle's dimension, second
// handles of the same dimension (only equals, isSubsetOf, relation and relationToMatrix
// compare dimensions) and values whose doubled sums stay finite. Operations marked
// "non-empty" must not be called on the empty zone. Zones and indices that come from
// outside (the front end sends states back) are checked where they are read, not here.

#include "zones/DbmBlock.h"
#include "zones/RawBound.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ClockValuation;

namespace dbm {

class ClockAccessor;

class DbmRef {
public:
    DbmRef() noexcept : word(emptyTag(1)) {}
    DbmRef(const DbmRef& other) noexcept : word(other.word) { hold(); }
    DbmRef(DbmRef&& other) noexcept : word(std::exchange(other.word, emptyTag(1))) {}
    DbmRef& operator=(const DbmRef& other) noexcept {
        other.hold();
        drop();
        word = other.word;
        return *this;
    }
    DbmRef& operator=(DbmRef&& other) noexcept {
        if (this != &other) {
            drop();
            word = std::exchange(other.word, emptyTag(1));
        }
        return *this;
    }
    ~DbmRef() { drop(); }

    static DbmRef emptyZone(uint32_t dim) noexcept { return DbmRef(emptyTag(dim)); }
    // The interned zone of dimension 1, (0, <=); made by the first call.
    static DbmRef unitZone();

    bool isEmpty() const { return (word & 1) != 0; }
    uint32_t dimension() const {
        return isEmpty() ? static_cast<uint32_t>(word >> 1) : block()->dimension();
    }
    // The closed matrix of the zone, row-major; null for the empty zone.
    const RawBound* matrix() const { return isEmpty() ? nullptr : block()->matrix(); }
    // The block held; null for the empty zone.
    const DbmBlock* getBlock() const { return isEmpty() ? nullptr : block(); }
    // The handle word itself: the block's address or the empty tag.
    uintptr_t handleWord() const { return word; }

    // Gives up the block (returned to its pool by its last holder); the handle becomes
    // the empty zone of its dimension.
    void release() noexcept;

    // Shares an interned block equal to the zone, or interns the zone's own block.
    // Non-empty.
    void intern();

    // Building and setting.
    // The zone x_i > v[i] for every clock i >= 1 with a bound (x_i >= 0 where v[i] is
    // noBoundMarker) in a fresh block of dimension d. Should allocation fail, the handle
    // is left the empty zone of dimension 1.
    void fromLowerBounds(const int32_t* lowerBounds, uint32_t d);
    // A copy of the closed non-empty matrix m of dimension dim.
    void setMatrix(const RawBound* m, uint32_t dim);
    // Writes the dim x dim entries into out; -1 in out[0] for the empty zone.
    void copyMatrixTo(RawBound* out, uint32_t dim) const;
    // The zone where every clock is 0; the unconstrained zone (every clock >= 0). An
    // empty handle becomes that zone of its dimension.
    void setAllClocksZero();
    void setAllClocksNonNegative();

    // Comparisons. Relation codes as relation_t: Superset when this zone includes the other.
    bool equals(const DbmRef& other) const;
    bool equalsMatrix(const RawBound* m) const;
    bool isSubsetOf(const DbmRef& other) const;
    bool isStrictSubsetOfMatrix(const RawBound* m) const;
    bool isStrictSupersetOfMatrix(const RawBound* m) const;
    relation_t relation(const DbmRef& other) const;
    relation_t relationToMatrix(const RawBound* m, uint32_t dim) const;

    // Predicates.
    bool hasNoPositiveLowerBound() const;
    // False when some clock has a single value (or the zone is empty).
    bool hasNoFixedClock() const;
    // The largest upper bound of a clock less its difference to clock k, over the
    // clocks with an upper bound; 1073741823 when there is none, -1073741823 for the
    // empty zone.
    int32_t upperReach(uint32_t k) const;
    bool containsIntPoint(const std::vector<int32_t>& point) const;
    bool containsIntPoint(const int32_t* point, uint32_t dim) const;
    // Tolerance 1e-14, as containsPointDbm.
    bool containsPoint(const std::vector<double>& point) const;
    bool containsPoint(const double* point, uint32_t dim) const;
    // Whether the zone lets x_i - x_j go beyond the raw bound b.
    bool allowsBeyond(uint32_t i, uint32_t j, RawBound b) const;

    // Hull: the smallest zone holding both. An empty handle takes the other zone.
    void convexHullWith(const RawBound* m);
    void convexHullWithRef(const DbmRef& other);

    // Intersections. Those returning bool answer whether the result is non-empty.
    bool intersectWithMatrix(const RawBound* m);
    bool intersectWith(const DbmRef& other);
    // For the federation operations: true means "replace me by m" (this zone strictly
    // includes m; the zone is left as it was); false otherwise, the zone then being the
    // intersection (possibly empty). Non-empty.
    bool intersectOrReplace(const RawBound* m);
    bool intersects(const DbmRef& other) const;
    bool intersectsMatrix(const RawBound* m, uint32_t dim) const;

    // Constraints; false when the zone becomes empty. Non-empty.
    bool constrain(uint32_t i, uint32_t j, RawBound bound);
    bool constrainClockEquals(uint32_t k, int32_t value);
    bool constrainAll(const DbmConstraint* constraints, std::size_t count);
    // As constrainAll with each constraint's clocks read through indexTable.
    bool constrainAllIndexed(const uint32_t* indexTable, const DbmConstraint* constraints, std::size_t count);

    // Time. Non-empty. Stopped clocks (a bit vector) keep their value.
    void delay();
    void delayWithStoppedClocks(const uint32_t* stopped);
    void delayBackwards();
    void delayBackwardsWithStoppedClocks(const uint32_t* stopped);

    // Freeing and assignments. Non-empty, except updateClock.
    void unconstrainClock(uint32_t k);
    void freeClockDown(uint32_t k);
    void freeClockUp(uint32_t k);
    void freeAllUp();
    void freeAllDown();
    void resetClock(uint32_t k, int32_t value);
    void copyClock(uint32_t k, uint32_t j);
    void assignClockSum(uint32_t k, uint32_t j, int32_t c);
    // x_k := x_j + c; nothing for the empty zone.
    void updateClock(uint32_t k, uint32_t j, int32_t c);
    void swapClocks(uint32_t a, uint32_t b);

    // Strictness. Non-empty. The two "make strict" operations answer false when the
    // zone becomes empty. openForward turns every non-strict bound into the next
    // strict one ((c, <=) becomes (c+1, <)) after making the lower bounds strict,
    // without closing.
    bool makeLowerBoundsStrict();
    bool makeUpperBoundsStrict();
    void relaxDownClock(uint32_t k);
    void relaxUpClock(uint32_t k);
    void relaxAll();
    void openForward();

    // Timing of a point of d clock values (point[0] is the reference clock's).
    // The least delay after which the point lies in the zone: 0 when it already does;
    // for a strict lower bound a little more than the bound's delay (bound and strict
    // are written only when both are given). False when the point never enters.
    bool minDelayToEnter(const double* point, uint32_t d, double& delay, double* bound = nullptr,
                         bool* strict = nullptr, const uint32_t* stopped = nullptr) const;
    // The greatest delay the point may wait before it leaves the zone (a little less
    // for a strict upper bound); +infinity without upper bounds. False when the point
    // already lies beyond an upper bound, or the zone is empty.
    bool maxDelayToLeave(const double* point, uint32_t d, double& delay, double* bound = nullptr,
                         bool* strict = nullptr, const uint32_t* stopped = nullptr) const;
    // The greatest delay, at most limit, by which the point can be moved back in time
    // and still lie in the zone; the point is used as scratch and restored. True when
    // that delay is positive.
    bool maxDelayBackwards(double* point, uint32_t d, double& delay, double limit) const;
    // Chooses a point of the zone for the clocks flagged free (all clocks without
    // flags), keeping the values of the others, and writes it into the valuation.
    // Flags of chosen clocks are cleared. Throws std::out_of_range for the empty zone
    // and when the fixed values leave no point of the zone.
    void getValuation(ClockValuation& valuation, uint8_t* freeFlags = nullptr) const;

    // Change of the clock set. resize keeps the clocks marked in both bit vectors
    // (words words each) and adds the new ones free; indexTable (32 entries per word)
    // receives the new index of every position of the new set. remapClocks rebuilds
    // the zone over newDim clocks, newToOld giving the old index of each new clock or
    // -1 for a new clock.
    void resize(const uint32_t* oldBits, const uint32_t* newBits, std::size_t words, uint32_t* indexTable);
    void remapClocks(const int32_t* newToOld, uint32_t newDim);

    // The constraint text of the zone with the clock names of the accessor: "false"
    // for the empty zone, "true" for a zone without constraints, otherwise the
    // constraints between parentheses joined by " && ". Without full only the
    // constraints of the minimal graph (less x >= 0) are written, with full every
    // finite bound.
    std::string toString(const ClockAccessor& clocks, bool full = false) const;

    // Non-empty: the matrix, made private to this handle and out of the intern table.
    // The caller keeps it closed (trusted: not checked).
    RawBound* makeWritable();

private:
    explicit DbmRef(uintptr_t handle) noexcept : word(handle) {}

    static constexpr uintptr_t emptyTag(uint32_t dim) { return (static_cast<uintptr_t>(dim) << 1) | 1; }
    DbmBlock* block() const { return reinterpret_cast<DbmBlock*>(word); }
    bool isShared() const { return block()->refCount > 1; }

    void hold() const noexcept {
        if (!isEmpty())
            ++block()->refCount;
    }
    void drop() noexcept {
        if (!isEmpty()) {
            DbmBlock* held = block();
            if (--held->refCount == 0)
                DbmBlock::destroy(held);
        }
    }
    // Non-empty: gives up the block and becomes the empty zone of the same dimension.
    void becomeEmpty() noexcept;
    // Holds the given fresh block (count 1) in place of the current zone.
    void replaceBy(DbmBlock* fresh) noexcept;

    // constrainAll and constrainAllIndexed; a null table reads the clocks directly.
    bool constrainAllThrough(const uint32_t* indexTable, const DbmConstraint* constraints, std::size_t count);

    uintptr_t word;
};

} // namespace dbm
