/*
 * Checks nudgeUp and nudgeDown. Each moves a double by a step, doubling the step while it is too
 * small to change the value. Infinities and NaN come back unchanged.
 */
#include "base/NumericSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using base::nudgeDown;
using base::nudgeUp;

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(NumericSteps, SmallStepThatChangesTheValueIsTakenAsIs)
{
    EXPECT_EQ(nudgeUp(1.0, 2e-6), 1.0 + 2e-6);
    EXPECT_EQ(nudgeDown(1.0, 2e-6), 1.0 - 2e-6);
    EXPECT_EQ(nudgeUp(0.0, 2e-12), 2e-12);
}

TEST(NumericSteps, StepIsDoubledUntilItChangesTheValue)
{
    // At 1e20 neighbouring doubles are far more than 2e-6 apart, so the doubling runs until the
    // step first moves the value. That lands exactly on the adjacent double.
    EXPECT_EQ(nudgeUp(1e20, 2e-6), std::nextafter(1e20, inf));
    EXPECT_EQ(nudgeDown(1e20, 2e-6), std::nextafter(1e20, 0.0));
    EXPECT_GT(nudgeUp(-1e20, 2e-6), -1e20);
}

TEST(NumericSteps, InfinityAndNotANumberStay)
{
    EXPECT_EQ(nudgeUp(inf, 2e-6), inf);
    EXPECT_EQ(nudgeUp(-inf, 2e-6), -inf);
    EXPECT_EQ(nudgeDown(inf, 2e-6), inf);
    EXPECT_TRUE(std::isnan(nudgeUp(std::nan(""), 2e-6)));
    EXPECT_TRUE(std::isnan(nudgeDown(std::nan(""), 2e-6)));
}

TEST(NumericSteps, StepThatIsNotPositiveStillEnds)
{
    EXPECT_EQ(nudgeUp(1.0, 0.0), std::nextafter(1.0, 2.0));
    EXPECT_EQ(nudgeDown(1.0, -1.0), std::nextafter(1.0, 0.0));
}

TEST(NumericSteps, LargestFiniteValueStepsToInfinity)
{
    EXPECT_EQ(nudgeUp(std::numeric_limits<double>::max(), 2e-6), inf);
}

} // namespace
