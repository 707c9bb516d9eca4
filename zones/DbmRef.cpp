/*
 * Zone handles over shared, reference-counted DbmBlocks: a handle's word is either a block pointer
 * or an empty tag that still carries the dimension, so empty zones keep answering dimension().
 * Writes go through makeWritable, which copies a block held elsewhere and takes a sole holder's
 * block out of the intern table before it changes. When the block is shared, most mutators first
 * test on the read-only matrix whether the operation would change anything, and return without
 * copying if not. Otherwise they call the raw matrix routine on the writable matrix and turn its
 * false result into becomeEmpty. Queries for points, delays and valuations read the matrix without
 * changing it.
 */
#include "zones/DbmRef.h"

#include "base/BitString.h"
#include "base/IntArrays.h"
#include "base/MurmurHash.h"
#include "base/NumericSteps.h"
#include "zones/ClockValuation.h"
#include "zones/Dbm.h"
#include "zones/DbmTransform.h"
#include "zones/ScratchWords.h"
#include "zones/ZoneInternTable.h"
#include "zones/ZoneText.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace dbm {

namespace {

std::size_t entries(uint32_t dim)
{
    // Widened before multiplying, so that a large dimension cannot overflow 32-bit arithmetic.
    return static_cast<std::size_t>(dim) * dim;
}

// A block of dimension dim held once and not interned; its matrix is the caller's to fill.
DbmBlock* newBlock(uint32_t dim)
{
    DbmBlock* block = DbmBlock::allocate(dim);
    // Sets the dimension bits only: the hash bits are zero and the interned bit is clear, so the
    // block is outside the intern table. The count of 1 belongs to the handle that takes the
    // block.
    block->info = dim;
    block->refCount = 1;
    return block;
}

void markClock(uint32_t* bits, uint32_t k)
{
    // Same layout as the bit vectors of zones/Dbm.h, so these marks can be passed to
    // closeDbmTouched and the stopped-clock routines.
    bits[k >> 5] |= 1u << (k & 31);
}

bool isMarked(const uint32_t* bits, uint32_t k)
{
    return ((bits[k >> 5] >> (k & 31)) & 1) != 0;
}

// A finite raw bound moved by a signed amount (twice a constant), or infinity kept: the
// value an entry must have when an assignment would leave it as it is. Computed wide,
// so that a caller's out-of-range constant cannot overflow here.
int64_t shiftedEntry(RawBound entry, int64_t amount)
{
    // Example: with value 3, amount is 6, so a finite raw entry rises by 6 raw units, which moves
    // its bound by 3 and keeps its strictness. The 64-bit result is compared directly against the
    // stored 32-bit entries.
    return isFiniteBound(entry) ? entry + amount : rawInfinity;
}

// The unit zone, made by the first request and then held by the process for ever, so
// that its block never goes back to the pool.
constinit DbmBlock* unitBlock = nullptr;

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

DbmRef DbmRef::unitZone()
{
    // Only the first call builds the block. The block is read back after intern(), because intern
    // may switch the local handle to an equal one-clock block already in the table.
    if (unitBlock == nullptr) {
        DbmRef unit(reinterpret_cast<uintptr_t>(newBlock(1)));
        unit.block()->matrix()[0] = rawLessEqualZero;
        unit.intern();
        unitBlock = unit.block();
        // The process's own reference. Because of it the count never drops to 0, so the block is
        // never destroyed or given back to the pool.
        ++unitBlock->refCount;
    }
    // The reference of the returned handle.
    ++unitBlock->refCount;
    return DbmRef(reinterpret_cast<uintptr_t>(unitBlock));
}

void DbmRef::release() noexcept
{
    // An empty handle is left as it is. Any other handle drops its block and becomes the empty
    // zone of the same dimension.
    if (!isEmpty())
        becomeEmpty();
}

void DbmRef::becomeEmpty() noexcept
{
    // Read before drop(), which may return the block to the pool, where its matrix is poisoned.
    const uint32_t dim = block()->dimension();
    drop();
    word = emptyTag(dim);
}

void DbmRef::replaceBy(DbmBlock* fresh) noexcept
{
    drop();
    // Takes over the single reference that newBlock gave fresh.
    word = reinterpret_cast<uintptr_t>(fresh);
}

RawBound* DbmRef::makeWritable()
{
    DbmBlock* own = block();
    // Other holders remain, so this handle's count is decremented in place with no destroy, and
    // the handle moves to a private copy. The copy is not interned.
    if (own->refCount > 1) {
        const uint32_t dim = own->dimension();
        DbmBlock* copy = newBlock(dim); // allocation first: on failure nothing has changed
        base::copyInts(copy->matrix(), own->matrix(), entries(dim));
        --own->refCount;
        word = reinterpret_cast<uintptr_t>(copy);
        return copy->matrix();
    }
    // A sole holder writes in place. The block leaves the intern table first, so that its changed
    // contents never sit under a stale hash.
    if (own->isInterned())
        ZoneInternTable::processTable().remove(own);
    return own->matrix();
}

void DbmRef::intern()
{
    DbmBlock* own = block();
    if (own->isInterned())
        return;
    const uint32_t dim = own->dimension();
    // A 64-bit hash of the matrix bytes, truncated to 32 bits for the table.
    const auto hash =
        static_cast<uint32_t>(base::murmurHash64A(own->matrix(), entries(dim) * sizeof(RawBound), 0));
    DbmBlock* held = ZoneInternTable::processTable().intern(own, hash);
    // The table already held an equal block. The handle switches to that block and adds a
    // reference to it, then drops its reference to its own copy.
    if (held != own) {
        ++held->refCount;
        word = reinterpret_cast<uintptr_t>(held);
        if (--own->refCount == 0)
            DbmBlock::deallocate(own); // never interned: back to the pool directly
    }
}

void DbmRef::fromLowerBounds(const int32_t* lowerBounds, uint32_t d)
{
    drop();
    // Leaves the handle as a valid empty zone while newBlock may throw, instead of holding a
    // dropped pointer.
    word = emptyTag(1);
    DbmBlock* fresh = newBlock(d);
    RawBound* m = fresh->matrix();
    // Row 0 holds the bounds 0 - x_i. For example, a lower bound of 3 is stored as raw 0 - 6,
    // which is x_i > 3. lowerBounds[0] is never read.
    m[0] = rawLessEqualZero;
    for (uint32_t i = 1; i < d; ++i)
        // A negative bound (the no-bound marker among them) says no more than x_i >= 0;
        // written as it stands it would leave an invalid row 0.
        m[i] = lowerBounds[i] < 0
                   ? rawLessEqualZero
                   : static_cast<RawBound>(0u - (static_cast<uint32_t>(lowerBounds[i]) << 1)); // x_i > v
    // Every entry after row 0 becomes infinity. The diagonal is then restored to (0, <=), so only
    // lower bounds constrain the zone.
    base::fillInts(m + d, entries(d) - d, rawInfinity);
    for (uint32_t i = 1; i < d; ++i)
        m[i * d + i] = rawLessEqualZero;
    word = reinterpret_cast<uintptr_t>(fresh);
}

void DbmRef::setMatrix(const RawBound* m, uint32_t dim)
{
    const std::size_t n = entries(dim);
    // With the same contents the block stays as it is, and stays shared or interned.
    if (!isEmpty() && block()->dimension() == dim) {
        DbmBlock* own = block();
        if (base::equalInts(own->matrix(), m, n))
            return;
        // A sole holder is overwritten in place. makeWritable still removes the block from the
        // intern table when it is interned.
        if (own->refCount == 1) {
            base::copyInts(makeWritable(), m, n);
            return;
        }
    }
    // Covers an empty handle, another dimension, or a shared block. The new block is filled before
    // replaceBy drops the old one.
    DbmBlock* fresh = newBlock(dim);
    base::copyInts(fresh->matrix(), m, n);
    replaceBy(fresh);
}

void DbmRef::copyMatrixTo(RawBound* out, uint32_t dim) const
{
    // -1 in [0][0] is the empty mark of zones/Dbm.h. dim must be the handle's own dimension.
    if (isEmpty())
        out[0] = -1;
    else
        base::copyInts(out, block()->matrix(), entries(dim));
}

void DbmRef::setAllClocksZero()
{
    const uint32_t dim = dimension();
    const std::size_t n = entries(dim);
    // The unit zone's only entry is (0, <=), which is exactly the all-zero zone of one clock, so
    // the process-held block is shared instead of allocated.
    if (isEmpty() && dim == 1) {
        *this = unitZone();
        return;
    }
    if (!isEmpty()) {
        DbmBlock* own = block();
        if (own->refCount == 1) {
            base::fillInts(makeWritable(), n, rawLessEqualZero);
            return;
        }
        // anyIntDiffers gives 0 when every entry is (0, <=) already: the shared block is kept.
        if (base::anyIntDiffers(own->matrix(), n, rawLessEqualZero) == 0)
            return;
    }
    DbmBlock* fresh = newBlock(dim); // the old contents are not needed
    base::fillInts(fresh->matrix(), n, rawLessEqualZero);
    replaceBy(fresh);
}

void DbmRef::setAllClocksNonNegative()
{
    const uint32_t dim = dimension();
    if (isEmpty() && dim == 1) {
        *this = unitZone();
        return;
    }
    if (!isEmpty()) {
        DbmBlock* own = block();
        if (own->refCount == 1) {
            initDbm(makeWritable(), dim);
            return;
        }
        // The shared block already is the unconstrained zone.
        if (isInitDbm(own->matrix(), dim))
            return;
    }
    DbmBlock* fresh = newBlock(dim);
    initDbm(fresh->matrix(), dim);
    replaceBy(fresh);
}

bool DbmRef::equals(const DbmRef& other) const
{
    // Equal words cover the same block, and also two empty handles of one dimension, whose tags
    // are equal.
    if (word == other.word)
        return true;
    if (isEmpty() || other.isEmpty())
        return false;
    const uint32_t dim = dimension();
    return dim == other.dimension() && base::equalInts(matrix(), other.matrix(), entries(dim));
}

bool DbmRef::equalsMatrix(const RawBound* m) const
{
    // m must hold dimension()^2 entries. An empty handle equals no matrix.
    return !isEmpty() && base::equalInts(matrix(), m, entries(dimension()));
}

bool DbmRef::isSubsetOf(const DbmRef& other) const
{
    if (word == other.word)
        return true;
    const uint32_t dim = dimension();
    // Zones of different dimensions are never subsets of each other, not even when one is empty.
    if (dim != other.dimension())
        return false;
    // The empty zone lies in every zone of its dimension.
    if (isEmpty())
        return true;
    if (other.isEmpty())
        return false;
    return isSubsetDbm(matrix(), other.matrix(), dim);
}

bool DbmRef::isStrictSubsetOfMatrix(const RawBound* m) const
{
    // An empty handle counts as a strict subset of any m of its dimension, which assumes m itself
    // is non-empty.
    return isEmpty() || relationDbm(matrix(), m, dimension()) == Subset;
}

bool DbmRef::isStrictSupersetOfMatrix(const RawBound* m) const
{
    return !isEmpty() && relationDbm(matrix(), m, dimension()) == Superset;
}

relation_t DbmRef::relation(const DbmRef& other) const
{
    if (word == other.word)
        return Equal;
    const uint32_t dim = dimension();
    if (dim != other.dimension())
        return Different;
    if (isEmpty())
        return Subset; // the other one is a block: two empty zones of one dimension share the word
    if (other.isEmpty())
        return Superset;
    return relationDbm(matrix(), other.matrix(), dim);
}

relation_t DbmRef::relationToMatrix(const RawBound* m, uint32_t dim) const
{
    // An empty handle is a Subset of any matrix of the same dimension.
    if (dim != dimension())
        return Different;
    if (isEmpty())
        return Subset;
    return relationDbm(matrix(), m, dim);
}

bool DbmRef::hasNoPositiveLowerBound() const
{
    return !isEmpty() && dbm::hasNoPositiveLowerBound(matrix(), dimension());
}

bool DbmRef::hasNoFixedClock() const
{
    if (isEmpty())
        return false;
    const uint32_t d = dimension();
    const RawBound* z = matrix();
    for (uint32_t i = 1; i < d; ++i) {
        const RawBound upper = z[i * d];
        const RawBound lower = z[i];
        // Clock i is fixed at some c when its upper bound is (c, <=) and its lower row-0 entry is
        // (-c, <=). Their raw values are 2c+1 and 1-2c, hence upper == 2 - lower. For c = 3 these
        // are 7 and -5. The sum is taken in 64 bits, so infinite entries cannot overflow.
        if (!isStrictBound(upper) && !isStrictBound(lower) && int64_t{upper} == 2 - int64_t{lower})
            return false;
    }
    return true;
}

int32_t DbmRef::upperReach(uint32_t k) const
{
    // Returned when no clock has a finite upper bound; its negation is returned for an empty zone.
    constexpr int32_t none = 1073741823;
    if (isEmpty())
        return -none;
    const uint32_t d = dimension();
    if (d < 2)
        return none;
    const RawBound* z = matrix();
    bool found = false;
    int64_t reach = 0;
    for (uint32_t i = 1; i < d; ++i) {
        const RawBound upper = z[i * d];
        if (!isFiniteBound(upper))
            continue;
        // Example: a clock with upper bound 5 and [i][k] of value 2 gives 3. When i == k the
        // diagonal (0, <=) contributes the upper bound of k itself.
        const int64_t candidate = int64_t{rawValue(upper)} - rawValue(z[i * d + k]);
        // The found flag lets the first candidate win even when it is negative.
        if (!found || candidate > reach)
            reach = candidate;
        found = true;
    }
    return found ? static_cast<int32_t>(reach) : none;
}

bool DbmRef::containsIntPoint(const std::vector<int32_t>& point) const
{
    // A point of the wrong length is outside the zone.
    return point.size() == dimension() && containsIntPoint(point.data(), dimension());
}

bool DbmRef::containsIntPoint(const int32_t* point, uint32_t dim) const
{
    return !isEmpty() && dim == dimension() && containsIntPointDbm(point, matrix(), dim);
}

bool DbmRef::containsPoint(const std::vector<double>& point) const
{
    return point.size() == dimension() && containsPoint(point.data(), dimension());
}

bool DbmRef::containsPoint(const double* point, uint32_t dim) const
{
    return !isEmpty() && dim == dimension() && containsPointDbm(point, matrix(), dim);
}

bool DbmRef::allowsBeyond(uint32_t i, uint32_t j, RawBound b) const
{
    // True when the stored bound on x_i - x_j is weaker than b, so the zone has points where the
    // difference goes beyond b.
    return !isEmpty() && b < matrix()[i * dimension() + j];
}

void DbmRef::convexHullWith(const RawBound* m)
{
    if (isEmpty()) {
        // The hull with the empty zone is m, copied into a block of this handle's dimension.
        setMatrix(m, dimension());
        return;
    }
    const uint32_t d = dimension();
    if (isShared()) {
        // A one-clock zone is (0, <=) only, so its hull with any one-clock matrix is unchanged.
        if (d < 2)
            return;
        // Positions 0 and dim^2 - 1 are diagonal entries, (0, <=) in both.
        const RawBound* z = matrix();
        const std::size_t last = entries(d) - 1;
        std::size_t p = 1;
        // The loop stops at the first entry where m is looser. Reaching last means m is included
        // entrywise, so the hull is this zone and no copy is needed.
        while (p < last && m[p] <= z[p])
            ++p;
        if (p == last)
            return;
    }
    convexHullDbm(makeWritable(), m, d);
}

void DbmRef::convexHullWithRef(const DbmRef& other)
{
    // Hull with the empty zone, or with the same block, changes nothing.
    if (other.isEmpty() || word == other.word)
        return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    convexHullWith(other.matrix());
}

void DbmRef::openForward()
{
    const uint32_t d = dimension();
    if (isShared()) {
        // Nothing to open when every bound is strict already.
        const RawBound* z = matrix();
        bool changes = false;
        // Only non-strict, off-diagonal entries change, so a matrix with none of them is left
        // shared.
        for (uint32_t i = 0; i < d && !changes; ++i)
            for (uint32_t j = 0; j < d && !changes; ++j)
                changes = i != j && !isStrictBound(z[i * d + j]);
        if (!changes)
            return;
    }
    RawBound* m = makeWritable();
    // One clock: the only entry is the diagonal, which stays (0, <=).
    if (d < 2)
        return;
    for (uint32_t j = 1; j < d; ++j)
        m[j] &= ~1;
    for (uint32_t i = 0; i < d; ++i)
        for (uint32_t j = 0; j < d; ++j)
            if (i != j && !isStrictBound(m[i * d + j]))
                m[i * d + j] += 1; // (c, <=) becomes (c+1, <); infinity is strict and stays
}

bool DbmRef::intersectOrReplace(const RawBound* m)
{
    const uint32_t d = dimension();
    if (isShared()) {
        // A private helper for the two intersections. A true result asks the caller to replace the
        // zone by m, which occurs when the shared zone is a superset of m. Every other path leaves
        // the result in this handle, possibly empty. The zone must be non-empty.
        const relation_t r = relationDbm(matrix(), m, d);
        if (r == Superset)
            return true;
        // Equal or Subset: the intersection is this zone, so the shared block is kept.
        if (r != Different)
            return false;
        // Emptiness is decided without copying the shared block.
        if (!dbmsIntersect(matrix(), m, d)) {
            becomeEmpty();
            return false;
        }
    }
    // A sole holder skips the relation test and intersects in place.
    if (!intersectDbm(makeWritable(), m, d))
        becomeEmpty();
    return false;
}

bool DbmRef::intersectWithMatrix(const RawBound* m)
{
    if (isEmpty())
        return false;
    if (intersectOrReplace(m)) {
        const uint32_t d = dimension();
        // m lies inside the zone, so the result is a new block holding a copy of m.
        DbmBlock* fresh = newBlock(d);
        base::copyInts(fresh->matrix(), m, entries(d));
        replaceBy(fresh);
    }
    return !isEmpty();
}

bool DbmRef::intersectWith(const DbmRef& other)
{
    // Intersecting with the empty zone empties this one. The dimension stays.
    if (other.isEmpty()) {
        release();
        return false;
    }
    if (isEmpty())
        return false;
    // Both non-empty and on the same block: the intersection is the zone itself.
    if (word == other.word)
        return true;
    if (intersectOrReplace(other.matrix()))
        *this = other;
    return !isEmpty();
}

bool DbmRef::intersects(const DbmRef& other) const
{
    return !isEmpty() && !other.isEmpty() && dbmsIntersect(matrix(), other.matrix(), dimension());
}

bool DbmRef::intersectsMatrix(const RawBound* m, uint32_t dim) const
{
    return !isEmpty() && dbmsIntersect(matrix(), m, dim);
}

bool DbmRef::constrain(uint32_t i, uint32_t j, RawBound bound)
{
    const uint32_t d = dimension();
    const RawBound* z = matrix();
    // Not tighter than the stored bound: nothing changes and nothing is copied. The zone must be
    // non-empty.
    if (bound >= z[i * d + j])
        return true;
    // The opposite stored bound leaves no room. For example, x_i - x_j <= -5 against x_j - x_i <=
    // 3 has no point. This test is also what closeDbmAfterConstraint expects the caller to have
    // made.
    if (negateBound(bound) >= z[j * d + i]) {
        becomeEmpty();
        return false;
    }
    RawBound* m = makeWritable();
    m[i * d + j] = bound;
    closeDbmAfterConstraint(m, d, i, j);
    return true;
}

bool DbmRef::constrainClockEquals(uint32_t k, int32_t value)
{
    const uint32_t d = dimension();
    const RawBound* z = matrix();
    RawBound upper = rawBound(value, false);                // x_k <= value
    RawBound lower = negateBound(rawBound(value, true));    // -x_k <= -value
    // Both bounds are implied already, so the zone is unchanged.
    if (upper >= z[k * d] && lower >= z[k])
        return true;
    upper = std::min(upper, z[k * d]);
    // Each new bound is combined with the stored one, keeping the tighter of the two. The pair
    // contradicts when the upper bound lies below the lower.
    lower = std::min(lower, z[k]);
    if (negateBound(upper) >= lower) {
        becomeEmpty();
        return false;
    }
    RawBound* m = makeWritable();
    m[k * d] = upper;
    m[k] = lower;
    // Only [k][0] and [0][k] changed, so the closure is rerun with pivots 0 and k alone. The clock
    // is fixed at value, in the zone's units.
    if (!closeDbmThroughClock(m, d, 0) || !closeDbmThroughClock(m, d, k)) {
        becomeEmpty();
        return false;
    }
    return true;
}

bool DbmRef::constrainAll(const DbmConstraint* constraints, std::size_t count)
{
    return constrainAllThrough(nullptr, constraints, count);
}

bool DbmRef::constrainAllIndexed(const uint32_t* indexTable, const DbmConstraint* constraints, std::size_t count)
{
    return constrainAllThrough(indexTable, constraints, count);
}

bool DbmRef::constrainAllThrough(const uint32_t* indexTable, const DbmConstraint* constraints, std::size_t count)
{
    if (count == 0)
        return true;
    const uint32_t d = dimension();
    // A sole holder constrains in place, and the matrix routine closes the matrix once.
    if (!isShared()) {
        RawBound* m = makeWritable();
        const bool nonEmpty = indexTable != nullptr ? constrainDbmAllIndexed(m, d, indexTable, constraints, count)
                                                    : constrainDbmAll(m, d, constraints, count);
        if (!nonEmpty)
            becomeEmpty();
        return nonEmpty;
    }

    auto clock = [indexTable](uint32_t c) { return indexTable != nullptr ? indexTable[c] : c; };
    // First pass on the shared matrix: copy only when some constraint tightens it.
    const RawBound* z = matrix();
    std::size_t tightening = 0;
    std::size_t first = 0;
    for (std::size_t t = 0; t < count; ++t) {
        const uint32_t i = clock(constraints[t].i);
        const uint32_t j = clock(constraints[t].j);
        const RawBound bound = constraints[t].bound;
        // Each constraint is tested against the original matrix only. A contradiction between two
        // constraints of the same batch is left for the closure below.
        if (bound < z[i * d + j]) {
            if (negateBound(bound) >= z[j * d + i]) {
                becomeEmpty();
                return false;
            }
            if (tightening++ == 0)
                first = t;
        }
    }
    // No constraint tightens the zone, so the shared block is kept.
    if (tightening == 0)
        return true;

    RawBound* m = makeWritable();
    // A single tightening constraint is re-closed in O(dim^2), and needs no bit vector.
    if (tightening == 1) {
        const uint32_t i = clock(constraints[first].i);
        const uint32_t j = clock(constraints[first].j);
        m[i * d + j] = constraints[first].bound;
        closeDbmAfterConstraint(m, d, i, j);
        return true;
    }
    const std::size_t words = bitVectorWords(d);
    ClockBits touched(words);
    clearWords(touched.get(), words);
    for (std::size_t t = 0; t < count; ++t) {
        const uint32_t i = clock(constraints[t].i);
        const uint32_t j = clock(constraints[t].j);
        // Compared with the matrix as written so far, so the tightest of several constraints on
        // one entry wins. Only clocks whose entries actually dropped are marked.
        if (constraints[t].bound < m[i * d + j]) {
            m[i * d + j] = constraints[t].bound;
            markClock(touched.get(), i);
            markClock(touched.get(), j);
        }
    }
    if (!closeDbmTouched(m, d, touched.get())) {
        becomeEmpty();
        return false;
    }
    return true;
}

void DbmRef::delay()
{
    const uint32_t d = dimension();
    if (isShared()) {
        const RawBound* z = matrix();
        uint32_t i = 1;
        // The future removes upper bounds of clocks, so a zone with no finite upper bound among
        // them is unchanged.
        while (i < d && !isFiniteBound(z[i * d]))
            ++i;
        if (i == d)
            return;
    }
    upDbm(makeWritable(), d);
}

void DbmRef::delayWithStoppedClocks(const uint32_t* stopped)
{
    const uint32_t d = dimension();
    if (isShared()) {
        // Running clocks lose their upper bounds, stopped ones their bounds below the
        // running clocks.
        const RawBound* z = matrix();
        bool changes = false;
        for (uint32_t i = 1; i < d && !changes; ++i) {
            // stopped has bit k set for each stopped clock k, in the layout of markClock.
            if (!isMarked(stopped, i)) {
                changes = z[i * d] != rawInfinity;
                continue;
            }
            for (uint32_t j = 1; j < d && !changes; ++j)
                changes = j != i && !isMarked(stopped, j) && z[j * d + i] != rawInfinity;
        }
        if (!changes)
            return;
    }
    upDbmStopped(makeWritable(), d, stopped);
}

void DbmRef::delayBackwards()
{
    const uint32_t d = dimension();
    if (isShared()) {
        // The past lowers the lower bound of every clock with a positive one to what
        // the differences to the other clocks still force (at least x >= 0).
        const RawBound* z = matrix();
        bool changes = false;
        for (uint32_t i = 1; i < d && !changes; ++i) {
            // Clocks whose row-0 entry is above raw 0 have no lower bound left to lower.
            if (z[i] > 0)
                continue;
            RawBound lowered = rawLessEqualZero;
            for (uint32_t j = 1; j < d; ++j)
                if (isFiniteBound(z[j]) && z[j * d + i] < lowered)
                    lowered = z[j * d + i];
            changes = lowered != z[i];
        }
        if (!changes)
            return;
    }
    downDbm(makeWritable(), d);
}

void DbmRef::delayBackwardsWithStoppedClocks(const uint32_t* stopped)
{
    const uint32_t d = dimension();
    if (isShared() && d >= 2) {
        // The past computed on row 0 alone (the lower bounds of the running clocks),
        // then compared with the bounds it implies between stopped and running clocks.
        const RawBound* z = matrix();
        ScratchArray<RawBound, 256> row(d);
        for (uint32_t i = 0; i < d; ++i)
            row[i] = i != 0 && !isMarked(stopped, i) && z[i] <= 0 ? rawLessEqualZero : z[i];
        bool changes = false;
        for (uint32_t i = 1; i < d && !changes; ++i) {
            if (isMarked(stopped, i))
                continue;
            for (uint32_t j = 1; j < d; ++j)
                if (!isMarked(stopped, j) && isFiniteBound(row[j]) && isFiniteBound(z[j * d + i]))
                    row[i] = std::min(row[i], addFiniteBounds(row[j], z[j * d + i]));
            changes = row[i] != z[i];
            for (uint32_t k = 1; k < d && !changes && isFiniteBound(row[i]); ++k)
                changes = isMarked(stopped, k) && z[k * d + i] != addBounds(z[k * d], row[i]);
        }
        if (!changes)
            return;
    }
    downDbmStopped(makeWritable(), d, stopped);
}

void DbmRef::unconstrainClock(uint32_t k)
{
    const uint32_t d = dimension();
    if (isShared()) {
        const RawBound* z = matrix();
        uint32_t i = 0;
        // A free clock has only infinity in row k, and column k equal to column 0. The entry
        // [i][k] then equals [i][0] because x_k >= 0 is all that is known of it.
        while (i < d && (i == k || (z[k * d + i] == rawInfinity && z[i * d + k] == z[i * d])))
            ++i;
        if (i == d)
            return;
    }
    freeClockDbm(makeWritable(), d, k);
}

void DbmRef::freeClockDown(uint32_t k)
{
    const uint32_t d = dimension();
    if (isShared()) {
        const RawBound* z = matrix();
        uint32_t i = 0;
        // With the lower bounds of k removed, column k equals column 0.
        while (i < d && (i == k || z[i * d + k] == z[i * d]))
            ++i;
        if (i == d)
            return;
    }
    freeClockDownDbm(makeWritable(), d, k);
}

void DbmRef::freeClockUp(uint32_t k)
{
    const uint32_t d = dimension();
    if (isShared()) {
        const RawBound* z = matrix();
        uint32_t i = 0;
        // With the upper bounds of k removed, row k is infinity off the diagonal.
        while (i < d && (i == k || z[k * d + i] == rawInfinity))
            ++i;
        if (i == d)
            return;
    }
    freeClockUpDbm(makeWritable(), d, k);
}

void DbmRef::freeAllUp()
{
    const uint32_t d = dimension();
    if (isShared() && isFreeAllUpDbm(matrix(), d))
        return;
    freeAllUpDbm(makeWritable(), d);
}

void DbmRef::freeAllDown()
{
    const uint32_t d = dimension();
    // A result of 0 means the operation would leave the matrix as it is.
    if (isShared() && findNotFreeAllDownDbm(matrix(), d) == 0)
        return;
    freeAllDownDbm(makeWritable(), d);
}

void DbmRef::resetClock(uint32_t k, int32_t value)
{
    const uint32_t d = dimension();
    if (isShared()) {
        // x_k = value already: row k is row 0 moved up by the value, column k column 0
        // moved down by it.
        const RawBound* z = matrix();
        const int64_t amount = 2 * int64_t{value};
        uint32_t j = 0;
        // j runs over k as well. With x_k = value, both [k][k] and the shifted [0][k] are (0, <=).
        // For value 3, row k is row 0 raised by raw 6 and column k is column 0 lowered by it. The
        // 64-bit arithmetic of shiftedEntry keeps out-of-range values from wrapping.
        while (j < d && z[k * d + j] == shiftedEntry(z[j], amount) && z[j * d + k] == shiftedEntry(z[j * d], -amount))
            ++j;
        if (j == d)
            return;
    }
    resetClockDbm(makeWritable(), d, k, value);
}

void DbmRef::copyClock(uint32_t k, uint32_t j)
{
    const uint32_t d = dimension();
    if (isShared()) {
        const RawBound* z = matrix();
        uint32_t i = 0;
        // x_k = x_j already: row k equals row j and column k equals column j. For i == j this
        // includes x_k - x_j <= 0 in both directions.
        while (i < d && (i == k || (z[k * d + i] == z[j * d + i] && z[i * d + k] == z[i * d + j])))
            ++i;
        if (i == d)
            return;
    }
    copyClockDbm(makeWritable(), d, k, j);
}

void DbmRef::assignClockSum(uint32_t k, uint32_t j, int32_t c)
{
    const uint32_t d = dimension();
    if (isShared()) {
        const RawBound* z = matrix();
        const int64_t amount = 2 * int64_t{c};
        uint32_t i = 0;
        // x_k = x_j + c already: row k is row j moved by c, and column k is column j moved by -c.
        // For i == j this means that [k][j] is (c, <=).
        while (i < d && (i == k || (z[k * d + i] == shiftedEntry(z[j * d + i], amount) &&
                                    z[i * d + k] == shiftedEntry(z[i * d + j], -amount))))
            ++i;
        if (i == d)
            return;
    }
    assignClockSumDbm(makeWritable(), d, k, j, c);
}

void DbmRef::updateClock(uint32_t k, uint32_t j, int32_t c)
{
    if (isEmpty())
        return;
    // Different clocks: with c == 0 the cheaper copy is used. The same clock: the zone is shifted
    // by c, and c == 0 is a no-op. Shifting copies a shared block with no prior check.
    if (k != j) {
        if (c != 0)
            assignClockSum(k, j, c);
        else
            copyClock(k, j);
        return;
    }
    if (c != 0)
        shiftClockDbm(makeWritable(), dimension(), k, c);
}

void DbmRef::swapClocks(uint32_t a, uint32_t b)
{
    // Nothing changes when the zone is symmetric in the two clocks, in particular when
    // they are equal.
    const uint32_t d = dimension();
    const RawBound* z = matrix();
    // This test runs for sole holders too, so that swapping a symmetric pair costs no writes. The
    // zone must be non-empty.
    bool changes = z[a * d + b] != z[b * d + a];
    for (uint32_t i = 0; i < d && !changes; ++i)
        changes = i != a && i != b && (z[i * d + a] != z[i * d + b] || z[a * d + i] != z[b * d + i]);
    if (!changes)
        return;
    swapClocksDbm(makeWritable(), d, a, b);
}

bool DbmRef::makeLowerBoundsStrict()
{
    const uint32_t d = dimension();
    if (isShared()) {
        const RawBound* z = matrix();
        uint32_t i = 1;
        // Every lower bound is strict already, so a shared zone is unchanged and stays non-empty.
        while (i < d && isStrictBound(z[i]))
            ++i;
        if (i >= d)
            return true;
    }
    // Making bounds strict can empty the zone, and the handle then becomes the empty zone of its
    // dimension.
    if (!makeLowerBoundsStrictDbm(makeWritable(), d)) {
        becomeEmpty();
        return false;
    }
    return true;
}

bool DbmRef::makeUpperBoundsStrict()
{
    const uint32_t d = dimension();
    if (isShared()) {
        const RawBound* z = matrix();
        uint32_t i = 1;
        // The same test on column 0, the upper bounds.
        while (i < d && isStrictBound(z[i * d]))
            ++i;
        if (i >= d)
            return true;
    }
    if (!makeUpperBoundsStrictDbm(makeWritable(), d)) {
        becomeEmpty();
        return false;
    }
    return true;
}

void DbmRef::relaxDownClock(uint32_t k)
{
    const uint32_t d = dimension();
    if (isShared()) {
        // A strict bound [j][k] stays strict only when a path through a third clock i,
        // with the bounds of column k relaxed, still implies it.
        const RawBound* z = matrix();
        bool changes = false;
        for (uint32_t j = 0; j < d && !changes; ++j) {
            const RawBound r = z[j * d + k];
            if (j == k || !isFiniteBound(r) || !isStrictBound(r))
                continue;
            changes = true;
            for (uint32_t i = 0; i < d && changes; ++i) {
                const RawBound a = z[j * d + i];
                const RawBound b = z[i * d + k];
                // b | 1 is b made non-strict, since the low bit is the non-strict bit that
                // openForward clears. A path through i that is strictly tighter than r made
                // non-strict keeps r strict, so this j is no change.
                if (i != j && i != k && isFiniteBound(a) && isFiniteBound(b) &&
                    addFiniteBounds(a, b | 1) < (r | 1))
                    changes = false;
            }
        }
        if (!changes)
            return;
    }
    relaxDownClockDbm(makeWritable(), d, k);
}

void DbmRef::relaxUpClock(uint32_t k)
{
    const uint32_t d = dimension();
    if (isShared()) {
        const RawBound* z = matrix();
        bool changes = false;
        for (uint32_t c = 0; c < d && !changes; ++c) {
            const RawBound r = z[k * d + c];
            if (c == k || !isFiniteBound(r) || !isStrictBound(r))
                continue;
            changes = true;
            for (uint32_t m = 0; m < d && changes; ++m) {
                const RawBound a = z[k * d + m];
                const RawBound b = z[m * d + c];
                // This mirrors relaxDownClock on row k: paths k -> m -> c, with the first leg made
                // non-strict.
                if (m != c && m != k && isFiniteBound(a) && isFiniteBound(b) &&
                    addFiniteBounds(a | 1, b) < (r | 1))
                    changes = false;
            }
        }
        if (!changes)
            return;
    }
    relaxUpClockDbm(makeWritable(), d, k);
}

void DbmRef::relaxAll()
{
    const uint32_t d = dimension();
    if (isShared()) {
        const RawBound* z = matrix();
        const std::size_t last = entries(d) - 1;
        std::size_t p = 1;
        // Positions 0 and last are diagonal entries. The scan stops at the first finite strict
        // bound, which relaxAll would weaken.
        while (p < last && !(isFiniteBound(z[p]) && isStrictBound(z[p])))
            ++p;
        if (p >= last)
            return;
    }
    relaxAllDbm(makeWritable(), d);
}

bool DbmRef::minDelayToEnter(const double* point, uint32_t d, double& delay, double* bound, bool* strict,
                             const uint32_t* stopped) const
{
    // bound and strict are written only when both are given; delay is always written.
    const bool bothOutputs = bound != nullptr && strict != nullptr;
    auto report = [&](double delayValue, double boundValue, bool strictValue) {
        delay = delayValue;
        if (bothOutputs) {
            *bound = boundValue;
            *strict = strictValue;
        }
    };
    if (isEmpty()) {
        report(infinity, infinity, true);
        return false;
    }
    const RawBound* z = matrix();
    if (containsPointDbm(point, z, d)) {
        report(0.0, 0.0, false);
        return true;
    }
    delay = infinity;
    if (d < 2)
        return false;

    ScratchArray<double, 64> moved(d);
    // Clock values are point[i] - point[0]. A delay t advances every running clock by t, while
    // stopped clocks and the reference keep their values.
    auto liesInZoneAfter = [&](double t) {
        moved[0] = point[0];
        for (uint32_t i = 1; i < d; ++i)
            moved[i] = stopped != nullptr && isMarked(stopped, i) ? point[i] : point[i] + t;
        return containsPointDbm(moved.get(), z, d);
    };
    for (uint32_t i = 1; i < d; ++i) {
        // The delay after which clock i reaches its lower bound.
        const double t = (point[0] - point[i]) - rawValue(z[i]);
        if (t < 0)
            continue;
        if (!isStrictBound(z[i])) {
            if (t < delay && liesInZoneAfter(t))
                report(t, t, false);
        } else {
            // Just past a strict bound: the later of two small steps must be in the
            // zone, and the earlier one too, so that the step does not jump over it.
            const double late = base::nudgeUp(t, 2e-6);
            const double early = base::nudgeUp(t, 2e-12);
            if (late < delay && liesInZoneAfter(early) && liesInZoneAfter(late))
                report(late, t, true);
        }
    }
    // True when some candidate was found. Otherwise delay stays infinite.
    return delay <= DBL_MAX;
}

bool DbmRef::maxDelayToLeave(const double* point, uint32_t d, double& delay, double* bound, bool* strict,
                             const uint32_t* stopped) const
{
    const bool bothOutputs = bound != nullptr && strict != nullptr;
    delay = infinity;
    if (bothOutputs) {
        *bound = infinity;
        *strict = true;
    }
    if (isEmpty())
        return false;
    // Only the reference clock exists, so nothing can leave the zone: the delay is infinite.
    if (d <= 1)
        return true;
    const RawBound* z = matrix();
    for (uint32_t i = 1; i < d; ++i) {
        const RawBound upper = z[i * d];
        if (!isFiniteBound(upper) || (stopped != nullptr && isMarked(stopped, i)))
            continue;
        // Time left before clock i reaches its upper bound. For example, (10, <) with the clock at
        // 7 leaves 3. For a strict bound the delay is nudged just below 3, while bound reports the
        // exact 3.
        const double left = rawValue(upper) - (point[i] - point[0]);
        // delay keeps only the candidates seen so far.
        if (left < 0)
            return false; // already beyond this upper bound
        const double candidate = isStrictBound(upper) ? base::nudgeDown(left, 2e-6) : left;
        if (candidate < delay) {
            delay = candidate;
            if (bothOutputs) {
                *bound = left;
                *strict = isStrictBound(upper);
            }
        }
    }
    return true;
}

bool DbmRef::maxDelayBackwards(double* point, uint32_t d, double& delay, double limit) const
{
    if (isEmpty()) {
        delay = infinity;
        return false;
    }
    if (d == 1) {
        delay = limit;
        return true;
    }
    const RawBound* z = matrix();
    delay = 0.0;
    for (uint32_t i = 1; i < d; ++i) {
        // The backward delay at which clock i reaches its lower bound.
        double back = rawValue(z[i]) - point[0] + point[i];
        if (back < 0)
            continue;
        if (isStrictBound(z[i]))
            back = base::nudgeDown(back, 2e-6);
        if (back > delay) {
            const double reference = point[0];
            // point is moved in place for the test and restored at once, so it must be writable
            // but returns unchanged.
            point[0] = reference + back; // every clock moved back by the delay
            if (containsPointDbm(point, z, d))
                delay = back;
            point[0] = reference;
        }
    }
    // The delay is capped at limit. The result is true only for a positive delay.
    if (limit < delay)
        delay = limit;
    return delay > 0;
}

void DbmRef::getValuation(ClockValuation& valuation, uint8_t* freeFlags) const
{
    if (isEmpty())
        throw std::out_of_range("No clock valuation for empty DBMs");
    const uint32_t d = dimension();
    const RawBound* z = matrix();
    double* val = valuation.values();

    // Without caller flags every clock is free, and a scratch array holds the flags. Caller flags
    // are written: each computed clock gets its flag set to 0.
    ScratchArray<uint8_t, 256> allFree(freeFlags == nullptr ? d : 0);
    uint8_t* isFree = freeFlags;
    if (isFree == nullptr) {
        isFree = allFree.get();
        for (uint32_t i = 0; i < d; ++i)
            isFree[i] = 1;
    }

    // Clocks that are not free keep the values the caller put in valuation. Each free clock is
    // computed in turn, from 1 upward, against all clocks fixed so far.
    val[0] = 0.0;
    for (uint32_t i = 1; i < d; ++i)
        if (isFree[i] != 0)
            val[i] = 0.0;

    for (uint32_t i = 1; i < d; ++i) {
        if (isFree[i] == 0)
            continue;
        // Bounds of x_i from its own bounds and from every clock whose value is known.
        // An infinite entry counts as its value part, 1073741823.
        double lower = -static_cast<double>(rawValue(z[i]));
        bool lowerStrict = isStrictBound(z[i]);
        double upper = rawValue(z[i * d]);
        bool upperStrict = isStrictBound(z[i * d]);
        for (uint32_t j = 1; j < d; ++j) {
            if (isFree[j] != 0)
                continue;
            const RawBound above = z[i * d + j];
            const double u = rawValue(above) + val[j];
            // Among equal bounds the strict one wins. The same tie rule applies to the lower bound
            // below.
            if (u < upper || (u == upper && !upperStrict)) {
                upper = u;
                upperStrict = isStrictBound(above);
            }
            const RawBound below = z[j * d + i];
            const double w = val[j] - rawValue(below);
            if (w > lower || (w == lower && !lowerStrict)) {
                lower = w;
                lowerStrict = isStrictBound(below);
            }
        }
        // The least integer the bounds allow, else the middle of a strict interval.
        if (!lowerStrict && lower == std::floor(lower)) {
            val[i] = lower;
        } else {
            // next is the least integer above lower. For example, the bounds (2, <) and (3, <)
            // give next = 3, which equals a strict upper bound, so 2.5 is used. The bounds (2, <)
            // and (5, <=) give 3.
            const double next = std::floor(lower + 1);
            if (next <= upper)
                val[i] = upperStrict && next == upper ? (lower + upper) / 2 : next;
            else
                val[i] = upperStrict ? (lower + upper) / 2 : upper;
        }
        isFree[i] = 0;
    }
    // A final check, which throws if the computed valuation lies outside the zone.
    if (!containsPointDbm(val, z, d))
        throw std::out_of_range("Clock valuation");
}

void DbmRef::resize(const uint32_t* oldBits, const uint32_t* newBits, std::size_t words, uint32_t* indexTable)
{
    uint32_t newDim = 0;
    bool same = true;
    for (std::size_t w = 0; w < words; ++w) {
        // The bit vectors name the clocks kept before and after, and newDim counts the new ones.
        // With equal vectors the function returns before indexTable is written.
        same = same && oldBits[w] == newBits[w];
        newDim += static_cast<uint32_t>(std::popcount(newBits[w]));
    }
    if (same)
        return;
    if (isEmpty()) {
        // An empty zone only needs the index table and a tag of the new dimension.
        base::bitsToIndexTable(newBits, words, indexTable);
        word = emptyTag(newDim);
        return;
    }
    if (newDim < 2) {
        *this = unitZone();
        // Only entry 0 of indexTable is written.
        indexTable[0] = 0;
        return;
    }
    DbmBlock* fresh = newBlock(newDim);
    // The old matrix is read before replaceBy drops its block.
    shrinkExpandDbm(matrix(), fresh->matrix(), dimension(), oldBits, newBits, words, indexTable);
    replaceBy(fresh);
}

void DbmRef::remapClocks(const int32_t* newToOld, uint32_t newDim)
{
    if (isEmpty()) {
        word = emptyTag(newDim);
        return;
    }
    if (newDim < 2) {
        *this = unitZone();
        return;
    }
    DbmBlock* fresh = newBlock(newDim);
    // Set before remapDbm fills the new matrix from the old one through newToOld. The old block is
    // dropped only afterwards.
    fresh->matrix()[0] = rawLessEqualZero;
    remapDbm(fresh->matrix(), matrix(), newDim, dimension(), newToOld);
    replaceBy(fresh);
}

std::string DbmRef::toString(const ClockAccessor& clocks, bool full) const
{
    // An empty zone prints as "false".
    if (isEmpty())
        return "false";
    std::string text;
    appendZoneText(text, matrix(), dimension(), clocks, full);
    return text;
}

} // namespace dbm
