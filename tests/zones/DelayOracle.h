#pragma once
// Brute force along the time line, on top of the point oracle of FederationOracle.h:
// points of the quarter grid are delayed (or moved back) in steps of an eighth. With
// integer constants and quarter points, every interval of delays that a zone holds
// starts and ends on a quarter, so a non-empty one holds an eighth step and the steps
// decide every question below exactly.

#include "FederationOracle.h"

#include "zones/Federation.h"

#include <functional>
#include <vector>

namespace oracle {

using Point = std::vector<double>;

// Calls visit for every point of dim - 1 clocks, each from 0 to top in steps of 1/4.
inline void forEachGridPoint(uint32_t dim, int32_t top, const std::function<void(const Point&)>& visit) {
    const uint32_t steps = static_cast<uint32_t>(top) * 4 + 1;
    std::vector<uint32_t> digits(dim, 0);
    for (;;) {
        Point point(dim, 0.0);
        for (uint32_t k = 1; k < dim; ++k)
            point[k] = digits[k] / 4.0;
        visit(point);
        uint32_t k = 1;
        while (k < dim && ++digits[k] == steps)
            digits[k++] = 0;
        if (k >= dim)
            return;
    }
}

inline bool holds(const dbm::fed_t& fed, const Point& p) {
    for (const dbm::DbmListNode* node = fed.head(); node != nullptr; node = node->next)
        if (Grid::contains(node->zone.matrix(), fed.dimension(), p))
            return true;
    return false;
}

inline bool holds(const Matrix& m, const Point& p) {
    return Grid::contains(m.data(), static_cast<uint32_t>(p.size()), p);
}

// Every clock but the reference clock moved by delta (backwards for a negative delta).
inline Point delayed(const Point& p, double delta) {
    Point q = p;
    for (std::size_t k = 1; k < q.size(); ++k)
        q[k] += delta;
    return q;
}

// Some delay up to horizon reaches target while no delay up to it (that one included)
// meets avoid.
inline bool reachesAvoiding(const Point& p, const std::function<bool(const Point&)>& target,
                            const std::function<bool(const Point&)>& avoid, double horizon) {
    for (double delta = 0; delta <= horizon; delta += 0.125) {
        const Point q = delayed(p, delta);
        if (avoid(q))
            return false;
        if (target(q))
            return true;
    }
    return false;
}

// Some delay up to horizon leads from a point of source to p without passing through
// avoid on the way (p and the start included).
inline bool reachedAvoiding(const Point& p, const std::function<bool(const Point&)>& source,
                            const std::function<bool(const Point&)>& avoid, double horizon) {
    for (double delta = 0; delta <= horizon; delta += 0.125) {
        const Point q = delayed(p, -delta);
        if (avoid(q))
            return false;
        if (source(q))
            return true;
    }
    return false;
}

} // namespace oracle
