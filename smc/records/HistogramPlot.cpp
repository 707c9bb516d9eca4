/*
 * Turns a built SampleHistogram into the text blocks of the statistical charts: a P header, D
 * series lines made of a point count and x y pairs, and C comment lines, each line ending in a
 * backslash. Each block writer opens a BlockFormat, writes its header and its series through the
 * bucket or cumulative templates, and ends with writeAverage, which adds the vertical mean line
 * and the comment lines. The confidence series come from Clopper-Pearson limits computed by
 * Boost.Math. writeHistogramPlots picks the blocks for a query kind and calls them in a fixed
 * order. Every series reads the buckets, so build must have run and bucketWidth must be positive.
 */
#include "smc/records/HistogramPlot.h"

#include <algorithm>
#include <cmath>
#include <ios>
#include <ostream>

#include <boost/math/distributions/binomial.hpp>

#include "smc/records/SampleHistogram.h"

namespace {

// Ends every D and C line with a space, a backslash and a newline; writeHeader writes its own
// backslash with no space before it.
const char* const lineEnd = " \\\n";

// Precision 15 and the default notation for one block; the stream's own come back
// at the end, also when a bound computation throws.
class BlockFormat {
public:
    // out.precision(15) returns the old precision while setting the new one, so the initialiser
    // both saves and changes it. The floatfield bits are saved before the body clears them, which
    // leaves floating output in the default notation.
    explicit BlockFormat(std::ostream& out)
        : out(out), precision(out.precision(15)), notation(out.flags() & std::ios::floatfield) {
        out.unsetf(std::ios::floatfield);
    }
    // Restores the precision, then ORs the saved floatfield bits back in; because nothing inside a
    // block sets a notation, this gives back the caller's notation.
    ~BlockFormat() {
        out.precision(precision);
        out.setf(notation);
    }
    BlockFormat(const BlockFormat&) = delete;
    BlockFormat& operator=(const BlockFormat&) = delete;

private:
    std::ostream& out;
    std::streamsize precision;
    std::ios::fmtflags notation;
};

// The histogram label names the x axis and yLabel the y axis.
void writeHeader(std::ostream& out, const char* title, const SampleHistogram& h, const char* yLabel) {
    out << "P '" << title << "' '" << h.label << "' '" << yLabel << "'\\\n";
}

// "D 'name' b(w) colour " of a bar series.
void writeBars(std::ostream& out, const char* name, const SampleHistogram& h, const char* colour) {
    // The bar width b(...) is the bucket width, printed at the block's precision 15; the series
    // follows on the same line.
    out << "D '" << name << "' b(" << h.bucketWidth << ") " << colour << ' ';
}

// The number of values, that is the runs that produced one; it is the mean's divisor.
double displayed(const SampleHistogram& h) { return static_cast<double>(h.runCount - h.remainingRuns); }

// All runs, including those without a value. Probabilities divide by this, so with 50 of 1000 runs
// remaining the bars sum to 0.95.
double runs(const SampleHistogram& h) { return static_cast<double>(h.runCount); }

// The left edge of bucket i; i equal to bucketCount gives the right edge of the last bucket, which
// the cumulative and band series use.
double x(const SampleHistogram& h, uint64_t i) { return h.minimum + static_cast<double>(i) * h.bucketWidth; }

// The mean line runs from 0 to top, where each block passes the tallest value of its own series;
// the C lines follow inside the same block.
void writeAverage(std::ostream& out, const SampleHistogram& h, double top, double alpha, double epsilon) {
    out << "D 'average' pl 0x00DD00 ";
    writeAverageLine(out, h.sum / displayed(h), 0, top);
    out << lineEnd;
    writeHistogramComments(h, out, alpha, epsilon);
}

// One point per bucket, y from the bucket's counter.
template <typename Y>
void writeBucketSeries(const SampleHistogram& h, std::ostream& out, Y y) {
    // The point count comes first, then one pair per bucket at the bucket's left edge.
    out << h.bucketCount;
    for (uint64_t i = 0; i < h.bucketCount; ++i)
        out << ' ' << x(h, i) << ' ' << y(h.buckets[i]);
}

// One point per bucket start and one at the end, y from the count below x_i.
template <typename Y>
void writeCumulative(const SampleHistogram& h, std::ostream& out, Y y) {
    // Example: buckets 2, 5, 3 with 10 runs give four points with y 0, 0.2, 0.7 and 1 at x_0 to
    // x_3. below grows only after a point is written, so the point at x_i counts just the buckets
    // left of it.
    out << h.bucketCount + 1;
    uint64_t below = 0;
    for (uint64_t i = 0; i <= h.bucketCount; ++i) {
        out << ' ' << x(h, i) << ' ' << y(below, i);
        if (i < h.bucketCount)
            below += h.buckets[i];
    }
}

// Truncated to 32 bits without leaving the range.
int32_t wholeValue(double v) {
    // NaN fails v == v and gives 0; clamping before the cast keeps out-of-range values from
    // converting.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Whole-valued samples print without a fraction; real ones print at the stream's current
// precision.
void writeSampleValue(std::ostream& out, const SampleHistogram& h, double v) {
    if (h.realValued)
        out << v;
    else
        out << wholeValue(v);
}

// Significant digits for the sample values: enough to tell values apart at the scale
// of the span relative to the mean.
std::streamsize samplePrecision(double mean, double span) {
    // Three digits more than the magnitude of mean over span. Example: mean 1000 and span 10 give
    // digits 2 and precision 5, and mean 0 with span 0.01 also gives 5. A zero span or a NaN mean
    // falls back to 15.
    double digits;
    if (std::fabs(mean) > 0 && span > 0)
        digits = std::log10(std::fabs(mean)) - std::log10(span);
    else if (mean == 0 && span > 0)
        digits = -std::log10(span);
    else
        return 15;
    if (!std::isfinite(digits))
        return 15;
    return 3 + static_cast<std::streamsize>(std::lround(digits));
}

}  // namespace

// No successes give 0 without calling Boost. Otherwise the result is the exact lower limit for k
// successes in n trials at tail probability alpha / 2; the two tails together give confidence 1 -
// alpha.
double clopperPearsonLower(uint64_t k, uint64_t n, double alpha) {
    if (k == 0)
        return 0.0;
    return boost::math::binomial_distribution<>::find_lower_bound_on_p(static_cast<double>(n), static_cast<double>(k),
                                                                       alpha / 2);
}

// The mirror of the lower limit: when all n trials succeed the upper limit is 1, and Boost's
// find_upper_bound_on_p handles every other case.
double clopperPearsonUpper(uint64_t k, uint64_t n, double alpha) {
    if (k == n)
        return 1.0;
    return boost::math::binomial_distribution<>::find_upper_bound_on_p(static_cast<double>(n), static_cast<double>(k),
                                                                       alpha / 2);
}

// Two points at the same x, m, form a vertical segment from bottom to top.
void writeAverageLine(std::ostream& out, double m, double bottom, double top) {
    out << 2 << ' ' << m << ' ' << bottom << ' ' << m << ' ' << top;
}

void writeDensitySeries(const SampleHistogram& h, std::ostream& out) {
    // Density divides each probability by the width. Example: counts 2, 5, 3 of 10 runs with width
    // 0.5 give 0.4, 1 and 0.6, whose areas sum to the displayed share.
    const double scale = runs(h) * h.bucketWidth;
    writeBucketSeries(h, out, [&](uint64_t c) { return static_cast<double>(c) / scale; });
}

void writeProbabilitySeries(const SampleHistogram& h, std::ostream& out) {
    writeBucketSeries(h, out, [&](uint64_t c) { return static_cast<double>(c) / runs(h); });
}

void writeCumulativeSeries(const SampleHistogram& h, std::ostream& out) {
    writeCumulative(h, out, [&](uint64_t c, uint64_t) { return static_cast<double>(c) / runs(h); });
}

void writeCountSeries(const SampleHistogram& h, std::ostream& out) {
    // Raw counts, printed as integers because the lambda returns uint64_t.
    writeBucketSeries(h, out, [](uint64_t c) { return c; });
}

void writeDensityUpperSeries(const SampleHistogram& h, std::ostream& out, double alpha) {
    // The probability upper limit divided by the width to give density units; the trials are
    // runCount, not the number of displayed values.
    writeBucketSeries(h, out, [&](uint64_t c) { return clopperPearsonUpper(c, h.runCount, alpha) / h.bucketWidth; });
}

void writeDensityLowerSeries(const SampleHistogram& h, std::ostream& out, double alpha) {
    writeBucketSeries(h, out, [&](uint64_t c) { return clopperPearsonLower(c, h.runCount, alpha) / h.bucketWidth; });
}

void writeProbabilityUpperSeries(const SampleHistogram& h, std::ostream& out, double alpha) {
    writeBucketSeries(h, out, [&](uint64_t c) { return clopperPearsonUpper(c, h.runCount, alpha); });
}

void writeProbabilityLowerSeries(const SampleHistogram& h, std::ostream& out, double alpha) {
    writeBucketSeries(h, out, [&](uint64_t c) { return clopperPearsonLower(c, h.runCount, alpha); });
}

void writeCumulativeUpperSeries(const SampleHistogram& h, std::ostream& out, double alpha) {
    // Each count below x_i is taken as k successes in runCount trials; the last point reaches 1
    // only when no runs remain.
    writeCumulative(h, out, [&](uint64_t c, uint64_t) { return clopperPearsonUpper(c, h.runCount, alpha); });
}

void writeCumulativeLowerSeries(const SampleHistogram& h, std::ostream& out, double alpha) {
    // At x_0 the count is 0, so this series starts at exactly 0.
    writeCumulative(h, out, [&](uint64_t c, uint64_t) { return clopperPearsonLower(c, h.runCount, alpha); });
}

void writeProbabilityBandSeries(const SampleHistogram& h, std::ostream& out, double offset) {
    // Two points per bucket make a step from the left edge at p - offset to the right edge at p +
    // offset, clamped into [0, 1]. Example: p 0.3 and offset 0.05 give 0.25 and 0.35.
    out << 2 * h.bucketCount;
    for (uint64_t i = 0; i < h.bucketCount; ++i) {
        const double p = static_cast<double>(h.buckets[i]) / runs(h);
        out << ' ' << x(h, i) << ' ' << std::max(0.0, p - offset);
        out << ' ' << x(h, i + 1) << ' ' << std::min(1.0, p + offset);
    }
}

void writeCumulativeWilsonUpperSeries(const SampleHistogram& h, std::ostream& out, double z) {
    // Wilson score limits with continuity correction, where c is the count below x_i and n is all
    // runs. When c equals runCount the result is 1 directly, because there the root's argument can
    // go negative.
    const double n = runs(h);
    writeCumulative(h, out, [&](uint64_t below, uint64_t) {
        if (below == h.runCount)
            return 1.0;
        const double c = static_cast<double>(below);
        return (2 * c + z * z + 1 + z * std::sqrt(z * z + 2 - 1 / n + 4 * c * (1 - (c + 1) / n))) / (2 * (n + z * z));
    });
}

void writeCumulativeWilsonLowerSeries(const SampleHistogram& h, std::ostream& out, double z) {
    const double n = runs(h);
    // i is 0 exactly when nothing lies below; that point gives 0 without the formula.
    writeCumulative(h, out, [&](uint64_t below, uint64_t i) {
        if (i == 0)
            return 0.0;
        const double c = static_cast<double>(below);
        return (2 * c + z * z - 1 - z * std::sqrt(z * z - 2 - 1 / n + 4 * c * (1 - (c - 1) / n))) / (2 * (n + z * z));
    });
}

void writeCumulativeWaldUpperSeries(const SampleHistogram& h, std::ostream& out, double z) {
    const double n = runs(h);
    writeCumulative(h, out, [&](uint64_t below, uint64_t) {
        // Normal approximation q + z·sqrt(q(1 - q)/n), capped at 1; at q of 0 or 1 the half width
        // is 0.
        const double q = static_cast<double>(below) / n;
        return std::min(1.0, q + z * std::sqrt(q * (1 - q) / n));
    });
}

void writeCumulativeWaldLowerSeries(const SampleHistogram& h, std::ostream& out, double z) {
    const double n = runs(h);
    writeCumulative(h, out, [&](uint64_t below, uint64_t) {
        // The same half width subtracted, floored at 0.
        const double q = static_cast<double>(below) / n;
        return std::max(0.0, q - z * std::sqrt(q * (1 - q) / n));
    });
}

void writeCumulativeShiftedUpSeries(const SampleHistogram& h, std::ostream& out, double offset) {
    out << h.bucketCount + 1;
    uint64_t below = 0;
    double previousX = 0.0;
    double previousY = 0.0;
    for (uint64_t i = 0; i <= h.bucketCount; ++i) {
        const double xi = x(h, i);
        // Example with offset 0.1: points (2, 0.8) then (3, 1.1) give (2 + 0.2 / 0.3, 1), about
        // (2.667, 1). Later points keep their own x with y 1, because their predecessor is already
        // above 1.
        const double yi = static_cast<double>(below) / runs(h) + offset;
        double px = xi;
        double py = yi;
        if (yi > 1) {
            py = 1;
            // The curve rises, so only the first point above 1 has its predecessor below.
            if (i > 0 && previousY <= 1)
                px = previousX + (xi - previousX) * (1 - previousY) / (yi - previousY);
        }
        out << ' ' << px << ' ' << py;
        // The unclipped y is kept, so the crossing test uses where the line really was.
        previousX = xi;
        previousY = yi;
        if (i < h.bucketCount)
            below += h.buckets[i];
    }
}

void writeCumulativeShiftedDownSeries(const SampleHistogram& h, std::ostream& out, double offset) {
    out << h.bucketCount + 1;
    uint64_t below = 0;
    // The loop looks one point ahead: xi, yi is the current point and nextX, nextY the next one,
    // which is needed to find where a point below 0 crosses 0.
    double xi = x(h, 0);
    double yi = 0.0 - offset;  // not -offset, which is -0 for no offset
    for (uint64_t i = 0; i <= h.bucketCount; ++i) {
        double nextX = 0.0;
        double nextY = 0.0;
        if (i < h.bucketCount) {
            below += h.buckets[i];
            nextX = x(h, i + 1);
            // Example with offset 0.1 and counts 2, 5, 3 of 10 runs: the first point has y -0.1
            // and the next 0.1, so the first moves half a bucket right, to (x_0 + w/2, 0).
            nextY = static_cast<double>(below) / runs(h) - offset;
        }
        double px = xi;
        double py = yi;
        if (yi < 0) {
            py = 0;
            // The last point below 0 moves on along its segment to where the line
            // reaches 0.
            if (i < h.bucketCount && nextY >= 0)
                px = xi + (nextX - xi) * (0 - yi) / (nextY - yi);
        }
        out << ' ' << px << ' ' << py;
        // After the last point nextX and nextY stay 0, but no later iteration reads them.
        xi = nextX;
        yi = nextY;
    }
}

// shown is the number of values and m divides the sum by it. remainingShare is the percentage of
// all runs without a value: 50 of 1000 runs gives 5% remaining and 95% displayed.
std::ostream& writeHistogramComments(const SampleHistogram& h, std::ostream& out, double alpha, double epsilon) {
    const uint64_t shown = h.runCount - h.remainingRuns;
    const double m = h.sum / static_cast<double>(shown);
    const double span = h.maximum - h.minimum;
    // Parameters and runs print at 5 significant digits; the sample values then use
    // samplePrecision.
    out.precision(5);
    if (alpha > 0) {
        out << "C Parameters: \u03b1=" << alpha << ", \u03b5=" << epsilon << ", bucket width=" << h.bucketWidth
            << ", bucket count=" << h.bucketCount << lineEnd;
    }
    const double remainingShare = static_cast<double>(h.remainingRuns) / runs(h) * 100;
    out << "C Runs: " << h.runCount << " in total, " << shown << " (" << 100 - remainingShare << "%) displayed, "
        << h.remainingRuns << " (" << remainingShare << "%) remaining" << lineEnd;
    out.precision(15);

    out.precision(samplePrecision(m, span));
    // distinctValues holds at most six values, so more than five means six, and the span is
    // printed instead of the set.
    if (h.distinctValues.size() > 5) {
        out << "C Span of displayed sample: [";
        writeSampleValue(out, h, h.minimum);
        out << ", ";
        writeSampleValue(out, h, h.maximum);
        out << "]" << lineEnd;
    } else {
        out << "C Displayed sample set: { ";
        bool first = true;
        for (double v : h.distinctValues) {
            if (!first)
                out << ", ";
            first = false;
            writeSampleValue(out, h, v);
        }
        out << " }" << lineEnd;
    }

    // A sample variance needs two values, and an alpha of 0 or less leaves the line out, as it
    // does the parameters line. alpha 0.05 prints 95% CI, with the half width at 3 digits.
    if (shown >= 2 && alpha > 0) {
        out << "C Mean from displayed sample: " << m << " \u00b1 ";
        out.precision(3);
        out << h.confidenceHalfWidth(alpha) << " (" << 100 - alpha * 100 << "% CI)" << lineEnd;
    }
    return out;
}

// Bar heights are count / runs / width, so the fullest bucket sets the mean line's top.
void writeDensityPlot(const SampleHistogram& h, std::ostream& out, double alpha, double epsilon) {
    BlockFormat format(out);
    writeHeader(out, "Probability Density Distribution", h, "probability density");
    writeBars(out, "density", h, "0x0000FF");
    writeDensitySeries(h, out);
    out << lineEnd;
    writeAverage(out, h, static_cast<double>(h.maxBucketCount) / runs(h) / h.bucketWidth, alpha, epsilon);
}

// Upper limits are written first, then lower. The mean line reaches the upper limit of the fullest
// bucket, the tallest value in this block.
void writeDensityConfidencePlot(const SampleHistogram& h, std::ostream& out, const double& alpha,
                                const double& epsilon) {
    BlockFormat format(out);
    writeHeader(out, "Probability Density Confidence Intervals", h, "probability density");
    writeBars(out, "upper limit", h, "0xA0A0FF");
    writeDensityUpperSeries(h, out, alpha);
    out << lineEnd;
    writeBars(out, "lower limit", h, "0x0000FF");
    writeDensityLowerSeries(h, out, alpha);
    out << lineEnd;
    writeAverage(out, h, clopperPearsonUpper(h.maxBucketCount, h.runCount, alpha) / h.bucketWidth, alpha, epsilon);
}

void writeProbabilityPlot(const SampleHistogram& h, std::ostream& out, double alpha, double epsilon) {
    BlockFormat format(out);
    writeHeader(out, "Probability Distribution", h, "probability");
    writeBars(out, "probability", h, "0x0000FF");
    writeProbabilitySeries(h, out);
    out << lineEnd;
    writeAverage(out, h, static_cast<double>(h.maxBucketCount) / runs(h), alpha, epsilon);
}

void writeProbabilityConfidencePlot(const SampleHistogram& h, std::ostream& out, const double& alpha,
                                    const double& epsilon) {
    BlockFormat format(out);
    writeHeader(out, "Probability Confidence Intervals", h, "probability");
    writeBars(out, "upper limit", h, "0xA0A0FF");
    writeProbabilityUpperSeries(h, out, alpha);
    out << lineEnd;
    writeBars(out, "lower limit", h, "0x0000FF");
    writeProbabilityLowerSeries(h, out, alpha);
    out << lineEnd;
    writeAverage(out, h, clopperPearsonUpper(h.maxBucketCount, h.runCount, alpha), alpha, epsilon);
}

// The mean line reaches the last cumulative value, which is the displayed share of runs.
void writeCumulativePlot(const SampleHistogram& h, std::ostream& out, double alpha, double epsilon) {
    BlockFormat format(out);
    writeHeader(out, "Cumulative Probability Distribution", h, "probability");
    out << "D 'cumulative' l 0x000000 ";
    writeCumulativeSeries(h, out);
    out << lineEnd;
    writeAverage(out, h, 1 - static_cast<double>(h.remainingRuns) / runs(h), alpha, epsilon);
}

// Upper limit, estimate and lower limit are three D lines of bucketCount + 1 points each. This
// block is written for every kind that writes plots.
void writeCumulativeConfidencePlot(const SampleHistogram& h, std::ostream& out, const double& alpha,
                                   const double& epsilon) {
    BlockFormat format(out);
    writeHeader(out, "Cumulative Probability Confidence Intervals", h, "probability");
    out << "D 'upper limit' k 0x0000DD ";
    writeCumulativeUpperSeries(h, out, alpha);
    out << lineEnd;
    out << "D 'cumulative probability' l 0x000000 ";
    writeCumulativeSeries(h, out);
    out << lineEnd;
    out << "D 'lower limit' k 0xDD0000 ";
    writeCumulativeLowerSeries(h, out, alpha);
    out << lineEnd;
    writeAverage(out, h, 1 - static_cast<double>(h.remainingRuns) / runs(h), alpha, epsilon);
}

// Counts carry no confidence data; the mean line tops out at the fullest bucket's count.
void writeFrequencyHistogram(const SampleHistogram& h, std::ostream& out, double alpha, double epsilon) {
    BlockFormat format(out);
    writeHeader(out, "Frequency Histogram", h, "count");
    writeBars(out, "count", h, "0x0000FF");
    writeCountSeries(h, out);
    out << lineEnd;
    writeAverage(out, h, static_cast<double>(h.maxBucketCount), alpha, epsilon);
}

// The order is density, probability, cumulative and frequency, each followed by its confidence
// block where one is written. A missing bucket array or a width not above 0 writes nothing, which
// keeps every division by bucketWidth positive.
void writeHistogramPlots(const SampleHistogram& h, std::ostream& out, int32_t kind, double alpha, double epsilon) {
    if (kind == 9 || !h.buckets || !(h.bucketWidth > 0))
        return;
    writeDensityPlot(h, out, alpha, epsilon);
    if (kind == 10)
        writeDensityConfidencePlot(h, out, alpha, epsilon);
    writeProbabilityPlot(h, out, alpha, epsilon);
    if (kind == 10)
        writeProbabilityConfidencePlot(h, out, alpha, epsilon);
    writeCumulativePlot(h, out, alpha, epsilon);
    writeCumulativeConfidencePlot(h, out, alpha, epsilon);
    writeFrequencyHistogram(h, out, alpha, epsilon);
}
