/*
 * Fires one random step of a run. put collects the acting process's enabled edges and every other
 * process's enabled receiving edges from the current locations. It then draws an edge, resolving a
 * branch point by its weights, and builds a null-terminated transition in which each process
 * appears once. take moves the locations, runs the updates, records trace, coverage and step
 * count, and hands over to checkAndForward, which tests every location invariant before the state
 * goes downstream. The per-step vectors are sized by connect and reused, and ensureRoom grows them
 * only when a run has spawned more slots or channels.
 */
#include "smc/ConcreteTrans.h"

#include <algorithm>
#include <cstdint>

#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "smc/records/CompactConcreteTrace.h"
#include "storage/ConfigurationKeys.h"

void ConcreteTrans::connect() {
    System* sys = system;
    // Without a System the counts stay zero and put grows the vectors from each state's own slot
    // counts.
    processCount = sys != nullptr ? static_cast<uint32_t>(sys->staticProcessCount() + sys->dynamicProcessCount()) : 0;
    channelCount = static_cast<uint32_t>(ChannelTable::channels.size());
    receivers.resize(channelCount);
    for (std::vector<Edge*>& list : receivers)
        list.clear();
    // One entry more than the processes, for the null that ends a transition.
    transition.assign(processCount + 1, nullptr);
    marks.assign(processCount, 0);
}

void ConcreteTrans::setProperty(const char* key, void* value) {
    using namespace storage;
    if (key == VERIFIER_SYSTEM)
        system = static_cast<System*>(value);
    else if (key == VERIFIER_SMCSTRATEGY)
        strategy = static_cast<base::Object*>(value);
    else if (key == VERIFIER_FEEDBACK)
        feedback = static_cast<std::string*>(value);
    else if (key == VERIFIER_SMCCOVER)
        coverage = *static_cast<bool*>(value);
}

void ConcreteTrans::ensureRoom(uint64_t slots) {
    // Only when the slots or channels outgrew what connect saw: a step otherwise
    // allocates nothing.
    if (transition.size() < slots + 1)
        transition.resize(slots + 1, nullptr);
    if (marks.size() < slots)
        marks.resize(slots, 0);
    if (receivers.size() < ChannelTable::channels.size())
        receivers.resize(ChannelTable::channels.size());
}

// Forgets the delay stage's remembered entry for a process slot; indices outside the delay stage's
// vector are ignored.
void ConcreteTrans::clearBit(int32_t process) {
    if (delayBits != nullptr && process >= 0 && static_cast<std::size_t>(process) < delayBits->size())
        (*delayBits)[static_cast<std::size_t>(process)] = 0;
}

bool ConcreteTrans::put(ConcreteSuccessor* record) {
    // Emptied before the early return too, so no edge of an earlier step survives into this one.
    candidates.clear();
    codes.clear();
    branches.clear();
    for (std::vector<Edge*>& list : receivers)
        list.clear();
    if (record->process == -1)
        return true;

    ConcreteState* state = record->state;
    // The state's own System serves when none was configured, and slots is taken from the state
    // because dynamic processes may have been spawned since connect.
    System* sys = system != nullptr ? system : state->getSystem();
    const uint64_t slots = state->getStaticCount() + state->getDynamicCount();
    ensureRoom(slots);
    const int64_t acting = record->process;

    // The clock part of a guard is tested here too, on the clock values of this
    // moment: an edge whose clock guard fails now is neither a candidate nor a receiver.
    for (uint64_t slot = 0; slot < slots; ++slot) {
        const Location* location = state->getLocation(static_cast<uint32_t>(slot));
        const Process* process = location != nullptr ? sys->processAt(slot) : nullptr;
        if (process == nullptr || location->localIndex < 0 ||
            static_cast<std::size_t>(location->localIndex) >= process->outgoing.size())
            continue;
        for (const EdgeRef& ref : process->outgoing[static_cast<std::size_t>(location->localIndex)]) {
            Edge* edge = ref.get();
            if (!edge->checkIntegerGuard(state))
                continue;
            // The sync code carries direction and channel: 0 means no synchronisation, c > 0 sends
            // on channel c-1, and c < 0 receives on channel -c-1. For example, 3 and -3 both name
            // channel 2.
            const int32_t code = edge->sync ? edge->sync->evaluate(state) : 0;
            if (static_cast<int64_t>(slot) == acting) {
                // The acting process cannot start with a receiving edge.
                if (code < 0)
                    continue;
                // Every edge of a branch group is listed in branches, but only the group's first
                // edge becomes a candidate and stands for the whole branch point.
                if (edge->branchGroup != 0) {
                    const int32_t group = edge->branchGroup;
                    const bool seen = std::any_of(branches.begin(), branches.end(),
                                                  [group](const auto& entry) { return entry.first == group; });
                    branches.emplace_back(group, edge);
                    if (seen)
                        continue;
                }
                candidates.push_back(edge);
                codes.push_back(code);
            } else if (code < 0) {
                const std::size_t channel = static_cast<std::size_t>(-static_cast<int64_t>(code) - 1);
                if (channel < receivers.size())
                    receivers[channel].push_back(edge);
            }
        }
    }

    while (!candidates.empty()) {
        // A uniform index in 0..size-1; a draw that is discarded below shrinks the list, so the
        // loop ends.
        const uint32_t k = random.uniformIntUpTo(static_cast<uint32_t>(candidates.size() - 1));
        Edge* chosen = candidates[k];
        const int32_t code = codes[k];
        if (chosen->branchGroup != 0) {
            const int32_t group = chosen->branchGroup;
            weights.clear();
            // Summed in 64 bits: int32 weights cannot overflow it.
            int64_t sum = 0;
            for (const auto& [g, edge] : branches) {
                if (g != group)
                    continue;
                const int32_t weight = edge->probability ? edge->probability->evaluate(state) : 0;
                weights.push_back(weight);
                sum += weight;
            }
            if (sum <= 0) {
                // No weight to draw by: the branch point is not a candidate.
                candidates[k] = candidates.back();
                codes[k] = codes.back();
                candidates.pop_back();
                codes.pop_back();
                continue;
            }
            // r is uniform in 0..sum-1, and the first edge whose running weight reaches r+1 wins.
            // For example, with weights 3, 0 and 5 (sum 8) and r = 3, the running totals are 3, 3
            // and 8, so the third edge is chosen. A zero weight never wins.
            const uint32_t r = random.uniformIntUpTo(static_cast<uint32_t>(std::min<int64_t>(sum - 1, UINT32_MAX)));
            int64_t running = 0;
            std::size_t w = 0;
            for (const auto& [g, edge] : branches) {
                if (g != group)
                    continue;
                running += std::max(weights[w++], 0);
                if (running >= static_cast<int64_t>(r) + 1) {
                    chosen = edge;
                    break;
                }
            }
        }
        std::size_t length = 0;
        transition[length++] = chosen;
        if (code > 0) {
            // Marks record which processes already take part, so each receiver's process joins at
            // most once, at its first enabled receiving edge.
            std::fill(marks.begin(), marks.end(), 0);
            const int32_t sender = chosen->process->index;
            if (sender >= 0 && static_cast<std::size_t>(sender) < marks.size())
                marks[static_cast<std::size_t>(sender)] = 1;
            const std::size_t channel = static_cast<std::size_t>(code - 1);
            if (channel < receivers.size()) {
                for (Edge* edge : receivers[channel]) {
                    const int32_t index = edge->process->index;
                    if (index < 0 || static_cast<std::size_t>(index) >= marks.size())
                        continue;
                    if (marks[static_cast<std::size_t>(index)] == 0) {
                        marks[static_cast<std::size_t>(index)] = 1;
                        transition[length++] = edge;
                    } else if (index != sender) {
                        reportInputNondeterminism(*state, index);
                        return false;
                    }
                }
            }
        }
        // Every process is marked at most once, so the terminator fits in the slots+1 entries that
        // ensureRoom provides.
        transition[length] = nullptr;
        return take(state, transition.data());
    }

    // No edge could be taken: the acting process's delay entry is forgotten.
    if (acting >= 0 && static_cast<uint64_t>(acting) < state->getStaticCount())
        clearBit(static_cast<int32_t>(acting));
    // An urgent step that cannot act is a time lock; otherwise the state goes downstream
    // unchanged.
    if (record->urgent) {
        reportTimeLock(*state, -1);
        return false;
    }
    return sink != nullptr ? sink->put(state) : true;
}

bool ConcreteTrans::take(ConcreteState* state, Edge* const* edges) {
    // All locations move before any update runs, so the updates see the targets of every joined
    // edge.
    for (Edge* const* edge = edges; *edge != nullptr; ++edge) {
        const int32_t index = (*edge)->process->index;
        clearBit(index);
        state->setLocation(static_cast<uint32_t>(index), (*edge)->target);
    }
    (system != nullptr ? system : state->getSystem())->executeUpdates(state, edges);
    if (traceRecorder != nullptr)
        traceRecorder->addTransition(edges);
    if (coverage) {
        for (Edge* const* edge = edges; *edge != nullptr; ++edge) {
            ++(*edge)->visitCount;
            ++(*edge)->target->enteredCount;
        }
    }
    if (stepCounter != nullptr)
        ++*stepCounter;
    return checkAndForward(state, edges);
}

bool ConcreteTrans::checkAndForward(ConcreteState* state, Edge* const* edges) {
    // At most processCount slots are checked when connect found processes; otherwise every slot of
    // the state is checked.
    const uint64_t slots = std::min<uint64_t>(processCount != 0 ? processCount : UINT64_MAX,
                                              state->getStaticCount() + state->getDynamicCount());
    for (uint64_t slot = 0; slot < slots; ++slot) {
        const Location* location = state->getLocation(static_cast<uint32_t>(slot));
        if (location != nullptr && location->invariant && location->invariant->evaluate(state) == 0) {
            // Only the first slot whose invariant evaluates to 0 is reported, together with the
            // transition that led there.
            reportSanityViolation(*state, static_cast<int64_t>(slot), edges);
            return false;
        }
    }
    return sink != nullptr ? sink->put(state) : true;
}
