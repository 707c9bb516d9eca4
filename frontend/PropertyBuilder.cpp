/*
 * Builds the list of checked queries over a model. At the end of each formula the parser calls
 * property(), which pops the formula and type-checks it. It then refuses forms that the checker
 * cannot handle for this model by throwing TypeException, and otherwise appends a PropertyEntry.
 * An EXPECT annotation handed to expectText() waits in expectationText until the next record reads
 * it into an expected verdict and time and memory limits. classifyProperty() then sets the kind of
 * the record just appended. Declarations are refused outright, since a query only reads the
 * model's names.
 */
#include "frontend/PropertyBuilder.h"

#include "frontend/parser/ParseState.h"
#include "frontend/parser/Parser.h"
#include "model/NodeKind.h"
#include "model/NotSupportedException.h"
#include "model/Template.h"
#include "model/TypeException.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <limits>
#include <set>
#include <sstream>

using namespace Mavo;

namespace {

bool isStatisticalFormulaKind(int32_t kind)
{
    // Relies on the node kinds from PMAX to SIMULATE_FILTERED being numbered contiguously; MITL
    // stands outside that run and is added on its own.
    return (kind >= PMAX && kind <= SIMULATE_FILTERED) || kind == MITL_FORMULA;
}

// A limit computed in double precision as an unsigned count: truncated toward zero, and
// held to the representable range, so that a negative, huge or undefined figure in an
// annotation cannot make the conversion undefined.
uint64_t toLimit(double value)
{
    if (!(value > 0.0)) {
        return 0;
    }
    // 2^64, exactly representable; every double below it converts.
    constexpr double limit = 18446744073709551616.0;
    if (value >= limit) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(value);
}

// Memory units scale to KiB, time units to milliseconds.
struct unit_t {
    const char* name;
    double factor;
    bool memory;
};

// Looked up by exact match on the upper-cased unit, so M means minutes and only MB means
// megabytes; 2GB gives 2 * 1048576 = 2097152 KiB and 10S gives 10000 ms.
constexpr unit_t units[] = {
    {"B", 1.0 / 1024.0, true},
    {"KB", 1.0, true},
    {"MB", 1024.0, true},
    {"GB", 1024.0 * 1024.0, true},
    {"TB", 1024.0 * 1024.0 * 1024.0, true},
    {"MS", 1.0, false},
    {"S", 1000.0, false},
    {"M", 60000.0, false},
    {"H", 3600000.0, false},
    {"D", 86400000.0, false},
};

void reportBadToken(const std::string& token)
{
    std::cerr << "Could not parse EXPECT token: " << token << std::endl;
}

// The type of a declared variable names a channel (or an array of channels) without the
// broadcast prefix.
bool isNonBroadcastChannel(const type_t& declared)
{
    type_t type = declared;
    while (type.bare().kind() == TYPE_ARRAY) {
        type = type.elementType();
    }
    return type.isKind(TYPE_CHANNEL) && !type.isKind(TYPE_BROADCAST);
}

bool anyNonBroadcastChannel(const declarations_t& declarations)
{
    return std::any_of(declarations.variables.begin(), declarations.variables.end(),
                       [](const variable_rec_t& variable) { return isNonBroadcastChannel(variable.symbol.type()); });
}

} // namespace

PropertyBuilder::PropertyBuilder(TimedAutomataSystem& document)
    : StatementBuilder(document), checker(&document, false)
{
}

PropertyBuilder::~PropertyBuilder() = default;

void PropertyBuilder::expectText(const char* text)
{
    if (text != nullptr && *text != '\0') {
        expectationText = text;
    }
}

void PropertyBuilder::parse(const char* text)
{
    properties.clear();
    const DocumentPositions positions(document.positions);
    parseQueryText(text, *this, "");
}

void PropertyBuilder::parseFile(std::FILE* stream)
{
    properties.clear();
    const DocumentPositions positions(document.positions);
    parseQueryFile(stream, *this);
}

bool PropertyBuilder::isPropertyBuilder() { return true; }

variable_rec_t& PropertyBuilder::addVariable(const type_t&, const char*, const expression_t&)
{
    // declVar and iterationBegin of StatementBuilder reach this override, so a declaration or an
    // iteration in query text ends in NotSupportedException rather than in a recorded type error.
    throw NotSupportedException("addVariable is not supported");
}

bool PropertyBuilder::addFunction(const type_t&, const char*)
{
    throw NotSupportedException("addFunction is not supported");
}

void PropertyBuilder::typeCheck(const expression_t& formula) { checker.checkProperty(formula); }

bool PropertyBuilder::isStatistical(const expression_t& formula)
{
    return !formula.isNull() && isStatisticalFormulaKind(formula.kind());
}

bool PropertyBuilder::isStatistical() { return isStatistical(topExpression()); }

void PropertyBuilder::scenario(const char* name)
{
    // Both refusals are errors of the query: raised as TypeException, the parser records
    // them at the query and goes on, instead of the parse being torn down.
    identifier_t symbol;
    if (!resolve(name, symbol)) {
        throw TypeException(boost::format("$No_such_scenario: %1%") % name);
    }
    if (!symbol.type().isKind(TYPE_LSC_INSTANCE)) {
        throw TypeException(boost::format("$Not_a_LSC_template: %1%") % symbol.name());
    }
}

void PropertyBuilder::property()
{
    const expression_t formula = popExpression();
    checker.checkProperty(formula);
    // Any error of the document, not only this formula's: the records are of no use then.
    if (document.anyErrors() || formula.isNull()) {
        return;
    }

    const int32_t kind = formula.kind();
    const bool deadlock = containsDeadlock(formula);
    if (document.usesPriorities() || document.broadcastClockGuard) {
        // Under priorities or guarded broadcast receivers only these four root kinds are refused;
        // the deadlock predicate is refused wherever it stands in the formula.
        if (kind == AG_STAR || kind == EF_STAR || kind == SCENARIO || kind == SCENARIO_LEADS_TO) {
            throw TypeException(
                "$Cannot_handle_this_formula_for_models_with_priorities_or_guarded_broadcast_receivers");
        }
        if (deadlock) {
            throw TypeException(
                "$Cannot_handle_deadlock_predicate_for_models_with_priorities_or_guarded_broadcast_receivers");
        }
    }
    // Otherwise the deadlock predicate is accepted only under a root E<> or A[]: E<> deadlock
    // passes, while A<> deadlock or a deadlock inside a leads-to is refused.
    if (deadlock && kind != EF && kind != AG) {
        throw TypeException("$Cannot_handle_this_deadlock_predicate");
    }
    // Dynamic templates admit only the PMAX through SIMULATE_FILTERED and MITL roots;
    // classifyProperty applies a narrower statistical test of its own.
    if (!document.dynamicTemplates.empty() && !isStatisticalFormulaKind(kind)) {
        throw TypeException("Dynamic templates are only supported for SMC queries");
    }

    PropertyEntry entry;
    entry.line = static_cast<int32_t>(document.positionEntryOf(static_cast<uint32_t>(currentRange.start)).line);
    entry.number = static_cast<int32_t>(properties.size());
    entry.formula = formula;
    // The annotation is consumed by this record and cleared, so a later formula without its own
    // annotation gets none.
    parseExpectation(expectationText, entry);
    expectationText.clear();
    properties.push_back(entry);

    // Runs after the push because it writes into properties.back(), the record just appended.
    classifyProperty(formula);
}

void PropertyBuilder::classifyProperty(const expression_t& formula)
{
    PropertyKind kind;
    // propertyKindOf has no case for PMAX or for other formula roots, so such a formula is refused
    // here even after passing the checks in property().
    if (formula.isNull() || !propertyKindOf(formula.kind(), kind)) {
        throw TypeException("$Invalid_property_type");
    }
    // Only kinds 7 to 14, the probability, expectation and simulation forms, face the priority and
    // broadcast-channel refusals; MITL, SUP and INF do not.
    if (isStatisticalKind(kind)) {
        if (document.usesPriorities()) {
            throw TypeException("Priorities are not supported");
        }
        if (anyChannelNotBroadcast()) {
            throw TypeException("All channels must be broadcast");
        }
    }
    if (document.syncStyle == 2 && document.usesPriorities()) {
        throw TypeException("CSP synchronization is not implemented with priorities.");
    }
    // A refused formula keeps kind 0; the document's error tells the caller to ignore it.
    if (!properties.empty()) {
        properties.back().kind = kind;
    }
}

bool PropertyBuilder::anyChannelNotBroadcast() const
{
    if (anyNonBroadcastChannel(document.globals)) {
        return true;
    }
    // A set, so that a template instantiated by many processes is scanned once; processes without
    // a template record are skipped.
    std::set<const template_rec_t*> running;
    for (const process_rec_t& process : document.processes) {
        if (process.templateRecord != nullptr) {
            running.insert(process.templateRecord);
        }
    }
    for (const template_rec_t* templ : running) {
        if (anyNonBroadcastChannel(templ->declarations)) {
            return true;
        }
    }
    return std::any_of(document.dynamicTemplates.begin(), document.dynamicTemplates.end(),
                       [](const template_rec_t& templ) { return anyNonBroadcastChannel(templ.declarations); });
}

void PropertyBuilder::parseExpectation(const std::string& text, PropertyEntry& entry)
{
    if (text.empty()) {
        return;
    }
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });

    std::size_t from = 0;
    // The test uses <= so that the text after the last comma is also read: for "T,5S" the second
    // pass finds no comma, clamps it to the size, takes "5S" and sets from past the end.
    while (from <= upper.size()) {
        const std::size_t comma = std::min(upper.find(',', from), upper.size());
        // Tokens are not trimmed: " SAT" misses every keyword and fails as a number, while " 5S"
        // still parses because extraction skips leading blanks. An empty token, from ",," or a
        // trailing comma, is reported as unparsable.
        const std::string token = upper.substr(from, comma - from);
        from = comma + 1;
        if (token == "T" || token == "SAT" || token == "SATISFIED" || token == "TRUE") {
            entry.hasExpectation = true;
            entry.expectedValue = 1.0;
            continue;
        }
        if (token == "F" || token == "UNSAT" || token == "UNSATISFIED" || token == "FALSE") {
            entry.hasExpectation = true;
            entry.expectedValue = 0.0;
            continue;
        }
        if (token == "E" || token == "ERR" || token == "ERROR") {
            entry.hasExpectation = true;
            entry.expectedValue = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        std::istringstream in(token);
        double number = 0.0;
        if (!(in >> number)) {
            reportBadToken(token);
            continue;
        }
        std::string unit;
        in >> unit;
        if (unit.empty()) {
            entry.hasExpectation = true;
            entry.expectedValue = number;
            continue;
        }
        const unit_t* found = std::find_if(std::begin(units), std::end(units),
                                           [&](const unit_t& u) { return unit == u.name; });
        if (found == std::end(units)) {
            reportBadToken(token);
            continue;
        }
        (found->memory ? entry.memoryLimit : entry.timeLimit) = toLimit(number * found->factor);
    }
}

bool containsDeadlock(const expression_t& expression)
{
    if (expression.isNull()) {
        return false;
    }
    if (expression.kind() == DEADLOCK) {
        return true;
    }
    // Bounded by both the node's reported count and its stored children, so subAt is only asked
    // for an index that both agree exists.
    const std::size_t count = std::min<std::size_t>(expression.subCount(), expression.nodePtr()->subs.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (containsDeadlock(expression.subAt(static_cast<uint32_t>(i)))) {
            return true;
        }
    }
    return false;
}

int32_t parsePropertyText(const char* text, ParserBuilder& builder, const std::string& path)
{
    return parseQueryText(text, builder, path);
}
