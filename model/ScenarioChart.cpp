/*
 * Builds and searches the records of a scenario chart and groups them into regions. The append
 * methods give each new message, update and condition a number one above the last record of its
 * kind, and they turn identifiers into instance lines through the symbols' user data. buildRegions
 * joins messages, conditions and updates that share a location and a line into numbered regions.
 * instance_line_rec_t::regionsOf and the lsc_cut_t methods then work on copies of those regions.
 * Every comparison between lines and records goes by number, never by address.
 */
#include "model/ScenarioChart.h"

#include "model/Template.h"

#include <algorithm>
#include <cctype>
#include <list>

namespace Mavo {

namespace {

// Gives 0 for no records. Since every append uses this, the numbers within one kind run 0, 1, 2 as
// long as records are only ever appended.
template <typename Record>
int32_t nextNumber(const std::deque<Record>& records)
{
    return records.empty() ? 0 : records.back().number + 1;
}

// A linear scan from the front, so of records sharing a number the earliest wins; null when none
// has it.
template <typename Record>
const Record* firstWithNumber(const std::deque<Record>& records, int32_t number)
{
    for (const Record& record : records) {
        if (record.number == number) {
            return &record;
        }
    }
    return nullptr;
}

// Removes the first occurrence only; a number already taken out leaves the list alone.
void removeFirst(std::list<int32_t>& numbers, int32_t number)
{
    const auto found = std::find(numbers.begin(), numbers.end(), number);
    if (found != numbers.end()) {
        numbers.erase(found);
    }
}

// The numbers come out in record order, so each pass of buildRegions visits records in the order
// they were appended.
template <typename Record>
std::list<int32_t> numbersOf(const std::deque<Record>& records)
{
    std::list<int32_t> numbers;
    for (const Record& record : records) {
        numbers.push_back(record.number);
    }
    return numbers;
}

// A null symbol gives a null line; otherwise the symbol's user data is cast to the instance line.
instance_line_rec_t* lineOf(const identifier_t& symbol)
{
    return symbol.isNull() ? nullptr : static_cast<instance_line_rec_t*>(symbol.userData());
}

} // namespace

// ---- records ----

bool lsc_condition_rec_t::anchoredOn(int32_t lineNumber) const
{
    // Null anchors never match. A condition matches when any one of its anchors carries the line
    // number.
    return std::any_of(anchors.begin(), anchors.end(),
                       [lineNumber](const instance_line_rec_t* line) { return line && line->number == lineNumber; });
}

// ---- appending to a chart ----

instance_line_rec_t& template_rec_t::appendInstanceLine()
{
    // The new line's number is its index, e.g. 0 for the first line and 3 once three lines exist.
    instance_line_rec_t& line = instanceLines.emplace_back();
    line.number = static_cast<int32_t>(instanceLines.size() - 1);
    return line;
}

lsc_message_rec_t& template_rec_t::appendMessage(const identifier_t& source, const identifier_t& target,
                                                 int32_t location, bool inPrechart)
{
    // Read before emplace_back, since afterwards nextNumber would see the new default record at
    // the back.
    const int32_t number = nextNumber(messages);
    lsc_message_rec_t& message = messages.emplace_back();
    // Either end is null for a null identifier, and every search below skips a null end.
    message.source = lineOf(source);
    message.target = lineOf(target);
    message.inPrechart = inPrechart;
    message.number = number;
    message.location = location;
    return message;
}

lsc_update_rec_t& template_rec_t::appendLscUpdate(const identifier_t& anchor, int32_t location, bool inPrechart)
{
    const int32_t number = nextNumber(updates);
    lsc_update_rec_t& update = updates.emplace_back();
    update.anchor = lineOf(anchor);
    update.inPrechart = inPrechart;
    update.number = number;
    update.location = location;
    return update;
}

lsc_condition_rec_t& template_rec_t::appendCondition(const std::vector<identifier_t>& anchors, int32_t location,
                                                     bool inPrechart, bool hot)
{
    const int32_t number = nextNumber(conditions);
    lsc_condition_rec_t& condition = conditions.emplace_back();
    // One anchor per identifier in the given order, null for a null identifier; an empty list
    // leaves the condition anchored nowhere.
    for (const identifier_t& anchor : anchors) {
        condition.anchors.push_back(lineOf(anchor));
    }
    condition.number = number;
    condition.location = location;
    condition.inPrechart = inPrechart;
    condition.hot = hot;
    return condition;
}

bool template_rec_t::isInvariantMode() const
{
    // Compares the whole mode text without regard to case, since each character is lowered before
    // it meets the lowercase literal. "Invariant" matches, while "invariants" already fails on
    // length. A timed automaton is never in this mode.
    static const std::string invariant = "invariant";
    return !isTimedAutomaton && modeText.size() == invariant.size() &&
           std::equal(modeText.begin(), modeText.end(), invariant.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// ---- searches ----

bool template_rec_t::findConditionOn(const instance_line_rec_t& line, int32_t location,
                                     lsc_condition_rec_t& found) const
{
    // Copies the first condition in append order that sits at the location and on the line; found
    // is left untouched when nothing matches.
    for (const lsc_condition_rec_t& condition : conditions) {
        if (condition.location == location && condition.anchoredOn(line.number)) {
            found = condition;
            return true;
        }
    }
    return false;
}

// The same rule as findConditionOn, for updates with their single anchor.
bool template_rec_t::findUpdateOn(const instance_line_rec_t& line, int32_t location, lsc_update_rec_t& found) const
{
    for (const lsc_update_rec_t& update : updates) {
        if (update.location == location && update.anchoredOn(line.number)) {
            found = update;
            return true;
        }
    }
    return false;
}

bool template_rec_t::findUpdateOnAny(const std::vector<instance_line_rec_t*>& lines, int32_t location,
                                     lsc_update_rec_t& found) const
{
    // Lines are tried in the given order and null ones are skipped, so the update on the earliest
    // line wins.
    for (const instance_line_rec_t* line : lines) {
        if (line && findUpdateOn(*line, location, found)) {
            return true;
        }
    }
    return false;
}

// ---- regions ----

std::vector<lsc_region_t> template_rec_t::buildRegions() const
{
    // Works in three passes: messages, then leftover conditions, then leftover updates, and
    // counter numbers the regions 0, 1, 2 in that order. Take message 0 at 2 from line A to line
    // B, condition 0 at 2 on B, and update 0 at 5 on A. Region 0 holds the message and the
    // condition. Region 1 holds the update alone.
    std::vector<lsc_region_t> result;
    int32_t counter = 0;
    const std::list<int32_t> messageNumbers = numbersOf(messages);
    std::list<int32_t> leftoverConditions = numbersOf(conditions);
    std::list<int32_t> leftoverUpdates = numbersOf(updates);

    // The searches run over every condition and update, not only the leftover ones: one
    // already placed may join a later message at the same location as well.
    const auto conditionOn = [this](int32_t location, const instance_line_rec_t* line) -> const lsc_condition_rec_t* {
        if (!line) {
            return nullptr;
        }
        for (const lsc_condition_rec_t& condition : conditions) {
            if (condition.location == location && condition.anchoredOn(line->number)) {
                return &condition;
            }
        }
        return nullptr;
    };
    const auto updateOn = [this](int32_t location, const instance_line_rec_t* line) -> const lsc_update_rec_t* {
        if (!line) {
            return nullptr;
        }
        for (const lsc_update_rec_t& update : updates) {
            if (update.location == location && update.anchoredOn(line->number)) {
                return &update;
            }
        }
        return nullptr;
    };
    // The number is given just before the move, so each region's number equals its index in the
    // result.
    const auto append = [&](lsc_region_t& region) {
        region.number = counter++;
        result.push_back(std::move(region));
    };

    for (const int32_t number : messageNumbers) {
        lsc_region_t region;
        region.make();
        // make resets all three elements first. Each number comes from the chart's own messages,
        // so the copy is always found.
        region.takeMessage(*this, number);
        const int32_t location = region.message.location;
        // The target line first, then the source line.
        const lsc_condition_rec_t* condition = conditionOn(location, region.message.target);
        if (!condition) {
            condition = conditionOn(location, region.message.source);
        }
        if (condition) {
            region.condition = *condition;
            // Only one occurrence leaves the list. A condition that also joins a later message is
            // already gone from the leftover pass after its first placement.
            removeFirst(leftoverConditions, condition->number);
        }
        const lsc_update_rec_t* update = updateOn(location, region.message.target);
        if (!update) {
            update = updateOn(location, region.message.source);
        }
        if (update) {
            region.update = *update;
            removeFirst(leftoverUpdates, update->number);
        }
        append(region);
    }

    // Conditions that joined no message get a region of their own. An update at the same location
    // on one of their anchors, tried in anchor order, joins them.
    for (const int32_t number : leftoverConditions) {
        lsc_region_t region;
        region.make();
        region.takeCondition(*this, number);
        const int32_t location = region.condition.location;
        for (const instance_line_rec_t* anchor : region.condition.anchors) {
            if (const lsc_update_rec_t* update = updateOn(location, anchor)) {
                region.update = *update;
                removeFirst(leftoverUpdates, update->number);
                // Only the first anchor with an update counts; updates on the later anchors stay
                // leftover.
                break;
            }
        }
        append(region);
    }

    // The updates left here had no message or leftover condition at their location on their line,
    // so each one forms a region alone.
    for (const int32_t number : leftoverUpdates) {
        lsc_region_t region;
        region.make();
        region.takeUpdate(*this, number);
        append(region);
    }
    return result;
}

// Default-built records carry number -1, which the has methods read as absent.
void lsc_region_t::make()
{
    message = lsc_message_rec_t();
    condition = lsc_condition_rec_t();
    update = lsc_update_rec_t();
}

void lsc_region_t::takeMessage(const template_rec_t& chart, int32_t number)
{
    // Copies the record; the line pointers in the copy still point at the chart's instance lines.
    if (const lsc_message_rec_t* found = firstWithNumber(chart.messages, number)) {
        message = *found;
    }
}

void lsc_region_t::takeCondition(const template_rec_t& chart, int32_t number)
{
    if (const lsc_condition_rec_t* found = firstWithNumber(chart.conditions, number)) {
        condition = *found;
    }
}

void lsc_region_t::takeUpdate(const template_rec_t& chart, int32_t number)
{
    if (const lsc_update_rec_t* found = firstWithNumber(chart.updates, number)) {
        update = *found;
    }
}

// Message first, then condition, then update: the order in which buildRegions fills a region.
int32_t lsc_region_t::location() const
{
    if (hasMessage()) {
        return message.location;
    }
    if (hasCondition()) {
        return condition.location;
    }
    if (hasUpdate()) {
        return update.location;
    }
    return -1;
}

bool lsc_region_t::inPrechart() const
{
    if (hasMessage()) {
        return message.inPrechart;
    }
    if (hasCondition()) {
        return condition.inPrechart;
    }
    if (hasUpdate()) {
        return update.inPrechart;
    }
    return false;
}

// A message counts when the line is its source or target, and an update or condition when it is
// anchored on the line. Lines are matched by number.
std::vector<lsc_region_t> instance_line_rec_t::regionsOf(const std::vector<lsc_region_t>& regions) const
{
    std::vector<lsc_region_t> result;
    for (const lsc_region_t& region : regions) {
        const bool onMessage = region.hasMessage() &&
                               ((region.message.source && region.message.source->number == number) ||
                                (region.message.target && region.message.target->number == number));
        const bool onUpdate = region.hasUpdate() && region.update.anchoredOn(number);
        const bool onCondition = region.hasCondition() && region.condition.anchoredOn(number);
        if (onMessage || onUpdate || onCondition) {
            result.push_back(region);
        }
    }
    // Stable, so that regions at one location keep the order of the cut.
    std::stable_sort(result.begin(), result.end(),
                     [](const lsc_region_t& a, const lsc_region_t& b) { return a.location() < b.location(); });
    return result;
}

// ---- cuts ----

void lsc_cut_t::removeRegion(int32_t regionNumber)
{
    // Only the first region with that number is erased, and nothing changes when none has it.
    const auto found = std::find_if(regions.begin(), regions.end(),
                                    [regionNumber](const lsc_region_t& region) { return region.number == regionNumber; });
    if (found != regions.end()) {
        regions.erase(found);
    }
}

bool lsc_cut_t::containsRegion(int32_t regionNumber) const
{
    return std::any_of(regions.begin(), regions.end(),
                       [regionNumber](const lsc_region_t& region) { return region.number == regionNumber; });
}

bool lsc_cut_t::allInPrechart() const
{
    // A region without any element is not in the prechart either.
    return std::all_of(regions.begin(), regions.end(), [](const lsc_region_t& region) {
        return (region.hasMessage() || region.hasCondition() || region.hasUpdate()) && region.inPrechart();
    });
}

// The region is asked only when the whole cut passes.
bool lsc_cut_t::allInPrechartWith(const lsc_region_t& region) const { return allInPrechart() && region.inPrechart(); }

bool lsc_cut_t::sameRegions(const lsc_cut_t& other) const
{
    if (regions.size() != other.regions.size()) {
        return false;
    }
    // Each number of this cut strikes one entry from the other's list. With equal sizes, an empty
    // list at the end means both cuts hold the same numbers equally often. For {1,1,2} against
    // {1,2,2}, one 2 stays unmatched, so the result is false.
    std::vector<int32_t> unmatched;
    unmatched.reserve(other.regions.size());
    for (const lsc_region_t& region : other.regions) {
        unmatched.push_back(region.number);
    }
    for (const lsc_region_t& region : regions) {
        const auto found = std::find(unmatched.begin(), unmatched.end(), region.number);
        if (found != unmatched.end()) {
            unmatched.erase(found);
        }
    }
    return unmatched.empty();
}

} // namespace Mavo
