// The discrete part of states is compared and copied for every successor.

#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/DiscreteState.h"
#include "runtime/System.h"

namespace {

// The clock operations do nothing, so only the discrete data is compared and copied.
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

// A System of `processes` static processes and `integers` integer variables.
struct Model {
    Model(int processes, int integers) {
        // The process list is only sized; each slot's location is set in make().
        system.processes.resize(processes);
        for (int i = 0; i < integers; ++i)
            system.addStateVariable("v", 0, 100, 0, false);
        places.resize(processes);
    }
    BenchState make() {
        BenchState state(&system);
        // Each process's location is the address of its own element of places, so all states made
        // by one Model hold the same locations.
        for (std::size_t i = 0; i < places.size(); ++i)
            state.setLocation(static_cast<uint32_t>(i), reinterpret_cast<Location*>(&places[i]));
        return state;
    }
    System system;
    std::vector<long> places;
};

void equalDiscrete(benchmark::State& run) {
    // The two arguments are the number of processes and the number of integers, from 4 and 8 up to
    // 50 and 512.
    Model model(static_cast<int>(run.range(0)), static_cast<int>(run.range(1)));
    BenchState a = model.make();
    BenchState b = model.make();
    // a and b are built the same way, so each comparison is between equal states.
    for (auto _ : run)
        benchmark::DoNotOptimize(a.equalDiscrete(b));
}
BENCHMARK(equalDiscrete)->Args({4, 8})->Args({10, 64})->Args({50, 512});

void copyState(benchmark::State& run) {
    Model model(static_cast<int>(run.range(0)), static_cast<int>(run.range(1)));
    BenchState a = model.make();
    for (auto _ : run) {
        BenchState copy(a);
        // Passing the copy's data keeps the compiler from dropping the copy that is timed.
        benchmark::DoNotOptimize(copy.getIntValues().data());
    }
}
BENCHMARK(copyState)->Args({4, 8})->Args({10, 64})->Args({50, 512});

} // namespace
