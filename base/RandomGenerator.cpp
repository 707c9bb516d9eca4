/*
 * Each draw builds its Boost distribution on the spot from the arguments and applies it to this
 * generator's own engine. Checks come first and turn bad parameters into a RuntimeException. The
 * seed counter shared by all generators is defined here.
 */
#include "base/RandomGenerator.h"

#include "base/Exceptions.h"

#include <boost/math/distributions/arcsine.hpp>
#include <boost/random/beta_distribution.hpp>
#include <boost/random/exponential_distribution.hpp>
#include <boost/random/gamma_distribution.hpp>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>
#include <boost/random/triangle_distribution.hpp>
#include <boost/random/uniform_01.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <boost/random/weibull_distribution.hpp>

#include <cmath>
#include <limits>

namespace base {

// Starts at 42, so runs that never call setSeed hand out the same sequence of seeds.
uint32_t RandomGenerator::seedCounter = 42;

// Post-increment: after setSeed(7), the next two generators made get seeds 7 and 8.
RandomGenerator::RandomGenerator() : engine(seedCounter++) {}

void RandomGenerator::setSeed(uint32_t seed)
{
    seedCounter = seed;
}

double RandomGenerator::uniform01()
{
    return boost::random::uniform_01<double>()(engine);
}

double RandomGenerator::uniformBelow(double x)
{
    // A negative x gives an empty range and therefore the exception from uniformReal; x = 0
    // returns 0.
    return uniformReal(0.0, x);
}

double RandomGenerator::uniformReal(double a, double b)
{
    // The library's draw repeats until the result is below b, which never happens
    // for an empty or non-finite range.
    if (!std::isfinite(a) || !std::isfinite(b) || b < a)
        throw RuntimeException("Invalid range for a uniform random number: [%g, %g)", a, b);
    // No draw is made for a width of 0, so the engine does not advance.
    if (a == b)
        return a;
    return boost::random::uniform_real_distribution<double>(a, b)(engine);
}

uint32_t RandomGenerator::uniformIntUpTo(uint32_t n)
{
    // Both ends are included: n = 0 always gives 0, and n = UINT32_MAX spans every 32-bit value.
    return boost::random::uniform_int_distribution<uint32_t>(0, n)(engine);
}

int32_t RandomGenerator::uniformInt(int32_t a, int32_t b)
{
    if (b < a)
        throw RuntimeException("Invalid range for a uniform random integer: [%d, %d]", a, b);
    return boost::random::uniform_int_distribution<int32_t>(a, b)(engine);
}

uint32_t RandomGenerator::uniformUnsigned(uint32_t a, uint32_t b)
{
    if (b < a)
        throw RuntimeException("Invalid range for a uniform random integer: [%u, %u]", a, b);
    return boost::random::uniform_int_distribution<uint32_t>(a, b)(engine);
}

double RandomGenerator::normal(double mean, double standardDeviation)
{
    // Written as a negation so that a NaN deviation is refused too; a deviation of 0 is allowed.
    if (!(standardDeviation >= 0))
        throw RuntimeException("Invalid standard deviation of the normal distribution: %g", standardDeviation);
    return boost::random::normal_distribution<double>(mean, standardDeviation)(engine);
}

double RandomGenerator::exponential(double rate)
{
    // A rate of 0 returns NaN without advancing the engine; negative and NaN rates are refused
    // below.
    if (rate == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (!(rate > 0))
        throw RuntimeException("Invalid rate of the exponential distribution: %g", rate);
    return boost::random::exponential_distribution<double>(rate)(engine);
}

double RandomGenerator::poisson(double mean)
{
    // Beyond this mean the whole-number draw would no longer fit the library's
    // integer arithmetic.
    constexpr double largestMean = 1e9;
    if (!(mean > 0) || !(mean <= largestMean))
        throw RuntimeException("Invalid mean of the Poisson distribution: %g", mean);
    // The draw is an int32_t, returned as a whole-valued double.
    return boost::random::poisson_distribution<int32_t, double>(mean)(engine);
}

double RandomGenerator::weibull(double shape, double scale)
{
    return boost::random::weibull_distribution<double>(shape, scale)(engine);
}

double RandomGenerator::triangular(double lower, double mode, double upper)
{
    // A NaN bound makes the comparison false and is refused.
    if (!(lower <= mode && mode <= upper))
        throw RuntimeException("Invalid bounds of the triangular distribution: %g, %g, %g", lower, mode, upper);
    return boost::random::triangle_distribution<double>(lower, mode, upper)(engine);
}

double RandomGenerator::gamma(double shape, double scale)
{
    // The negated tests refuse NaN parameters as well as parameters that are not positive.
    if (!(shape > 0) || !(scale > 0))
        throw RuntimeException("Invalid parameters of the gamma distribution: %g, %g", shape, scale);
    return boost::random::gamma_distribution<double>(shape, scale)(engine);
}

double RandomGenerator::beta(double alpha, double beta)
{
    if (!(alpha > 0) || !(beta > 0))
        throw RuntimeException("Invalid parameters of the beta distribution: %g, %g", alpha, beta);
    return boost::random::beta_distribution<double>(alpha, beta)(engine);
}

double RandomGenerator::arcsine(double lower, double upper)
{
    // The constructor checks the bounds and throws the library's domain error.
    const boost::math::arcsine_distribution<double> distribution(lower, upper);
    // Inverse transform: a uniform u in [0, 1) is mapped through the quantile, so u = 0 gives the
    // lower bound.
    const double u = boost::random::uniform_real_distribution<double>(0.0, 1.0)(engine);
    return boost::math::quantile(distribution, u);
}

} // namespace base
