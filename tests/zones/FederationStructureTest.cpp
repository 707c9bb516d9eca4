// Structure and lifetime of federations: pools, sharing and detaching, the setters,
// the moves of zones and the zone order each of them leaves.

#include "FederationOracle.h"

#include "zones/Dbm.h"
#include "zones/Federation.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using dbm::DbmListNode;
using dbm::DbmRef;
using dbm::fed_t;
using oracle::Matrix;

// One clock x: lo <= x <= hi.
Matrix range(int32_t lo, int32_t hi) { return oracle::zone(2, {{1, 0, hi, false}, {0, 1, -lo, false}}); }

// Five one-clock zones with a gap of one unit between neighbours, so none merges with another and
// the order of zones in a list can be read back exactly.
const Matrix A = range(0, 1), B = range(2, 3), C = range(4, 5), D = range(6, 7), E = range(8, 9);

// Made before main and released after it: the pools must be usable during static
// initialisation and static destruction, whatever the order of the files.
const fed_t staticFederation = oracle::federationOf(2, {range(0, 1), range(3, 4)});

// The static federation was built before main ran; its two zones must still be there, in the order
// given, once the pools have run their start-up.
TEST(FederationStructure, StaticFederationLivesThroughStartUp) {
    EXPECT_EQ(oracle::zonesOf(staticFederation), (std::vector<Matrix>{range(0, 1), range(3, 4)}));
}

// The first 200 takes fill one block at consecutive addresses, and the 201st opens a second block.
// Returned bodies are handed out again last-in first-out, and freeAll drops every block.
TEST(FederationPool, BlocksHoldTwoHundredBodiesHandedOutInAddressOrder) {
    dbm::BodyPool pool;
    std::vector<dbm::FederationBody*> taken;
    for (int k = 0; k < 200; ++k)
        taken.push_back(pool.take());
    // One block still, because 200 bodies fit exactly.
    EXPECT_EQ(pool.blockCount(), 1u);
    for (int k = 1; k < 200; ++k)
        EXPECT_EQ(taken[k], taken[k - 1] + 1);
    dbm::FederationBody* next = pool.take();
    EXPECT_EQ(pool.blockCount(), 2u);
    // inLastBlock tells the fresh body of block two from the first body of block one.
    EXPECT_TRUE(pool.inLastBlock(next));
    EXPECT_FALSE(pool.inLastBlock(taken[0]));
    // 201 bodies are in use: the 200 taken in the loop and the one just taken.
    EXPECT_EQ(pool.inUse(), 201u);

    // Last returned, first reused.
    pool.give(taken[7]);
    pool.give(taken[3]);
    // taken[3] went back last, so it comes out first, and taken[7] follows.
    EXPECT_EQ(pool.take(), taken[3]);
    EXPECT_EQ(pool.take(), taken[7]);
    pool.freeAll();
    // freeAll returns both blocks, leaving a count of zero.
    EXPECT_EQ(pool.blockCount(), 0u);
}

// Node blocks work like body blocks, with 600 nodes per block: the 601st take opens a second
// block.
TEST(FederationPool, NodeBlocksHoldSixHundredNodes) {
    dbm::NodePool pool;
    for (int k = 0; k < 600; ++k)
        pool.take();
    EXPECT_EQ(pool.blockCount(), 1u);
    pool.take();
    EXPECT_EQ(pool.blockCount(), 2u);
    pool.freeAll();
}

TEST(FederationStructure, BodiesAndNodesGoBackToTheProcessPools) {
    // The counts are taken relative to what the process pools already hold, since other tests and
    // the static federation keep bodies and nodes alive.
    const std::size_t bodies = dbm::bodyPool().inUse(), nodes = dbm::nodePool().inUse();
    {
        fed_t f = oracle::federationOf(2, {A, B, C});
        EXPECT_EQ(dbm::bodyPool().inUse(), bodies + 1);
        EXPECT_EQ(dbm::nodePool().inUse(), nodes + 3);
        // A copy shares the body, so neither pool changes.
        fed_t g = f; // shared: nothing taken
        EXPECT_EQ(dbm::bodyPool().inUse(), bodies + 1);
        // Changing the shared copy detaches it: one new body plus a copy of each of the three
        // nodes, so 2 bodies and 6 nodes above the start.
        g.delay(); // detached: a body and three nodes
        EXPECT_EQ(dbm::bodyPool().inUse(), bodies + 2);
        EXPECT_EQ(dbm::nodePool().inUse(), nodes + 6);
    }
    // Leaving the scope releases both federations, and every body and node goes back to the pools.
    EXPECT_EQ(dbm::bodyPool().inUse(), bodies);
    EXPECT_EQ(dbm::nodePool().inUse(), nodes);
}

TEST(FederationStructure, ChangingASharedFederationReversesItsZonesOnly) {
    const fed_t f = oracle::federationOf(2, {A, B, C});
    // g shares f's body until delay forces a detach; the detached copy lists the zones in reverse.
    fed_t g = f;
    EXPECT_TRUE(g.sharesBodyWith(f));
    g.delay();
    EXPECT_FALSE(g.sharesBodyWith(f));
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{A, B, C}));
    // Delay drops the upper bounds. A = [0,1] becomes x >= 0, the unconstrained zone, and it now
    // sits last.
    const std::vector<Matrix> delayed = oracle::zonesOf(g);
    ASSERT_EQ(delayed.size(), 3u);
    // x >= 4, x >= 2, x >= 0: C', B', A'.
    EXPECT_EQ(delayed[0], oracle::zone(2, {{0, 1, -4, false}}));
    EXPECT_EQ(delayed[1], oracle::zone(2, {{0, 1, -2, false}}));
    EXPECT_EQ(delayed[2], oracle::unconstrained(2));

    // An owned body keeps its order.
    fed_t h = oracle::federationOf(2, {A, B, C});
    // h owns its body, so delay works in place and A's image stays first.
    h.delay();
    const std::vector<Matrix> kept = oracle::zonesOf(h);
    EXPECT_EQ(kept[0], oracle::unconstrained(2));
    EXPECT_EQ(kept[2], oracle::zone(2, {{0, 1, -4, false}}));
}

TEST(FederationStructure, CopyListReversesInFrontOfTheTail) {
    const fed_t f = oracle::federationOf(2, {A, B, C});
    const fed_t t = oracle::federationOf(2, {D});
    DbmListNode* tail = DbmListNode::create(nullptr, t.head()->zone);
    // copyList copies each node in front of the tail as it walks, so the copies come out in
    // reverse: C, B, A, then D.
    DbmListNode* list = DbmListNode::copyList(f.head(), tail);
    fed_t result(2);
    // The four raw nodes are handed to an empty federation so the oracle can read them in list
    // order.
    result.setNodes(std::vector<DbmListNode*>{list, list->next, list->next->next, tail}.data(), 4);
    EXPECT_EQ(oracle::zonesOf(result), (std::vector<Matrix>{C, B, A, D}));
    // The copies share the blocks.
    EXPECT_EQ(result.head()->zone.handleWord(), f.head()->next->next->zone.handleWord());
    // An empty source copies nothing and returns the tail itself.
    EXPECT_EQ(DbmListNode::copyList(nullptr, tail), tail);
}

TEST(FederationStructure, AppendListHangsTheSecondBehindTheFirst) {
    fed_t f = oracle::federationOf(2, {A, B});
    fed_t g = oracle::federationOf(2, {C});
    DbmListNode* nodes[3];
    // takeNodes empties f and fills the array in list order, returning the count.
    const uint64_t n = f.takeNodes(nodes);
    ASSERT_EQ(n, 2u);
    DbmListNode* other[1];
    g.takeNodes(other);
    // appendList returns the head of the first list with the second hung behind it. With either
    // list null, it returns the other one.
    DbmListNode* joined = DbmListNode::appendList(nodes[0], other[0]);
    EXPECT_EQ(joined, nodes[0]);
    EXPECT_EQ(DbmListNode::appendList(nullptr, other[0]), other[0]);
    EXPECT_EQ(DbmListNode::appendList(nodes[0], nullptr), nodes[0]);
    DbmListNode* all[3] = {joined, joined->next, joined->next->next};
    // The joined list is given back to f as three nodes, A, B, C. g was already emptied by
    // takeNodes.
    f.setNodes(all, 3);
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{A, B, C}));
    EXPECT_TRUE(g.isEmpty());
}

TEST(FederationStructure, BodyFromOneZone) {
    fed_t g(2);
    g.setMatrix(B.data());
    const DbmRef zone = g.head()->zone;
    // Block reference count before the body is made, so the increase from sharing can be measured.
    const int32_t holders = zone.getBlock()->refCount;
    dbm::FederationBody* body = dbm::FederationBody::createFromDbm(zone);
    EXPECT_EQ(body->count, 1u);
    EXPECT_EQ(body->dim, 2u);
    EXPECT_EQ(body->refCount, 1u);
    ASSERT_NE(body->head, nullptr);
    EXPECT_EQ(body->head->next, nullptr);
    EXPECT_EQ(body->head->zone.handleWord(), zone.handleWord()); // shared, not copied
    // The new body holds one more reference on the block, and releasing the body takes it back.
    EXPECT_EQ(zone.getBlock()->refCount, holders + 1);
    dbm::FederationBody::release(body);
    EXPECT_EQ(zone.getBlock()->refCount, holders);

    // The empty zone gives a body with no nodes that still records dimension 5.
    body = dbm::FederationBody::createFromDbm(DbmRef::emptyZone(5));
    EXPECT_EQ(body->count, 0u);
    EXPECT_EQ(body->head, nullptr);
    EXPECT_EQ(body->dim, 5u);
    dbm::FederationBody::release(body);
}

TEST(FederationStructure, SetEmptyKeepsASharedEmptyBody) {
    const fed_t empty(3);
    fed_t f = empty;
    // f already shares an empty body; setEmpty leaves that sharing in place rather than making a
    // new body.
    f.setEmpty();
    EXPECT_TRUE(f.sharesBodyWith(empty));

    const fed_t full = oracle::federationOf(2, {A});
    fed_t g = full;
    // Emptying a copy that shares a non-empty body leaves the original with its one zone and keeps
    // dimension 2.
    g.setEmpty();
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(g.dimension(), 2u);
    EXPECT_EQ(full.size(), 1u);
}

TEST(FederationStructure, SetDbmWithTheEmptyZoneTakesItsDimension) {
    fed_t f = oracle::federationOf(2, {A, B});
    // The empty zone's dimension, 4, replaces the federation's 2.
    f.setDbm(DbmRef::emptyZone(4));
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.dimension(), 4u);
    EXPECT_TRUE(oracle::wellFormed(f, 4));

    fed_t g(2);
    g.setMatrix(B.data());
    const DbmRef zone = g.head()->zone;
    f.setDbm(zone); // shared, not copied; the dimension follows the zone
    EXPECT_EQ(f.dimension(), 2u);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f.head()->zone.handleWord(), zone.handleWord());
}

TEST(FederationStructure, SetDbmWithAZoneItAlreadyHolds) {
    fed_t f = oracle::federationOf(2, {A, B, C});
    const DbmRef& second = f.head()->next->zone;
    // second refers into f's own list, which setDbm replaces; the result must still be that zone,
    // B, alone in a well-formed federation.
    f.setDbm(second);
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{B}));
    EXPECT_TRUE(oracle::wellFormed(f, 2));
}

TEST(FederationStructure, SetMatrixMakesAFreshUninternedBlock) {
    fed_t f(2);
    f.setMatrix(A.data());
    const DbmListNode* node = f.head();
    f.setMatrix(B.data());
    // With an owned body holding one zone, setMatrix rewrites it in place and keeps the same node.
    EXPECT_EQ(f.head(), node); // an owned body with one zone keeps its node
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{B}));

    fed_t unit(1);
    const dbm::RawBound zero = dbm::rawLessEqualZero;
    unit.setMatrix(&zero);
    // setMatrix always makes a new block: even the one-entry unit matrix does not reuse the
    // shared, interned unit zone.
    EXPECT_NE(unit.head()->zone.handleWord(), DbmRef::unitZone().handleWord());
    EXPECT_FALSE(unit.head()->zone.getBlock()->isInterned());
}

TEST(FederationStructure, AllClocksZeroOfDimensionOneSharesTheUnitZone) {
    fed_t f(1);
    f.setAllClocksZero();
    ASSERT_EQ(f.size(), 1u);
    // In dimension 1, setAllClocksZero takes the shared unit zone itself.
    EXPECT_EQ(f.head()->zone.handleWord(), DbmRef::unitZone().handleWord());
    const DbmListNode* node = f.head();
    const fed_t shared = f;
    // f shares its body with `shared` here; since the zone is already in place, nothing detaches
    // and the node stays.
    f.setAllClocksZero(); // already that zone: no detach, no change
    EXPECT_EQ(f.head(), node);
    EXPECT_TRUE(f.sharesBodyWith(shared));

    fed_t g = oracle::federationOf(3, {oracle::zone(3, {{1, 0, 5, false}})});
    g.setAllClocksZero();
    // With three clocks, all clocks at zero means every one of the 3 x 3 entries is
    // rawLessEqualZero.
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{Matrix(9, dbm::rawLessEqualZero)}));
}

TEST(FederationStructure, AllClocksNonNegativeIsTheUnconstrainedZone) {
    fed_t f = oracle::federationOf(3, {oracle::zone(3, {{1, 0, 5, false}}), oracle::zone(3, {{2, 0, 1, true}})});
    // Any zones are replaced by one unconstrained zone; calling again on that result keeps the
    // node.
    f.setAllClocksNonNegative();
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{oracle::unconstrained(3)}));
    const DbmListNode* node = f.head();
    f.setAllClocksNonNegative();
    EXPECT_EQ(f.head(), node);
}

TEST(FederationStructure, ConvexHulls) {
    fed_t one = oracle::federationOf(2, {A});
    const uintptr_t block = one.head()->zone.handleWord();
    const fed_t witness = one;
    // A single zone is its own hull, so the block and the shared body both stay.
    one.makeConvexHull(); // one zone: nothing copied
    EXPECT_EQ(one.head()->zone.handleWord(), block);
    EXPECT_TRUE(one.sharesBodyWith(witness));

    fed_t f = oracle::federationOf(2, {B, A, C});
    // The hull of [2,3], [0,1] and [4,5] is [0,5], whatever the input order.
    f.makeConvexHull();
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(0, 5)}));

    fed_t g = oracle::federationOf(2, {B});
    g.convexHullWithFed(oracle::federationOf(2, {D, C}));
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{range(2, 7)}));

    fed_t empty(2);
    // Hull of empty with empty stays empty and keeps dimension 2; hull of empty with {A, C} is
    // [0,5].
    empty.convexHullWithFed(fed_t(2));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.dimension(), 2u);
    empty.convexHullWithFed(oracle::federationOf(2, {A, C}));
    EXPECT_EQ(oracle::zonesOf(empty), (std::vector<Matrix>{range(0, 5)}));

    fed_t h = oracle::federationOf(2, {A, B});
    // The empty zone adds nothing, so the result is the hull of A and B, [0,3].
    h.convexHullWithDbm(DbmRef::emptyZone(2));
    EXPECT_EQ(oracle::zonesOf(h), (std::vector<Matrix>{range(0, 3)}));
    h.convexHullWithMatrix(E.data());
    EXPECT_EQ(oracle::zonesOf(h), (std::vector<Matrix>{range(0, 9)}));

    fed_t k(2);
    k.convexHullWithMatrix(C.data());
    EXPECT_EQ(oracle::zonesOf(k), (std::vector<Matrix>{C}));

    DbmRef zone = DbmRef::emptyZone(2);
    // The free function widens a zone by a federation; starting from the empty zone gives the hull
    // of C and A, [0,5].
    dbm::convexHullWithFed(zone, oracle::federationOf(2, {C, A}));
    EXPECT_TRUE(zone.equalsMatrix(range(0, 5).data()));
}

TEST(FederationStructure, PushNodePutsTheZoneFirst) {
    const fed_t f = oracle::federationOf(2, {A, B});
    fed_t g = f;
    fed_t c = oracle::federationOf(2, {C});
    // g shares f's body, so the push first detaches g into a reversed copy B, A, then puts C in
    // front.
    g.pushNode(DbmListNode::create(nullptr, c.head()->zone));
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{C, B, A})); // detached first
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{A, B}));
}

// The federation is built by appending one-zone federations at the back of an owned body, so its
// zones follow the vector's order.
fed_t listed(const std::vector<Matrix>& zones) {
    fed_t fed(2);
    for (const Matrix& m : zones) {
        fed_t one(2);
        one.setMatrix(m.data());
        fed.moveZonesToBack(one);
    }
    return fed;
}

struct MoveCase {
    const char* name;
    // The expected zone order after each of the three moves, for one pair of lists.
    std::vector<Matrix> receiver, other, fromShorterFirst, toFront, toBack;
};

TEST(FederationStructure, MovesOfZones) {
    // moveZonesFrom puts the shorter list in front, or the receiver when the lengths are equal.
    // moveZonesToFront always puts the other first, and moveZonesToBack always puts it last.
    const MoveCase cases[] = {
        {"longer receiver", {A, B, C}, {D}, {D, A, B, C}, {D, A, B, C}, {A, B, C, D}},
        {"longer other", {A}, {D, E}, {A, D, E}, {D, E, A}, {A, D, E}},
        {"equal lengths", {A}, {D}, {A, D}, {D, A}, {A, D}},
        {"empty receiver", {}, {D, E}, {D, E}, {D, E}, {D, E}},
        {"empty other", {A, B}, {}, {A, B}, {A, B}, {A, B}},
    };
    for (const MoveCase& c : cases) {
        // A pointer to member pairs each move with the order it should leave.
        struct Run {
            void (fed_t::*move)(fed_t&);
            const std::vector<Matrix>* expected;
        } runs[] = {{&fed_t::moveZonesFrom, &c.fromShorterFirst},
                    {&fed_t::moveZonesToFront, &c.toFront},
                    {&fed_t::moveZonesToBack, &c.toBack}};
        for (const Run& run : runs) {
            fed_t r = listed(c.receiver);
            fed_t o = listed(c.other);
            (r.*run.move)(o);
            EXPECT_EQ(oracle::zonesOf(r), *run.expected) << c.name;
            EXPECT_TRUE(oracle::wellFormed(r, 2)) << c.name;
            // Every move empties the other federation but keeps its dimension.
            EXPECT_TRUE(o.isEmpty()) << c.name;
            EXPECT_EQ(o.dimension(), 2u) << c.name;
        }
    }
}

TEST(FederationStructure, MovingFromASharedBodyDetachesBoth) {
    const fed_t witness = oracle::federationOf(2, {A, B});
    fed_t r = oracle::federationOf(2, {C});
    fed_t o = witness;
    // o shares witness's body, so o detaches into a reversed copy B, A before it is moved behind
    // C. witness keeps A, B.
    r.moveZonesToBack(o);
    // o's copy of the list is reversed before it is moved.
    EXPECT_EQ(oracle::zonesOf(r), (std::vector<Matrix>{C, B, A}));
    EXPECT_EQ(oracle::zonesOf(witness), (std::vector<Matrix>{A, B}));
    EXPECT_TRUE(o.isEmpty());
}

// Moving a federation's zones into itself used to splice its list onto itself.
TEST(FederationStructure, MovingZonesFromItselfChangesNothing) {
    fed_t f = oracle::federationOf(2, {A, B, C});
    f.moveZonesFrom(f);
    f.moveZonesToFront(f);
    f.moveZonesToBack(f);
    f.moveZonesPruned(f);
    f.absorb(f);
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{A, B, C}));
    EXPECT_TRUE(oracle::wellFormed(f, 2));

    // Two handles on one body are two federations: the zones move and stay whole.
    fed_t g = f;
    // g shares f's body. Moving f into g leaves f empty and g with both copies, six zones.
    g.moveZonesFrom(f);
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(g.size(), 6u);
    EXPECT_TRUE(oracle::wellFormed(g, 2));
}

TEST(FederationStructure, HashIgnoresTheZoneOrder) {
    const fed_t f = oracle::federationOf(2, {A, B, C});
    const fed_t g = oracle::federationOf(2, {C, A, B});
    const fed_t h = oracle::federationOf(2, {A, B, D});
    // Equal zone sets in any order hash alike. A different zone set, or a different seed, gives a
    // different hash here.
    EXPECT_EQ(f.hash(7), g.hash(7));
    EXPECT_NE(f.hash(7), h.hash(7));
    EXPECT_NE(f.hash(7), f.hash(8));
    EXPECT_EQ(fed_t(2).hash(1), fed_t(2).hash(1));
}

TEST(FederationStructure, InternSharesEqualZonesWithoutDetaching) {
    fed_t f = oracle::federationOf(2, {A, B});
    fed_t g = oracle::federationOf(2, {B, A});
    const fed_t witness = f;
    // Interning makes equal zones of f and g share one block without detaching f from witness: f's
    // A is g's second zone, and f's B is g's first.
    f.intern();
    g.intern();
    EXPECT_TRUE(f.sharesBodyWith(witness));
    EXPECT_EQ(f.head()->zone.handleWord(), g.head()->next->zone.handleWord());
    EXPECT_EQ(f.head()->next->zone.handleWord(), g.head()->zone.handleWord());
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{A, B}));
    // An interned zone is read-only: changing it copies.
    f.constrain(1, 0, dbm::rawBound(0, false));
    // Constraining f's interned zone copies it first, so g still holds B and A unchanged.
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{B, A}));
}

} // namespace
