// Hashing and the intrusive hash table: the cost per state of the stores.
#include "base/ChainedHashTable.h"
#include "base/DataAllocator.h"
#include "base/MurmurHash.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_MurmurHash64A(benchmark::State& state)
{
    // The input length comes from the argument, 16 to 4096 bytes, and the bytes are filled once,
    // outside the timed loop, so only the hash itself is measured.
    std::vector<unsigned char> data(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131 + 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(base::murmurHash64A(data.data(), data.size(), 0));
    // Throughput counts every hashed byte, so the short and long inputs report comparable bytes
    // per second.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MurmurHash64A)->Arg(16)->Arg(64)->Arg(256)->Arg(4096);

// Each entry is itself the table's node, so the table links the entries directly; the hash field
// comes from the node and the key is the entry's own.
struct Entry : base::ChainedHashTable::Node {
    uint32_t key;
};

std::vector<Entry> makeEntries(std::size_t n)
{
    std::vector<Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i) {
        entries[i].key = static_cast<uint32_t>(i);
        // The hash is the 64-bit murmur hash of the key's four bytes with seed 0, cut to 32 bits;
        // the lookup benchmark computes it the same way, so each stored hash matches its key.
        entries[i].hash = static_cast<uint32_t>(base::murmurHash64A(&entries[i].key, sizeof(uint32_t), 0));
    }
    return entries;
}

// Inserting n nodes into a default table, growth included.
void BM_ChainedHashTableInsert(benchmark::State& state)
{
    std::vector<Entry> entries = makeEntries(static_cast<std::size_t>(state.range(0)));
    // A fresh table each iteration times growth from the default size, while the entries and their
    // hashes are built only once.
    for (auto _ : state) {
        base::ChainedHashTable table;
        for (Entry& e : entries)
            table.insert(&e);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChainedHashTableInsert)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 20);

// Looking every key up by hash and comparing keys, as the stores do.
void BM_ChainedHashTableLookup(benchmark::State& state)
{
    std::vector<Entry> entries = makeEntries(static_cast<std::size_t>(state.range(0)));
    base::ChainedHashTable table;
    for (Entry& e : entries)
        table.insert(&e);
    for (auto _ : state) {
        std::size_t found = 0;
        for (uint32_t key = 0; key < entries.size(); ++key) {
            const uint32_t hash = static_cast<uint32_t>(base::murmurHash64A(&key, sizeof key, 0));
            // Walks the one chain that the hash selects; every key from 0 to n-1 was inserted, so
            // each search ends at a match.
            for (const base::ChainedHashTable::Node* n = table.buckets()[table.bucketOf(hash)]; n; n = n->next)
                if (n->hash == hash && static_cast<const Entry*>(n)->key == key) {
                    ++found;
                    break;
                }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChainedHashTableLookup)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 20);

// Allocation and freeing of small word arrays with reuse through the free lists.
void BM_DataAllocatorChurn(benchmark::State& state)
{
    base::DataAllocator allocator;
    std::vector<uint32_t*> live(1024, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        // A ring of 1024 slots: from the 1025th iteration on, each allocation first frees what the
        // same slot got 1024 iterations earlier.
        const std::size_t slot = i % live.size();
        // Sizes cycle through thirteen values, 4 to 16 words, so freed arrays of one size are
        // reused by later requests of that size.
        const std::size_t words = 4 + (i % 13);
        if (live[slot] != nullptr)
            allocator.deallocate(live[slot], 4 + ((i - live.size()) % 13));
        live[slot] = allocator.allocate(words);
        ++i;
    }
}
BENCHMARK(BM_DataAllocatorChurn);

} // namespace

BENCHMARK_MAIN();
