/*
 * Composes an observer process into the document by rewriting the edges of the other timed
 * automata. compose runs the steps in a fixed order: a suffix for channel copies is chosen first,
 * because splitting and renaming both declare channels named with it, and the later guarding and
 * recording steps recognise those copies by that suffix and skip them. Each edge that sends on a
 * chart channel is split through a new committed location. The observer's synchronisations are
 * moved onto the copy channels. Two shared boolean flags coordinate the halves of the split edges
 * and committed senders with the observer.
 */
#include "compiler/scenario/Composer.h"

#include "compiler/scenario/FunctionCopy.h"
#include "model/NodeKind.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace Mavo;

namespace {

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Prefers the location's symbol, then the branchpoint's, and yields a null identifier when the
// edge has neither.
identifier_t endPoint(const location_rec_t* location, const branchpoint_rec_t* branchpoint)
{
    if (location != nullptr) {
        return location->symbol;
    }
    return branchpoint != nullptr ? branchpoint->symbol : identifier_t();
}

bool isCommitted(const location_rec_t* location)
{
    return location != nullptr && location->symbol.type().isKind(TYPE_COMMITTED);
}

// True when the expression or any sub-expression names one of the symbols. Recursion stops at the
// smaller of subCount and the stored children, so a node reporting more children than it holds is
// not overrun.
bool mentionsAny(const expression_t& e, const symbol_set_t& symbols)
{
    if (e.isNull()) {
        return false;
    }
    if (!e.symbol().isNull() && symbols.count(e.symbol()) != 0) {
        return true;
    }
    const auto* node = e.nodePtr();
    const std::size_t count = std::min<std::size_t>(e.subCount(), node->subs.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (mentionsAny(node->subs[i], symbols)) {
            return true;
        }
    }
    return false;
}

} // namespace

Composer::~Composer() = default;

void Composer::compose()
{
    buildObserver();
    chooseSuffix();
    splitSendingEdges();
    renameObserverChannels();
    guardCommittedSenders();
    recordSenderReceiver();

    // The observer is added as a process only after every rewrite, so none of the loops over
    // processList above visits it as an ordinary process.
    const identifier_t observer = resolveOrThrow(document.observerName);
    instance_rec_t* record = instanceRecordOf(observer);
    if (record == nullptr) {
        throw std::runtime_error("Unresolved symbol");
    }
    document.appendProcess(*record);
    procPriority(document.observerName.c_str());
}

bool Composer::onChartChannel(const edge_rec_t& edge, const process_rec_t& process)
{
    if (edge.sync.isNull() || edge.sync.subCount() == 0 || edge.sync.nodePtr()->subs.empty()) {
        return false;
    }
    // The deep copy keeps substituteArguments from writing the process's arguments into the
    // template edge, which other instances of the template share.
    expression_t sync = edge.sync.deepCopy();
    substituteArguments(sync, process);
    return matchesChartChannel(sync[0]);
}

bool Composer::sendsOnChartChannel(const edge_rec_t& edge, const process_rec_t& process)
{
    return !edge.sync.isNull() && edge.sync.syncDirection() == 1 && onChartChannel(edge, process);
}

// Channel copies are told apart from originals only by the suffix, so this is reliable only once
// chooseSuffix has picked a suffix no global channel already ends with.
bool Composer::namesChannelCopy(const expression_t& sync) const
{
    const identifier_t channel = sync.designatedSymbolConst();
    return !channel.isNull() && endsWith(channel.name(), channelSuffix);
}

void Composer::chooseSuffix()
{
    int32_t count = 0;
    // Keeps the current suffix when it is free; otherwise tries "_o0", "_o1", … until no global
    // channel, or channel array, ends with it.
    while (suffixInUse()) {
        channelSuffix = "_o" + std::to_string(count);
        ++count;
    }
}

bool Composer::suffixInUse() const
{
    for (const variable_rec_t& variable : document.globals.variables) {
        if (variable.symbol.isNull()) {
            continue;
        }
        // A channel or an array of channels, under any prefixes.
        if (variable.symbol.type().bareElement().isKind(TYPE_CHANNEL) &&
            endsWith(variable.symbol.name(), channelSuffix)) {
            return true;
        }
    }
    return false;
}

void Composer::splitSendingEdges()
{
    // The flag starts true, so the first half of every split edge is enabled initially.
    declareBoolVariable(mayFireFlag, true);

    // Edges are gathered before any template is changed, because the second pass appends to and
    // erases from the same edge lists.
    std::vector<std::pair<process_rec_t*, std::vector<edge_rec_t>>> collected;
    for (process_rec_t& process : document.processList()) {
        template_rec_t* templ = process.templateRecord;
        if (templ == nullptr || !templ->isTimedAutomaton || templ->symbol.name() == templateName) {
            continue;
        }
        std::vector<edge_rec_t> sending;
        for (const edge_rec_t& edge : templ->edges) {
            if (!sendsOnChartChannel(edge, process)) {
                continue;
            }
            // The second half cannot know a value chosen by the first.
            symbol_set_t selects;
            const uint32_t count = edge.select.isNull() ? 0 : edge.select.symbolCount();
            for (uint32_t i = 0; i < count; ++i) {
                selects.insert(edge.select.symbolAt(i));
            }
            // A select value chosen on the first half does not exist on the second half, whose
            // sync is the same expression on the copy channel, so such edges are rejected rather
            // than split.
            if (!selects.empty() && mentionsAny(edge.sync, selects)) {
                throw std::runtime_error("$Select_on_scenario_channel_not_supported");
            }
            sending.push_back(edge);
        }
        collected.emplace_back(&process, std::move(sending));
    }

    for (auto& [process, edges] : collected) {
        template_rec_t& templ = *process->templateRecord;
        int32_t k = 0;
        for (const edge_rec_t& split : edges) {
            // Middle locations are named o_id0, o_id1, … per template; a taken name gets "o_"
            // prepended until it is free, e.g. o_id0 → o_o_id0.
            std::string name = "o_id" + std::to_string(k);
            identifier_t taken;
            while (templ.declarations.scope.lookup(name, taken)) {
                name = "o_" + name;
            }
            // The middle location takes the target's invariant, or none when the edge ends at a
            // branchpoint.
            const expression_t invariant =
                split.targetLocation != nullptr ? split.targetLocation->invariant : expression_t();
            templ.declareLocation(name, invariant, expression_t());
            identifier_t middle;
            if (!templ.declarations.scope.lookup(name, middle)) {
                throw std::runtime_error("Unresolved symbol");
            }
            // Committed, so the second half must be taken before any uncommitted step can happen
            // elsewhere.
            middle.retype(type_t::makePrefixed(middle.type(), TYPE_COMMITTED));
            ++k;

            const identifier_t source = endPoint(split.sourceLocation, split.sourceBranchpoint);
            const identifier_t target = endPoint(split.targetLocation, split.targetBranchpoint);

            // The select variables go to the first half, which keeps the rendezvous.
            edge_rec_t& first = templ.appendEdge(source, middle, false, "SKIP");
            first.select = topScope().makeChild();
            symbol_map_t selects;
            const uint32_t count = split.select.isNull() ? 0 : split.select.symbolCount();
            for (uint32_t i = 0; i < count; ++i) {
                const identifier_t old = split.select.symbolAt(i);
                selects[old] = first.select.declare(old.name(), old.type());
            }
            first.sync = replaceSymbols(split.sync, selects);
            // Taking the first half clears the flag, so no other first half can fire until some
            // second half sets it again. The guard tests the flag for exactly this.
            first.assignment = appendClear(replaceSymbols(split.assignment, selects), mayFireFlag);
            first.guard = conjoin(replaceSymbols(split.guard, selects), makeFlagTest(mayFireFlag, true));

            const identifier_t channel = split.sync.designatedSymbolConst();
            const identifier_t copy = declareChannelCopy(split.sync, channel.name() + channelSuffix);

            edge_rec_t& second = templ.appendEdge(middle, target, false, "SKIP");
            second.guard = makeConstant(1);
            second.assignment = makeBoolAssign(mayFireFlag, true);
            // The second half repeats the original sync on the copy channel, where the renamed
            // observer edges synchronise.
            second.sync = split.sync.replaceSymbol(channel, copy);
            second.select = topScope().makeChild();

            // The original edge is found by its number, since the appends above may have moved the
            // vector's elements.
            const auto old = std::find_if(templ.edges.begin(), templ.edges.end(),
                                          [&split](const edge_rec_t& e) { return e.number == split.number; });
            if (old != templ.edges.end()) {
                templ.edges.erase(old);
            }
        }
    }
}

void Composer::renameObserverChannels()
{
    if (observerInstance == nullptr || observerInstance->templateRecord == nullptr) {
        return;
    }
    for (edge_rec_t& edge : observerInstance->templateRecord->edges) {
        if (edge.sync.isNull()) {
            continue;
        }
        const identifier_t channel = edge.sync.designatedSymbolConst();
        if (channel.isNull()) {
            continue;
        }
        const identifier_t copy = declareChannelCopy(edge.sync, channel.name() + channelSuffix);
        edge.sync = edge.sync.replaceSymbol(channel, copy);
    }
}

void Composer::guardCommittedSenders()
{
    declareBoolVariable(committedFlag, false);
    // While the observer sits in a committed location the flag is true. Entering one sets it, and
    // leaving one for an uncommitted location clears it.
    if (observerInstance != nullptr && observerInstance->templateRecord != nullptr) {
        for (edge_rec_t& edge : observerInstance->templateRecord->edges) {
            if (isCommitted(edge.targetLocation)) {
                edge.assignment = appendBoolAssign(edge.assignment, committedFlag, true);
            } else if (isCommitted(edge.sourceLocation)) {
                edge.assignment = appendClear(edge.assignment, committedFlag);
            }
        }
    }
    for (process_rec_t& process : document.processList()) {
        if (process.templateRecord == nullptr) {
            continue;
        }
        for (edge_rec_t& edge : process.templateRecord->edges) {
            // Only sends from committed locations on original chart channels are guarded. These
            // edges are kept from firing while the observer is committed. Halves that send on
            // copies are skipped.
            if (edge.sync.isNull() || namesChannelCopy(edge.sync) || !isCommitted(edge.sourceLocation) ||
                edge.sync.syncDirection() != 1) {
                continue;
            }
            if (onChartChannel(edge, process)) {
                edge.guard = conjoin(edge.guard, makeFlagTest(committedFlag, false));
            }
        }
    }
}

void Composer::recordSenderReceiver()
{
    for (process_rec_t& process : document.processList()) {
        if (process.templateRecord == nullptr) {
            continue;
        }
        for (edge_rec_t& edge : process.templateRecord->edges) {
            // The first halves of split edges still use the original channel and so record their
            // process here. Second halves, on copies, do not.
            if (edge.sync.isNull() || !onChartChannel(edge, process) || namesChannelCopy(edge.sync)) {
                continue;
            }
            const int32_t number = processNumber(process.symbol.name());
            // Direction 1 stores the process number in the sender variable, any other direction in
            // the receiver variable.
            edge.assignment = edge.sync.syncDirection() == 1
                                  ? appendAssign(edge.assignment, senderVariable, number)
                                  : appendAssign(edge.assignment, receiverVariable, number);
        }
    }
}
