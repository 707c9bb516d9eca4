// Symmetry reduction on a hand-built model whose scalarset information is collected
// the way the compiler collects it: a scalarset Id, a variable `owner` of type Id,
// and per element a process P(e) with three locations, an integer v[e] and a clock
// c[e].

#include "storage/SymmetryFilter.h"

#include "../engine/RecordingSink.h"
#include "CompiledSystem.h"
#include "SymbolTestModel.h"
#include "compiler/ScalarsetInfoBuilder.h"
#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "storage/ConfigurationKeys.h"
#include "zones/Federation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using enginetest::RecordingSink;

namespace {

// Wraps the range 0..size-1 of the scalar basic type in the label "Id". For size 3 the range is
// 0..2, the same shape the compiler gives `typedef scalar[3] Id`.
Mavo::type_t scalarsetType(int32_t size)
{
    using namespace Mavo;
    const type_t range =
        type_t::makeRange(type_t::makeBasic(TYPE_SCALAR), testmodel::num(0), testmodel::num(size - 1), testmodel::at);
    return type_t::makeLabel(range, "Id", testmodel::at);
}

// The contents of one element in a state.
struct ElementData {
    int32_t location; // index within its process
    int32_t value;    // v[e]
    int32_t clock;    // the value of c[e]
};

// Builds the System and the ScalarsetInfoBuilder side by side, so that each variable, clock and
// process added to the system is also filed under the same element in the builder. For that
// pairing to hold, each enterScope/pushElement/popElement/leaveScope must wrap exactly the
// additions made for that element.
class SymmetryModel {
public:
    explicit SymmetryModel(int32_t n) : n(n)
    {
        const Mavo::type_t id = scalarsetType(n);
        // The reference clock t(0) is added first, so c[e] lands at clock index e+1. Both state()
        // and the first test rely on that offset.
        system->addClock("t(0)", 0.0, false);
        // `owner` is registered before any enterScope. That places it in the record's values
        // (variables whose value is an element), not under any one element.
        owner = system->addStateVariable("owner", 0, n - 1, 0, false);
        builder.addVariable(id, owner);
        // int v[Id]
        builder.enterScope(id);
        // Between pushElement(e) and popElement(), whatever the builder is given belongs to
        // element e.
        for (int32_t e = 0; e < n; ++e) {
            builder.pushElement(e);
            values.push_back(system->addStateVariable("v[" + std::to_string(e) + "]", 0, 9, 0, false));
            builder.addVariable(testmodel::intType(), values.back());
            builder.popElement();
        }
        builder.leaveScope();
        // clock c[Id]
        builder.enterScope(id);
        for (int32_t e = 0; e < n; ++e) {
            builder.pushElement(e);
            system->addClock("c[" + std::to_string(e) + "]", 0.0, false);
            // clockCount()-1 is the index of the clock just added, which is e+1 here.
            builder.addClock(static_cast<int32_t>(system->clockCount() - 1));
            builder.popElement();
        }
        builder.leaveScope();
        // P(const Id e)
        system->reserveLocations(static_cast<uint64_t>(3 * n));
        builder.enterScope(id);
        for (int32_t e = 0; e < n; ++e) {
            builder.pushElement(e);
            // Processes are added in element order, so process e is P(e) and has index e. That
            // index is what addLocation records and what state() uses in setLocation(e, ...).
            auto* process = new Process(3, "P(" + std::to_string(e) + ")");
            system->addProcess(process, false);
            for (int32_t l = 0; l < 3; ++l)
                process->setLocation(l, system->locations.create(e, l, "L" + std::to_string(l), false, false, false));
            // Every process starts in its location 0.
            process->initialLocation = process->locations[0];
            processes.push_back(process);
            builder.addLocation(process->index);
            builder.popElement();
        }
        builder.leaveScope();
    }

    // A pooled state: element e has data[e]; the clocks hold exactly their values.
    SymbolicState* state(const std::vector<ElementData>& data, int32_t ownerValue)
    {
        // Builds a fresh pooled state whose parts are all fixed, so that two states from equal
        // data compare equal. `data` must have at least n entries.
        SymbolicState* s = system->newSymbolicState();
        // Zeroes every integer so that leftovers from a recycled pooled state cannot make
        // otherwise equal states differ.
        s->getIntValues().assign(system->intCount, 0);
        s->getMetaValues().clear();
        owner->setValue(s, ownerValue);
        // The zone has one dimension per clock. Each c[e] (index e+1) is pinned to d.clock, so the
        // zone is a single point in those clocks.
        dbm::fed_t zone(static_cast<uint32_t>(system->clockCount()));
        zone.setAllClocksNonNegative();
        for (int32_t e = 0; e < n; ++e) {
            const ElementData& d = data[static_cast<std::size_t>(e)];
            s->setLocation(static_cast<uint32_t>(e), processes[static_cast<std::size_t>(e)]->locations[static_cast<std::size_t>(d.location)]);
            values[static_cast<std::size_t>(e)]->setValue(s, d.value);
            zone.constrainClockEquals(static_cast<uint32_t>(e + 1), d.clock);
        }
        s->zone = zone;
        return s;
    }

    // Element data moved by the permutation: what element e held goes to pi[e].
    static std::vector<ElementData> permuted(const std::vector<ElementData>& data, const std::vector<int32_t>& pi)
    {
        // The output has the same size as `data`, and `pi` must hold a permutation of 0..size-1.
        // For example, data {A,B,C} with pi {2,0,1} gives out[2]=A, out[0]=B and out[1]=C, that is
        // {B,C,A}.
        std::vector<ElementData> out(data.size());
        for (std::size_t e = 0; e < data.size(); ++e)
            out[static_cast<std::size_t>(pi[e])] = data[e];
        return out;
    }

    // The builder and the system are handed over by address, and both properties are set before
    // connect().
    std::unique_ptr<storage::SymmetryFilter> filter()
    {
        auto stage = std::make_unique<storage::SymmetryFilter>();
        stage->setProperty(storage::VERIFIER_SCALARSET_INFO, &builder);
        stage->setProperty(storage::VERIFIER_SYSTEM, system.get());
        stage->connect();
        return stage;
    }

    // What a state holds, comparable: locations (as pointers), integers, the zone.
    struct Snapshot {
        std::vector<const Location*> locations;
        std::vector<int32_t> ints;
        dbm::fed_t zone;
        bool operator==(const Snapshot& o) const
        {
            // Zones are compared by the set relation exactRelation reports, so two federations
            // covering the same clock values count as equal whatever their DBM lists look like.
            return locations == o.locations && ints == o.ints && zone.exactRelation(o.zone) == dbm::Equal;
        }
    };
    Snapshot snapshot(SymbolicState& s) const
    {
        // Takes the whole integer vector and the zone, but only the first n locations, one per
        // process.
        Snapshot shot{{}, s.getIntValues(), s.zone};
        for (int32_t e = 0; e < n; ++e)
            shot.locations.push_back(s.getLocation(static_cast<uint32_t>(e)));
        return shot;
    }

    // Declared first because the constructor's body reads it.
    int32_t n;
    // Must be declared before `builder`, which takes its address in its own initialiser.
    testmodel::FakeCompiler compiler;
    ScalarsetInfoBuilder builder{&compiler};
    base::ObjectRef<System> system{new System};
    Variable* owner;
    std::vector<Variable*> values;
    std::vector<Process*> processes;
};

// True when each permutation maps every i to i. An empty list also counts as identity.
bool isIdentity(const std::vector<std::vector<int64_t>>& permutations)
{
    for (const auto& p : permutations)
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p[i] != static_cast<int64_t>(i))
                return false;
    return true;
}

// After connect() the stage holds one record for Id. The record has size 3 and lists `owner` as
// its value. Element e owns location index e (its process), clock e+1 and v[e]. The first check
// shows that before any canonicalise the current permutation is the identity.
TEST(SymmetryFilter, TakesTheRecordsTheBuilderCollected)
{
    SymmetryModel model(3);
    auto stage = model.filter();
    ASSERT_EQ(stage->records().size(), 1u);
    const ScalarsetRecord& record = stage->records()[0];
    EXPECT_EQ(record.size, 3u);
    EXPECT_EQ(record.values, std::vector<Variable*>{model.owner});
    for (int32_t e = 0; e < 3; ++e) {
        const ScalarsetElement& element = record.elements[static_cast<std::size_t>(e)];
        EXPECT_EQ(element.locations, std::vector<int32_t>{e});
        EXPECT_EQ(element.clocks, std::vector<int32_t>{e + 1});
        EXPECT_EQ(element.variables, std::vector<Variable*>{model.values[static_cast<std::size_t>(e)]});
    }
    EXPECT_EQ(stage->currentPermutations(), (std::vector<std::vector<int64_t>>{{0, 1, 2}}));
}

TEST(SymmetryFilter, EveryPermutationOfAStateCanonicalisesToOneState)
{
    // Each trial applies all n! permutations to the same random data, which is 6 states for n=3
    // and 24 for n=4. All of them must canonicalise to one snapshot.
    for (int32_t n : {3, 4}) {
        SymmetryModel model(n);
        auto stage = model.filter();
        // Seeding with n makes every run see the same data.
        std::mt19937 random(static_cast<uint32_t>(n));
        for (int trial = 0; trial < 12; ++trial) {
            // Small ranges, so that elements often agree in some parts or all.
            std::vector<ElementData> data;
            for (int32_t e = 0; e < n; ++e)
                data.push_back({static_cast<int32_t>(random() % 3), static_cast<int32_t>(random() % 3),
                                static_cast<int32_t>(random() % 3)});
            // The element that owner names, before any permutation.
            const int32_t owner = static_cast<int32_t>(random() % static_cast<uint32_t>(n));
            std::vector<int32_t> pi(static_cast<std::size_t>(n));
            std::iota(pi.begin(), pi.end(), 0);
            std::vector<SymmetryModel::Snapshot> canonical;
            do {
                // Once the element data moves by pi, owner must move with it: it names pi[owner],
                // where its element went.
                SymbolicState* s = model.state(SymmetryModel::permuted(data, pi), pi[static_cast<std::size_t>(owner)]);
                stage->canonicalise(*s);
                // After canonicalise the stage reports the identity again, so no permutation is
                // left standing between calls.
                EXPECT_TRUE(isIdentity(stage->currentPermutations()));
                canonical.push_back(model.snapshot(*s));
                // The snapshot holds copies, so the state can go back to the pool at once.
                s->recycle();
            } while (std::next_permutation(pi.begin(), pi.end()));
            for (std::size_t k = 1; k < canonical.size(); ++k)
                EXPECT_TRUE(canonical[k] == canonical[0]) << "n " << n << " trial " << trial << " permutation " << k;
        }
    }
}

TEST(SymmetryFilter, TheCanonicalStateIsAPermutationOfTheInput)
{
    SymmetryModel model(4);
    auto stage = model.filter();
    const std::vector<ElementData> data{{2, 1, 0}, {0, 1, 2}, {1, 0, 1}, {0, 0, 2}};
    // Owner names element 2, whose data is {1, 0, 1}.
    SymbolicState* s = model.state(data, 2);
    stage->canonicalise(*s);
    // Locations first: elements in locations 0, 0, 1, 2; then owner (element 2 would
    // come first, but locations decide before it), then v.
    std::vector<int32_t> locations, values;
    for (int32_t e = 0; e < 4; ++e) {
        const Location* location = s->getLocation(static_cast<uint32_t>(e));
        // Each process stays in one of its own locations.
        EXPECT_EQ(location, model.processes[static_cast<std::size_t>(e)]->locations[static_cast<std::size_t>(location->localIndex)]);
        locations.push_back(location->localIndex);
        values.push_back(model.values[static_cast<std::size_t>(e)]->getValue(s));
    }
    EXPECT_EQ(locations, (std::vector<int32_t>{0, 0, 1, 2}));
    // The two in location 0: v = 0 (old element 3) before v = 1 (old element 1).
    EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 0, 1}));
    // The owner (old element 2, now in location 1) follows its element.
    EXPECT_EQ(model.owner->getValue(s), 2);
    // The clocks moved with their elements: old 3 (2), old 1 (2), old 2 (1), old 0 (0).
    SymbolicState* expected = model.state({{0, 0, 2}, {0, 1, 2}, {1, 0, 1}, {2, 1, 0}}, 2);
    // Locations and values were checked above, so only the zone is compared against the expected
    // state.
    EXPECT_EQ(s->zone.exactRelation(expected->zone), dbm::Equal);
    expected->recycle();
    s->recycle();
}

TEST(SymmetryFilter, TiedElementsAreNotReordered)
{
    SymmetryModel model(3);
    auto stage = model.filter();
    // Elements 0 and 1 agree in everything; owner names element 2, which comes last
    // by its location anyway.
    const std::vector<ElementData> data{{1, 4, 1}, {1, 4, 1}, {2, 0, 0}};
    SymbolicState* s = model.state(data, 2);
    const SymmetryModel::Snapshot before = model.snapshot(*s);
    const ScalarsetRecord& record = stage->records()[0];
    // Identical elements compare as not greater in either direction. This is the tie that
    // canonicalise must leave in place.
    EXPECT_FALSE(stage->isGreater(*s, record, record.elements[0], record.elements[1]));
    EXPECT_FALSE(stage->isGreater(*s, record, record.elements[1], record.elements[0]));
    stage->canonicalise(*s);
    EXPECT_TRUE(model.snapshot(*s) == before);
    s->recycle();
}

TEST(SymmetryFilter, AScalarsetValuedVariableDecidesBeforeElementVariables)
{
    SymmetryModel model(2);
    auto stage = model.filter();
    // Equal locations and clocks; owner names element 1, v favours element 0.
    SymbolicState* s = model.state({{1, 0, 1}, {1, 5, 1}}, 1);
    // Both orders are possible here: owner favours moving element 1 to the front, while v (0
    // against 5) favours keeping element 0 there. Owner 0 afterwards, with v[0]=5, shows the swap
    // happened, so owner decided.
    stage->canonicalise(*s);
    EXPECT_EQ(model.owner->getValue(s), 0);
    EXPECT_EQ(model.values[0]->getValue(s), 5);
    EXPECT_EQ(model.values[1]->getValue(s), 0);
    s->recycle();
}

TEST(SymmetryFilter, AStateOfThreeZonesGivesTheClonesFirstAndTheIncomingStateLast)
{
    SymmetryModel model(2);
    auto stage = model.filter();
    RecordingSink sink;
    stage->setSink(&sink);
    // Element 1 before element 0 by location, so every output is permuted.
    std::vector<dbm::fed_t> zones;
    // The three zones differ only in element 0's clock, k = 0, 1, 2. Element 0 is in location 2
    // and element 1 in location 0, so canonicalising swaps them.
    for (int32_t k = 0; k < 3; ++k) {
        SymbolicState* part = model.state({{2, 0, k}, {0, 0, 5}}, 0);
        zones.push_back(part->zone);
        part->recycle();
    }
    SymbolicState* s = model.state({{2, 0, 0}, {0, 0, 5}}, 0);
    dbm::fed_t all(zones[0].dimension());
    for (const dbm::fed_t& zone : zones)
        all.pushNode(dbm::DbmListNode::create(nullptr, zone.head()->zone));
    // pushNode puts each in front: the list is zone 2, zone 1, zone 0.
    s->zone = all;
    ASSERT_EQ(s->zone.size(), 3u);
    // Only the middle answer is positive: the result is their OR.
    sink.onPut = [&sink](std::size_t index) { sink.answer = index == 1; };
    storage::Successor item{s, emptyTransition(), nullptr};
    // put() splits the federation into one state per zone and returns the OR of the sink's
    // answers.
    EXPECT_TRUE(stage->put(&item));
    ASSERT_EQ(sink.items.size(), 3u);
    EXPECT_NE(sink.items[0].state, s);
    EXPECT_NE(sink.items[1].state, s);
    EXPECT_EQ(sink.items[2].state, s);
    // The clock values of the second and third list entries, then of the first.
    const int32_t clockOfElement1[] = {1, 0, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        SymbolicState* out = sink.items[i].state;
        EXPECT_EQ(out->zone.size(), 1u);
        // Canonical: the process in location 0 is element 0 now, with its clock.
        EXPECT_EQ(out->getLocation(0)->localIndex, 0);
        // Old element 0 (location 2) is now element 1.
        EXPECT_EQ(out->getLocation(1)->localIndex, 2);
        SymbolicState* expected = model.state({{0, 0, 5}, {2, 0, clockOfElement1[i]}}, 0);
        EXPECT_EQ(out->zone.exactRelation(expected->zone), dbm::Equal) << i;
        expected->recycle();
    }
    // Each output was canonicalised, and the stage ends on the identity.
    EXPECT_TRUE(isIdentity(stage->currentPermutations()));

    // No positive answer: false.
    sink.release();
    sink.items.clear();
    sink.onPut = nullptr;
    sink.answer = false;
    // Both elements are equal and the zone is a single DBM, so put passes it through as one item.
    SymbolicState* single = model.state({{0, 0, 0}, {0, 0, 0}}, 0);
    storage::Successor one{single, emptyTransition(), nullptr};
    EXPECT_FALSE(stage->put(&one));
    EXPECT_EQ(sink.items.size(), 1u);
}

// ---- Fischer's protocol with a scalarset of process identifiers

std::string fischer(int32_t n)
{
    // N processes, each with a clock x[pid]. They share `taken` and `id`, and `id` holds an
    // element of Id, so it must follow any permutation.
    return "const int N = " + std::to_string(n) + R"(;
const int k = 2;
typedef scalar[N] Id;
int[0,1] taken;
Id id;
clock x[Id];
process P(const Id pid) {
    state A, req { x[pid] <= k }, wait, cs;
    init A;
    trans A -> req { guard taken == 0; assign x[pid] = 0; },
          req -> wait { guard x[pid] <= k; assign x[pid] = 0, id = pid, taken = 1; },
          wait -> req { guard taken == 0; assign x[pid] = 0; },
          wait -> cs { guard x[pid] > k && id == pid; },
          cs -> A { assign taken = 0; };
}
system P;
)";
}

TEST(SymmetryFilterOnACompiledModel, EveryPermutationOfAFischerStateCanonicalisesToOneState)
{
    for (int32_t n : {3, 4}) {
        CompiledSystem model(fischer(n));
        System& system = model.system();
        Variable* id = system.findVariable("id");
        Variable* taken = system.findVariable("taken");
        ASSERT_NE(id, nullptr);
        ASSERT_NE(taken, nullptr);
        // Process e is P(e); its clock is x[e], found by name.
        std::vector<uint32_t> clockOf(static_cast<std::size_t>(n));
        // Clocks are matched by name rather than by an assumed index order. Clock 0 is skipped.
        for (uint32_t c = 1; c < system.clockCount(); ++c)
            for (int32_t e = 0; e < n; ++e)
                if (system.clockVariable(c)->getName() == "x[" + std::to_string(e) + "]")
                    clockOf[static_cast<std::size_t>(e)] = c;
        // The mapping "element e is process e" is checked here before the test relies on it.
        for (int32_t e = 0; e < n; ++e)
            ASSERT_EQ(system.processes[static_cast<std::size_t>(e)]->name, "P(" + std::to_string(e) + ")");

        storage::SymmetryFilter stage;
        // The scalarset information comes from the compiler this time, not from a hand-built
        // builder.
        stage.setProperty(storage::VERIFIER_SCALARSET_INFO, model.compiler().getScalarsetInfo());
        stage.setProperty(storage::VERIFIER_SYSTEM, &system);
        stage.connect();
        RecordingSink sink;
        stage.setSink(&sink);

        // Element e in location data[e].location with x[e] = data[e].clock; id names
        // element holder.
        auto make = [&](const std::vector<ElementData>& data, int32_t holder) {
            // Starts from the initial state so that every integer has its initial value. Then
            // taken is forced to 1 and id to holder.
            SymbolicState* s = system.createInitialState();
            id->setValue(s, holder);
            taken->setValue(s, 1);
            dbm::fed_t zone(static_cast<uint32_t>(system.clockCount()));
            zone.setAllClocksNonNegative();
            for (int32_t e = 0; e < n; ++e) {
                const ElementData& d = data[static_cast<std::size_t>(e)];
                Process* process = system.processes[static_cast<std::size_t>(e)];
                s->setLocation(static_cast<uint32_t>(e), process->locations[static_cast<std::size_t>(d.location)]);
                zone.constrainClockEquals(clockOf[static_cast<std::size_t>(e)], d.clock);
            }
            s->zone = zone;
            return s;
        };
        std::mt19937 random(static_cast<uint32_t>(10 + n));
        for (int trial = 0; trial < 8; ++trial) {
            std::vector<ElementData> data;
            for (int32_t e = 0; e < n; ++e)
                data.push_back({static_cast<int32_t>(random() % 4), 0, static_cast<int32_t>(random() % 3)});
            const int32_t holder = static_cast<int32_t>(random() % static_cast<uint32_t>(n));
            std::vector<int32_t> pi(static_cast<std::size_t>(n));
            std::iota(pi.begin(), pi.end(), 0);
            struct Result {
                std::vector<const Location*> locations;
                std::vector<int32_t> ints;
                dbm::fed_t zone;
            };
            std::vector<Result> results;
            do {
                SymbolicState* s = make(SymmetryModel::permuted(data, pi), pi[static_cast<std::size_t>(holder)]);
                storage::Successor item{s, emptyTransition(), nullptr};
                // Here the state goes through put(), which canonicalises it in place. The result
                // is read from the same state pointer.
                stage.put(&item);
                EXPECT_TRUE(isIdentity(stage.currentPermutations()));
                Result r{{}, s->getIntValues(), s->zone};
                for (int32_t e = 0; e < n; ++e) {
                    const Location* location = s->getLocation(static_cast<uint32_t>(e));
                    // Each process is moved within its own locations.
                    EXPECT_EQ(location->processIndex, e);
                    r.locations.push_back(location);
                }
                results.push_back(r);
            } while (std::next_permutation(pi.begin(), pi.end()));
            // Every permutation of the same data must end in equal locations, integers and zone.
            for (std::size_t k = 1; k < results.size(); ++k) {
                EXPECT_EQ(results[k].locations, results[0].locations) << "n " << n << " trial " << trial;
                EXPECT_EQ(results[k].ints, results[0].ints) << "n " << n << " trial " << trial;
                EXPECT_EQ(results[k].zone.exactRelation(results[0].zone), dbm::Equal) << "n " << n << " trial " << trial;
            }
        }
    }
}

} // namespace
