/*
 * Evaluates the deadlock predicate by sending a state's symbolic part through a DeadlockHelper
 * stage whose output, the live zones, goes to an adapter. DeadlockExpr removes each live zone from
 * a copy of the state's zone, while NotDeadlockExpr gathers their union; either way the result
 * replaces the state's zone, and the answer is 1 when it is not empty. Each negate builds the
 * other class over the same configuration and system.
 */
#include "engine/DeadlockExpr.h"

#include "base/Exceptions.h"
#include "pipeline/FunctionToSinkAdapter.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"

namespace {

SymbolicState* symbolicPartOf(PublicState* state, const Mavo::source_range_t& range)
{
    SymbolicState* symbolic = state != nullptr ? state->getSymbolicState() : nullptr;
    // A null state or one without a symbolic part raises an evaluation error over the expression's
    // source range.
    if (symbolic == nullptr)
        throw CannotEvaluateExpression("The deadlock predicate needs a symbolic state", range.start, range.end);
    return symbolic;
}

} // namespace

DeadlockExpr::DeadlockExpr(FilterConfiguration& configuration, System* system)
    : Expression(false, false), configuration(configuration), system(system), zone(1)
{
    // The helper's sink is set and the system given to the stages before connect.
    auto* result = stages.add(pipeline::makeSinkAdapter<dbm::fed_t>([this](dbm::fed_t* live) { return subtract(live); }));
    deadlockHelper = stages.add(new DeadlockHelper(configuration));
    deadlockHelper->setSink(result);
    stages.setProperty(storage::VERIFIER_SYSTEM, system);
    stages.connect();
}

DeadlockExpr::~DeadlockExpr()
{
    stages.disconnect();
}

ExpressionRef DeadlockExpr::negate()
{
    return ExpressionRef(new NotDeadlockExpr(configuration, system.get()));
}

bool DeadlockExpr::subtract(dbm::fed_t* live)
{
    zone.subtract(*live);
    // False once nothing is left of the zone.
    return !zone.isEmpty();
}

int32_t DeadlockExpr::evaluate(PublicState* state)
{
    SymbolicState* symbolic = symbolicPartOf(state, range);
    // The member holds the working copy only during a put; afterwards it is reset, also when the
    // helper throws.
    zone = symbolic->zone;
    try {
        deadlockHelper->put(symbolic);
    } catch (...) {
        zone = dbm::fed_t(1);
        throw;
    }
    // The state's own zone becomes what no live zone covered.
    symbolic->zone = zone;
    zone = dbm::fed_t(1);
    return symbolic->zone.isEmpty() ? 0 : 1;
}

bool DeadlockExpr::normalise() const
{
    throw Bug("DeadlockExpr::normalise() is not implemented");
}

NotDeadlockExpr::NotDeadlockExpr(FilterConfiguration& configuration, System* system)
    : Expression(false, false), configuration(configuration), system(system),
      zone(static_cast<uint32_t>(system->clockCount()))
{
    auto* result = stages.add(pipeline::makeSinkAdapter<dbm::fed_t>([this](dbm::fed_t* live) { return add(live); }));
    deadlockHelper = stages.add(new DeadlockHelper(configuration));
    deadlockHelper->setSink(result);
    stages.setProperty(storage::VERIFIER_SYSTEM, system);
    stages.connect();
}

NotDeadlockExpr::~NotDeadlockExpr()
{
    stages.disconnect();
}

ExpressionRef NotDeadlockExpr::negate()
{
    return ExpressionRef(new DeadlockExpr(configuration, system.get()));
}

bool NotDeadlockExpr::add(dbm::fed_t* live)
{
    zone.unionWith(*live);
    return true;
}

int32_t NotDeadlockExpr::evaluate(PublicState* state)
{
    SymbolicState* symbolic = symbolicPartOf(state, range);
    // Starts empty with the state's dimension so that the union has the same shape.
    zone.setEmptyOfDimension(symbolic->zone.dimension());
    try {
        deadlockHelper->put(symbolic);
    } catch (...) {
        zone.setEmpty();
        throw;
    }
    // The live parts reach back before the state's own valuations: keep only those
    // the state has.
    zone.intersectWith(symbolic->zone);
    symbolic->zone = zone;
    zone.setEmpty();
    return symbolic->zone.isEmpty() ? 0 : 1;
}

bool NotDeadlockExpr::normalise() const
{
    throw Bug("NotDeadlockExpr::normalise() is not implemented");
}
