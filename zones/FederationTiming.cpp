// A federation seen along the time line of one point of clock values: whether the point
// lies in it, after which delay it enters, how long it then stays (crossing from zone to
// zone), how far it can be moved back, and the largest raw bounds of a clock.

#include "base/NumericSteps.h"
#include "zones/Dbm.h"
#include "zones/Federation.h"
#include "zones/ScratchWords.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dbm {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// The step by which a delay is kept inside a strict bound, and the tolerance within
// which two ends of delay intervals count as the same instant.
constexpr double strictStep = 2e-6;
constexpr double sameInstant = 1e-14;

bool isStopped(const uint32_t* stopped, uint32_t k) {
    return stopped != nullptr && ((stopped[k >> 5] >> (k & 31)) & 1) != 0;
}

// A remaining delay d up to a strict bound, stepped down so that the delayed point stays
// inside; when d is so small that the step overshoots below 0, the step shrinks tenfold
// (ten tries in all, the last result used).
double stepInsideStrict(double d) {
    double e = strictStep;
    double stepped = base::nudgeDown(d, e);
    for (int tries = 1; stepped < 0 && tries < 10; ++tries) {
        e *= 0.1;
        stepped = base::nudgeDown(d, e);
    }
    return stepped;
}

} // namespace

bool fed_t::containsPoint(const double* point, uint32_t n) const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (containsPointDbm(point, node->zone.matrix(), n))
            return true;
    return false;
}

bool fed_t::minDelayToEnter(const double* point, uint32_t n, double& delay, double* bound, bool* strict,
                            const uint32_t* stopped) const {
    const bool bothOutputs = bound != nullptr && strict != nullptr;
    auto report = [&](double value, double boundValue, bool strictValue) {
        delay = value;
        if (bothOutputs) {
            *bound = boundValue;
            *strict = strictValue;
        }
    };
    if (n == 1) {
        if (body->count != 0) {
            report(0.0, 0.0, false);
            return true;
        }
        report(infinity, infinity, true);
        return false;
    }
    report(infinity, infinity, true);
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        double zoneDelay = infinity, zoneBound = infinity;
        bool zoneStrict = true;
        node->zone.minDelayToEnter(point, n, zoneDelay, &zoneBound, &zoneStrict, stopped);
        // Strictly below: of equal delays the first zone's bound stays.
        if (zoneDelay < delay)
            report(zoneDelay, zoneBound, zoneStrict);
    }
    return delay <= DBL_MAX;
}

// The stay follows the point through the zones: from the zone it is in, up to where that
// zone ends, then on in any other zone that holds the point at that instant. A zone ends
// where a running clock i reaches a bound on x_i - x_j for a clock j that does not move
// (the reference clock, or a stopped clock): only those differences grow with time.
bool fed_t::delayInterval(const double* point, uint32_t n, double& entry, double& stay,
                          std::pair<double, bool>* entryBound, std::pair<double, bool>* exitBound,
                          const uint32_t* stopped) const {
    double entryValue = 0.0;
    bool entryStrict = false;
    const bool entered = minDelayToEnter(point, n, entry, entryBound != nullptr ? &entryValue : nullptr,
                                         entryBound != nullptr ? &entryStrict : nullptr, stopped);
    if (entryBound != nullptr)
        *entryBound = {entryValue, entryStrict};
    if (!entered) {
        stay = 0.0;
        if (exitBound != nullptr)
            *exitBound = {0.0, false};
        return false;
    }

    stay = entry;
    const bool bothPairs = entryBound != nullptr && exitBound != nullptr;
    if (exitBound != nullptr) {
        *exitBound = {entry, false};
        if (entryBound != nullptr)
            *exitBound = entryStrict ? std::pair<double, bool>{base::nudgeUp(entryValue, strictStep), true}
                                     : std::pair<double, bool>{entryValue, false};
    }
    double bestExit = entryBound != nullptr ? entryValue : entry;

    ScratchArray<double, 64> moved(n);
    double t = entry;
    const RawBound* leftLast = nullptr;
    const DbmListNode* node = body->head;
    while (node != nullptr) {
        const RawBound* z = node->zone.matrix();
        if (z == leftLast) {
            node = node->next;
            continue;
        }
        moved[0] = point[0];
        for (uint32_t i = 1; i < n; ++i)
            moved[i] = isStopped(stopped, i) ? point[i] : point[i] + t;
        if (!containsPointDbm(moved.get(), z, n)) {
            node = node->next;
            continue;
        }
        if (n == 1) {
            stay = infinity;
            if (bothPairs)
                *exitBound = {infinity, true};
            return true;
        }

        double remaining = infinity, absolute = infinity;
        bool absoluteStrict = true, bounded = false;
        for (uint32_t i = 1; i < n; ++i) {
            if (isStopped(stopped, i))
                continue;
            for (uint32_t j = 0; j < n; ++j) {
                if (j == i || (j != 0 && !isStopped(stopped, j)))
                    continue;
                const RawBound b = z[i * n + j];
                if (!isFiniteBound(b))
                    continue;
                const double c = rawValue(b);
                double d = c - (moved[i] - moved[j]);
                if (isStrictBound(b))
                    d = stepInsideStrict(d);
                // The smallest remaining delay, the first of equal ones.
                if (!bounded || d < remaining) {
                    bounded = true;
                    remaining = d;
                    absolute = c - (point[i] - point[j]);
                    absoluteStrict = isStrictBound(b);
                }
            }
        }
        if (!bounded) {
            stay = infinity;
            if (bothPairs)
                *exitBound = {infinity, true};
            return true;
        }

        const double reached = t + remaining;
        if (reached > stay) {
            stay = reached;
            if (bothPairs && absolute >= bestExit) {
                bestExit = absolute;
                *exitBound = {absolute, absoluteStrict};
            }
            leftLast = z;
            t = reached;
            node = body->head;
        } else {
            node = node->next;
        }
    }
    return true;
}

bool fed_t::maxDelayBackwards(double* point, uint32_t n, double& delay, double limit) const {
    delay = 0.0;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        double zoneDelay = 0.0;
        node->zone.maxDelayBackwards(point, n, zoneDelay, limit);
        if (zoneDelay > limit)
            zoneDelay = limit;
        if (zoneDelay > delay)
            delay = zoneDelay;
    }
    return delay > 0;
}

// Moving the point back by d keeps the differences between clocks and moves the point
// along one line, so each zone holds it for one interval of backward delays: from the
// largest distance above an upper bound to the smallest distance above a lower bound.
// The stay is the end of the chain of such intervals that starts at delay 0, where
// two intervals join when they overlap or meet at an instant that one of them holds.
double fed_t::backwardStayAcross(const double* point, uint32_t n) const {
    if (n < 2 || !containsPoint(point, n))
        return 0.0;

    struct Interval {
        double from, to;
        bool fromOpen, toOpen, holdsPoint;
    };
    ScratchArray<Interval, 16> intervals(body->count);
    uint64_t count = 0;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        const RawBound* z = node->zone.matrix();
        // Differences between clocks do not change; a zone they exclude never holds
        // the point. The tolerance is that of containsPointDbm.
        bool differencesHold = true;
        for (uint32_t i = 1; i < n && differencesHold; ++i)
            for (uint32_t j = 1; j < n && differencesHold; ++j) {
                const RawBound b = z[i * n + j];
                if (i == j || !isFiniteBound(b))
                    continue;
                const double x = rawValue(b) + point[j];
                differencesHold = isStrictBound(b) ? x - point[i] > 1e-14 : point[i] - x < 1e-14;
            }
        if (!differencesHold)
            continue;
        Interval span{0.0, infinity, false, true, containsPointDbm(point, z, n)};
        for (uint32_t i = 1; i < n; ++i) {
            const double value = point[i] - point[0];
            const RawBound upper = z[i * n];
            if (isFiniteBound(upper)) {
                // x_i - d <= c, that is d >= value - c.
                const double from = value - rawValue(upper);
                if (from > span.from || (from == span.from && isStrictBound(upper))) {
                    span.from = from;
                    span.fromOpen = isStrictBound(upper);
                }
            }
            // -(x_i - d) <= c, that is d <= value + c; lower bounds are always finite.
            const RawBound lower = z[i];
            const double to = value + rawValue(lower);
            if (to < span.to || (to == span.to && isStrictBound(lower))) {
                span.to = to;
                span.toOpen = isStrictBound(lower);
            }
        }
        intervals[count++] = span;
    }

    // The chain from 0: the zones that hold the point itself, then every interval that
    // reaches the current end without a gap.
    double end = 0.0;
    bool endOpen = false;
    for (uint64_t k = 0; k < count; ++k) {
        const Interval& span = intervals[k];
        if (span.holdsPoint && (span.to > end || (span.to == end && endOpen && !span.toOpen))) {
            end = span.to;
            endOpen = span.toOpen;
        }
    }
    for (bool grown = true; grown;) {
        grown = false;
        for (uint64_t k = 0; k < count; ++k) {
            const Interval& span = intervals[k];
            bool joins;
            if (span.from < end - sameInstant)
                joins = true;
            else if (span.from <= end + sameInstant)
                joins = !(span.fromOpen && endOpen);
            else
                joins = false;
            if (!joins)
                continue;
            if (span.to > end || (span.to == end && endOpen && !span.toOpen)) {
                end = span.to;
                endOpen = span.toOpen;
                grown = true;
            }
        }
    }
    if (!endOpen)
        return end;
    const double inside = stepInsideStrict(end);
    return inside > 0 ? inside : 0.0;
}

int32_t fed_t::maxUpperBoundRaw(uint32_t k) const {
    int32_t largest = INT32_MIN;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        const RawBound b = node->zone.matrix()[k * body->dim];
        if (b > largest)
            largest = b;
    }
    return largest;
}

int32_t fed_t::maxLowerBoundRaw(uint32_t k) const {
    int32_t largest = INT32_MIN;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        const RawBound b = node->zone.matrix()[k];
        if (b > largest)
            largest = b;
    }
    return largest;
}

bool fed_t::allowsBeyond(uint32_t i, uint32_t j, RawBound bound) const {
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next)
        if (node->zone.allowsBeyond(i, j, bound))
            return true;
    return false;
}

} // namespace dbm
