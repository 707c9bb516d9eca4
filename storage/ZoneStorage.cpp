/*
 * Gives `setProperty` an empty body, so every key is ignored unless a subclass overrides it.
 */
#include "storage/ZoneStorage.h"

namespace storage {

void ZoneStorage::setProperty(const char*, const void*) {}

} // namespace storage
