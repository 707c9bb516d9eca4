#pragma once
// A small hand-built System for the tests of states: clocks t(0), x and y; integers
// a (initial 2) and b; the meta variable m; two processes P and Q with two locations
// each. Guards, invariants and updates are test expressions that call the state
// interface directly.

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/PublicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "zones/RawBound.h"
#include "TestExpression.h"

inline ExpressionRef expr(std::function<int32_t(PublicState*)> body) {
    return ExpressionRef(new TestExpression(std::move(body)));
}

// x_i - x_j <= c (or < c) applied through constrainAll; yields whether it holds.
inline ExpressionRef clockGuard(uint32_t i, uint32_t j, int32_t c, bool strict = false) {
    return expr([=](PublicState* state) {
        const dbm::DbmConstraint constraint{i, j, dbm::rawBound(c, strict)};
        return state->constrainAll(&constraint, 1) ? 1 : 0;
    });
}

// The same constraint as a clock expression (not trivial), as the clock operators of
// the model take them.
class ClockConstraint : public Expression {
public:
    explicit ClockConstraint(dbm::DbmConstraint constraint) : Expression(false, true), constraint(constraint) {}
    void accept(ExpressionVisitor&) override {}
    ExpressionRef negate() override {
        return ExpressionRef(new ClockConstraint({constraint.j, constraint.i, dbm::negateBound(constraint.bound)}));
    }
    int32_t evaluate(PublicState* state) override { return state->constrainAll(&constraint, 1) ? 1 : 0; }

    const dbm::DbmConstraint constraint;
};

inline ExpressionRef clockConstraint(uint32_t i, uint32_t j, int32_t c, bool strict = false) {
    return ExpressionRef(new ClockConstraint({i, j, dbm::rawBound(c, strict)}));
}

inline ExpressionRef clockReset(uint32_t clock, int32_t value) {
    return expr([=](PublicState* state) {
        state->resetClock(clock, value);
        return 1;
    });
}

inline ExpressionRef clockCopy(uint32_t clock, uint32_t source) {
    return expr([=](PublicState* state) {
        state->copyClock(clock, source);
        return 1;
    });
}

inline ExpressionRef assignment(Variable* variable, int32_t value) {
    return expr([=](PublicState* state) { return variable->setValue(state, value) ? 1 : 0; });
}

// Evaluates the expressions in order; yields 1.
inline ExpressionRef sequence(std::vector<ExpressionRef> parts) {
    return expr([=](PublicState* state) {
        for (const ExpressionRef& part : parts)
            part->evaluate(state);
        return 1;
    });
}

struct StateTestSystem {
    explicit StateTestSystem(uint32_t processCount = 2) {
        system.addClock("t(0)", 0.0, false);
        x = system.addClock("x", 0.0, false);
        y = system.addClock("y", 0.0, false);
        a = system.addStateVariable("a", 0, 10, 2, false);
        b = system.addStateVariable("b", -5, 5, 0, false);
        m = system.addMetaVariable("m", 0, 100, 7);
        system.reserveLocations(2 * processCount);
        const char* names[] = {"P", "Q", "R", "S"};
        for (uint32_t p = 0; p < processCount; ++p) {
            auto* process = new Process(2, names[p]);
            system.addProcess(process, false);
            for (int32_t l = 0; l < 2; ++l) {
                Location* location = system.locations.create(static_cast<int32_t>(p), l,
                                                              l == 0 ? "idle" : "busy", false, false, false);
                process->setLocation(l, location);
            }
            process->initialLocation = process->locations[0];
            processes.push_back(process);
        }
    }

    Location* location(uint32_t process, uint32_t local) const { return processes[process]->locations[local]; }

    // A new edge of the process from local location source to target.
    Edge* edge(uint32_t process, uint32_t source, uint32_t target) {
        EdgeRef made(new Edge());
        made->setProcess(processes[process]);
        made->source = location(process, source);
        made->target = location(process, target);
        edges.push_back(made);
        return made.get();
    }

    System system;
    ClockVariable* x = nullptr;
    ClockVariable* y = nullptr;
    StateVariable* a = nullptr;
    StateVariable* b = nullptr;
    StateMetaVariable* m = nullptr;
    std::vector<Process*> processes;
    std::vector<EdgeRef> edges;
};
