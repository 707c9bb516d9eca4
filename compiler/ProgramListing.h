#pragma once
// The program listing: one line per instruction, the raw words on the left and a
// readable form from column 24 on, so jump targets can be checked against addresses.
// Program::print and Program::printInstruction write it.

#include "compiler/Program.h"
