/*
 * Tests choosing and building passed-waiting lists from a registry context.
 * choosePassedWaitingList maps the representation, progress measures, sweep-line switch and trace
 * kind to a list kind, and maps the search order to a waiting order. createPassedWaitingList
 * builds the matching concrete list. Before use, that list needs a sink, a state store, the system
 * and a priority function, and then connect. Later tests check the order states come back out and
 * the Bug messages for unknown orders or representations.
 */
#include "engine/ListFactories.h"

#include "EngineTestModel.h"
#include "base/Exceptions.h"
#include "storage/BitStatePassedWaitingList.h"
#include "storage/CSS.h"
#include "storage/ConfigurationKeys.h"
#include "storage/PassedWaitingList.h"
#include "storage/SweepLinePassedWaitingList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = PassedWaitingListKind;

// Two models alike but for a progress measure.
struct Models {
    // One progress measure, a null expression paired with constant 0, is enough to give the
    // measured model measures.
    Models() { measured.system.progressMeasures.emplace_back(ExpressionRef(), ExpressionRef(new Constant(0))); }
    enginetest::EngineModel plain;
    enginetest::EngineModel measured;
};

// One table row: the context inputs and the list kind they must yield under every search order.
struct Row {
    int32_t representation;
    bool measures;
    bool sweepLineDisabled;
    int32_t traceKind;
    Kind expected;
};

// The search order is passed separately so each row is tried with every order, and the system
// pointer picks the model, and with it whether measures exist.
FilterConfiguration::Context contextOf(Models& models, const Row& row, int32_t searchOrder)
{
    FilterConfiguration::Context context;
    context.representation = row.representation;
    context.searchOrder = searchOrder;
    context.traceKind = row.traceKind;
    context.system = row.measures ? &models.measured.system : &models.plain.system;
    context.sweepLineDisabled = row.sweepLineDisabled;
    return context;
}

// A sweep-line kind appears only with measures and the switch on; for convex hulls the trace kind
// must also be 0, while exact zones sweep under any trace kind.
const Row rows[] = {
    // exact zones (1: compact): sweep-line only with measures and the switch on
    {0, false, false, 0, Kind::CSS},
    {1, false, false, 1, Kind::CSS},
    {0, true, false, 0, Kind::CSSSweepLine},
    {1, true, false, 2, Kind::CSSSweepLine},
    {0, true, true, 0, Kind::CSS},
    // bit-state hashing never sweeps
    {2, false, false, 0, Kind::BitState},
    {2, true, false, 0, Kind::BitState},
    {2, true, false, 1, Kind::BitState},
    // convex hull
    {3, false, false, 0, Kind::ConvexHull},
    {3, true, false, 0, Kind::ConvexHullSweepLine},
    {3, true, true, 0, Kind::ConvexHull},
    {3, false, false, 1, Kind::ConvexHull},
    // a trace keeps the hulls revisable: no sweep-line hull list
    {3, true, false, 1, Kind::ConvexHull},
    {3, true, false, 2, Kind::ConvexHull},
};

std::string describe(const Row& row, int32_t order)
{
    return "representation " + std::to_string(row.representation) + ", order " + std::to_string(order) +
           (row.measures ? ", measures" : "") + (row.sweepLineDisabled ? ", sweep-line off" : "") + ", trace " +
           std::to_string(row.traceKind);
}

TEST(PassedWaitingListFactory, ChoosesTheListAndItsWaitingOrder)
{
    Models models;
    // search order -> waiting order: queue, stack, stack, priority, stack, priority
    const int32_t waitingOrders[] = {0, 1, 1, 2, 1, 2};
    for (const Row& row : rows) {
        for (int32_t order = 0; order <= 5; ++order) {
            // The kind must be the same for all six search orders of a row.
            const PassedWaitingListChoice choice = choosePassedWaitingList(contextOf(models, row, order));
            EXPECT_EQ(choice.kind, row.expected) << describe(row, order);
            EXPECT_EQ(choice.stateOrder, waitingOrders[order]) << describe(row, order);
        }
    }
}

// Compares exact dynamic types, so a subclass of the expected list fails, and so does null.
template <typename List>
bool isExactly(pipeline::Connectable* stage)
{
    return stage != nullptr && typeid(*stage) == typeid(List);
}

TEST(PassedWaitingListFactory, MakesTheChosenList)
{
    Models models;
    for (const Row& row : rows) {
        FilterConfiguration registry;
        registry.context = contextOf(models, row, 3);
        std::unique_ptr<pipeline::Connectable> list(createPassedWaitingList(registry));
        bool matches = false;
        // There is no default, so an enumerator without a case leaves matches false and fails the
        // row.
        switch (row.expected) {
        case Kind::CSS: matches = isExactly<storage::CSSPassedWaitingList>(list.get()); break;
        case Kind::CSSSweepLine: matches = isExactly<storage::CSSSweepLinePassedWaitingList>(list.get()); break;
        case Kind::ConvexHull: matches = isExactly<storage::CHPassedWaitingList>(list.get()); break;
        case Kind::ConvexHullSweepLine: matches = isExactly<storage::CHSweepLinePassedWaitingList>(list.get()); break;
        case Kind::BitState: matches = isExactly<storage::CSSBitStateHashingPassedWaitingList>(list.get()); break;
        }
        EXPECT_TRUE(matches) << describe(row, 3);
    }
}

// Takes over every forwarded state.
class RecyclingSink : public pipeline::Sink<storage::Successor> {
public:
    bool put(storage::Successor* item) override
    {
        item->state->recycle();
        return true;
    }
};

int32_t costOf(SymbolicState* s)
{
    return enginetest::EngineModel::costOf(s);
}

TEST(PassedWaitingListFactory, ListHandsStatesOutInTheWaitingOrderItWasSent)
{
    // States of cost 5, 3 and 9 are put in that order: breadth first returns them unchanged, depth
    // first reversed, and priority sorts them by ascending cost.
    const struct {
        int32_t searchOrder;
        std::vector<int32_t> expected;
    } cases[] = {
        {0, {5, 3, 9}}, // breadth first
        {1, {9, 3, 5}}, // depth first
        {3, {3, 5, 9}}, // smallest priority first
    };
    for (const auto& c : cases) {
        enginetest::EngineModel model;
        FilterConfiguration registry;
        registry.context.searchOrder = c.searchOrder;
        registry.context.system = &model.system;
        base::ObjectRef<storage::CSS> store(new storage::CSS(&model.system, false));
        RecyclingSink sink;
        std::unique_ptr<storage::PassedWaitingList> list(
            dynamic_cast<storage::PassedWaitingList*>(createPassedWaitingList(registry)));
        ASSERT_NE(list, nullptr);
        list->setSink(&sink);
        list->setProperty(storage::VERIFIER_COLOR_STATE_SET, store.get());
        list->setProperty(storage::VERIFIER_SYSTEM, &model.system);
        list->setProperty(storage::VERIFIER_PRIORITYFUNCTION, storage::keyValueOf(costOf));
        // connect comes after every property is set and before the first put.
        list->connect();
        for (int32_t cost : {5, 3, 9}) {
            storage::Successor item{model.state(cost), nullptr, nullptr};
            EXPECT_TRUE(list->put(&item));
        }
        std::vector<int32_t> handedOut;
        storage::SymbolicStateReference* reference = nullptr;
        // get hands out references until the list is empty; each is read into a fresh state to
        // take its cost, that state is recycled, and finish(false) ends the reference before the
        // next get.
        while (list->get(&reference)) {
            SymbolicState* s = model.system.newSymbolicState();
            reference->read(s);
            handedOut.push_back(costOf(s));
            s->recycle();
            reference->finish(false);
        }
        EXPECT_EQ(handedOut, c.expected) << "search order " << c.searchOrder;
    }
}

TEST(PassedWaitingListFactory, RefusesOrdersAndRepresentationsItDoesNotKnow)
{
    Models models;
    // Every case must throw Bug with the given message; for 4/6, where both inputs are invalid,
    // the order message is expected.
    const struct {
        int32_t representation, order;
        const char* message;
    } cases[] = {
        {0, 6, "Order not supported"},
        {0, -1, "Order not supported"},
        {4, 0, "Representation not supported"},
        {-1, 1, "Representation not supported"},
        {4, 6, "Order not supported"},
    };
    for (const auto& c : cases) {
        FilterConfiguration registry;
        registry.context.representation = c.representation;
        registry.context.searchOrder = c.order;
        registry.context.system = &models.plain.system;
        try {
            // Deleting the result keeps a wrongly returned list from leaking before the failure is
            // recorded.
            delete createPassedWaitingList(registry);
            ADD_FAILURE() << c.representation << "/" << c.order;
        } catch (const Bug& bug) {
            EXPECT_STREQ(bug.what(), c.message);
        }
    }
}

} // namespace
