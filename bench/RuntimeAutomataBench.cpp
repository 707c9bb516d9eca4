// Interning transitions happens for every successor; the urgency test before every
// delay.

#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/ChannelTable.h"
#include "runtime/DiscreteState.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"

namespace {

// Every clock operation succeeds without doing anything and each clock reads as 0, so the urgency
// test only exercises the discrete part of the state.
class BenchState : public DiscreteState {
public:
    using DiscreteState::DiscreteState;
    bool constrainAll(const dbm::DbmConstraint*, uint64_t) override { return true; }
    bool constrainDouble(uint32_t, uint32_t, double, bool) override { return true; }
    bool constrain(uint32_t, uint32_t, int32_t) override { return true; }
    void resetClock(uint32_t, int32_t) override {}
    void copyClock(uint32_t, uint32_t) override {}
    void setClockValue(uint32_t, double, Mavo::source_range_t) override {}
    void getClockValue(uint32_t, double& value, Mavo::source_range_t) override { value = 0.0; }
};

// Distinct pointer values; interning hashes them and never follows them.
Edge* fakeEdge(std::size_t i) { return reinterpret_cast<Edge*>(uintptr_t(0x1000) + 16 * i); }

// Interns 1024 arrays beforehand, then times lookups of arrays that are already in the set. Arrays
// are spaced 8 pointers apart and have at most 4 edges, so no two share a pointer: with k 1 and
// length 3 they are fakeEdge 8, 9 and 10.
void BM_InternFound(benchmark::State& state)
{
    const auto length = static_cast<std::size_t>(state.range(0));
    // Emptied before and after, so the set holds only this benchmark's fake pointers.
    EdgeVectorSet::clear();
    std::vector<std::vector<Edge*>> arrays;
    for (std::size_t k = 0; k < 1024; ++k) {
        std::vector<Edge*> array;
        for (std::size_t i = 0; i < length; ++i)
            array.push_back(fakeEdge(k * 8 + i));
        // The null entry ends the array for interning.
        array.push_back(nullptr);
        EdgeVector::intern(array.data());
        arrays.push_back(array);
    }
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EdgeVector::intern(arrays[k].data()).get());
        k = (k + 1) % arrays.size();
    }
    EdgeVectorSet::clear();
}
BENCHMARK(BM_InternFound)->DenseRange(1, 4);

// Each iteration writes new pointer values, because next only grows, so every call adds one new
// entry. Because of this the size reaches exactly 65536, and the set is emptied there outside
// timing.
void BM_InternNew(benchmark::State& state)
{
    const auto length = static_cast<std::size_t>(state.range(0));
    EdgeVectorSet::clear();
    // One slot longer than length; the last slot keeps its null and ends the array.
    std::vector<Edge*> array(length + 1, nullptr);
    std::size_t next = 0;
    for (auto _ : state) {
        if (EdgeVectorSet::size() == 65536) {
            state.PauseTiming();
            EdgeVectorSet::clear();
            state.ResumeTiming();
        }
        for (std::size_t i = 0; i < length; ++i)
            array[i] = fakeEdge(next++);
        benchmark::DoNotOptimize(EdgeVector::intern(array.data()).get());
    }
    EdgeVectorSet::clear();
}
BENCHMARK(BM_InternNew)->DenseRange(1, 4);

// Ten processes, each at a location with an urgent send on its own channel and an
// urgent receive on its neighbour's, whose guards fail: every pair of neighbours is
// examined.
void BM_HasUrgentSync(benchmark::State& state)
{
    // Ten channels, one for each process; the edges use channel numbers 1 to 10.
    ChannelTable::clear();
    const int processes = 10;
    for (int c = 0; c < processes; ++c)
        ChannelTable::addChannel(true, false, "u");
    System system;
    system.reserveLocations(processes);
    for (int i = 0; i < processes; ++i) {
        auto* process = new Process(1, "P");
        system.addProcess(process, false);
        Location* location = system.locations.create(i, 0, "l", false, false, false);
        process->setLocation(0, location);
        process->initialLocation = location;
        for (int sign : {1, -1}) {
            // The send uses the process's own channel i+1 and the receive uses the next process's
            // channel, wrapping around: for i 9 it is 10 % 10 + 1 = 1, the channel of process 0. A
            // receive is encoded as the negative number.
            const int32_t channel = sign > 0 ? i + 1 : (i + 1) % processes + 1;
            EdgeRef edge(new Edge());
            edge->source = edge->target = location;
            edge->setSync(ExpressionRef(new Constant(sign * channel)), {sign * channel}, "s");
            // Constant 0 guards never hold, so no synchronisation is ever enabled, and the test
            // goes on through all the pairs.
            edge->setGuard(ExpressionRef(new Constant(0)), ExpressionRef(new Constant(0)), "false");
            process->getEdges().push_back(edge);
        }
        // Computed only after both edges have been added to the process.
        process->computeLocalBounds(system, false, true);
    }
    // Places each process at its only location.
    BenchState discrete(&system);
    for (int i = 0; i < processes; ++i)
        discrete.setLocation(uint32_t(i), system.processes[std::size_t(i)]->locations[0]);
    for (auto _ : state)
        benchmark::DoNotOptimize(discrete.hasUrgentSync(nullptr));
    ChannelTable::clear();
}
BENCHMARK(BM_HasUrgentSync);

} // namespace
