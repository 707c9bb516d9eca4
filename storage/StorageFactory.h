#pragma once
// The storages of a stored-state set, chosen by kind. Both take the allocator that the
// set shares between them, and the growth shift of their tables (the table doubles
// when its count exceeds mask >> shift).

#include "base/DataAllocator.h"
#include "storage/DiscreteStorage.h"
#include "storage/ZoneStorage.h"

#include <cstdint>

namespace storage {

// Kind 1: CompressIntStorage; any other: CopyIntStorage. The caller takes a reference.
DiscreteStorage* makeDiscreteStorage(base::DataAllocator* allocator, uint8_t shift, int32_t kind);
// Kind 0: full copies on int32; 1: full copies on int16; 2: minimal graphs on int32;
// 3: minimal graphs on int16; any other: as 1.
ZoneStorage* makeZoneStorage(base::DataAllocator* allocator, uint8_t shift, int32_t kind);

const char* discreteStorageName(int32_t kind);
const char* zoneStorageName(int32_t kind);

} // namespace storage
