#pragma once
// The per-run values of a statistical query summed up for the answer: counts, extremes,
// mean, the first distinct values and a division of the range into buckets.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class SampleHistogram {
public:
    SampleHistogram() = default;
    SampleHistogram(const SampleHistogram&) = delete;
    SampleHistogram& operator=(const SampleHistogram&) = delete;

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
