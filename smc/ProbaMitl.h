#pragma once
// The driver of MITL queries: a number of runs fixed by the Chernoff-Hoeffding bound
// for the requested precision and confidence, each monitored by formula progression
// until the formula is decided or the run cannot go on. The estimate is the share of
// satisfying runs, with the interval estimate +- epsilon cut to [0, 1].

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/SmcDrivers.h"
#include "pipeline/AbstractStatisticsProvider.h"
#include "runtime/MitlExpr.h"
#include "smc/BoundClock.h"
#include "smc/StatisticalDriver.h"

class ConcreteMitlQuery;

class ProbaMitl : public StatisticalDriver, public AbstractStatisticsProvider, public BoundClock {
public:
    // Steps of a run without the global time advancing by more than this, every
    // zenoStepLimit steps, make the run Zeno.
    static constexpr double zenoThreshold = 1.0;

    ProbaMitl();

    // The planned number of runs for the confidence 1 - alpha and the precision
    // epsilon: at least 1 or 0 (no run), at most the largest int32.
    static int32_t plannedRuns(double alpha, double epsilon);

    void setProperty(const char* key, void* value) override;
    void connect() override;
    // Every run of the query; false when no run was planned or the runs ended on a
    // simulation error or a Zeno run.
    bool put(ConcreteState* initial) override;
    // 3: the runs still to do; every other id 0.
    int32_t getStatistic(int32_t id) override;

    const ConcreteMitlQuery& monitor() const { return *mitlQuery; }

private:
    enum class RunEnd { finished, error, zeno };
    // One monitored run; the decision time of a satisfying run in decisionTime.
    RunEnd performMitlRun(ConcreteState& state, double& decisionTime);

    ConcreteMitlQuery* mitlQuery = nullptr; // owned through the collection
    double histogramWidth = 0.0;
    int32_t histogramBars = 0;
    int32_t runCount = 0;
    int32_t runsDone = 0;
    int32_t resolution = 256;
    MitlRef formula;
    double epsilon = std::numeric_limits<double>::quiet_NaN();
    double alpha = std::numeric_limits<double>::quiet_NaN();
    bool measure = false;
    bool decided = false;
    bool verdict = false;
    double delayVariable = 0.0;
    uint64_t seenDynamicSlots = 0;
    // Reused from query to query.
    std::vector<double> decisionTimes;
};

SmcDriver* createProbaMitl(FilterConfiguration& configuration);
