/*
 * Both nudges start from a usable step and double it until adding or subtracting it moves the
 * value.
 */
#include "base/NumericSteps.h"

#include <cmath>
#include <limits>

namespace base {

namespace {

double usableStep(double step)
{
    return step > 0 ? step : std::numeric_limits<double>::denorm_min();
}

} // namespace

double nudgeUp(double a, double step)
{
    if (!std::isfinite(a))
        return a;
    double t = usableStep(step);
    // For a = 1e16 and step 1, 1e16 + 1 rounds back to 1e16, so t doubles to 2.
    while (!(a + t > a))
        t *= 2;
    return a + t;
}

double nudgeDown(double a, double step)
{
    if (!std::isfinite(a))
        return a;
    double t = usableStep(step);
    while (!(a - t < a))
        t *= 2;
    return a - t;
}

} // namespace base
