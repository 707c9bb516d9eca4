#pragma once
// Symmetry reduction over scalarsets: the values of a scalarset are interchangeable,
// so each successor is replaced by one canonical state of its class of states that
// differ only by a permutation of such values. Per scalarset the elements are sorted
// by a fixed comparison (process locations, then variables, then clock relations in
// the zone) on a permutation vector, and the state is permuted once at the end.

#include "base/Object.h"
#include "compiler/ScalarsetInfoBuilder.h"
#include "pipeline/Filter.h"
#include "runtime/System.h"
#include "storage/Successor.h"

#include <cstdint>
#include <vector>

class SymbolicState;

namespace storage {

class SymmetryFilter : public pipeline::AbstractFilter<Successor, Successor> {
public:
    // "verifier:SCALARSET_INFO" (the compiler's ScalarsetInfoBuilder): a copy of its
    // records; "verifier:SYSTEM": kept. Other keys are ignored.
    void setProperty(const char* key, void* value) override;
    // One identity permutation per scalarset.
    void connect() override;
    // One canonical successor per zone of the state: those of the second and later
    // zones (clones) first, then the incoming state with its first zone. Answers the
    // OR of the downstream answers.
    bool put(Successor* item) override;

    // Sorts every scalarset's elements of the state (one zone) and permutes the
    // state accordingly; the permutations are the identity again afterwards.
    void canonicalise(SymbolicState& state);
    // Whether element a must come after element b in the state.
    bool isGreater(SymbolicState& state, const ScalarsetRecord& record, const ScalarsetElement& a,
                   const ScalarsetElement& b) const;
    // Puts element p[i] at place i for every i; p is the identity afterwards.
    void applyPermutation(SymbolicState& state, const ScalarsetRecord& record, std::vector<int64_t>& p) const;
    // Exchanges two elements in the state: the scalarset's values, the processes'
    // locations, the elements' variables and their clocks.
    void swapElements(SymbolicState& state, const ScalarsetRecord& record, const ScalarsetElement& a,
                      const ScalarsetElement& b) const;

    const std::vector<ScalarsetRecord>& records() const { return scalarsets; }
    const std::vector<std::vector<int64_t>>& currentPermutations() const { return permutations; }

private:
    int compareVariables(SymbolicState& state, const ScalarsetRecord& record, const ScalarsetElement& a,
                         const ScalarsetElement& b) const;
    static int compareClocks(const SymbolicState& state, const ScalarsetElement& a, const ScalarsetElement& b);
    // Passes the state on as its own successor; the state goes downstream with it.
    bool pass(SymbolicState* state, Edge* const* transition);

    std::vector<ScalarsetRecord> scalarsets;
    std::vector<std::vector<int64_t>> permutations;
    base::ObjectRef<System> system;
};

// The factory the model checker registers.
template <typename Registry>
pipeline::Connectable* createSymmetryFilter(Registry&)
{
    return new SymmetryFilter;
}

} // namespace storage
