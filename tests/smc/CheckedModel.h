#pragma once
// A statistical query checked from end to end: a model loaded from text, its model
// checker with the real drivers in the table, and a job that answers errors as the
// server's job does.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../engine/ModelCheckerFixture.h"
#include "engine/AbstractJob.h"
#include "engine/ModelChecker.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/System.h"
#include "smc/SmcDriverRegistration.h"

namespace smctest {

class QueryJob : public AbstractJob {
public:
    explicit QueryJob(const PropertyEntry& property) : AbstractJob(property) {}
    void resetStatisticsCache() override {}
    void progress() override {}
    void reportError(const std::string& message) override {
        errors.push_back(message);
        // The server's job answers with an error reply: the check does not go on.
        throw std::runtime_error(message);
    }
    std::vector<std::string> errors;
};

using enginetest::letter;

inline VerifierOptions defaults() {
    VerifierOptions options;
    options.setStatisticalDefaults();
    return options;
}

inline bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The drivers are in the table before the model checker is made.
struct DriversRegistered {
    DriversRegistered() { registerSmcDrivers(); }
};

class Checked : private DriversRegistered {
public:
    Checked(const std::string& text, const VerifierOptions& options)
        : loaded(text, options), document(loaded.document), checker(loaded.checker) {
        if (!loaded.loadError.empty()) {
            ADD_FAILURE() << "model not initialised: " << loaded.loadError;
            throw std::runtime_error(loaded.loadError);
        }
    }
    Checked(const Checked&) = delete;
    Checked& operator=(const Checked&) = delete;

    // Checks the query; a refusal leaves its message in `refusal`.
    QueryJob& check(const std::string& query) {
        job.reset();
        job = std::make_unique<QueryJob>(loaded.parse(query));
        refusal.clear();
        try {
            checker->checkJob(*job);
        } catch (const std::runtime_error& e) {
            refusal = e.what();
        }
        return *job;
    }

    std::string text() const { return checker->getResultText(); }
    System& system() { return loaded.system(); }

    enginetest::CheckedModel loaded;
    std::unique_ptr<Mavo::TimedAutomataSystem>& document;
    base::ObjectRef<ModelChecker>& checker;
    // Declared after the model: the job holds expressions of the checker's system.
    std::unique_ptr<QueryJob> job;
    std::string refusal;
};

} // namespace smctest
