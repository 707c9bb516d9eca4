#pragma once
// The random-number source of simulation and of the model's random functions: one
// Mersenne Twister engine per generator with the distributions of Boost.Random.
//
// Generators take consecutive seeds from one process-wide counter (42 until the
// main routine sets it from the clock), so every generator made gets the next seed
// and a run is repeated by setting the same start seed.
//
// Parameters outside a distribution's domain (which would make the library loop for
// ever or stop the process on an assertion) are refused with a RuntimeException
// that names the distribution; a uniform real range of width 0 gives its bound.

#include <boost/random/mersenne_twister.hpp>

#include <cstdint>

namespace base {

class RandomGenerator {
public:
    using Engine = boost::random::mt19937;

    // Seeded with the process-wide counter, which is then incremented.
    RandomGenerator();

    // The seed of every generator made later; generators already made are kept.
    static void setSeed(uint32_t seed);
    // Restarts this generator's engine from the seed; the counter is untouched.
    void reseed(uint32_t seed) { engine.seed(seed); }

    // [0, 1).
    double uniform01();
    // [0, x); 0 for x = 0.
    double uniformBelow(double x);
    // [a, b); a for a = b. Bounds must be finite with a <= b.
    double uniformReal(double a, double b);
    // [0, n], both ends included.
    uint32_t uniformIntUpTo(uint32_t n);
    // [a, b], both ends included; a <= b.
    int32_t uniformInt(int32_t a, int32_t b);
    uint32_t uniformUnsigned(uint32_t a, uint32_t b);

    double normal(double mean, double standardDeviation);
    // NaN for a rate of 0, drawing nothing; otherwise the rate must be positive.
    double exponential(double rate);
    // A whole number; the mean must be positive and finite.
    double poisson(double mean);
    double weibull(double shape, double scale);
    double triangular(double lower, double mode, double upper);
    double gamma(double shape, double scale);
    double beta(double alpha, double beta);
    // Throws Boost.Math's domain error (std::domain_error) unless both bounds are
    // finite and lower < upper.
    double arcsine(double lower, double upper);

private:
    static uint32_t seedCounter;
    Engine engine;
};

} // namespace base
