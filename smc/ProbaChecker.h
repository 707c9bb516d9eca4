#pragma once
// The driver of probability queries: bounded runs either reach a goal (the diamond
// forms) or keep a property throughout (the box forms, handed over as the negated
// property to reach). A bound on the probability is tested with Wald's sequential
// probability ratio test; an estimate is a Clopper-Pearson interval, narrowed run by
// run until it is no wider than twice epsilon, or taken over a fixed number of runs.

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/AbstractStatisticsProvider.h"
#include "smc/BoundClock.h"
#include "engine/SmcDrivers.h"
#include "smc/StatisticalDriver.h"

class ConcreteQuery;
class FilterConfiguration;

// The exact binomial interval for k successes in n runs at level alpha: two-sided
// at alpha / 2, one-sided at alpha when k = 0 or k = n. n must be positive.
struct ClopperPearson {
    double lower;
    double upper;
};
ClopperPearson clopperPearson(int32_t k, int32_t n, double alpha);

// The number of runs below which even the narrowest interval (that of k = 0 or
// k = n) is wider than twice epsilon: no interval can be narrow enough before it.
int32_t fewestRunsForWidth(double alpha, double epsilon);

class ProbaChecker : public StatisticalDriver, public AbstractStatisticsProvider, public BoundClock {
public:
    // The id under which the estimated number of runs still to come is reported.
    static constexpr int32_t remainingRunsStatistic = 3;

    ProbaChecker();
    ~ProbaChecker() override;

    void setProperty(const char* key, void* value) override;
    // Every run of the query; the verdict goes to the sink and is returned.
    bool put(ConcreteState* initial) override;
    // The estimate of the runs still to come (the bound for the default interval
    // minus the runs done), truncated to 32 bits; 0 for every other id.
    int32_t getStatistic(int32_t id) override;

    // Read by tests and the run builder.
    int32_t runs() const { return runsDone; }
    int32_t successCount() const { return successes; }

private:
    void keepBetterWitness(ConcreteState& state);
    void writeEstimate(const std::vector<double>& values);
    std::string histogramLabel() const;

    bool logEnabled = false;
    bool stopConditionMet = false;
    double histogramWidth = 0.0;
    int32_t histogramBars = 0;
    bool boxForm = false;
    bool estimating = true;
    double theta = 0.5;
    double epsilon = 0.1;
    double deltaMinus = 0.01;
    double deltaPlus = 0.01;
    double alpha = 0.001;
    double beta = 0.001;
    const std::string* logFileName = nullptr; // not owned
    ConcreteQuery* query = nullptr;           // owned through the collection
    int32_t successes = 0;
    int32_t runsDone = 0;
};

// A new probability driver; the registry is not used.
SmcDriver* createProbaChecker(FilterConfiguration& configuration);
