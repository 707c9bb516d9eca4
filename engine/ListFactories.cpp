/*
 * Picks and builds the passed-waiting list for a run from the registry's context.
 * choosePassedWaitingList maps the search order to a state order and the representation to a list
 * kind, and createPassedWaitingList makes that list and hands it the state order.
 */
#include "engine/ListFactories.h"

#include "base/Exceptions.h"
#include "runtime/System.h"
#include "storage/BitStatePassedWaitingList.h"
#include "storage/ConfigurationKeys.h"
#include "storage/PassedWaitingList.h"
#include "storage/SweepLinePassedWaitingList.h"

PassedWaitingListChoice choosePassedWaitingList(const FilterConfiguration::Context& context)
{
    const int32_t order = context.searchOrder;
    if (order < 0 || order > 5)
        throw Bug("Order not supported");
    // Order 0 maps to state order 0, orders 3 and 5 to 2, and orders 1, 2 and 4 to 1.
    const int32_t stateOrder = order == 0 ? 0 : (order == 3 || order == 5) ? 2 : 1;
    // Sweep-line needs a system with at least one progress measure, and start-up must not have
    // disabled it.
    const bool sweepLine =
        !context.sweepLineDisabled && context.system != nullptr && !context.system->progressMeasures.empty();
    switch (context.representation) {
    case 0:
    // Representations 0 and 1 share the same lists.
    case 1:
        return {sweepLine ? PassedWaitingListKind::CSSSweepLine : PassedWaitingListKind::CSS, stateOrder};
    case 2:
        // Bit-state hashing has no sweep-line variant here, whatever the progress measures.
        return {PassedWaitingListKind::BitState, stateOrder};
    case 3:
        // The convex-hull sweep-line list cannot take a hull apart again, so a goal in a
        // hull that fails to replay would hide the real goals under it: with a trace the
        // plain convex-hull list is taken.
        return {sweepLine && context.traceKind == 0 ? PassedWaitingListKind::ConvexHullSweepLine
                                                    : PassedWaitingListKind::ConvexHull,
                stateOrder};
    default:
        throw Bug("Representation not supported");
    }
}

pipeline::Connectable* createPassedWaitingList(FilterConfiguration& registry)
{
    PassedWaitingListChoice choice = choosePassedWaitingList(registry.context);
    storage::PassedWaitingList* list = nullptr;
    switch (choice.kind) {
    case PassedWaitingListKind::CSS:
        list = storage::createCSSPassedWaitingList();
        break;
    case PassedWaitingListKind::CSSSweepLine:
        list = storage::createCSSSweepLinePassedWaitingList();
        break;
    case PassedWaitingListKind::ConvexHull:
        list = storage::createCHPassedWaitingList();
        break;
    case PassedWaitingListKind::ConvexHullSweepLine:
        list = storage::createCHSweepLinePassedWaitingList();
        break;
    case PassedWaitingListKind::BitState:
        list = storage::createBitStateHashingPassedWaitingList();
        break;
    }
    // If the list refuses the state order it is deleted before the exception goes on; otherwise
    // the caller owns it.
    try {
        list->setProperty(storage::VERIFIER_STATE_ORDER, &choice.stateOrder);
    } catch (...) {
        delete list;
        throw;
    }
    return list;
}
