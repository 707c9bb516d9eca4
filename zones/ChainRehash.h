#pragma once
// Doubling of hash tables whose chains carry the hash bits in every entry, so that a
// rehash never reads (or hashes again) what the entries hold. Used by the zone intern
// table and by the zone and state stores.
//
// Both operations take a bucket array of mask + 1 heads allocated with new[], replace
// it by one of twice the size (mask becomes 2 * mask + 1) and free the old one with
// delete[]. Each entry of old bucket i goes to new bucket i, or i + n when the bit of
// value n (the old bucket count) is set in its hash word; the order inside a chain is
// reversed. When the new array cannot be allocated, std::bad_alloc propagates and the
// table is left as it was.

#include <cstddef>
#include <cstdint>

namespace dbm {

// Entries of doubly linked chains: `next`, then `previousLink` (the pointer that points
// at the entry), then the 32-bit word `info` carrying the hash bits that the mask will reach.
template <typename Entry>
void rehashDoubleChains(Entry**& buckets, uint32_t& mask)
{
    const uint32_t n = mask + 1;
    Entry** fresh = new Entry*[2 * static_cast<std::size_t>(n)]();
    for (uint32_t i = 0; i < n; ++i) {
        Entry* entry = buckets[i];
        while (entry != nullptr) {
            Entry* following = entry->next;
            Entry** head = &fresh[i + (n & entry->info)];
            entry->next = *head;
            entry->previousLink = head;
            if (*head != nullptr)
                (*head)->previousLink = &entry->next;
            *head = entry;
            entry = following;
        }
    }
    delete[] buckets;
    buckets = fresh;
    mask = 2 * n - 1;
}

// Entries of singly linked chains: `next`, then the 32-bit word `hash`.
template <typename Entry>
void rehashSingleChains(Entry**& buckets, uint32_t& mask)
{
    const uint32_t n = mask + 1;
    Entry** fresh = new Entry*[2 * static_cast<std::size_t>(n)]();
    for (uint32_t i = 0; i < n; ++i) {
        Entry* entry = buckets[i];
        while (entry != nullptr) {
            Entry* following = entry->next;
            Entry** head = &fresh[i + (n & entry->hash)];
            entry->next = *head;
            *head = entry;
            entry = following;
        }
    }
    delete[] buckets;
    buckets = fresh;
    mask = 2 * n - 1;
}

} // namespace dbm
