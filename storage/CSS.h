#pragma once
// The stored-state set of one verification run. Every stored zone is one node that
// also holds the handles of its discrete part (hash-consed, so nodes of one discrete
// state share them and compare them by handle), the state's cost and a colour. The
// lists of a run share one set and tell their nodes apart by colour: a state moves
// from waiting to passed by a recolouring and a counter update, not by moving it.
//
// Nodes are allocated by the lists (allocateNode, with room for the list's own fields
// behind the node) and filled by store. The set frees a node it removes unless the
// node is held (a waiting order still refers to it): a held node keeps its memory
// with colour 0, and the list that holds it frees it (freeNode).

#include "base/ChainedHashTable.h"
#include "base/Object.h"
#include "storage/DiscreteStorage.h"
#include "storage/ZoneStorage.h"
#include "zones/Federation.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

class LocationTable;
class Location;
class System;
class SymbolicState;

namespace storage {

struct CSSNode : base::ChainedHashTable::Node {
    // next and hash (the 32-bit key hash) come from the table's node.
    handle_t locations;
    handle_t integers;
    handle_t metas; // 0 once released
    zone_handle_t zone;
    int32_t cost;
    // Bits 0-27 the colour (0: not stored), bit 28 held, bits 29-31 left alone.
    uint32_t colour;
};

// A state's discrete key with the state it was computed from: the high half hashes
// the integer variables, the low half the locations of the static processes.
struct StateKey {
    uint64_t value;
    SymbolicState* state;
};

// The key of the state: low 32 bits of murmurHash64A (seed 0) over its integer
// variables (high half) and over its static processes' location pointers (low half).
StateKey discreteKey(SymbolicState* state);

class CSS : public base::Object {
public:
    using colour_set_t = std::set<uint32_t>;

    static constexpr uint32_t colourMask = 0x0fffffffu;
    static constexpr uint32_t heldFlag = 0x10000000u;

    // Where a walk stands: the colours it accepts and the current node (null at the end).
    struct Position {
        const colour_set_t* colours;
        CSSNode* node;
    };

    // The compact set stores packed integers and minimal-graph zones, the other
    // plain copies and full zone copies; both on int16 where possible.
    CSS(System* system, bool compact);
    CSS(const CSS&) = delete;
    CSS& operator=(const CSS&) = delete;
    ~CSS() override;

    // The empty set: every colour.
    static const colour_set_t& allColours();
    static uint32_t keyHash(uint64_t key);
    // Memory for a node followed by extraBytes of the caller's fields.
    static CSSNode* allocateNode(std::size_t extraBytes);
    static void freeNode(CSSNode* node);

    uint32_t newColour();
    // Fills the node from the key's state and the zone (a member of its federation),
    // marks it held with the colour, and links it.
    void store(const StateKey& key, const dbm::DbmRef& zone, uint32_t colour, CSSNode* node);
    // The first node of the key's discrete part among the colours; meta variables are
    // not compared.
    Position find(const StateKey& key, const colour_set_t* colours);
    // The next node of the same discrete part among the position's colours.
    void next(Position& position);
    Position firstInColours(const colour_set_t* colours);
    void nextInColours(Position& position);
    // Writes the node's locations, integers, metas (unless released) and zone into the state.
    void read(const CSSNode* node, SymbolicState* state);
    // Unlinks the node (through link when given: the pointer that points at it) and
    // releases its parts.
    void remove(CSSNode* node, base::ChainedHashTable::Node** link = nullptr);
    void releaseMetas(CSSNode* node);
    void setColour(CSSNode* node, uint32_t colour);
    void recolourAll(const colour_set_t* colours, uint32_t colour);

    // Drops from the federation every zone that a node of the key's discrete part
    // covers and removes the nodes that it covers; true when nothing is left of it.
    bool isCovered(const StateKey& key, dbm::fed_t& federation, const colour_set_t* eliminate,
                   const colour_set_t* relate, const colour_set_t* lookup);
    // 1: the node is covered by a zone of the federation; 2: every zone of the
    // federation was covered by the node (and dropped); 0 otherwise.
    uint32_t relateAndEliminate(dbm::fed_t& federation, int32_t cost, CSSNode* node);
    // Whether the node covers some zone of the federation at no higher cost.
    bool relationWithNode(const dbm::fed_t& federation, int32_t cost, const CSSNode* node);
    // The federation becomes the convex hull of its zones and the node's zone.
    void mergeHull(dbm::fed_t& federation, const CSSNode* node);
    bool contains(const StateKey& key, const CSSNode* node);

    // Stored nodes per colour; entry 0 is never read.
    const std::vector<uint32_t>& counters() const { return counts; }
    std::size_t size() const { return table.size(); }
    DiscreteStorage& discreteStorage() const { return *discrete; }
    ZoneStorage& zoneStorage() const { return *zones; }

private:
    static bool accepts(const colour_set_t* colours, uint32_t colourWord)
    {
        return colours->empty() || colours->count(colourWord & colourMask) != 0;
    }
    Location* locationBase() const;
    // Node of the key's discrete part from node on (node included), or null.
    CSSNode* matchFrom(CSSNode* node, uint32_t hash, const StateKey& key, const colour_set_t* colours);
    CSSNode* firstFromBucket(std::size_t bucket, const colour_set_t* colours) const;

    uint32_t nextColour = 1;
    int32_t intCount;
    int32_t metaCount;
    int32_t clockCount;
    base::ChainedHashTable table;
    std::vector<uint32_t> counts;
    LocationTable* locationTable;
    DiscreteStorage* discrete; // counted
    ZoneStorage* zones;        // counted
    std::vector<Location*> locationScratch;
};

} // namespace storage
