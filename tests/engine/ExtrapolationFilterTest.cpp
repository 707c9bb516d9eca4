// The extrapolation and clock-reduction stages on a hand-built model whose bounds each
// test sets itself, and on states from random walks over its zones.

#include "engine/ExtrapolationFilter.h"
#include "engine/FilterConfiguration.h"
#include "engine/LocalExtrapolationFilter.h"

#include "CompiledSystem.h"
#include "RecordingSink.h"
#include "base/Exceptions.h"
#include "runtime/ClockExpr.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"
#include "zones/Federation.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using dbm::rawBound;
using enginetest::RecordingSink;

namespace {

constexpr int32_t none = dbm::noBoundMarker;
constexpr uint32_t x = 1, y = 2, z = 3;

// Clocks x, y and z and two processes P and Q with the locations 0 and 1.
class ExtrapolationModel {
public:
    ExtrapolationModel()
    {
        system->addClock("t(0)", 0.0, false);
        for (const char* name : {"x", "y", "z"})
            system->addClock(name, 0.0, false);
        system->reserveLocations(4);
        for (int32_t p = 0; p < 2; ++p) {
            auto* process = new Process(2, p == 0 ? "P" : "Q");
            system->addProcess(process, false);
            for (int32_t l = 0; l < 2; ++l)
                process->setLocation(l, system->locations.create(p, l, "L" + std::to_string(l), false, false, false));
            process->initialLocation = process->locations[0];
            processes.push_back(process);
        }
    }
    ~ExtrapolationModel() { SymbolicState::tauClock = -1; }

    Location& location(int32_t p, int32_t l)
    {
        return *processes[static_cast<std::size_t>(p)]->locations[static_cast<std::size_t>(l)];
    }
    uint32_t indexOf(int32_t p, int32_t l) { return static_cast<uint32_t>(location(p, l).index); }

    // A pooled state in locations (p, q) with the given zone.
    SymbolicState* state(int32_t p, int32_t q, const dbm::fed_t& zone)
    {
        SymbolicState* s = system->newSymbolicState();
        s->setLocation(0, &location(0, p));
        s->setLocation(1, &location(1, q));
        s->zone = zone;
        return s;
    }

    base::ObjectRef<System> system{new System};
    std::vector<Process*> processes;
};

// x_i - x_j against the raw bound, as a guard or invariant of the model or a
// property's constraint contributes it to bound information.
void addDifference(ExtrapolationInfo& info, uint32_t i, uint32_t j, dbm::RawBound bound)
{
    ExpressionRef constraint(new SimpleConstraintExpr({i, j, bound}));
    constraint->accept(info);
}

// Every clock >= 0 and each clock in [lo, hi] (hi < 0: no upper bound).
dbm::fed_t box(const std::vector<std::pair<int32_t, int32_t>>& ranges)
{
    dbm::fed_t zone(4);
    zone.setAllClocksNonNegative();
    for (uint32_t k = 1; k <= ranges.size(); ++k) {
        zone.constrain(0, k, rawBound(-ranges[k - 1].first, false));
        if (ranges[k - 1].second >= 0)
            zone.constrain(k, 0, rawBound(ranges[k - 1].second, false));
    }
    return zone;
}

// The zone where every clock is >= 0 and x_i - x_j is within the bound.
dbm::fed_t sideOf(uint32_t i, uint32_t j, dbm::RawBound bound)
{
    dbm::fed_t zone(4);
    zone.setAllClocksNonNegative();
    zone.constrain(i, j, bound);
    return zone;
}

// Every clock equal and free above: the future of the initial zone.
dbm::fed_t delayedFromZero()
{
    dbm::fed_t zone(4);
    zone.setAllClocksZero();
    zone.delay();
    return zone;
}

// Runs the stage on one state (which the sink takes) and returns its zone after.
dbm::fed_t runStage(pipeline::Filter<storage::Successor, storage::Successor>& stage, SymbolicState* state)
{
    RecordingSink sink;
    stage.setSink(&sink);
    storage::Successor item{state, nullptr, nullptr};
    EXPECT_TRUE(stage.put(&item));
    EXPECT_EQ(sink.items.size(), 1u);
    EXPECT_EQ(sink.items.at(0).state, state);
    return state->zone;
}

template <typename Stage>
std::unique_ptr<Stage> connected(ExtrapolationModel& model, ExtrapolationInfo* info = nullptr)
{
    auto stage = std::make_unique<Stage>();
    stage->setProperty(storage::VERIFIER_SYSTEM, model.system.get());
    if (info != nullptr)
        stage->setProperty(storage::VERIFIER_EXPRESSION_INFO, info);
    stage->connect();
    return stage;
}

// Whether the zone says anything about clock k beyond k >= 0.
bool constrains(const dbm::fed_t& zone, uint32_t k)
{
    dbm::fed_t freed = zone;
    freed.unconstrainClock(k);
    return !freed.isSubsetOf(zone);
}

// ---- Active clock reduction

struct ReductionCase {
    const char* name;
    std::function<void(ExtrapolationModel&, ExtrapolationInfo&)> bounds;
    int32_t tau;
    std::vector<bool> kept; // x, y, z; the state is in P0 and Q0
};

TEST(ActiveClockReduction, FreesExactlyTheClocksNoCurrentLocationBounds)
{
    const ReductionCase cases[] = {
        {"no bound anywhere", [](ExtrapolationModel&, ExtrapolationInfo&) {}, -1, {false, false, false}},
        {"an upper bound at the current location",
         [](ExtrapolationModel& m, ExtrapolationInfo&) { m.location(0, 0).localBounds.addUpperBound(x, 5); },
         -1,
         {true, false, false}},
        {"a lower bound at the current location",
         [](ExtrapolationModel& m, ExtrapolationInfo&) { m.location(1, 0).localBounds.addLowerBound(y, 2); },
         -1,
         {false, true, false}},
        {"a bound only at locations not current",
         [](ExtrapolationModel& m, ExtrapolationInfo&) {
             m.location(0, 1).localBounds.addUpperBound(x, 5);
             m.location(1, 1).localBounds.addLowerBound(z, 3);
         },
         -1,
         {false, false, false}},
        {"a clock the property reads",
         [](ExtrapolationModel&, ExtrapolationInfo& info) { info.addUpperBound(z, 7); },
         -1,
         {false, false, true}},
        {"tau", [](ExtrapolationModel&, ExtrapolationInfo&) {}, static_cast<int32_t>(y), {false, true, false}},
        {"a difference constraint at the current location",
         [](ExtrapolationModel& m, ExtrapolationInfo&) { addDifference(m.location(1, 0).localBounds, y, z, 1); },
         -1,
         {false, true, true}},
        {"a difference constraint of the property",
         [](ExtrapolationModel&, ExtrapolationInfo& info) { addDifference(info, x, z, rawBound(-2, true)); },
         -1,
         {true, false, true}},
    };
    for (const ReductionCase& c : cases) {
        ExtrapolationModel model;
        ExtrapolationInfo info;
        c.bounds(model, info);
        SymbolicState::tauClock = c.tau;
        auto stage = connected<ActiveClockReductionFilter>(model, &info);
        // x = 1, y = 2, z = 3 with all differences fixed.
        dbm::fed_t input = box({{1, 1}, {2, 2}, {3, 3}});
        const dbm::fed_t out = runStage(*stage, model.state(0, 0, input));
        EXPECT_TRUE(input.isSubsetOf(out)) << c.name;
        for (uint32_t k = x; k <= z; ++k)
            EXPECT_EQ(constrains(out, k), c.kept[k - 1]) << c.name << ", clock " << k;
    }
}

TEST(ActiveClockReduction, TheClocksOfEveryProcessCount)
{
    ExtrapolationModel model;
    model.location(0, 1).localBounds.addUpperBound(x, 5);
    model.location(1, 1).localBounds.addUpperBound(z, 5);
    auto stage = connected<ActiveClockReductionFilter>(model);
    EXPECT_EQ(stage->activeClocks(model.indexOf(0, 1)), (std::vector<int32_t>{1}));
    EXPECT_EQ(stage->activeClocks(model.indexOf(1, 1)), (std::vector<int32_t>{3}));
    EXPECT_TRUE(stage->activeClocks(model.indexOf(0, 0)).empty());
    const dbm::fed_t out = runStage(*stage, model.state(1, 1, box({{1, 1}, {2, 2}, {3, 3}})));
    EXPECT_TRUE(constrains(out, x));
    EXPECT_FALSE(constrains(out, y));
    EXPECT_TRUE(constrains(out, z));
}

// ---- Global extrapolation

TEST(ExtrapolationFilterConstants, TheModelsInvariantsAndGuardsAndThePropertyGiveTheMaximalConstants)
{
    ExtrapolationModel model;
    // Invariant x <= 3 at P's location 1; the property compares y with 10 and has the
    // difference x - z < -2.
    model.location(0, 1).setInvariant(ExpressionRef(new SimpleConstraintExpr({x, 0, rawBound(3, false)})), "x<=3");
    ExtrapolationInfo info;
    info.addLowerBound(y, 10);
    addDifference(info, x, z, rawBound(-2, true));
    auto stage = connected<ExtrapolationFilter>(model, &info);
    // The difference raises z to 2 (its other side) as a constraint would.
    EXPECT_EQ(stage->maxConstants(), (std::vector<int32_t>{0, 3, 10, 2}));
    ASSERT_EQ(stage->differenceConstraints().size(), 1u);
    EXPECT_EQ(stage->differenceConstraints()[0].i, x);
    EXPECT_EQ(stage->differenceConstraints()[0].j, z);
    EXPECT_EQ(stage->differenceConstraints()[0].bound, rawBound(-2, true));

    // The local bounds of the locations play no part in the global constants.
    ExtrapolationModel plain;
    plain.location(0, 0).localBounds.addUpperBound(z, 9);
    auto global = connected<ExtrapolationFilter>(plain);
    EXPECT_EQ(global->maxConstants(), (std::vector<int32_t>{0, none, none, none}));
}

TEST(ExtrapolationFilterConstants, AZoneBeyondTheConstantsLosesItsUpperBoundsAndKeepsItsSide)
{
    ExtrapolationModel model;
    // Both clocks compared with 2 at the current locations, and x - y <= 0 in the
    // property.
    model.location(0, 0).localBounds.addUpperBound(x, 2);
    model.location(1, 0).localBounds.addUpperBound(y, 2);
    ExtrapolationInfo info;
    info.addUpperBound(x, 2);
    info.addUpperBound(y, 2);
    addDifference(info, x, y, rawBound(0, false));
    auto stage = connected<ExtrapolationFilter>(model, &info);
    // x = 5, y = 6: both beyond 2, x below y.
    const dbm::fed_t input = box({{5, 5}, {6, 6}});
    const dbm::fed_t out = runStage(*stage, model.state(0, 0, input));
    EXPECT_TRUE(input.isSubsetOf(out));
    EXPECT_TRUE(out.isSubsetOf(sideOf(x, y, rawBound(0, false))));
    // Far beyond the constants, the difference of the two (within them) kept.
    EXPECT_TRUE(box({{100, 100}, {101, 101}}).isSubsetOf(out));
    EXPECT_FALSE(box({{100, 100}, {102, 102}}).isSubsetOf(out));
    // Not on the other side.
    EXPECT_FALSE(box({{7, 7}, {6, 6}}).isSubsetOf(out));
}

TEST(ExtrapolationFilterConstants, DriftIsOffUnlessAsked)
{
    ExtrapolationModel model;
    auto stage = connected<ExtrapolationFilter>(model);
    EXPECT_FALSE(stage->drift);
    bool on = true;
    stage->setProperty(storage::VERIFIER_ZINTO_DRIFT, &on);
    EXPECT_TRUE(stage->drift);
}

TEST(ExtrapolationDrift, AnUnboundedZoneAlsoTakesThePointsAboveTheBounds)
{
    // x and y compared with 5 everywhere; the zone x = y, unbounded.
    for (bool drift : {false, true}) {
        ExtrapolationModel model;
        ExtrapolationInfo property;
        for (uint32_t k : {x, y}) {
            property.addLowerBound(k, 5);
            property.addUpperBound(k, 5);
        }
        auto global = connected<ExtrapolationFilter>(model, &property);
        auto local = connected<LocalExtrapolationFilter>(model, &property);
        auto lu = connected<LULocalExtrapolationFilter>(model, &property);
        for (pipeline::Filter<storage::Successor, storage::Successor>* stage :
             std::initializer_list<pipeline::Filter<storage::Successor, storage::Successor>*>{global.get(), local.get(),
                                                                                             lu.get()}) {
            stage->setProperty(storage::VERIFIER_ZINTO_DRIFT, &drift);
            dbm::fed_t input = delayedFromZero();
            const dbm::fed_t out = runStage(*stage, model.state(0, 0, input));
            EXPECT_TRUE(input.isSubsetOf(out));
            // x = 7, y = 9: above both bounds, off the diagonal.
            EXPECT_EQ(box({{7, 7}, {9, 9}, {0, -1}}).isSubsetOf(out), drift);
            EXPECT_FALSE(box({{4, 4}, {9, 9}, {0, -1}}).isSubsetOf(out));
        }
    }
}

// ---- Local extrapolations

TEST(LocalExtrapolationFilter, RecordsTheLocationsOwnAndThePropertysConstants)
{
    ExtrapolationModel model;
    model.location(0, 0).localBounds.addUpperBound(x, 5);
    model.location(0, 0).localBounds.addLowerBound(y, 3);
    model.location(0, 0).localBounds.addUpperBound(y, 1);
    ExtrapolationInfo info;
    info.addUpperBound(z, 7);
    auto stage = connected<LocalExtrapolationFilter>(model, &info);
    auto records = [&](int32_t p, int32_t l) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& r : stage->recordsAt(model.indexOf(p, l)))
            out.emplace_back(r.max, r.clock);
        return out;
    };
    EXPECT_EQ(records(0, 0), (std::vector<std::pair<int32_t, int32_t>>{{5, 1}, {3, 2}, {7, 3}}));
    EXPECT_EQ(records(0, 1), (std::vector<std::pair<int32_t, int32_t>>{{7, 3}}));

    // The reference clock gets a record only with a positive constant.
    ExtrapolationInfo reference;
    reference.addUpperBound(0, 4);
    auto withReference = connected<LocalExtrapolationFilter>(model, &reference);
    EXPECT_EQ(withReference->recordsAt(model.indexOf(1, 1)).size(), 1u);
    EXPECT_EQ(withReference->recordsAt(model.indexOf(1, 1))[0].clock, 0);
    EXPECT_EQ(withReference->recordsAt(model.indexOf(1, 1))[0].max, 4);
}

TEST(LocalExtrapolationFilter, AClockWithoutABoundAtEveryCurrentLocationIsDropped)
{
    struct Case {
        int32_t p, q;
        std::vector<bool> kept; // x, y, z
    };
    // x compared with 5 at P0, y at Q1 (both kinds, so that the LU stage keeps upper
    // bounds too); z nowhere. The state: x = y = z = 3.
    const Case cases[] = {
        {0, 0, {true, false, false}},
        {0, 1, {true, true, false}},
        {1, 1, {false, true, false}},
        {1, 0, {false, false, false}},
    };
    for (const Case& c : cases) {
        ExtrapolationModel model;
        for (auto [p, l, k] : {std::tuple{0, 0, x}, std::tuple{1, 1, y}}) {
            model.location(p, l).localBounds.addLowerBound(k, 5);
            model.location(p, l).localBounds.addUpperBound(k, 5);
        }
        auto local = connected<LocalExtrapolationFilter>(model);
        auto lu = connected<LULocalExtrapolationFilter>(model);
        for (pipeline::Filter<storage::Successor, storage::Successor>* stage :
             std::initializer_list<pipeline::Filter<storage::Successor, storage::Successor>*>{local.get(), lu.get()}) {
            const dbm::fed_t input = box({{3, 3}, {3, 3}, {3, 3}});
            const dbm::fed_t out = runStage(*stage, model.state(c.p, c.q, input));
            EXPECT_TRUE(input.isSubsetOf(out));
            for (uint32_t k = x; k <= z; ++k) {
                // A clock without a bound loses every upper bound.
                const bool unbounded = out.maxUpperBoundRaw(k) == dbm::rawInfinity;
                EXPECT_EQ(!unbounded, c.kept[k - 1]) << "P" << c.p << " Q" << c.q << " clock " << k;
            }
        }
    }
}

TEST(LULocalExtrapolationFilter, WithoutTheLUFlagEveryClockButTauGetsOneConstant)
{
    struct Case {
        bool lu;
        int32_t tau;
        // (upper, lower) recorded for x and for z at P0.
        std::pair<int32_t, int32_t> xRecord, zRecord;
    };
    const Case cases[] = {
        {true, -1, {5, 2}, {4, 1}},
        {false, -1, {5, 5}, {4, 4}},
        {true, static_cast<int32_t>(z), {5, 2}, {4, 1}},
        {false, static_cast<int32_t>(z), {5, 5}, {4, 1}},
    };
    for (const Case& c : cases) {
        ExtrapolationModel model;
        model.location(0, 0).localBounds.addLowerBound(x, 2);
        model.location(0, 0).localBounds.addUpperBound(x, 5);
        model.location(0, 0).localBounds.addLowerBound(z, 1);
        model.location(0, 0).localBounds.addUpperBound(z, 4);
        // Only a lower constant for y: no upper one is made up.
        model.location(0, 0).localBounds.addLowerBound(y, 6);
        SymbolicState::tauClock = c.tau;
        auto stage = std::make_unique<LULocalExtrapolationFilter>();
        EXPECT_TRUE(stage->lowerUpperFlag());
        stage->setProperty(storage::VERIFIER_SYSTEM, model.system.get());
        bool flag = c.lu;
        stage->setProperty(storage::VERIFIER_EXTRAPOLATE_LU, &flag);
        stage->connect();
        EXPECT_EQ(stage->lowerUpperFlag(), c.lu);
        std::map<uint32_t, std::pair<int32_t, int32_t>> records;
        for (const auto& r : stage->recordsAt(model.indexOf(0, 0)))
            records[r.clock] = {r.upper, r.lower};
        EXPECT_EQ(records.size(), 3u);
        EXPECT_EQ(records[x], c.xRecord) << "lu " << c.lu << " tau " << c.tau;
        EXPECT_EQ(records[z], c.zRecord) << "lu " << c.lu << " tau " << c.tau;
        EXPECT_EQ(records[y], (c.lu ? std::make_pair(none, 6) : std::make_pair(6, 6)));
    }
}

TEST(LocalExtrapolationFilters, ADifferenceConstraintIsRefusedAtConnect)
{
    enum Where { property, location };
    for (Where where : {property, location}) {
        for (bool lu : {false, true}) {
            ExtrapolationModel model;
            ExtrapolationInfo info;
            if (where == property)
                addDifference(info, x, y, rawBound(3, false));
            else
                addDifference(model.location(1, 1).localBounds, y, z, rawBound(1, true));
            std::unique_ptr<pipeline::Connectable> stage;
            if (lu)
                stage = std::make_unique<LULocalExtrapolationFilter>();
            else
                stage = std::make_unique<LocalExtrapolationFilter>();
            stage->setProperty(storage::VERIFIER_SYSTEM, model.system.get());
            stage->setProperty(storage::VERIFIER_EXPRESSION_INFO, &info);
            try {
                stage->connect();
                ADD_FAILURE() << "no refusal, lu " << lu << " where " << where;
            } catch (const RuntimeException& e) {
                EXPECT_STREQ(e.what(), "$Local_extrapolation_is_used_with_diagonal_constraints");
            }
        }
    }
}

// ---- Every stage on random walks

struct Walk {
    explicit Walk(uint32_t seed) : random(seed) {}

    int32_t pick(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); }

    // One step of a run: delay, reset, a guard or an invariant, a difference; an
    // emptied zone starts again from the initial zone.
    void step(dbm::fed_t& zone)
    {
        dbm::fed_t next = zone;
        const uint32_t k = static_cast<uint32_t>(pick(1, 3));
        switch (pick(0, 4)) {
        case 0: next.delay(); break;
        case 1: next.resetClock(k, 0); break;
        case 2: next.constrain(0, k, rawBound(-pick(0, 12), pick(0, 1) == 0)); break;
        case 3: next.constrain(k, 0, rawBound(pick(0, 12), pick(0, 1) == 0)); break;
        default: next.constrain(k, 1 + k % 3, rawBound(pick(-4, 4), pick(0, 1) == 0)); break;
        }
        zone = next.isEmpty() ? initial() : next;
    }

    static dbm::fed_t initial()
    {
        dbm::fed_t zone(4);
        zone.setAllClocksZero();
        return zone;
    }

    std::mt19937 random;
};

// Bounds from -1 (a clock compared with nothing) up to 8, and the extremes: a bound
// that keeps every constant and a lowest real bound.
void randomBounds(Walk& walk, ExtrapolationInfo& info)
{
    for (uint32_t k = x; k <= z; ++k) {
        const int32_t choice = walk.pick(-1, 9);
        if (choice == 9)
            info.addUpperBound(k, ExtrapolationInfo::unbounded);
        else if (choice >= 0)
            (walk.pick(0, 1) == 0 ? info.addLowerBound(k, choice) : info.addUpperBound(k, choice));
    }
}

TEST(ExtrapolationOnRandomWalks, EveryExtrapolatedZoneContainsItsInput)
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        Walk walk(seed);
        ExtrapolationModel model;
        for (int32_t p = 0; p < 2; ++p)
            for (int32_t l = 0; l < 2; ++l)
                randomBounds(walk, model.location(p, l).localBounds);
        ExtrapolationInfo property;
        randomBounds(walk, property);
        // Now and then a positive constant of the reference clock for the local stages.
        if (seed % 3 == 0)
            property.addUpperBound(0, walk.pick(1, 6));
        ExtrapolationInfo global = property;
        const dbm::DbmConstraint differences[] = {{x, y, rawBound(2, false)}, {z, x, rawBound(-1, true)}};
        for (const dbm::DbmConstraint& d : differences)
            addDifference(global, d.i, d.j, d.bound);
        auto max = connected<ExtrapolationFilter>(model, &global);
        auto local = connected<LocalExtrapolationFilter>(model, &property);
        auto lu = connected<LULocalExtrapolationFilter>(model, &property);
        dbm::fed_t zone = Walk::initial();
        dbm::fed_t other = Walk::initial();
        for (int i = 0; i < 150; ++i) {
            walk.step(zone);
            walk.step(other);
            dbm::fed_t input = zone;
            if (i % 5 == 0)
                input.unionWith(other); // now and then a state of several zones
            const int32_t p = walk.pick(0, 1), q = walk.pick(0, 1);
            const dbm::fed_t byLocal = runStage(*local, model.state(p, q, input));
            EXPECT_TRUE(input.isSubsetOf(byLocal)) << "local, seed " << seed << " step " << i;
            const dbm::fed_t byLU = runStage(*lu, model.state(p, q, input));
            EXPECT_TRUE(input.isSubsetOf(byLU)) << "LU, seed " << seed << " step " << i;
            const dbm::fed_t byMax = runStage(*max, model.state(p, q, input));
            EXPECT_TRUE(input.isSubsetOf(byMax)) << "max, seed " << seed << " step " << i;
            // Global extrapolation reaches no side of a difference constraint that
            // the input did not reach.
            for (const dbm::DbmConstraint& d : differences) {
                const dbm::fed_t inside = sideOf(d.i, d.j, d.bound);
                const dbm::fed_t outside = sideOf(d.j, d.i, dbm::negateBound(d.bound));
                if (input.isSubsetOf(inside)) {
                    EXPECT_TRUE(byMax.isSubsetOf(inside)) << "seed " << seed << " step " << i;
                }
                if (input.isSubsetOf(outside)) {
                    EXPECT_TRUE(byMax.isSubsetOf(outside)) << "seed " << seed << " step " << i;
                }
            }
        }
    }
}

// ---- On a compiled model: bounds from its invariants and guards

// x matters at A (invariant and guard), y at B (guard, y reset on the way in), no
// clock at C (x reset on both ways out of B and C), z nowhere.
const char* const threeLocations = R"(
clock x, y, z;
process P() {
    state A { x <= 4 }, B, C;
    init A;
    trans A -> B { guard x >= 2; assign y = 0; },
          B -> C { guard y > 3; assign x = 0; },
          C -> A { assign x = 0; };
}
system P;
)";

TEST(ExtrapolationOfACompiledModel, ClocksWithoutABoundAtTheCurrentLocationAreFreedOrDropped)
{
    CompiledSystem model(threeLocations);
    System& system = model.system();
    system.analyseProcesses();
    // The model checker's "#tau": the last clock.
    const uint32_t tau = static_cast<uint32_t>(system.clockCount());
    system.addClock("#tau", 0.0, false);
    SymbolicState::tauClock = static_cast<int32_t>(tau);
    struct Case {
        int32_t location;
        bool propertyReadsZ;
        std::vector<bool> kept; // x, y, z
    };
    const Case cases[] = {
        {0, false, {true, false, false}}, {1, false, {false, true, false}}, {2, false, {false, false, false}},
        {0, true, {true, false, true}},   {1, true, {false, true, true}},   {2, true, {false, false, true}},
    };
    for (const Case& c : cases) {
        ExtrapolationInfo property;
        // z compared both ways (z > 3 and z < 3), so that the LU stage keeps both kinds
        // of its bounds.
        if (c.propertyReadsZ) {
            property.addLowerBound(z, 3);
            property.addUpperBound(z, 3);
        }
        auto withSystem = [&](pipeline::Connectable& stage) {
            stage.setProperty(storage::VERIFIER_SYSTEM, &system);
            stage.setProperty(storage::VERIFIER_EXPRESSION_INFO, &property);
            stage.connect();
        };
        ActiveClockReductionFilter reduction;
        LocalExtrapolationFilter local;
        LULocalExtrapolationFilter lu;
        withSystem(reduction);
        withSystem(local);
        withSystem(lu);
        auto stateAt = [&]() {
            SymbolicState* s = system.createInitialState();
            s->setLocation(0, system.processes[0]->locations[static_cast<std::size_t>(c.location)]);
            // Every clock, "#tau" too, equal to 1: below every constant.
            s->zone.delay();
            s->zone.constrain(1, 0, rawBound(1, false));
            s->zone.constrain(0, 1, rawBound(-1, false));
            return s;
        };
        const dbm::fed_t reduced = runStage(reduction, stateAt());
        for (uint32_t k = x; k <= z; ++k)
            EXPECT_EQ(constrains(reduced, k), c.kept[k - 1]) << "location " << c.location << " clock " << k;
        EXPECT_TRUE(constrains(reduced, tau));
        for (pipeline::Filter<storage::Successor, storage::Successor>* stage :
             std::initializer_list<pipeline::Filter<storage::Successor, storage::Successor>*>{&local, &lu}) {
            const dbm::fed_t out = runStage(*stage, stateAt());
            for (uint32_t k = x; k <= z; ++k)
                EXPECT_EQ(out.maxUpperBoundRaw(k) != dbm::rawInfinity, c.kept[k - 1])
                    << "location " << c.location << " clock " << k;
        }
    }
}

TEST(ExtrapolationOfACompiledModel, ADiagonalGuardIsRefusedByTheLocalStagesOnly)
{
    CompiledSystem model(R"(
clock x, y;
process P() {
    state A, B;
    init A;
    trans A -> B { guard x - y <= 2; };
}
system P;
)");
    System& system = model.system();
    system.analyseProcesses();
    ExtrapolationInfo property;
    for (const char* name : {filters::LOCAL_EXTRAPOLATION, filters::LU_LOCAL_EXTRAPOLATION, filters::EXTRAPOLATION}) {
        base::ObjectRef<FilterConfiguration> registry(new FilterConfiguration);
        std::unique_ptr<pipeline::Connectable> stage(registry->create(name));
        ASSERT_NE(stage, nullptr);
        stage->setProperty(storage::VERIFIER_SYSTEM, &system);
        stage->setProperty(storage::VERIFIER_EXPRESSION_INFO, &property);
        if (std::string(name) == filters::EXTRAPOLATION) {
            stage->connect();
            auto* global = dynamic_cast<ExtrapolationFilter*>(stage.get());
            ASSERT_NE(global, nullptr);
            ASSERT_EQ(global->differenceConstraints().size(), 1u);
            EXPECT_EQ(global->differenceConstraints()[0].bound, rawBound(2, false));
        } else {
            try {
                stage->connect();
                ADD_FAILURE() << name << " accepted a diagonal guard";
            } catch (const RuntimeException& e) {
                EXPECT_STREQ(e.what(), "$Local_extrapolation_is_used_with_diagonal_constraints");
            }
        }
    }
}

// ---- Registry

TEST(ExtrapolationRegistry, TheRegistryMakesEachExtrapolationStage)
{
    base::ObjectRef<FilterConfiguration> registry(new FilterConfiguration);
    auto made = [&](const char* name) { return std::unique_ptr<pipeline::Connectable>(registry->create(name)); };
    EXPECT_NE(dynamic_cast<ExtrapolationFilter*>(made(filters::EXTRAPOLATION).get()), nullptr);
    EXPECT_NE(dynamic_cast<ExtrapolationFilter*>(made(filters::WEXO_EXTRAPOLATION).get()), nullptr);
    EXPECT_NE(dynamic_cast<ExtrapolationFilter*>(made(filters::DIFFERENCE_EXTRAPOLATION).get()), nullptr);
    EXPECT_NE(dynamic_cast<LocalExtrapolationFilter*>(made(filters::LOCAL_EXTRAPOLATION).get()), nullptr);
    EXPECT_NE(dynamic_cast<LULocalExtrapolationFilter*>(made(filters::LU_LOCAL_EXTRAPOLATION).get()), nullptr);
}

} // namespace
