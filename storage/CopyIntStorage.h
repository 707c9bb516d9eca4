#pragma once
// Integer vectors and location arrays stored as they are, one allocator block each:
//   chain link (pointer)
//   header: bits 0-14 the count when below 0x8000, bit 15 the count is in the next
//           word, bits 16-31 bits 16-31 of the hash
//   count word (only with bit 15)
//   the values, one word each (locations as table indices)
// The handle is the address of the header word.

#include "storage/DiscreteStorage.h"

#include <vector>

namespace storage {

class CopyIntStorage : public DiscreteStorage {
public:
    static constexpr uint32_t initialMask = 0xffff;
    static constexpr uint32_t largestMask = 0x3ffffff;

    CopyIntStorage(base::DataAllocator* allocator, uint8_t shift);
    ~CopyIntStorage() override;

    void linkLocationRecords(LocationRecord** table, handle_t handle) override;
    std::size_t decodeLocations(Location** out, handle_t handle, Location* first) override;
    handle_t encodeLocations(Location* const* locations, std::size_t count, uint32_t hash,
                             Location* first) override;
    bool equalLocations(Location* const* locations, std::size_t count, Location* first, handle_t handle) override;
    std::size_t decodeInts(int32_t* out, handle_t handle) override;
    handle_t encodeInts(const int32_t* values, std::size_t count, uint32_t hash) override;
    bool equalInts(const int32_t* values, std::size_t count, handle_t handle) override;
    std::size_t decodeMaskedInts(int32_t* out, std::size_t count, handle_t handle, const uint32_t* mask) override;
    handle_t encodeMaskedInts(const int32_t* values, const uint32_t* mask, std::size_t maskWords,
                              uint32_t hash) override;
    bool equalMaskedInts(const int32_t* values, handle_t handle, const uint32_t* mask,
                         std::size_t maskWords) override;
    void clear() override;
    void release(handle_t handle) override;
    std::size_t count(handle_t handle) override;

    uint64_t storedCount() const { return stored; }
    uint32_t bucketMask() const { return mask; }

protected:
    // The table's view of a stored block: the link, then the header word, which
    // carries the hash bits that the table's growth reads.
    struct Node {
        Node* next;
        uint32_t hash;
    };

    static const uint32_t* headerOf(handle_t handle) { return reinterpret_cast<const uint32_t*>(handle); }

    // Returns the stored block with this header (count word when countWord) and data,
    // storing it first when there is none.
    handle_t intern(uint32_t hash, uint32_t header, bool countWord, uint32_t count, const uint32_t* data,
                    std::size_t words);
    // Table indices of the locations, into indexScratch.
    const uint32_t* locationIndices(Location* const* locations, std::size_t count, Location* first);
    uint32_t* scratchWords(std::vector<uint32_t>& buffer, std::size_t words);
    // The stored values as unsigned table indices; returns their number.
    virtual std::size_t decodeIndices(uint32_t* out, handle_t handle);

    std::vector<uint32_t> indexScratch;
    std::vector<uint32_t> packScratch;
    std::vector<int32_t> gathered;

private:
    void growIfNeeded();

    uint64_t stored = 0;
    uint32_t mask = initialMask;
    uint32_t shift;
    bool growable = true;
    Node** buckets;
};

} // namespace storage
