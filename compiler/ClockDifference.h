#pragma once
// A clock comparison brought into the form plus - minus < bound (or <=): the clocks
// collected from both sides of the comparison and the constant side gathered into one
// bound expression. Clock comparisons in byte code and the clock-constraint
// normalisation both sort their terms this way.

#include "model/Expression.h"

class ClockDifference {
public:
    // Adds one side's term; left tells whether it stands on the left of the comparison.
    void addTerm(const Mavo::expression_t& term, bool left);

    Mavo::expression_t plus;  // the clock with a positive sign, or empty
    Mavo::expression_t minus; // the clock with a negative sign, or empty
    Mavo::expression_t bound; // the constant side, or empty for 0
};
