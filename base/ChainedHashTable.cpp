/*
 * Sets up, doubles and empties the bucket array, unlinks nodes and walks them. Doubling moves each
 * node from bucket i to 2i or 2i+1 by one more hash bit, and the iterator reads bucket heads only
 * through the table's accessors.
 */
#include "base/ChainedHashTable.h"

#include <new>

namespace base {

namespace {

ChainedHashTable::Node** newBucketArray(std::size_t count)
{
    // The trailing () zeroes every pointer, so each bucket starts empty.
    return new ChainedHashTable::Node*[count]();
}

} // namespace

void ChainedHashTable::initWithBits(uint32_t bits)
{
    // The bucket is taken from the top bits of a 32-bit hash.
    if (bits > 32)
        throw std::bad_array_new_length();
    const std::size_t count = std::size_t(1) << bits;
    // Allocated before the old array is freed, so a throwing allocation leaves the table as it
    // was.
    Node** fresh = newBucketArray(count);
    freeBuckets();
    buckets_ = fresh;
    bucketCount_ = count;
    limit_ = count * 2;
    shift_ = 32 - bits;
    size_ = 0;
}

void ChainedHashTable::grow()
{
    // With shift 0 every bit of the hash is in use: more buckets would stay empty.
    if (shift_ == 0)
        return;
    if (bucketCount_ > SIZE_MAX / 2 / sizeof(Node*))
        throw std::bad_array_new_length();
    const std::size_t count = bucketCount_ * 2;
    Node** fresh = newBucketArray(count);
    const uint32_t shift = shift_ - 1;
    const uint32_t splitBit = uint32_t(1) << shift;
    for (std::size_t i = 0; i < bucketCount_; ++i) {
        for (Node* node = buckets_[i]; node != nullptr;) {
            Node* following = node->next;
            // hash >> (shift - 1) equals 2 * (hash >> shift) plus splitBit's bit; going from shift
            // 20 to 19, hash 0x00180000 leaves bucket 1 for bucket 3. Pushing at the heads
            // reverses each chain's order.
            Node*& head = fresh[2 * i + ((node->hash & splitBit) ? 1 : 0)];
            node->next = head;
            head = node;
            node = following;
        }
    }
    delete[] buckets_;
    buckets_ = fresh;
    bucketCount_ = count;
    limit_ *= 2;
    shift_ = shift;
}

void ChainedHashTable::remove(Node* node)
{
    Node** link = &buckets_[bucketOf(node->hash)];
    // The node must be in its bucket's chain; the walk stops only on reaching it.
    while (*link != node)
        link = &(*link)->next;
    unlink(link);
}

ChainedHashTable::Node* ChainedHashTable::takeBucket(std::size_t index)
{
    Node* head = buckets_[index];
    buckets_[index] = nullptr;
    // size_ drops by the chain's length; the nodes keep their next links, so the caller gets the
    // whole chain.
    for (Node* node = head; node != nullptr; node = node->next)
        --size_;
    return head;
}

void ChainedHashTable::clear()
{
    for (std::size_t i = 0; i < bucketCount_; ++i)
        buckets_[i] = nullptr;
    size_ = 0;
}

void ChainedHashTable::freeBuckets()
{
    delete[] buckets_;
    buckets_ = nullptr;
    bucketCount_ = 0;
    limit_ = 0;
    size_ = 0;
}

void ChainedHashTable::Iterator::start(const ChainedHashTable& t)
{
    table = &t;
    nextBucket = 0;
    bucketCount = t.bucketCount();
    current = nullptr;
    advanceToNonEmptyBucket();
}

void ChainedHashTable::Iterator::advanceToNonEmptyBucket()
{
    while (current == nullptr && nextBucket < bucketCount)
        current = table->buckets()[nextBucket++];
}

bool ChainedHashTable::Iterator::next(Node*& node)
{
    if (current == nullptr)
        return false;
    node = current;
    current = current->next;
    advanceToNonEmptyBucket();
    return true;
}

} // namespace base
