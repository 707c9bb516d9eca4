// The passed-waiting lists at the end of the reachability chain: new successors stored
// and queued, covered successors refused, and waiting states taken out again. Zones are
// typical reachable zones: clocks start at 0, time passes, bounds and resets follow.

#include "pipeline/Sink.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/BitStatePassedWaitingList.h"
#include "storage/ConfigurationKeys.h"
#include "storage/PassedWaitingList.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace storage;

namespace {

std::vector<dbm::DbmRef> typicalZones(uint32_t dim, std::size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<dbm::DbmRef> zones;
    while (zones.size() < count) {
        dbm::DbmRef zone = dbm::DbmRef::emptyZone(dim);
        zone.setAllClocksZero();
        bool ok = true;
        for (int step = 0; step < 4 && ok; ++step) {
            zone.delay();
            const uint32_t k = 1 + rng() % (dim - 1);
            ok = zone.constrain(k, 0, dbm::rawBound(static_cast<int32_t>(5 + rng() % 40), false));
            if (ok)
                zone.resetClock(1 + rng() % (dim - 1), 0);
        }
        if (ok) {
            zone.delay();
            zones.push_back(zone);
        }
    }
    return zones;
}

// One process of two locations, three integers and dim - 1 clocks.
struct Model {
    explicit Model(uint32_t dim)
    {
        system.addClock("t(0)", 0.0, false);
        for (uint32_t c = 1; c < dim; ++c) {
            std::string name(1, 'x');
            name += std::to_string(c);
            system.addClock(name, 0.0, false);
        }
        for (const char* name : {"a", "b", "c"})
            system.addStateVariable(name, -100000000, 100000000, 0, false);
        system.reserveLocations(2);
        process = new Process(2, "P");
        system.addProcess(process, false);
        for (int32_t l = 0; l < 2; ++l)
            process->setLocation(l, system.locations.create(0, l, l == 0 ? "idle" : "busy", false, false, false));
    }
    SymbolicState* state(int32_t a, const dbm::DbmRef& zone)
    {
        SymbolicState* s = system.newSymbolicState();
        s->setLocation(0, process->locations[a & 1]);
        s->getIntValues() = {a, a / 3, 7};
        s->zone.setDbm(zone);
        s->storeHint = 0;
        s->storeIndex = -1;
        return s;
    }
    System system;
    Process* process;
};

class RecyclingSink : public pipeline::Sink<Successor> {
public:
    bool put(Successor* item) override
    {
        item->state->recycle();
        return true;
    }
};

// Representation 0, 1 and 3 as the engine makes them, and bit-state hashing as 2.
struct ListUnderTest {
    ListUnderTest(Model& model, int representation)
    {
        switch (representation) {
        case 3:
            list.reset(createCHPassedWaitingList());
            break;
        case 2:
            list.reset(createBitStateHashingPassedWaitingList());
            break;
        default:
            list.reset(createCSSPassedWaitingList());
        }
        store = new CSS(&model.system, representation == 1);
        list->setSink(&sink);
        int32_t queue = 0;
        list->setProperty(VERIFIER_STATE_ORDER, &queue);
        list->setProperty(VERIFIER_COLOR_STATE_SET, store.get());
        int32_t exponent = 24;
        list->setProperty(VERIFIER_PASSEDSIZE, &exponent);
        list->connect();
    }
    bool put(SymbolicState* s)
    {
        Successor item{s, nullptr, nullptr};
        return list->put(&item);
    }
    RecyclingSink sink;
    std::unique_ptr<PassedWaitingList> list;
    base::ObjectRef<CSS> store;
};

// States stored per second: every successor is new.
void putNew(benchmark::State& bench)
{
    const auto dim = static_cast<uint32_t>(bench.range(0));
    const int representation = static_cast<int>(bench.range(1));
    Model model(dim);
    const std::vector<dbm::DbmRef> zones = typicalZones(dim, 256, 7);
    auto fresh = std::make_unique<ListUnderTest>(model, representation);
    int32_t a = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(fresh->put(model.state(a, zones[a & 255])));
        if (++a == 1 << 20) {
            bench.PauseTiming();
            a = 0;
            fresh = std::make_unique<ListUnderTest>(model, representation);
            bench.ResumeTiming();
        }
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(putNew)->ArgsProduct({{5, 10}, {0, 1, 3, 2}});

// Covered successors refused per second, with k zones stored per discrete state.
void putCovered(benchmark::State& bench)
{
    const uint32_t dim = 10;
    const auto k = static_cast<std::size_t>(bench.range(0));
    Model model(dim);
    ListUnderTest list(model, 0);
    // Distinct stored zones; the successor repeats one of them, so it is covered.
    std::vector<dbm::DbmRef> stored;
    for (const dbm::DbmRef& zone : typicalZones(dim, 64 * k, 11)) {
        if (stored.size() == k)
            break;
        if (list.put(model.state(0, zone)))
            stored.push_back(zone);
    }
    std::size_t i = 0;
    for (auto _ : bench)
        benchmark::DoNotOptimize(list.put(model.state(0, stored[i++ % stored.size()])));
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(putCovered)->Arg(1)->Arg(4)->Arg(16);

// Waiting states taken out, read and finished per second.
void getReadFinish(benchmark::State& bench)
{
    const uint32_t dim = 10;
    Model model(dim);
    const std::vector<dbm::DbmRef> zones = typicalZones(dim, 256, 3);
    ListUnderTest list(model, 0);
    SymbolicState* out = model.system.newSymbolicState();
    int32_t a = 0;
    const int32_t batch = 1 << 16;
    for (auto _ : bench) {
        SymbolicStateReference* ref;
        if (!list.list->get(&ref)) {
            bench.PauseTiming();
            for (int32_t n = 0; n < batch; ++n, ++a)
                list.put(model.state(a, zones[a & 255]));
            bench.ResumeTiming();
            list.list->get(&ref);
        }
        benchmark::DoNotOptimize(ref->read(out));
        ref->finish(false);
    }
    out->recycle();
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(getReadFinish);

std::size_t heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap bytes per stored state (node, list fields, encoded parts, order slot) once
// 10^6 distinct states wait in the list.
void bytesPerStoredState(benchmark::State& bench)
{
    const auto dim = static_cast<uint32_t>(bench.range(0));
    const int representation = static_cast<int>(bench.range(1));
    const int32_t states = 1000000;
    for (auto _ : bench) {
        Model model(dim);
        const std::vector<dbm::DbmRef> zones = typicalZones(dim, 256, 5);
        ListUnderTest list(model, representation);
        // Warm the state pool so that only stored states count.
        list.put(model.state(-1, zones[0]));
        const std::size_t before = heapBytes();
        for (int32_t a = 0; a < states; ++a)
            list.put(model.state(a, zones[a & 255]));
        bench.counters["bytes_per_state"] = double(heapBytes() - before) / states;
    }
}
BENCHMARK(bytesPerStoredState)->Args({10, 0})->Args({10, 1})->Args({5, 0})->Iterations(1);

} // namespace
