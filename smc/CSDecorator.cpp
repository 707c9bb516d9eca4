#include "smc/CSDecorator.h"

bool CSDecorator::constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) {
    for (uint64_t k = 0; k < count; ++k) {
        const dbm::DbmConstraint& c = constraints[k];
        // Later constraints must not narrow the window once one fails.
        if (!constrainDouble(c.i, c.j, dbm::rawValue(c.bound), dbm::isStrictBound(c.bound)))
            return false;
    }
    return true;
}

bool CSDecorator::constrainDouble(uint32_t i, uint32_t j, double c, bool strict) {
    const ClockValuation& v = state->getValuation();
    constexpr double eps = tolerance;

    if (i == 0 && j != 0) {
        // A lower bound on x_j: x_j >= -c (> when strict).
        const double w = v[j];
        const double rho = rates[j];
        if (rho <= 0) {
            if (!strict) {
                if (w < -c - eps)
                    return false;
                if (rho < 0 && w <= -c + eps) {
                    boundary = true;
                    return true;
                }
            } else if (w <= -c) {
                return false;
            }
        }
        if (rho == 0)
            return w >= -c;
        const double t0 = (c + w) / rho;
        double t;
        if (t0 > eps)
            return true;
        if (t0 > 0) {
            boundary = true;
            t = 0;
        } else {
            t = -t0;
        }
        if (rho > 0) {
            // Rising to the bound at t.
            if (t >= lower)
                lower = strict ? t + strictShift : t;
            return t <= eps;
        }
        // Falling to the bound at t.
        if (t > upper)
            return true;
        if (strict)
            t -= strictShift;
        upper = t;
        return t >= 0;
    }

    if (j == 0) {
        // An upper bound on x_i: x_i <= c (< when strict).
        const double w = v[i];
        const double rho = rates[i];
        if (rho >= 0) {
            if (!strict) {
                if (w > c + eps)
                    return false;
                if (rho > 0 && w >= c) {
                    boundary = true;
                    return true;
                }
            } else if (w >= c) {
                return false;
            }
        }
        if (rho == 0)
            return w <= c;
        double a = (c - w) / rho;
        if (a < -eps)
            return rho < 0;  // a falling clock below its bound stays below
        if (a < 0) {
            boundary = true;
            a = 0;
        }
        if (rho > 0) {
            if (a > upper)
                return true;
            if (strict)
                a -= strictShift;
            upper = a;
            return a >= 0;
        }
        // Above the bound now, below it from a on.
        if (a < lower)
            return false;
        lower = strict ? a + strictShift : a;
        return false;
    }

    // A difference x_i - x_j <= c (< when strict); no tolerance, no shift.
    const double diff = v[i] - v[j];
    const double slope = rates[i] - rates[j];
    if (strict ? diff >= c : diff > c) {
        if (slope == 0)
            return false;
        const double a = (c - diff) / slope;
        if (a > 0 && a > lower)
            lower = a;
        return false;
    }
    if (slope != 0) {
        const double t = (c - diff) / slope;
        if (t > 0 && t < upper)
            upper = t;
    }
    return true;
}
