// Exhausted memory while a table grows: the node that made it grow is already linked
// and counted, so the insertion succeeds and the table only keeps its size until a
// later insertion grows it. Array allocations of a chosen size and above are refused
// through a replacement of the array forms of operator new, which the tables use for
// their bucket arrays.

#include "storage/CSS.h"
#include "storage/CopyIntStorage.h"
#include "storage/DBMStorage.h"
#include "storage/StorageFactory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "StoreTestModel.h"

namespace {

std::size_t refuseArraysFrom = SIZE_MAX;
std::size_t refusedArrays = 0;

// Refuses array allocations of at least the given size while it lives.
struct RefuseLargeArrays {
    explicit RefuseLargeArrays(std::size_t bytes)
    {
        refuseArraysFrom = bytes;
        refusedArrays = 0;
    }
    ~RefuseLargeArrays() { refuseArraysFrom = SIZE_MAX; }
};

} // namespace

void* operator new[](std::size_t size)
{
    if (size >= refuseArraysFrom) {
        ++refusedArrays;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

using namespace storage;

TEST(ExhaustedMemory, FailedGrowthOfTheStateSetKeepsTheStoredNode)
{
    StoreTestModel model;
    base::ObjectRef<CSS> set(new CSS(&model.system, false));
    const uint32_t colour = set->newColour();
    const dbm::fed_t zone = StoreTestModel::zones({StoreTestModel::box(0, 1)});
    std::vector<SymbolicState*> states;
    auto storeNext = [&]() {
        SymbolicState* s = model.state(0, 0, 0, static_cast<int32_t>(states.size()), 0, zone);
        states.push_back(s);
        set->store(discreteKey(s), s->zone.head()->zone, colour, CSS::allocateNode(0));
    };
    while (set->size() < 8192) // the table's first limit
        storeNext();
    {
        const RefuseLargeArrays refuse(8192 * sizeof(void*));
        EXPECT_NO_THROW(storeNext());
        EXPECT_EQ(refusedArrays, 1u);
    }
    EXPECT_EQ(set->size(), 8193u);
    EXPECT_EQ(set->counters()[colour], 8193u);
    for (SymbolicState* s : states) {
        const CSS::Position found = set->find(discreteKey(s), &CSS::allColours());
        ASSERT_NE(found.node, nullptr);
    }
    storeNext(); // grows now
    EXPECT_EQ(set->size(), 8194u);
}

TEST(ExhaustedMemory, FailedGrowthOfAStorageKeepsTheStoredVectorOrZone)
{
    base::ObjectRef<base::DataAllocator> allocator(new base::DataAllocator);
    // Shift 10: the tables grow once they hold more than 0xffff >> 10 = 63 entries.
    base::ObjectRef<DiscreteStorage> discrete(makeDiscreteStorage(allocator.get(), 10, 1));
    base::ObjectRef<ZoneStorage> zones(makeZoneStorage(allocator.get(), 10, 3));
    auto* vectors = static_cast<CopyIntStorage*>(discrete.get());
    auto* stored = static_cast<DBMStorage*>(zones.get());
    std::vector<handle_t> handles;
    std::vector<zone_handle_t> zoneHandles;
    auto vectorOf = [](int32_t i) { return std::vector<int32_t>{i, 1 << 20, -i}; };
    auto zoneOf = [](int32_t i) { return StoreTestModel::box(i, i + 1); };
    for (int32_t i = 0; i < 64; ++i) {
        const RefuseLargeArrays refuse(0x20000 * sizeof(void*));
        const std::vector<int32_t> v = vectorOf(i);
        EXPECT_NO_THROW(handles.push_back(discrete->encodeInts(v.data(), v.size(), static_cast<uint32_t>(i) << 16)));
        EXPECT_NO_THROW(zoneHandles.push_back(zones->encode(zoneOf(i), static_cast<uint32_t>(i) << 16)));
    }
    EXPECT_EQ(vectors->bucketMask(), 0xffffu);
    EXPECT_EQ(stored->bucketMask(), 0xffffu);
    EXPECT_EQ(vectors->storedCount(), 64u);
    EXPECT_EQ(stored->storedCount(), 64u);
    for (int32_t i = 0; i < 64; ++i) {
        const std::vector<int32_t> v = vectorOf(i);
        EXPECT_EQ(discrete->encodeInts(v.data(), v.size(), static_cast<uint32_t>(i) << 16), handles[i]);
        EXPECT_EQ(zones->encode(zoneOf(i), static_cast<uint32_t>(i) << 16), zoneHandles[i]);
    }
    const std::vector<int32_t> v = vectorOf(64);
    discrete->encodeInts(v.data(), v.size(), 64u << 16);
    zones->encode(zoneOf(64), 64u << 16);
    EXPECT_EQ(vectors->bucketMask(), 0x1ffffu);
    EXPECT_EQ(stored->bucketMask(), 0x1ffffu);
}

} // namespace
