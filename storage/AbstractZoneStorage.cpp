/*
 * Keeps stored zones in a chained hash table whose nodes are blocks from a shared,
 * reference-counted allocator. Each node records the pointer that points at it, so link and
 * unlinkAndFree splice it in or out in constant time without walking the chain. link counts each
 * node and may double the bucket array; unlinkAndFree and freeAll give blocks back to the
 * allocator, and freeAll keeps the bucket array at its current size.
 */
#include "storage/AbstractZoneStorage.h"

#include "zones/ChainRehash.h"
#include "zones/EncodedZone.h"

#include <new>

namespace storage {

AbstractZoneStorage::AbstractZoneStorage(base::DataAllocator* allocator, uint8_t shift)
    : allocator(allocator), shift(shift), buckets(new Node*[std::size_t(initialMask) + 1]())
{
    // The storage keeps its own reference to the allocator; the destructor releases it.
    allocator->addRef();
}

AbstractZoneStorage::~AbstractZoneStorage()
{
    // The node memory belongs to the allocator.
    delete[] buckets;
    allocator->release();
}

void AbstractZoneStorage::link(Node* node, uint32_t hash)
{
    Node** head = &buckets[hash & mask];
    node->next = *head;
    // The back link lets unlinkAndFree write through it without knowing whether the node is a
    // bucket head or inside a chain.
    node->previousLink = head;
    if (*head != nullptr)
        (*head)->previousLink = &node->next;
    *head = node;
    ++stored;
    growIfNeeded();
}

void AbstractZoneStorage::growIfNeeded()
{
    // The shift comes as a byte: 32 or more leaves no bucket per node to wait for.
    const uint32_t limit = shift < 32 ? mask >> shift : 0;
    if (!growable || stored <= limit)
        return;
    if (mask >= largestMask) {
        growable = false;
        return;
    }
    try {
        dbm::rehashDoubleChains(buckets, mask);
    } catch (const std::bad_alloc&) {
        // Only the chains get longer; the next insertion tries again.
    }
    // Checked again after the rehash, so once the mask reaches largestMask no further growth is
    // tried.
    if (mask >= largestMask)
        growable = false;
}

void AbstractZoneStorage::unlinkAndFree(zone_handle_t handle)
{
    Node* node = nodeOf(handle);
    *node->previousLink = node->next;
    if (node->next != nullptr)
        node->next->previousLink = node->previousLink;
    --stored;
    // The block size given back is the size it was allocated with: prefix words plus the encoded
    // zone's words.
    allocator->deallocate(node, prefixWords + dbm::encodedSizeInWords(handle));
}

void AbstractZoneStorage::freeAll()
{
    for (std::size_t i = 0; i <= mask; ++i) {
        Node* node = buckets[i];
        buckets[i] = nullptr;
        while (node != nullptr) {
            Node* following = node->next;
            allocator->deallocate(node, prefixWords + dbm::encodedSizeInWords(handleOf(node)));
            node = following;
        }
    }
    stored = 0;
}

} // namespace storage
