#pragma once
// The outcome per grid bucket of a parametric probability comparison.

#include <cstdint>
#include <memory>
#include <string>

class ComparisonCurve {
public:
    ComparisonCurve() = default;
    ComparisonCurve(const ComparisonCurve&) = delete;
    ComparisonCurve& operator=(const ComparisonCurve&) = delete;

    std::string label = "values";
    std::unique_ptr<double[]> values; // one per bucket; absent until filled
    double lowerEnd = 0.0;
    double upperEnd = 0.0;
    double bucketWidth = 0.0;
    uint64_t bucketCount = 0;
};
