#pragma once
// The driver of expectation queries: a given number of bounded runs, the maximum or
// the minimum of an expression over each run, and the mean and histogram of these
// values in the job.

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
    int32_t histogramBars = 0;
    double histogramWidth = 0.0;
    int32_t runsRequested = 0;
    // Reused from query to query: one value per completed run.
    std::vector<double> values;
};

SmcDriver* createProbaEChecker(FilterConfiguration& configuration);
