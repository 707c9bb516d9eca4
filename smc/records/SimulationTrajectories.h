#pragma once
// The curves of a simulate query: one series per observed expression, one point list
// per run.

#include "runtime/Expression.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct TrajectoryPoint {
    double time = 0.0;
    double value = 0.0;
};

using TrajectoryRun = std::vector<TrajectoryPoint>;

struct SimulationSeries {
    std::string text;
    ExpressionRef expression;
    bool isClock = false;
    std::vector<TrajectoryRun> runs;
    int32_t instance = 0; // -1 for a foreach series as written, which records nothing
    bool gone = false;
    std::set<uint64_t> keys;
};

class SimulationTrajectories {
public:
    SimulationTrajectories() = default;
    SimulationTrajectories(const SimulationTrajectories&) = delete;
    SimulationTrajectories& operator=(const SimulationTrajectories&) = delete;

    // Back to the zeroed record of a new job.
    void clear()
    {
        runsRequested = 0;
        acceptedLimit = 0;
        series.clear();
        predicate = ExpressionRef();
        hasPredicate = false;
        recordedRuns = 0;
        totalRuns = 0;
    }

    uint64_t runsRequested = 0;
    uint64_t acceptedLimit = 0; // 0 for no limit
    std::vector<SimulationSeries> series;
    ExpressionRef predicate;
    bool hasPredicate = false;
    uint64_t recordedRuns = 0;
    uint64_t totalRuns = 0;
};
