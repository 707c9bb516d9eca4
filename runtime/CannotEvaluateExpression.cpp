#include "runtime/CannotEvaluateExpression.h"
