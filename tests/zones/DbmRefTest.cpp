// Zone handles: tags, copy-on-write, interning, relations, intersections, hulls,
// timing of points, valuations, clock-set changes and the return of every block.

#include "zones/ClockValuation.h"
#include "zones/Dbm.h"
#include "zones/DbmBlock.h"
#include "zones/DbmRef.h"
#include "zones/DbmTransform.h"
#include "zones/ZoneInternTable.h"

#include "base/NumericSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace dbm;

namespace {

// Expected delay in the cases where no finite delay exists, such as a point the zone lies below or
// an empty zone.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Same encoding as the oracle helpers: by the oracle's membership test the low bit is set for
// non-strict bounds, so le(0) sits just above lt(0), and the -1 an empty zone writes lies below
// both.
RawBound le(int32_t value) { return rawBound(value, false); }
RawBound lt(int32_t value) { return rawBound(value, true); }

// Constraints on clock x (x_k - x_0 and x_0 - x_k).
DbmConstraint atMost(uint32_t k, int32_t v) { return {k, 0, le(v)}; }
// Raw entry (k, 0) bounds x_k - x_0, so below(1, 2) is x < 2.
DbmConstraint below(uint32_t k, int32_t v) { return {k, 0, lt(v)}; }
// Lower bounds go in row 0 with the constant negated: atLeast(2, 1) is x_0 - x_2 <= -1, that is y
// >= 1.
DbmConstraint atLeast(uint32_t k, int32_t v) { return {0, k, le(-v)}; }
DbmConstraint above(uint32_t k, int32_t v) { return {0, k, lt(-v)}; }

// The unconstrained zone of dim clocks cut by the constraints, one at a time.
DbmRef makeZone(uint32_t dim, std::initializer_list<DbmConstraint> constraints)
{
    // Starts from the empty tag of the dimension; setAllClocksNonNegative turns it into the zone
    // with every clock >= 0, which the constraints then tighten one at a time through the handle.
    DbmRef zone = DbmRef::emptyZone(dim);
    zone.setAllClocksNonNegative();
    for (const DbmConstraint& c : constraints)
        zone.constrain(c.i, c.j, c.bound);
    return zone;
}

std::vector<RawBound> matrixOf(const DbmRef& zone)
{
    const uint32_t dim = zone.dimension();
    // Copies all dim * dim raw entries, so a later change to the handle cannot alter the snapshot;
    // matrix() is null on the default handle, and callers here pass zones that hold a block.
    return std::vector<RawBound>(zone.matrix(), zone.matrix() + dim * dim);
}

int32_t countOf(const DbmRef& zone)
{
    // Tag handles such as empty zones hold no block and count as 0, which lets the tests see when
    // a block loses its last reference.
    return zone.getBlock() != nullptr ? zone.getBlock()->refCount : 0;
}

// A zone in static storage, made during static initialisation of this file and
// released during static destruction: the pools must serve it at both ends.
DbmRef staticZone = makeZone(4, {atMost(1, 7), atLeast(2, 1)});

} // namespace

TEST(DbmRef, DefaultAndEmptyHandlesAreTags)
{
    // A default handle is the empty zone of dimension 1; its word 3 and the 7 of emptyZone(3) both
    // fit 2 * dim + 1, the tag that later tests expect after a zone empties.
    DbmRef none;
    EXPECT_EQ(none.handleWord(), 3u);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.dimension(), 1u);
    EXPECT_EQ(none.matrix(), nullptr);
    DbmRef empty3 = DbmRef::emptyZone(3);
    EXPECT_EQ(empty3.handleWord(), 7u);
    EXPECT_EQ(empty3.dimension(), 3u);
    DbmRef zone = makeZone(3, {});
    // Releasing keeps the dimension and falls back to the empty tag for three clocks.
    zone.release();
    EXPECT_EQ(zone.handleWord(), 7u);
}

TEST(DbmRef, ZoneInStaticStorageIsUsable)
{
    // The zone was built before any test ran, so the pool had to serve a block at that point
    // already.
    ASSERT_FALSE(staticZone.isEmpty());
    EXPECT_EQ(staticZone.dimension(), 4u);
    EXPECT_EQ(staticZone.matrix()[1 * 4], le(7));
    DbmRef copy = staticZone;
    // The static handle and the local copy share one block, so the count is exactly 2.
    EXPECT_EQ(countOf(staticZone), 2);
}

TEST(DbmRef, DimensionOneZonesShareTheInternedUnitZone)
{
    // For one clock both the all-zero and the non-negative zone are the single entry le(0), so
    // each call lands on the one interned unit block instead of a block of its own.
    DbmRef zero;
    zero.setAllClocksZero();
    DbmRef unconstrained;
    unconstrained.setAllClocksNonNegative();
    ASSERT_FALSE(zero.isEmpty());
    EXPECT_EQ(zero.getBlock(), unconstrained.getBlock());
    EXPECT_EQ(zero.getBlock(), DbmRef::unitZone().getBlock());
    EXPECT_TRUE(zero.getBlock()->isInterned());
    EXPECT_EQ(zero.matrix()[0], le(0));

    DbmRef zero3 = DbmRef::emptyZone(3);
    // With three clocks all-zero means every entry is le(0), including the lower bounds in row 0
    // and the upper bounds in column 0.
    zero3.setAllClocksZero();
    EXPECT_EQ(matrixOf(zero3), std::vector<RawBound>(9, le(0)));
}

TEST(DbmRef, NoOpConstrainKeepsTheSharedBlockAndCount)
{
    DbmRef a = makeZone(3, {atMost(1, 5)});
    DbmRef b = a;
    const DbmBlock* block = a.getBlock();
    // le(6) is looser than the present x <= 5 and le(5) equals it, so neither call changes the
    // zone; both report non-empty and the shared block stays.
    EXPECT_TRUE(b.constrain(1, 0, le(6)));
    EXPECT_TRUE(b.constrain(1, 0, le(5)));
    EXPECT_EQ(b.getBlock(), block);
    EXPECT_EQ(countOf(a), 2);
}

TEST(DbmRef, ConstrainToEmptyLeavesTheOtherHolderUnchanged)
{
    DbmRef a = makeZone(3, {atMost(1, 5)});
    const std::vector<RawBound> before = matrixOf(a);
    DbmRef b = a;
    // x >= 6 against x <= 5 empties the zone: b drops its reference and takes the tag 2 * 3 + 1.
    EXPECT_FALSE(b.constrain(0, 1, le(-6))); // x >= 6
    EXPECT_EQ(b.handleWord(), 2u * 3 + 1);
    EXPECT_EQ(matrixOf(a), before);
    EXPECT_EQ(countOf(a), 1);
}

TEST(DbmRef, ConstrainThatTightensCopiesTheSharedBlock)
{
    DbmRef a = makeZone(3, {atMost(1, 5)});
    const std::vector<RawBound> before = matrixOf(a);
    DbmRef b = a;
    // Tightening a shared zone gives b a fresh block; a keeps its block and matrix, and each
    // handle is now the sole holder of its block.
    EXPECT_TRUE(b.constrain(1, 2, le(0))); // x <= y
    EXPECT_NE(b.getBlock(), a.getBlock());
    EXPECT_EQ(matrixOf(a), before);
    EXPECT_EQ(countOf(a), 1);
    EXPECT_EQ(countOf(b), 1);
    EXPECT_EQ(b.matrix()[1 * 3 + 2], le(0));
    EXPECT_EQ(b.matrix()[0 * 3 + 2], le(0)); // closed
}

TEST(DbmRef, SoleOwnerChangesInPlace)
{
    DbmRef a = makeZone(3, {atMost(1, 5)});
    const DbmBlock* block = a.getBlock();
    // y <= 4 tightens and delay widens the zone, yet with a count of 1 both work on the same
    // block.
    EXPECT_TRUE(a.constrain(2, 0, le(4)));
    a.delay();
    EXPECT_EQ(a.getBlock(), block);
}

namespace {

// One operation on a handle and the raw kernel it stands for. The raw form answers
// false when the zone became empty.
struct OperationCase {
    const char* name;
    // Runs the operation through the handle and returns its non-empty answer.
    std::function<bool(DbmRef&)> onHandle;
    // Applies the matching kernel to a raw matrix of the given dimension, giving the expected
    // result.
    std::function<bool(RawBound*, uint32_t)> onMatrix;
};

std::vector<OperationCase> operationCases()
{
    // Bit k marks clock k as stopped: 0b010 is clock 1 (x), 0b100 clock 2 (y). The arrays are
    // static so the capture-free lambdas below can name them.
    static const uint32_t stoppedX[] = {0b010};
    static const uint32_t stoppedY[] = {0b100};
    // x <= 4 and y >= 1, copied into a vector that the constrainAll lambdas capture by value, so
    // it lives as long as the cases.
    const DbmConstraint pair[] = {atMost(1, 4), atLeast(2, 1)};
    const std::vector<DbmConstraint> both(pair, pair + 2);
    // Builds the zone x == 4 over non-negative clocks as the other operand of the hull and
    // intersection cases; each call builds a new matrix.
    auto hull = [](uint32_t dim) {
        std::vector<RawBound> m(dim * dim);
        initDbm(m.data(), dim);
        constrainDbm(m.data(), dim, 1, 0, le(4));
        constrainDbm(m.data(), dim, 0, 1, le(-4));
        return m;
    };
    // Each entry pairs a handle operation with the kernel it must match; updateClock(1, 1, 2) is
    // compared with a shift of x by 2 and updateClock(1, 2, 0) with a copy of y into x.
    return {
        {"delay", [](DbmRef& z) { z.delay(); return true; },
         [](RawBound* m, uint32_t d) { upDbm(m, d); return true; }},
        {"delayWithStoppedClocks", [](DbmRef& z) { z.delayWithStoppedClocks(stoppedX); return true; },
         [](RawBound* m, uint32_t d) { upDbmStopped(m, d, stoppedX); return true; }},
        {"delayBackwards", [](DbmRef& z) { z.delayBackwards(); return true; },
         [](RawBound* m, uint32_t d) { downDbm(m, d); return true; }},
        {"delayBackwardsWithStoppedClocks", [](DbmRef& z) { z.delayBackwardsWithStoppedClocks(stoppedY); return true; },
         [](RawBound* m, uint32_t d) { downDbmStopped(m, d, stoppedY); return true; }},
        {"unconstrainClock", [](DbmRef& z) { z.unconstrainClock(1); return true; },
         [](RawBound* m, uint32_t d) { freeClockDbm(m, d, 1); return true; }},
        {"freeClockDown", [](DbmRef& z) { z.freeClockDown(2); return true; },
         [](RawBound* m, uint32_t d) { freeClockDownDbm(m, d, 2); return true; }},
        {"freeClockUp", [](DbmRef& z) { z.freeClockUp(1); return true; },
         [](RawBound* m, uint32_t d) { freeClockUpDbm(m, d, 1); return true; }},
        {"freeAllUp", [](DbmRef& z) { z.freeAllUp(); return true; },
         [](RawBound* m, uint32_t d) { freeAllUpDbm(m, d); return true; }},
        {"freeAllDown", [](DbmRef& z) { z.freeAllDown(); return true; },
         [](RawBound* m, uint32_t d) { freeAllDownDbm(m, d); return true; }},
        {"resetClock x:=3", [](DbmRef& z) { z.resetClock(1, 3); return true; },
         [](RawBound* m, uint32_t d) { resetClockDbm(m, d, 1, 3); return true; }},
        {"resetClock y:=0", [](DbmRef& z) { z.resetClock(2, 0); return true; },
         [](RawBound* m, uint32_t d) { resetClockDbm(m, d, 2, 0); return true; }},
        {"copyClock", [](DbmRef& z) { z.copyClock(2, 1); return true; },
         [](RawBound* m, uint32_t d) { copyClockDbm(m, d, 2, 1); return true; }},
        {"assignClockSum", [](DbmRef& z) { z.assignClockSum(1, 2, 2); return true; },
         [](RawBound* m, uint32_t d) { assignClockSumDbm(m, d, 1, 2, 2); return true; }},
        {"updateClock shift", [](DbmRef& z) { z.updateClock(1, 1, 2); return true; },
         [](RawBound* m, uint32_t d) { shiftClockDbm(m, d, 1, 2); return true; }},
        {"updateClock copy", [](DbmRef& z) { z.updateClock(1, 2, 0); return true; },
         [](RawBound* m, uint32_t d) { copyClockDbm(m, d, 1, 2); return true; }},
        {"swapClocks", [](DbmRef& z) { z.swapClocks(1, 2); return true; },
         [](RawBound* m, uint32_t d) { swapClocksDbm(m, d, 1, 2); return true; }},
        {"relaxDownClock", [](DbmRef& z) { z.relaxDownClock(2); return true; },
         [](RawBound* m, uint32_t d) { relaxDownClockDbm(m, d, 2); return true; }},
        {"relaxUpClock", [](DbmRef& z) { z.relaxUpClock(1); return true; },
         [](RawBound* m, uint32_t d) { relaxUpClockDbm(m, d, 1); return true; }},
        {"relaxAll", [](DbmRef& z) { z.relaxAll(); return true; },
         [](RawBound* m, uint32_t d) { relaxAllDbm(m, d); return true; }},
        {"makeLowerBoundsStrict", [](DbmRef& z) { return z.makeLowerBoundsStrict(); },
         [](RawBound* m, uint32_t d) { return makeLowerBoundsStrictDbm(m, d); }},
        {"makeUpperBoundsStrict", [](DbmRef& z) { return z.makeUpperBoundsStrict(); },
         [](RawBound* m, uint32_t d) { return makeUpperBoundsStrictDbm(m, d); }},
        {"setAllClocksZero", [](DbmRef& z) { z.setAllClocksZero(); return true; },
         [](RawBound* m, uint32_t d) { std::fill(m, m + d * d, le(0)); return true; }},
        {"setAllClocksNonNegative", [](DbmRef& z) { z.setAllClocksNonNegative(); return true; },
         [](RawBound* m, uint32_t d) { initDbm(m, d); return true; }},
        {"constrain x<=4", [](DbmRef& z) { return z.constrain(1, 0, le(4)); },
         [](RawBound* m, uint32_t d) { return constrainDbm(m, d, 1, 0, le(4)); }},
        {"constrainClockEquals x==3", [](DbmRef& z) { return z.constrainClockEquals(1, 3); },
         [](RawBound* m, uint32_t d) { return constrainClockEqualsDbm(m, d, 1, 3); }},
        {"constrainAll", [both](DbmRef& z) { return z.constrainAll(both.data(), both.size()); },
         [both](RawBound* m, uint32_t d) { return constrainDbmAll(m, d, both.data(), both.size()); }},
        {"constrainAllIndexed", [both](DbmRef& z) {
             // A static table inside each lambda, since a capture-free lambda can use static
             // storage; the same index table goes to the handle and to the raw form.
             static const uint32_t swap[] = {0, 2, 1};
             return z.constrainAllIndexed(swap, both.data(), both.size()); },
         [both](RawBound* m, uint32_t d) {
             static const uint32_t swap[] = {0, 2, 1};
             return constrainDbmAllIndexed(m, d, swap, both.data(), both.size()); }},
        {"convexHullWith x==4", [hull](DbmRef& z) { z.convexHullWith(hull(3).data()); return true; },
         [hull](RawBound* m, uint32_t d) { convexHullDbm(m, hull(d).data(), d); return true; }},
        {"intersectWithMatrix x==4", [hull](DbmRef& z) { return z.intersectWithMatrix(hull(3).data()); },
         [hull](RawBound* m, uint32_t d) { return intersectDbm(m, hull(d).data(), d); }},
    };
}

// A sample zone with a label for test traces.
struct NamedZone {
    const char* name;
    DbmRef zone;
};

std::vector<NamedZone> sampleZones()
{
    // Zones of three clocks chosen so that, for each operation, some samples change and some do
    // not, which the test below checks.
    return {
        {"x,y >= 0", makeZone(3, {})},
        {"2 < x <= 5, y == x", makeZone(3, {above(1, 2), atMost(1, 5), {1, 2, le(0)}, {2, 1, le(0)}})},
        {"x > 2, y - x >= 1", makeZone(3, {above(1, 2), {1, 2, le(-1)}})},
        {"x == 3, y <= 4", makeZone(3, {atMost(1, 3), atLeast(1, 3), atMost(2, 4)})},
        {"x - y < 1, y < 2", makeZone(3, {{1, 2, lt(1)}, below(2, 2)})},
        {"x, y == 0", makeZone(3, {atMost(1, 0), atMost(2, 0)})},
        {"x == 4, y >= 1", makeZone(3, {atMost(1, 4), atLeast(1, 4), atLeast(2, 1)})},
        {"x,y > 0 unbounded", makeZone(3, {above(1, 0), above(2, 0)})},
        {"x == y + 2", makeZone(3, {{1, 2, le(2)}, {2, 1, le(-2)}})},
    };
}

} // namespace

// Every operation on a shared zone gives the raw kernel's result, leaves the other
// holder's zone as it was, and copies the block exactly when the zone really changes.
TEST(DbmRef, SharedZonesCopyExactlyWhenTheyChange)
{
    for (const OperationCase& operation : operationCases()) {
        int unchangedCases = 0;
        int changedCases = 0;
        // Fresh samples for each operation, so blocks copied or emptied by the previous operation
        // do not carry over.
        std::vector<NamedZone> zones = sampleZones();
        for (const NamedZone& sample : zones) {
            SCOPED_TRACE(std::string(operation.name) + " on " + sample.name);
            const DbmRef& original = sample.zone;
            const uint32_t dim = original.dimension();
            const std::vector<RawBound> before = matrixOf(original);
            std::vector<RawBound> expected = before;
            // The expected matrix comes from the raw kernel on a copy of the original; its return
            // value says whether the handle should report non-empty.
            const bool expectNonEmpty = operation.onMatrix(expected.data(), dim);

            DbmRef handle = original;
            // The sample in the vector and the new handle share the block, so each copy-on-write
            // decision below starts from a count of 2.
            ASSERT_EQ(countOf(original), 2);
            EXPECT_EQ(operation.onHandle(handle), expectNonEmpty);
            EXPECT_EQ(matrixOf(original), before);
            if (!expectNonEmpty) {
                // An emptied handle takes the empty tag of its dimension, 7 for three clocks, and
                // leaves the original as the sole holder.
                EXPECT_EQ(handle.handleWord(), 2u * dim + 1);
                EXPECT_EQ(countOf(original), 1);
                continue;
            }
            ASSERT_FALSE(handle.isEmpty());
            EXPECT_EQ(matrixOf(handle), expected);
            const bool changed = expected != before;
            // A new block must appear exactly when the kernel's matrix differs from the original;
            // an unchanged result keeps sharing with a count of 2.
            EXPECT_EQ(handle.getBlock() != original.getBlock(), changed);
            EXPECT_EQ(countOf(original), changed ? 1 : 2);
            ++(changed ? changedCases : unchangedCases);

            // The sole owner gives the same result in place.
            DbmRef owner = makeZone(dim, {});
            // setMatrix on a sole holder overwrites its block in place, giving a block with count
            // 1 that holds the sample's matrix.
            owner.setMatrix(before.data(), dim);
            const DbmBlock* ownBlock = owner.getBlock();
            ASSERT_EQ(countOf(owner), 1);
            // Only cases with a non-empty result reach this point, so the sole owner must report
            // non-empty too.
            EXPECT_TRUE(operation.onHandle(owner));
            EXPECT_EQ(matrixOf(owner), expected);
            EXPECT_EQ(owner.getBlock(), ownBlock);
        }
        // The samples exercise both sides of every lazy check (a shift always changes).
        EXPECT_GT(changedCases, 0) << operation.name;
        if (std::string(operation.name) != "updateClock shift") {
            EXPECT_GT(unchangedCases, 0) << operation.name;
        }
    }
}

TEST(DbmRef, OpenForwardMakesEveryBoundStrictWithoutClosing)
{
    DbmRef zone = makeZone(2, {atMost(1, 5)}); // 0 <= x <= 5
    DbmRef other = zone;
    zone.openForward();
    EXPECT_NE(zone.getBlock(), other.getBlock());
    // For 0 <= x <= 5 the expected matrix has lt(0) at (0, 1), that is x > 0, and lt(6) at (1, 0),
    // that is x < 6; the diagonal stays le(0). Since other still shares the block, the change
    // copied it.
    const std::vector<RawBound> expected = {le(0), lt(0), lt(6), le(0)};
    EXPECT_EQ(matrixOf(zone), expected);

    DbmRef open = zone;
    open.openForward(); // already strict everywhere: nothing to copy
    EXPECT_EQ(open.getBlock(), zone.getBlock());
}

TEST(DbmRef, InterningSharesEqualBlocks)
{
    ZoneInternTable& table = ZoneInternTable::processTable();
    // The table is process-wide, so the checks compare with its size at the start rather than with
    // zero.
    const uint64_t before = table.size();
    DbmRef a = makeZone(3, {atMost(1, 9), {2, 1, lt(3)}});
    DbmRef b = makeZone(3, {{2, 1, lt(3)}, atMost(1, 9)});
    // The same constraints in two orders give equal matrices in distinct blocks.
    ASSERT_NE(a.getBlock(), b.getBlock());
    a.intern();
    b.intern();
    // After interning, both handles hold one block, and the table gained exactly one entry for the
    // two equal matrices.
    EXPECT_EQ(a.getBlock(), b.getBlock());
    EXPECT_EQ(countOf(a), 2);
    EXPECT_TRUE(a.getBlock()->isInterned());
    EXPECT_EQ(table.size(), before + 1);
    a.intern(); // already interned
    EXPECT_EQ(countOf(a), 2);

    // Changing one holder copies; the interned block stays for the other.
    EXPECT_TRUE(b.constrain(2, 0, le(2)));
    EXPECT_NE(a.getBlock(), b.getBlock());
    EXPECT_FALSE(b.getBlock()->isInterned());
    EXPECT_TRUE(a.getBlock()->isInterned());
    EXPECT_EQ(countOf(a), 1);

    // A sole interned block leaves the table before it changes, and when it goes.
    DbmRef c = a;
    // The extra reference is dropped at once, so a is again the sole holder of its interned block.
    c.release();
    // Changing a sole interned block in place first removes it from the table, so the size is back
    // to the start.
    EXPECT_TRUE(a.constrain(2, 0, le(1)));
    EXPECT_FALSE(a.getBlock()->isInterned());
    EXPECT_EQ(table.size(), before);
    a.intern();
    EXPECT_EQ(table.size(), before + 1);
    // Releasing the last reference to an interned block removes its entry as well.
    a.release();
    EXPECT_EQ(table.size(), before);
}

namespace {

struct RelationCase {
    const char* name;
    DbmRef left;
    DbmRef right;
    // Expected relation code of left against right.
    relation_t expected;
};

} // namespace

TEST(DbmRef, RelationCodes)
{
    const DbmRef zone3 = makeZone(3, {atMost(1, 4)});
    const DbmRef smaller3 = makeZone(3, {atMost(1, 2)});
    const DbmRef equal3 = makeZone(3, {atMost(1, 4)});
    const DbmRef other3 = makeZone(3, {atMost(2, 2)});
    const DbmRef zone4 = makeZone(4, {});
    const DbmRef empty3 = DbmRef::emptyZone(3);
    const DbmRef unit = DbmRef::unitZone();
    // Empty zones count as subsets of a zone of their own dimension and as Different from zones of
    // another dimension; a default handle is the empty zone of dimension 1, below the unit zone.
    const RelationCase cases[] = {
        {"same handle", zone3, zone3, Equal},
        {"equal blocks", zone3, equal3, Equal},
        {"superset", zone3, smaller3, Superset},
        {"subset", smaller3, zone3, Subset},
        {"different", zone3, other3, Different},
        {"empty in zone", empty3, zone3, Subset},
        {"zone over empty", zone3, empty3, Superset},
        {"empty against other dimension", empty3, zone4, Different},
        {"zones of two dimensions", zone3, zone4, Different},
        {"two empties of one dimension", empty3, DbmRef::emptyZone(3), Equal},
        {"two empties of two dimensions", empty3, DbmRef::emptyZone(4), Different},
        {"unit zones", unit, DbmRef::unitZone(), Equal},
        {"unit zone over empty", unit, DbmRef(), Superset},
    };
    for (const RelationCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.left.relation(c.right), c.expected);
        // isSubsetOf is checked through the Subset bit, so the Equal cases require that Equal
        // holds that bit.
        EXPECT_EQ(c.left.isSubsetOf(c.right), (c.expected & Subset) != 0);
        EXPECT_EQ(c.left.equals(c.right), c.expected == Equal);
    }
    EXPECT_EQ(zone3.relationToMatrix(smaller3.matrix(), 3), Superset);
    // The matrix forms take the other's dimension; 4 against this zone of three clocks gives
    // Different.
    EXPECT_EQ(zone3.relationToMatrix(smaller3.matrix(), 4), Different);
    EXPECT_EQ(empty3.relationToMatrix(zone3.matrix(), 3), Subset);
    EXPECT_TRUE(smaller3.isStrictSubsetOfMatrix(zone3.matrix()));
    EXPECT_FALSE(equal3.isStrictSubsetOfMatrix(zone3.matrix()));
    // An empty zone counts as a strict subset of a non-empty matrix but not as a strict superset
    // of one.
    EXPECT_TRUE(empty3.isStrictSubsetOfMatrix(zone3.matrix()));
    EXPECT_TRUE(zone3.isStrictSupersetOfMatrix(smaller3.matrix()));
    EXPECT_FALSE(empty3.isStrictSupersetOfMatrix(zone3.matrix()));
    EXPECT_TRUE(zone3.equalsMatrix(equal3.matrix()));
    EXPECT_FALSE(empty3.equalsMatrix(zone3.matrix()));
}

TEST(DbmRef, IntersectionsShareOrReplaceOrEmpty)
{
    // narrow is x <= 3; wide starts as the zone where only clocks >= 0 hold.
    const DbmRef narrow = makeZone(3, {atMost(1, 3)});
    // A shared receiver that strictly includes the other takes the other's block.
    DbmRef wide = makeZone(3, {});
    DbmRef wideCopy = wide;
    EXPECT_TRUE(wide.intersectWith(narrow));
    EXPECT_EQ(wide.getBlock(), narrow.getBlock());
    // wide gave up its old block, leaving its former copy as the sole holder.
    EXPECT_EQ(countOf(wideCopy), 1);

    // A receiver inside the other is left alone.
    DbmRef inside = narrow;
    EXPECT_TRUE(inside.intersectWith(wideCopy));
    EXPECT_EQ(inside.getBlock(), narrow.getBlock());

    // Disjoint zones: the shared block only loses a reference.
    DbmRef late = makeZone(3, {atLeast(1, 5)});
    DbmRef lateCopy = late;
    // x >= 5 and x <= 3 do not meet.
    EXPECT_FALSE(late.intersectWithMatrix(narrow.matrix()));
    EXPECT_EQ(late.handleWord(), 7u);
    EXPECT_EQ(countOf(lateCopy), 1);

    // Overlapping zones: a new block with the intersection.
    DbmRef upper = makeZone(3, {atMost(2, 4)});
    DbmRef upperCopy = upper;
    EXPECT_TRUE(upper.intersectWith(narrow));
    // The new block holds both bounds, x <= 3 from narrow and y <= 4 from upper, while the copy
    // keeps x unbounded.
    EXPECT_EQ(upper.matrix()[1 * 3], le(3));
    EXPECT_EQ(upper.matrix()[2 * 3], le(4));
    EXPECT_EQ(upperCopy.matrix()[1 * 3], rawInfinity);

    // intersectWithMatrix replaces a strictly larger shared zone by a copy of the matrix.
    DbmRef big = makeZone(3, {});
    DbmRef bigCopy = big;
    EXPECT_TRUE(big.intersectWithMatrix(narrow.matrix()));
    // The matrix form has no block to share, so big gets a new block with narrow's contents.
    EXPECT_NE(big.getBlock(), narrow.getBlock());
    EXPECT_TRUE(big.equals(narrow));

    // intersectOrReplace only reports the replacement.
    DbmRef shared = makeZone(3, {});
    DbmRef sharedCopy = shared;
    EXPECT_TRUE(shared.intersectOrReplace(narrow.matrix()));
    // It returns true, yet shared still holds the block of sharedCopy.
    EXPECT_EQ(shared.getBlock(), sharedCopy.getBlock());

    // An empty operand empties the receiver; an empty receiver stays empty.
    DbmRef gone = narrow;
    EXPECT_FALSE(gone.intersectWith(DbmRef::emptyZone(3)));
    EXPECT_TRUE(gone.isEmpty());
    // Once empty, a later intersection still answers false and the handle stays empty.
    EXPECT_FALSE(gone.intersectWith(narrow));
    EXPECT_TRUE(gone.isEmpty());

    // intersects only tests for a common point; narrow is const, so neither zone changes.
    EXPECT_TRUE(narrow.intersects(wideCopy));
    EXPECT_FALSE(narrow.intersects(lateCopy));
    EXPECT_FALSE(narrow.intersects(DbmRef::emptyZone(3)));
    EXPECT_TRUE(narrow.intersectsMatrix(wideCopy.matrix(), 3));
}

TEST(DbmRef, ConvexHulls)
{
    // one is x == 1 and three is x == 3.
    DbmRef one = makeZone(2, {atMost(1, 1), atLeast(1, 1)});
    const DbmRef three = makeZone(2, {atMost(1, 3), atLeast(1, 3)});
    DbmRef oneCopy = one;
    one.convexHullWithRef(three);
    // The hull is 1 <= x <= 3: entry (0, 1) le(-1) is x >= 1 and entry (1, 0) le(3) is x <= 3; the
    // copy keeps x == 1.
    EXPECT_EQ(matrixOf(one), (std::vector<RawBound>{le(0), le(-1), le(3), le(0)}));
    EXPECT_EQ(matrixOf(oneCopy), (std::vector<RawBound>{le(0), le(-1), le(1), le(0)}));

    // A shared zone that already holds the matrix copies nothing.
    DbmRef wide = one;
    wide.convexHullWith(three.matrix());
    // one now holds the hull, which contains three, so wide keeps sharing its block.
    EXPECT_EQ(wide.getBlock(), one.getBlock());

    DbmRef empty = DbmRef::emptyZone(2);
    empty.convexHullWithRef(three);
    // The hull of an empty zone with a handle is that handle's zone, and its block is shared.
    EXPECT_EQ(empty.getBlock(), three.getBlock());
    DbmRef emptyToo = DbmRef::emptyZone(2);
    emptyToo.convexHullWith(three.matrix());
    // From a raw matrix the handle copies into a new block with equal contents.
    EXPECT_NE(emptyToo.getBlock(), three.getBlock());
    EXPECT_TRUE(emptyToo.equals(three));
    one.convexHullWithRef(DbmRef::emptyZone(2));
    // A hull with an empty zone leaves one as it was, still x <= 3 at entry (1, 0).
    EXPECT_EQ(one.matrix()[2], le(3));
}

TEST(DbmRef, SetMatrixReusesOrReplacesTheBlock)
{
    const DbmRef source = makeZone(3, {atMost(1, 4)});
    DbmRef sole = makeZone(3, {});
    const DbmBlock* block = sole.getBlock();
    sole.setMatrix(source.matrix(), 3);
    EXPECT_EQ(sole.getBlock(), block); // overwritten in place
    EXPECT_TRUE(sole.equals(source));

    DbmRef shared = makeZone(3, {});
    DbmRef sharedCopy = shared;
    shared.setMatrix(source.matrix(), 3);
    // The shared holder gets a new block and the copy keeps the zone where only clocks >= 0 hold.
    EXPECT_NE(shared.getBlock(), sharedCopy.getBlock());
    EXPECT_TRUE(sharedCopy.equals(makeZone(3, {})));

    DbmRef same = source;
    same.setMatrix(source.matrix(), 3);
    // Setting the matrix a shared block already holds keeps the block.
    EXPECT_EQ(same.getBlock(), source.getBlock());

    DbmRef resized = makeZone(2, {});
    resized.setMatrix(source.matrix(), 3);
    // setMatrix takes the given dimension, here growing the handle from 2 to 3 clocks.
    EXPECT_EQ(resized.dimension(), 3u);

    RawBound out[9];
    DbmRef::emptyZone(3).copyMatrixTo(out, 3);
    // An empty zone writes -1 as its first entry, a diagonal below le(0), which marks the matrix
    // as empty.
    EXPECT_EQ(out[0], -1);
    source.copyMatrixTo(out, 3);
    EXPECT_TRUE(source.equalsMatrix(out));
}

TEST(DbmRef, FromLowerBounds)
{
    // Bound 2 on x becomes the strict x > 2, while noBoundMarker leaves y with only y >= 0; rows
    // other than 0 hold just the diagonal.
    const int32_t bounds[] = {0, 2, noBoundMarker};
    DbmRef zone;
    zone.fromLowerBounds(bounds, 3);
    const std::vector<RawBound> expected = {le(0),       lt(-2),      le(0),       //
                                            rawInfinity, le(0),       rawInfinity, //
                                            rawInfinity, rawInfinity, le(0)};
    EXPECT_EQ(matrixOf(zone), expected);
    EXPECT_TRUE(isValidDbm(zone.matrix(), 3));
    // The result is a block held by this handle alone.
    EXPECT_EQ(countOf(zone), 1);
}

TEST(DbmRef, PredicatesOnBoundsAndPoints)
{
    const DbmRef fixed = makeZone(3, {atMost(1, 3), atLeast(1, 3), atMost(2, 8)});
    const DbmRef open = makeZone(3, {above(1, 1), below(1, 2), atMost(2, 8)});
    // fixed pins x to 3; open bounds x only strictly, so no clock is fixed. The empty zone answers
    // false to both predicates.
    EXPECT_FALSE(fixed.hasNoFixedClock());
    EXPECT_TRUE(open.hasNoFixedClock());
    EXPECT_FALSE(DbmRef::emptyZone(3).hasNoFixedClock());
    EXPECT_FALSE(fixed.hasNoPositiveLowerBound());
    EXPECT_TRUE(makeZone(3, {atMost(1, 3)}).hasNoPositiveLowerBound());
    EXPECT_FALSE(DbmRef::emptyZone(3).hasNoPositiveLowerBound());

    // Reach of clock 2: max over clocks with an upper bound of upper(i) - bound(i - y).
    EXPECT_EQ(fixed.upperReach(2), 8);
    // Without upper bounds the reach is 1073741823, and an empty zone gives its negation; the unit
    // zone answers like the unbounded case.
    EXPECT_EQ(makeZone(3, {}).upperReach(1), 1073741823);
    EXPECT_EQ(DbmRef::emptyZone(3).upperReach(1), -1073741823);
    EXPECT_EQ(DbmRef::unitZone().upperReach(0), 1073741823);

    // y can reach 8 in fixed, so y <= 7 can be exceeded and y <= 8 cannot.
    EXPECT_TRUE(fixed.allowsBeyond(2, 0, le(7)));
    EXPECT_FALSE(fixed.allowsBeyond(2, 0, le(8)));
    EXPECT_TRUE(open.containsPoint(std::vector<double>{0, 1.5, 8}));
    EXPECT_FALSE(open.containsPoint(std::vector<double>{0, 2, 8}));
    // A point whose length differs from the dimension is not contained.
    EXPECT_FALSE(open.containsPoint(std::vector<double>{0, 1.5}));
    EXPECT_TRUE(fixed.containsIntPoint(std::vector<int32_t>{0, 3, 0}));
    EXPECT_FALSE(fixed.containsIntPoint(std::vector<int32_t>{0, 4, 0}));
    EXPECT_FALSE(DbmRef::emptyZone(3).containsIntPoint(std::vector<int32_t>{0, 3, 0}));
}

namespace {

struct DelayCase {
    const char* name;
    DbmRef zone;
    std::vector<double> point;
    // Expected return value of the delay query.
    bool answer;
    // Expected delay, compared exactly.
    double delay;
    // Expected bound reported beside the delay.
    double bound;
    // Expected strictness of that bound.
    bool strict;
};

} // namespace

TEST(DbmRef, MinDelayToEnter)
{
    // From {0, 1}, x >= 3 needs a delay of 2; the strict case expects base::nudgeUp(2, 2e-6) with
    // bound 2 and strict set. With x >= 1 and y >= 4 from the origin, the later bound sets the
    // delay to 4.
    const DelayCase cases[] = {
        {"inside", makeZone(2, {atMost(1, 5)}), {0, 2}, true, 0, 0, false},
        {"strict lower bound", makeZone(2, {above(1, 3)}), {0, 1}, true, base::nudgeUp(2, 2e-6), 2, true},
        {"non-strict lower bound", makeZone(2, {atLeast(1, 3)}), {0, 1}, true, 2, 2, false},
        {"the last lower bound reached", makeZone(3, {atLeast(1, 1), atLeast(2, 4)}), {0, 0, 0}, true, 4, 4, false},
        {"zone below the point", makeZone(2, {atMost(1, 1)}), {0, 2}, false, infinity, 0, false},
        {"empty", DbmRef::emptyZone(2), {0, 1}, false, infinity, infinity, true},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Outputs start at values no case expects, and strict starts opposite to the expected
        // flag, so each write is seen.
        double delay = -1;
        double bound = -1;
        bool strict = !c.strict;
        EXPECT_EQ(c.zone.minDelayToEnter(c.point.data(), c.zone.dimension(), delay, &bound, &strict), c.answer);
        EXPECT_EQ(delay, c.delay);
        // bound and strict are compared only when the answer is true or the zone is empty; for a
        // point past the zone they are left unchecked.
        if (c.answer || c.zone.isEmpty()) {
            EXPECT_EQ(bound, c.bound);
            EXPECT_EQ(strict, c.strict);
        }
    }

    // A stopped clock never reaches its lower bound.
    const DbmRef zone = makeZone(3, {atLeast(1, 3)});
    const double point[] = {0, 1, 0};
    const uint32_t stoppedX[] = {0b010};
    double delay = 0;
    // With x stopped, delay does not raise x, so x >= 3 cannot be reached from 1; without the stop
    // mask the same call gives 2.
    EXPECT_FALSE(zone.minDelayToEnter(point, 3, delay, nullptr, nullptr, stoppedX));
    EXPECT_EQ(delay, infinity);
    EXPECT_TRUE(zone.minDelayToEnter(point, 3, delay));
    EXPECT_EQ(delay, 2);
}

TEST(DbmRef, MaxDelayToLeave)
{
    // From x = 2, x < 5 allows up to 3, with base::nudgeDown(3, 2e-6) for the strict bound; with x
    // <= 5 and y <= 9 from {1, 7}, y reaches 9 after 2, before x reaches 5. With no upper bound
    // the answer is an infinite, strict bound.
    const DelayCase cases[] = {
        {"strict upper bound", makeZone(2, {below(1, 5)}), {0, 2}, true, base::nudgeDown(3, 2e-6), 3, true},
        {"non-strict upper bound", makeZone(2, {atMost(1, 5)}), {0, 2}, true, 3, 3, false},
        {"the tighter clock", makeZone(3, {atMost(1, 5), atMost(2, 9)}), {0, 1, 7}, true, 2, 2, false},
        {"already beyond", makeZone(2, {below(1, 5)}), {0, 6}, false, 0, 0, false},
        {"no upper bound", makeZone(2, {atLeast(1, 1)}), {0, 2}, true, infinity, infinity, true},
        {"empty", DbmRef::emptyZone(2), {0, 2}, false, infinity, infinity, true},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        double delay = -1;
        double bound = -1;
        bool strict = !c.strict;
        EXPECT_EQ(c.zone.maxDelayToLeave(c.point.data(), c.zone.dimension(), delay, &bound, &strict), c.answer);
        // Here the delay too is compared only in those cases.
        if (c.answer || c.zone.isEmpty()) {
            EXPECT_EQ(delay, c.delay);
            EXPECT_EQ(bound, c.bound);
            EXPECT_EQ(strict, c.strict);
        }
    }
    const uint32_t stoppedX[] = {0b010};
    const double point[] = {0, 2};
    double delay = 0;
    // A stopped x never reaches the bound of x <= 5, so the allowed delay is unbounded.
    EXPECT_TRUE(makeZone(2, {atMost(1, 5)}).maxDelayToLeave(point, 2, delay, nullptr, nullptr, stoppedX));
    EXPECT_EQ(delay, infinity);
}

TEST(DbmRef, MaxDelayBackwards)
{
    // The checks bear out that only differences to point[0] count: x - x_0 is 5, and going back 3
    // brings it to the bound of x >= 2.
    double point[] = {0.1, 5.1};
    double delay = -1;
    EXPECT_TRUE(makeZone(2, {atLeast(1, 2)}).maxDelayBackwards(point, 2, delay, 10));
    EXPECT_DOUBLE_EQ(delay, 3);
    // The point is non-const, and point[0] must come back bit for bit.
    EXPECT_EQ(point[0], 0.1); // restored exactly
    EXPECT_TRUE(makeZone(2, {above(1, 2)}).maxDelayBackwards(point, 2, delay, 10));
    // A strict lower bound keeps the delay just under 3.
    EXPECT_LT(delay, 3);
    EXPECT_GT(delay, 2.9999);
    EXPECT_TRUE(makeZone(2, {atLeast(1, 2)}).maxDelayBackwards(point, 2, delay, 1));
    // The last argument caps the delay, here at 1.
    EXPECT_EQ(delay, 1);
    EXPECT_FALSE(makeZone(2, {atLeast(1, 6)}).maxDelayBackwards(point, 2, delay, 10));
    // x - x_0 is 5, already below x >= 6, so the answer is false with a delay of 0.
    EXPECT_EQ(delay, 0);
    EXPECT_FALSE(DbmRef::emptyZone(2).maxDelayBackwards(point, 2, delay, 10));
    EXPECT_EQ(delay, infinity);
    double reference[] = {0};
    // The unit zone has no clock but the reference, so only the cap of 4 limits the delay.
    EXPECT_TRUE(DbmRef::unitZone().maxDelayBackwards(reference, 1, delay, 4));
    EXPECT_EQ(delay, 4);
}

namespace {

struct ValuationCase {
    const char* name;
    DbmRef zone;
    // Values of the clocks held fixed; the other entries are overwritten.
    std::vector<double> given;
    std::vector<uint8_t> freeFlags; // empty: every clock free
    // Expected point, compared entry by entry for exact equality.
    std::vector<double> expected;
};

} // namespace

TEST(DbmRef, GetValuation)
{
    // Traced: 1 < x < 2 gives 1.5; 1 < x <= 2 gives 2; 0 <= x <= 5 gives 0; y fixed at 3 with x >=
    // y + 1 gives 4; y = 0.5 with 1 < x < 1.5 gives 1.25; x == y + 2 gives x = 2, y = 0. Flag 1
    // marks a clock to choose and 0 a clock held at its given value.
    const ValuationCase cases[] = {
        {"1 < x < 2", makeZone(2, {above(1, 1), below(1, 2)}), {0, 0}, {}, {0, 1.5}},
        {"1 < x <= 2", makeZone(2, {above(1, 1), atMost(1, 2)}), {0, 0}, {}, {0, 2}},
        {"0 <= x <= 5", makeZone(2, {atMost(1, 5)}), {0, 0}, {}, {0, 0}},
        {"x >= 1, y fixed at 3, x - y >= 1", makeZone(3, {atLeast(1, 1), {2, 1, le(-1)}}), {0, 0, 3}, {1, 1, 0},
         {0, 4, 3}},
        {"x - y < 1 given y = 0.5", makeZone(3, {{1, 2, lt(1)}, above(1, 1)}), {0, 0, 0.5}, {1, 1, 0},
         {0, 1.25, 0.5}},
        {"x == y + 2", makeZone(3, {{1, 2, le(2)}, {2, 1, le(-2)}}), {0, 0, 0}, {}, {0, 2, 0}},
    };
    for (const ValuationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClockValuation valuation(c.given.size());
        for (std::size_t k = 0; k < c.given.size(); ++k)
            valuation[k] = c.given[k];
        std::vector<uint8_t> flags = c.freeFlags;
        c.zone.getValuation(valuation, flags.empty() ? nullptr : flags.data());
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(valuation[k], c.expected[k]) << k;
        // After the call every flag from clock 1 on reads 0.
        for (std::size_t k = 1; k < flags.size(); ++k)
            EXPECT_EQ(flags[k], 0) << k;
        // Whatever point is picked must lie in the zone.
        EXPECT_TRUE(c.zone.containsPoint(valuation.values(), c.zone.dimension()));
    }
}

TEST(DbmRef, GetValuationRefusesEmptyZonesAndImpossibleValues)
{
    ClockValuation valuation(3);
    try {
        // An empty zone throws std::out_of_range with the message checked below.
        DbmRef::emptyZone(3).getValuation(valuation);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "No clock valuation for empty DBMs");
    }
    valuation[2] = 7; // y fixed beyond its bound
    // y is held at 7 but the zone has y <= 5, so no valuation exists with that value and the call
    // throws.
    uint8_t flags[] = {1, 1, 0};
    try {
        makeZone(3, {atMost(2, 5)}).getValuation(valuation, flags);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Clock valuation");
    }
}

TEST(DbmRef, ResizeAndRemapClocks)
{
    // x <= 3, y >= 2 over clocks {0, x, y}; keep {0, y} and add a new clock at position 3.
    DbmRef zone = makeZone(3, {atMost(1, 3), atLeast(2, 2)});
    DbmRef other = zone;
    // Bit k marks clock k as present: the old set is {0, 1, 2} and the new set {0, 2, 3}.
    const uint32_t oldBits[] = {0b0111};
    const uint32_t newBits[] = {0b1101};
    uint32_t table[32] = {};
    // table maps each clock bit of the new set to its new index: y moves from 2 to 1 and the added
    // clock 3 gets index 2.
    zone.resize(oldBits, newBits, 1, table);
    EXPECT_EQ(zone.dimension(), 3u);
    EXPECT_EQ(table[2], 1u);
    EXPECT_EQ(table[3], 2u);
    EXPECT_EQ(zone.matrix()[1], le(-2));          // y >= 2 kept
    EXPECT_EQ(zone.matrix()[2], le(0));           // new clock free
    EXPECT_EQ(zone.matrix()[2 * 3], rawInfinity); // new clock unbounded
    EXPECT_EQ(other.dimension(), 3u);
    // Resizing a shared zone copies, so other keeps x <= 3 at entry (1, 0).
    EXPECT_EQ(other.matrix()[3], le(3)); // the other holder keeps the old zone

    const DbmBlock* block = zone.getBlock();
    // Equal old and new sets leave nothing to change, and the block is kept.
    zone.resize(newBits, newBits, 1, table);
    EXPECT_EQ(zone.getBlock(), block);

    DbmRef empty = DbmRef::emptyZone(3);
    uint32_t emptyTable[32] = {};
    // An empty zone keeps the tag for three clocks, since the new set also has three, and the
    // table is still filled.
    empty.resize(oldBits, newBits, 1, emptyTable);
    EXPECT_EQ(empty.handleWord(), 7u);
    EXPECT_EQ(emptyTable[3], 2u);

    const uint32_t onlyReference[] = {0b1};
    zone.resize(newBits, onlyReference, 1, table);
    // Keeping only the reference clock gives the interned unit zone.
    EXPECT_EQ(zone.getBlock(), DbmRef::unitZone().getBlock());
    EXPECT_EQ(table[0], 0u);

    // Entry k names the old clock for new clock k, and -1 a new clock: y goes to index 1, and new
    // clock 2 is free with lower bound 0.
    const int32_t keepYThenNew[] = {0, 2, -1};
    DbmRef remapped = other;
    remapped.remapClocks(keepYThenNew, 3);
    EXPECT_EQ(remapped.matrix()[1], le(-2));
    EXPECT_EQ(remapped.matrix()[2], le(0));
    DbmRef small = other;
    // A size of 1 keeps only the reference clock.
    small.remapClocks(keepYThenNew, 1);
    EXPECT_EQ(small.getBlock(), DbmRef::unitZone().getBlock());
    DbmRef none = DbmRef::emptyZone(3);
    none.remapClocks(keepYThenNew, 5);
    // An empty zone takes the empty tag of the new size, 2 * 5 + 1.
    EXPECT_EQ(none.handleWord(), 11u);
}

// Every block that zone handles take comes back to the free list of its dimension.
TEST(DbmRef, EveryBlockReturnsToItsFreeList)
{
    // 13 clocks, a dimension no other zone in this file uses.
    constexpr uint32_t dim = 13;
    DbmBlockPool& pool = DbmBlockPool::processPool();
    {
        // Stocks the free list with 64 blocks first, so the blocks the handles take below come
        // from the list and its count can be compared before and after.
        std::vector<DbmBlock*> spare;
        for (int k = 0; k < 64; ++k)
            spare.push_back(DbmBlock::allocate(dim));
        for (DbmBlock* block : spare) {
            block->info = dim;
            DbmBlock::deallocate(block);
        }
    }
    const std::size_t freeBefore = pool.freeBlockCount(dim);
    const uint64_t internedBefore = ZoneInternTable::processTable().size();
    {
        DbmRef a = makeZone(dim, {atMost(1, 5), atLeast(2, 1), {3, 4, lt(2)}});
        DbmRef b = a;
        b.delay();
        DbmRef c = a;
        // x >= 9 against x <= 5 empties c, which gives back its reference.
        EXPECT_FALSE(c.constrain(0, 1, le(-9))); // x >= 9 against x <= 5
        DbmRef d = makeZone(dim, {atMost(1, 5), atLeast(2, 1), {3, 4, lt(2)}});
        // d and a hold equal matrices, so interning both shares one table entry.
        d.intern();
        a.intern();
        DbmRef e = a;
        e.resetClock(5, 2);
        e.convexHullWithRef(b);
        e.intersectWith(d);
        // Ten copies share e's block; each is then tightened by x_6 <= k with its own k.
        std::vector<DbmRef> copies(10, e);
        for (int32_t k = 0; k < 10; ++k)
            copies[k].constrain(6, 0, le(k));
        d.setAllClocksZero();
        a.release();
        // While the handles live, the list has given out blocks.
        EXPECT_LT(pool.freeBlockCount(dim), freeBefore);
    }
    // After the scope every handle is gone: each block is back on the list and the interned
    // entries have left the table.
    EXPECT_EQ(pool.freeBlockCount(dim), freeBefore);
    EXPECT_EQ(ZoneInternTable::processTable().size(), internedBefore);
}

namespace {

TEST(DbmRef, Issue7_FromLowerBoundsTreatsNegativeBoundsAsNoBound)
{
    // A negative bound of -3 counts as no bound and gives x >= 0 as le(0), while bound 1 gives the
    // strict y > 1 as lt(-1).
    const int32_t bounds[] = {0, -3, 1};
    DbmRef zone;
    zone.fromLowerBounds(bounds, 3);
    EXPECT_TRUE(isValidDbm(zone.matrix(), 3));
    EXPECT_EQ(zone.matrix()[1], le(0));
    EXPECT_EQ(zone.matrix()[2], lt(-1));
}

} // namespace
