// The discrete questions a state answers from its processes' locations and edges, and
// its text.

#include "runtime/DiscreteState.h"

#include <ostream>

#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"

namespace {

// Candidates live in a stack buffer for ordinary process counts.
constexpr uint64_t inlineCandidates = 64;

// The first edge of the list whose synchronisation evaluates to channel and whose
// integer guard holds; the synchronisation is evaluated before the guard.
bool hasPartner(const std::vector<Edge*>& edges, int32_t channel, PublicState* state)
{
    for (Edge* edge : edges)
        if (edge->sync->evaluate(state) == channel && edge->checkIntegerGuard(state))
            return true;
    return false;
}

} // namespace

// Kept processes are all of them when mask is null. A broadcast edge alone settles the answer;
// otherwise a pair of candidate processes is needed, with an edge on a channel and a partner edge
// on its negation, both with true integer guards.
bool DiscreteState::hasUrgentSync(const uint8_t* mask)
{
    // Models with no urgent channel answer false without scanning any location.
    if (ChannelTable::urgentCount == 0)
        return false;
    // Up to 64 candidate indices fit on the stack; larger systems size the vector to staticCount,
    // since every process may become a candidate.
    uint32_t inlineBuffer[inlineCandidates];
    std::vector<uint32_t> heapBuffer;
    uint32_t* candidates = inlineBuffer;
    if (staticCount > inlineCandidates) {
        heapBuffer.resize(staticCount);
        candidates = heapBuffer.data();
    }
    uint64_t candidateCount = 0;
    for (uint64_t i = 0; i < staticCount; ++i) {
        if (mask != nullptr && mask[i] == 0)
            continue;
        const Location* location = locations[i];
        // An urgent broadcast needs no partner, so one true integer guard is enough.
        for (Edge* edge : location->urgentBroadcastEdges)
            if (edge->checkIntegerGuard(this))
                return true;
        // Only processes whose location offers some urgent channel take part in pairing.
        if (location->urgentChannels.any())
            candidates[candidateCount++] = static_cast<uint32_t>(i);
    }
    // Each unordered pair is tried once, the lower candidate's edges against the higher one's.
    for (uint64_t a = 0; a < candidateCount; ++a) {
        const Location* first = locations[candidates[a]];
        for (uint64_t b = a + 1; b < candidateCount; ++b) {
            const Location* second = locations[candidates[b]];
            if (!first->urgentChannels.intersects(second->urgentChannels))
                continue;
            for (Edge* edge : first->urgentSyncEdges) {
                const int32_t channel = edge->sync->evaluate(this);
                // Sync value 4 pairs with a partner whose sync evaluates to -4, the receive sign
                // used in Edge::channels.
                if (edge->checkIntegerGuard(this) && hasPartner(second->urgentSyncEdges, -channel, this))
                    return true;
            }
        }
    }
    return false;
}

// The cheap urgent and committed flags are checked before the synchronisation search.
bool DiscreteState::canDelay(const uint8_t* mask)
{
    for (uint64_t i = 0; i < staticCount; ++i) {
        if (mask != nullptr && mask[i] == 0)
            continue;
        if (locations[i]->urgent || locations[i]->committed)
            return false;
    }
    return !hasUrgentSync(mask);
}

// A null or empty transition gives false, as does any taking part process sitting at a loop-entry
// location.
bool DiscreteState::noneAtLoopEntry(const Edge* const* edges) const
{
    if (edges == nullptr || edges[0] == nullptr)
        return false;
    for (; *edges != nullptr; ++edges)
        if (locations[static_cast<uint32_t>((*edges)->process->index)]->loopEntry)
            return false;
    return true;
}

// The counter lives on the Location object, so it accumulates over every state marked.
void DiscreteState::markLocationsEntered()
{
    for (uint64_t i = 0; i < staticCount; ++i)
        ++locations[i]->enteredCount;
}

// Without a System to format it, the stream comes back untouched, as in the two printers below.
std::ostream& DiscreteState::printMasked(std::ostream& out, const uint8_t* mask)
{
    if (system != nullptr)
        system->printState(*this, out, mask);
    return out;
}

std::ostream& DiscreteState::printLocations(std::ostream& out, const uint8_t* mask)
{
    if (system != nullptr)
        system->printLocations(*this, out, mask);
    return out;
}

void DiscreteState::printVariables(std::ostream& out)
{
    if (system != nullptr)
        system->printVariables(*this, out);
}
