// Changes of a federation's clocks: exchanging two clocks, and moving every zone onto
// another set of clocks.

#include "base/BitString.h"
#include "zones/DbmTransform.h"
#include "zones/Federation.h"
#include "zones/ScratchWords.h"

#include <cstddef>

namespace dbm {

void fed_t::swapClocks(uint32_t i, uint32_t j) {
    for (DbmListNode* node = own().head; node != nullptr; node = node->next)
        node->zone.swapClocks(i, j);
}

// The position table is filled in every case, unchanged clock set included, so that a
// caller can always read the new index of a clock from it.
void fed_t::resize(const uint32_t* oldBits, const uint32_t* newBits, std::size_t words, uint32_t* positionTable) {
    bool same = true;
    for (std::size_t w = 0; w < words && same; ++w)
        same = oldBits[w] == newBits[w];
    if (same) {
        base::bitsToIndexTable(newBits, words, positionTable);
        return;
    }
    if (body->count == 0) {
        const uint32_t newDim = base::bitsToIndexTable(newBits, words, positionTable);
        own().dim = newDim;
        return;
    }
    ScratchArray<int32_t, 256> indexMap(words * 32);
    const uint32_t newDim = buildClockMapping(oldBits, newBits, words, positionTable, indexMap.get());
    if (newDim < 2) {
        setDbm(DbmRef::unitZone());
        positionTable[0] = 0;
        return;
    }
    for (DbmListNode* node = own().head; node != nullptr; node = node->next)
        node->zone.remapClocks(indexMap.get(), newDim);
    body->dim = newDim;
}

void fed_t::remapClocks(const int32_t* newToOld, uint32_t newDim) {
    if (body->count == 0) {
        own().dim = newDim;
        return;
    }
    if (newDim <= 1) {
        setDbm(DbmRef::unitZone());
        return;
    }
    for (DbmListNode* node = own().head; node != nullptr; node = node->next)
        node->zone.remapClocks(newToOld, newDim);
    body->dim = newDim;
}

} // namespace dbm
