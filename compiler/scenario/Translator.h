#pragma once
// The data of one scenario-observer composition and the small operations it is built
// from: naming, the observer's global variables and channel copies, the mapping between
// chart instance lines, document processes and runtime processes, template copies, the
// reading of the chart's regions, and the expressions, locations and edges of the
// observer automaton. Everything is added to the document through the builder; the
// runtime system compiled before the composition is only read.
//
// Failures are std::runtime_error thrown out of the operation; nothing added to the
// document before the failure is taken back, so callers compose on a copy of the model.
// Functions are copied from their records, so a composition never starts the parser,
// whose state is process-wide.

#include "base/Object.h"
#include "frontend/SystemBuilder.h"
#include "model/Expression.h"
#include "model/Instance.h"
#include "model/ScenarioChart.h"
#include "model/Symbols.h"
#include "model/Template.h"
#include "model/TimedAutomataSystem.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Compiler;
class System;

// Cuts are told apart by their numbers.
struct CutNumberOrder {
    bool operator()(const Mavo::lsc_cut_t& a, const Mavo::lsc_cut_t& b) const { return a.number < b.number; }
};

// Synchronisations of the system, at most one per printed channel expression.
using sync_list_t = std::deque<Mavo::expression_t>;
// (value text, parameter name) pairs of a runtime process.
using parameter_bindings_t = std::vector<std::pair<std::string, std::string>>;
using argument_map_t = std::map<Mavo::identifier_t, Mavo::expression_t>;

class Translator : public Mavo::SystemBuilder {
public:
    Translator(Mavo::TimedAutomataSystem& document, Compiler& compiler, System* runtimeSystem,
               Mavo::instance_rec_t& chartInstance);
    ~Translator() override;

    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // ---- preparation, naming, declarations and processes ----

    void prepare();
    // Appends "_o" while the name resolves in the current scope chain.
    void makeUniqueName(std::string& name) const;
    // A global int[-32768,32767] without initialiser under the name made unique.
    void declareIntVariable(std::string& name);
    // A global bool with the initial value under the name made unique.
    void declareBoolVariable(std::string& name, bool initialValue);
    // The global plain channel (or array of plain channels over the same index range)
    // that copies the synchronisation's channel; an existing symbol of the name is taken.
    Mavo::identifier_t declareChannelCopy(const Mavo::expression_t& sync, const std::string& name);
    // Arguments are pushed in the order of the template's parameters.
    Mavo::instance_rec_t& instantiate(const std::string& processName, const std::string& templ,
                                      uint32_t argumentCount, const argument_map_t& mapping,
                                      uint64_t unboundCount);
    // Opens a timed-automaton template sharing the source's parameters and variables and
    // holding copies of its functions; the caller ends it with procEnd.
    void beginTemplateFrom(Mavo::template_rec_t& source, const std::string& name);
    // "<process>Template" (made unique): locations, edges, symbols and progress measures
    // of the source.
    Mavo::template_rec_t& copyTemplate(Mavo::template_rec_t& source, const std::string& processName);
    // Each value text read as a decimal integer, keyed by the parameter named: a
    // parameter of the given scope when it has one of that name, else the symbol the name
    // resolves to in the current scope chain.
    argument_map_t getMapping(const parameter_bindings_t& bindings, const Mavo::scope_t& parameters = {});
    void expandProcessSets();
    void checkInstanceLines();

    // ---- chart reading ----

    // Leaves naming a parameter of the instance become the constant value of its argument.
    void substituteArguments(Mavo::expression_t& e, const Mavo::instance_rec_t& instance);
    bool matchesChartChannel(const Mavo::expression_t& channel) const;
    sync_list_t collectSyncs();
    std::vector<Mavo::lsc_region_t> enabledRegions(const Mavo::lsc_cut_t& cut) const;
    // The callers clear `alternatives`; together its elements negate the condition.
    Mavo::expression_t negateCondition(const Mavo::expression_t& condition, bool record);
    bool isNewPair(const Mavo::lsc_message_rec_t& message, const std::vector<Mavo::lsc_message_rec_t>& list);

    // ---- observer locations and edges (on the builder's current template and edge) ----

    std::string locationName(int32_t number) const;
    std::pair<std::string, int32_t> nameNewLocation(bool completesPrechart, bool full);
    void commitIfInstant(const Mavo::lsc_region_t& region, int32_t sourceNumber,
                         const std::vector<Mavo::lsc_region_t>& enabled);
    void labelRegionEdge(const Mavo::lsc_region_t& region);
    void labelMessageEdge(const Mavo::lsc_message_rec_t& message, bool withGuard, bool withReset);
    bool hasEdge(const std::string& from, const std::string& to, const Mavo::expression_t& sync) const;
    void removeGuardedEdges(const std::string& from, const std::string& to, const Mavo::expression_t& sync);
    // The chart's functions in the expression replaced by their copies in the current
    // template; everything else the observer shares with the chart.
    Mavo::expression_t rebindChartFunctions(const Mavo::expression_t& e) const;

    // ---- the observer automaton (TranslatorObserver.cpp) ----

    // The observer template of the chart and its instance, held in observerInstance.
    // A chart the observer cannot follow is refused with "$Invalid_scenario_chart".
    void buildObserver();
    // Initial location, one location per cut reached, the cut edges and the restart edge.
    void buildCuts();
    // Depth-first from the cut, which is extended in place and given back as it came.
    void exploreCut(Mavo::lsc_cut_t& cut);
    void addSkipLoops();
    void addColdExits();
    void addPrechartResets();
    void addInvariantLoops();
    void addErrorEdges();

    // ---- expression builders ----

    Mavo::expression_t makeEquals(const std::string& name, int32_t value) const;
    Mavo::expression_t makeAssign(const std::string& name, int32_t value) const;
    Mavo::expression_t makeBoolAssign(const std::string& name, bool value) const;
    Mavo::expression_t makeFlagTest(const std::string& name, bool positive) const;
    Mavo::expression_t appendUpdate(const Mavo::expression_t& first, const Mavo::expression_t& second) const;
    Mavo::expression_t appendAssign(const Mavo::expression_t& update, const std::string& name, int32_t value) const;
    Mavo::expression_t appendBoolAssign(const Mavo::expression_t& update, const std::string& name, bool value) const;
    Mavo::expression_t appendClear(const Mavo::expression_t& update, const std::string& name) const;
    Mavo::expression_t conjoin(const Mavo::expression_t& left, const Mavo::expression_t& right) const;
    Mavo::expression_t senderReceiverGuard(const Mavo::lsc_message_rec_t& message);
    Mavo::expression_t resetSenderReceiver() const;

    // ---- data of the composition ----

    std::map<Mavo::lsc_cut_t, int32_t, CutNumberOrder> cutLocations;
    Compiler& compiler;                          // not owned
    Mavo::instance_rec_t& chartInstance;         // not owned
    Mavo::instance_rec_t* observerInstance = nullptr; // not owned; set when the observer is built
    base::ObjectRef<System> runtimeSystem;
    std::map<std::string, int32_t> processNumbers;
    std::string templateName = "obsTATemplate";
    std::string senderVariable = "src";
    std::string receiverVariable = "dst";
    std::string committedFlag = "nxtCmt";
    std::string mayFireFlag = "mayFire";
    std::string channelSuffix = "_o";
    int32_t minLocation = -1;
    int32_t maxLocation = -1;
    int32_t errorLocation = -1;
    std::vector<Mavo::lsc_region_t> regions;
    std::vector<Mavo::expression_t> alternatives;

protected:
    Mavo::template_rec_t& chartTemplate() const;
    // The symbol of the name in the current scope chain; "Unresolved symbol" otherwise.
    Mavo::identifier_t resolveOrThrow(const std::string& name) const;
    // The template or instance of the name; "Unresolved symbol" when there is none.
    Mavo::instance_rec_t* templateRecordNamed(const std::string& name);
    // The process number of the name, entered as 0 when absent.
    int32_t processNumber(const std::string& name) { return processNumbers[name]; }
};
