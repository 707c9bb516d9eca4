// A point of a federation as clock values.

#include "FederationOracle.h"

#include "zones/ClockValuation.h"
#include "zones/Federation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using dbm::fed_t;
using oracle::federationOf;
using oracle::zone;

TEST(FederationValuation, EmptyFederationThrows) {
    ClockValuation valuation(2);
    try {
        fed_t(2).getValuation(valuation);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "No clock valuation for empty federations");
    }
}

TEST(FederationValuation, PointOfTheFirstZone) {
    // 1 < x < 2 first, x >= 5 second: the first zone's middle.
    const fed_t fed = federationOf(2, {zone(2, {{0, 1, -1, true}, {1, 0, 2, true}}), zone(2, {{0, 1, -5, false}})});
    ClockValuation valuation(2);
    ClockValuation& result = fed.getValuation(valuation);
    EXPECT_EQ(&result, &valuation);
    EXPECT_EQ(valuation[1], 1.5);

    // A fixed clock keeps its value and the free one is chosen against it.
    const fed_t two = federationOf(3, {zone(3, {{0, 1, -1, false}, {2, 1, -1, false}})});
    ClockValuation fixed(3);
    fixed[2] = 3;
    uint8_t free[] = {1, 1, 0};
    two.getValuation(fixed, free);
    EXPECT_EQ(fixed[1], 4);
    EXPECT_EQ(fixed[2], 3);
    EXPECT_EQ(free[1], 0);
}

} // namespace
