/*
 * Copies a concrete state into a kept one in place when the two have a compatible shape, and
 * rebuilds it otherwise.
 */
#include "smc/KeptState.h"

#include <algorithm>
#include <cstdint>

#include "runtime/System.h"

namespace {

bool sameShape(const ConcreteState& kept, const ConcreteState& from, bool keepGrownSlots) {
    // Same System and static count are required, and instances must exist in both or in neither. A
    // kept state holding the very same instances object as from is rebuilt.
    if (kept.getSystem() != from.getSystem() || kept.getStaticCount() != from.getStaticCount() ||
        (kept.getInstances() == nullptr) != (from.getInstances() == nullptr) ||
        (from.getInstances() != nullptr && kept.getInstances() == from.getInstances()))
        return false;
    if (!keepGrownSlots)
        return kept.getDynamicCount() == from.getDynamicCount() &&
               kept.getValuation().count() == from.getValuation().count();
    const System* system = from.getSystem();
    // With grown slots the dynamic counts may differ, but both valuations must hold exactly the
    // System's static and dynamic clocks.
    const std::size_t clocks = system->clocks.size() + system->dynamicClocks.size();
    return kept.getDynamicCount() >= from.getDynamicCount() && kept.getValuation().count() == clocks &&
           from.getValuation().count() == clocks;
}

} // namespace

void assignKeptState(std::unique_ptr<ConcreteState>& kept, const ConcreteState& from, bool keepGrownSlots) {
    if (!kept || !sameShape(*kept, from, keepGrownSlots)) {
        kept = std::make_unique<ConcreteState>(from);
        return;
    }
    kept->copyFrom(from);
    kept->getFPValues() = from.getFPValues();
    const uint64_t first = from.getStaticCount();
    const uint64_t fromSlots = first + from.getDynamicCount();
    const uint64_t keptSlots = first + kept->getDynamicCount();
    // Dynamic slots past from's take null. For example, with 2 static slots, from has 1 dynamic
    // slot and kept has 3: slot 2 is copied and slots 3 and 4 are emptied.
    for (uint64_t slot = first; slot < keptSlots; ++slot)
        kept->setLocation(static_cast<uint32_t>(slot),
                          slot < fromSlots ? from.getLocation(static_cast<uint32_t>(slot)) : nullptr);
    const ClockValuation& values = from.getValuation();
    std::copy(values.values(), values.values() + values.count(), kept->getValuation().values());
    if (from.getInstances() != nullptr)
        *kept->getInstances() = *from.getInstances();
}
