/*
 * Tests the stored-state set under both representations, copies and compact, each run once through
 * the test parameter. The fixture stores every zone of a symbolic state as its own node with 8
 * extra bytes under the state's discrete key, and walks nodes with find and next filtered by a set
 * of colours. Colours come from newColour, each with a counter of its nodes. store sets a held
 * flag on every node, and that flag decides whether removal frees a node or keeps its memory with
 * colour 0, in which case the test frees it. The tests cover storage choice, lookup, read-back,
 * the relate and cover rules, removal, recolouring, hull merging and destruction.
 */
#include "storage/CSS.h"

#include "base/Exceptions.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "storage/CompressIntStorage.h"
#include "storage/MinDBMStorage.h"

#include "StoreTestModel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace storage;
using dbm::fed_t;

namespace {

std::vector<dbm::RawBound> matrixOf(const dbm::DbmRef& zone)
{
    // Copies the full dimension-by-dimension bound matrix, so zones compare by value rather than
    // by reference.
    return std::vector<dbm::RawBound>(zone.matrix(), zone.matrix() + zone.dimension() * zone.dimension());
}

struct Fixture {
    // model is declared before set, so model.system exists when the set is built.
    explicit Fixture(bool compact) : set(new CSS(&model.system, compact)) {}
    // Stores every zone of the state with the colour; returns the nodes.
    std::vector<CSSNode*> store(SymbolicState* s, uint32_t colour)
    {
        std::vector<CSSNode*> nodes;
        for (const dbm::DbmListNode* z = s->zone.head(); z != nullptr; z = z->next) {
            // One node per zone, in the federation's list order, all with the same key and colour;
            // callers index the result by that order.
            nodes.push_back(CSS::allocateNode(8));
            set->store(discreteKey(s), z->zone, colour, nodes.back());
        }
        return nodes;
    }
    std::vector<CSSNode*> walk(const StateKey& key, const CSS::colour_set_t& colours)
    {
        std::vector<CSSNode*> out;
        // find gives the first node of the key whose colour is in the set, and next advances; a
        // null node ends the walk.
        for (CSS::Position p = set->find(key, &colours); p.node != nullptr; set->next(p))
            out.push_back(p.node);
        return out;
    }

    StoreTestModel model;
    base::ObjectRef<CSS> set;
};

class CSSTest : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Representations, CSSTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Compact") : std::string("Copies"); });

TEST_P(CSSTest, ChoosesItsStoragesByRepresentation)
{
    Fixture f(GetParam());
    // Compact selects CompressIntStorage and MinDBMStorage, and copies selects neither. Both keep
    // zones on 16-bit bounds.
    EXPECT_EQ(dynamic_cast<CompressIntStorage*>(&f.set->discreteStorage()) != nullptr, GetParam());
    EXPECT_EQ(dynamic_cast<MinDBMStorage*>(&f.set->zoneStorage()) != nullptr, GetParam());
    EXPECT_TRUE(static_cast<DBMStorage&>(f.set->zoneStorage()).isOnInt16());
}

TEST_P(CSSTest, HandsOutColoursInOrderWithCountersAtZero)
{
    Fixture f(GetParam());
    for (uint32_t expected = 1; expected <= 4; ++expected) {
        EXPECT_EQ(f.set->newColour(), expected);
        // Colours are numbered from 1. counters() also has slot 0, so after four colours it has
        // five entries.
        EXPECT_EQ(f.set->counters().at(expected), 0u);
    }
    EXPECT_EQ(f.set->counters().size(), 5u);
}

TEST_P(CSSTest, StoredStateIsFoundByColourAndReadBack)
{
    Fixture f(GetParam());
    const uint32_t passed = f.set->newColour();
    const uint32_t waiting = f.set->newColour();
    // The second integer, 70000, lies outside the 16-bit range yet must come back unchanged. The
    // node's cost reads 3, the same as the first integer.
    SymbolicState* s = f.model.state(1, 0, 3, 70000, 9, StoreTestModel::zones({StoreTestModel::box(2, 5)}));
    const std::vector<CSSNode*> nodes = f.store(s, waiting);
    ASSERT_EQ(nodes.size(), 1u);
    // store adds the held flag to the colour it is given.
    EXPECT_EQ(nodes[0]->colour, waiting | CSS::heldFlag);
    EXPECT_EQ(nodes[0]->cost, 3);
    EXPECT_EQ(nodes[0]->hash, CSS::keyHash(discreteKey(s).value));
    EXPECT_EQ(f.set->counters()[waiting], 1u);
    EXPECT_EQ(f.set->counters()[passed], 0u);
    EXPECT_EQ(f.set->size(), 1u);

    const StateKey key = discreteKey(s);
    EXPECT_EQ(f.walk(key, {waiting}), nodes);
    EXPECT_EQ(f.walk(key, CSS::allColours()), nodes);
    EXPECT_TRUE(f.walk(key, {passed}).empty());
    EXPECT_TRUE(f.set->contains(key, nodes[0]));

    // r starts with other locations, zeros and a zone of dimension 3; read has to replace all of
    // them.
    SymbolicState* r = f.model.state(0, 1, 0, 0, 0, fed_t(3));
    f.set->read(nodes[0], r);
    EXPECT_EQ(r->getLocation(0), f.model.processes[0]->locations[1]);
    EXPECT_EQ(r->getLocation(1), f.model.processes[1]->locations[0]);
    EXPECT_EQ(r->getIntValues(), (std::vector<int32_t>{3, 70000}));
    EXPECT_EQ(r->getMetaValues(), (std::vector<int32_t>{9}));
    ASSERT_EQ(r->zone.size(), 1u);
    EXPECT_EQ(matrixOf(r->zone.head()->zone), matrixOf(StoreTestModel::box(2, 5)));

    // Passed nodes keep no meta variables: reading leaves the state's own.
    f.set->releaseMetas(nodes[0]);
    // After releaseMetas the node holds no meta variables, so read keeps whatever metas the target
    // state already has.
    EXPECT_EQ(nodes[0]->metas, 0u);
    r->getMetaValues() = {44};
    f.set->read(nodes[0], r);
    EXPECT_EQ(r->getMetaValues(), (std::vector<int32_t>{44}));
}

TEST_P(CSSTest, FindIgnoresMetaVariablesButNotLocationsOrIntegers)
{
    Fixture f(GetParam());
    const uint32_t colour = f.set->newColour();
    SymbolicState* s = f.model.state(0, 1, 1, 2, 5, StoreTestModel::zones({StoreTestModel::box(0, 1)}));
    const std::vector<CSSNode*> nodes = f.store(s, colour);
    struct Row {
        const char* name;
        uint32_t p, q;
        int32_t a, b, m;
        bool found;
    };
    const Row rows[] = {
        {"same state", 0, 1, 1, 2, 5, true},
        {"other meta value", 0, 1, 1, 2, 6, true},
        {"other location", 1, 1, 1, 2, 5, false},
        {"other integer", 0, 1, 1, 3, 5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every probe has a different zone, [7, 8], and the same state is still found, so zones
        // take no part in find. A changed meta value is found too; a changed location or integer
        // is not.
        SymbolicState* other = f.model.state(row.p, row.q, row.a, row.b, row.m, StoreTestModel::zones({StoreTestModel::box(7, 8)}));
        const std::vector<CSSNode*> found = f.walk(discreteKey(other), CSS::allColours());
        EXPECT_EQ(found, row.found ? nodes : std::vector<CSSNode*>{});
    }
}

TEST_P(CSSTest, NextWalksTheNodesOfOneDiscretePartAmongItsColours)
{
    Fixture f(GetParam());
    const uint32_t c1 = f.set->newColour();
    const uint32_t c2 = f.set->newColour();
    SymbolicState* s = f.model.state(0, 0, 1, 1, 0, StoreTestModel::zones({StoreTestModel::box(0, 1), StoreTestModel::box(3, 4)}));
    // t differs from s only in its second integer, so its node is not walked under s's key.
    SymbolicState* t = f.model.state(0, 0, 1, 2, 0, StoreTestModel::zones({StoreTestModel::box(0, 1)}));
    std::vector<CSSNode*> first = f.store(s, c1);
    std::vector<CSSNode*> second = f.store(s, c2);
    f.store(t, c1);
    std::set<CSSNode*> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    const std::vector<CSSNode*> walked = f.walk(discreteKey(s), CSS::allColours());
    EXPECT_EQ(std::set<CSSNode*>(walked.begin(), walked.end()), all);
    // Two zones under two colours give four nodes.
    EXPECT_EQ(walked.size(), 4u);
    const std::vector<CSSNode*> onlyC2 = f.walk(discreteKey(s), {c2});
    EXPECT_EQ(std::set<CSSNode*>(onlyC2.begin(), onlyC2.end()), std::set<CSSNode*>(second.begin(), second.end()));
    // Nodes of one discrete part share their hash-consed handles.
    EXPECT_EQ(first[0]->integers, second[1]->integers);
    EXPECT_EQ(first[0]->locations, second[1]->locations);
}

// Stored zone x in [2, 6] at stored cost s against the federation's zones at cost c.
TEST_P(CSSTest, RelateAndEliminateFollowsTheCostTable)
{
    struct Row {
        const char* name;
        int32_t storedCost;
        int32_t newCost;
        std::vector<std::pair<int32_t, int32_t>> zones; // x intervals, in list order
        // As the rows show, a new zone inside the stored zone at no lower cost is removed, and the
        // result is 2 when every zone goes. Otherwise the result is 1 if some remaining zone
        // contains the stored zone at no higher cost, and 0 if none does. Example: with [3, 4] and
        // [0, 9] at cost 5, [3, 4] is removed and [0, 9] contains [2, 6], so the result is 1.
        uint32_t result;
        std::vector<std::pair<int32_t, int32_t>> left;
    };
    const Row rows[] = {
        {"different zone", 0, 0, {{8, 9}}, 0, {{8, 9}}},
        {"containing at lower new cost", 5, 4, {{0, 9}}, 1, {{0, 9}}},
        {"containing at equal cost", 5, 5, {{0, 9}}, 1, {{0, 9}}},
        {"containing at higher new cost", 5, 6, {{0, 9}}, 0, {{0, 9}}},
        {"contained at equal cost", 5, 5, {{3, 4}}, 2, {}},
        {"contained at higher new cost", 5, 6, {{3, 4}}, 2, {}},
        {"contained at lower new cost", 6, 5, {{3, 4}}, 0, {{3, 4}}},
        {"equal at equal cost", 5, 5, {{2, 6}}, 2, {}},
        {"equal at lower new cost", 6, 5, {{2, 6}}, 1, {{2, 6}}},
        {"contained then containing", 5, 5, {{3, 4}, {0, 9}}, 1, {{0, 9}}},
        {"every zone contained", 3, 5, {{2, 3}, {4, 6}, {5, 5}}, 2, {}},
        {"contained around a different one", 5, 5, {{3, 4}, {8, 9}, {2, 2}}, 0, {{8, 9}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f(GetParam());
        const uint32_t colour = f.set->newColour();
        SymbolicState* stored = f.model.state(0, 0, row.storedCost, 0, 0, StoreTestModel::zones({StoreTestModel::box(2, 6)}));
        CSSNode* node = f.store(stored, colour)[0];
        std::vector<dbm::DbmRef> zones;
        for (auto [lo, hi] : row.zones)
            zones.push_back(StoreTestModel::box(lo, hi));
        fed_t federation = StoreTestModel::zones(zones);
        // The federation is changed in place; its remaining zones are compared in order.
        EXPECT_EQ(f.set->relateAndEliminate(federation, row.newCost, node), row.result);
        std::vector<std::vector<dbm::RawBound>> left, expected;
        for (const dbm::DbmListNode* z = federation.head(); z != nullptr; z = z->next)
            left.push_back(matrixOf(z->zone));
        for (auto [lo, hi] : row.left)
            expected.push_back(matrixOf(StoreTestModel::box(lo, hi)));
        EXPECT_EQ(left, expected);
    }
    // Dropping zones never reaches another holder of the federation.
    Fixture f(GetParam());
    CSSNode* node = f.store(f.model.state(0, 0, 0, 0, 0, StoreTestModel::zones({StoreTestModel::box(2, 6)})), f.set->newColour())[0];
    fed_t federation = StoreTestModel::zones({StoreTestModel::box(3, 4)});
    // The copy is taken before the call and must still hold its one zone afterwards.
    const fed_t otherHolder = federation;
    EXPECT_EQ(f.set->relateAndEliminate(federation, 0, node), 2u);
    EXPECT_TRUE(federation.isEmpty());
    EXPECT_EQ(otherHolder.size(), 1u);
}

TEST_P(CSSTest, RelationWithNodeHoldsWhenTheNodeCoversAZoneAtNoHigherCost)
{
    struct Row {
        int32_t storedCost, newCost;
        std::pair<int32_t, int32_t> zone;
        bool holds;
    };
    const Row rows[] = {
        {5, 5, {3, 4}, true}, {5, 5, {2, 6}, true}, {6, 5, {3, 4}, false}, {4, 5, {0, 9}, false}, {4, 5, {8, 9}, false},
    };
    for (const Row& row : rows) {
        Fixture f(GetParam());
        const uint32_t colour = f.set->newColour();
        CSSNode* node = f.store(f.model.state(0, 0, row.storedCost, 0, 0, StoreTestModel::zones({StoreTestModel::box(2, 6)})), colour)[0];
        const fed_t federation = StoreTestModel::zones({StoreTestModel::box(8, 9), StoreTestModel::box(row.zone.first, row.zone.second)});
        EXPECT_EQ(f.set->relationWithNode(federation, row.newCost, node), row.holds)
            << row.zone.first << ".." << row.zone.second;
    }
}

TEST_P(CSSTest, IsCoveredRemovesCoveredNodesWhileItWalks)
{
    Fixture f(GetParam());
    const uint32_t colour = f.set->newColour();
    const CSS::colour_set_t mine = {colour};
    // Three stored zones of one discrete part; the new state covers the first two.
    SymbolicState* s = f.model.state(0, 1, 0, 0, 0, StoreTestModel::zones({StoreTestModel::box(0, 1), StoreTestModel::box(2, 3), StoreTestModel::box(10, 20)}));
    // The nodes are [0, 1], [2, 3] and [10, 20]; the new zone [0, 4] covers the first two.
    std::vector<CSSNode*> nodes = f.store(s, colour);
    nodes[1]->colour &= ~CSS::heldFlag; // no order holds it: removing frees it
    EXPECT_EQ(f.set->counters()[colour], 3u);

    SymbolicState* next = f.model.state(0, 1, 0, 0, 0, StoreTestModel::zones({StoreTestModel::box(0, 4)}));
    fed_t federation = next->zone;
    // The new state is not covered and keeps its zone, but the two nodes inside it are removed,
    // which drops the counter from 3 to 1. nodes[1] is freed by the set and is not touched again.
    EXPECT_FALSE(f.set->isCovered(discreteKey(next), federation, &mine, &mine, &mine));
    EXPECT_EQ(federation.size(), 1u);
    EXPECT_EQ(f.set->counters()[colour], 1u);
    EXPECT_EQ(f.set->size(), 1u);
    // The held node that was removed keeps its memory, with colour 0 and its flag.
    EXPECT_EQ(nodes[0]->colour, CSS::heldFlag);
    EXPECT_EQ(f.walk(discreteKey(s), CSS::allColours()), std::vector<CSSNode*>{nodes[2]});

    // A state inside what is stored is covered altogether.
    SymbolicState* inside = f.model.state(0, 1, 0, 0, 0, StoreTestModel::zones({StoreTestModel::box(12, 13), StoreTestModel::box(15, 15)}));
    fed_t covered = inside->zone;
    // Both [12, 13] and [15, 15] lie inside the stored [10, 20], so the federation is emptied and
    // the call returns true.
    EXPECT_TRUE(f.set->isCovered(discreteKey(inside), covered, &mine, &mine, &mine));
    EXPECT_TRUE(covered.isEmpty());
    // Another list's colours do not see it.
    const CSS::colour_set_t other = {f.set->newColour()};
    fed_t unseen = inside->zone;
    EXPECT_FALSE(f.set->isCovered(discreteKey(inside), unseen, &other, &other, &other));
    EXPECT_EQ(unseen.size(), 2u);
    CSS::freeNode(nodes[0]);
}

// Nodes that are looked up but not related are removed when they cover a zone of the
// new state, which keeps its zones.
TEST_P(CSSTest, IsCoveredRemovesLookedUpNodesOutsideTheRelateSetThatCoverAZone)
{
    Fixture f(GetParam());
    const uint32_t mine = f.set->newColour();
    const uint32_t theirs = f.set->newColour();
    const CSS::colour_set_t relate = {mine};
    const CSS::colour_set_t lookup = {mine, theirs};
    SymbolicState* s = f.model.state(0, 0, 0, 0, 0, StoreTestModel::zones({StoreTestModel::box(0, 10)}));
    CSSNode* covering = f.store(s, theirs)[0];
    SymbolicState* t = f.model.state(0, 0, 0, 0, 0, StoreTestModel::zones({StoreTestModel::box(20, 30)}));
    CSSNode* apart = f.store(t, theirs)[0];
    SymbolicState* next = f.model.state(0, 0, 0, 0, 0, StoreTestModel::zones({StoreTestModel::box(2, 3)}));
    fed_t federation = next->zone;
    // The colour of covering and apart is only in the last colour set. covering lies around [2, 3]
    // and is removed, with its colour bits cleared. apart does not cover it and stays, which
    // leaves one node of that colour.
    EXPECT_FALSE(f.set->isCovered(discreteKey(next), federation, &relate, &relate, &lookup));
    EXPECT_EQ(federation.size(), 1u);
    EXPECT_EQ(covering->colour & CSS::colourMask, 0u);
    EXPECT_EQ(apart->colour & CSS::colourMask, theirs);
    EXPECT_EQ(f.set->counters()[theirs], 1u);
    // covering was held, so its memory stayed with the test, which frees it here.
    CSS::freeNode(covering);
}

TEST_P(CSSTest, RemovingAHeldNodeKeepsItsMemoryWithColourZero)
{
    Fixture f(GetParam());
    const uint32_t colour = f.set->newColour();
    SymbolicState* s = f.model.state(1, 1, 0, 0, 0, StoreTestModel::zones({StoreTestModel::box(0, 1)}));
    CSSNode* node = f.store(s, colour)[0];
    // Removal clears only the colour bits; this bit and the held flag survive.
    node->colour |= 0x20000000u; // a flag bit that the set leaves alone
    f.set->remove(node);
    EXPECT_EQ(node->colour, CSS::heldFlag | 0x20000000u);
    EXPECT_EQ(f.set->counters()[colour], 0u);
    EXPECT_EQ(f.set->size(), 0u);
    EXPECT_TRUE(f.walk(discreteKey(s), CSS::allColours()).empty());
    CSS::freeNode(node);
}

TEST_P(CSSTest, SetColourMovesCountersAndColourZeroRemoves)
{
    Fixture f(GetParam());
    const uint32_t waiting = f.set->newColour();
    const uint32_t passed = f.set->newColour();
    SymbolicState* s = f.model.state(0, 0, 0, 0, 0, StoreTestModel::zones({StoreTestModel::box(0, 1), StoreTestModel::box(4, 5)}));
    std::vector<CSSNode*> nodes = f.store(s, waiting);
    f.set->setColour(nodes[0], passed);
    // Setting the colour it already has changes no counter. waiting goes from 2 to 1, and passed
    // from 0 to 1, not 2.
    f.set->setColour(nodes[0], passed);
    EXPECT_EQ(f.set->counters()[waiting], 1u);
    EXPECT_EQ(f.set->counters()[passed], 1u);
    EXPECT_EQ(nodes[0]->colour, passed | CSS::heldFlag);
    // Colour 0 removes nodes[1]. It is still held, so the set keeps its memory and the test frees
    // it at 588.
    f.set->setColour(nodes[1], 0);
    EXPECT_EQ(f.set->counters()[waiting], 0u);
    EXPECT_EQ(f.set->size(), 1u);
    CSS::freeNode(nodes[1]);
}

TEST_P(CSSTest, RecolourAllRecoloursOrRemovesTheNodesOfTheColours)
{
    Fixture f(GetParam());
    const uint32_t a = f.set->newColour();
    const uint32_t b = f.set->newColour();
    const uint32_t c = f.set->newColour();
    std::vector<CSSNode*> ofA, ofB;
    for (int32_t i = 0; i < 20; ++i) {
        // The second integer i makes every discrete part distinct; the 20 states give 20 nodes for
        // a and 20 for b.
        SymbolicState* s = f.model.state(i % 2, 0, i % 3, i, 0, StoreTestModel::zones({StoreTestModel::box(0, i), StoreTestModel::box(i + 2, i + 3)}));
        for (CSSNode* node : f.store(s, i % 2 == 0 ? a : b)) {
            (i % 2 == 0 ? ofA : ofB).push_back(node);
            // All nodes are unheld so that removal frees them; only ofB[0] is held again below.
            node->colour &= ~CSS::heldFlag;
        }
    }
    ofB[0]->colour |= CSS::heldFlag;
    const CSS::colour_set_t setA = {a}, setB = {b}, setC = {c};
    // Every node of a is moved to c, so all 20 counts pass from a to c.
    f.set->recolourAll(&setA, c);
    EXPECT_EQ(f.set->counters()[a], 0u);
    EXPECT_EQ(f.set->counters()[c], ofA.size());
    std::vector<CSSNode*> walked;
    for (CSS::Position p = f.set->firstInColours(&setC); p.node != nullptr; f.set->nextInColours(p))
        walked.push_back(p.node);
    EXPECT_EQ(std::set<CSSNode*>(walked.begin(), walked.end()), std::set<CSSNode*>(ofA.begin(), ofA.end()));
    EXPECT_EQ(walked.size(), ofA.size());

    // Colour 0 removes every node of b. The unheld ones are freed, and the held ofB[0] stays with
    // the test, so only a's 20 nodes remain.
    f.set->recolourAll(&setB, 0);
    EXPECT_EQ(f.set->counters()[b], 0u);
    EXPECT_EQ(f.set->size(), ofA.size());
    EXPECT_EQ(ofB[0]->colour, CSS::heldFlag); // held: kept for its holder
    CSS::freeNode(ofB[0]);
    std::size_t everything = 0;
    for (CSS::Position p = f.set->firstInColours(&CSS::allColours()); p.node != nullptr; f.set->nextInColours(p))
        ++everything;
    EXPECT_EQ(everything, ofA.size());
}

TEST_P(CSSTest, MergeHullWidensTheFederationToTheHullWithTheNode)
{
    Fixture f(GetParam());
    const uint32_t colour = f.set->newColour();
    CSSNode* node = f.store(f.model.state(0, 0, 0, 0, 0, StoreTestModel::zones({StoreTestModel::box(10, 12)})), colour)[0];
    fed_t federation = StoreTestModel::zones({StoreTestModel::box(0, 1), StoreTestModel::box(4, 5)});
    // The hull of [0, 1], [4, 5] and the node's [10, 12] is the single zone [0, 12].
    f.set->mergeHull(federation, node);
    ASSERT_EQ(federation.size(), 1u);
    EXPECT_EQ(matrixOf(federation.head()->zone), matrixOf(StoreTestModel::box(0, 12)));
}

// Every node left in the set, held or not, goes with it (the leak checker watches).
TEST_P(CSSTest, DestructionFreesEveryNode)
{
    Fixture f(GetParam());
    const uint32_t colour = f.set->newColour();
    for (int32_t i = 0; i < 300; ++i) {
        SymbolicState* s = f.model.state(i % 2, (i / 2) % 2, i % 50, i, i % 7, StoreTestModel::zones({StoreTestModel::box(i % 10, 20 + i % 13)}));
        for (CSSNode* node : f.store(s, colour))
            if (i % 3 == 0)
                node->colour &= ~CSS::heldFlag;
    }
    EXPECT_EQ(f.set->counters()[colour], 300u);
    // Dropping the fixture's reference ends the set while all 300 nodes are still in it; the test
    // frees none of them itself.
    f.set = nullptr;
}

} // namespace
