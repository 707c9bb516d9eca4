/*
 * Tests RandomGenerator, whose raw draws are compared with std::mt19937 as an independent
 * reference. Each new generator takes its seed from a process-wide counter that setSeed resets and
 * each construction advances by one, wrapping after 0xffffffff. Further tests cover ranged integer
 * and real draws, which refuse bad ranges with RuntimeException and skip drawing on degenerate
 * ones, and the sample means of the distributions under fixed seeds.
 */
#include "base/RandomGenerator.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>

#include <boost/random/mersenne_twister.hpp>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using base::RandomGenerator;

// Made during static initialisation, before any test sets the seed counter.
RandomGenerator& firstGenerator()
{
    // A function-local static reached from firstDrawAtStart's initialiser. It is built before any
    // test changes the counter, so it sees the starting seed.
    static RandomGenerator generator;
    return generator;
}
const uint32_t firstDrawAtStart = firstGenerator().uniformIntUpTo(0xffffffffu);

std::vector<uint32_t> rawDraws(RandomGenerator& g, int n)
{
    std::vector<uint32_t> draws;
    for (int i = 0; i < n; ++i)
        draws.push_back(g.uniformIntUpTo(0xffffffffu));
    return draws;
}

// The standard library's mt19937 is an independent implementation of the engine.
std::vector<uint32_t> standardDraws(uint32_t seed, int n)
{
    std::mt19937 engine(seed);
    std::vector<uint32_t> draws;
    for (int i = 0; i < n; ++i)
        draws.push_back(static_cast<uint32_t>(engine()));
    return draws;
}

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    // An empty vector would give 0/0, but every caller passes sample's 20000 values.
    return sum / values.size();
}

template <typename Draw>
std::vector<double> sample(Draw draw, int n = 20000)
{
    std::vector<double> values;
    for (int i = 0; i < n; ++i)
        values.push_back(draw());
    return values;
}

TEST(RandomGenerator, FirstGeneratorIsSeededWith42)
{
    EXPECT_EQ(firstDrawAtStart, standardDraws(42, 1)[0]);
}

TEST(RandomGenerator, GeneratorsTakeConsecutiveSeeds)
{
    // first gets 7 and second 8. Resetting to 7 gives third the same seed as first.
    RandomGenerator::setSeed(7);
    RandomGenerator first;
    RandomGenerator second;
    RandomGenerator::setSeed(7);
    RandomGenerator third;
    const std::vector<uint32_t> firstDraws = rawDraws(first, 5);
    EXPECT_EQ(firstDraws, standardDraws(7, 5));
    EXPECT_EQ(rawDraws(second, 5), standardDraws(8, 5));
    EXPECT_EQ(rawDraws(third, 5), firstDraws);
}

TEST(RandomGenerator, SetSeedDoesNotTouchExistingGenerators)
{
    RandomGenerator::setSeed(100);
    RandomGenerator g;
    RandomGenerator::setSeed(5);
    EXPECT_EQ(rawDraws(g, 3), standardDraws(100, 3));
}

TEST(RandomGenerator, SeedCounterWrapsAround)
{
    // The counter hands out 0xffffffff, then wraps to 0.
    RandomGenerator::setSeed(0xffffffffu);
    RandomGenerator last;
    RandomGenerator wrapped;
    EXPECT_EQ(rawDraws(last, 2), standardDraws(0xffffffffu, 2));
    EXPECT_EQ(rawDraws(wrapped, 2), standardDraws(0, 2));
}

TEST(RandomGenerator, TenThousandthDrawOfTheDefaultSeed)
{
    // The C++ standard fixes this value of mt19937 seeded with 5489.
    RandomGenerator g;
    g.reseed(5489);
    uint32_t draw = 0;
    for (int i = 0; i < 10000; ++i)
        draw = g.uniformIntUpTo(0xffffffffu);
    EXPECT_EQ(draw, 4123659995u);
}

TEST(RandomGenerator, ReseedRestartsTheSequence)
{
    RandomGenerator::setSeed(31);
    RandomGenerator g;
    const std::vector<uint32_t> draws = rawDraws(g, 4);
    g.reseed(31);
    EXPECT_EQ(rawDraws(g, 4), draws);
}

TEST(RandomGenerator, IntegerRanges)
{
    RandomGenerator g;
    // Single-value ranges return that value. The loop checks bounds and that all four values of 0
    // to 3 appear within 2000 draws.
    EXPECT_EQ(g.uniformIntUpTo(0), 0u);
    EXPECT_EQ(g.uniformInt(-4, -4), -4);
    EXPECT_EQ(g.uniformUnsigned(9, 9), 9u);
    bool seen[4] = {};
    for (int i = 0; i < 2000; ++i) {
        const uint32_t up = g.uniformIntUpTo(3);
        ASSERT_LE(up, 3u);
        seen[up] = true;
        const int32_t v = g.uniformInt(-2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
        // Bounds above 2^31 fit only as unsigned, and results must stay inside them.
        const uint32_t u = g.uniformUnsigned(4000000000u, 4000000002u);
        ASSERT_GE(u, 4000000000u);
        ASSERT_LE(u, 4000000002u);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
    EXPECT_THROW(g.uniformInt(3, 2), RuntimeException);
    EXPECT_THROW(g.uniformUnsigned(3, 2), RuntimeException);
}

TEST(RandomGenerator, UniformRealStaysInItsRange)
{
    RandomGenerator::setSeed(3);
    RandomGenerator g;
    const std::vector<double> values = sample([&] { return g.uniformReal(2.0, 5.0); });
    for (double v : values) {
        ASSERT_GE(v, 2.0);
        ASSERT_LT(v, 5.0);
    }
    // The mean of 20000 draws on [2, 5) must be within 0.05 of the midpoint 3.5.
    EXPECT_NEAR(mean(values), 3.5, 0.05);
    for (int i = 0; i < 1000; ++i) {
        const double u = g.uniform01();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        const double b = g.uniformBelow(0.25);
        ASSERT_GE(b, 0.0);
        ASSERT_LT(b, 0.25);
    }
}

TEST(RandomGenerator, UniformRealWiderThanTheLargestDouble)
{
    RandomGenerator g;
    const double max = std::numeric_limits<double>::max();
    for (int i = 0; i < 100; ++i) {
        // The width max - (-max) overflows to infinity, yet every result must be finite.
        const double v = g.uniformReal(-max, max);
        ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(RandomGenerator, DegenerateUniformRangeGivesItsBoundWithoutDrawing)
{
    RandomGenerator::setSeed(11);
    RandomGenerator g;
    RandomGenerator twin;
    twin.reseed(11);
    // Neither call may consume a draw: the next raw value must still match the twin's first, both
    // seeded with 11.
    EXPECT_EQ(g.uniformBelow(0.0), 0.0);
    EXPECT_EQ(g.uniformReal(2.5, 2.5), 2.5);
    EXPECT_EQ(g.uniformIntUpTo(0xffffffffu), twin.uniformIntUpTo(0xffffffffu));
}

TEST(RandomGenerator, InvertedOrNonFiniteUniformRangeIsRefused)
{
    RandomGenerator g;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Refused: an inverted range, NaN at either end, and an infinite end.
    const std::pair<double, double> bad[] = {{1.0, 0.5}, {nan, 1.0}, {0.0, nan}, {0.0, inf}, {-inf, 0.0}};
    for (const auto& [a, b] : bad)
        EXPECT_THROW(g.uniformReal(a, b), RuntimeException) << a << " " << b;
    EXPECT_THROW(g.uniformBelow(-1.0), RuntimeException);
    EXPECT_THROW(g.uniformBelow(nan), RuntimeException);
    try {
        g.uniformReal(3.0, 1.0);
        FAIL();
    } catch (const RuntimeException& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid range for a uniform random number: [3, 1)");
    }
}

TEST(RandomGenerator, ExponentialAtRateZeroIsNotANumberAndDrawsNothing)
{
    RandomGenerator::setSeed(21);
    RandomGenerator g;
    RandomGenerator twin;
    twin.reseed(21);
    // Rate zero of either sign gives NaN without drawing, while a negative rate throws.
    EXPECT_TRUE(std::isnan(g.exponential(0.0)));
    EXPECT_TRUE(std::isnan(g.exponential(-0.0)));
    EXPECT_EQ(g.uniformIntUpTo(0xffffffffu), twin.uniformIntUpTo(0xffffffffu));
}

TEST(RandomGenerator, DistributionMeansWithAFixedSeed)
{
    RandomGenerator::setSeed(1234);
    RandomGenerator g;

    const std::vector<double> normal = sample([&] { return g.normal(10.0, 2.0); });
    EXPECT_NEAR(mean(normal), 10.0, 0.1);
    double squares = 0;
    for (double v : normal)
        squares += (v - 10.0) * (v - 10.0);
    EXPECT_NEAR(std::sqrt(squares / normal.size()), 2.0, 0.1);

    // A mean of 0.25 shows the argument is a rate: 1 / 4.
    EXPECT_NEAR(mean(sample([&] { return g.exponential(4.0); })), 0.25, 0.01);

    const std::vector<double> poisson = sample([&] { return g.poisson(3.5); });
    for (double v : poisson)
        ASSERT_EQ(v, std::floor(v));
    EXPECT_NEAR(mean(poisson), 3.5, 0.1);
    EXPECT_NEAR(mean(sample([&] { return g.poisson(50.0); })), 50.0, 0.5);

    // Gamma takes shape then scale, mean 2 × 3 = 6. Beta(2, 5) has mean 2 / 7. Weibull with shape
    // 2 and scale 1 has mean Γ(1.5).
    EXPECT_NEAR(mean(sample([&] { return g.gamma(2.0, 3.0); })), 6.0, 0.15);
    EXPECT_NEAR(mean(sample([&] { return g.gamma(0.5, 1.0); })), 0.5, 0.05);
    EXPECT_NEAR(mean(sample([&] { return g.beta(2.0, 5.0); })), 2.0 / 7.0, 0.01);
    EXPECT_NEAR(mean(sample([&] { return g.weibull(2.0, 1.0); })), std::tgamma(1.5), 0.02);

    const std::vector<double> tri = sample([&] { return g.triangular(0.0, 1.0, 4.0); });
    for (double v : tri) {
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 4.0);
    }
    // Triangular takes lower bound, mode and upper bound, so the mean is (0 + 1 + 4) / 3.
    EXPECT_NEAR(mean(tri), 5.0 / 3.0, 0.05);

    const std::vector<double> arcsine = sample([&] { return g.arcsine(2.0, 4.0); });
    for (double v : arcsine) {
        ASSERT_GE(v, 2.0);
        ASSERT_LE(v, 4.0);
    }
    EXPECT_NEAR(mean(arcsine), 3.0, 0.05);
}

TEST(RandomGenerator, ArcsineRefusesBadBoundsWithTheDomainError)
{
    RandomGenerator g;
    const double inf = std::numeric_limits<double>::infinity();
    // Equal, inverted or infinite bounds fail with std::domain_error naming arcsine_distribution,
    // not the RuntimeException the other methods use.
    for (const auto& [a, b] : {std::pair{1.0, 1.0}, std::pair{2.0, 1.0}, std::pair{0.0, inf}}) {
        try {
            g.arcsine(a, b);
            ADD_FAILURE() << a << " " << b;
        } catch (const std::domain_error& e) {
            EXPECT_NE(std::string(e.what()).find("arcsine_distribution"), std::string::npos) << e.what();
        }
    }
}

TEST(RandomGenerator, ParametersOutsideTheDomainAreRefused)
{
    RandomGenerator g;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(g.normal(0.0, -1.0), RuntimeException);
    EXPECT_THROW(g.normal(0.0, nan), RuntimeException);
    // A standard deviation of 0 is accepted and returns the mean exactly.
    EXPECT_EQ(g.normal(3.0, 0.0), 3.0);
    EXPECT_THROW(g.exponential(-1.0), RuntimeException);
    EXPECT_THROW(g.exponential(nan), RuntimeException);
    EXPECT_THROW(g.poisson(0.0), RuntimeException);
    EXPECT_THROW(g.poisson(std::numeric_limits<double>::infinity()), RuntimeException);
    EXPECT_THROW(g.gamma(0.0, 1.0), RuntimeException);
    EXPECT_THROW(g.gamma(1.0, -1.0), RuntimeException);
    EXPECT_THROW(g.beta(-1.0, 1.0), RuntimeException);
    // Triangular refuses bounds out of order and a NaN argument.
    EXPECT_THROW(g.triangular(3.0, 1.0, 2.0), RuntimeException);
    EXPECT_THROW(g.triangular(0.0, nan, 2.0), RuntimeException);
}

} // namespace
