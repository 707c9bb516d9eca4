#pragma once
// The driver of probability comparisons: pairs of random runs, one of each bounded
// path formula, fed into two sequential tests per bucket: whether the two outcomes
// practically always agree, and whether the odds ratio of the two probabilities lies
// below u0 or above u1. A parametric comparison runs the same tests for every point
// of a grid of bounds and leaves the per-point decisions in the job's curve.

#include <cstdint>
#include <vector>

#include "engine/SmcDrivers.h"
#include "runtime/Expression.h"
#include "smc/StatisticalDriver.h"

class ConcreteQuery;

// The two tests of one grid point (or of the whole comparison without a grid).
struct CompareBucket {
    enum State : int32_t {
        running = 0,      // both tests running
        differ = 1,       // the outcomes differ often enough: the ratio test goes on alone
        agree = 2,        // the outcomes practically always agree
        firstLarger = 3,  // odds ratio at least u1
        firstSmaller = 4  // odds ratio at most u0
    };

    int32_t discordant = 0;
    int32_t firstOnly = 0;
    int32_t concordant = 0;
    double lowerLine = 0.0;
    double upperLine = 0.0;
    double agreementSum = 0.0;
    int32_t state = running;

    bool decided() const { return state == agree || state == firstLarger || state == firstSmaller; }
};

// The constants of both tests, checked and derived from the settings.
struct CompareTestConstants {
    // Throws RuntimeException for settings no test can decide with.
    CompareTestConstants(double deltaMinus, double deltaPlus, double alpha, double beta, double u0, double u1);

    double concordantStep; // A
    double discordantStep; // B
    double lowerBound;     // L
    double upperBound;     // U
    double slope;          // s
    double lowerLineStart; // L / K
    double upperLineStart; // U / K

    // One pair: c and d are the outcomes of the first and the second operand. Decided
    // buckets stay as they are.
    void update(CompareBucket& bucket, bool c, bool d) const;
};

class ProbaCompareChecker : public StatisticalDriver {
public:
    // The path-operator code of a box operand, whose goal the job already negated.
    static constexpr int32_t boxCode = 125;

    ProbaCompareChecker();

    void setProperty(const char* key, void* value) override;
    // The whole comparison; true when the last bucket found agreement or the first
    // probability larger. False after a stop request, a simulation error or a Zeno run.
    bool put(ConcreteState* initial) override;

    const std::vector<CompareBucket>& getBuckets() const { return buckets; }

private:
    struct Operand {
        int32_t boundKind = 0; // 0 steps, 1 global time, 2 a clock
        int32_t bound = 0;
        int32_t pathCode = 0;
        ExpressionRef goal;
        ExpressionRef clock;
    };

    void readOperands();
    // One run of an operand: its outcome and its end value (the bound clock, or the
    // step count of a step-bounded run). False when the query must end.
    bool runOperand(const Operand& operand, const ConcreteState& initial, bool& outcome, double& endValue);
    bool finish(bool verdict, bool reportRuns, int32_t runs);

    ConcreteQuery* query = nullptr; // owned through the collection
    double deltaMinus = 0.01;
    double deltaPlus = 0.01;
    double alpha = 0.001;
    double beta = 0.001;
    double u0 = 0.9;
    double u1 = 1.1;
    int32_t histogramBars = 0;
    double histogramWidth = 0.0;
    bool parametric = false;

    Operand operands[2];
    std::vector<CompareBucket> buckets;
    std::vector<double> gridPoints; // empty without a grid
};

SmcDriver* createProbaCompareChecker(FilterConfiguration& configuration);
