/*
 * Summarises the values of one statistical query and divides their range into buckets. build
 * gathers sums, extremes and up to six distinct values in one pass. It then asks chooseLayout for
 * a bucket count and width, refuses a count ruled out by the memory figures from
 * base::getSystemMemoryInfo, and counts each value into its bucket. confidenceHalfWidth reads the
 * sums that build left, and describe and describeRange print the state as text.
 */
#include "smc/records/SampleHistogram.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <ostream>

#include <boost/math/distributions/students_t.hpp>

#include "base/ProcessFigures.h"

namespace {

// A relative widening of a bucket width, so the maximum lands inside the last bucket instead of
// one past it.
constexpr double epsilon = 2.220446049250313e-16; // 2^-52
constexpr uint64_t unsignedMax = UINT64_MAX;

// Truncates into the unsigned range: NaN and negatives give 0, quotients past the
// range the largest value.
uint64_t toUnsigned(double q) {
    if (!(q >= 0))
        return 0;
    if (q >= 18446744073709551616.0)
        return unsignedMax;
    return static_cast<uint64_t>(q);
}

// A saturating increment, so adding a bucket never wraps a count to 0.
uint64_t plusOne(uint64_t k) { return k == unsignedMax ? k : k + 1; }

// The most bytes that an allocation can hope to get: the commit capacity, or the
// physical memory when the platform gives no such figure.
uint64_t allocatableBytes() {
    base::SystemMemoryInfo info;
    if (base::getSystemMemoryInfo(info)) {
        if (info.totalPageFile > 0)
            return info.totalPageFile;
        if (info.totalPhysical > 0)
            return info.totalPhysical;
    }
    // When the platform gives no figure, 2^40 bytes is assumed, which allows up to 2^37 buckets.
    return uint64_t(1) << 40;
}

struct Layout {
    uint64_t count;
    double width;
};

// Whole values: a width r rounded from w, at least 1, and as many buckets as reach
// the maximum.
Layout wholeLayout(double span, double w) {
    // Example: span 10 and w 3.3 round to width 3 and floor(10 / 3 + 1) = 4 buckets, the last
    // starting at minimum + 9 and holding the maximum. A w under 0.5 rounds below 1 and gives
    // width 1 with span + 1 buckets, one per whole value.
    const double r = std::round(w);
    if (r < 1)
        return {toUnsigned(std::floor(span + 1)), 1.0};
    return {toUnsigned(std::floor(span / r + 1)), r};
}

Layout chooseLayout(bool realValued, uint64_t requestedCount, double requestedWidth, double span, bool wholeMaximum,
                    uint64_t n) {
    // Without a request there are ceil(sqrt(n)) buckets: 100 values give 10.
    const uint64_t defaultCount = toUnsigned(std::ceil(std::sqrt(static_cast<double>(n))));
    if (realValued) {
        if (requestedWidth > 0) {
            // Example: span 10 and requested width 3 give k 3 and width 10/3. A whole maximum then
            // sits on the edge of a fourth bucket, which plusOne adds; otherwise the width grows
            // by epsilon so the maximum falls into the third. A span below the requested width
            // gives k 0 and a single bucket.
            const uint64_t k = toUnsigned(std::floor(span / requestedWidth));
            if (k == 0)
                return {1, requestedWidth};
            const double w = span / static_cast<double>(k);
            return wholeMaximum ? Layout{plusOne(k), w} : Layout{k, w + w * epsilon};
        }
        if (requestedCount > 0) {
            // One bucket with a whole maximum would divide by zero: the one bucket
            // then spans the values (the maximum is counted in it as the last).
            if (wholeMaximum && requestedCount == 1)
                return {1, span > 0 ? span : epsilon};
            // With a whole maximum, count - 1 intervals span the values and the last bucket starts
            // at the maximum. A w of 0 means all values are equal, giving one bucket of width
            // epsilon.
            const double w = span / static_cast<double>(wholeMaximum ? requestedCount - 1 : requestedCount);
            if (w == 0)
                return {1, epsilon};
            return {requestedCount, wholeMaximum ? w : w + w * epsilon};
        }
        const double w = span / static_cast<double>(defaultCount);
        if (w == 0)
            return {1, epsilon};
        return wholeMaximum ? Layout{plusOne(defaultCount), w} : Layout{defaultCount, w + w * epsilon};
    }
    if (requestedWidth > 0) {
        const uint64_t k = toUnsigned(std::floor(span / requestedWidth));
        if (k == 0)
            return {1, 1.0};
        return wholeLayout(span, span / static_cast<double>(k));
    }
    // Whole values follow the same paths, but wholeLayout rounds the width; a zero span gives one
    // bucket of width 1.
    const uint64_t a = requestedCount > 0 ? requestedCount : defaultCount;
    const double w = span / static_cast<double>(a);
    if (w == 0)
        return {1, 1.0};
    return wholeLayout(span, w);
}

} // namespace

void SampleHistogram::build(bool realValues, uint64_t requestedCount, double requestedWidth,
                            const std::vector<double>& values, uint64_t runs, const std::string& text) {
    // Without values, every field keeps its previous value.
    if (values.empty())
        return;
    const uint64_t n = values.size();
    const double first = values.front();
    minimum = maximum = sum = first;
    sumOfSquares = first * first;
    distinctValues.clear();
    distinctValues.insert(first);
    runCount = runs;
    // remainingRuns counts the runs without a value; more values than runs gives 0.
    remainingRuns = runs >= n ? runs - n : 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double v = values[i];
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        sum += v;
        sumOfSquares += v * v;
        // Inserting only while the set holds five or fewer keeps at most six values, which is
        // enough to tell whether more than five exist.
        if (distinctValues.size() <= 5)
            distinctValues.insert(v);
    }
    realValued = realValues;
    mean = sum / static_cast<double>(n);
    label = text;

    const double span = maximum - minimum;
    // The last argument is true when the maximum has no fraction; it decides whether the maximum
    // gets its own last bucket.
    Layout layout =
        chooseLayout(realValues, requestedCount, requestedWidth, span, std::floor(maximum) == maximum, n);
    // A count the machine cannot hold is exhausted memory, found before the attempt
    // (an attempt would end a sanitized process instead of throwing).
    layout.count = std::max<uint64_t>(layout.count, 1);
    if (layout.count > allocatableBytes() / sizeof(uint64_t))
        throw std::bad_alloc();
    // The old array is freed before the new one is allocated, so the two are never held together;
    // the () zero-initialises the counters.
    buckets.reset();
    buckets.reset(new uint64_t[layout.count]());
    bucketCount = layout.count;
    bucketWidth = layout.width;

    for (const double v : values) {
        uint64_t index = toUnsigned(std::floor((v - minimum) / bucketWidth));
        // Rounding can still place the maximum one past the end; it then joins the last bucket.
        if (index >= bucketCount)
            index = bucketCount - 1;
        ++buckets[index];
    }
    maxBucketCount = *std::max_element(buckets.get(), buckets.get() + bucketCount);
}

// n is the number of values. Example: 10 values at alpha 0.05 use the t quantile with 9 degrees of
// freedom at upper tail 0.025, about 2.262, times s / sqrt(10).
double SampleHistogram::confidenceHalfWidth(double alpha) const {
    const uint64_t n = runCount - remainingRuns;
    if (n == 1)
        return std::nan("");
    if (minimum == maximum)
        return 0.0;
    const double count = static_cast<double>(n);
    // The variance comes from the running sums. For nearly equal values, cancellation can leave a
    // tiny or negative remainder, which the threshold below treats as no spread.
    const double variance = (sumOfSquares - sum * sum / count) / (count - 1);
    if (variance < count * 1e-15)
        return 0.0;
    const boost::math::students_t_distribution<double> distribution(count - 1);
    const double t = boost::math::quantile(boost::math::complement(distribution, alpha / 2));
    return t * std::sqrt(variance) / std::sqrt(count);
}

void SampleHistogram::describeRange(std::ostream& out) const {
    out << "[" << minimum << "," << maximum << "] in steps of " << bucketWidth;
}

void SampleHistogram::describe(std::ostream& out) const {
    if (!buckets)
        return;
    out << "Values in [" << minimum << "," << maximum << "] mean=" << mean << " steps=" << bucketWidth << ":";
    for (uint64_t i = 0; i < bucketCount; ++i)
        out << " " << buckets[i];
    out << "\n";
}
