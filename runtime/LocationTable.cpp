/*
 * Keeps the array as one anonymous mapping into which locations are constructed in place, plus a
 * vector of individually allocated locations. reserve must come before any array location is made,
 * and get numbers the array first, then the separate ones.
 */
#include "runtime/LocationTable.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "base/Exceptions.h"
#include "runtime/Location.h"
#include "runtime/RuntimeError.h"

namespace {

// The overflow reservation only saves reallocations of a pointer list; it need not
// follow a large model's count.
constexpr uint64_t overflowReserveCap = 1024;

const char* const limitMessage = "Cannot handle systems with more than 16777216 locations";

Location* mapLocations(uint64_t count)
{
    // MAP_NORESERVE commits no swap up front, and anonymous pages read as zero until touched.
    void* memory = mmap(nullptr, count * sizeof(Location), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<Location*>(memory);
}

void unmapLocations(Location* locations, uint64_t count)
{
    if (locations != nullptr)
        munmap(locations, count * sizeof(Location));
}

} // namespace

LocationTable::LocationTable() = default;

LocationTable::~LocationTable()
{
    // Separate locations go first; array locations are then destroyed by hand, last made first,
    // since placement new gave them no owner.
    overflow.clear();
    for (uint64_t i = contiguousCount; i > 0; --i)
        contiguous[i - 1].~Location();
    unmapLocations(contiguous, capacity);
}

void LocationTable::reserve(uint64_t count)
{
    if (count > maxLocations)
        throw RuntimeError(limitMessage);
    if (count > capacity) {
        // Growing would replace the mapping and move the locations that states point to.
        if (contiguousCount > 0)
            throw Bug("Locations cannot be reserved once they are made");
        Location* fresh = mapLocations(count);
        // The old mapping holds no constructed locations, so it is unmapped without running
        // destructors.
        unmapLocations(contiguous, capacity);
        contiguous = fresh;
        capacity = count;
    }
    overflowReserve = 10 * count;
    // reserve(50) reserves 500 entries; reserve(200) sets overflowReserve to 2000 but reserves
    // only 1024.
    overflow.reserve(static_cast<std::size_t>(std::min(overflowReserve, overflowReserveCap)));
}

Location* LocationTable::create(int32_t processIndex, int32_t localIndex, const std::string& name, bool committed,
                                bool urgent, bool separate)
{
    if (totalSize() >= maxLocations)
        throw RuntimeError(limitMessage);
    if (separate) {
        // Numbered after every location made so far.
        const auto index = static_cast<int32_t>(totalSize());
        overflow.push_back(std::make_unique<Location>(index, processIndex, localIndex, name, committed, urgent));
        return overflow.back().get();
    }
    if (contiguousCount == capacity)
        throw Bug("More locations than reserved");
    // Constructs in the next unused slot of the mapping; the index equals the slot, so a
    // location's distance from the array start gives it back.
    Location* location = new (contiguous + contiguousCount)
        Location(static_cast<int32_t>(contiguousCount), processIndex, localIndex, name, committed, urgent);
    ++contiguousCount;
    return location;
}

uint64_t LocationTable::size() const { return contiguousCount; }

uint64_t LocationTable::totalSize() const { return contiguousCount + overflow.size(); }

uint64_t LocationTable::reserved() const { return capacity; }

uint64_t LocationTable::overflowReserved() const { return overflow.capacity(); }

Location* LocationTable::get(uint32_t index)
{
    if (index < contiguousCount)
        return &contiguous[index];
    return overflow[index - contiguousCount].get();
}

const Location* LocationTable::get(uint32_t index) const
{
    if (index < contiguousCount)
        return &contiguous[index];
    return overflow[index - contiguousCount].get();
}
