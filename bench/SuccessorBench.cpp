// Successor computation: source states expanded per second through the enumeration,
// copy, successor and delay stages (the copy stage is the priority stage in a model
// with channel priorities). The source states are collected beforehand by random walks
// through the same stages, so each model is measured on states a search meets.
//
// The models come from bench/models/generate.py (python3 must be on the path).

#include <benchmark/benchmark.h>

#include "GeneratedModels.h"

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/Compiler.h"
#include "engine/FilterConfiguration.h"
#include "engine/SuccessorFilterBroadcast.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "pipeline/Filter.h"
#include "runtime/ChannelTable.h"
#include "runtime/EdgeVector.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"
#include "storage/Successor.h"

namespace {

using benchmodels::generate;

// Keeps each successor it is given (or gives it back to its pool).
class Collector : public pipeline::Sink<storage::Successor> {
public:
    bool put(storage::Successor* item) override
    {
        if (item == nullptr)
            return true;
        ++count;
        if (keep)
            states.push_back(item->state);
        else
            item->state->recycle();
        return true;
    }

    bool keep = false;
    uint64_t count = 0;
    std::vector<SymbolicState*> states;
};

// One compiled model with the stages of a search's successor chain, taken by name
// from the registry as a search takes them.
class Expansion {
public:
    explicit Expansion(const std::string& arguments)
    {
        ChannelTable::clear();
        const std::string text = generate(arguments);
        const int loaded = Mavo::loadXmlModel(text.c_str(), document, true);
        if (loaded != 0 || !document.errorList().empty()) {
            std::string errors;
            for (const auto& error : document.errorList())
                errors += "; " + error.message + " (" + error.context + ")";
            throw std::runtime_error("the model " + arguments + " does not load" + errors);
        }
        compiler = new Compiler(&document);
        system = compiler->compileSystem();
        // As the model checker prepares a compiled model: edge lists and local bounds.
        system->analyseProcesses();
        // The stages the model checker names for such a model.
        if (system->usesPriorities)
            registry.alias(filters::COPY, filters::PRIORITY);
        if (system->broadcastClockGuards)
            registry.set(filters::SUCCESSOR, createSuccessorFilterBroadcast);
        transition = take<pipeline::Filter<SymbolicState, storage::Successor>>(filters::TRANSITION);
        copy = take<pipeline::Filter<storage::Successor, storage::Successor>>(filters::COPY);
        successor = take<pipeline::Filter<storage::Successor, storage::Successor>>(filters::SUCCESSOR);
        delay = take<pipeline::Filter<storage::Successor, storage::Successor>>(filters::DELAY);
        int32_t level = 1;
        for (auto& stage : stages) {
            stage->setProperty(storage::VERIFIER_SYSTEM, system.get());
            stage->setProperty(storage::VERIFIER_SPACEOPT, &level);
        }
        transition->setSink(copy);
        copy->setSink(successor);
        successor->setSink(delay);
        delay->setSink(&sink);
        for (auto& stage : stages)
            stage->connect();
    }

    ~Expansion()
    {
        for (SymbolicState* state : samples)
            state->recycle();
        stages.clear();
        EdgeVectorSet::clear();
    }

    // Source states met by random walks of the given depth from the initial state.
    void collect(std::size_t count, std::size_t depth)
    {
        std::mt19937 random(20261214);
        sink.keep = true;
        SymbolicState* current = system->createInitialState();
        std::size_t steps = 0;
        while (samples.size() < count) {
            samples.push_back(current->clone());
            transition->put(current);
            if (sink.states.empty() || ++steps == depth) {
                for (SymbolicState* state : sink.states)
                    state->recycle();
                sink.states.clear();
                current = system->createInitialState();
                steps = 0;
                continue;
            }
            const std::size_t chosen = std::uniform_int_distribution<std::size_t>(0, sink.states.size() - 1)(random);
            current = sink.states[chosen];
            for (std::size_t i = 0; i < sink.states.size(); ++i)
                if (i != chosen)
                    sink.states[i]->recycle();
            sink.states.clear();
        }
        current->recycle();
        sink.keep = false;
        sink.count = 0;
    }

    void expand(std::size_t i) { transition->put(samples[i % samples.size()]->clone()); }

    uint64_t successors() const { return sink.count; }

private:
    template <typename Stage>
    Stage* take(const char* name)
    {
        std::unique_ptr<pipeline::Connectable> made(registry.create(name));
        auto* stage = dynamic_cast<Stage*>(made.get());
        if (stage == nullptr)
            throw std::runtime_error(std::string("no stage ") + name);
        stages.push_back(std::move(made));
        return stage;
    }

    Mavo::TimedAutomataSystem document;
    base::ObjectRef<Compiler> compiler;
    base::ObjectRef<System> system;
    FilterConfiguration registry;
    std::vector<std::unique_ptr<pipeline::Connectable>> stages;
    pipeline::Filter<SymbolicState, storage::Successor>* transition = nullptr;
    pipeline::Filter<storage::Successor, storage::Successor>* copy = nullptr;
    pipeline::Filter<storage::Successor, storage::Successor>* successor = nullptr;
    pipeline::Filter<storage::Successor, storage::Successor>* delay = nullptr;
    Collector sink;
    std::vector<SymbolicState*> samples;
};

void expandStates(benchmark::State& state, const std::string& model)
{
    Expansion expansion(model);
    expansion.collect(2000, 60);
    std::size_t i = 0;
    for (auto _ : state)
        expansion.expand(i++);
    state.SetItemsProcessed(state.iterations());
    state.counters["successors/state"] =
        static_cast<double>(expansion.successors()) / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(expandStates, fischer6, std::string("fischer 6"));
BENCHMARK_CAPTURE(expandStates, fischer10, std::string("fischer 10"));
BENCHMARK_CAPTURE(expandStates, csmacd8, std::string("csmacd 8"));
BENCHMARK_CAPTURE(expandStates, csmacd12, std::string("csmacd 12"));
BENCHMARK_CAPTURE(expandStates, csmacd8Priorities, std::string("csmacd 8 --priorities"));

} // namespace
