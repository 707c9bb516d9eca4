/*
 * Maps numeric kinds to storage objects and to their display names. Each name function mirrors its
 * factory's choice, so a new kind has to be added to both.
 */
#include "storage/StorageFactory.h"

#include "storage/CompressIntStorage.h"
#include "storage/CopyIntStorage.h"
#include "storage/DBMStorage.h"
#include "storage/MinDBMStorage.h"

namespace storage {

DiscreteStorage* makeDiscreteStorage(base::DataAllocator* allocator, uint8_t shift, int32_t kind)
{
    // Only kind 1 compresses; every other value, negative ones included, copies.
    if (kind == 1)
        return new CompressIntStorage(allocator, shift);
    return new CopyIntStorage(allocator, shift);
}

ZoneStorage* makeZoneStorage(base::DataAllocator* allocator, uint8_t shift, int32_t kind)
{
    switch (kind) {
    case 0:
        return new DBMStorage(allocator, shift, false);
    case 2:
        return new MinDBMStorage(allocator, shift, false);
    case 3:
        return new MinDBMStorage(allocator, shift, true);
    // Unknown kinds get full int16 copies, the same as kind 1, so no kind fails here.
    default:
        return new DBMStorage(allocator, shift, true);
    }
}

const char* discreteStorageName(int32_t kind)
{
    return kind == 1 ? "Compress integers" : "Copy integers";
}

const char* zoneStorageName(int32_t kind)
{
    switch (kind) {
    case 0:
        return "DBM copy without diagonal";
    case 2:
        return "DBM minimal graph reduction";
    case 3:
        return "DBM minimal graph reduction on int16";
    default:
        // The default name matches the default storage of makeZoneStorage.
        return "DBM copy on int16 without diagonal";
    }
}

} // namespace storage
