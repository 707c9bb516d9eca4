#pragma once
// A hand-built model for the tests of the stored-state set: clocks x and y, integers
// a and b, the meta variable m, two processes of two locations each. The cost of a
// state is its value of a.

#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "zones/Federation.h"

#include <vector>

struct StoreTestModel {
    StoreTestModel()
    {
        system.addClock("t(0)", 0.0, false);
        system.addClock("x", 0.0, false);
        system.addClock("y", 0.0, false);
        system.addStateVariable("a", -100, 100, 0, false);
        system.addStateVariable("b", -100000, 100000, 0, false);
        system.addMetaVariable("m", 0, 100, 0);
        system.reserveLocations(4);
        const char* names[] = {"P", "Q"};
        for (uint32_t p = 0; p < 2; ++p) {
            auto* process = new Process(2, names[p]);
            system.addProcess(process, false);
            for (int32_t l = 0; l < 2; ++l) {
                Location* location = system.locations.create(static_cast<int32_t>(p), l, l == 0 ? "idle" : "busy",
                                                              false, false, false);
                process->setLocation(l, location);
            }
            process->initialLocation = process->locations[0];
            processes.push_back(process);
        }
        SymbolicState::setCostFunction([](SymbolicState& s) { return s.getIntValues()[0]; });
    }
    ~StoreTestModel()
    {
        for (SymbolicState* s : made)
            s->recycle();
        SymbolicState::setCostFunction(nullptr);
    }

    // Every clock >= 0, lo <= x <= hi.
    static dbm::DbmRef box(int32_t lo, int32_t hi)
    {
        dbm::fed_t f(3);
        f.setAllClocksNonNegative();
        f.constrain(1, 0, dbm::rawBound(hi, false));
        f.constrain(0, 1, dbm::rawBound(-lo, false));
        return f.head()->zone;
    }
    // The zones in this list order, in a body of the federation's own.
    static dbm::fed_t zones(const std::vector<dbm::DbmRef>& list)
    {
        dbm::fed_t f(3);
        for (std::size_t i = list.size(); i-- > 0;)
            f.pushNode(dbm::DbmListNode::create(nullptr, list[i]));
        return f;
    }

    SymbolicState* state(uint32_t p, uint32_t q, int32_t a, int32_t b, int32_t m, const dbm::fed_t& zone)
    {
        SymbolicState* s = system.newSymbolicState();
        s->setLocation(0, processes[0]->locations[p]);
        s->setLocation(1, processes[1]->locations[q]);
        s->getIntValues() = {a, b};
        s->getMetaValues() = {m};
        s->zone = zone;
        made.push_back(s);
        return s;
    }

    System system;
    std::vector<Process*> processes;
    std::vector<SymbolicState*> made;
};

