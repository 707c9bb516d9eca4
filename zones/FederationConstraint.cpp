#include "zones/Federation.h"

namespace dbm {

bool fed_t::meetsConstraint(uint32_t i, uint32_t j, RawBound bound) const {
    const uint32_t dim = body->dim;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        const RawBound* m = node->zone.matrix();
        // A zone already within the bound meets it; otherwise the zone meets it unless
        // its opposite bound contradicts it.
        if (m[i * dim + j] <= bound || m[j * dim + i] > negateBound(bound))
            return true;
    }
    return false;
}

} // namespace dbm
