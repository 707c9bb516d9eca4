#include "engine/ExpansionFilter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RecordingSink.h"
#include "TransitionTestModel.h"
#include "engine/FilterConfiguration.h"
#include "engine/LazyCopyFilter.h"
#include "engine/ListFactories.h"
#include "engine/SuccessorFilterBroadcast.h"
#include "engine/SuccessorFilter.h"
#include "engine/TransitionFilter.h"
#include "pipeline/StatisticsCollector.h"
#include "storage/CSS.h"

namespace {

using enginetest::RecordingSink;
using enginetest::TransitionModel;

// One process cycling through l0 -> l1 -> l2 -> l0 -> ...; l0 is the loop entry and l1
// is committed, so that every level marks a different set of successors 0.
struct CycleModel : TransitionModel {
    CycleModel() : TransitionModel(1)
    {
        // Stored states name their locations by table index: the locations sit in the
        // table's array.
        system->reserveLocations(3);
        p = new Process(3, "P");
        system->addProcess(p, false);
        for (int32_t l = 0; l < 3; ++l)
            p->setLocation(l, system->locations.create(p->index, l, "P.l" + std::to_string(l), l == 1, false, false));
        p->initialLocation = p->locations[0];
        p->locations[0]->loopEntry = true;
        for (int32_t l = 0; l < 3; ++l)
            edge(p, l, (l + 1) % 3);
        finish();
    }

    Process* p;
};

int32_t locationOf(SymbolicState* state) { return state->getLocation(0)->localIndex; }

// The marks that the search's own chain (enumeration, copy, successor) gives the
// successor of each location at a level.
std::map<int32_t, uint32_t> marksAt(CycleModel& model, int32_t level)
{
    TransitionFilter transitions;
    LazyCopyFilter copy;
    SuccessorFilter successor;
    RecordingSink sink;
    model.configure(transitions);
    model.configure(copy);
    model.configure(successor);
    successor.setProperty(storage::VERIFIER_SPACEOPT, &level);
    transitions.setSink(&copy);
    copy.setSink(&successor);
    successor.setSink(&sink);
    std::map<int32_t, uint32_t> marks;
    for (int32_t l = 0; l < 3; ++l) {
        transitions.put(model.state({l}));
        marks[l] = sink.transitions().back().state->storeHint;
    }
    return marks;
}

// The states an expansion of l0 regenerates: those reached from it through successors
// marked 0 only, up to the stored state itself.
std::vector<int32_t> unstoredFrom(const std::map<int32_t, uint32_t>& marks)
{
    std::vector<int32_t> reached;
    for (int32_t l = 0; marks.at(l) == 0 && (l + 1) % 3 != 0; l = (l + 1) % 3)
        reached.push_back((l + 1) % 3);
    return reached;
}

struct Expansion {
    Expansion(TransitionModel& model, int32_t level, FilterConfiguration::Factory successor = nullptr)
        : store(new storage::CSS(model.system.get(), false))
    {
        registry.context.system = model.system.get();
        registry.set(filters::PASSED_WAITING_LIST, createPassedWaitingList);
        if (successor != nullptr)
            registry.set(filters::SUCCESSOR, successor);
        filter.reset(dynamic_cast<ExpansionFilter*>(registry.create(filters::EXPANSION)));
        filter->setProperty(storage::VERIFIER_COLOR_STATE_SET, store.get());
        filter->setProperty(storage::VERIFIER_SYSTEM, model.system.get());
        filter->setProperty(storage::VERIFIER_TRACESTORE, nullptr);
        filter->setProperty(storage::VERIFIER_SPACEOPT, &level);
        filter->setSink(&sink);
        filter->connect();
    }

    std::vector<int32_t> locations() const
    {
        std::vector<int32_t> result;
        for (const auto& item : sink.items)
            result.push_back(locationOf(item.state));
        return result;
    }

    FilterConfiguration registry;
    base::ObjectRef<storage::CSS> store;
    std::unique_ptr<ExpansionFilter> filter;
    RecordingSink sink;
};

TEST(ExpansionFilter, RegeneratesExactlyTheSuccessorsMarkedNotToBeStored)
{
    struct Case {
        int32_t level;
        std::vector<int32_t> regenerated;
    };
    const Case cases[] = {
        {0, {}},
        {1, {1}},
        {2, {1, 2}},
        {3, {1, 2}}, // as level 2: l0 is kept, so the cycle ends there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        CycleModel model;
        const std::vector<int32_t> unstored = unstoredFrom(marksAt(model, c.level));
        EXPECT_EQ(unstored, c.regenerated) << "the successor stage's marks";

        Expansion expansion(model, c.level);
        SymbolicState* stored = model.state({0});
        EXPECT_TRUE(expansion.filter->put(stored));
        std::vector<int32_t> expected = unstored;
        expected.push_back(0);
        EXPECT_EQ(expansion.locations(), expected) << "the regenerated states, then the stored one";
        ASSERT_FALSE(expansion.sink.items.empty());
        EXPECT_EQ(expansion.sink.items.back().state, stored);
        EXPECT_TRUE(expansion.sink.items.back().edges.empty());
    }
}

TEST(ExpansionFilter, StatisticsStayWithTheRunAndOtherKeysReachTheInnerStages)
{
    CycleModel model;
    Expansion expansion(model, 2);
    base::ObjectRef<DefaultStatisticsCollector> collector(new DefaultStatisticsCollector);
    expansion.filter->setProperty(storage::VERIFIER_STATISTICS, collector.get());
    EXPECT_EQ(collector->begin(), collector->end()) << "the inner list registers no statistics";

    int32_t level = 0;
    expansion.filter->setProperty(storage::VERIFIER_SPACEOPT, &level);
    expansion.filter->put(model.state({0}));
    EXPECT_EQ(expansion.locations(), std::vector<int32_t>{0}) << "the new level reached the filter itself";
}

TEST(ExpansionFilter, AnErrorWhileRegeneratingGivesTheStoredStateBack)
{
    CycleModel model;
    model.p->locations[2]->setInvariant(ExpressionRef(new enginetest::Unevaluable), "");
    Expansion expansion(model, 2);
    SymbolicState* stored = model.state({0});
    EXPECT_THROW(expansion.filter->put(stored), CannotEvaluateExpression);
    expansion.sink.release();
    // The stored state, the copy put into the inner chain and the one decoded from
    // the inner list are all back; nothing else was made.
    EXPECT_EQ(model.pooled(), 3u);
}

} // namespace

namespace {

// A sender S on a broadcast channel and a receiver R whose guard x1 >= 4 holds on part
// of the zone; both start at loop entries and move to plain locations.
struct GuardedBroadcastModel : TransitionModel {
    GuardedBroadcastModel() : TransitionModel(1)
    {
        const int32_t b = channel("b", true);
        system->reserveLocations(4);
        Process* s = add("S");
        Process* r = add("R");
        edge(s, 0, 1, b);
        edge(r, 0, 1, -b, ExpressionRef(), enginetest::clockBound(0, 1, -4));
        finish();
    }

    Process* add(const std::string& name)
    {
        auto* p = new Process(2, name);
        system->addProcess(p, false);
        for (int32_t l = 0; l < 2; ++l)
            p->setLocation(l, system->locations.create(p->index, l, name + std::to_string(l), false, false, false));
        p->initialLocation = p->locations[0];
        p->locations[0]->loopEntry = true;
        return p;
    }
};

TEST(ExpansionFilter, ABroadcastSuccessorStageComputesItsBufferedSuccessors)
{
    GuardedBroadcastModel model;
    Expansion expansion(model, 2, createSuccessorFilterBroadcast);
    SymbolicState* stored = model.state({0, 0});
    expansion.filter->put(stored);
    std::vector<std::vector<int32_t>> reached;
    for (const auto& item : expansion.sink.items)
        reached.push_back({item.state->getLocation(0)->localIndex, item.state->getLocation(1)->localIndex});
    // The sender alone where the receiver's guard fails, both where it holds, then the
    // stored state.
    EXPECT_EQ(reached, (std::vector<std::vector<int32_t>>{{1, 0}, {1, 1}, {0, 0}}));
}

} // namespace
