#pragma once
// Zones stored as their minimal constraint graphs, in the smallest of the zone library's
// formats (16-bit bounds when wanted and possible). The live zone's minimal graph is
// computed once per encoding and serves both the comparisons and the new node.

#include "storage/DBMStorage.h"

#include <vector>

namespace storage {

class MinDBMStorage : public DBMStorage {
public:
    MinDBMStorage(base::DataAllocator* allocator, uint8_t shift, bool onInt16);

protected:
    bool matches(const dbm::RawBound* m, uint32_t dim, zone_handle_t zone) override;
    uint32_t* encodeNew(const dbm::RawBound* m, uint32_t dim) override;
    void beginSearch() override { graphReady = false; }

private:
    void analyse(const dbm::RawBound* m, uint32_t dim);

    std::vector<uint32_t> bits;
    uint32_t graphSize = 0;
    bool graphReady = false;
};

} // namespace storage
