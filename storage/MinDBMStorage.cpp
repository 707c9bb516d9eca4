/*
 * Keeps the live zone's minimal graph as a bit matrix and its size, analysed on first need after
 * beginSearch clears graphReady. Every matches call and the encodeNew call of one search then
 * share that single analysis instead of redoing it per stored zone.
 */
#include "storage/MinDBMStorage.h"

#include "zones/EncodedZone.h"
#include "zones/MinimalGraph.h"

namespace storage {

MinDBMStorage::MinDBMStorage(base::DataAllocator* allocator, uint8_t shift, bool onInt16)
    : DBMStorage(allocator, shift, onInt16)
{
}

void MinDBMStorage::analyse(const dbm::RawBound* m, uint32_t dim)
{
    // The bit buffer only grows, so a zone of smaller dimension reuses a larger buffer left from
    // before.
    if (bits.size() < dbm::bitMatrixWords(dim))
        bits.resize(dbm::bitMatrixWords(dim));
    graphSize = dbm::analyzeMinimalGraph(m, dim, bits.data());
    graphReady = true;
}

bool MinDBMStorage::matches(const dbm::RawBound* m, uint32_t dim, zone_handle_t zone)
{
    if (!graphReady)
        analyse(m, dim);
    return dbm::isEqualToEncodedWithBuffers(m, dim, bits.data(), &graphSize, zone);
}

uint32_t* MinDBMStorage::encodeNew(const dbm::RawBound* m, uint32_t dim)
{
    if (!graphReady)
        analyse(m, dim);
    const dbm::EncodingAllocator words{allocator, base::allocateEncodingWords};
    // The encoder places prefixWords words ahead of the graph; the pointer handed back skips past
    // them.
    return dbm::encodeMinimalGraphFromBits(m, dim, bits.data(), graphSize, onInt16, words, prefixWords) +
           prefixWords;
}

} // namespace storage
