/*
 * Collects scalarset symmetry data while the compiler unfolds declarations. enterScope opens one
 * scope per unfolded type and pushElement names the current value. The add methods file each
 * variable, clock and process under the current value of every open scope, and leaveScope merges a
 * scalarset scope's collected elements into that scalarset's record. Scopes and element values are
 * separate stacks, so calls must nest: enterScope pairs with leaveScope and pushElement with
 * popElement.
 */
#include "compiler/ScalarsetInfoBuilder.h"

#include <iostream>

#include "compiler/ValueRangeAnalysis.h"
#include "model/Expression.h"
#include "runtime/Variable.h"

using namespace Mavo;

ScalarsetInfoBuilder::ScalarsetInfoBuilder(CompilerServices* compiler) : compiler(compiler) {}

void ScalarsetInfoBuilder::enterScope(const type_t& type)
{
    // A scope of a non-scalarset type still gets a null entry and a map, so the two scope stacks
    // stay parallel; what it collects is dropped at leaveScope.
    scopeScalarsets.push_back(type.isKind(TYPE_SCALAR) ? findOrAddScalarset(type) : nullptr);
    scopeElements.emplace_back();
}

void ScalarsetInfoBuilder::pushElement(int64_t value) { elementValues.push_back(value); }

void ScalarsetInfoBuilder::popElement()
{
    if (!elementValues.empty()) {
        elementValues.pop_back();
    }
}

void ScalarsetInfoBuilder::leaveScope()
{
    if (scopeScalarsets.empty()) {
        return;
    }
    if (ScalarsetRecord* record = scopeScalarsets.back()) {
        for (auto& [value, collected] : scopeElements.back()) {
            // Values outside the scalarset have no element to go to.
            if (value < 0 || static_cast<uint64_t>(value) >= record->elements.size()) {
                continue;
            }
            ScalarsetElement& element = record->elements[static_cast<size_t>(value)];
            // Appended, not replaced, so an element gathers what every scope of its scalarset
            // collected for that value.
            element.locations.insert(element.locations.end(), collected.locations.begin(), collected.locations.end());
            element.clocks.insert(element.clocks.end(), collected.clocks.begin(), collected.clocks.end());
            element.variables.insert(element.variables.end(), collected.variables.begin(), collected.variables.end());
        }
    }
    scopeScalarsets.pop_back();
    scopeElements.pop_back();
}

ScalarsetElement& ScalarsetInfoBuilder::currentElement(size_t scope)
{
    // A scope whose value is not (yet) named collects under the last value named.
    const int64_t value = scope < elementValues.size() ? elementValues[scope] : (elementValues.empty() ? 0 : elementValues.back());
    ScalarsetElement& element = scopeElements[scope][value];
    element.id = value;
    return element;
}

void ScalarsetInfoBuilder::addVariable(const type_t& type, Variable* variable)
{
    if (type.isKind(TYPE_SCALAR)) {
        findOrAddScalarset(type)->values.push_back(variable);
    }
    // Every open scope records the variable, so something nested under two scalarset indices
    // belongs to an element of each.
    for (size_t i = 0; i < scopeElements.size(); ++i) {
        currentElement(i).variables.push_back(variable);
    }
}

void ScalarsetInfoBuilder::addClock(int32_t clock)
{
    for (size_t i = 0; i < scopeElements.size(); ++i) {
        currentElement(i).clocks.push_back(clock);
    }
}

void ScalarsetInfoBuilder::addLocation(int32_t process)
{
    for (size_t i = 0; i < scopeElements.size(); ++i) {
        currentElement(i).locations.push_back(process);
    }
}

bool ScalarsetInfoBuilder::sameScalarsetType(type_t a, type_t b)
{
    // Reference, constant and meta wrappers are peeled off, and the stripped types then match only
    // when both are label types with the same first label.
    auto strip = [](type_t t) {
        while (!t.isUnknown() && (t.kind() == TYPE_REF || t.kind() == CONSTANT || t.kind() == TYPE_META) &&
               t.childCount() > 0) {
            t = t.childType(0);
        }
        return t;
    };
    a = strip(a);
    b = strip(b);
    if (a.kind() != TYPE_LABEL || b.kind() != TYPE_LABEL || a.childCount() == 0 || b.childCount() == 0) {
        return false;
    }
    return a.childLabel(0) == b.childLabel(0);
}

ScalarsetRecord* ScalarsetInfoBuilder::findOrAddScalarset(const type_t& type)
{
    for (ScalarsetRecord& record : scalarsets) {
        if (sameScalarsetType(record.type, type)) {
            return &record;
        }
    }
    // A new scalarset gets one element per value from its lower to its upper bound, numbered from
    // 0; e.g. bounds 1..3 give size 3 and ids 0, 1, 2, while inverted bounds give size 0.
    const auto bounds = type.rangeBounds();
    const int64_t lower = compiler->evaluateConstant(bounds.first);
    const int64_t upper = compiler->evaluateConstant(bounds.second);
    ScalarsetRecord& record = scalarsets.emplace_back();
    record.type = type;
    const int64_t size = upper < lower ? 0 : upper - lower + 1;
    record.size = static_cast<uint64_t>(size);
    record.elements.resize(record.size);
    for (uint64_t k = 0; k < record.size; ++k) {
        record.elements[k].id = static_cast<int64_t>(k);
    }
    return &record;
}

void ScalarsetInfoBuilder::printScalarsetInfo() const
{
    auto names = [](const std::vector<Variable*>& variables) {
        std::string text = "{";
        for (size_t i = 0; i < variables.size(); ++i) {
            text += (i ? "," : "") + variables[i]->getName();
        }
        return text + "}";
    };
    auto numbers = [](const std::vector<int32_t>& values) {
        std::string text = "{";
        for (size_t i = 0; i < values.size(); ++i) {
            text += (i ? "," : "") + std::to_string(values[i]);
        }
        return text + "}";
    };
    std::cerr << "*** Compiled Scalarset Info ***\n" << "Number of scalarsets = " << scalarsets.size() << "\n";
    size_t i = 0;
    for (const ScalarsetRecord& record : scalarsets) {
        std::cerr << i++ << ":\tsize =     " << record.size << "\n"
                  << "  \ttype =     " << record.type.text() << "\n"
                  << "  \tdata =     " << names(record.values) << "\n"
                  << "  \telement data:\n";
        for (const ScalarsetElement& element : record.elements) {
            std::cerr << "  \t\t" << element.id << ":" << "  \tlocations: " << numbers(element.locations) << "\n"
                      << "  \t\t\tvariables: " << names(element.variables) << "\n"
                      << "  \t\t\tclocks:    " << numbers(element.clocks) << "\n";
        }
    }
}
