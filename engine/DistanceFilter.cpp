/*
 * Estimates, for each edge of the analysed processes, how far it is from making the query true,
 * and writes that estimate into each successor's "#dist" variable. connect reads the weights and
 * costs from the environment and builds a DistanceContext. Its computeDistances must run its steps
 * in order: collectDependencies indexes edges and clears location marks, computeReachability marks
 * reachable locations while ignoring guards, and propagate walks backwards from the edges that
 * reach or write what the query reads. The distanceMark and distance fields of each Location hold
 * the analysis results, and put later reads the target distances from them. writeDistanceMap
 * renders the same dependencies as a Graphviz graph.
 */
#include "engine/DistanceFilter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <ostream>

#include "engine/DeadlockExpr.h"
#include "engine/FilterConfiguration.h"
#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/Variable.h"
#include "storage/ConfigurationKeys.h"

// The sum is taken in 64 bits, so it cannot wrap before the test. For example, 2147483640 + 10
// exceeds the cap and gives DISTANCE_SATURATED, and 5 + (-1) falls below 5 and gives it too. Even
// y = 0 turns DISTANCE_UNREACHABLE into DISTANCE_SATURATED, because the sum exceeds the cap.
int32_t saturatedSum(int64_t x, int64_t y)
{
    const int64_t sum = x + y;
    if (sum < x || sum > DISTANCE_SATURATED)
        return DISTANCE_SATURATED;
    return static_cast<int32_t>(sum);
}

// strtoll is given no end pointer, so "12abc" reads as 12 and "abc" as 0. Negative values are
// accepted.
int32_t readDistanceSetting(const char* name, int32_t fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr)
        return fallback;
    // Cleared first so that an ERANGE left by an earlier call cannot end the process.
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        std::cerr << "Error reading \"" << name << "\" variable\n";
        std::exit(1);
    }
    return static_cast<int32_t>(value);
}

// ---- The analysis

DistanceContext::DistanceContext(System* system, const Weights& weights)
    : system(system), weights(weights), processCount(system->staticProcessCount())
{
}

// Returns edgeDistances.size() for an edge never indexed, so callers test i < size() before
// indexing either vector.
std::size_t DistanceContext::indexOf(const Edge* edge) const
{
    const auto found = edgeIndex.find(edge);
    return found != edgeIndex.end() ? found->second : edgeDistances.size();
}

int32_t DistanceContext::edgeDistance(const Edge* edge) const
{
    const std::size_t i = indexOf(edge);
    return i < edgeDistances.size() ? edgeDistances[i] : DISTANCE_UNREACHABLE;
}

// False for every edge until computeReachability has filled enabled.
bool DistanceContext::isEnabled(const Edge* edge) const
{
    const std::size_t i = indexOf(edge);
    return i < enabled.size() && enabled[i];
}

// Clock variables count only when the clock weight is on; otherwise reading or writing a clock
// creates no dependency between edges.
Variable* DistanceContext::relevantVariable(uint32_t globalIndex) const
{
    Variable* variable = system->variableAt(globalIndex);
    if (variable == nullptr)
        return nullptr;
    if (!weights.clocks && dynamic_cast<ClockVariable*>(variable) != nullptr)
        return nullptr;
    return variable;
}

void DistanceContext::addDependencies(Edge* edge, const ExpressionRef& expression)
{
    if (!expression)
        return;
    // Edges arrive in index order, so a list already holding this edge ends with it.
    auto add = [edge](std::vector<Edge*>& list) {
        if (list.empty() || list.back() != edge)
            list.push_back(edge);
    };
    // Writes feed writers and reads feed readers, each keyed by variable.
    for (uint32_t g : expression->writes)
        if (Variable* variable = relevantVariable(g))
            add(writers[variable]);
    for (uint32_t g : expression->reads)
        if (Variable* variable = relevantVariable(g))
            add(readers[variable]);
}

// Must run before computeReachability: it gives each edge an index, in process order and then edge
// order, sizes both per-edge vectors, and clears every location's mark.
void DistanceContext::collectDependencies()
{
    for (uint64_t p = 0; p < processCount; ++p) {
        Process* process = system->processes[p];
        for (const EdgeRef& ref : process->edges) {
            Edge* edge = ref.get();
            // emplace leaves an edge that is already present at its first index, and size() then
            // does not grow.
            edgeIndex.emplace(edge, edgeIndex.size());
            addDependencies(edge, edge->integerGuard);
            // Clock guards add dependencies only when clocks are analysed; integer guards, syncs
            // and updates always do.
            if (weights.clocks)
                addDependencies(edge, edge->guard);
            addDependencies(edge, edge->sync);
            addDependencies(edge, edge->update);
            // A positive key sends on that channel, a negative key receives on channel -key, and 0
            // records nothing.
            for (int32_t key : edge->channels) {
                if (key > 0)
                    senders[key].push_back(edge);
                else if (key < 0)
                    receivers[-key].push_back(edge);
            }
        }
        for (Location* location : process->locations)
            location->distanceMark = false;
    }
    edgeDistances.assign(edgeIndex.size(), DISTANCE_UNREACHABLE);
    enabled.assign(edgeIndex.size(), false);
}

// True when another process has an edge on this channel whose source location has already been
// reached.
bool DistanceContext::hasFlaggedPartner(const Edge* edge, const std::map<int32_t, std::vector<Edge*>>& partners,
                                        int32_t channel) const
{
    const auto found = partners.find(channel);
    if (found == partners.end())
        return false;
    for (const Edge* partner : found->second)
        if (partner->process != edge->process && partner->source->distanceMark)
            return true;
    return false;
}

// Reachability is static: guards and variable values are not consulted, only whether the source is
// reached and, for synchronising edges, whether a partner could be there.
bool DistanceContext::staticallyEnabled(const Edge* edge) const
{
    if (!edge->source->distanceMark)
        return false;
    if (edge->channels.empty())
        return true;
    for (int32_t key : edge->channels) {
        // Any key of 0 makes the edge count as unsynchronised.
        if (key == 0)
            return true;
        if (key > 0) {
            // A broadcast sender needs no receiver. Keys beyond the channel table count as
            // non-broadcast.
            const bool broadcast = static_cast<std::size_t>(key) <= ChannelTable::channels.size() &&
                                   ChannelTable::channel(key).broadcast != 0;
            if (broadcast || hasFlaggedPartner(edge, receivers, key))
                return true;
        } else if (hasFlaggedPartner(edge, senders, -key)) {
            return true;
        }
    }
    return false;
}

// Runs a breadth-first pass from every initial location over the statically enabled edges. Edges
// that are not yet enabled are set aside, because a partner's location may only be reached later,
// and they are retried each time the queue drains.
void DistanceContext::computeReachability()
{
    std::vector<Location*> queue;
    for (uint64_t p = 0; p < processCount; ++p)
        if (Location* initial = system->processes[p]->initialLocation)
            queue.push_back(initial);
    std::vector<Edge*> setAside;
    std::size_t head = 0;
    for (;;) {
        while (head < queue.size()) {
            Location* location = queue[head++];
            // A location can be queued more than once, and only its first visit expands it.
            if (location->distanceMark)
                continue;
            location->distanceMark = true;
            Process* process = system->processes[static_cast<std::size_t>(location->processIndex)];
            for (const EdgeRef& ref : process->outgoing[static_cast<std::size_t>(location->localIndex)]) {
                if (staticallyEnabled(ref.get()))
                    queue.push_back(ref->target);
                else
                    setAside.push_back(ref.get());
            }
        }
        const std::size_t before = queue.size();
        // An edge that has become enabled leaves setAside, so its target is queued only once
        // through it.
        std::erase_if(setAside, [&](Edge* edge) {
            if (!staticallyEnabled(edge))
                return false;
            queue.push_back(edge->target);
            return true;
        });
        // Stops when a pass over setAside enables nothing new.
        if (queue.size() == before)
            break;
    }
    // Judged against the final marks, so edges whose source was never reached stay disabled.
    for (const auto& [edge, i] : edgeIndex)
        enabled[i] = staticallyEnabled(edge);
}

// Adds the process weight and the location and edge weights times this process's counts. For
// example, distance 4 with process 1, locations 2 and 3 locations gives 4 + 1 + 6 = 11.
int32_t DistanceContext::processTerms(int32_t distance, const Process* process) const
{
    const int64_t locations = static_cast<int64_t>(process->locations.size());
    const int64_t edges = static_cast<int64_t>(process->edges.size());
    int32_t result = saturatedSum(distance, weights.process);
    result = saturatedSum(result, static_cast<int64_t>(weights.locations) * locations);
    return saturatedSum(result, static_cast<int64_t>(weights.edges) * edges);
}

// Lists three kinds of predecessor. Edges of the same process entering this edge's source get
// distance plus the edge weight. Other processes' writers of variables this edge reads get
// processTerms applied twice. Channel partners get it once. With the default weights and distance
// 1, these are 4, 3 and 2.
void DistanceContext::pushCalls(Edge* edge, int32_t distance, std::vector<std::pair<Edge*, int32_t>>& calls) const
{
    Process* process = edge->process;
    Location* source = edge->source;
    const int32_t backwards = saturatedSum(distance, weights.edge);
    for (const EdgeRef& incoming : process->incoming[static_cast<std::size_t>(source->localIndex)])
        calls.emplace_back(incoming.get(), backwards);

    const int32_t crossing = processTerms(distance, process);
    const int32_t shared = crossing == DISTANCE_UNREACHABLE ? DISTANCE_UNREACHABLE : processTerms(crossing, process);
    // The target's invariant counts too, because entering the target requires it.
    const Expression* expressions[] = {edge->integerGuard.get(), edge->guard.get(), edge->sync.get(),
                                       edge->update.get(), edge->target->invariant.get()};
    for (const Expression* expression : expressions) {
        if (expression == nullptr)
            continue;
        for (uint32_t g : expression->reads) {
            Variable* variable = relevantVariable(g);
            const auto found = variable != nullptr ? writers.find(variable) : writers.end();
            if (found == writers.end())
                continue;
            for (Edge* writer : found->second)
                if (writer->process != process)
                    calls.emplace_back(writer, shared);
        }
    }
    addChannelCalls(edge, crossing, calls);
}

// A receiver looks to the senders on its channel, and a non-broadcast sender looks to the
// receivers. Broadcast senders and key 0 add nothing. Only partners in other processes are listed.
void DistanceContext::addChannelCalls(Edge* edge, int32_t distance,
                                      std::vector<std::pair<Edge*, int32_t>>& calls) const
{
    for (int32_t key : edge->channels) {
        const std::map<int32_t, std::vector<Edge*>>* partners = nullptr;
        if (key < 0) {
            partners = &senders;
        } else if (key > 0) {
            const bool broadcast = static_cast<std::size_t>(key) <= ChannelTable::channels.size() &&
                                   ChannelTable::channel(key).broadcast != 0;
            if (!broadcast)
                partners = &receivers;
        }
        if (partners == nullptr)
            continue;
        const auto found = partners->find(key < 0 ? -key : key);
        if (found == partners->end())
            continue;
        for (Edge* partner : found->second)
            if (partner->process != edge->process)
                calls.emplace_back(partner, distance);
    }
}

// visit lowers an edge's distance only when the new one is strictly smaller and the edge is
// statically enabled, so every edge expands a bounded number of times. Each improvement also
// overwrites the distance of the edge's source location.
void DistanceContext::propagate(Edge* start, int32_t distance)
{
    // Frames on the heap instead of recursion, so that long chains of edges cannot
    // exhaust the call stack. Each frame lists its calls in the order a recursive
    // walk would make them, and a call is judged only when its turn comes, so every
    // distance comes out as the recursive walk gives it.
    struct Frame {
        std::size_t begin;
        std::size_t end;
        std::size_t next;
    };
    // One shared vector holds every pending call. Each frame owns the slice [begin, end), and a
    // popped frame truncates the vector back to its begin.
    std::vector<std::pair<Edge*, int32_t>> calls;
    std::vector<Frame> frames;
    auto visit = [&](Edge* edge, int32_t a) {
        const std::size_t i = indexOf(edge);
        if (i >= edgeDistances.size() || a >= edgeDistances[i] || !enabled[i])
            return;
        edgeDistances[i] = a;
        edge->source->distance = a;
        const std::size_t begin = calls.size();
        pushCalls(edge, a, calls);
        frames.push_back({begin, calls.size(), begin});
    };
    visit(start, distance);
    while (!frames.empty()) {
        Frame& top = frames.back();
        if (top.next == top.end) {
            calls.resize(top.begin);
            frames.pop_back();
            continue;
        }
        // The call is copied out before visit runs, because visit may append to calls and move its
        // storage. The reference to the top frame is not used after the push.
        const auto [edge, a] = calls[top.next++];
        visit(edge, a);
    }
}

// Sets every location's distance to unreachable only after reachability, which uses the marks and
// not the distances. Every edge that enters a location the query tests, or that writes a variable
// the query reads, then starts at distance 1.
bool DistanceContext::computeDistances(Expression* query)
{
    collectDependencies();
    computeReachability();
    for (uint64_t p = 0; p < processCount; ++p)
        for (Location* location : system->processes[p]->locations)
            location->distance = DISTANCE_UNREACHABLE;

    bool found = false;
    for (uint32_t g : query->reads) {
        Variable* variable = system->variableAt(g);
        if (auto* atLocation = dynamic_cast<LocationVariable*>(variable)) {
            // The query counts as aimed as soon as it tests a location, even when the lookup below
            // then fails.
            found = true;
            Process* process = system->processAt(atLocation->process);
            // Skips location variables that name no analysed process or no location.
            if (process == nullptr || atLocation->location == nullptr || atLocation->process >= processCount)
                continue;
            const auto incoming = process->incoming[static_cast<std::size_t>(atLocation->location->localIndex)];
            for (const EdgeRef& edge : incoming)
                propagate(edge.get(), 1);
            continue;
        }
        variable = relevantVariable(g);
        const auto written = variable != nullptr ? writers.find(variable) : writers.end();
        if (written == writers.end() || written->second.empty())
            continue;
        found = true;
        const std::vector<Edge*> edges = written->second;
        for (Edge* edge : edges)
            propagate(edge, 1);
    }
    // When the query names nothing to aim at, the result is true unless the query contains
    // deadlock or its negation.
    if (found)
        return true;
    DeadlockScanner scanner;
    query->accept(scanner);
    return !scanner.found;
}

// A process is relevant when at least one of its edges has a finite distance. Only shared
// variables are drawn, and only for relevant processes.
void DistanceContext::writeDistanceMap(std::ostream& out) const
{
    struct ProcessLinks {
        std::set<uint32_t> reads, writes;
        std::set<int32_t> sends, receives;
    };
    std::vector<ProcessLinks> links(processCount);
    std::map<uint32_t, std::set<uint64_t>> writerProcesses, accessors;
    std::vector<bool> relevant(processCount, false);
    for (uint64_t p = 0; p < processCount; ++p) {
        const Process* process = system->processes[p];
        for (const EdgeRef& edge : process->edges) {
            if (edgeDistance(edge.get()) != DISTANCE_UNREACHABLE)
                relevant[p] = true;
            for (uint32_t g : edge->getGuardDependencies()) {
                links[p].reads.insert(g);
                accessors[g].insert(p);
            }
            for (uint32_t g : edge->getUpdateDependencies()) {
                links[p].writes.insert(g);
                accessors[g].insert(p);
                writerProcesses[g].insert(p);
            }
            for (int32_t key : edge->channels) {
                if (key > 0)
                    links[p].sends.insert(key);
                else if (key < 0 && senders.count(-key) != 0)
                    links[p].receives.insert(-key);
            }
        }
    }
    // Shared: written somewhere and touched by a second process.
    auto shared = [&](uint32_t g) {
        return system->variableAt(g) != nullptr && writerProcesses.count(g) != 0 && accessors[g].size() >= 2;
    };
    auto sharedOnly = [&](const std::set<uint32_t>& variables) {
        std::set<uint32_t> result;
        for (uint32_t g : variables)
            if (shared(g))
                result.insert(g);
        return result;
    };
    // Trims each process's reads and writes to shared variables only.
    for (ProcessLinks& link : links) {
        link.reads = sharedOnly(link.reads);
        link.writes = sharedOnly(link.writes);
    }

    out << "digraph distances {\n"
        << "  params[shape=box,label=\"Edge distance       = " << weights.edge
        << "\\nProcess distance   = " << weights.process << "\\nProcess L distance = " << weights.locations
        << "\\nProcess E distance = " << weights.edges << "\\nAnalysing clocks   : " << (weights.clocks ? 1 : 0);
    std::size_t irrelevantCount = 0;
    for (uint64_t p = 0; p < processCount; ++p) {
        if (relevant[p])
            continue;
        // The irrelevant process names go three to a line: a break comes before the 4th, the 7th,
        // and so on.
        if (irrelevantCount == 0)
            out << "\\nIrrelevant processes:\\n";
        else
            out << (irrelevantCount % 3 == 0 ? ",\\n" : ", ");
        out << system->processes[p]->name;
        ++irrelevantCount;
    }
    if (irrelevantCount != 0)
        out << ".";
    out << "\"];\n";

    out << "  subgraph cluste_procs {\n    node [shape=ellipse,style=filled];\n";
    std::set<uint32_t> variables;
    std::set<int32_t> channels;
    for (uint64_t p = 0; p < processCount; ++p) {
        if (!relevant[p])
            continue;
        const Process* process = system->processes[p];
        // smallest is finite for a relevant process. largest reaches DISTANCE_UNREACHABLE, printed
        // as "inf", when any edge of the process has no distance.
        int32_t smallest = DISTANCE_UNREACHABLE;
        int32_t largest = 0;
        for (const EdgeRef& edge : process->edges) {
            smallest = std::min(smallest, edgeDistance(edge.get()));
            largest = std::max(largest, edgeDistance(edge.get()));
        }
        out << "    proc" << p << "[label=\"" << process->name << "\\n(L=" << process->locations.size()
            << ",E=" << process->edges.size() << ")\\n[" << smallest << ":";
        if (largest == DISTANCE_UNREACHABLE)
            out << "inf";
        else
            out << largest;
        out << "]\"];\n";
        variables.insert(links[p].reads.begin(), links[p].reads.end());
        variables.insert(links[p].writes.begin(), links[p].writes.end());
        channels.insert(links[p].sends.begin(), links[p].sends.end());
        channels.insert(links[p].receives.begin(), links[p].receives.end());
    }
    out << "  }\n";

    out << "  subgraph cluste_vars {\n    node [shape=rectangle,color=blue];\n";
    for (uint32_t g : variables)
        out << "    var" << g << "[label=\"" << system->variableAt(g)->getName() << "\"];\n";
    out << "  }\n";

    out << "  subgraph cluste_chans {\n    node [shape=diamond,color=red];\n";
    for (int32_t c : channels) {
        // A channel outside the table gets an empty label.
        const bool known = static_cast<std::size_t>(c) <= ChannelTable::channels.size();
        out << "    chan" << c << "[label=\"" << (known ? ChannelTable::channel(c).name : std::string()) << "\"];\n";
    }
    out << "  }\n";

    for (uint64_t p = 0; p < processCount; ++p) {
        if (!relevant[p])
            continue;
        out << "  edge[style=bold,color=blue,weight=100];\n";
        for (uint32_t g : links[p].writes)
            out << "    proc" << p << " -> var" << g << ";\n";
        for (int32_t c : links[p].sends)
            out << "    proc" << p << " -> chan" << c << ";\n";
        out << "  edge [style=solid,color=darkgreen,weight=1];\n";
        for (uint32_t g : links[p].reads)
            out << "    var" << g << " -> proc" << p << ";\n";
        for (int32_t c : links[p].receives)
            out << "    chan" << c << " -> proc" << p << ";\n";
    }
    out << "}\n";
}

// ---- The filter

void DistanceFilter::setProperty(const char* key, void* value)
{
    // TARGET_ORDER only switches the filter on: its value is ignored, and no key switches it off.
    if (key == storage::VERIFIER_SYSTEM)
        system = static_cast<System*>(value);
    else if (key == storage::VERIFIER_TARGET_ORDER)
        enabled = true;
    else if (key == storage::VERIFIER_EXPRESSION)
        query = static_cast<Expression*>(value);
}

void DistanceFilter::connect()
{
    if (!enabled)
        return;
    // Drops the previous run's analysis, so a run that returns early below leaves the filter
    // inactive.
    active = false;
    context.reset();
    distVariable = nullptr;
    DistanceContext::Weights weights;
    // The defaults are 3, 1, 0 and 0. Clock analysis is on when its variable exists at all,
    // whatever its value.
    weights.edge = readDistanceSetting("KORVAN_DIST_EDGE", 3);
    weights.process = readDistanceSetting("KORVAN_DIST_PROC", 1);
    weights.locations = readDistanceSetting("KORVAN_DIST_PROCL", 0);
    weights.edges = readDistanceSetting("KORVAN_DIST_PROCE", 0);
    weights.clocks = std::getenv("KORVAN_DIST_CLOCKS") != nullptr;
    if (!system || !query)
        return;
    context = std::make_unique<DistanceContext>(system.get(), weights);
    const bool aimed = context->computeDistances(query.get());
    // Written after computeDistances, because relevance in the map depends on the computed edge
    // distances.
    if (const char* path = std::getenv("KORVAN_DIST_MAP")) {
        // The map is a debugging aid: a path that cannot be written is no error.
        std::ofstream file(path, std::ios::out | std::ios::trunc);
        if (file)
            context->writeDistanceMap(file);
    }
    distVariable = system->findVariable("#dist");
    cost = readDistanceSetting("KORVAN_DIST_COST", 0);
    crossCost = readDistanceSetting("KORVAN_DIST_XCOST", 1);
    // Without "#dist" there is nowhere to put the estimate: pass everything on.
    active = aimed && distVariable != nullptr;
}

// An inactive filter, or a null item, passes straight through to the sink.
bool DistanceFilter::put(storage::Successor* item)
{
    if (!active || item == nullptr)
        return sink->put(item);
    SymbolicState* state = item->state;
    // A successor with no edges is recycled and refused.
    if (item->transition == nullptr || item->transition[0] == nullptr) {
        state->recycle();
        return false;
    }
    int32_t smallestEdge = DISTANCE_UNREACHABLE;
    int32_t smallestTarget = DISTANCE_UNREACHABLE;
    for (Edge* const* edge = item->transition; *edge != nullptr; ++edge) {
        smallestEdge = std::min(smallestEdge, context->edgeDistance(*edge));
        // A target outside the analysed processes has no distance of its own.
        const int32_t target =
            context->isIndexed(*edge) ? (*edge)->target->distance : DISTANCE_UNREACHABLE;
        smallestTarget = std::min(smallestTarget, target);
    }
    // This is the value "#dist" holds in the successor's state before it is overwritten. A
    // successor is dropped when that value or every edge of its transition is unreachable.
    const int32_t current = distVariable->getValue(state);
    if (current == DISTANCE_UNREACHABLE || smallestEdge == DISTANCE_UNREACHABLE) {
        state->recycle();
        return false;
    }
    // Targets without a relevant edge of their own (a process that has done its part)
    // say nothing about the rest of the system: an infinite estimate here would drop
    // every later successor, goals included, so the edge just taken stands in.
    if (smallestTarget == DISTANCE_UNREACHABLE)
        smallestTarget = smallestEdge;
    int32_t value;
    if (cost == 0 && crossCost == 0) {
        value = smallestTarget;
    } else {
        // When "#dist" is still 0, the target estimate serves as the base. With the defaults (cost
        // 0, crossCost 1), current 0 and target 7 give 7 + 0 + 7 = 14, and current 10 gives 17.
        const int32_t base = current != 0 ? current : smallestTarget;
        value = saturatedSum(saturatedSum(base, cost), static_cast<int64_t>(crossCost) * smallestTarget);
    }
    distVariable->setValue(state, value);
    return sink->put(item);
}

// The registry is not used.
pipeline::Connectable* createDistanceFilter(FilterConfiguration&)
{
    return new DistanceFilter;
}
