#pragma once
// A small hand-built model for the passed-waiting list tests: the clock x, the
// integers a and b, the meta variable m (the cost of a state) and one process P with
// the locations idle and busy. States are boxes lo <= x <= hi.

#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/Successor.h"
#include "pipeline/Sink.h"
#include "zones/Federation.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace listtest {

struct Box {
    int32_t lo, hi;
};

class ListModel {
public:
    ListModel()
    {
        system.addClock("t(0)", 0.0, false);
        system.addClock("x", 0.0, false);
        system.addStateVariable("a", -1000, 1000, 0, false);
        system.addStateVariable("b", -1000, 1000, 0, false);
        system.addMetaVariable("m", 0, 100, 0);
        system.reserveLocations(2);
        process = new Process(2, "P");
        system.addProcess(process, false);
        for (int32_t l = 0; l < 2; ++l)
            process->setLocation(l, system.locations.create(0, l, l == 0 ? "idle" : "busy", false, false, false));
        process->initialLocation = process->locations[0];
        SymbolicState::setCostFunction([](SymbolicState& s) { return s.getMetaValues()[0]; });
    }
    ~ListModel() { SymbolicState::setCostFunction(nullptr); }

    static dbm::DbmRef box(Box b)
    {
        dbm::fed_t f(2);
        f.setAllClocksNonNegative();
        f.constrain(1, 0, dbm::rawBound(b.hi, false));
        f.constrain(0, 1, dbm::rawBound(-b.lo, false));
        return f.head()->zone;
    }

    // A pooled state whose zone holds the boxes in this order.
    SymbolicState* state(uint32_t location, int32_t a, std::vector<Box> boxes, int32_t b = 0, int32_t m = 0)
    {
        SymbolicState* s = system.newSymbolicState();
        s->setLocation(0, process->locations[location]);
        s->getIntValues() = {a, b};
        s->getMetaValues() = {m};
        dbm::fed_t f(2);
        for (std::size_t i = boxes.size(); i-- > 0;)
            f.pushNode(dbm::DbmListNode::create(nullptr, box(boxes[i])));
        s->zone = f;
        s->storeHint = 0;
        s->storeIndex = -1;
        return s;
    }

    System system;
    Process* process;
};

// What a state looked like when it passed a point of the chain.
struct Seen {
    uint32_t location;
    int32_t a;
    std::vector<std::pair<int32_t, int32_t>> boxes; // (lo, hi) per zone, raw upper and lower bounds
    bool operator==(const Seen&) const = default;
};

inline Seen seen(SymbolicState* s)
{
    Seen out{static_cast<uint32_t>(s->getLocation(0)->localIndex), s->getIntValues()[0], {}};
    for (const dbm::DbmListNode* z = s->zone.head(); z != nullptr; z = z->next) {
        const dbm::RawBound* m = z->zone.matrix();
        out.boxes.push_back({-(m[1] >> 1), m[2] >> 1});
    }
    return out;
}

inline Seen seen(uint32_t location, int32_t a, std::vector<std::pair<int32_t, int32_t>> boxes)
{
    return Seen{location, a, std::move(boxes)};
}

// The end of the chain: records what reaches it and gives the state back to the pool.
class RecordingSink : public pipeline::Sink<storage::Successor> {
public:
    bool put(storage::Successor* item) override
    {
        received.push_back(seen(item->state));
        item->state->recycle();
        return true;
    }
    std::vector<Seen> received;
};

} // namespace listtest
