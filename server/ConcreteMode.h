#pragma once
// The System's concrete mode: the concrete simulation commands switch it on, the
// symbolic stepping commands off. While it is off, the byte-code machine refuses
// dynamic-process operations and clock rates other than 0 and 1, which a zone cannot
// follow.

#include "runtime/System.h"

inline void setConcreteMode(System& system, bool on)
{
    system.generalRates = on;
    system.spawnPermitted = on;
}
