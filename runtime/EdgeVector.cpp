/*
 * Interns null-terminated edge arrays in a file-wide chained hash table. Each stored array lives
 * in the same malloc'd block as its table node, right after the node header, so the pointer handed
 * out stays valid until the set is cleared. intern hashes the array's bytes, terminator included,
 * searches that bucket for an equal array and stores a copy only when none is found.
 */
#include "runtime/EdgeVector.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

#include "base/ChainedHashTable.h"
#include "base/MurmurHash.h"
#include "runtime/Edge.h"

namespace {

using Node = base::ChainedHashTable::Node;

// The array follows the link and the hash in the node.
static_assert(sizeof(Node) == 16, "an interned array starts 16 bytes into its node");

Edge** arrayOf(Node* node) { return reinterpret_cast<Edge**>(reinterpret_cast<char*>(node) + sizeof(Node)); }

// Frees the nodes that are left at exit, so that only a live model's transitions are
// ever held.
class InternTable {
public:
    ~InternTable() { clear(); }

    // Detaches each bucket's chain and frees every block in it; one free per block releases node
    // and array together.
    void clear()
    {
        for (std::size_t i = 0; i < table.bucketCount(); ++i) {
            Node* node = table.takeBucket(i);
            while (node != nullptr) {
                Node* following = node->next;
                std::free(node);
                node = following;
            }
        }
    }

    base::ChainedHashTable table;
};

InternTable internTable;

} // namespace

EdgeVector EdgeVector::intern(Edge* const* edges)
{
    const uint64_t count = size(edges);
    const std::size_t length = count * sizeof(Edge*);
    // The 64-bit hash is cut to 32 bits, so a matching hash still needs the entry-by-entry
    // comparison below.
    const auto hash = static_cast<uint32_t>(base::murmurHash64A(edges, length, 0));
    base::ChainedHashTable& table = internTable.table;
    for (Node* node = table.bucket(table.bucketOf(hash)); node != nullptr; node = node->next) {
        if (node->hash != hash)
            continue;
        Edge** stored = arrayOf(node);
        if (equals(stored, edges))
            return EdgeVector(stored);
    }
    // One block holds the node followed by the copied array.
    void* memory = std::malloc(sizeof(Node) + length);
    if (memory == nullptr)
        throw std::bad_alloc();
    Node* node = new (memory) Node{nullptr, hash};
    std::memcpy(arrayOf(node), edges, length);
    try {
        table.insert(node);
    } catch (...) {
        // The table could not grow: take the node out again.
        table.remove(node);
        std::free(memory);
        throw;
    }
    return EdgeVector(arrayOf(node));
}

uint64_t EdgeVector::size(Edge* const* edges)
{
    // Starts at 1 to count the terminator: {a, b, null} gives 3.
    uint64_t count = 1;
    while (edges[count - 1] != nullptr)
        ++count;
    return count;
}

bool EdgeVector::equals(Edge* const* a, Edge* const* b)
{
    // Interned arrays compare equal by address alone, sparing the walk.
    if (a == b)
        return true;
    for (std::size_t i = 0;; ++i) {
        if (a[i] != b[i])
            return false;
        if (a[i] == nullptr)
            return true;
    }
}

bool EdgeVector::isControllable(Edge* const* edges)
{
    for (; *edges != nullptr; ++edges)
        if (!(*edges)->controllable)
            return false;
    return true;
}

std::ostream& EdgeVector::print(std::ostream& out, Edge* const* edges)
{
    for (; *edges != nullptr; ++edges)
        (*edges)->print(out) << "\n";
    return out;
}

Edge* const* emptyTransition()
{
    static Edge* const edges[1] = {nullptr};
    return edges;
}

void EdgeVectorSet::clear() { internTable.clear(); }

std::size_t EdgeVectorSet::size() { return internTable.table.size(); }

std::size_t EdgeVectorSet::bucketCount() { return internTable.table.bucketCount(); }
