#pragma once
// The driver of simulate queries: up to N random runs from one initial state, each
// bounded by steps, by time or by a clock, recording the curve of every observed
// expression into the job. With a run filter a run ends as soon as the filter holds,
// only such accepting runs are kept, and the simulation stops once it has the
// requested number of them. On request it writes a sampling log per run and a tail
// log of each run's last values, and keeps one run as the job's witness.

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "pipeline/AbstractStatisticsProvider.h"
#include "engine/SmcDrivers.h"
#include "smc/BoundClock.h"
#include "smc/ConcreteSuccessor.h"
#include "smc/SeriesStage.h"
#include "smc/StatisticalDriver.h"
#include "smc/records/SimulationTrajectories.h"

class ConcreteQuery;
class FilterConfiguration;
class PrePostDelay;
class SMCDummySink;

// Records, after every delay and before the transition, one point per series at the
// state the delay reached.
class PostDelay : public SeriesStage {
public:
    using SeriesStage::SeriesStage;

    bool put(ConcreteSuccessor* item) override;
};

class ProbaSimulator : public StatisticalDriver, public AbstractStatisticsProvider, public BoundClock {
public:
    // The id under which the runs still to do are reported.
    static constexpr int32_t remainingRunsStatistic = 3;

    ProbaSimulator();
    ~ProbaSimulator() override;

    // "verifier:SMCRESOLUTION", "verifier:SMCSAMPLINGTIME", the job and the frame's
    // keys; every key then goes on to the stages.
    void setProperty(const char* key, void* value) override;
    // With a run filter, the filter goes to the query sink and the delay stage.
    void connect() override;
    // Every run of the query; true (also given to the sink) when a run was recorded.
    bool put(ConcreteState* initial) override;
    int32_t getStatistic(int32_t id) override;

    int32_t runs() const { return runsDone; }

protected:
    // progress -> delay -> switch points -> point after the delay -> transition ->
    // query sink (with a run filter) or the sink that accepts everything.
    void wireChain() override;

private:
    enum class RunEnd { normal, accepted, error };

    RunEnd performSimulationRun(ConcreteState& state);
    // New series for the processes of foreach expressions that became active.
    void expandForeach(ConcreteState& state, std::vector<SimulationSeries>& added);
    void recordPoints(ConcreteState& state, double x);
    void appendSeries(ConcreteState& state, std::vector<SimulationSeries>& added, double x);
    void writeSample(double x);
    void openSamplingLog(int32_t run);
    void endRun(ConcreteState& state, bool accepting);
    bool betterThanWitness(ConcreteState& state);

    int32_t resolution = 256;
    double samplingTime = 0.0;
    bool hasPredicate = false;
    ExpressionRef predicate;
    bool predicateMet = false;
    int32_t runsToDo = 0;
    int32_t runsDone = 0;
    // Targets of the query sink's and the delay stage's flags that nothing reads.
    bool goalFlag = false;
    bool stopConditionFlag = false;

    PrePostDelay* prePostDelay = nullptr;  // owned through the collection
    PostDelay* postDelay = nullptr;        // owned through the collection
    ConcreteQuery* query = nullptr;        // owned through the collection
    SMCDummySink* dummySink = nullptr;     // owned through the collection

    std::vector<LastPoint> lastPoints;
    uint64_t seenDynamicSlots = 0;
    std::set<int32_t> activeBefore;

    std::ofstream samplingLog;
    std::ofstream tailLog;
    std::vector<double> previousValues;
    double previousX = 0.0;
    double nextSample = 0.0;
    bool firstPass = true;
    bool startWritten = false;
};

// The plot block of a simulate query's curves, its x axis labelled after the job's
// run bound: steps, time, or the text of the bounding expression.
void writeSimulationsPlot(const SimulationTrajectories& trajectories, std::ostream& out, const AbstractJob& job);

// A new simulation driver; the registry is not used.
SmcDriver* createProbaSimulator(FilterConfiguration& configuration);
