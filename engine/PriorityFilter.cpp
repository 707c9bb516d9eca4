/*
 * Filters the successors of one source state by priority before they reach the sink. The
 * successors of a source arrive one by one and are queued with their channel, broadcast flag and
 * process level; an item with an empty transition closes the batch and hands the source state
 * over. resolve then reads the channel priority bit matrix of the System and keeps the winners,
 * pairwise or by groups, and, when the zone has clocks, gives lower transitions a clock condition
 * where the higher ones are disabled. The survivors are emitted as clones or as the source itself,
 * and a null item follows. setProperty with the System chooses the pairwise mode and has to come
 * before the first put.
 */
#include "engine/PriorityFilter.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/ChannelTable.h"
#include "runtime/ClockExpr.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"

void PriorityFilter::setProperty(const char* key, void* value)
{
    // Pairwise when the System has no priority levels.
    if (key == storage::VERIFIER_SYSTEM && value != nullptr)
        pairwise = !static_cast<System*>(value)->priorityLevels;
}

bool PriorityFilter::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState* source = item->state;
    // A source other than the one last queued starts a new batch, so entries left from another
    // state are dropped.
    if (source != batchSource)
        pending.clear();
    if (!transitions::isEmpty(item->transition)) {
        try {
            queue(item);
        } catch (...) {
            // The enumeration gives the state back and starts afresh with the next one.
            pending.clear();
            batchSource = nullptr;
            throw;
        }
        return true;
    }

    // The closing item hands the source state over.
    batchSource = nullptr;
    // resolve takes over the source whether it succeeds or throws; pending is emptied either way
    // and the sink then gets the null end marker.
    try {
        resolve(source);
    } catch (...) {
        pending.clear();
        throw;
    }
    pending.clear();
    sink->put(nullptr);
    return true;
}

void PriorityFilter::queue(const storage::Successor* item)
{
    SymbolicState* source = item->state;
    batchSource = source;
    // Interning lets takesPriority compare transitions by pointer; channel 0 and level 0 stand for
    // no sync and the lowest level.
    Pending entry{EdgeVector::intern(item->transition).get(), 0, 0, false, ExpressionRef()};
    Edge* first = entry.transition[0];
    if (first->sync) {
        const int64_t value = first->sync->evaluate(source);
        // The channel is the magnitude of the sync value, so -3 and 3 both give channel 3;
        // broadcast needs an index from 1 to the table size.
        entry.channel = static_cast<uint32_t>(std::llabs(value));
        entry.broadcast = entry.channel > 0 && entry.channel <= ChannelTable::channels.size() &&
                          ChannelTable::channel(static_cast<int32_t>(entry.channel)).broadcast != 0;
    }
    // Levels compare unsigned: a negative priority ranks above every positive one.
    for (Edge* const* edge = entry.transition; *edge != nullptr; ++edge) {
        // The level is the highest priority of the processes taking part; a broadcast counts only
        // its first edge.
        entry.level = std::max(entry.level, static_cast<uint32_t>((*edge)->process->priority));
        if (entry.broadcast)
            break;
    }
    pending.push_back(std::move(entry));
}

bool PriorityFilter::takesPriority(const Pending& a, const Pending& b) const
{
    if (a.transition == b.transition)  // both interned: equal arrays are one array
        return false;
    // The matrix is row-major with 32 bits per word: with dimension 4, channels 2 and 3 give bit
    // 11 of word 0. Out of range, or dimension 0, gives false.
    auto bit = [this](uint32_t i, uint32_t j) {
        if (i >= matrixDimension || j >= matrixDimension)
            return false;
        const uint64_t n = uint64_t(i) * matrixDimension + j;
        return ((*matrix)[n / 32] >> (n % 32) & 1) != 0;
    };
    // Channel priority decides first, in either direction; only when neither channel outranks the
    // other does the level decide.
    if (bit(a.channel, b.channel))
        return true;
    if (bit(b.channel, a.channel))
        return false;
    return a.level > b.level;
}

ExpressionRef PriorityFilter::disabled(Pending& r)
{
    if (r.disabledCondition)
        return r.disabledCondition;
    // A transition is disabled wherever any of its guards fails; the result is cached in the
    // entry.
    ExpressionRef condition;
    for (Edge* const* edge = r.transition; *edge != nullptr; ++edge) {
        // An edge without a guard is never disabled by it.
        const ExpressionRef term = (*edge)->guard ? (*edge)->guard->negate() : ExpressionRef(new Constant(0));
        condition = makeClockDisjunction(condition, term);
        if (r.broadcast)
            break;
    }
    r.disabledCondition = condition;
    return condition;
}

void PriorityFilter::sortByPriority()
{
    // Insertion sort: batches are small, it needs no memory, and it stays within the
    // array whatever the relation answers.
    for (std::size_t i = 1; i < pending.size(); ++i) {
        Pending moving = std::move(pending[i]);
        std::size_t j = i;
        // An entry moves only past entries it takes priority over, so equals keep their arrival
        // order.
        for (; j > 0 && takesPriority(moving, pending[j - 1]); --j)
            pending[j] = std::move(pending[j - 1]);
        pending[j] = std::move(moving);
    }
}

void PriorityFilter::emit(SymbolicState* state, Edge* const* transition, Expression* blocking)
{
    storage::Successor item{state, transition, blocking};
    sink->put(&item);
}

void PriorityFilter::resolve(SymbolicState* source)
{
    System* system = source->getSystem();
    const auto n = static_cast<uint32_t>(ChannelTable::channels.size());
    const uint64_t dimension = uint64_t(n) + 1;
    matrix = &system->channelPriorities;
    // With 3 channels the dimension is 4 and needs 16 bits; if the matrix holds fewer, the
    // dimension is 0 and channels never decide.
    matrixDimension = uint64_t(matrix->size()) * 32 >= dimension * dimension ? static_cast<uint32_t>(dimension) : 0;

    // No successors: the source is released, and put still forwards the end marker.
    if (pending.empty()) {
        source->recycle();
        return;
    }
    // A zone of the reference clock alone has no clock guards to weigh.
    const bool clocks = source->zone.dimension() > 1;
    if (pairwise)
        clocks ? pairwiseWithClocks(source) : pairwiseDiscrete(source);
    else
        clocks ? groupedWithClocks(source) : groupedDiscrete(source);
}

void PriorityFilter::pairwiseDiscrete(SymbolicState* source)
{
    bool handedOver = false;
    try {
        std::size_t last = pending.size();
        // An entry survives if no entry takes priority over it; the last survivor is remembered.
        for (std::size_t t = 0; t < pending.size(); ++t) {
            pending[t].survives = true;
            for (std::size_t r = 0; r < pending.size() && pending[t].survives; ++r)
                pending[t].survives = !takesPriority(pending[r], pending[t]);
            if (pending[t].survives)
                last = t;
        }
        if (last == pending.size()) {
            source->recycle();
            return;
        }
        for (std::size_t t = 0; t <= last; ++t) {
            if (!pending[t].survives)
                continue;
            // The last survivor receives the source itself, saving a clone; handedOver keeps the
            // catch from releasing a state the sink now owns.
            if (t == last) {
                handedOver = true;
                emit(source, pending[t].transition, nullptr);
            } else {
                emit(source->clone(), pending[t].transition, nullptr);
            }
        }
    } catch (...) {
        if (!handedOver)
            source->recycle();
        throw;
    }
}

void PriorityFilter::pairwiseWithClocks(SymbolicState* source)
{
    SymbolicState* clone = nullptr;
    try {
        for (Pending& t : pending) {
            ExpressionRef blocking;
            // t may be taken only where every transition outranking it is disabled.
            for (Pending& r : pending)
                if (takesPriority(r, t))
                    blocking = makeClockConjunction(blocking, disabled(r));
            clone = source->clone();
            // Evaluating the condition restricts the copy to where it holds.
            const bool allowed = !blocking || blocking->evaluate(clone) != 0;
            SymbolicState* state = clone;
            // The clone is forgotten before it is emitted or released, so the catch does not
            // release it a second time.
            clone = nullptr;
            if (allowed)
                emit(state, t.transition, blocking.get());
            else
                state->recycle();
        }
    } catch (...) {
        if (clone != nullptr)
            clone->recycle();
        source->recycle();
        throw;
    }
    source->recycle();
}

void PriorityFilter::groupedDiscrete(SymbolicState* source)
{
    try {
        // The emitted prefix ends at the first entry that the top entry takes priority over.
        sortByPriority();
        const Pending& top = pending.front();
        for (std::size_t t = 0; t < pending.size(); ++t) {
            if (t > 0 && takesPriority(top, pending[t]))
                break;
            emit(source->clone(), pending[t].transition, nullptr);
        }
    } catch (...) {
        source->recycle();
        throw;
    }
    source->recycle();
}

void PriorityFilter::groupedWithClocks(SymbolicState* source)
{
    try {
        sortByPriority();
        ExpressionRef blocking;
        std::size_t group = 0;
        for (;;) {
            // A group runs from its first transition to the first one that this first
            // transition takes priority over.
            ExpressionRef allDisabled;
            std::size_t t = group;
            for (; t < pending.size() && (t == group || !takesPriority(pending[group], pending[t])); ++t) {
                emit(source->clone(), pending[t].transition, blocking.get());
                allDisabled = makeClockConjunction(allDisabled, disabled(pending[t]));
            }
            // Every transition has been emitted, so no lower group is left.
            if (t == pending.size())
                break;
            // Each later group carries the disabled conditions of all earlier groups.
            blocking = makeClockConjunction(blocking, allDisabled);
            // Lower groups are taken only where no transition of this group is enabled.
            if (allDisabled->evaluate(source) == 0)
                break;
            group = t;
        }
    } catch (...) {
        source->recycle();
        throw;
    }
    source->recycle();
}

// The configuration is not used.
pipeline::Connectable* createPriorityFilter(FilterConfiguration&) { return new PriorityFilter; }
