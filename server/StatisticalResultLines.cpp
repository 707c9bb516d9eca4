/*
 * Builds each statistical answer line on a fresh string stream, so the numbers get a fresh
 * stream's formatting whatever the reply stream was left with. Probability bounds are clamped to
 * [0, 1], and the output form depends on which end touches the boundary. The filter interval comes
 * from Boost's binomial bounds: full alpha for a one-sided bound and alpha / 2 per side for a
 * two-sided one. Dot doubling is applied to the bounds and expectation text before it reaches the
 * caller's stream.
 */
#include "server/StatisticalResultLines.h"

#include "smc/records/ComparisonCurve.h"
#include "smc/records/SampleHistogram.h"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <ostream>
#include <sstream>

namespace {

// Every line built here ends with a backslash before its newline.
const char lineEnd[] = "\\\n";

double clampProbability(double p)
{
    return std::clamp(p, 0.0, 1.0);
}

// The lower end is tested first, so lower 0 with upper 1 gives "≤ 1". Lower 0.2 with upper 1 gives
// "≥ 0.2", and lower 0.2 with upper 0.4 gives "[0.2,0.4]".
std::string probabilityBoundsText(double lower, double upper)
{
    std::ostringstream text;
    if (lower <= 0.0)
        text << "≤ " << clampProbability(upper);
    else if (upper >= 1.0)
        text << "≥ " << clampProbability(lower);
    else
        text << '[' << clampProbability(lower) << ',' << clampProbability(upper) << ']';
    return text.str();
}

} // namespace

std::string withDoubledDots(std::string_view text)
{
    std::string doubled;
    doubled.reserve(text.size());
    // For example "0.25" becomes "0..25". The reserve covers only the undoubled length, and
    // push_back grows the string past it.
    for (const char c : text) {
        doubled.push_back(c);
        if (c == '.')
            doubled.push_back('.');
    }
    return doubled;
}

void writeProbabilityBounds(std::ostream& out, double lower, double upper)
{
    out << withDoubledDots(probabilityBoundsText(lower, upper));
}

void writeBoundsLine(std::ostream& out, double lower, double upper)
{
    out << "R ";
    writeProbabilityBounds(out, lower, upper);
    out << lineEnd;
}

void writeExpectationLine(std::ostream& out, const SampleHistogram& histogram, double estimate, double alpha)
{
    std::ostringstream text;
    // runCount minus remainingRuns is the count of runs done; when that is one, no half width is
    // written.
    if (histogram.runCount - histogram.remainingRuns == 1)
        text << "≈ " << estimate;
    else
        text << estimate << " ± " << histogram.confidenceHalfWidth(alpha);
    out << "R " << withDoubledDots(text.str()) << lineEnd;
}

void writeFilterIntervalLine(std::ostream& plot, uint64_t k, uint64_t n, double alpha)
{
    using boost::math::binomial_distribution;
    const auto trials = static_cast<double>(n);
    const auto successes = static_cast<double>(k);
    std::ostringstream line;
    // With k 0 or k equal to n only one side is bounded, so that side gets the whole alpha;
    // otherwise each side gets alpha / 2.
    if (k == 0) {
        line << "R ≤ " << binomial_distribution<>::find_upper_bound_on_p(trials, successes, alpha);
    } else if (k == n) {
        line << "R ≥ " << binomial_distribution<>::find_lower_bound_on_p(trials, successes, alpha);
    } else {
        line << "R [" << binomial_distribution<>::find_lower_bound_on_p(trials, successes, alpha / 2) << ','
             << binomial_distribution<>::find_upper_bound_on_p(trials, successes, alpha / 2) << ']';
    }
    line << lineEnd;
    plot << line.str();
}

void writeComparisonBlock(std::ostream& plot, const ComparisonCurve& curve)
{
    std::ostringstream block;
    block << "P 'Probability comparison' '" << curve.label << "' 'probability'" << lineEnd;
    block << "D 'comparison' b 0xA0A0A0 " << curve.bucketCount;
    for (uint64_t i = 0; i < curve.bucketCount; ++i)
        block << ' ' << curve.lowerEnd + static_cast<double>(i) * curve.bucketWidth << ' ' << (curve.values ? curve.values[i] : 0.0);
    // The bucket list ends with a space before the line end.
    block << ' ' << lineEnd;
    block << "C value 0.0 means less-than is true." << lineEnd;
    block << "C value 0.5 means probabilities are indistuinguishable." << lineEnd;
    block << "C value 1.0 means greater-than is true." << lineEnd;
    plot << block.str();
}
