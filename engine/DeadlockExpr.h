#pragma once
// The state predicate `deadlock` and its negation. On a symbolic state each
// restricts the zone to the valuations that satisfy it and yields whether any remain:
// deadlocked valuations are those from which no transition can be taken, at once or
// after any delay.

#include "engine/DeadlockHelper.h"
#include "pipeline/ConnectableCollection.h"
#include "runtime/Expression.h"
#include "runtime/ExpressionVisitor.h"
#include "zones/Federation.h"

class FilterConfiguration;
class System;

class DeadlockExpr : public Expression {
public:
    // The registry must provide the transition, copy and successor stages.
    DeadlockExpr(FilterConfiguration& configuration, System* system);
    DeadlockExpr(const DeadlockExpr&) = delete;
    DeadlockExpr& operator=(const DeadlockExpr&) = delete;
    ~DeadlockExpr() override;

    void accept(ExpressionVisitor& visitor) override { visitor.visitDeadlock(*this); }
    // A new NotDeadlockExpr over the same registry and System.
    ExpressionRef negate() override;
    // Needs a symbolic state; any other state is an evaluation error.
    int32_t evaluate(PublicState* state) override;
    // Not available for this predicate: always a Bug.
    bool normalise() const;

private:
    bool subtract(dbm::fed_t* live);

    FilterConfiguration& configuration;
    DeadlockHelper* deadlockHelper; // owned through stages
    pipeline::ConnectableCollection stages;
    base::ObjectRef<System> system;
    dbm::fed_t zone; // what is not yet shown to be live
};

class NotDeadlockExpr : public Expression {
public:
    NotDeadlockExpr(FilterConfiguration& configuration, System* system);
    NotDeadlockExpr(const NotDeadlockExpr&) = delete;
    NotDeadlockExpr& operator=(const NotDeadlockExpr&) = delete;
    ~NotDeadlockExpr() override;

    void accept(ExpressionVisitor& visitor) override { visitor.visitNotDeadlock(*this); }
    ExpressionRef negate() override;
    // The zone becomes the part from which some transition can be taken.
    int32_t evaluate(PublicState* state) override;
    // Not available for this predicate: always a Bug.
    bool normalise() const;

private:
    bool add(dbm::fed_t* live);

    FilterConfiguration& configuration;
    DeadlockHelper* deadlockHelper;
    base::ObjectRef<System> system;
    pipeline::ConnectableCollection stages;
    dbm::fed_t zone; // the union of the live parts found so far
};

// Tells whether an expression contains the deadlock predicate or its negation.
class DeadlockScanner : public ExpressionVisitor {
public:
    void visitDeadlock(DeadlockExpr&) override { found = true; }
    void visitNotDeadlock(NotDeadlockExpr&) override { found = true; }

    bool found = false;
};
