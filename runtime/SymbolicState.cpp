/*
 * Implements the symbolic state: the discrete part from DiscreteState plus a zone that can hold
 * several DBMs in a list. States come from the system's free list when one is there, and recycle
 * returns them to it; a SymbolicStatePool deletes the states it holds when cleared or destroyed.
 * The static tau clock and cost function are shared by every state, and the cost refines zone
 * inclusion in relation. The remaining members delay the zone, possibly with stopped clocks, and
 * write it as client text or as readable constraints.
 */
#include "runtime/SymbolicState.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "base/Exceptions.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/Location.h"
#include "runtime/System.h"
#include "runtime/SystemClockAccessor.h"
#include "runtime/Variable.h"
#include "zones/MinimalGraph.h"

// A value of -1 means there is no tau clock; writeForClient hides it only when it lies below the
// zone dimension.
int32_t SymbolicState::tauClock = -1;
SymbolicState::CostFunction SymbolicState::costFunction;

namespace {

std::string clockName(const System* system, uint32_t clock) {
    const ClockVariable* variable = system->clockVariable(clock);
    return variable != nullptr ? variable->getName() : std::string();
}

// Scratch words for the stack in ordinary cases, the heap beyond.
class ScratchWords {
public:
    // Up to 128 words live inside the object and more go on the heap; only the first count words
    // are zeroed.
    explicit ScratchWords(std::size_t count) {
        if (count > inlineCount) {
            heap.assign(count, 0);
            words = heap.data();
        } else {
            std::fill(inlineWords, inlineWords + count, 0u);
        }
    }
    uint32_t* data() { return words; }

private:
    static constexpr std::size_t inlineCount = 128;
    uint32_t inlineWords[inlineCount];
    std::vector<uint32_t> heap;
    uint32_t* words = inlineWords;
};

} // namespace

// ---- The pool

SymbolicStatePool::~SymbolicStatePool() { clear(); }

void SymbolicStatePool::clear() {
    for (SymbolicState* state : states)
        delete state;
    states.clear();
}

SymbolicState* System::newSymbolicState() {
    if (freeStates.empty())
        return new SymbolicState(this);
    return freeStates.pop();
}

SymbolicState::SymbolicState(System* system)
    : DiscreteState(system), zone(static_cast<uint32_t>(system->clockCount())) {}

SymbolicState::~SymbolicState() = default;

// The state goes back to the system's free list instead of being deleted, so the caller must not
// use it afterwards.
void SymbolicState::recycle() { system->freeStates.push(this); }

// The discrete part, store hint and store index are copied, but the zone is not. A recycled state
// keeps its old zone, which copy then overwrites.
SymbolicState* SymbolicState::cloneDiscrete() const {
    SymbolicState* state = system->newSymbolicState();
    copyTo(*state);
    return state;
}

SymbolicState* SymbolicState::copy() const {
    SymbolicState* state = cloneDiscrete();
    state->zone = zone;
    return state;
}

void SymbolicState::assign(const SymbolicState& other) {
    zone = other.zone;
    other.copyTo(*this);
}

void SymbolicState::copyTo(SymbolicState& other) const {
    other.copyFrom(*this);
    other.storeHint = storeHint;
    other.storeIndex = storeIndex;
}

void SymbolicState::assignDiscrete(const DiscreteState& state) {
    copyFrom(state);
    zone.setAllClocksNonNegative();
}

// ---- Clocks

bool SymbolicState::constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) {
    return zone.constrainAll(constraints, count);
}

// The raw bound holds 2c + 1 for <= c and 2c for < c, so x1 - x2 <= 5 arrives as 11.
bool SymbolicState::constrain(uint32_t i, uint32_t j, int32_t rawBound) {
    return zone.meetsConstraint(i, j, rawBound);
}

void SymbolicState::resetClock(uint32_t clock, int32_t value) { zone.resetClock(clock, value); }

void SymbolicState::copyClock(uint32_t clock, uint32_t source) { zone.copyClock(clock, source); }

void SymbolicState::setClockValue(uint32_t clock, double, Mavo::source_range_t range) {
    // A symbolic state has no exact clock values, so both directions throw, naming the clock and
    // the caller's source range.
    throw CannotEvaluateExpression("SymbolicState: clock: " + clockName(system, clock) + " <- double", range.start,
                                   range.end, -1);
}

void SymbolicState::getClockValue(uint32_t clock, double&, Mavo::source_range_t range) {
    throw CannotEvaluateExpression("SymbolicState: clock: " + clockName(system, clock) + " -> double", range.start,
                                   range.end, -1);
}

// ---- Comparison, delay and cost

dbm::relation_t SymbolicState::relation(SymbolicState& other) {
    // States whose discrete parts differ are Different, whatever their zones.
    if (!equalDiscrete(other))
        return dbm::Different;
    const uint32_t r = zone.relation(other.zone);
    if (r > dbm::Equal)
        throw Bug("Strange result from relation");
    if (!costFunction || r == dbm::Different)
        return static_cast<dbm::relation_t>(r);
    const int32_t mine = costFunction(*this);
    const int32_t theirs = costFunction(other);
    // The cost can only withdraw or settle inclusion. A superset zone stays Superset only if the
    // other cost is at least mine: mine 3 against theirs 5 gives Superset, mine 5 against theirs 3
    // gives Different. For equal zones, mine 4 against theirs 2 gives Subset.
    switch (r) {
    case dbm::Superset:
        return theirs >= mine ? dbm::Superset : dbm::Different;
    case dbm::Subset:
        return mine >= theirs ? dbm::Subset : dbm::Different;
    default:
        if (mine > theirs)
            return dbm::Subset;
        if (theirs > mine)
            return dbm::Superset;
        return dbm::Equal;
    }
}

void SymbolicState::delay() {
    if (!system->hasClockRates) {
        zone.delay();
        return;
    }
    // Two bit sets of one word per 32 clocks each, so 40 clocks take 4 words, held inline. When
    // getClockRates reports false, the plain delay is used.
    const std::size_t words = (system->clockCount() + 31) / 32;
    ScratchWords sets(2 * words);
    if (!system->getClockRates(this, sets.data())) {
        zone.delay();
        return;
    }
    system->stopWatchUsed = true;
    zone.delayWithStoppedClocks(sets.data());
}

void SymbolicState::setCostFunction(CostFunction function) { costFunction = std::move(function); }

int32_t SymbolicState::getCost(SymbolicState& state) { return costFunction ? costFunction(state) : 0; }

// ---- Texts

std::ostream& SymbolicState::print(std::ostream& out) {
    DiscreteState::print(out);
    SystemClockAccessor clocks(system, this);
    out << zone.toString(clocks, false) << "\n";
    return out;
}

void SymbolicState::writeForClient(std::ostream& out) {
    // An empty zone throws; otherwise only the first DBM of the zone list is written.
    if (zone.isEmpty())
        throw Bug("SymbolicState: a state with an empty zone is written for the client");
    for (uint64_t i = 0; i < staticCount; ++i)
        out << static_cast<uint32_t>(locations[i]->localIndex) << " ";
    out << "\n.\n";

    const uint32_t dim = zone.dimension();
    dbm::DbmRef first = zone.head()->zone;
    // If tauClock is out of range, tau becomes dim, which matches no row or column.
    const bool hideTau = tauClock >= 0 && static_cast<uint32_t>(tauClock) < dim;
    const uint32_t tau = hideTau ? static_cast<uint32_t>(tauClock) : dim;
    // Freed, "#tau" implies no constraint between the other clocks.
    if (hideTau)
        first.unconstrainClock(tau);
    const dbm::RawBound* m = first.matrix();
    // One mark bit per matrix entry: with dim 3, entry (1,2) is index 5, which is bit 5 of word 0.
    ScratchWords marks(dbm::bitMatrixWords(dim));
    dbm::analyzeMinimalGraph(m, dim, marks.data());
    for (uint32_t j = 0; j < dim; ++j) {
        if (j == tau)
            continue;
        for (uint32_t k = 0; k < dim; ++k) {
            const uint32_t entry = j * dim + k;
            if (k == tau || ((marks.data()[entry / 32] >> (entry % 32)) & 1) == 0)
                continue;
            // Each kept entry is written as row, column and the raw bound with its lowest bit
            // flipped, so 11 becomes 10 and 10 becomes 11.
            out << j << " " << k << " " << (m[entry] ^ 1) << "\n.\n";
        }
    }
    out << ".\n";

    for (uint64_t g : system->intVariables)
        out << system->variableAt(g)->getValue(this) << " ";
    for (uint64_t g : system->metaVariables) {
        const Variable* variable = system->variableAt(g);
        const std::string name = variable->getName();
        // Meta variables whose name starts with '#' are left out; the rest follow the integer
        // values.
        if (!name.empty() && name[0] == '#')
            continue;
        out << variable->getValue(this) << " ";
    }
    out << "\n.\n";
}

void SymbolicState::writeDebug(std::ostream& out, const uint8_t* mask) {
    out << "\n";
    printLocations(out, mask);
    out << "\n";
    writeZone(out);
    out << " ";
    printVariables(out);
    out << "\n";
}

void SymbolicState::writeZone(std::ostream& out) const {
    // An empty zone prints nothing. Several DBMs are joined by " or " and each one is
    // parenthesised.
    if (zone.isEmpty())
        return;
    const uint32_t dim = zone.dimension();
    const bool several = zone.size() > 1;
    bool firstZone = true;
    for (const dbm::DbmListNode* node = zone.head(); node != nullptr; node = node->next) {
        if (!firstZone)
            out << " or ";
        firstZone = false;
        if (several)
            out << "(";
        const dbm::RawBound* m = node->zone.matrix();
        bool firstConstraint = true;
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j) {
                const dbm::RawBound r = m[i * dim + j];
                if (!dbm::isFiniteBound(r) || i == j)
                    continue;
                // Row 0 holds the 0 - x_j bounds; the entry meaning x_j >= 0 is skipped as
                // understood.
                if (i == 0 && r == dbm::rawLessEqualZero)
                    continue;
                if (!firstConstraint)
                    out << ", ";
                firstConstraint = false;
                const bool strict = dbm::isStrictBound(r);
                if (i == 0) {
                    // A row 0 bound is written negated as a lower bound, so 0 - x <= -3 prints
                    // x>=3.
                    out << clockName(system, j) << (strict ? ">" : ">=") << -int64_t(dbm::rawValue(r));
                } else {
                    // Column 0 gives an upper bound on x_i alone; any other column gives a
                    // difference.
                    out << clockName(system, i);
                    if (j != 0)
                        out << "-" << clockName(system, j);
                    out << (strict ? "<" : "<=") << dbm::rawValue(r);
                }
            }
        if (several)
            out << ")";
    }
}
