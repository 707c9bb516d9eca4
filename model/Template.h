#pragma once
// Templates and the records of their automata. Symbols name locations, branchpoints and
// instance lines through plain pointers, and edges and scenario records point at them,
// so every queue here only grows at the back and keeps its elements in place.

#include "model/Declarations.h"
#include "model/Expression.h"
#include "model/Instance.h"
#include "model/ScenarioChart.h"
#include "model/Symbols.h"

#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace Mavo {

// Committed and urgent are prefixes on the symbol's type, not fields.
struct location_rec_t {
    identifier_t symbol;
    expression_t invariant;
    expression_t exponentialRate; // the rate of leaving in stochastic runs; empty when not given
    expression_t costRate;        // split off the invariant by the type checker
    int32_t number = 0;           // position in the template's locations

    // LOCATION (name, invariant) (DocumentText.cpp).
    std::string text() const;
};

struct branchpoint_rec_t {
    identifier_t symbol;
    int32_t number = 0; // position in the template's branchpoints
};

// Exactly one of the two source pointers and one of the two target pointers is set.
struct edge_rec_t {
    int32_t number = 0;
    bool controllable = false;
    std::string actionName;
    location_rec_t* sourceLocation = nullptr;
    branchpoint_rec_t* sourceBranchpoint = nullptr;
    location_rec_t* targetLocation = nullptr;
    branchpoint_rec_t* targetBranchpoint = nullptr;
    scope_t select; // empty when the edge has no select variables
    expression_t guard;
    expression_t assignment;
    expression_t sync;
    expression_t probability;
    // Empty in the document; the values of the select variables of an unfolded copy.
    std::list<int32_t> selectValues;

    // EDGE (source target), then guard, synchronisation and update (DocumentText.cpp).
    std::string text() const;
};

// A timed automaton, a scenario chart or a dynamic template; it instantiates itself.
// It stays where it was made: the record points at itself and symbols point at it.
struct template_rec_t : instance_rec_t {
    template_rec_t() = default;
    template_rec_t(const template_rec_t&) = delete;
    template_rec_t& operator=(const template_rec_t&) = delete;

    // Its scope is a child of the global scope that also holds every parameter.
    declarations_t declarations;
    identifier_t initial; // empty until the initial location is set
    std::deque<location_rec_t> locations;
    std::deque<branchpoint_rec_t> branchpoints;
    std::deque<edge_rec_t> edges;
    // Expressions evaluated inside instances of a dynamic template; the document leaves it
    // empty.
    std::vector<expression_t> dynamicEvaluations;
    bool isTimedAutomaton = true; // false for a scenario chart
    std::deque<instance_line_rec_t> instanceLines;
    std::deque<lsc_message_rec_t> messages;
    std::deque<lsc_update_rec_t> updates;
    std::deque<lsc_condition_rec_t> conditions;
    std::string typeText; // a scenario chart's type and mode as the model gives them
    std::string modeText;
    bool hasPrechart = false;
    bool isDynamic = false;
    int32_t dynamicIndex = 0; // position among the dynamic templates
    bool isDefined = false;   // a dynamic template whose body has been given

    declarations_t& localDeclarations() { return declarations; }
    const declarations_t& localDeclarations() const { return declarations; }
    // The parameters as type name, type name (DocumentText.cpp).
    std::string parameterText() const;

    // Append a record and declare its name in the local scope. A name already declared
    // in that scope throws Mavo::TypeException "$Duplicate_definition_of %1%" after the
    // record and its symbol have been added.
    location_rec_t& declareLocation(const std::string& name, const expression_t& invariant,
                                    const expression_t& exponentialRate);
    branchpoint_rec_t& declareBranchpoint(const std::string& name);
    // The end points are told apart by the kind of their symbols' types.
    edge_rec_t& appendEdge(const identifier_t& source, const identifier_t& target, bool controllable,
                           const std::string& actionName);

    // Scenario charts.
    instance_line_rec_t& appendInstanceLine();
    lsc_message_rec_t& appendMessage(const identifier_t& source, const identifier_t& target, int32_t location,
                                     bool inPrechart);
    lsc_update_rec_t& appendLscUpdate(const identifier_t& anchor, int32_t location, bool inPrechart);
    lsc_condition_rec_t& appendCondition(const std::vector<identifier_t>& anchors, int32_t location,
                                         bool inPrechart, bool hot);
    // A scenario chart whose mode is "invariant" in any letter case.
    bool isInvariantMode() const;
    // Every message in exactly one region, every condition and update in at least one;
    // numbered from 0, message regions first, then condition and update regions.
    std::vector<lsc_region_t> buildRegions() const;
    // The first record at the location anchored on the line (on one of the lines, tried
    // in order), copied into the out record.
    bool findConditionOn(const instance_line_rec_t& line, int32_t location, lsc_condition_rec_t& found) const;
    bool findUpdateOn(const instance_line_rec_t& line, int32_t location, lsc_update_rec_t& found) const;
    bool findUpdateOnAny(const std::vector<instance_line_rec_t*>& lines, int32_t location,
                         lsc_update_rec_t& found) const;
};

} // namespace Mavo
