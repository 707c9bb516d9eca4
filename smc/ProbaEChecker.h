#pragma once
// The driver of expectation queries: a given number of bounded runs, the maximum or
// the minimum of an expression over each run, and the mean and histogram of these
// values in the job. A time-bounded run ends at its bound, so that a value is taken
// only from states up to it.

#include <cstdint>
#include <vector>

#include "engine/SmcDrivers.h"
#include "smc/BoundClock.h"
#include "smc/StatisticalDriver.h"

class ConcreteValue;

class ProbaEChecker : public StatisticalDriver, public BoundClock {
public:
    ProbaEChecker();

    void setProperty(const char* key, void* value) override;
    void connect() override;
    // Every run of the query; true unless a simulation error or a Zeno run ended it.
    bool put(ConcreteState* initial) override;

private:
    ConcreteValue* valueSink = nullptr; // owned through the collection
    // Raised by the delay stage when a time-bounded run reaches its bound: nothing
    // after it counts.
    bool boundReached = false;
    int32_t histogramBars = 0;
    double histogramWidth = 0.0;
    int32_t runsRequested = 0;
    // Reused from query to query: one value per completed run.
    std::vector<double> values;
};

SmcDriver* createProbaEChecker(FilterConfiguration& configuration);
