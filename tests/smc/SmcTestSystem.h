#pragma once
// Hand-built Systems for the tests of the random-run stages, shaped as the compiler
// shapes them: an edge's integer guard tests its clock part through single raw
// constraints (as byte code does), its whole guard and every invariant go through
// constraint lists; synchronisations are channel codes (+n send, -n receive).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/Sink.h"
#include "runtime/ChannelTable.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Expression.h"
#include "runtime/ExpressionVisitor.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "smc/ConcreteSuccessor.h"
#include "zones/RawBound.h"

namespace smctest {

class Lambda : public TrivialExpression {
public:
    explicit Lambda(std::function<int32_t(PublicState*)> body) : body(std::move(body)) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override { return body(state); }

private:
    std::function<int32_t(PublicState*)> body;
};

inline ExpressionRef lambda(std::function<int32_t(PublicState*)> body) {
    return ExpressionRef(new Lambda(std::move(body)));
}

inline ExpressionRef constant(int32_t value) { return ExpressionRef(new Constant(value)); }
inline ExpressionRef real(double value) { return ExpressionRef(new DoubleConstant(value)); }

// x_i - x_j <= c, or < c when strict.
inline dbm::DbmConstraint bound(uint32_t i, uint32_t j, int32_t c, bool strict = false) {
    return {i, j, dbm::rawBound(c, strict)};
}
inline dbm::DbmConstraint upperBound(uint32_t clock, int32_t c, bool strict = false) {
    return bound(clock, 0, c, strict);
}
inline dbm::DbmConstraint lowerBound(uint32_t clock, int32_t c, bool strict = false) {
    return bound(0, clock, -c, strict);
}

// A conjunction of clock constraints in one list, as clock constraint expressions
// hand it over.
class ConstraintList : public Expression {
public:
    explicit ConstraintList(std::vector<dbm::DbmConstraint> list) : Expression(false, true), list(std::move(list)) {}
    void accept(ExpressionVisitor&) override {}
    ExpressionRef negate() override { return ExpressionRef(this); }
    int32_t evaluate(PublicState* state) override { return state->constrainAll(list.data(), list.size()) ? 1 : 0; }

    std::vector<dbm::DbmConstraint> list;
};

inline ExpressionRef constraints(std::vector<dbm::DbmConstraint> list) {
    return ExpressionRef(new ConstraintList(std::move(list)));
}

// The byte code of a whole guard: every clock comparison a single raw test of the
// state, and an optional integer condition.
inline ExpressionRef byteCodeGuard(std::vector<dbm::DbmConstraint> list,
                                   std::function<bool(PublicState*)> condition = nullptr) {
    return lambda([list, condition](PublicState* state) {
        if (condition && !condition(state))
            return 0;
        for (const dbm::DbmConstraint& c : list)
            if (!state->constrain(c.i, c.j, c.bound))
                return 0;
        return 1;
    });
}

struct TestSystem {
    // Clocks t(0), x, y (or only t(0)); the integer n in [0, 100]; channels as the
    // test adds them.
    explicit TestSystem(bool withClocks = true) {
        ChannelTable::clear();
        EdgeVectorSet::clear();
        system.addClock("t(0)", 0.0, false);
        if (withClocks) {
            x = system.addClock("x", 0.0, false);
            y = system.addClock("y", 0.0, false);
        }
        n = system.addStateVariable("n", 0, 100, 0, false);
        system.reserveLocations(64);
    }
    ~TestSystem() {
        ChannelTable::clear();
        EdgeVectorSet::clear();
    }

    // A process with the named locations, the first one initial.
    Process* process(const std::string& name, const std::vector<std::string>& locationNames) {
        auto* made = new Process(static_cast<uint32_t>(locationNames.size()), name);
        system.addProcess(made, false);
        for (std::size_t l = 0; l < locationNames.size(); ++l) {
            Location* location = system.locations.create(made->index, static_cast<int32_t>(l), locationNames[l],
                                                         false, false, false);
            made->setLocation(static_cast<int32_t>(l), location);
        }
        made->initialLocation = made->locations[0];
        processes.push_back(made);
        return made;
    }

    Location* at(uint32_t process, uint32_t local) const { return processes[process]->locations[local]; }

    int32_t channel(const std::string& name, bool urgent = false, bool broadcast = false) {
        return ChannelTable::addChannel(urgent, broadcast, name);
    }

    // An edge between local locations; the clock guard goes both into the integer
    // guard (raw tests) and the whole guard (a list). sync: +c sends, -c receives.
    Edge* edge(uint32_t process, uint32_t source, uint32_t target, std::vector<dbm::DbmConstraint> guard = {},
               int32_t sync = 0, std::function<bool(PublicState*)> condition = nullptr) {
        EdgeRef made(new Edge());
        made->source = at(process, source);
        made->target = at(process, target);
        made->setGuard(byteCodeGuard(guard, condition), guard.empty() ? ExpressionRef() : constraints(guard),
                       guard.empty() ? std::string() : std::string("g"));
        if (sync != 0)
            made->setSync(constant(sync), {sync}, sync > 0 ? "c!" : "c?");
        pending[process].push_back(made);
        return made.get();
    }

    // Indexes the edges of every process; call once the edges are made.
    void finish() {
        for (std::size_t p = 0; p < processes.size(); ++p) {
            processes[p]->setEdges(pending[static_cast<uint32_t>(p)]);
            processes[p]->computeLocalBounds(system, false, true);
        }
    }

    // Every process in its initial location, clocks 0, variables at their initial values.
    std::unique_ptr<ConcreteState> initialState() {
        auto state = std::make_unique<ConcreteState>(&system);
        for (std::size_t p = 0; p < processes.size(); ++p)
            state->setLocation(static_cast<uint32_t>(p), processes[p]->initialLocation);
        n->setValue(state.get(), 0);
        return state;
    }

    System system;
    ClockVariable* x = nullptr;
    ClockVariable* y = nullptr;
    StateVariable* n = nullptr;
    std::vector<Process*> processes;
    std::map<uint32_t, std::vector<EdgeRef>> pending;
};

// Remembers what reached it and answers as told.
class RecordingSink : public pipeline::Sink<ConcreteState> {
public:
    bool put(ConcreteState* state) override {
        ++calls;
        lastClocks.assign(state->getValuation().values(), state->getValuation().values() + state->getValuation().count());
        lastLocations.clear();
        for (uint64_t s = 0; s < state->getStaticCount(); ++s)
            lastLocations.push_back(state->getLocation(static_cast<uint32_t>(s)));
        return answer;
    }
    bool answer = true;
    int calls = 0;
    std::vector<double> lastClocks;
    std::vector<Location*> lastLocations;
};

class RecordSink : public pipeline::Sink<ConcreteSuccessor> {
public:
    bool put(ConcreteSuccessor* record) override {
        ++calls;
        last = *record;
        return answer;
    }
    bool answer = true;
    int calls = 0;
    ConcreteSuccessor last;
};

} // namespace smctest
