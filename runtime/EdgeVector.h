#pragma once
// A transition of the whole system: a null-terminated array of the edges taking part,
// one per process. Transitions are interned in one process-wide set, so that two
// transitions are the same exactly when their arrays are the same object; the
// engine's successor records and trace store carry the interned array.
//
// EdgeVector is the pointer itself, wrapped only to hold the operations on such arrays.

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class Edge;

class EdgeVector {
public:
    EdgeVector() = default;
    EdgeVector(Edge* const* array) : array(array) {}
    operator Edge* const*() const { return array; }
    Edge* const* get() const { return array; }

    // The stored array equal to the given one, a copy stored first when there is none.
    // Throws std::bad_alloc, with the set unchanged, when no memory is left for it.
    static EdgeVector intern(Edge* const* edges);
    // Entries, the terminating null included.
    static uint64_t size(Edge* const* edges);
    // Same pointer, or equal entry by entry up to and including the terminator.
    static bool equals(Edge* const* a, Edge* const* b);
    // Every edge is controllable; true without edges.
    static bool isControllable(Edge* const* edges);
    // Every edge's text on a line of its own.
    static std::ostream& print(std::ostream& out, Edge* const* edges);

private:
    Edge* const* array = nullptr;
};

// The transition of items that carry none (the initial item of a search): only the
// terminating null. One process-wide array that outlives every clearing of the set.
Edge* const* emptyTransition();

// The process-wide set of interned transitions.
class EdgeVectorSet {
public:
    // Frees every interned array; arrays obtained before are invalid afterwards.
    static void clear();
    static std::size_t size();
    static std::size_t bucketCount();
};
