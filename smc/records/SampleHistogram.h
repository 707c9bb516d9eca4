#pragma once
// The per-run values of a statistical query summed up for the answer: counts, extremes,
// mean, the first distinct values and a division of the range into buckets.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

class SampleHistogram {
public:
    SampleHistogram() = default;
    SampleHistogram(const SampleHistogram&) = delete;
    SampleHistogram& operator=(const SampleHistogram&) = delete;

    // Fills the record from the values of one query (one per run that produced a
    // value, in run order). A count of 0 and a width of 0 or less mean "not given".
    // Nothing changes without values. A bucket count beyond the machine's memory is
    // refused with std::bad_alloc before anything is allocated.
    void build(bool realValued, uint64_t requestedCount, double requestedWidth, const std::vector<double>& values,
               uint64_t runCount, const std::string& label);
    // Half width of the two-sided interval of the mean at confidence 1 - alpha: NaN
    // for one value, 0 without spread. Boost.Math's domain error for an alpha / 2
    // outside [0, 1].
    double confidenceHalfWidth(double alpha) const;
    // "[min,max] in steps of width", no line end.
    void describeRange(std::ostream& out) const;
    // The buckets on one line; nothing before build.
    void describe(std::ostream& out) const;

    std::string label = "values";
    bool realValued = false;
    std::unique_ptr<uint64_t[]> buckets; // absent until built
    uint64_t runCount = 0;
    uint64_t remainingRuns = 0;
    uint64_t maxBucketCount = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double bucketWidth = 0.0;
    double sum = 0.0;
    double sumOfSquares = 0.0;
    double mean = 0.0;
    uint64_t bucketCount = 0;
    std::set<double> distinctValues; // the first six met
};
