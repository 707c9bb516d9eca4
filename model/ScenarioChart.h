#pragma once
// Scenario charts: instance lines, messages between them, conditions anchored on them
// and updates anchored on one of them, each at a location (an integer position along the
// chart, smaller meaning earlier). The observer of a scenario query is built from
// regions (a message with the condition and update at its place, a condition with an
// update, or an update alone) and cuts (sets of regions).
//
// Instance lines are compared by number, never by address. The number -1 marks an
// absent message, condition or update.

#include "model/Expression.h"
#include "model/Instance.h"

#include <cstdint>
#include <vector>

namespace Mavo {

struct template_rec_t;
struct lsc_region_t;

struct instance_line_rec_t : instance_rec_t {
    int32_t number = 0; // position among the chart's lines

    // Copies of the regions in which this line takes part, by location.
    std::vector<lsc_region_t> regionsOf(const std::vector<lsc_region_t>& regions) const;
};

struct lsc_message_rec_t {
    int32_t number = -1;
    int32_t location = 0;
    instance_line_rec_t* source = nullptr;
    instance_line_rec_t* target = nullptr;
    expression_t label; // the synchronisation
    bool inPrechart = false;
};

struct lsc_condition_rec_t {
    int32_t number = -1;
    int32_t location = 0;
    std::vector<instance_line_rec_t*> anchors; // in the order given
    expression_t label;
    bool inPrechart = false;
    bool hot = false;

    bool anchoredOn(int32_t lineNumber) const;
};

struct lsc_update_rec_t {
    int32_t number = -1;
    int32_t location = 0;
    instance_line_rec_t* anchor = nullptr;
    expression_t label;
    bool inPrechart = false;

    bool anchoredOn(int32_t lineNumber) const { return anchor && anchor->number == lineNumber; }
};

// A region holds its own copies of the chart's records, so every copy of a region
// releases only what it holds.
struct lsc_region_t {
    int32_t number = 0;
    lsc_message_rec_t message;
    lsc_condition_rec_t condition;
    lsc_update_rec_t update;

    // Three fresh, absent elements.
    void make();
    // The element becomes a copy of the chart's first record of that kind with that
    // number; unchanged when the chart has none.
    void takeMessage(const template_rec_t& chart, int32_t number);
    void takeCondition(const template_rec_t& chart, int32_t number);
    void takeUpdate(const template_rec_t& chart, int32_t number);

    bool hasMessage() const { return message.number != -1; }
    bool hasCondition() const { return condition.number != -1; }
    bool hasUpdate() const { return update.number != -1; }
    // Of the element, the first present of message, condition and update: its location
    // (-1 when none is present) and its prechart flag (false when none is present).
    int32_t location() const;
    bool inPrechart() const;
    // s(m:... c:... u:...) (DocumentText.cpp).
    std::string text() const;
};

struct lsc_cut_t {
    int32_t number = 0;
    std::vector<lsc_region_t> regions;

    // Removes the first region with that number, keeping the order of the others.
    void removeRegion(int32_t regionNumber);
    bool containsRegion(int32_t regionNumber) const;
    // Every region has a present element in the prechart (true for an empty cut).
    bool allInPrechart() const;
    // allInPrechart(), and the given region is in the prechart too.
    bool allInPrechartWith(const lsc_region_t& region) const;
    // The same region numbers, each as often, in any order; the cut numbers do not count.
    bool sameRegions(const lsc_cut_t& other) const;
};

} // namespace Mavo
