/*
 * Holds one automaton's locations, indexed by local index, and its edges, and derives per-location
 * data from them. computeLocalBounds runs indexEdges first, because the later steps read the
 * outgoing and incoming lists it fills. indexEdges also records channel and urgency data on each
 * edge's source location. computeBounds marks loop entries, seeds each location's clock bounds and
 * pushes them backwards from target to source until a pass changes nothing; computeLiveVariables
 * does the same for live variables. The channel bit sets are separate and grow on demand.
 */
#include "runtime/Process.h"

#include <cstdlib>

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/Location.h"
#include "runtime/System.h"

Process::Process(uint32_t locationCount, std::string name)
    : locations(locationCount, nullptr), outgoing(locationCount), incoming(locationCount), name(std::move(name))
{
}

Process::~Process() = default;

void Process::accept(ModelVisitor& visitor)
{
    for (Location* location : locations)
        if (location != nullptr)
            location->accept(visitor);
    for (const EdgeRef& edge : edges)
        edge->accept(visitor);
    visitor.visitProcess(*this);
}

void Process::addChannel(std::vector<uint32_t>& set, int32_t channel)
{
    if (channel < 0)
        throw Bug("A channel number is never negative");
    // Room for the whole channel table plus one bit, or for this channel if it lies beyond that:
    // with 40 channels that is 2 words, and channel 70 raises it to 3. The set never shrinks.
    const std::size_t words = std::max((ChannelTable::channels.size() + 32) / 32, std::size_t(channel) / 32 + 1);
    if (set.size() < words)
        set.resize(words, 0);
    set[std::size_t(channel) / 32] |= uint32_t(1) << (channel % 32);
}

bool Process::hasChannel(const std::vector<uint32_t>& set, int32_t channel)
{
    // A negative channel or one past the stored words reads as absent, so an empty set holds no
    // channel.
    return channel >= 0 && std::size_t(channel) / 32 < set.size() &&
           (set[std::size_t(channel) / 32] >> (channel % 32) & 1) != 0;
}

namespace {

std::size_t positionOf(const Process& process, const Location* location)
{
    // Only the range of localIndex is checked; the same index is the slot in outgoing, incoming
    // and the marks.
    if (location == nullptr || location->localIndex < 0 ||
        std::size_t(location->localIndex) >= process.locations.size())
        throw Bug("An edge joins a location that is not its process's");
    return std::size_t(location->localIndex);
}

} // namespace

void Process::computeLocalBounds(System& system, bool followClockCopies, bool indexOnly)
{
    indexEdges();
    if (indexOnly)
        return;
    computeBounds(system, followClockCopies);
    computeLiveVariables(system);
}

void Process::indexEdges()
{
    for (Location* location : locations)
        if (location != nullptr)
            location->resizeChannelSets();
    for (const EdgeRef& edge : edges) {
        edge->setProcess(this);
        // Each call appends to these lists and never clears them.
        outgoing[positionOf(*this, edge->source)].push_back(edge);
        incoming[positionOf(*this, edge->target)].push_back(edge);
        Location& source = *edge->source;
        bool urgent = false;
        bool broadcast = false;
        // Entries are signed channel numbers counted from 1: -3 sets bit 2 of the source's first
        // set, and 3 sets bit 2 of its second set.
        for (int32_t k : edge->channels) {
            const int32_t c = std::abs(k);
            if (c == 0 || std::size_t(c) > ChannelTable::channels.size())
                throw Bug("An edge synchronises on a channel that is not in the channel table");
            const ChannelRecord& channel = ChannelTable::channel(c);
            urgent |= channel.urgent != 0;
            broadcast |= channel.broadcast != 0;
            // Broadcast channels add no bit, but they still count towards the edge's urgent and
            // broadcast flags.
            if (channel.broadcast != 0)
                continue;
            const auto bit = static_cast<uint32_t>(c - 1);
            if (k < 0)
                source.channels.setFirst(bit);
            else
                source.channels.setSecond(bit);
            if (channel.urgent != 0) {
                if (k < 0)
                    source.urgentChannels.setFirst(bit);
                else
                    source.urgentChannels.setSecond(bit);
            }
        }
        // A broadcast edge is listed only when it is urgent and its first channel entry is
        // positive; any other urgent edge goes in the sync list.
        if (broadcast) {
            // A broadcast send needs no partner; an edge that also receives does.
            if (urgent && *edge->channels.begin() > 0)
                source.urgentBroadcastEdges.push_back(edge.get());
        } else if (urgent) {
            source.urgentSyncEdges.push_back(edge.get());
        }
    }
}

void Process::markLoopEntries(int32_t start, int32_t* marks)
{
    // An explicit stack: a generated template may chain more locations than the call
    // stack has frames. Visits and marks are those of the plain recursion.
    struct Frame {
        std::size_t location;
        std::size_t nextEdge;
    };
    std::vector<Frame> stack;
    // Marks are 0 for unvisited, 1 for on the current path and 2 for finished. On l0 -> l1 -> l0
    // the second edge finds l0 at 1 and makes it a loop entry; an edge into a finished location
    // marks nothing.
    marks[start] = 1;
    stack.push_back(Frame{std::size_t(start), 0});
    while (!stack.empty()) {
        const std::size_t current = stack.back().location;
        const std::vector<EdgeRef>& out = outgoing[current];
        if (stack.back().nextEdge == out.size()) {
            marks[current] = 2;
            stack.pop_back();
            continue;
        }
        // The edge index advances before a push, so this frame resumes at its next edge once the
        // child is done.
        Location* target = out[stack.back().nextEdge++]->target;
        const std::size_t t = positionOf(*this, target);
        if (marks[t] == 0) {
            marks[t] = 1;
            stack.push_back(Frame{t, 0});
        } else if (marks[t] == 1) {
            target->loopEntry = true;
        }
    }
}

void Process::computeBounds(System& system, bool followClockCopies)
{
    const std::size_t count = locations.size();
    std::vector<int32_t> marks(count, 0);
    // Without an initial location no loop entry is marked, and locations not reachable from it
    // keep mark 0.
    if (initialLocation != nullptr)
        markLoopEntries(static_cast<int32_t>(positionOf(*this, initialLocation)), marks.data());

    for (std::size_t i = 0; i < count; ++i) {
        Location* location = locations[i];
        if (location == nullptr)
            continue;
        // Each location first gets the bounds of itself and of its outgoing edges, collected by an
        // ExtrapolationInfo visitor.
        ExtrapolationInfo own;
        location->accept(own);
        for (const EdgeRef& edge : outgoing[i])
            edge->accept(own);
        location->localBounds.merge(own);
    }

    // Passes over the edges whose target changed in the previous pass or this one.
    std::vector<bool> pending(count, true);
    std::vector<bool> next(count, false);
    for (;;) {
        bool done = true;
        for (const EdgeRef& edge : edges) {
            const std::size_t t = positionOf(*this, edge->target);
            // An edge is reconsidered only when its target changed in the previous pass or earlier
            // in this one; at the start every target counts as changed.
            if (!pending[t] && !next[t])
                continue;
            Location& source = *edge->source;
            const ExtrapolationInfo& targetBounds = edge->target->localBounds;
            const std::set<uint32_t> resets = system.clockIndicesOf(edge->getUpdateDependencies());
            // Bounds on clocks that the update depends on do not flow back from the target.
            bool changed = source.localBounds.mergeExcept(targetBounds, resets);
            if (followClockCopies) {
                const std::set<uint32_t> sources = system.clockIndicesOf(edge->getGuardDependencies());
                // When clock copies are followed and the guard reads clocks, a second info is
                // built from the target bounds, the update clocks and the guard clocks, and it is
                // merged too.
                if (!sources.empty()) {
                    const ExtrapolationInfo transferred(targetBounds, resets, sources);
                    changed |= source.localBounds.merge(transferred);
                }
            }
            if (changed) {
                done = false;
                next[positionOf(*this, edge->source)] = true;
            }
        }
        if (done)
            break;
        pending.swap(next);
        next.assign(count, false);
    }
}

void Process::computeLiveVariables(System& system)
{
    const std::size_t count = locations.size();
    // The buffer holds one bit per system variable, rounded up, so 33 variables take 2 words. It
    // is scratch handed to every Location call below.
    std::vector<uint32_t> buffer((system.variables.size() + 31) / 32, 0);

    for (std::size_t i = 0; i < count; ++i) {
        Location* location = locations[i];
        if (location == nullptr)
            continue;
        // Each location is seeded with its own live variables plus the guard dependencies of its
        // outgoing edges.
        location->getLiveVariables(buffer.data(), buffer.size());
        for (const EdgeRef& edge : outgoing[i])
            location->addLiveVariables(edge->getGuardDependencies(), buffer.data(), buffer.size());
    }

    std::vector<bool> pending(count, true);
    std::vector<bool> next(count, false);
    for (;;) {
        bool done = true;
        for (const EdgeRef& edge : edges) {
            const std::size_t t = positionOf(*this, edge->target);
            if (!pending[t] && !next[t])
                continue;
            Location& source = *edge->source;
            source.getLiveVariables(buffer.data(), buffer.size());
            // The source gains what is live at the target, apart from the update's dependencies. A
            // true result means the source changed, and that schedules the edges into it for the
            // next pass.
            if (source.addLiveDifference(edge->target->liveVariables, edge->getUpdateDependencies(), buffer.data(),
                                         buffer.size())) {
                done = false;
                next[positionOf(*this, edge->source)] = true;
            }
        }
        if (done)
            break;
        pending.swap(next);
        next.assign(count, false);
    }
}

void Process::checkHybridClocks(System& system)
{
    for (Location* location : locations)
        if (location != nullptr)
            location->computeActiveClocks(system);
    for (const EdgeRef& edge : edges)
        edge->computeActiveClocks(system);
}
