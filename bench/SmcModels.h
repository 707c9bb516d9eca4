#pragma once
// What the statistical benchmarks share: the two-process model, a compiled model
// prepared as the model checker prepares one, a job that reports nothing, and the
// delay and transition stages of a random run wired together.

#include <stdexcept>
#include <string>

#include "compiler/Compiler.h"
#include "engine/AbstractJob.h"
#include "frontend/ModelLoader.h"
#include "frontend/PropertyEntry.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/ConcreteState.h"
#include "runtime/System.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "storage/ConfigurationKeys.h"

namespace benchmodels {

inline const std::string twoProcessModel = std::string(KORVAN_BENCH_MODELS) + "/smc-two-process.xml";

struct LoadedModel {
    // source: a file name for XML, the text itself for the model language.
    explicit LoadedModel(const std::string& source, bool xml = true) {
        ChannelTable::clear();
        const int loaded = xml ? Mavo::loadXmlModelFile(source.c_str(), document, true)
                               : Mavo::loadTextModel(source.c_str(), document, true);
        if (loaded < 0 || !document.errorList().empty())
            throw std::runtime_error("model not loaded: " + source);
        compiler = new Compiler(&document);
        system = compiler->compileSystem();
        system->analyseProcesses();
    }
    ~LoadedModel() {
        if (system)
            system->progressMeasures.clear();
    }
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;

    ExpressionRef predicate(const char* text) {
        return compiler->compilePredicate(Mavo::parseExpression(text, document, true), ExpressionRef());
    }

    // An observed expression; a predicate is observed as its 0/1 value over time.
    ExpressionRef observed(const std::string& text, bool isPredicate) {
        const Mavo::expression_t e = Mavo::parseExpression(text.c_str(), document, true);
        if (e.isNull() || !document.errorList().empty())
            throw std::runtime_error("expression not parsed: " + text);
        if (!isPredicate)
            return compiler->compileExpression(e, true);
        ExpressionRef wrapped(new ValueClockExpr(compiler->compilePredicate(e, ExpressionRef())));
        wrapped->timeDependent = true;
        return wrapped;
    }

    Mavo::TimedAutomataSystem document;
    base::ObjectRef<Compiler> compiler;
    base::ObjectRef<System> system;
};

class QuietJob : public AbstractJob {
public:
    explicit QuietJob(const PropertyEntry& property = PropertyEntry()) : AbstractJob(property) {}
    void resetStatisticsCache() override {}
    void progress() override {}
    void reportError(const std::string&) override {}
};

// The delay stage feeding the transition stage, which feeds `sink`; the caller sets
// what else it needs (bound, counters) and connects.
struct RunStages {
    RunStages(System& system, pipeline::Sink<ConcreteState>* sink) {
        delay.setProperty(storage::VERIFIER_SYSTEM, &system);
        delay.setProperty(storage::VERIFIER_FEEDBACK, &feedback);
        trans.setProperty(storage::VERIFIER_SYSTEM, &system);
        trans.setProperty(storage::VERIFIER_FEEDBACK, &feedback);
        delay.errorFlag = trans.errorFlag = &error;
        delay.blockedFlag = &blocked;
        trans.delayBits = &delay.rememberedBits();
        delay.setSink(&trans);
        trans.setSink(sink);
    }

    std::string feedback;
    bool error = false;
    bool blocked = false;
    ConcreteDelay delay{false};
    ConcreteTrans trans;
};

} // namespace benchmodels
