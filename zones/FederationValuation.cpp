// A point of a federation, as the exact clock values of a concrete state.

#include "zones/ClockValuation.h"
#include "zones/Federation.h"

#include <stdexcept>

namespace dbm {

ClockValuation& fed_t::getValuation(ClockValuation& valuation, uint8_t* freeFlags) const {
    if (body->head == nullptr)
        throw std::out_of_range("No clock valuation for empty federations");
    body->head->zone.getValuation(valuation, freeFlags);
    return valuation;
}

} // namespace dbm
