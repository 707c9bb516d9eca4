#pragma once
// The clock of a run bound, when the query bounds its runs by a clock of the model.
// Without one, a time-bounded run reads the special clock "#time". Shared by the
// drivers and the plot-point stages, which read the same bound.

#include "runtime/Expression.h"

class BoundClock {
public:
    ExpressionRef boundClock; // empty unless the bound names a clock
};
