// The extrapolations that make the zone graph finite, applied to every zone of a
// federation in place, and the max-bound extrapolation that keeps each zone on its side
// of the model's difference constraints.

#include "zones/DbmTransform.h"
#include "zones/Federation.h"
#include "zones/FederationList.h"
#include "zones/ScratchWords.h"

#include <cstddef>

namespace dbm {

// Zones keep their places: nothing is dropped or merged, and a block is copied only
// when it is shared.
void fed_t::extrapolateMax(const int32_t* max) {
    FederationBody& list = own();
    for (DbmListNode* node = list.head; node != nullptr; node = node->next)
        extrapolateMaxDbm(fedlist::writableMatrix(node->zone), list.dim, max);
}

void fed_t::extrapolateLU(const int32_t* lower, const int32_t* upper) {
    FederationBody& list = own();
    for (DbmListNode* node = list.head; node != nullptr; node = node->next)
        extrapolateLUDbm(fedlist::writableMatrix(node->zone), list.dim, lower, upper);
}

void fed_t::extrapolateLocalMax(const int32_t* max) {
    FederationBody& list = own();
    for (DbmListNode* node = list.head; node != nullptr; node = node->next)
        extrapolateLocalMaxDbm(fedlist::writableMatrix(node->zone), list.dim, max);
}

void fed_t::extrapolateLocalLU(const int32_t* lower, const int32_t* upper) {
    FederationBody& list = own();
    for (DbmListNode* node = list.head; node != nullptr; node = node->next)
        extrapolateLocalLUDbm(fedlist::writableMatrix(node->zone), list.dim, lower, upper);
}

// A zone that straddles a difference constraint is split into its two sides first, so
// that after extrapolation each piece can be put back on its own side: the constraint
// then still tells the pieces apart, which plain extrapolation would blur.
void fed_t::extrapolateMaxWithDifferences(const DbmConstraint* first, const DbmConstraint* end,
                                          const int32_t* max) {
    FederationBody& list = own();
    const uint32_t dim = list.dim;

    for (const DbmConstraint* c = first; c != end && list.count != 0; ++c) {
        const RawBound negation = negateBound(c->bound);
        DbmListNode** link = &list.head;
        while (*link != nullptr) {
            DbmListNode* node = *link;
            const RawBound* z = node->zone.matrix();
            const RawBound zij = z[c->i * dim + c->j], zji = z[c->j * dim + c->i];
            const bool insideConstraint = c->bound >= zij && negation < zji;
            const bool insideNegation = c->bound < zij && negation >= zji;
            if (insideConstraint || insideNegation) {
                link = &node->next;
                continue;
            }
            DbmListNode* const rest = node->next;
            DbmListNode* second = DbmListNode::create(rest, node->zone);
            node->next = second;
            ++list.count;
            // Both sides are met, so neither constraint can empty its piece; should one
            // do so all the same, the piece is dropped rather than kept empty.
            if (!second->zone.constrain(c->i, c->j, c->bound)) {
                node->next = rest;
                DbmListNode::destroy(second);
                --list.count;
                second = nullptr;
            }
            const bool nodeKept = node->zone.constrain(c->j, c->i, negation);
            if (!nodeKept)
                fedlist::dropNode(list, link);
            // The walk goes on after the inserted piece.
            if (second != nullptr)
                link = &second->next;
            else if (nodeKept)
                link = &node->next;
        }
    }

    const std::size_t count = static_cast<std::size_t>(end - first);
    ScratchArray<DbmConstraint, 32> sides(count);
    DbmListNode** link = &list.head;
    while (*link != nullptr) {
        DbmListNode* node = *link;
        for (std::size_t k = 0; k < count; ++k)
            sides[k] = constraintSideOf(node, first[k]);
        extrapolateMaxDbm(fedlist::writableMatrix(node->zone), dim, max);
        bool kept = true;
        for (std::size_t k = count; k-- > 0 && kept;)
            kept = node->zone.constrain(sides[k].i, sides[k].j, sides[k].bound);
        if (kept)
            link = &node->next;
        else
            fedlist::dropNode(list, link);
    }

    reduceByMerging(list, dim, 0, 0);
}

} // namespace dbm
