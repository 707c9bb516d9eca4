// Faces of the zones of a federation: the parts where a clock sits at its lower or
// upper bound, the lower and upper boundaries of the union, and the past of the lower
// faces.

#include "zones/Federation.h"

#include <cstdint>

namespace dbm {

namespace {

// 2 - r: the non-strict bound on the opposite difference that pins a clock to its
// non-strict bound r. Computed wide; a bound beyond the finite range gives the largest
// finite one.
RawBound pinningBound(RawBound r) {
    const int64_t pinned = int64_t{2} - r;
    return pinned >= rawInfinity ? rawInfinity - 1 : static_cast<RawBound>(pinned);
}

enum class Side { Lower, Upper };

// The faces of g's zones on the given side, clock by clock, each taken back in time
// when past is set; the faces of each zone are absorbed into the result in turn. A
// strict bound has no point on its face, so it gives nothing.
fed_t collectFaces(const fed_t& g, Side side, bool past) {
    const uint32_t dim = g.dimension();
    fed_t result(dim);
    for (const DbmListNode* node = g.head(); node != nullptr; node = node->next) {
        const RawBound* z = node->zone.matrix();
        fed_t faces(dim);
        for (uint32_t i = 1; i < dim; ++i) {
            const RawBound bound = side == Side::Lower ? z[i] : z[i * dim];
            if (isStrictBound(bound))
                continue;
            DbmRef face = node->zone;
            const bool kept = side == Side::Lower ? face.constrain(i, 0, pinningBound(bound))
                                                  : face.constrain(0, i, pinningBound(bound));
            if (!kept)
                continue;
            if (past)
                face.delayBackwards();
            fed_t one(face);
            faces.moveZonesToBack(one);
        }
        result.absorb(faces);
    }
    return result;
}

// Removes from the faces every point that a zone of g holds together with points on
// the far side of the face: the zone with the bounds of that side made strict.
fed_t withoutInnerPoints(fed_t faces, const fed_t& g, Side side) {
    if (g.size() < 2)
        return faces;
    for (const DbmListNode* node = g.head(); node != nullptr && !faces.isEmpty(); node = node->next) {
        DbmRef open = node->zone;
        const bool kept = side == Side::Lower ? open.makeLowerBoundsStrict() : open.makeUpperBoundsStrict();
        if (kept)
            faces.subtractDbm(open);
    }
    return faces;
}

} // namespace

// Every point from which a delay reaches a lower face of a zone of g. A zone whose lower
// bound on a clock is strict has no face there and adds nothing for that clock; the
// faces already collected stay.
fed_t fed_t::pastOfLowerFaces(const fed_t& g) {
    if (g.isEmpty())
        return g;
    if (g.dimension() < 2)
        return fed_t(g.dimension());
    return collectFaces(g, Side::Lower, true);
}

fed_t fed_t::lowerBoundary(const fed_t& g) {
    if (g.isEmpty() || g.dimension() <= 1)
        return g;
    return withoutInnerPoints(collectFaces(g, Side::Lower, false), g, Side::Lower);
}

fed_t fed_t::upperBoundary(const fed_t& g) {
    if (g.isEmpty())
        return g;
    if (g.dimension() <= 1)
        return fed_t(g.dimension());
    return withoutInnerPoints(collectFaces(g, Side::Upper, false), g, Side::Upper);
}

} // namespace dbm
