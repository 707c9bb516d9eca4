#pragma once
// A small hand-built model for the engine tests: the clock x, the integer a (the
// cost of a state) and one process P with the locations idle and busy. States come
// from the System's pool, so a test sees by the pool's size which states went back.

#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

#include <cstdint>

namespace enginetest {

class EngineModel {
public:
    EngineModel()
    {
        system.addClock("t(0)", 0.0, false);
        system.addClock("x", 0.0, false);
        system.addStateVariable("a", -1000, 1000, 0, false);
        system.reserveLocations(2);
        process = new Process(2, "P");
        system.addProcess(process, false);
        for (int32_t l = 0; l < 2; ++l)
            process->setLocation(l, system.locations.create(0, l, l == 0 ? "idle" : "busy", false, false, false));
        process->initialLocation = process->locations[0];
    }

    // A pooled state in location idle with a = cost and every clock >= 0.
    SymbolicState* state(int32_t cost = 0)
    {
        SymbolicState* s = system.newSymbolicState();
        s->setLocation(0, process->locations[0]);
        s->getIntValues() = {cost};
        s->zone.setAllClocksNonNegative();
        s->storeIndex = -1;
        return s;
    }

    static int32_t costOf(SymbolicState* s) { return s->getIntValues()[0]; }

    std::size_t pooled() const { return system.freeStates.size(); }

    System system;
    Process* process;
};

} // namespace enginetest
