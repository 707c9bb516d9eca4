#pragma once
// Small runtime models put together edge by edge, for the stages that enumerate and
// rank transitions: each test states exactly which processes, channels, priorities and
// guards it needs. Integer guards are constants (or an expression that cannot be
// evaluated), clock guards single constraints, synchronisations constants, so no
// compiler is involved.

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Object.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ChannelTable.h"
#include "runtime/ClockExpr.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Expression.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"
#include "zones/RawBound.h"

namespace enginetest {

// A test name from a behaviour text: its words run together, capitalised.
inline std::string nameOf(const std::string& behaviour)
{
    std::string name;
    bool capital = true;
    for (char c : behaviour) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            capital = true;
            continue;
        }
        name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        capital = false;
    }
    return name;
}

// An integer guard that fails to evaluate, as a division by zero would.
class Unevaluable : public TrivialExpression {
public:
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState*) override { throw CannotEvaluateExpression("Division by zero", 3, 9); }
};

inline ExpressionRef constant(int32_t value) { return ExpressionRef(new Constant(value)); }

// x_i - x_j <= c, or < c when strict.
inline ExpressionRef clockBound(uint32_t i, uint32_t j, int32_t c, bool strict = false)
{
    return ExpressionRef(new SimpleConstraintExpr(dbm::DbmConstraint{i, j, dbm::rawBound(c, strict)}));
}

class TransitionModel {
public:
    // clocks: besides the reference clock.
    explicit TransitionModel(uint32_t clocks = 0) : system(new System)
    {
        ChannelTable::clear();
        system->addClock("t(0)", 0.0, false);
        for (uint32_t c = 1; c <= clocks; ++c)
            system->addClock("x" + std::to_string(c), 0.0, false);
    }

    ~TransitionModel()
    {
        // Interned transitions name these edges; the next model may reuse the addresses.
        EdgeVectorSet::clear();
        ChannelTable::clear();
    }

    int32_t channel(const std::string& name, bool broadcast = false, bool urgent = false)
    {
        return ChannelTable::addChannel(urgent, broadcast, name);
    }

    // committed: the locations that are committed, by local index.
    Process* process(const std::string& name, uint32_t locations, std::vector<int32_t> committed = {},
                     int32_t priority = 0)
    {
        auto* p = new Process(locations, name);
        system->addProcess(p, false);
        p->priority = priority;
        for (uint32_t l = 0; l < locations; ++l) {
            bool isCommitted = false;
            for (int32_t c : committed)
                isCommitted |= c == static_cast<int32_t>(l);
            p->setLocation(static_cast<int32_t>(l),
                           system->locations.create(p->index, static_cast<int32_t>(l), name + ".l" + std::to_string(l),
                                                    isCommitted, false, true));
        }
        p->initialLocation = p->locations[0];
        return p;
    }

    // sync: 0 none, +c sends on c, -c receives on c. Missing guards hold.
    Edge* edge(Process* p, int32_t from, int32_t to, int32_t sync = 0, ExpressionRef integerGuard = ExpressionRef(),
               ExpressionRef clockGuard = ExpressionRef())
    {
        auto* e = new Edge;
        EdgeRef held(e);
        e->source = p->locations[static_cast<std::size_t>(from)];
        e->target = p->locations[static_cast<std::size_t>(to)];
        if (sync != 0)
            e->setSync(constant(sync), {sync}, "c" + std::to_string(sync));
        e->setGuard(integerGuard, clockGuard ? clockGuard : constant(1), "");
        std::vector<EdgeRef> edges = p->edges;
        edges.push_back(held);
        p->setEdges(edges);
        return e;
    }

    // Indexes the edges of every process; call after the last edge.
    void finish()
    {
        for (Process* p : system->processes)
            p->computeLocalBounds(*system, false, true);
    }

    // A pooled state at the given local locations, every clock >= 0, integers none.
    SymbolicState* state(const std::vector<int32_t>& locations)
    {
        SymbolicState* s = system->newSymbolicState();
        for (std::size_t i = 0; i < locations.size(); ++i)
            s->setLocation(static_cast<uint32_t>(i), system->processes[i]->locations[static_cast<std::size_t>(locations[i])]);
        s->zone.setAllClocksNonNegative();
        s->storeHint = 0;
        s->storeIndex = -1;
        return s;
    }

    void configure(pipeline::Connectable& stage)
    {
        stage.setProperty(storage::VERIFIER_SYSTEM, system.get());
        stage.connect();
    }

    std::size_t pooled() const { return system->freeStates.size(); }

    base::ObjectRef<System> system;
};

} // namespace enginetest
