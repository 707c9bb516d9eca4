/*
 * Shared store of symbolic states: each node holds a state's encoded locations, integers and
 * metas, its cost and its encoded zone, chained in a hash table by a hash of the state's discrete
 * key. Each list takes a colour from newColour; counts keeps the number of nodes per colour, and
 * colour sets filter lookups and walks. isCovered relates an incoming federation with the stored
 * nodes of the same discrete part, removing zones from the federation and stored nodes from the
 * table as costs and relations decide. A removed node with the held flag keeps its memory for its
 * holder to free. Node memory comes from a slab pool.
 */
#include "storage/CSS.h"

#include "base/DataAllocator.h"
#include "base/Exceptions.h"
#include "base/MurmurHash.h"
#include "runtime/LocationTable.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/StorageFactory.h"
#include "zones/FederationList.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace storage {

namespace {

uint32_t low32(uint64_t value) { return static_cast<uint32_t>(value); }

uint32_t hashInts(const std::vector<int32_t>& values, std::size_t count)
{
    // Only the low 32 bits of the 64-bit hash are kept.
    return low32(base::murmurHash64A(values.data(), count * sizeof(int32_t), 0));
}

// Nodes come from aligned slabs of one node size each: a search allocates one node per
// stored zone, and the general heap spends more time and a header per node on them.
// A node finds its slab, and so its size, by masking its address. Slabs are kept for
// the process's later searches and never given back; the server searches on one thread.
// Freed nodes and unused slab space are poisoned in AddressSanitizer builds.
class NodePool {
public:
    static void* allocate(std::size_t bytes)
    {
        // Sizes round up to 8-byte units: 40 bytes take 5 units, 41 take 6 (48 bytes).
        const std::size_t units = (bytes + unit - 1) / unit;
        // 64 or more units, 512 bytes or more, get a slab of their own.
        if (units >= classCount) {
            Slab* single = newSlab(units, firstNode + units * unit, true);
            void* node = single->bump;
            unpoison(node, units * unit);
            return node;
        }
        Class& pool = classes()[units];
        // A freed node of this size is reused before the slab is bumped.
        if (pool.free != nullptr) {
            FreeNode* node = pool.free;
            unpoison(node, units * unit);
            pool.free = node->next;
            return node;
        }
        // When the current slab cannot fit the node, a new slab replaces it; the old slab's tail
        // stays unused, while its freed nodes return through the free list.
        if (pool.current == nullptr || pool.current->bump + units * unit > pool.current->end)
            pool.current = newSlab(units, slabBytes, false);
        char* node = pool.current->bump;
        pool.current->bump += units * unit;
        unpoison(node, units * unit);
        return node;
    }

    static void release(void* node)
    {
        if (node == nullptr)
            return;
        Slab* slab = slabOf(node);
        if (slab->single) {
            // A single-node slab is its own aligned allocation and goes back to the heap whole.
            std::free(slab);
            return;
        }
        Class& pool = classes()[slab->units];
        auto* freed = static_cast<FreeNode*>(node);
        // The freed node's first word becomes the free-list link, which fits because each unit is
        // 8 bytes.
        freed->next = pool.free;
        pool.free = freed;
        poison(node, slab->units * unit);
    }

private:
    static constexpr std::size_t unit = 8;
    static constexpr std::size_t classCount = 64; // nodes of up to 504 bytes share slabs
    static constexpr std::size_t slabBytes = std::size_t(1) << 16;
    // Nodes start a cache line into the slab: a node of 64 bytes then fills one line.
    static constexpr std::size_t firstNode = 64;

    struct Slab {
        std::size_t units;
        bool single; // one node of its own, freed with it
        char* bump;
        char* end;
    };
    // The slab header must fit before the first node.
    static_assert(sizeof(Slab) <= firstNode);
    struct FreeNode {
        FreeNode* next;
    };
    struct Class {
        FreeNode* free = nullptr;
        Slab* current = nullptr;
    };

    static Class* classes()
    {
        static Class table[classCount];
        return table;
    }
    // Every slab stays listed, and the list is never destroyed: the memory is the
    // pool's for the life of the process.
    static std::vector<Slab*>& slabs()
    {
        static auto* all = new std::vector<Slab*>;
        return *all;
    }

    static Slab* slabOf(void* node)
    {
        // Masks the address down to its 64 KiB boundary; example: a node at offset 0x240 of a slab
        // maps back to the slab's start. This works because every node lies in its slab's first 64
        // KiB.
        return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(node) & ~(uintptr_t(slabBytes) - 1));
    }

    static Slab* newSlab(std::size_t units, std::size_t bytes, bool single)
    {
        // A single node larger than a slab is rounded up to whole slabs, so that its
        // address still masks to its header.
        const std::size_t size = (bytes + slabBytes - 1) / slabBytes * slabBytes;
        std::vector<Slab*>& all = slabs();
        if (!single)
            all.reserve(all.size() + 1);
        // The size is a multiple of slabBytes, as aligned_alloc requires of the alignment.
        void* memory = std::aligned_alloc(slabBytes, size);
        if (memory == nullptr)
            throw std::bad_alloc();
        auto* slab = static_cast<Slab*>(memory);
        slab->units = units;
        slab->single = single;
        slab->bump = static_cast<char*>(memory) + firstNode;
        slab->end = static_cast<char*>(memory) + size;
        poison(slab->bump, static_cast<std::size_t>(slab->end - slab->bump));
        if (!single)
            all.push_back(slab);
        return slab;
    }

    static void poison([[maybe_unused]] const void* memory, [[maybe_unused]] std::size_t bytes)
    {
#ifdef KORVAN_ASAN
        ASAN_POISON_MEMORY_REGION(memory, bytes);
#endif
    }
    static void unpoison([[maybe_unused]] const void* memory, [[maybe_unused]] std::size_t bytes)
    {
#ifdef KORVAN_ASAN
        ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#endif
    }
};

} // namespace

StateKey discreteKey(SymbolicState* state)
{
    const std::vector<int32_t>& ints = state->getIntValues();
    const uint64_t locations =
        low32(base::murmurHash64A(state->getLocations(), state->getStaticCount() * sizeof(Location*), 0));
    // The high 32 bits hash the integer values, the low 32 bits the location pointers; store
    // reuses each half as the hash of its encoded part.
    return {(static_cast<uint64_t>(hashInts(ints, ints.size())) << 32) | locations, state};
}

CSS::CSS(System* system, bool compact)
    : intCount(static_cast<int32_t>(system->intCount)), metaCount(static_cast<int32_t>(system->metaCount)),
      clockCount(static_cast<int32_t>(system->clockCount())), counts(1, 0xffffffffu),
      locationTable(&system->locations), discrete(nullptr), zones(nullptr)
{
    // The local references end with the constructor; the explicit addRef calls keep one reference
    // each for the store, given back in the destructor.
    base::ObjectRef<base::DataAllocator> allocator(new base::DataAllocator);
    base::ObjectRef<DiscreteStorage> discreteRef(makeDiscreteStorage(allocator.get(), 0, compact ? 1 : 0));
    base::ObjectRef<ZoneStorage> zoneRef(makeZoneStorage(allocator.get(), 0, compact ? 3 : 1));
    discrete = discreteRef.get();
    zones = zoneRef.get();
    discrete->addRef();
    zones->addRef();
}

CSS::~CSS()
{
    for (std::size_t i = 0; i < table.bucketCount(); ++i) {
        base::ChainedHashTable::Node* node = table.takeBucket(i);
        while (node != nullptr) {
            auto* stored = static_cast<CSSNode*>(node);
            node = node->next;
            // Every node left in the table has its zone released and its memory freed, whatever
            // its colour.
            zones->release(stored->zone);
            freeNode(stored);
        }
    }
    zones->release();
    discrete->release();
}

const CSS::colour_set_t& CSS::allColours()
{
    static const colour_set_t none;
    return none;
}

uint32_t CSS::keyHash(uint64_t key)
{
    const uint32_t x = static_cast<uint32_t>(key);
    const uint32_t y = static_cast<uint32_t>(key >> 32);
    // Mixes both halves of the key into 32 bits, so both the integer and the location hash shape
    // the bucket choice.
    uint32_t c = ((x - y) << 8) ^ (2 * y - x);
    uint32_t d = (c >> 13) ^ (y - x - c);
    uint32_t b = (d >> 12) ^ (x - y - c - d);
    c = (c - d - b) ^ (b << 16);
    d = (c >> 5) ^ (d - b - c);
    b = (b - c - d) ^ (d >> 3);
    c = (c - d - b) ^ (b << 10);
    return (c >> 15) ^ (d - b - c);
}

CSSNode* CSS::allocateNode(std::size_t extraBytes)
{
    return static_cast<CSSNode*>(NodePool::allocate(sizeof(CSSNode) + extraBytes));
}

void CSS::freeNode(CSSNode* node)
{
    NodePool::release(node);
}

uint32_t CSS::newColour()
{
    // The new colour starts with a count of zero.
    counts.push_back(0);
    return nextColour++;
}

Location* CSS::locationBase() const
{
    // An empty location table gives a null base.
    return locationTable->size() != 0 ? locationTable->get(0) : nullptr;
}

void CSS::store(const StateKey& key, const dbm::DbmRef& zone, uint32_t colour, CSSNode* node)
{
    SymbolicState* state = key.state;
    const std::vector<int32_t>& ints = state->getIntValues();
    const std::vector<int32_t>& metas = state->getMetaValues();
    // Discrete parts are never released, so an exception after one is stored leaves
    // nothing behind; the zone is counted only once everything else is in place.
    node->locations = discrete->encodeLocations(state->getLocations(), state->getStaticCount(),
                                                static_cast<uint32_t>(key.value), locationBase());
    node->integers = discrete->encodeInts(ints.data(), static_cast<std::size_t>(intCount),
                                          static_cast<uint32_t>(key.value >> 32));
    node->metas = discrete->encodeInts(metas.data(), static_cast<std::size_t>(metaCount),
                                       hashInts(metas, static_cast<std::size_t>(metaCount)));
    node->cost = SymbolicState::getCost(*state);
    // An empty zone hashes to its handle word; any other zone hashes its whole
    // dimension-by-dimension bound matrix.
    const uint32_t zoneHash =
        zone.isEmpty() ? static_cast<uint32_t>(zone.handleWord())
                       : low32(base::murmurHash64A(zone.matrix(),
                                                   sizeof(dbm::RawBound) * zone.dimension() * zone.dimension(), 0));
    node->zone = zones->encode(zone, zoneHash);
    node->hash = keyHash(key.value);
    // The held flag marks the caller as the node's holder, so a later removal keeps the memory for
    // it.
    node->colour = (colour & colourMask) | heldFlag;
    ++counts[colour];
    try {
        table.insert(node);
    } catch (const std::bad_alloc&) {
        // Only the table's growth failed: the node is linked and counted already.
    }
}

CSSNode* CSS::matchFrom(CSSNode* node, uint32_t hash, const StateKey& key, const colour_set_t* colours)
{
    SymbolicState* state = key.state;
    for (; node != nullptr; node = static_cast<CSSNode*>(node->next)) {
        // Hash and colour are checked first, before the costlier comparisons of the encoded parts;
        // metas are not compared.
        if (node->hash != hash || !accepts(colours, node->colour))
            continue;
        if (discrete->equalLocations(state->getLocations(), state->getStaticCount(), locationBase(),
                                     node->locations) &&
            discrete->equalInts(state->getIntValues().data(), static_cast<std::size_t>(intCount), node->integers))
            return node;
    }
    return nullptr;
}

CSS::Position CSS::find(const StateKey& key, const colour_set_t* colours)
{
    const uint32_t hash = keyHash(key.value);
    auto* head = static_cast<CSSNode*>(table.buckets()[table.bucketOf(hash)]);
    return {colours, matchFrom(head, hash, key, colours)};
}

void CSS::next(Position& position)
{
    const CSSNode* current = position.node;
    for (auto* node = static_cast<CSSNode*>(current->next); node != nullptr;
         node = static_cast<CSSNode*>(node->next)) {
        // Later nodes match by their encoded handles being the same as the current node's, and by
        // colour.
        if (node->locations == current->locations && node->integers == current->integers &&
            accepts(position.colours, node->colour)) {
            position.node = node;
            return;
        }
    }
    position.node = nullptr;
}

CSSNode* CSS::firstFromBucket(std::size_t bucket, const colour_set_t* colours) const
{
    // Walks buckets from the given one onward and returns the first node whose colour the set
    // accepts.
    for (; bucket < table.bucketCount(); ++bucket)
        for (auto* node = static_cast<CSSNode*>(table.buckets()[bucket]); node != nullptr;
             node = static_cast<CSSNode*>(node->next))
            if (accepts(colours, node->colour))
                return node;
    return nullptr;
}

CSS::Position CSS::firstInColours(const colour_set_t* colours)
{
    return {colours, firstFromBucket(0, colours)};
}

void CSS::nextInColours(Position& position)
{
    const CSSNode* current = position.node;
    for (auto* node = static_cast<CSSNode*>(current->next); node != nullptr;
         node = static_cast<CSSNode*>(node->next)) {
        if (accepts(position.colours, node->colour)) {
            position.node = node;
            return;
        }
    }
    // At the end of a chain the walk goes on from the next bucket.
    position.node = firstFromBucket(table.bucketOf(current->hash) + 1, position.colours);
}

void CSS::read(const CSSNode* node, SymbolicState* state)
{
    const std::size_t processes = state->getStaticCount();
    // The scratch only grows, so it is reused across reads.
    if (locationScratch.size() < processes)
        locationScratch.resize(processes);
    discrete->decodeLocations(locationScratch.data(), node->locations, locationBase());
    for (std::size_t p = 0; p < processes; ++p)
        state->setLocation(static_cast<uint32_t>(p), locationScratch[p]);
    std::vector<int32_t>& ints = state->getIntValues();
    ints.resize(static_cast<std::size_t>(intCount));
    discrete->decodeInts(ints.data(), node->integers);
    // Metas are 0 after releaseMetas or remove; the state's meta values are then left as they
    // were.
    if (node->metas != 0) {
        std::vector<int32_t>& metas = state->getMetaValues();
        metas.resize(static_cast<std::size_t>(metaCount));
        discrete->decodeInts(metas.data(), node->metas);
    }
    dbm::DbmRef zone;
    zones->decode(zone, node->zone);
    state->zone.setDbm(zone);
}

void CSS::remove(CSSNode* node, base::ChainedHashTable::Node** link)
{
    // The count is taken from the colour before it is cleared below.
    --counts[node->colour & colourMask];
    if (link != nullptr)
        table.unlink(link);
    else
        table.remove(node);
    discrete->release(node->locations);
    discrete->release(node->integers);
    discrete->release(node->metas);
    zones->release(node->zone);
    node->metas = 0;
    node->zone = nullptr;
    if ((node->colour & heldFlag) != 0)
        node->colour &= ~colourMask;
    else
        freeNode(node);
}

void CSS::releaseMetas(CSSNode* node)
{
    discrete->release(node->metas);
    node->metas = 0;
}

void CSS::setColour(CSSNode* node, uint32_t colour)
{
    // Colour 0 means removal.
    if (colour == 0) {
        remove(node);
        return;
    }
    const uint32_t old = node->colour & colourMask;
    if (old == colour)
        return;
    --counts[old];
    ++counts[colour];
    node->colour = (node->colour & ~colourMask) | (colour & colourMask);
}

void CSS::recolourAll(const colour_set_t* colours, uint32_t colour)
{
    for (std::size_t i = 0; i < table.bucketCount(); ++i) {
        base::ChainedHashTable::Node** link = &table.bucket(i);
        while (*link != nullptr) {
            auto* node = static_cast<CSSNode*>(*link);
            if (!accepts(colours, node->colour)) {
                link = &node->next;
            } else if (colour == 0) {
                // The link is not advanced after a removal, since it already points at the next
                // node.
                remove(node, link); // link now points at the node that followed
            } else {
                setColour(node, colour);
                link = &node->next;
            }
        }
    }
}

bool CSS::isCovered(const StateKey& key, dbm::fed_t& federation, const colour_set_t* eliminate,
                    const colour_set_t* relate, const colour_set_t* lookup)
{
    const int32_t cost = SymbolicState::getCost(*key.state);
    Position position = find(key, lookup);
    while (position.node != nullptr) {
        CSSNode* node = position.node;
        // Advanced before the node can be removed, so the walk never follows a freed node.
        next(position); // before node may go
        if (accepts(relate, node->colour)) {
            const uint32_t result = relateAndEliminate(federation, cost, node);
            // 2 means every zone of the federation was dropped.
            if (result == 2)
                return true;
            // 1 removes the node only when the eliminate set accepts its colour.
            if (result == 1 && accepts(eliminate, node->colour))
                remove(node);
        } else if (relationWithNode(federation, cost, node)) {
            remove(node);
        }
    }
    return false;
}

uint32_t CSS::relateAndEliminate(dbm::fed_t& federation, int32_t cost, CSSNode* node)
{
    // Detached so that dropping zones changes only this federation's own body.
    federation.detach();
    // The body is this federation's own now: zones are dropped by unlinking their nodes.
    auto& list = const_cast<dbm::FederationBody&>(*federation.getBody());
    const int32_t storedCost = node->cost;
    for (dbm::DbmListNode** link = &list.head; *link != nullptr;) {
        switch (zones->relation((*link)->zone, node->zone)) {
        case dbm::Different:
            link = &(*link)->next;
            break;
        case dbm::Superset:
            // Returns at once; the zones not yet related stay in the federation.
            if (storedCost >= cost)
                return 1;
            link = &(*link)->next;
            break;
        case dbm::Subset:
            if (storedCost <= cost)
                dbm::fedlist::dropNode(list, link);
            else
                link = &(*link)->next;
            break;
        case dbm::Equal:
            if (storedCost > cost)
                return 1;
            dbm::fedlist::dropNode(list, link);
            break;
        default:
            throw Bug("Invalid relation in CSS::relateAndEliminate");
        }
    }
    return federation.isEmpty() ? 2 : 0;
}

bool CSS::relationWithNode(const dbm::fed_t& federation, int32_t cost, const CSSNode* node)
{
    // A node with a higher cost is never removed by this test.
    if (node->cost > cost)
        return false;
    for (const dbm::DbmListNode* zone = federation.head(); zone != nullptr; zone = zone->next) {
        const uint32_t result = zones->relation(zone->zone, node->zone);
        // Relations above Equal are not valid answers here.
        if (result > dbm::Equal)
            throw Bug("Invalid relation in CSS::relationWithNode");
        if (result == dbm::Subset || result == dbm::Equal)
            return true;
    }
    return false;
}

void CSS::mergeHull(dbm::fed_t& federation, const CSSNode* node)
{
    // The federation becomes its single convex hull; an empty one stays empty and is left alone.
    federation.makeConvexHull();
    if (federation.isEmpty())
        return;
    // Detached so the hull changed through its first zone belongs to this federation only.
    federation.detach();
    auto& list = const_cast<dbm::FederationBody&>(*federation.getBody());
    zones->convexHull(list.head->zone, node->zone);
}

bool CSS::contains(const StateKey& key, const CSSNode* node)
{
    // Searches every colour and compares node identity, not content.
    for (Position position = find(key, &allColours()); position.node != nullptr; next(position))
        if (position.node == node)
            return true;
    return false;
}

} // namespace storage
