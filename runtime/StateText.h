#pragma once
// The text of a state, "( P.l0 Q.l1 ) x=3 y=0 ", is written by the System:
// System::printLocations, System::printVariables, System::printState, and
// System::printAllVariables lists every variable.

#include "runtime/System.h"
