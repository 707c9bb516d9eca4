#pragma once
// A model text loaded, checked and compiled into its System, for tests of any folder.
// A model that does not load fails the test with the document's errors. The channel
// table is process-wide, so it is emptied first: the model's channels are numbered
// from 1.
//
//     CompiledSystem model(R"(chan c; process P() { state A; init A; } system P;)");
//     System& system = model.system();
//     // Initial states: a symbolic one from system.createInitialState() and a concrete
//     // one from system.createInitialConcreteState(); the caller owns and deletes them.
//     // Property formulas go through model.compiler() (compilePredicate and friends)
//     // on the expressions that model.parse(text) makes.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/Object.h"
#include "compiler/Compiler.h"
#include "compiler/Program.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/System.h"

class CompiledSystem {
public:
    // Loads the text (new syntax) and compiles it; compile errors propagate.
    explicit CompiledSystem(const std::string& text)
    {
        ChannelTable::clear();
        const int loaded = Mavo::loadTextModel(text.c_str(), document_, true);
        if (loaded != 1 || !document_.errorList().empty()) {
            std::string errors;
            for (const auto& error : document_.errorList()) {
                errors += error.message + " at " + std::to_string(error.startPos) + ": " + error.context + "; ";
            }
            ADD_FAILURE() << "model not loaded: " << errors;
            throw std::runtime_error("model not loaded: " + errors);
        }
        compiler_ = new Compiler(&document_);
        system_ = compiler_->compileSystem();
    }
    ~CompiledSystem()
    {
        // The progress measures' code holds the Program, which holds the System.
        if (system_) {
            system_->progressMeasures.clear();
        }
    }
    CompiledSystem(const CompiledSystem&) = delete;
    CompiledSystem& operator=(const CompiledSystem&) = delete;

    Mavo::TimedAutomataSystem& document() { return document_; }
    Compiler& compiler() { return *compiler_; }
    System& system() { return *system_; }
    Program& program() { return *compiler_->program; }

    // An expression over the model's names, type-checked in the global scope.
    Mavo::expression_t parse(const std::string& text)
    {
        const size_t before = document_.errorList().size();
        const Mavo::expression_t e = Mavo::parseExpression(text.c_str(), document_, true);
        if (e.isNull() || document_.errorList().size() != before) {
            std::string errors;
            for (size_t i = before; i < document_.errorList().size(); ++i) {
                errors += document_.errorList()[i].message + "; ";
            }
            ADD_FAILURE() << "expression not parsed: " << text << ": " << errors;
            throw std::runtime_error("expression not parsed: " + text);
        }
        return e;
    }

private:
    Mavo::TimedAutomataSystem document_;
    base::ObjectRef<Compiler> compiler_;
    base::ObjectRef<System> system_;
};
