#pragma once
// An intrusive hash table of nodes that carry their own 32-bit hash. A node with
// hash h sits in bucket h >> shift, so the top bits of the hash pick the bucket and
// growing splits every chain in place by the next lower bit, without hashing
// anything again. The table never owns its nodes and allocates only its bucket
// array.

#include <cstddef>
#include <cstdint>

namespace base {

class ChainedHashTable {
public:
    // Embedded at the start of the caller's node type.
    struct Node {
        Node* next;
        uint32_t hash;
    };

    class Iterator;

    // 4096 empty buckets, as init().
    ChainedHashTable() { init(); }
    explicit ChainedHashTable(uint32_t bits) { initWithBits(bits); }
    ChainedHashTable(const ChainedHashTable&) = delete;
    ChainedHashTable& operator=(const ChainedHashTable&) = delete;
    ~ChainedHashTable() { freeBuckets(); }

    // 4096 empty buckets, limit 8192, shift 20, size 0. A bucket array already held
    // is freed first; the nodes are not touched.
    void init() { initWithBits(12); }
    // 2^bits empty buckets (bits at most 32), limit 2^(bits+1), shift 32 - bits.
    void initWithBits(uint32_t bits);

    // Pushes the node at the head of its bucket; grows once size exceeds the limit.
    void insert(Node* node)
    {
        Node*& head = buckets_[bucketOf(node->hash)];
        node->next = head;
        head = node;
        if (++size_ > limit_)
            grow();
    }

    // Unlinks a node that is in the table; its next becomes null.
    void remove(Node* node);

    // Unlinks the node that *link points at (a bucket head or a node's next) when the
    // caller already holds its predecessor's link.
    void unlink(Node** link)
    {
        Node* node = *link;
        *link = node->next;
        node->next = nullptr;
        --size_;
    }

    // Detaches the chain of one bucket and returns its head (null when empty).
    Node* takeBucket(std::size_t index);

    // Empties every bucket; the nodes are not touched.
    void clear();

    // Frees the bucket array; the table is unusable until init again.
    void freeBuckets();

    std::size_t bucketOf(uint32_t hash) const { return static_cast<std::size_t>(uint64_t(hash) >> shift_); }
    Node* const* buckets() const { return buckets_; }
    Node*& bucket(std::size_t index) { return buckets_[index]; }
    std::size_t bucketCount() const { return bucketCount_; }
    std::size_t limit() const { return limit_; }
    uint32_t shift() const { return shift_; }
    std::size_t size() const { return size_; }

private:
    void grow();

    Node** buckets_ = nullptr;
    std::size_t bucketCount_ = 0;
    std::size_t limit_ = 0;
    uint32_t shift_ = 32;
    std::size_t size_ = 0;
};

// Walks every node: buckets in index order, each chain from its head. The table
// must not change during the walk.
class ChainedHashTable::Iterator {
public:
    Iterator() = default;
    explicit Iterator(const ChainedHashTable& table) { start(table); }

    void start(const ChainedHashTable& table);
    // Hands out the current node and moves on; false when there is none left.
    bool next(Node*& node);

private:
    void advanceToNonEmptyBucket();

    const ChainedHashTable* table = nullptr;
    std::size_t nextBucket = 0;
    std::size_t bucketCount = 0;
    Node* current = nullptr;
};

} // namespace base
