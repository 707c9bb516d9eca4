/*
 * Holds a counted reference to the allocator from construction until destruction.
 */
#include "storage/DiscreteStorage.h"

namespace storage {

DiscreteStorage::DiscreteStorage(base::DataAllocator* allocator) : allocator(allocator)
{
    allocator->addRef();
}

DiscreteStorage::~DiscreteStorage()
{
    allocator->release();
}

} // namespace storage
