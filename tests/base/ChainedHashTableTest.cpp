/*
 * Tests an intrusive chained hash table whose nodes carry their own `next` link and hash. The top
 * bits of the hash choose the bucket: hash >> shift, where shift is 32 minus the bucket bits. When
 * an insert takes the size past the limit (twice the bucket count), the table doubles, moves every
 * chain into the larger table and lowers shift by one. Removal, taking or walking a bucket,
 * iteration and re-initialisation are checked against these rules.
 */
#include "base/ChainedHashTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using base::ChainedHashTable;
using Node = ChainedHashTable::Node;

std::vector<Node> makeNodes(std::size_t n)
{
    std::vector<Node> nodes(n);
    // Multiplying the index by 2654435761 scatters the nodes over the top hash bits, which choose
    // the bucket, so growth spreads them over many buckets.
    for (std::size_t i = 0; i < n; ++i)
        nodes[i] = Node{nullptr, static_cast<uint32_t>(i * 2654435761u)};
    return nodes;
}

// Every node is in bucket hash >> shift, and the walk finds each exactly once.
void expectConsistent(const ChainedHashTable& table, const std::vector<Node>& nodes)
{
    std::set<const Node*> found;
    for (std::size_t i = 0; i < table.bucketCount(); ++i)
        for (const Node* n = table.buckets()[i]; n != nullptr; n = n->next) {
            EXPECT_EQ(table.bucketOf(n->hash), i);
            EXPECT_TRUE(found.insert(n).second);
        }
    EXPECT_EQ(found.size(), table.size());
    for (const Node& n : nodes)
        EXPECT_EQ(found.count(&n), 1u);
}

TEST(ChainedHashTable, DefaultShape)
{
    ChainedHashTable table;
    // The default is 2^12 buckets, so shift is 32 - 12 = 20 and the limit is 8192.
    EXPECT_EQ(table.bucketCount(), 4096u);
    EXPECT_EQ(table.limit(), 8192u);
    EXPECT_EQ(table.shift(), 20u);
    EXPECT_EQ(table.size(), 0u);
    // 0xfff00000 >> 20 is 0xfff, the last bucket, 4095.
    Node n{nullptr, 0xfff00000u};
    table.insert(&n);
    EXPECT_EQ(table.buckets()[4095], &n);
}

TEST(ChainedHashTable, InsertPushesAtTheHeadOfTheBucket)
{
    ChainedHashTable table;
    Node a{nullptr, 0x12345678u};
    // Both hashes give 0x123 after the shift of 20, so b lands in front of a in the same chain.
    Node b{nullptr, 0x12300000u};
    table.insert(&a);
    table.insert(&b);
    EXPECT_EQ(table.bucket(0x123), &b);
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(table.size(), 2u);
}

TEST(ChainedHashTable, Node8193DoublesTheTable)
{
    ChainedHashTable table;
    std::vector<Node> nodes = makeNodes(8193);
    // Exactly 8192 nodes still fit the limit. The 8193rd doubles the table to 8192 buckets with
    // shift 19 and limit 16384.
    for (std::size_t i = 0; i < 8192; ++i)
        table.insert(&nodes[i]);
    EXPECT_EQ(table.bucketCount(), 4096u);
    table.insert(&nodes[8192]);
    EXPECT_EQ(table.bucketCount(), 8192u);
    EXPECT_EQ(table.limit(), 16384u);
    EXPECT_EQ(table.shift(), 19u);
    EXPECT_EQ(table.size(), 8193u);
    expectConsistent(table, nodes);
}

TEST(ChainedHashTable, GrowthSplitsChainsAndReversesThem)
{
    ChainedHashTable table(1); // two buckets, limit 4, shift 31
    Node a{nullptr, 0x00000000u};
    // All four hashes have a clear top bit, so with shift 31 they share bucket 0.
    Node b{nullptr, 0x20000000u};
    Node c{nullptr, 0x40000000u};
    Node d{nullptr, 0x60000000u};
    Node e{nullptr, 0x80000000u};
    for (Node* n : {&a, &b, &c, &d})
        table.insert(n);
    EXPECT_EQ(table.bucketCount(), 2u);
    // The fifth node takes the size past 4. The two top bits then pick the buckets: a and b go to
    // 0, c and d to 1, and e (0x8...) to 2.
    table.insert(&e);
    EXPECT_EQ(table.bucketCount(), 4u);
    EXPECT_EQ(table.shift(), 30u);
    // Bucket 0 held d c b a; walked from its head, a and b land last in bucket 0.
    EXPECT_EQ(table.bucket(0), &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(table.bucket(1), &c);
    EXPECT_EQ(c.next, &d);
    EXPECT_EQ(table.bucket(2), &e);
}

TEST(ChainedHashTable, OneBucketTableUsesNoHashBits)
{
    // One bucket needs no hash bits, hence shift 32 and limit 2. Inserting five nodes doubles the
    // table at the third node (2 buckets, limit 4) and again at the fifth (4 buckets).
    ChainedHashTable table(0);
    EXPECT_EQ(table.shift(), 32u);
    std::vector<Node> nodes = makeNodes(5);
    for (Node& n : nodes)
        table.insert(&n);
    EXPECT_EQ(table.bucketCount(), 4u);
    expectConsistent(table, nodes);
}

TEST(ChainedHashTable, RemoveUnlinksFromTheMiddleOfAChain)
{
    ChainedHashTable table;
    // 7, 8 and 9 shifted right by 20 are all 0, so the chain reads c, b, a.
    Node a{nullptr, 7}, b{nullptr, 8}, c{nullptr, 9}; // all in bucket 0
    for (Node* n : {&a, &b, &c})
        table.insert(n);
    table.remove(&b);
    // A removed node's link is reset to null, and its neighbours are joined.
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.bucket(0), &c);
    EXPECT_EQ(c.next, &a);
    table.remove(&c);
    EXPECT_EQ(table.bucket(0), &a);
    // `unlink` takes the address of the link that points at the node, here the bucket head itself,
    // so the last node can be dropped without a search.
    table.unlink(&table.bucket(0));
    EXPECT_EQ(table.bucket(0), nullptr);
    EXPECT_EQ(table.size(), 0u);
}

TEST(ChainedHashTable, TakeBucketAndClear)
{
    ChainedHashTable table;
    Node a{nullptr, 1}, b{nullptr, 2}, c{nullptr, 0xffffffffu};
    for (Node* n : {&a, &b, &c})
        table.insert(n);
    // Taking an empty bucket returns null and leaves the size alone. Taking bucket 0 returns its
    // whole chain b, a and subtracts both nodes from the size.
    EXPECT_EQ(table.takeBucket(5), nullptr);
    EXPECT_EQ(table.size(), 3u);
    Node* chain = table.takeBucket(0);
    EXPECT_EQ(chain, &b);
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.bucket(0), nullptr);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.bucket(4095), nullptr);
}

TEST(ChainedHashTable, IteratorVisitsBucketsInOrderAndChainsFromTheHead)
{
    ChainedHashTable table(2);
    // With 4 buckets and shift 30, a and b fall in bucket 0, c (0x8...) in bucket 2 and d (0xc...)
    // in bucket 3.
    Node a{nullptr, 0x00000001u}, b{nullptr, 0x00000002u}, c{nullptr, 0x80000000u}, d{nullptr, 0xc0000000u};
    for (Node* n : {&a, &b, &c, &d})
        table.insert(n);
    std::vector<Node*> order;
    ChainedHashTable::Iterator it(table);
    Node* n = nullptr;
    while (it.next(n))
        order.push_back(n);
    EXPECT_EQ(order, (std::vector<Node*>{&b, &a, &c, &d}));

    ChainedHashTable empty;
    ChainedHashTable::Iterator none(empty);
    EXPECT_FALSE(none.next(n));
}

TEST(ChainedHashTable, InitAgainEmptiesAndFreeBucketsReleases)
{
    ChainedHashTable table;
    Node a{nullptr, 1};
    table.insert(&a);
    // Re-initialising with 3 bits discards the node and sets 8 buckets, limit 16 and shift 29.
    table.initWithBits(3);
    EXPECT_EQ(table.bucketCount(), 8u);
    EXPECT_EQ(table.limit(), 16u);
    EXPECT_EQ(table.shift(), 29u);
    EXPECT_EQ(table.size(), 0u);
    table.freeBuckets();
    EXPECT_EQ(table.bucketCount(), 0u);
    table.init();
    EXPECT_EQ(table.bucketCount(), 4096u);
    // A bit count past 32 must throw instead of building a table.
    EXPECT_THROW(table.initWithBits(33), std::bad_array_new_length);
}

} // namespace
