/*
 * Enumerates the enabled transitions of a state for the successor stages. connect sizes, from the
 * system and the channel table, one edge array split into per-channel sender and receiver lists,
 * plus buffers for the transition being built. enumerate emits internal edges at once, sorts
 * synchronising edges into the lists, and then pairs or combines them per channel. put wraps the
 * enumeration and closes the batch with the empty transition, which hands the state over. The CSP
 * variant replaces both steps with multi-way synchronisation.
 */
#include "engine/TransitionFilter.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <sstream>
#include <vector>

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"

namespace {

constexpr char overflowMessage[] = "$Combinatorial_explosion_caused_overflow";

// The synchronisation value of an edge on the state: 0 without synchronisation.
int32_t syncOf(Edge* edge, SymbolicState* state)
{
    return edge->sync ? edge->sync->evaluate(state) : 0;
}

// Per channel, the largest number of edges leaving one location of the process that
// may take synchronisation value +c (sending) or -c (receiving).
struct ProcessCounts {
    std::vector<uint64_t> sending;
    std::vector<uint64_t> receiving;
    uint64_t largestReceiving = 0;
};

// A process is in one location at a time, so the per-location maximum bounds how many of its edges
// can be listed under one channel. With two edges sending on channel 3 in one location and one in
// another, sending[3] is 2.
ProcessCounts countChannels(Process& process, uint32_t channels)
{
    ProcessCounts counts;
    counts.sending.assign(channels + 1, 0);
    counts.receiving.assign(channels + 1, 0);
    std::vector<uint64_t> sendHere(channels + 1);
    std::vector<uint64_t> receiveHere(channels + 1);
    for (std::size_t l = 0; l < process.outgoing.size(); ++l) {
        std::fill(sendHere.begin(), sendHere.end(), 0);
        std::fill(receiveHere.begin(), receiveHere.end(), 0);
        for (const EdgeRef& edge : process.outgoing[l])
            for (int32_t value : edge->channels) {
                // Every declared value counts, not only the one the sync evaluates to; slot 0 of
                // each vector stays unused.
                const int64_t c = std::abs(int64_t(value));
                if (c == 0 || c > channels)
                    throw Bug("An edge synchronises on a channel that is not in the channel table");
                ++(value > 0 ? sendHere : receiveHere)[static_cast<std::size_t>(c)];
            }
        for (uint32_t c = 1; c <= channels; ++c) {
            counts.sending[c] = std::max(counts.sending[c], sendHere[c]);
            counts.receiving[c] = std::max(counts.receiving[c], receiveHere[c]);
            counts.largestReceiving = std::max(counts.largestReceiving, counts.receiving[c]);
        }
    }
    return counts;
}

template <typename T>
std::unique_ptr<T[]> allocate(uint64_t count)
{
    // Refuses a count whose byte size would overflow size_t; the array comes back
    // zero-initialised.
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
        throw std::bad_array_new_length();
    return std::unique_ptr<T[]>(new T[static_cast<std::size_t>(count)]());
}

} // namespace

void TransitionFilter::ChannelLists::reset(uint32_t channels)
{
    // Each list is emptied by setting its end back to its begin; begin[channels + 1] marks where
    // the last list ends and is never copied.
    std::copy(begin.get() + 1, begin.get() + channels + 1, end.get() + 1);
}

void TransitionFilter::ChannelLists::append(int32_t channel, Edge* edge)
{
    // The lists are sized from the channels each edge declares; a value outside them
    // would write into the next list.
    if (end[channel] == begin[channel + 1])
        throw Bug("An edge synchronises on a channel it does not declare");
    *end[channel]++ = edge;
}

TransitionFilter::TransitionFilter() = default;

TransitionFilter::~TransitionFilter() = default;

void TransitionFilter::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_SYSTEM)
        system = static_cast<System*>(value);
}

bool TransitionFilter::acceptsSync(int32_t) { return true; }

// Every buffer is dropped first, so a filter without a system stays unconnected and enumerate then
// throws Bug on the null buffer.
bool TransitionFilter::resetSizes()
{
    edgeStore.reset();
    senders = ChannelLists();
    receivers = ChannelLists();
    buffer.reset();
    table.reset();
    counters.reset();
    processCount = 0;
    channelCount = 0;
    receiverCapacity = 0;
    if (!system)
        return false;
    processCount = static_cast<uint32_t>(system->staticProcessCount());
    channelCount = static_cast<uint32_t>(ChannelTable::channels.size());
    return true;
}

Edge** TransitionFilter::layOut(ChannelLists& lists, const uint64_t* sizes, Edge** at)
{
    // Slot 0 is unused and slot channelCount + 1 bounds the last list, hence channelCount + 2
    // entries.
    lists.begin = allocate<Edge**>(uint64_t(channelCount) + 2);
    lists.end = allocate<Edge**>(uint64_t(channelCount) + 2);
    // Slices are consecutive: with sizes 3 and 1 for channels 1 and 2, channel 1 gets at[0..2] and
    // channel 2 gets at[3]. The end returned lets the receiver lists follow the sender lists.
    for (uint32_t c = 1; c <= channelCount; ++c) {
        lists.begin[c] = at;
        at += sizes[c];
    }
    lists.begin[channelCount + 1] = at;
    lists.reset(channelCount);
    return at;
}

void TransitionFilter::connect()
{
    if (!resetSizes())
        return;
    std::vector<uint64_t> sendTotal(channelCount + 1, 0);
    std::vector<uint64_t> receiveTotal(channelCount + 1, 0);
    for (Process* process : system->processes) {
        const ProcessCounts counts = countChannels(*process, channelCount);
        for (uint32_t c = 1; c <= channelCount; ++c) {
            sendTotal[c] += counts.sending[c];
            receiveTotal[c] += counts.receiving[c];
        }
        // A table row must hold the most receiving edges that any one process declares on one
        // channel in one location.
        receiverCapacity = std::max(receiverCapacity, counts.largestReceiving);
    }
    uint64_t total = 0;
    for (uint32_t c = 1; c <= channelCount; ++c)
        total += sendTotal[c] + receiveTotal[c];
    edgeStore = allocate<Edge*>(total);
    Edge** at = layOut(senders, sendTotal.data(), edgeStore.get());
    layOut(receivers, receiveTotal.data(), at);
    // One edge per process plus the terminator, but at least three, so that a binary pair fits
    // even with fewer than two processes.
    buffer = allocate<Edge*>(std::max<uint64_t>(uint64_t(processCount) + 1, 3));

    bool broadcast = false;
    for (const ChannelRecord& channel : ChannelTable::channels)
        broadcast |= channel.broadcast != 0;
    // Two arrays of processCount each: per-process edge counts, then the list of processes taking
    // part.
    counters = allocate<uint32_t>(2 * uint64_t(processCount));
    // The receiver table has one row of receiverCapacity edges per process and is needed only when
    // some channel is broadcast and some edge declares receiving.
    if (broadcast && receiverCapacity > 0) {
        if (receiverCapacity > std::numeric_limits<uint64_t>::max() / std::max<uint64_t>(processCount, 1))
            throw std::bad_array_new_length();
        table = allocate<Edge*>(uint64_t(processCount) * receiverCapacity);
    }
}

Process* TransitionFilter::processAt(uint32_t slot) const { return system->processes[slot]; }

void TransitionFilter::emit(SymbolicState* state)
{
    storage::Successor item{state, buffer.get(), nullptr};
    sink->put(&item);
}

void TransitionFilter::emitAlone(SymbolicState* state, Edge* edge)
{
    buffer[0] = edge;
    buffer[1] = nullptr;
    emit(state);
}

void TransitionFilter::overflow(SymbolicState* state, int32_t channel)
{
    std::ostringstream text;
    state->writeDebug(text, nullptr);
    throw SuccessorException(text.str(), ChannelTable::channel(channel).name, overflowMessage);
}

uint32_t TransitionFilter::combinations(SymbolicState* state, int32_t channel, const uint32_t* counts,
                                        const uint32_t* which, uint32_t n)
{
    // Each factor is below 2^32 and the product is kept below 2^32, so 64 bits hold
    // every intermediate product.
    uint64_t product = 1;
    // An empty list of factors gives 1; counts 3 and 4 give 12.
    for (uint32_t i = 0; i < n; ++i) {
        product *= counts[which[i]];
        if (product > std::numeric_limits<uint32_t>::max())
            overflow(state, channel);
    }
    return static_cast<uint32_t>(product);
}

bool TransitionFilter::put(SymbolicState* state)
{
    try {
        // The enumeration never hands the state over, so on an exception the state is given back
        // here.
        enumerate(state);
    } catch (...) {
        state->recycle();
        throw;
    }
    // The closing item carries the empty transition and hands the state over; put answers the
    // sink's answer to it.
    buffer[0] = nullptr;
    storage::Successor closing{state, buffer.get(), nullptr};
    return sink->put(&closing);
}

void TransitionFilter::enumerate(SymbolicState* state)
{
    if (!buffer || !system)
        throw Bug("The transition filter enumerates before it is connected to a System");
    senders.reset(channelCount);
    receivers.reset(channelCount);
    // With a committed location present, only edges from a committed location may move alone, and
    // a synchronisation needs a committed participant.
    const bool committed = state->hasCommittedLocation();
    const auto channels = static_cast<int32_t>(channelCount);
    bool anySender = false;

    // Lists are sized for the static processes; symbolic states hold no dynamic
    // instances.
    for (uint32_t slot = 0; slot < processCount; ++slot) {
        Location* location = state->getLocation(slot);
        if (location == nullptr)
            continue;
        for (const EdgeRef& ref : processAt(slot)->outgoing[static_cast<std::size_t>(location->localIndex)]) {
            Edge* edge = ref.get();
            if (!edge->checkIntegerGuard(state))
                continue;
            const int32_t value = syncOf(edge, state);
            if (!acceptsSync(value))
                continue;
            // Internal edges go out at once, before any synchronisation is emitted.
            if (value == 0) {
                if (!committed || location->committed)
                    emitAlone(state, edge);
            } else if (value > channels || value < -channels) {
                throw Bug("An edge synchronises on a channel that is not in the channel table");
            } else if (value > 0) {
                senders.append(value, edge);
                anySender = true;
            } else {
                receivers.append(-value, edge);
            }
        }
    }
    // Receivers without a sender make no transition.
    if (!anySender)
        return;

    for (int32_t c = 1; c <= channels; ++c) {
        if (senders.empty(c))
            continue;
        // A broadcast sender goes out even with no receiver; a binary channel needs one.
        if (ChannelTable::channel(c).broadcast != 0)
            combineBroadcast(state, c, committed);
        else if (!receivers.empty(c))
            pairBinary(state, c, committed);
    }
}

void TransitionFilter::pairBinary(SymbolicState* state, int32_t channel, bool committed)
{
    for (Edge** s = senders.begin[channel]; s != senders.end[channel]; ++s)
        for (Edge** r = receivers.begin[channel]; r != receivers.end[channel]; ++r) {
            // A process cannot synchronise with itself. Under a committed location, at least one
            // edge of the pair must leave a committed location.
            if ((*r)->process == (*s)->process)
                continue;
            if (committed && !(*s)->source->committed && !(*r)->source->committed)
                continue;
            buffer[0] = *s;
            buffer[1] = *r;
            buffer[2] = nullptr;
            emit(state);
        }
}

void TransitionFilter::combineBroadcast(SymbolicState* state, int32_t channel, bool committed)
{
    uint32_t* count = counters.get();
    // The receiving processes of the sender at hand in increasing index, and their
    // counts in the same order.
    uint32_t* receiving = counters.get() + processCount;
    for (Edge** s = senders.begin[channel]; s != senders.end[channel]; ++s) {
        // Receiving edges are gathered into table rows by process, skipping the sender's own
        // process, so each row holds that process's choices for this sender.
        const int32_t sender = (*s)->process->index;
        std::fill(count, count + processCount, 0);
        for (Edge** r = receivers.begin[channel]; r != receivers.end[channel]; ++r) {
            const int32_t q = (*r)->process->index;
            if (q == sender)
                continue;
            const auto row = static_cast<uint32_t>(q);
            if (count[row] >= receiverCapacity)
                throw Bug("A location has more receiving edges than the model declares");
            table[row * receiverCapacity + count[row]++] = *r;
        }
        uint32_t n = 0;
        // A committed location takes part when it is the sender's source or the current location
        // of any receiving process.
        bool committedTakesPart = (*s)->source->committed;
        for (uint32_t q = 0; q < processCount; ++q)
            if (count[q] > 0) {
                receiving[n++] = q;
                committedTakesPart |= state->getLocation(q)->committed;
            }
        if (committed && !committedTakesPart)
            continue;

        // Every process with a receiving edge takes part with exactly one of them, so the number
        // of transitions is the product of the row counts; with no receivers the sender goes
        // alone, and the total is 1.
        const uint32_t total = combinations(state, channel, count, receiving, n);
        for (uint32_t j = 0; j < total; ++j) {
            buffer[0] = *s;
            uint32_t at = 1;
            uint32_t k = j;
            // The receiving process of lowest index varies fastest.
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t q = receiving[i];
                // j is decoded in mixed radix: with counts 2 and 3 for processes 1 and 4, j = 5
                // picks edge 1 of process 1, then k = 2 picks edge 2 of process 4.
                buffer[at++] = table[q * receiverCapacity + k % count[q]];
                k /= count[q];
            }
            buffer[at] = nullptr;
            emit(state);
        }
    }
    buffer[2] = nullptr;
}

void CSPTransitionFilter::connect()
{
    // Reset before resetSizes, so the multi-way data is dropped too when no system is set.
    multiWay.reset();
    starts.reset();
    if (!resetSizes())
        return;
    std::vector<uint64_t> sendTotal(channelCount + 1, 0);
    // Only sending edges are listed here; the receiver lists are laid out with zero sizes, so they
    // all begin at one point and stay empty.
    const std::vector<uint64_t> none(channelCount + 1, 0);
    for (Process* process : system->processes) {
        const ProcessCounts counts = countChannels(*process, channelCount);
        for (uint32_t c = 1; c <= channelCount; ++c)
            sendTotal[c] += counts.sending[c];
    }
    uint64_t total = 0;
    for (uint32_t c = 1; c <= channelCount; ++c)
        total += sendTotal[c];
    edgeStore = allocate<Edge*>(total);
    Edge** at = layOut(senders, sendTotal.data(), edgeStore.get());
    layOut(receivers, none.data(), at);
    buffer = allocate<Edge*>(std::max<uint64_t>(uint64_t(processCount) + 1, 3));
    counters = allocate<uint32_t>(2 * uint64_t(processCount));
    // Per process, the position of its first edge in the list of the channel being combined.
    starts = allocate<Edge**>(processCount);

    // Word by word: a bit seen in an earlier process and again in this one is a
    // channel that two distinct processes declare.
    const std::size_t words = (std::size_t(channelCount) + 1 + 31) / 32;
    // One bit for each channel from 0 to channelCount, so 40 channels need 41 bits, which is two
    // words; a process with fewer words adds only those.
    multiWay = allocate<uint32_t>(words);
    std::vector<uint32_t> seen(words, 0);
    for (Process* process : system->processes)
        for (std::size_t w = 0; w < words && w < process->cspChannels.size(); ++w) {
            multiWay[w] |= seen[w] & process->cspChannels[w];
            seen[w] |= process->cspChannels[w];
        }
}

void CSPTransitionFilter::enumerate(SymbolicState* state)
{
    if (!buffer || !system)
        throw Bug("The transition filter enumerates before it is connected to a System");
    senders.reset(channelCount);
    const bool committed = state->hasCommittedLocation();
    const auto channels = static_cast<int32_t>(channelCount);

    for (uint32_t slot = 0; slot < processCount; ++slot) {
        Location* location = state->getLocation(slot);
        if (location == nullptr)
            continue;
        for (const EdgeRef& ref : processAt(slot)->outgoing[static_cast<std::size_t>(location->localIndex)]) {
            Edge* edge = ref.get();
            if (!edge->checkIntegerGuard(state))
                continue;
            const int32_t value = syncOf(edge, state);
            // Only positive values on a channel for which isMultiWay holds are combined; every
            // other edge, synchronising or not, moves alone under the committed rule.
            if (value > 0 && value <= channels && isMultiWay(value))
                senders.append(value, edge);
            else if (!committed || location->committed)
                emitAlone(state, edge);
        }
    }
    for (int32_t c = 1; c <= channels; ++c)
        if (!senders.empty(c))
            combineMultiWay(state, c, committed);
}

void CSPTransitionFilter::combineMultiWay(SymbolicState* state, int32_t channel, bool committed)
{
    uint32_t* count = counters.get();
    uint32_t* taking = counters.get() + processCount;
    std::fill(count, count + processCount, 0);
    // The list holds the edges process by process in increasing index.
    for (Edge** e = senders.begin[channel]; e != senders.end[channel]; ++e) {
        const auto q = static_cast<uint32_t>((*e)->process->index);
        // The choice below takes q's edges as starts[q][0..count-1], relying on them lying
        // together in the list.
        if (count[q]++ == 0)
            starts[q] = e;
    }
    uint32_t n = 0;
    bool committedTakesPart = false;
    for (uint32_t q = 0; q < processCount; ++q) {
        if (count[q] == 0) {
            // A declaring process that cannot take part blocks the channel.
            if (Process::hasChannel(processAt(q)->cspChannels, channel))
                return;
            continue;
        }
        taking[n++] = q;
        committedTakesPart |= state->getLocation(q)->committed;
    }
    // Under a committed location, some process taking part must be in a committed location.
    if (committed && !committedTakesPart)
        return;

    const uint32_t total = combinations(state, channel, count, taking, n);
    for (uint32_t j = 0; j < total; ++j) {
        uint32_t k = j;
        // One edge from each process taking part, lowest index varying fastest, starting at
        // buffer[0] since there is no separate sender slot; two processes with 2 and 1 edges give
        // two transitions.
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t q = taking[i];
            buffer[i] = starts[q][k % count[q]];
            k /= count[q];
        }
        buffer[n] = nullptr;
        emit(state);
    }
}

// Factories for the registry; each call answers a new, unconnected filter.
pipeline::Connectable* createTransitionFilter(FilterConfiguration&) { return new TransitionFilter; }

pipeline::Connectable* createCSPTransitionFilter(FilterConfiguration&) { return new CSPTransitionFilter; }
