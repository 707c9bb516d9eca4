#pragma once
// A text model loaded, compiled and prepared by a model checker as the server makes
// one, with concrete states put together by location names and clock values.

#include "engine/ModelChecker.h"
#include "engine/VerifierOptions.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/ConcreteState.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace servertest {

class ConcreteModel {
public:
    explicit ConcreteModel(const std::string& text)
    {
        ChannelTable::clear();
        if (Mavo::loadTextModel(text.c_str(), document, true) != 1 || document.anyErrors()) {
            std::string errors;
            for (const auto& error : document.errorList())
                errors += error.message + "; ";
            ADD_FAILURE() << "model not loaded: " << errors;
            throw std::runtime_error("model not loaded");
        }
        checker = new ModelChecker(&document, options);
        checker->initialise();
        if (!checker->getSystem()) {
            ADD_FAILURE() << "model not compiled";
            throw std::runtime_error("model not compiled");
        }
    }
    ~ConcreteModel() { checker = nullptr; }
    ConcreteModel(const ConcreteModel&) = delete;
    ConcreteModel& operator=(const ConcreteModel&) = delete;

    System& system() { return *checker->getSystem(); }
    ModelChecker& modelChecker() { return *checker; }

    // The initial state moved to the named locations (one per static process, in
    // process order), with clocks 1, 2, ... set to the values given.
    std::unique_ptr<ConcreteState> state(const std::vector<std::string>& locations,
                                         const std::vector<double>& clocks) 
    {
        std::unique_ptr<ConcreteState> made(system().createInitialConcreteState());
        for (std::size_t p = 0; p < locations.size(); ++p)
            made->setLocation(static_cast<uint32_t>(p), location(p, locations[p]));
        for (std::size_t k = 0; k < clocks.size(); ++k)
            made->getValuation()[k + 1] = clocks[k];
        return made;
    }

    Location* location(std::size_t process, const std::string& name)
    {
        for (Location* location : system().processes.at(process)->locations)
            if (location->name == name)
                return location;
        ADD_FAILURE() << "no location " << name;
        throw std::runtime_error("no location " + name);
    }

    // The value of the static variable of that name in the state.
    int32_t value(ConcreteState& state, const std::string& name)
    {
        Variable* variable = system().findVariable(name);
        if (variable == nullptr)
            throw std::runtime_error("no variable " + name);
        return variable->getValue(&state);
    }

    VerifierOptions options;
    Mavo::TimedAutomataSystem document;
    base::ObjectRef<ModelChecker> checker;
};

} // namespace servertest
