#pragma once
// The smallest representable steps away from a value, for the delay computations
// of the zone library: the step is doubled until it changes the value.

namespace base {

// a + t for the least t = step * 2^k (k >= 0) with a + t > a; a itself when it is
// infinite or not a number. A step that is not positive counts as the smallest
// positive double, so the result is always defined.
double nudgeUp(double a, double step);

// a - t for the least t = step * 2^k (k >= 0) with a - t < a; as nudgeUp otherwise.
double nudgeDown(double a, double step);

} // namespace base
