#pragma once
// A stage of a simulation's run chain that records points of the job's curves. It
// takes the job (its curves, whether runs are bounded by time, its bound clock) and
// reads the driver's count of transitions for runs bounded by steps.

#include <cstdint>
#include <vector>

#include "pipeline/Filter.h"
#include "runtime/ConcreteState.h"
#include "smc/BoundClock.h"
#include "smc/ConcreteSuccessor.h"
#include "smc/records/SimulationTrajectories.h"

class SeriesStage : public pipeline::AbstractFilter<ConcreteSuccessor, ConcreteSuccessor>, public BoundClock {
public:
    // stepCount: the driver's count of transitions in the current run.
    explicit SeriesStage(int32_t* stepCount) : stepCount(stepCount) {}
    SeriesStage(const SeriesStage&) = delete;
    SeriesStage& operator=(const SeriesStage&) = delete;

    // Takes only the job.
    void setProperty(const char* key, void* value) override;

    // Set by the driver: before the runs, and the slot at every run start.
    std::vector<LastPoint>* lastPoints = nullptr;  // not owned; one per series
    double tolerance = 0.0;
    int32_t runSlot = 0;

protected:
    // The curve's x at the state: the bound's time, or the step count.
    double abscissa(ConcreteState& state) const;

    SimulationTrajectories* trajectories = nullptr;  // the job's, not owned

private:
    int32_t* stepCount;  // not owned
    bool timeBounded = false;
};

// A foreach series as written records nothing, and one whose process has ended
// records no more.
bool recordsNothing(const SimulationSeries& series);
