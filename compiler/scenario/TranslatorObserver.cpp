// The observer automaton of a chart: one location per cut of observed regions, the edges
// that extend a cut by one enabled region, and the edges that skip unwatched traffic,
// restart on a failed cold condition, reset the prechart and reach "Err".

#include "compiler/scenario/Translator.h"

#include "model/NodeKind.h"

#include <algorithm>
#include <stdexcept>

using namespace Mavo;

namespace {

// Every edge label built here gets this unpositioned range.
constexpr source_range_t defaultRange = source_range_t::unpositioned();
// This text is thrown as a runtime_error for each chart shape from which no observer can be built.
constexpr const char* invalidChart = "$Invalid_scenario_chart";

// A location counts as committed by the type of its symbol, which procStateCommit presumably sets.
bool isCommitted(const location_rec_t& location) { return location.symbol.type().isKind(TYPE_COMMITTED); }

bool containsRegion(const std::vector<lsc_region_t>& regions, int32_t number)
{
    return std::any_of(regions.begin(), regions.end(), [number](const lsc_region_t& r) { return r.number == number; });
}

} // namespace

void Translator::buildObserver()
{
    // Every check and build step below reads the regions that prepare fills.
    prepare();
    // Without regions no location would be "lmax"; with all of them in the prechart none
    // would be "lmin"; either way the observer's property would name a missing location.
    if (regions.empty() ||
        std::all_of(regions.begin(), regions.end(), [](const lsc_region_t& r) { return r.inPrechart(); })) {
        throw std::runtime_error(invalidChart);
    }
    // makeUniqueName may change templateName, so instantiate must use the changed name.
    makeUniqueName(templateName);
    beginTemplateFrom(chartTemplate(), templateName);
    // buildCuts must come first: it fills cutLocations and the location numbers that every later
    // pass reads.
    buildCuts();
    addSkipLoops();
    addColdExits();
    if (chartTemplate().hasPrechart) {
        addPrechartResets();
        if (chartTemplate().isInvariantMode()) {
            addInvariantLoops();
        }
    }
    // Err is added last so that its number follows all cut locations and addSkipLoops never visits
    // it.
    addErrorEdges();
    procEnd();

    std::string processName = "obsTA";
    makeUniqueName(processName);
    document.observerName = processName;
    // The observer is instantiated with the chart instance's own argument map and counts.
    const argument_map_t mapping = chartInstance.argumentMap;
    observerInstance = &instantiate(processName, templateName, static_cast<uint32_t>(chartInstance.argumentCount),
                                    mapping, chartInstance.unboundCount);
}

void Translator::buildCuts()
{
    // Zero stands for "not yet named", because location 0 is always the initial one.
    minLocation = 0;
    maxLocation = 0;
    const std::string initial = chartTemplate().hasPrechart ? "lpmin" : "lmin";
    procState(initial.c_str(), false, false);
    procStateInit(initial.c_str());

    lsc_cut_t cut;
    cut.number = 0;
    // The empty cut is the initial location, number 0.
    cutLocations[cut] = 0;
    exploreCut(cut);

    // A chart whose prechart is never completed before the main chart starts (a main
    // chart element above a prechart one on some line) has no "lmin".
    if (chartTemplate().hasPrechart && minLocation == 0) {
        throw std::runtime_error(invalidChart);
    }
    // The edge from lmax back to the initial location restarts observation after a complete run.
    // lmax is committed so that it is left at once.
    procEdgeBegin("lmax", initial.c_str(), false, "SKIP");
    procEdgeEnd("lmax", initial.c_str());
    procStateCommit("lmax");
}

void Translator::exploreCut(lsc_cut_t& cut)
{
    // A cut holding every region has no successors.
    if (cut.regions.size() == regions.size()) {
        return;
    }
    const std::vector<lsc_region_t> enabled = enabledRegions(cut);
    if (enabled.empty()) {
        // Regions remain but none is the earliest on all its lines: elements that
        // cross between instance lines.
        throw std::runtime_error(invalidChart);
    }
    int32_t sourceNumber = -1;
    bool found = false;
    // The source is looked up with sameRegions rather than by map key. A miss means the cut was
    // never registered.
    for (const auto& [known, number] : cutLocations) {
        if (known.sameRegions(cut)) {
            sourceNumber = number;
            found = true;
            break;
        }
    }
    if (!found || sourceNumber == -1) {
        throw std::runtime_error("Source not found");
    }
    const std::string source = locationName(sourceNumber);

    // The cut is extended in place by each enabled region in turn and restored after each one, so
    // one object serves the whole depth-first walk.
    for (const lsc_region_t& region : enabled) {
        cut.regions.push_back(region);
        int32_t target = -1;
        for (const auto& [known, number] : cutLocations) {
            if (known.sameRegions(cut)) {
                target = number;
                break;
            }
        }
        // A cut that is already known is reached from another interleaving. For example, {r2, r1}
        // is found as {r1, r2}, so only an edge is added.
        if (target != -1) {
            const std::string name = locationName(target);
            procEdgeBegin(source.c_str(), name.c_str(), false, "SKIP");
            labelRegionEdge(region);
            procEdgeEnd(source.c_str(), name.c_str());
        } else {
            commitIfInstant(region, sourceNumber, enabled);
            const bool full = cut.regions.size() == regions.size();
            bool completesPrechart = false;
            if (!full) {
                const std::vector<lsc_region_t> next = enabledRegions(cut);
                // A new cut completes the prechart when all of its regions are in the prechart and
                // the next region enabled after it is in the main chart.
                completesPrechart = !next.empty() && !next.front().inPrechart() && cut.allInPrechart();
            }
            const auto [name, number] = nameNewLocation(completesPrechart, full);
            procState(name.c_str(), false, false);
            // cut.number is the cut's index in cutLocations, kept apart from the location number.
            cut.number = static_cast<int32_t>(cutLocations.size());
            cutLocations[cut] = number;
            exploreCut(cut);
            // The edge into a new location comes after everything below it.
            procEdgeBegin(source.c_str(), name.c_str(), false, "SKIP");
            labelRegionEdge(region);
            procEdgeEnd(source.c_str(), name.c_str());
        }
        // Undoes the push above, so the next enabled region extends the same cut.
        cut.removeRegion(region.number);
    }
}

void Translator::addSkipLoops()
{
    // Self-loops are added only for system channels that the chart uses. Each loop lets the
    // observer ignore traffic on that channel that it does not watch.
    const sync_list_t syncs = collectSyncs();
    template_rec_t& observer = *currentTemplate;
    for (const expression_t& sync : syncs) {
        const expression_t& channel = sync[0];
        if (!matchesChartChannel(channel)) {
            continue;
        }
        const std::string text = channel.text();
        std::vector<lsc_message_rec_t> watched;
        for (const lsc_message_rec_t& message : chartTemplate().messages) {
            if (message.label.isNull() || message.label.subCount() == 0) {
                continue;
            }
            expression_t label = message.label.deepCopy();
            substituteArguments(label, chartInstance);
            // A chart message is watched when its substituted channel text equals this sync's, and
            // each sender/receiver pair is watched only once.
            if (label[0].text() == text && isNewPair(message, watched)) {
                watched.push_back(message);
            }
        }
        // Locations are only added by name; index them, as edges are appended meanwhile.
        const std::size_t count = observer.locations.size();
        for (std::size_t i = 0; i < count; ++i) {
            const location_rec_t& location = observer.locations[i];
            if (isCommitted(location)) {
                continue;
            }
            const std::string name = locationName(location.number);
            procEdgeBegin(name.c_str(), name.c_str(), false, "SKIP");
            if (currentEdge != nullptr) {
                currentEdge->sync = expression_t::makeSync(channel, 0, defaultRange);
                // For example, watched pairs (1, 2) and (3, 1) give the guard !(s == 1 && r == 2)
                // && !(s == 3 && r == 1). conjoin drops an initial null or 1 guard. With nothing
                // watched, the loop stays unguarded.
                if (!watched.empty()) {
                    for (const lsc_message_rec_t& message : watched) {
                        currentEdge->guard =
                            conjoin(currentEdge->guard, expression_t::makeUnary(NOT, senderReceiverGuard(message),
                                                                                defaultRange,
                                                                                type_t::makeBasic(TYPE_BOOL)));
                    }
                    currentEdge->assignment = resetSenderReceiver();
                }
            }
            procEdgeEnd(name.c_str(), name.c_str());
        }
    }
}

void Translator::addColdExits()
{
    // A failed cold condition does not violate the chart: it returns the observer to the initial
    // location, "lpmin" or "lmin".
    const std::string initial = locationName(0);
    for (const auto& [cut, number] : cutLocations) {
        const std::string source = locationName(number);
        // The full cut has no enabled regions, so lmax gets no such exits.
        for (const lsc_region_t& region : enabledRegions(cut)) {
            if (!region.hasCondition() || region.condition.hot) {
                continue;
            }
            // One exit edge is built per recorded alternative, for example two edges for a failed
            // x < 3 && y == 1.
            alternatives.clear();
            negateCondition(region.condition.label, true);
            const std::vector<expression_t> negations = alternatives;
            for (const expression_t& alternative : negations) {
                procEdgeBegin(source.c_str(), initial.c_str(), false, "SKIP");
                if (currentEdge != nullptr) {
                    expression_t guard = alternative;
                    if (region.hasMessage()) {
                        guard = conjoin(alternative, senderReceiverGuard(region.message));
                        currentEdge->assignment = resetSenderReceiver();
                    }
                    currentEdge->guard = rebindChartFunctions(guard);
                    if (region.hasMessage()) {
                        currentEdge->sync = region.message.label;
                    }
                }
                procEdgeEnd(source.c_str(), initial.c_str());
            }
        }
    }
}

void Translator::addPrechartResets()
{
    // Only nonempty cuts that pass allInPrechartWith for their first enabled region get resets.
    // The empty cut is "lpmin" itself.
    for (const auto& [cut, number] : cutLocations) {
        const std::vector<lsc_region_t> enabled = enabledRegions(cut);
        if (cut.regions.empty() || enabled.empty() || !cut.allInPrechartWith(enabled.front())) {
            continue;
        }
        const std::string source = locationName(number);
        // A chart message that occurs out of order during the prechart sends the observer back to
        // "lpmin" and resets sender and receiver.
        for (const lsc_message_rec_t& message : chartTemplate().messages) {
            const bool isEnabled = std::any_of(enabled.begin(), enabled.end(), [&message](const lsc_region_t& r) {
                return r.hasMessage() && r.message.number == message.number;
            });
            if (isEnabled) {
                continue;
            }
            procEdgeBegin(source.c_str(), "lpmin", false, "SKIP");
            if (currentEdge != nullptr) {
                currentEdge->guard = senderReceiverGuard(message);
                currentEdge->assignment = resetSenderReceiver();
                currentEdge->sync = message.label;
            }
            procEdgeEnd(source.c_str(), "lpmin");
        }
    }
}

void Translator::addInvariantLoops()
{
    // Gives "lpmin" one loop per message region, carrying that region's label and no guard, unless
    // hasEdge already finds such a loop with guard 1.
    for (const lsc_region_t& region : regions) {
        if (!region.hasMessage()) {
            continue;
        }
        const expression_t& label = region.message.label;
        if (hasEdge("lpmin", "lpmin", label)) {
            continue;
        }
        procEdgeBegin("lpmin", "lpmin", false, "SKIP");
        if (currentEdge != nullptr) {
            currentEdge->sync = label;
        }
        procEdgeEnd("lpmin", "lpmin");
        // The guarded loops removed are compared by the substituted label, the form in which
        // addSkipLoops built its syncs.
        expression_t sync = label.deepCopy();
        substituteArguments(sync, chartInstance);
        removeGuardedEdges("lpmin", "lpmin", sync);
    }
}

void Translator::addErrorEdges()
{
    // errorLocation must be set before the state is added, so that locationName answers "Err" for
    // this number.
    errorLocation = static_cast<int32_t>(currentTemplate->locations.size());
    procState("Err", false, false);
    procStateCommit("Err");
    for (const auto& [cut, number] : cutLocations) {
        // lmax and the cuts that pass allInPrechartWith for their first enabled region get no
        // error edges. Out-of-order messages there reset the prechart instead.
        if (number == maxLocation) {
            continue;
        }
        const std::vector<lsc_region_t> enabled = enabledRegions(cut);
        if (!enabled.empty() && cut.allInPrechartWith(enabled.front())) {
            continue;
        }
        const std::string source = locationName(number);
        // Any message region not enabled here is a violation: its edge to Err tests sender and
        // receiver but resets nothing.
        for (const lsc_region_t& region : regions) {
            if (!region.hasMessage() || containsRegion(enabled, region.number)) {
                continue;
            }
            procEdgeBegin(source.c_str(), "Err", false, "SKIP");
            labelMessageEdge(region.message, true, false);
            procEdgeEnd(source.c_str(), "Err");
        }
        // A failed hot condition leads to Err, with one edge per negated alternative. Cold
        // conditions are handled by addColdExits instead.
        for (const lsc_region_t& region : enabled) {
            if (!region.hasCondition() || !region.condition.hot) {
                continue;
            }
            alternatives.clear();
            negateCondition(region.condition.label, true);
            const std::vector<expression_t> negations = alternatives;
            for (const expression_t& alternative : negations) {
                procEdgeBegin(source.c_str(), "Err", false, "SKIP");
                if (currentEdge != nullptr) {
                    if (region.hasMessage()) {
                        currentEdge->guard = rebindChartFunctions(conjoin(alternative,
                                                                          senderReceiverGuard(region.message)));
                        currentEdge->sync = region.message.label;
                    } else {
                        currentEdge->guard = rebindChartFunctions(alternative);
                    }
                }
                procEdgeEnd(source.c_str(), "Err");
            }
        }
    }
}
