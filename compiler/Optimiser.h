#pragma once
// Constant folding of the peephole optimiser (Program::optimise). Foldings that cannot
// be evaluated raise CannotEvaluateExpression while the model is compiled.

#include <cstdint>

#include "compiler/Instruction.h"

// 32-bit wrapping arithmetic; logical operators and comparisons give 0 or 1.
int32_t foldInteger(Opcode op, int32_t a, int32_t b);
double foldDouble(Opcode op, double a, double b);
double foldUnary(Opcode op, double c);
