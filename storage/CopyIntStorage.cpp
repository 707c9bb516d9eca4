/*
 * Interns integer vectors and location index arrays in a chained hash table so that equal contents
 * share one handle, the address of a stored header word. A header holds the top 16 bits of the
 * hash and the count (or a flag when a separate count word follows), then the values copied as
 * they are; locations are stored as indices from a first location. intern finds or appends a block
 * and grows the table through growIfNeeded, and the decoders and comparers read blocks through
 * headerOf. Scratch vectors are reused across calls, so a pointer into one holds only until the
 * next call.
 */
#include "storage/CopyIntStorage.h"

#include "runtime/Location.h"
#include "zones/ChainRehash.h"

#include <cstring>
#include <new>

namespace storage {

namespace {

constexpr uint32_t hashBits = 0xffff0000u;
// Counts from 0x8000 up set this flag and move the count to the next word; smaller counts sit in
// header bits 0-14.
constexpr uint32_t bigCountFlag = 0x8000u;
constexpr uint32_t smallCountLimit = 0x8000u;

// Bit i of the mask is bit i % 32 of word i / 32.
bool maskBit(const uint32_t* mask, std::size_t i) { return ((mask[i >> 5] >> (i & 31)) & 1u) != 0; }

} // namespace

CopyIntStorage::CopyIntStorage(base::DataAllocator* allocator, uint8_t shift)
    : DiscreteStorage(allocator), shift(shift), buckets(new Node*[std::size_t(initialMask) + 1]())
{
}

CopyIntStorage::~CopyIntStorage()
{
    delete[] buckets;
}

uint32_t* CopyIntStorage::scratchWords(std::vector<uint32_t>& buffer, std::size_t words)
{
    if (buffer.size() < words)
        buffer.resize(words);
    return buffer.data();
}

const uint32_t* CopyIntStorage::locationIndices(Location* const* locations, std::size_t count, Location* first)
{
    uint32_t* indices = scratchWords(indexScratch, count);
    for (std::size_t i = 0; i < count; ++i)
        indices[i] = static_cast<uint32_t>(locations[i] - first);
    return indices;
}

handle_t CopyIntStorage::intern(uint32_t hash, uint32_t header, bool countWord, uint32_t count,
                                const uint32_t* data, std::size_t words)
{
    const std::size_t dataOffset = countWord ? 2 : 1;
    // The low hash bits choose the bucket; the header compared next carries the high 16 bits and
    // the count, so most mismatches end before memcmp.
    Node** bucket = &buckets[hash & mask];
    for (Node* node = *bucket; node != nullptr; node = node->next) {
        const uint32_t* stored = &node->hash;
        if (stored[0] != header || (countWord && stored[1] != count))
            continue;
        if (words == 0 || std::memcmp(stored + dataOffset, data, words * sizeof(uint32_t)) == 0)
            return reinterpret_cast<handle_t>(stored);
    }
    // The block is complete before it is linked: a failed allocation changes nothing.
    uint32_t* block = allocator->allocate(words + 3 + (countWord ? 1 : 0));
    Node* node = reinterpret_cast<Node*>(block);
    // The block starts with the chain node; the header word is the node's hash field, and its
    // address is the handle.
    uint32_t* headerWord = block + 2;
    headerWord[0] = header;
    if (countWord)
        headerWord[1] = count;
    if (words != 0)
        std::memcpy(headerWord + dataOffset, data, words * sizeof(uint32_t));
    // The new block goes to the front of its chain.
    node->next = *bucket;
    *bucket = node;
    ++stored;
    growIfNeeded();
    return reinterpret_cast<handle_t>(headerWord);
}

void CopyIntStorage::growIfNeeded()
{
    // The shift comes as a byte: 32 or more leaves no bucket per node to wait for.
    const uint32_t limit = shift < 32 ? mask >> shift : 0;
    // Growth starts once stored passes mask >> shift: with shift 1 and mask 1023 the 512th block
    // triggers a rehash.
    if (!growable || stored <= limit)
        return;
    // Once mask reaches largestMask, growable turns false and stays false.
    if (mask >= largestMask) {
        growable = false;
        return;
    }
    try {
        dbm::rehashSingleChains(buckets, mask);
    } catch (const std::bad_alloc&) {
        // The table stays as it is, only with longer chains; the next insertion tries again.
    }
    if (mask >= largestMask)
        growable = false;
}

handle_t CopyIntStorage::encodeInts(const int32_t* values, std::size_t count, uint32_t hash)
{
    if (count == 0)
        return 0;
    const bool big = count >= smallCountLimit;
    // For 5 values the header is the hash's top 16 bits OR 5, and the data words are the values
    // themselves, one per word.
    const uint32_t header = (hash & hashBits) | (big ? bigCountFlag : static_cast<uint32_t>(count));
    return intern(hash, header, big, static_cast<uint32_t>(count), reinterpret_cast<const uint32_t*>(values),
                  count);
}

handle_t CopyIntStorage::encodeLocations(Location* const* locations, std::size_t count, uint32_t hash,
                                         Location* first)
{
    if (count == 0)
        return 0;
    // indices lives in indexScratch, which the next call that uses it overwrites.
    const uint32_t* indices = locationIndices(locations, count, first);
    return encodeInts(reinterpret_cast<const int32_t*>(indices), count, hash);
}

std::size_t CopyIntStorage::count(handle_t handle)
{
    if (handle == 0)
        return 0;
    const uint32_t* header = headerOf(handle);
    return (header[0] & bigCountFlag) ? header[1] : (header[0] & (bigCountFlag - 1));
}

std::size_t CopyIntStorage::decodeInts(int32_t* out, handle_t handle)
{
    const std::size_t n = count(handle);
    if (n != 0) {
        const uint32_t* header = headerOf(handle);
        std::memcpy(out, header + ((header[0] & bigCountFlag) ? 2 : 1), n * sizeof(int32_t));
    }
    return n;
}

bool CopyIntStorage::equalInts(const int32_t* values, std::size_t n, handle_t handle)
{
    if (count(handle) != n)
        return false;
    if (n == 0)
        return true;
    const uint32_t* header = headerOf(handle);
    return std::memcmp(values, header + ((header[0] & bigCountFlag) ? 2 : 1), n * sizeof(int32_t)) == 0;
}

std::size_t CopyIntStorage::decodeLocations(Location** out, handle_t handle, Location* first)
{
    const std::size_t n = count(handle);
    if (n != 0) {
        const uint32_t* header = headerOf(handle);
        const uint32_t* indices = header + ((header[0] & bigCountFlag) ? 2 : 1);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = first + indices[i];
    }
    return n;
}

bool CopyIntStorage::equalLocations(Location* const* locations, std::size_t n, Location* first,
                                    handle_t handle)
{
    if (count(handle) != n)
        return false;
    if (n == 0)
        return true;
    const uint32_t* header = headerOf(handle);
    const uint32_t* indices = header + ((header[0] & bigCountFlag) ? 2 : 1);
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<uint32_t>(locations[i] - first) != indices[i])
            return false;
    return true;
}

void CopyIntStorage::linkLocationRecords(LocationRecord** table, handle_t handle)
{
    // Every record on the chain that starts at a stored index becomes the table entry of its own
    // number; a later record with the same number overwrites an earlier one.
    std::vector<uint32_t> indices(count(handle));
    decodeIndices(indices.data(), handle);
    for (uint32_t index : indices)
        for (LocationRecord* record = table[index]; record != nullptr; record = record->next)
            table[record->number] = record;
}

// Indices are stored as plain words here, so reading them as integers gives them back unchanged.
std::size_t CopyIntStorage::decodeIndices(uint32_t* out, handle_t handle)
{
    return decodeInts(reinterpret_cast<int32_t*>(out), handle);
}

handle_t CopyIntStorage::encodeMaskedInts(const int32_t* values, const uint32_t* mask, std::size_t maskWords,
                                          uint32_t hash)
{
    gathered.clear();
    // Only values whose mask bit is set are gathered, so the handle holds just the selected
    // positions.
    for (std::size_t i = 0; i < maskWords * 32; ++i)
        if (maskBit(mask, i))
            gathered.push_back(values[i]);
    return encodeInts(gathered.data(), gathered.size(), hash);
}

std::size_t CopyIntStorage::decodeMaskedInts(int32_t* out, std::size_t n, handle_t handle, const uint32_t* mask)
{
    const std::size_t stored = count(handle);
    gathered.resize(stored);
    decodeInts(gathered.data(), handle);
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = maskBit(mask, i) && next < stored ? gathered[next++] : 0;
    return stored;
}

bool CopyIntStorage::equalMaskedInts(const int32_t* values, handle_t handle, const uint32_t* mask,
                                     std::size_t maskWords)
{
    gathered.clear();
    for (std::size_t i = 0; i < maskWords * 32; ++i)
        if (maskBit(mask, i))
            gathered.push_back(values[i]);
    return equalInts(gathered.data(), gathered.size(), handle);
}

void CopyIntStorage::clear()
{
    // Only the chains are emptied: mask keeps its size, and the blocks are not freed here.
    for (std::size_t i = 0; i <= mask; ++i)
        buckets[i] = nullptr;
    stored = 0;
}

// Does nothing: an interned block may be shared by other handles and stays findable until clear.
void CopyIntStorage::release(handle_t) {}

} // namespace storage
