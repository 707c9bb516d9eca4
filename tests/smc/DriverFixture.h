#pragma once
// A statistical driver run on a compiled model as the model checker's run builder
// runs it: factory, verdict sink, keys, connect, one put of the initial state,
// disconnect. The job is given its kind, bound, run count and compiled goal by hand,
// as the model checker's property set-up would.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CompiledSystem.h"
#include "base/RandomGenerator.h"
#include "engine/AbstractJob.h"
#include "engine/FilterConfiguration.h"
#include "engine/ResultSinks.h"
#include "frontend/PropertyBuilder.h"
#include "pipeline/Connectable.h"
#include "pipeline/Filter.h"
#include "runtime/ConcreteState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"

namespace smctest {

class DriverJob : public AbstractJob {
public:
    explicit DriverJob(const PropertyEntry& property) : AbstractJob(property) {}
    void resetStatisticsCache() override {}
    void progress() override { ++ticks; }
    void reportError(const std::string& message) override { errors.push_back(message); }

    int ticks = 0;
    std::vector<std::string> errors;
};

// Asks the driver to stop from inside the runs, as the server does while it reports
// progress, when the run reaches the given progress tick.
class StoppingJob : public DriverJob {
public:
    using DriverJob::DriverJob;
    void progress() override {
        DriverJob::progress();
        if (ticks == stopAt && driver != nullptr) {
            bool request = true;
            driver->setProperty(storage::VERIFIER_STOP, &request);
        }
    }
    int stopAt = -1;
    pipeline::Connectable* driver = nullptr;
};

// The settings a run builder sends, with the drivers' defaults.
struct DriverSettings {
    double probability = -1.0; // at most 0: estimate
    double deltaMinus = 0.01;
    double deltaPlus = 0.01;
    double alpha = 0.001;
    double beta = 0.001;
    double epsilon = 0.1;
    double histogramWidth = 0.0;
    int32_t histogramBars = 0;
    int32_t traceOption = 0;
    bool silent = true;
    bool log = false;
    std::string logFile;
    double timeStep = 0.01;
};

class DriverFixture {
public:
    // The seed counter starts afresh, so a test runs the same alone or after others.
    explicit DriverFixture(const std::string& text) : model(text)
    {
        model.system().analyseProcesses();
        base::RandomGenerator::setSeed(1);
    }

    System& system() { return model.system(); }

    // The query parsed as the front end parses it and set up as the model checker
    // sets it up: the path predicate (negated for the box forms), for estimates the
    // stop condition (the negated second formula), the run count, the bound kind
    // (0 steps, 1 time, 2 a clock, compiled last) and the bound value.
    std::unique_ptr<DriverJob> job(const std::string& query)
    {
        PropertyBuilder properties(model.document());
        properties.parse(query.c_str());
        if (properties.getProperties().size() != 1 || !model.document().errorList().empty()) {
            ADD_FAILURE() << "query not parsed: " << query;
            throw std::runtime_error("query not parsed: " + query);
        }
        auto made = std::make_unique<DriverJob>(properties.getProperties().front());
        const Mavo::expression_t& f = made->getFormula();
        const PropertyKind kind = made->getKind();
        const bool box = kind == QUERY_PROBA_BOX_TEST || kind == QUERY_PROBA_BOX_ESTIMATE;
        Compiler& compiler = model.compiler();
        ExpressionRef goal = compiler.compilePredicate(f[3], ExpressionRef());
        made->addExpression(f[3], box ? goal->negate() : goal);
        if (kind == QUERY_PROBA_BOX_ESTIMATE || kind == QUERY_PROBA_DIAMOND_ESTIMATE)
            made->addExpression(f[4], compiler.compilePredicate(f[4], ExpressionRef())->negate());
        made->runCount = f[0].intValue();
        made->boundValue = f[2].intValue();
        if (f[1].kind() == Mavo::CONSTANT) {
            made->boundKind = f[1].intValue() != 0 ? 1 : 0;
        } else {
            made->boundKind = 2;
            made->addExpression(f[1], compiler.compileExpression(f[1], false));
        }
        return made;
    }

    // Keys in the run builder's order, connect, put, disconnect; the verdict.
    bool run(pipeline::Filter<ConcreteState, bool>& driver, AbstractJob& job, const DriverSettings& s = DriverSettings())
    {
        return runWith(driver, [&] { send(driver, job, s); });
    }

    // The verdict sink, the keys that sendKeys sends, connect, one put of the initial
    // state, disconnect; the verdict, which the sink must have been given too.
    template <typename SendKeys>
    bool runWith(pipeline::Filter<ConcreteState, bool>& driver, SendKeys sendKeys)
    {
        SimpleStop stop;
        driver.setSink(&stop);
        sendKeys();
        driver.connect();
        std::unique_ptr<ConcreteState> initial(model.system().createInitialConcreteState());
        bool verdict = false;
        try {
            verdict = driver.put(initial.get());
        } catch (...) {
            initial.reset();
            driver.disconnect();
            throw;
        }
        initial.reset();
        driver.disconnect();
        EXPECT_EQ(stop.getResult(), verdict);
        return verdict;
    }

    void send(pipeline::Filter<ConcreteState, bool>& driver, AbstractJob& job, DriverSettings s)
    {
        using namespace storage;
        settings = s;
        bool silentFlag = s.silent;
        driver.setProperty(VERIFIER_SYSTEM, &model.system());
        driver.setProperty(VERIFIER_SILENT, &silentFlag);
        driver.setProperty(VERIFIER_JOB, &job);
        ExpressionRef goal = job.getExpression(0);
        driver.setProperty(VERIFIER_EXPRESSION, goal.get());
        driver.setProperty(VERIFIER_PROBABILITY, &settings.probability);
        driver.setProperty(VERIFIER_DELTAMINUS, &settings.deltaMinus);
        driver.setProperty(VERIFIER_DELTAPLUS, &settings.deltaPlus);
        driver.setProperty(VERIFIER_DELTATIME, &settings.timeStep);
        driver.setProperty(VERIFIER_ALPHA, &settings.alpha);
        driver.setProperty(VERIFIER_BETA, &settings.beta);
        driver.setProperty(VERIFIER_EPSILON, &settings.epsilon);
        driver.setProperty(VERIFIER_HISTOWIDTH, &settings.histogramWidth);
        driver.setProperty(VERIFIER_HISTOBARS, &settings.histogramBars);
        driver.setProperty(VERIFIER_SMCLOG, &settings.log);
        driver.setProperty(VERIFIER_SMCLOGFILENAME, &settings.logFile);
        driver.setProperty(VERIFIER_FEEDBACK, &feedback);
        driver.setProperty(VERIFIER_SMCSTRATEGY, nullptr);
        driver.setProperty(VERIFIER_OPTIONTRACE, &settings.traceOption);
    }

    CompiledSystem model;
    FilterConfiguration registry;
    DriverSettings settings;
    std::string feedback;
};

} // namespace smctest
