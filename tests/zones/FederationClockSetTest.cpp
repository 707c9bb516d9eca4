// Changes of the clocks of a federation: exchanging clocks, moving zones onto another
// clock set, and rebuilding them over a new dimension.

#include "FederationOracle.h"

#include "zones/Federation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using dbm::fed_t;
using oracle::federationOf;
using oracle::Matrix;
using oracle::zone;

TEST(FederationClockSet, SwapClocksInEveryZone) {
    const Matrix a = zone(3, {{1, 0, 1, false}, {2, 0, 3, false}});
    const Matrix b = zone(3, {{1, 2, 2, true}, {0, 2, -1, false}});
    const fed_t witness = federationOf(3, {a, b});
    fed_t fed = witness;
    fed.swapClocks(1, 2);
    // The shared body is detached first, which reverses the list.
    EXPECT_EQ(oracle::zonesOf(fed), (std::vector<Matrix>{zone(3, {{2, 1, 2, true}, {0, 1, -1, false}}),
                                                         zone(3, {{2, 0, 1, false}, {1, 0, 3, false}})}));
    EXPECT_EQ(oracle::zonesOf(witness), (std::vector<Matrix>{a, b}));
}

TEST(FederationClockSet, ResizeWithEqualBitsStillFillsTheTable) {
    const fed_t witness = federationOf(3, {zone(3, {{1, 0, 1, false}})});
    fed_t fed = witness;
    const uint32_t bits[] = {0b1011};
    uint32_t table[32];
    std::fill(std::begin(table), std::end(table), 99u);
    fed.resize(bits, bits, 1, table);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 1u);
    EXPECT_EQ(table[3], 2u);
    EXPECT_TRUE(fed.sharesBodyWith(witness)); // nothing else changes
}

TEST(FederationClockSet, ResizeMovesZonesOntoTheNewClocks) {
    // Old clocks at positions 0, 1, 2; new ones at 0, 2, 3: position 1 goes, 3 comes.
    const uint32_t oldBits[] = {0b0111}, newBits[] = {0b1101};
    uint32_t table[32] = {};
    fed_t fed = federationOf(3, {zone(3, {{1, 0, 1, false}, {2, 0, 4, false}}), zone(3, {{0, 2, -2, true}})});
    fed.resize(oldBits, newBits, 1, table);
    EXPECT_EQ(fed.dimension(), 3u);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[2], 1u);
    EXPECT_EQ(table[3], 2u);
    // The kept clock is now clock 1; the new clock 2 is free.
    EXPECT_EQ(oracle::zonesOf(fed), (std::vector<Matrix>{zone(3, {{1, 0, 4, false}}), zone(3, {{0, 1, -2, true}})}));
    EXPECT_TRUE(oracle::wellFormed(fed, 3));

    // Down to the reference clock alone: the single zone of dimension 1.
    const uint32_t onlyReference[] = {0b0001};
    table[0] = 7;
    fed.resize(newBits, onlyReference, 1, table);
    EXPECT_EQ(fed.dimension(), 1u);
    EXPECT_EQ(fed.size(), 1u);
    EXPECT_EQ(table[0], 0u);

    // An empty federation only takes the new dimension.
    fed_t empty(3);
    const uint32_t wider[] = {0b11111};
    empty.resize(oldBits, wider, 1, table);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.dimension(), 5u);
    EXPECT_EQ(table[4], 4u);
}

TEST(FederationClockSet, RemapClocks) {
    const fed_t witness = federationOf(3, {zone(3, {{1, 0, 1, false}, {2, 0, 4, false}})});
    fed_t fed = witness;
    const int32_t newToOld[] = {0, 2, -1, 1};
    fed.remapClocks(newToOld, 4);
    EXPECT_EQ(oracle::zonesOf(fed), (std::vector<Matrix>{zone(4, {{1, 0, 4, false}, {3, 0, 1, false}})}));
    EXPECT_EQ(witness.dimension(), 3u);

    fed_t one = witness;
    one.remapClocks(newToOld, 1);
    EXPECT_EQ(one.dimension(), 1u);
    EXPECT_EQ(one.size(), 1u);

    fed_t empty(3);
    empty.remapClocks(newToOld, 4);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.dimension(), 4u);
}

} // namespace
