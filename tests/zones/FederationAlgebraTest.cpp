// Exact cases of the set algebra of federations, with the zone order they leave.

#include "FederationOracle.h"

#include "zones/Federation.h"

#include <gtest/gtest.h>

namespace {

using dbm::DbmListNode;
using dbm::DbmRef;
using dbm::fed_t;
using oracle::Matrix;

Matrix range(int32_t lo, int32_t hi) { return oracle::zone(2, {{1, 0, hi, false}, {0, 1, -lo, false}}); }
// lo <= x <= hi with the strictness of each end chosen.
Matrix interval(int32_t lo, bool loStrict, int32_t hi, bool hiStrict) {
    return oracle::zone(2, {{1, 0, hi, hiStrict}, {0, 1, -lo, loStrict}});
}
DbmRef handle(const Matrix& m, uint32_t dim) {
    DbmRef zone;
    zone.setMatrix(m.data(), dim);
    return zone;
}

TEST(FederationAlgebra, OperationsWithItself) {
    const fed_t start = oracle::federationOf(2, {range(0, 1), range(3, 4)});
    fed_t f = start;
    f.unionWith(f);
    f.intersectWith(f);
    EXPECT_TRUE(f.sharesBodyWith(start));
    f.subtract(f);
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.dimension(), 2u);
    EXPECT_EQ(start.size(), 2u);
    EXPECT_TRUE(start.isSubsetOf(start));
    EXPECT_EQ(start.exactRelation(start), dbm::Equal);
}

TEST(FederationAlgebra, UnionIntoAndFromEmptyFederations) {
    const fed_t g = oracle::federationOf(3, {oracle::zone(3, {{1, 0, 2, false}})});
    fed_t f(2);
    f.unionWith(g);
    EXPECT_TRUE(f.sharesBodyWith(g));
    EXPECT_EQ(f.dimension(), 3u);
    fed_t h = g;
    h.unionWith(fed_t(3));
    EXPECT_TRUE(h.sharesBodyWith(g));
}

TEST(FederationAlgebra, UnionOrderAndDroppedZones) {
    // Accepted zones of G come first, in reverse of G's order; zones of F that a new
    // zone holds (or equals) go.
    fed_t f = oracle::federationOf(2, {range(0, 1), range(4, 5), range(8, 9)});
    const fed_t g = oracle::federationOf(2, {range(12, 13), range(4, 5), range(8, 8), range(3, 6)});
    f.unionWith(g);
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(3, 6), range(12, 13), range(0, 1), range(8, 9)}));
    EXPECT_TRUE(oracle::wellFormed(f, 2));
}

TEST(FederationAlgebra, UnionWithAnEqualZoneKeepsTheNewHandle) {
    fed_t f = oracle::federationOf(2, {range(0, 1), range(4, 5)});
    const DbmRef same = handle(range(4, 5), 2);
    f.unionWithDbm(same);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f.head()->zone.handleWord(), same.handleWord());
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(4, 5), range(0, 1)}));

    // A zone that a zone of F strictly holds is not added, but zones of F inside it
    // still go.
    fed_t g = oracle::federationOf(2, {range(0, 9), range(2, 2), range(11, 12)});
    g.unionWithDbm(handle(range(1, 3), 2));
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{range(0, 9), range(11, 12)}));

    fed_t h(2);
    h.unionWithDbm(DbmRef::emptyZone(5));
    EXPECT_TRUE(h.isEmpty());
    EXPECT_EQ(h.dimension(), 5u);
    fed_t k(2);
    k.unionWithMatrix(range(1, 2).data());
    EXPECT_EQ(oracle::zonesOf(k), (std::vector<Matrix>{range(1, 2)}));
}

TEST(FederationAlgebra, PrepareAddition) {
    fed_t f = oracle::federationOf(2, {range(1, 2), range(0, 9), range(3, 3), range(20, 21)});
    EXPECT_FALSE(f.prepareAddition(range(1, 3).data(), 2)); // [0, 9] holds it
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(0, 9), range(20, 21)}));
    EXPECT_TRUE(f.prepareAddition(range(15, 25).data(), 2));
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(0, 9)}));
}

TEST(FederationAlgebra, Intersection) {
    fed_t f = oracle::federationOf(2, {range(0, 1)});
    f.intersectWith(fed_t(2));
    EXPECT_TRUE(f.isEmpty());
    fed_t e(2);
    e.intersectWith(oracle::federationOf(2, {range(0, 1)}));
    EXPECT_TRUE(e.isEmpty());

    // The intersections with the later zones of G come first, then those with G's
    // first zone.
    fed_t g = oracle::federationOf(2, {range(0, 5), range(7, 9)});
    g.intersectWith(oracle::federationOf(2, {range(1, 2), range(8, 8)}));
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{range(8, 8), range(1, 2)}));

    // Pieces that touch are merged.
    fed_t h = oracle::federationOf(2, {range(0, 5)});
    h.intersectWith(oracle::federationOf(2, {range(1, 2), interval(2, true, 3, false)}));
    EXPECT_EQ(oracle::zonesOf(h), (std::vector<Matrix>{range(1, 3)}));
}

TEST(FederationAlgebra, SubtractionSplitsInTheOrderOfItsCuts) {
    fed_t f = oracle::federationOf(2, {range(0, 5)});
    f.subtractDbm(handle(range(2, 3), 2));
    // The last piece made comes first: x > 3, then x < 2.
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{interval(3, true, 5, false), interval(0, false, 2, true)}));

    // Zones that do not meet the subtracted zone go to the front, in reverse order.
    fed_t g = oracle::federationOf(2, {range(10, 11), range(0, 5), range(12, 13)});
    g.subtractMatrix(range(2, 3).data());
    // Pieces join behind the shorter accumulated list.
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{range(12, 13), range(10, 11), interval(3, true, 5, false),
                                                       interval(0, false, 2, true)}));
}

TEST(FederationAlgebra, SubtractionCutsFirstWhereTheZoneHasNoBound) {
    // Z: x <= 5 and y free; S: x <= 3 and y <= 2. The cut on y, where Z has no bound,
    // is taken first although the cut on x comes first in the list.
    const Matrix z = oracle::zone(3, {{1, 0, 5, false}});
    const Matrix s = oracle::zone(3, {{1, 0, 3, false}, {2, 0, 2, false}});
    const fed_t pieces = dbm::matrixMinusMatrix(z.data(), s.data(), 3);
    EXPECT_EQ(oracle::zonesOf(pieces),
              (std::vector<Matrix>{oracle::zone(3, {{1, 0, 5, false}, {0, 1, -3, true}, {2, 0, 2, false}}),
                                   oracle::zone(3, {{1, 0, 5, false}, {0, 2, -2, true}})}));
}

TEST(FederationAlgebra, SubtractingEverything) {
    fed_t f = oracle::federationOf(2, {range(0, 5), range(7, 8)});
    f.subtractDbm(handle(oracle::unconstrained(2), 2));
    EXPECT_TRUE(f.isEmpty());

    fed_t one = oracle::federationOf(1, {Matrix{dbm::rawLessEqualZero}});
    one.subtractDbm(DbmRef::unitZone());
    EXPECT_TRUE(one.isEmpty());
    EXPECT_EQ(one.dimension(), 1u);
    const Matrix unit{dbm::rawLessEqualZero};
    EXPECT_TRUE(dbm::matrixMinusMatrix(unit.data(), unit.data(), 1).isEmpty());

    fed_t g = oracle::federationOf(2, {range(0, 5)});
    g.subtract(oracle::federationOf(2, {range(0, 2), interval(2, true, 6, false)}));
    EXPECT_TRUE(g.isEmpty());
}

TEST(FederationAlgebra, SubtractionHelpers) {
    const DbmRef z = handle(range(0, 5), 2);
    const fed_t disjoint = dbm::minusMatrix(z, range(7, 8).data());
    ASSERT_EQ(disjoint.size(), 1u);
    EXPECT_EQ(disjoint.head()->zone.handleWord(), z.handleWord()); // shared, not copied
    EXPECT_TRUE(dbm::minusDbm(z, DbmRef::emptyZone(2)).head()->zone.equals(z));
    const fed_t none = dbm::minusDbm(DbmRef::emptyZone(2), z);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.dimension(), 2u);
    EXPECT_TRUE(dbm::minusMatrix(z, oracle::unconstrained(2).data()).isEmpty());
    EXPECT_EQ(dbm::minusDbm(z, handle(range(2, 3), 2)).size(), 2u);
}

TEST(FederationAlgebra, ExactInclusion) {
    const fed_t empty(2);
    const fed_t a = oracle::federationOf(2, {range(0, 3)});
    EXPECT_TRUE(empty.isSubsetOf(fed_t(2)));
    EXPECT_FALSE(a.isSubsetOf(empty));
    // Inside the union of two zones, in neither alone.
    const fed_t cover = oracle::federationOf(2, {range(0, 2), range(1, 3)});
    EXPECT_TRUE(a.isSubsetOf(cover));
    EXPECT_TRUE(oracle::federationOf(2, {range(0, 1), range(2, 3)}).isSubsetOf(cover));
    EXPECT_FALSE(cover.isSubsetOf(oracle::federationOf(2, {range(0, 1), range(2, 3)})));
    EXPECT_EQ(a.relation(cover), dbm::Superset); // zone by zone: a lies in neither zone
    EXPECT_EQ(cover.relation(a), dbm::Subset);
    EXPECT_EQ(a.exactRelation(cover), dbm::Equal);
    EXPECT_EQ(a.exactRelation(fed_t(3)), dbm::Different);

    EXPECT_TRUE(dbm::isSubsetOfFed(handle(range(0, 3), 2), cover));
    EXPECT_FALSE(dbm::isSubsetOfFed(handle(range(0, 3), 2), oracle::federationOf(2, {range(0, 1), range(2, 3)})));
    EXPECT_TRUE(dbm::isSubsetOfFed(DbmRef::emptyZone(2), empty));
    EXPECT_FALSE(dbm::isSubsetOfFed(handle(range(0, 3), 2), empty));
}

// The relation of an empty federation to a zone is Subset: it lies inside the zone,
// and the zone does not lie inside it.
TEST(FederationAlgebra, EmptyFederationIsASubsetOfAnyZone) {
    const fed_t empty(2);
    const Matrix m = range(1, 2);
    EXPECT_EQ(empty.relationToMatrix(m.data(), 2), dbm::Subset);
    EXPECT_EQ(empty.exactRelationWithDbm(handle(m, 2)), dbm::Subset);
    EXPECT_EQ(empty.relationWithDbm(handle(m, 2)), dbm::Subset);
    EXPECT_EQ(empty.relationToMatrix(m.data(), 3), dbm::Different);
    EXPECT_FALSE(dbm::isMatrixInside(m.data(), 2, empty));

    EXPECT_EQ(empty.exactRelationWithDbm(DbmRef::emptyZone(2)), dbm::Equal);
    const fed_t a = oracle::federationOf(2, {range(0, 1), range(1, 3)});
    EXPECT_EQ(a.exactRelationWithDbm(DbmRef::emptyZone(2)), dbm::Superset);
    EXPECT_EQ(a.exactRelationWithDbm(handle(range(0, 3), 2)), dbm::Equal);
    EXPECT_EQ(a.relationToMatrix(range(0, 3).data(), 2), dbm::Equal);
    EXPECT_EQ(a.relationToMatrix(range(0, 2).data(), 2), dbm::Superset);
    EXPECT_EQ(a.exactRelationWithDbm(handle(oracle::unconstrained(3), 3)), dbm::Different);
}

TEST(FederationAlgebra, RemoveRedundantZones) {
    fed_t f = oracle::federationOf(2, {range(0, 2), range(1, 3), range(0, 3)});
    f.removeRedundantZones();
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(0, 3)}));

    // A zone covered by two others goes; the others keep their order.
    fed_t g = oracle::federationOf(2, {range(7, 8), range(1, 3), range(0, 2), range(2, 4)});
    g.removeRedundantZones();
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{range(7, 8), range(0, 2), range(2, 4)}));
}

TEST(FederationAlgebra, MembershipOfHandlesAndMatrices) {
    fed_t f = oracle::federationOf(2, {range(0, 1), range(3, 4)});
    const DbmRef second = f.head()->next->zone;
    EXPECT_TRUE(f.holdsHandle(second));
    EXPECT_FALSE(f.holdsHandle(handle(range(3, 4), 2)));
    EXPECT_TRUE(f.containsDbm(handle(range(3, 4), 2)));
    EXPECT_FALSE(f.containsDbm(handle(range(3, 5), 2)));
    EXPECT_TRUE(f.containsDbm(DbmRef::emptyZone(2)));
    EXPECT_FALSE(f.containsDbm(DbmRef::emptyZone(3)));
    EXPECT_TRUE(f.containsMatrix(range(0, 1).data(), 2));
    EXPECT_FALSE(f.containsMatrix(range(0, 1).data(), 3));
    EXPECT_FALSE(f.noZoneInside(range(0, 2).data(), 2));
    EXPECT_TRUE(f.noZoneInside(range(2, 3).data(), 2));

    const dbm::RawBound* matrices[2];
    f.matrixPointers(matrices);
    EXPECT_EQ(matrices[1], second.matrix());

    EXPECT_FALSE(f.removeHandle(handle(range(0, 1), 2)));
    EXPECT_TRUE(f.removeHandle(second));
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(0, 1)}));
    EXPECT_FALSE(f.hasEmptyHandle());
}

TEST(FederationAlgebra, TakeAndSetNodes) {
    fed_t f = oracle::federationOf(2, {range(0, 1), range(3, 4), range(6, 7)});
    const fed_t witness = f;
    DbmListNode* nodes[3];
    ASSERT_EQ(f.takeNodes(nodes), 3u);
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(witness.size(), 3u);
    // The body was shared: the nodes handed out are a reversed copy.
    DbmListNode* reordered[3] = {nodes[2], nodes[0], nodes[1]};
    fed_t g = oracle::federationOf(2, {range(9, 9)});
    g.setNodes(reordered, 3);
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{range(0, 1), range(6, 7), range(3, 4)}));
    EXPECT_TRUE(oracle::wellFormed(g, 2));
}

TEST(FederationAlgebra, EmptyHandlesInTheList) {
    // Only takeNodes/setNodes can put an empty handle in a list; the repair drops it.
    fed_t f = oracle::federationOf(2, {range(0, 1), range(3, 4)});
    DbmListNode* nodes[3];
    f.takeNodes(nodes);
    nodes[2] = DbmListNode::create(nullptr, DbmRef::emptyZone(2));
    f.setNodes(nodes, 3);
    EXPECT_TRUE(f.hasEmptyHandle());
    fed_t g = oracle::federationOf(2, {range(0, 9)});
    fed_t h = f;
    h.removeIncludedIn(g); // the empty handle of g's dimension goes too
    EXPECT_TRUE(h.isEmpty());
    f.removeEmptyHandles();
    EXPECT_FALSE(f.hasEmptyHandle());
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(0, 1), range(3, 4)}));
}

TEST(FederationAlgebra, RemoveIncludedIn) {
    fed_t f = oracle::federationOf(2, {range(0, 1), range(3, 4), range(6, 7)});
    f.removeIncludedIn(oracle::federationOf(2, {range(5, 9), range(0, 1)}));
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(3, 4)}));
    fed_t g = f;
    g.removeIncludedIn(g);
    EXPECT_TRUE(g.isEmpty());
    f.removeIncludedIn(fed_t(2));
    EXPECT_EQ(f.size(), 1u);
}

TEST(FederationAlgebra, BoundedAndUnboundedParts) {
    const Matrix up = oracle::zone(2, {{0, 1, -3, false}});
    const fed_t g = oracle::federationOf(2, {range(0, 1), up, range(4, 5)});
    EXPECT_EQ(oracle::zonesOf(fed_t::boundedPart(g)), (std::vector<Matrix>{range(4, 5), range(0, 1)}));
    EXPECT_EQ(oracle::zonesOf(fed_t::unboundedPart(g)), (std::vector<Matrix>{up}));
    EXPECT_EQ(fed_t::unboundedPart(fed_t(4)).dimension(), 4u);
}

TEST(FederationAlgebra, AbsorbMergesTheNewZones) {
    fed_t f = oracle::federationOf(2, {range(0, 1), range(5, 6)});
    fed_t g = oracle::federationOf(2, {interval(1, true, 2, false), range(9, 9)});
    f.absorb(g);
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(5, 6), range(0, 2), range(9, 9)}));
}

TEST(FederationAlgebra, MoveZonesPruned) {
    fed_t f = oracle::federationOf(2, {range(0, 1), range(3, 9), range(20, 21)});
    fed_t g = oracle::federationOf(2, {range(4, 5), range(0, 2), range(30, 31)});
    f.moveZonesPruned(g);
    // [0, 1] lies in [0, 2]; [4, 5] lies in [3, 9]. Equal lengths: F's zones first.
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(3, 9), range(20, 21), range(0, 2), range(30, 31)}));
    EXPECT_TRUE(g.isEmpty());
}

TEST(FederationAlgebra, IntersectAndMerge) {
    fed_t f = oracle::federationOf(2, {range(0, 2), interval(2, true, 6, false)});
    f.intersectWithDbmAndMerge(handle(range(1, 4), 2));
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(1, 4)}));
    f.intersectWithDbmAndMerge(DbmRef::emptyZone(2));
    EXPECT_TRUE(f.isEmpty());
    fed_t g = oracle::federationOf(2, {range(0, 2), interval(2, true, 6, false)});
    g.intersectWithMatrixAndMerge(range(1, 4).data());
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{range(1, 4)}));
}

// An argument may be a zone of the receiver itself, held by no one else, which the
// operation drops on its way: the result must be that of an equal argument held apart.
TEST(FederationAlgebra, ArgumentTakenFromTheReceiversOwnZones) {
    const auto make = [] { return oracle::federationOf(2, {range(0, 1), range(3, 4), range(0, 9)}); };
    struct Case {
        const char* name;
        // Applies the operation with the zone at position index of f.
        void (*apply)(fed_t& f, const DbmRef& zone);
        std::size_t index;
    };
    const Case cases[] = {
        {"subtractMatrix", [](fed_t& f, const DbmRef& z) { f.subtractMatrix(z.matrix()); }, 0},
        {"subtractMatrix of a later zone", [](fed_t& f, const DbmRef& z) { f.subtractMatrix(z.matrix()); }, 1},
        {"prepareAddition", [](fed_t& f, const DbmRef& z) { EXPECT_FALSE(f.prepareAddition(z.matrix(), 2)); }, 1},
        {"unionWithMatrix", [](fed_t& f, const DbmRef& z) { f.unionWithMatrix(z.matrix()); }, 1},
        {"convexHullWithMatrix", [](fed_t& f, const DbmRef& z) { f.convexHullWithMatrix(z.matrix()); }, 1},
        {"convexHullWithDbm", [](fed_t& f, const DbmRef& z) { f.convexHullWithDbm(z); }, 1},
        {"pastWithout a matrix", [](fed_t& f, const DbmRef& z) { f.pastWithout(z.matrix()); }, 0},
    };
    for (const Case& c : cases) {
        fed_t own = make();
        const dbm::DbmListNode* node = own.head();
        for (std::size_t k = 0; k < c.index; ++k)
            node = node->next;
        c.apply(own, node->zone);

        fed_t apart = make();
        const DbmRef copy = handle(oracle::zonesOf(apart)[c.index], 2);
        c.apply(apart, copy);
        EXPECT_EQ(oracle::zonesOf(own), oracle::zonesOf(apart)) << c.name;
        EXPECT_TRUE(oracle::wellFormed(own, 2)) << c.name;
    }

    // The federation form of the past without bad zones, given the receiver itself.
    fed_t self = make();
    self.pastWithout(self);
    fed_t other = make();
    other.pastWithout(make());
    EXPECT_EQ(oracle::zonesOf(self), oracle::zonesOf(other));
    EXPECT_TRUE(oracle::wellFormed(self, 2));
}

} // namespace
