#pragma once
// The curves of a simulate query: one series per observed expression, one point list
// per run.

#include "model/SourceRange.h"
#include "runtime/Expression.h"

#include <cstdint>
#include <iosfwd>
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

// What the recorder keeps of a series between two offers of a point.
struct LastPoint {
    bool stored = false;  // the last offer changed the run; false: it is still pending
    double time = 0.0;
    double value = 0.0;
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

    // Every curve with precision 16, for diagnostics.
    void describe(std::ostream& out) const;

    uint64_t runsRequested = 0;
    uint64_t acceptedLimit = 0; // 0 for no limit
    std::vector<SimulationSeries> series;
    ExpressionRef predicate;
    bool hasPredicate = false;
    uint64_t recordedRuns = 0;
    uint64_t totalRuns = 0;
};

// Offers one point to a run; true when the run changed. Straight stretches shrink to
// their ends and points closer than the tolerance in time collapse, so a curve keeps
// its corners and the last value before each change. A value that is not finite
// throws CannotEvaluateExpression with the series' text.
bool addTrajectoryPoint(TrajectoryRun& run, double time, double value, double tolerance, const LastPoint& last,
                        const SimulationSeries& series, Mavo::source_range_t sourceRange);

// 0xRRGGBB in single precision; a hue outside [0, 360] gives grey.
uint32_t hsvToRgb(float hue, float saturation, float value);

// The colour of run r of series s: a hue per series, later runs fading.
uint32_t curveColour(std::size_t seriesIndex, std::size_t seriesCount, std::size_t runIndex, std::size_t runCount);

// The plot block of a simulate query. boundKind 0 labels the x axis "steps", 1
// "time", 2 or more with the text of the bound expression.
void writeSimulationsPlot(const SimulationTrajectories& trajectories, std::ostream& out, int32_t boundKind,
                          const std::string& boundText);
