#pragma once
// The lines of a statistical query's answer that this server builds itself: the
// probability bounds, the expectation line, the interval of a simulate query's run
// filter and the comparison block. Numbers are written with the defaults of a fresh
// stream (six significant digits), whatever an earlier reply left on the reply stream.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class ComparisonCurve;
class SampleHistogram;

// The text with every "." doubled.
std::string withDoubledDots(std::string_view text);

// The bounds of a probability, each clamped to [0, 1]: "≤ " and the upper bound when
// the lower one is 0, "≥ " and the lower bound when the upper one is 1, else
// "[lower,upper]". Written with every "." doubled and without a line end.
void writeProbabilityBounds(std::ostream& out, double lower, double upper);

// "R ", the bounds, a backslash and a newline.
void writeBoundsLine(std::ostream& out, double lower, double upper);

// "R ", then "≈ " and the estimate when exactly one run gave a value, else the
// estimate, " ± " and the confidence half width at alpha; dots doubled; a backslash
// and a newline.
void writeExpectationLine(std::ostream& out, const SampleHistogram& histogram, double estimate, double alpha);

// The plot text line of a simulate query's run filter: k of n runs passed. "R ≤ " and
// the one-sided upper bound when none passed, "R ≥ " and the one-sided lower bound
// when all passed, else "R [lower,upper]" at alpha / 2 each (Clopper-Pearson).
void writeFilterIntervalLine(std::ostream& plot, uint64_t k, uint64_t n, double alpha);

// The plot block of a parametric comparison, with its three comment lines.
void writeComparisonBlock(std::ostream& plot, const ComparisonCurve& curve);
