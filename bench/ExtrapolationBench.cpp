// Per-state cost of the stages that keep an exploration finite and small: the three
// extrapolations (the global one with its clock reduction) and symmetry
// canonicalisation. States come from random runs of Fischer's protocol (internal
// edges, guards, resets, invariants and delays), one clock per process, so each
// stage sees zones of the model's natural dimension.

#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/Compiler.h"
#include "engine/ExtrapolationFilter.h"
#include "engine/LocalExtrapolationFilter.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/ClockExpr.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"
#include "storage/SymmetryFilter.h"

namespace {

// Fischer's protocol; with scalarset identifiers when asked.
std::string fischer(int n, bool scalarset)
{
    // Pid ranges over 1..N in the integer version, so id == 0 can mean the lock is free.
    const std::string id = scalarset ? "Id" : "int[1,N]";
    // For n = 4 this starts with "const int N = 4;" and the delay bound k = 2.
    std::string text = "const int N = " + std::to_string(n) + ";\nconst int k = 2;\n";
    // The scalarset version marks the lock with a separate taken flag instead of id == 0.
    if (scalarset)
        text += "typedef scalar[N] Id;\nint[0,1] taken;\nId id;\n";
    else
        text += "int[0,N] id;\n";
    // The integer version has N + 1 clocks, indexed by pid from 1 to N; the scalarset version has
    // one clock per Id.
    text += "clock x[" + std::string(scalarset ? "Id" : "N + 1") + "];\n";
    text += "process P(const " + id + " pid) {\n"
            "    state A, req { x[pid] <= k }, wait, cs;\n"
            "    init A;\n";
    if (scalarset)
        text += "    trans A -> req { guard taken == 0; assign x[pid] = 0; },\n"
                "          req -> wait { guard x[pid] <= k; assign x[pid] = 0, id = pid, taken = 1; },\n"
                "          wait -> req { guard taken == 0; assign x[pid] = 0; },\n"
                "          wait -> cs { guard x[pid] > k && id == pid; },\n"
                "          cs -> A { assign taken = 0; };\n";
    else
        text += "    trans A -> req { guard id == 0; assign x[pid] = 0; },\n"
                "          req -> wait { guard x[pid] <= k; assign x[pid] = 0, id = pid; },\n"
                "          wait -> req { guard id == 0; assign x[pid] = 0; },\n"
                "          wait -> cs { guard x[pid] > k && id == pid; },\n"
                "          cs -> A { assign id = 0; };\n";
    text += "}\nsystem P;\n";
    return text;
}

struct Model {
    explicit Model(const std::string& text)
    {
        ChannelTable::clear();
        // The text loader reports success with 1; any error in the list also stops the benchmark.
        if (Mavo::loadTextModel(text.c_str(), document, true) != 1 || !document.errorList().empty())
            throw std::runtime_error("benchmark model not loaded");
        compiler = new Compiler(&document);
        system = compiler->compileSystem();
        system->analyseProcesses();
    }
    ~Model()
    {
        // The model owns every walked state and recycles them when it goes.
        for (SymbolicState* s : states)
            s->recycle();
    }

    // Random runs over the internal edges from the initial state.
    void walk(std::size_t count, uint32_t seed)
    {
        std::mt19937 random(seed);
        SymbolicState* current = system->createInitialState();
        // The initial state is delayed and cut by the invariants, as every later state is.
        current->delay();
        system->checkInvariants(current, nullptr, nullptr);
        states.push_back(current);
        while (states.size() < count) {
            // One process is picked at random, and then one of the edges leaving its current
            // location.
            const auto p = static_cast<uint32_t>(random() % system->staticProcessCount());
            Process* process = system->processes[p];
            const auto& out = process->outgoing[static_cast<std::size_t>(current->getLocation(p)->localIndex)];
            // A location with no outgoing edges is skipped, and another process is drawn.
            if (out.empty())
                continue;
            Edge* edge = out[random() % out.size()].get();
            // The successor is built on a copy, so a failed try leaves current as it was.
            SymbolicState* next = current->copy();
            // The edge goes to executeUpdates as a null-terminated transition of one edge.
            Edge* const transition[] = {edge, nullptr};
            bool ok = edge->checkGuard(next);
            if (ok) {
                system->executeUpdates(next, transition);
                next->setLocation(p, edge->target);
                ok = system->checkInvariants(next, nullptr, nullptr);
            }
            if (ok) {
                next->delay();
                // After the delay, the successor is kept only if it meets the invariants and its
                // zone is not empty.
                ok = system->checkInvariants(next, nullptr, nullptr) && !next->zone.isEmpty();
            }
            if (!ok) {
                next->recycle();
                // Now and then start again, so that runs do not stall.
                if (random() % 8 == 0)
                    current = states[random() % states.size()];
                continue;
            }
            states.push_back(next);
            current = next;
        }
    }

    Mavo::TimedAutomataSystem document;
    base::ObjectRef<Compiler> compiler;
    base::ObjectRef<System> system;
    std::vector<SymbolicState*> states;
};

class CountingSink : public pipeline::Sink<storage::Successor> {
public:
    bool put(storage::Successor*) override
    {
        ++count;
        return true;
    }
    uint64_t count = 0;
};

// Each iteration: one walked state copied into a work state, then the stage.
void runOn(benchmark::State& run, Model& model, pipeline::Filter<storage::Successor, storage::Successor>& stage)
{
    CountingSink sink;
    stage.setSink(&sink);
    stage.connect();
    SymbolicState* work = model.system->newSymbolicState();
    std::size_t i = 0;
    for (auto _ : run) {
        // The walked state is copied into work for each item, so the stage changes work and not
        // the stored state. States are used in turn and start over after the last.
        work->assign(*model.states[i]);
        // The item carries no transition, only the state.
        storage::Successor item{work, nullptr, nullptr};
        benchmark::DoNotOptimize(stage.put(&item));
        if (++i == model.states.size())
            i = 0;
    }
    work->recycle();
    // The dim counter reports the model's clock count, which is the dimension of the zones the
    // stage saw.
    run.counters["dim"] = static_cast<double>(model.system->clockCount());
    run.SetItemsProcessed(static_cast<int64_t>(run.iterations()));
}

template <typename Stage>
void Extrapolation(benchmark::State& run)
{
    Model model(fischer(static_cast<int>(run.range(0)), false));
    // The walk always uses 2000 states and seed 1, so every stage sees the same states for a given
    // N.
    model.walk(2000, 1);
    Stage stage;
    ExtrapolationInfo property;
    stage.setProperty(storage::VERIFIER_SYSTEM, model.system.get());
    stage.setProperty(storage::VERIFIER_EXPRESSION_INFO, &property);
    runOn(run, model, stage);
}

// The global stage with a property difference x[1] - x[2] <= 1, so that zones
// straddling it are split and merged again.
void MaxWithDifferences(benchmark::State& run)
{
    Model model(fischer(static_cast<int>(run.range(0)), false));
    model.walk(2000, 1);
    ExtrapolationFilter stage;
    ExtrapolationInfo property;
    // Taking clock 0 as the reference and x[0] as clock 1, clocks 2 and 3 are x[1] and x[2]. The
    // raw bound (1, false) gives x[1] - x[2] <= 1.
    ExpressionRef difference(new SimpleConstraintExpr({2, 3, dbm::rawBound(1, false)}));
    // Visiting the expression records its difference in the extrapolation info the stage reads.
    difference->accept(property);
    stage.setProperty(storage::VERIFIER_SYSTEM, model.system.get());
    stage.setProperty(storage::VERIFIER_EXPRESSION_INFO, &property);
    runOn(run, model, stage);
}

void SymmetryCanonicalisation(benchmark::State& run)
{
    // Symmetry needs the scalarset version of the model.
    Model model(fischer(static_cast<int>(run.range(0)), true));
    model.walk(2000, 1);
    storage::SymmetryFilter stage;
    // The stage takes its scalarset information from the compiler that built the system.
    stage.setProperty(storage::VERIFIER_SCALARSET_INFO, model.compiler->getScalarsetInfo());
    stage.setProperty(storage::VERIFIER_SYSTEM, model.system.get());
    runOn(run, model, stage);
}

BENCHMARK_TEMPLATE(Extrapolation, LULocalExtrapolationFilter)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK_TEMPLATE(Extrapolation, LocalExtrapolationFilter)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK_TEMPLATE(Extrapolation, ExtrapolationFilter)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(MaxWithDifferences)->Arg(4)->Arg(8)->Arg(16);
// Symmetry is measured for 4 and 8 processes only; the other stages also run with 16.
BENCHMARK(SymmetryCanonicalisation)->Arg(4)->Arg(8);

} // namespace
