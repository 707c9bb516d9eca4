#pragma once
// A model checker over a small text model, checking queries as the command server
// does: one job per query, the verdict read from the job afterwards.

#include "TestJob.h"

#include "engine/ModelChecker.h"
#include "frontend/ModelLoader.h"
#include "frontend/PropertyBuilder.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/System.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace enginetest {

// Status letters as the front end shows them.
inline char letter(int32_t status)
{
    switch (status) {
    case AbstractJob::SATISFIED: return 'T';
    case AbstractJob::NOT_SATISFIED: return 'F';
    case AbstractJob::MAYBE_SATISFIED: return 'M';
    case AbstractJob::MAYBE_NOT_SATISFIED: return 'N';
    case AbstractJob::ERROR: return 'E';
    case AbstractJob::CHECKING: return 'C';
    default: return '?';
    }
}

class CheckedModel {
public:
    // Loads and initialises; a refusal at initialise is kept in `loadError`.
    CheckedModel(const std::string& text, const VerifierOptions& options)
    {
        ChannelTable::clear();
        document = std::make_unique<Mavo::TimedAutomataSystem>();
        if (Mavo::loadTextModel(text.c_str(), *document, true) != 1 || document->anyErrors()) {
            ADD_FAILURE() << "model not loaded:\n" << text;
            throw std::runtime_error("model not loaded");
        }
        checker = new ModelChecker(document.get(), options);
        try {
            checker->initialise();
        } catch (const std::exception& e) {
            loadError = e.what();
        }
    }

    ~CheckedModel()
    {
        // Jobs hold expressions of the checker's System: they go first, then the
        // checker before its document.
        job.reset();
        checker = nullptr;
    }

    PropertyEntry parse(const std::string& query)
    {
        PropertyBuilder properties(*document);
        properties.parse(query.c_str());
        if (properties.getProperties().size() != 1 || document->anyErrors()) {
            std::string messages;
            for (const Mavo::diag_entry_t& error : document->errorList())
                messages += " " + error.message;
            ADD_FAILURE() << "query not parsed: " << query << messages;
            throw std::runtime_error("query not parsed: " + query);
        }
        return properties.getProperties().front();
    }

    // A fresh job for the query, not yet checked.
    TestJob& prepareJob(const std::string& query)
    {
        job.reset();
        job = std::make_unique<TestJob>(parse(query));
        return *job;
    }

    // Checks the query and answers the status letter (E for an error, C for a
    // refusal that left the job checking).
    char check(const std::string& query)
    {
        TestJob& made = prepareJob(query);
        checker->checkJob(made);
        return letter(made.getStatus());
    }

    System& system() { return *checker->getSystem(); }

    std::unique_ptr<Mavo::TimedAutomataSystem> document;
    base::ObjectRef<ModelChecker> checker;
    std::unique_ptr<TestJob> job;
    std::string loadError;
};

} // namespace enginetest
