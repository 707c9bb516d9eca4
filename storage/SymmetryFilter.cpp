/*
 * Replaces each incoming successor with a canonical representative under scalarset symmetry, then
 * forwards it downstream. put splits a state whose federation holds several zones into one state
 * per zone, and each of those is canonicalised. canonicalise sorts a permutation vector per
 * scalarset, using isGreater as the order, and applyPermutation then carries that order out on the
 * state through swapElements. The permutation vectors persist between calls and hold the identity
 * whenever canonicalise is not running; connect sizes them, or canonicalise does on a count
 * mismatch. setProperty supplies the records and the system that swapElements uses to look up
 * location objects.
 */
#include "storage/SymmetryFilter.h"

#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/Variable.h"
#include "storage/ConfigurationKeys.h"
#include "zones/Federation.h"

#include <algorithm>
#include <utility>

namespace storage {

namespace {

// Resizes p to size and fills it with the identity; for example, size 3 gives {0, 1, 2}.
void resetIdentity(std::vector<int64_t>& p, uint64_t size)
{
    p.resize(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<int64_t>(i);
}

// The index of the location of a process slot within its process; -1 when none.
int32_t localLocation(const SymbolicState& state, int32_t process)
{
    // A slot outside the state's static count answers -1 like a missing location, so isGreater
    // treats both sides alike and swapElements skips the pair.
    if (process < 0 || static_cast<uint64_t>(process) >= state.getStaticCount())
        return -1;
    const Location* location = state.getLocation(static_cast<uint32_t>(process));
    return location != nullptr ? location->localIndex : -1;
}

// Drops the lowest bit of the raw bound: raw 5 gives 2, raw 1 gives 0.
int32_t boundValue(dbm::RawBound raw) { return raw >> 1; }

} // namespace

void SymmetryFilter::setProperty(const char* key, void* value)
{
    if (key == VERIFIER_SCALARSET_INFO) {
        scalarsets.clear();
        // A null value leaves no scalarsets, so canonicalise does nothing; otherwise the records
        // are copied and the builder need not outlive the call.
        if (value != nullptr) {
            const auto& list = static_cast<const ScalarsetInfoBuilder*>(value)->getScalarsets();
            scalarsets.assign(list.begin(), list.end());
        }
    } else if (key == VERIFIER_SYSTEM) {
        system = static_cast<System*>(value);
    }
}

void SymmetryFilter::connect()
{
    // Every vector is reset to the identity, including those already sized.
    permutations.resize(scalarsets.size());
    for (std::size_t r = 0; r < scalarsets.size(); ++r)
        resetIdentity(permutations[r], scalarsets[r].elements.size());
}

bool SymmetryFilter::pass(SymbolicState* state, Edge* const* transition)
{
    Successor successor{state, transition, nullptr};
    return sink->put(&successor);
}

bool SymmetryFilter::put(Successor* item)
{
    SymbolicState* state = item->state;
    bool result = false;
    try {
        const dbm::DbmListNode* first = state->zone.head();
        // An empty federation skips splitting, and the state is still canonicalised on locations
        // and variables, with compareClocks answering 0.
        if (first != nullptr) {
            // The state keeps its federation untouched until its clones are out.
            for (const dbm::DbmListNode* node = first->next; node != nullptr; node = node->next) {
                // Each clone carries exactly one of the later zones; if canonicalise throws, the
                // clone is recycled here and the outer handler also recycles the incoming state.
                SymbolicState* clone = state->cloneDiscrete();
                clone->zone.setDbm(node->zone);
                try {
                    canonicalise(*clone);
                } catch (...) {
                    clone->recycle();
                    throw;
                }
                result |= pass(clone, item->transition);
            }
            // The state is cut down to its first zone only when clones were made, so a single-zone
            // state keeps its federation as it is.
            if (first->next != nullptr)
                state->zone.setDbm(dbm::DbmRef(first->zone));
        }
        canonicalise(*state);
    } catch (...) {
        // After a throw the incoming state has been recycled, so the caller must not use it.
        state->recycle();
        throw;
    }
    result |= sink->put(item);
    return result;
}

void SymmetryFilter::canonicalise(SymbolicState& state)
{
    // The permutations are sized lazily when setProperty changed the number of scalarsets without
    // a later connect.
    if (permutations.size() != scalarsets.size())
        connect();
    for (std::size_t r = 0; r < scalarsets.size(); ++r) {
        const ScalarsetRecord& record = scalarsets[r];
        std::vector<int64_t>& p = permutations[r];
        const auto& elements = record.elements;
        auto greater = [&](std::size_t x, std::size_t y) {
            return isGreater(state, record, elements[static_cast<std::size_t>(p[x])],
                             elements[static_cast<std::size_t>(p[y])]);
        };
        // Bidirectional bubble sort: an already canonical state costs one pass.
        std::size_t lo = 1;
        std::size_t hi = p.size();
        // Example: with p = {0,1,2} and element 2 ordered before 0 and 1, the forward pass gives
        // {0,2,1} and hi becomes 2; the backward pass (only m = 0) gives {2,0,1}; lo becomes 2 and
        // the loop ends.
        while (hi > lo) {
            bool exchanged = false;
            for (std::size_t l = lo; l < hi; ++l) {
                if (greater(l - 1, l)) {
                    std::swap(p[l - 1], p[l]);
                    exchanged = true;
                }
            }
            --hi;
            if (!exchanged)
                break;
            // The post-decrement visits m from hi - 1 down to lo - 1; because lo is at least 1,
            // the unsigned counter never wraps.
            for (std::size_t m = hi - 1; m-- > lo - 1;) {
                if (greater(m, m + 1))
                    std::swap(p[m], p[m + 1]);
            }
            ++lo;
        }
        applyPermutation(state, record, p);
    }
}

bool SymmetryFilter::isGreater(SymbolicState& state, const ScalarsetRecord& record, const ScalarsetElement& a,
                               const ScalarsetElement& b) const
{
    // The k-th process of a is compared with the k-th process of b, over the shorter list only; a
    // higher local location index puts a after b.
    const std::size_t processes = std::min(a.locations.size(), b.locations.size());
    for (std::size_t k = 0; k < processes; ++k) {
        const int32_t la = localLocation(state, a.locations[k]);
        const int32_t lb = localLocation(state, b.locations[k]);
        if (la != lb)
            return la > lb;
    }
    // A negative answer from either comparison means a comes after b.
    const int variables = compareVariables(state, record, a, b);
    if (variables != 0)
        return variables < 0;
    return compareClocks(state, a, b) < 0;
}

int SymmetryFilter::compareVariables(SymbolicState& state, const ScalarsetRecord& record, const ScalarsetElement& a,
                                     const ScalarsetElement& b) const
{
    const std::vector<Variable*>& values = record.values;
    const std::size_t pairs = std::min(a.variables.size(), b.variables.size());
    std::size_t v = 0;
    std::size_t k = 0;
    // Positive when a's value is the smaller, which puts a first.
    auto comparePair = [](int32_t x, int32_t y) { return y > x ? 1 : (y < x ? -1 : 0); };
    // Merges the value variables with a's variables by ascending globalIndex in one walk, which
    // assumes both lists are sorted that way.
    while (v < values.size() || k < pairs) {
        const bool valueFirst = k >= pairs || (v < values.size() && values[v]->globalIndex < a.variables[k]->globalIndex);
        const bool both = v < values.size() && k < pairs && values[v]->globalIndex == a.variables[k]->globalIndex;
        int result = 0;
        if (both) {
            const int32_t x = a.variables[k]->getValue(&state);
            int32_t y = b.variables[k]->getValue(&state);
            // The value seen as it would be after the two elements are exchanged.
            if (y == a.id)
                y = static_cast<int32_t>(b.id);
            else if (y == b.id)
                y = static_cast<int32_t>(a.id);
            result = comparePair(x, y);
            ++v;
            ++k;
        } else if (valueFirst) {
            const int32_t value = values[v]->getValue(&state);
            // A value variable holding a's id puts a first, and one holding b's id puts b first.
            result = value == a.id ? 1 : (value == b.id ? -1 : 0);
            ++v;
        } else {
            result = comparePair(a.variables[k]->getValue(&state), b.variables[k]->getValue(&state));
            ++k;
        }
        if (result != 0)
            return result;
    }
    return 0;
}

int SymmetryFilter::compareClocks(const SymbolicState& state, const ScalarsetElement& a, const ScalarsetElement& b)
{
    // Only the first zone is read; put leaves each state with at most one zone.
    const dbm::DbmListNode* node = state.zone.head();
    if (node == nullptr)
        return 0;
    const dbm::RawBound* m = node->zone.matrix();
    const uint32_t dim = state.zone.dimension();
    const std::size_t clocks = std::min(a.clocks.size(), b.clocks.size());
    for (std::size_t k = 0; k < clocks; ++k) {
        const uint32_t ca = static_cast<uint32_t>(a.clocks[k]);
        const uint32_t cb = static_cast<uint32_t>(b.clocks[k]);
        if (ca >= dim || cb >= dim)
            continue;
        // The matrix is row-major: x is the entry at row ca, column cb, and y is the transposed
        // entry.
        const dbm::RawBound x = m[ca * dim + cb];
        const dbm::RawBound y = m[cb * dim + ca];
        if (boundValue(x) > 0) {
            if (y > 1)
                continue;
            return -1;
        }
        if (boundValue(x) < 0)
            return 1;
        // Raw 1 in both directions ties this clock pair and moves on; every other nonnegative x,
        // including raw 0, returns 1.
        if (x == 1 && y == 1)
            continue;
        return 1;
    }
    return 0;
}

void SymmetryFilter::applyPermutation(SymbolicState& state, const ScalarsetRecord& record,
                                      std::vector<int64_t>& p) const
{
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int64_t a = p[i];
        if (a == static_cast<int64_t>(i))
            continue;
        // Positions before i already hold their own index, so the index i can only be found from i
        // + 1 on.
        std::size_t j = i + 1;
        while (j < n && p[j] != static_cast<int64_t>(i))
            ++j;
        if (j == n)
            continue; // not a permutation; never made by the sort
        // Example: p = {2,0,1}; for i = 0, a = 2 and j = 1, so elements 2 and 0 are swapped and p
        // becomes {0,2,1}; for i = 1, elements 2 and 1 are swapped, and p is the identity.
        swapElements(state, record, record.elements[static_cast<std::size_t>(a)], record.elements[i]);
        p[j] = a;
        p[i] = static_cast<int64_t>(i);
    }
}

void SymmetryFilter::swapElements(SymbolicState& state, const ScalarsetRecord& record, const ScalarsetElement& a,
                                  const ScalarsetElement& b) const
{
    const int64_t u = a.id;
    const int64_t w = b.id;
    // Every value variable holding one of the two ids gets the other id.
    for (Variable* variable : record.values) {
        const int32_t value = variable->getValue(&state);
        if (value == u)
            variable->setValue(&state, static_cast<int32_t>(w));
        else if (value == w)
            variable->setValue(&state, static_cast<int32_t>(u));
    }
    const std::size_t processes = std::min(a.locations.size(), b.locations.size());
    // Without a system, locations are never exchanged.
    for (std::size_t k = 0; k < processes && system; ++k) {
        const int32_t pa = a.locations[k];
        const int32_t pb = b.locations[k];
        const int32_t la = localLocation(state, pa);
        const int32_t lb = localLocation(state, pb);
        Process* processA = system->processAt(static_cast<uint64_t>(pa));
        Process* processB = system->processAt(static_cast<uint64_t>(pb));
        if (la < 0 || lb < 0 || processA == nullptr || processB == nullptr ||
            static_cast<std::size_t>(lb) >= processA->locations.size() ||
            static_cast<std::size_t>(la) >= processB->locations.size())
            continue;
        // Each process takes the location at the other's local index from its own location list,
        // so the two processes must index their locations alike; the pair is skipped when an index
        // is out of range.
        state.setLocation(static_cast<uint32_t>(pa), processA->locations[static_cast<std::size_t>(lb)]);
        state.setLocation(static_cast<uint32_t>(pb), processB->locations[static_cast<std::size_t>(la)]);
    }
    const std::size_t variables = std::min(a.variables.size(), b.variables.size());
    for (std::size_t k = 0; k < variables; ++k) {
        const int32_t x = a.variables[k]->getValue(&state);
        const int32_t y = b.variables[k]->getValue(&state);
        a.variables[k]->setValue(&state, y);
        b.variables[k]->setValue(&state, x);
    }
    const uint32_t dim = state.zone.dimension();
    const std::size_t clocks = std::min(a.clocks.size(), b.clocks.size());
    for (std::size_t k = 0; k < clocks; ++k) {
        const uint32_t ca = static_cast<uint32_t>(a.clocks[k]);
        const uint32_t cb = static_cast<uint32_t>(b.clocks[k]);
        // Identical clocks and clocks beyond the zone's dimension are left alone.
        if (ca < dim && cb < dim && ca != cb)
            state.zone.swapClocks(ca, cb);
    }
}

} // namespace storage
