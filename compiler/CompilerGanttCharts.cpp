// Gantt charts: chart parameters and row selects are expanded over their ranges and
// every row becomes a (predicate, mapping) pair of runtime expressions.

#include "compiler/Compiler.h"
#include "model/Declarations.h"
#include "runtime/System.h"

using namespace Mavo;

namespace {

// Expands parameterised Gantt charts and their row selects into concrete runtime rows. Odometer
// holds the symbols of a scope, with their range bounds evaluated to constants. enumerate visits
// every combination of their values, and substitute replaces each symbol in an expression by its
// value. compileGanttCharts first makes one instance per combination of a chart's parameters. It
// then expands each row's select the same way and compiles every combination into a predicate and
// a mapping. One System::GanttChart is appended per instance.
struct Odometer {
    std::vector<identifier_t> symbols;
    std::vector<int64_t> lower;
    std::vector<int64_t> upper;
};

// A null scope gives an empty odometer. Each bound is evaluated with evaluateConstant once, here.
Odometer odometerOf(Compiler& compiler, const scope_t& scope)
{
    Odometer result;
    const uint32_t count = scope.isNull() ? 0 : scope.symbolCount();
    for (uint32_t i = 0; i < count; ++i) {
        const identifier_t symbol = scope.symbolAt(i);
        const auto bounds = symbol.type().rangeBounds();
        result.symbols.push_back(symbol);
        result.lower.push_back(compiler.evaluateConstant(bounds.first));
        result.upper.push_back(compiler.evaluateConstant(bounds.second));
    }
    return result;
}

// Every combination of values, the first variable turning fastest. A variable with an
// empty range has no value, so there is no combination at all.
template <typename Visit>
void enumerate(const Odometer& odometer, Visit visit)
{
    const size_t k = odometer.symbols.size();
    for (size_t i = 0; i < k; ++i) {
        if (odometer.upper[i] < odometer.lower[i]) {
            return;
        }
    }
    // With no symbols, the single empty combination is visited once.
    std::vector<int64_t> current = odometer.lower;
    for (;;) {
        visit(current);
        size_t i = 0;
        // For the ranges 0..1 and 0..2 the visits are (0,0), (1,0), (0,1), (1,1), (0,2), (1,2).
        // The first position still below its upper bound is stepped, and every position before it
        // is reset to its lower bound.
        while (i < k && current[i] >= odometer.upper[i]) {
            ++i;
        }
        if (i == k) {
            return;
        }
        ++current[i];
        for (size_t j = 0; j < i; ++j) {
            current[j] = odometer.lower[j];
        }
    }
}

expression_t substitute(expression_t e, const Odometer& odometer, const std::vector<int64_t>& values)
{
    for (size_t i = 0; i < odometer.symbols.size(); ++i) {
        // Values are narrowed to int32_t for replaceSymbolByInt.
        e = replaceSymbolByInt(e, odometer.symbols[i], static_cast<int32_t>(values[i]));
    }
    return e;
}

} // namespace

// Instances are named by their parameter values: chart g with the values 0 and 2 becomes g(0,2). A
// chart without parameters keeps its name and its rows unchanged.
void Compiler::compileGanttCharts(const std::list<gantt_rec_t>& charts)
{
    struct Instance {
        std::string name;
        std::vector<gantt_entry_t> rows;
    };
    std::vector<Instance> instances;
    for (const gantt_rec_t& chart : charts) {
        const Odometer parameters = odometerOf(*this, chart.parameters);
        if (parameters.symbols.empty()) {
            instances.push_back({chart.name, {chart.entries.begin(), chart.entries.end()}});
            continue;
        }
        enumerate(parameters, [&](const std::vector<int64_t>& values) {
            Instance instance;
            instance.name = chart.name + "(";
            for (size_t i = 0; i < values.size(); ++i) {
                instance.name += (i > 0 ? "," : "") + std::to_string(values[i]);
            }
            instance.name += ")";
            for (const gantt_entry_t& row : chart.entries) {
                // The select scope is kept unsubstituted, so that its own variables are expanded
                // in the second pass.
                instance.rows.push_back({row.select, substitute(row.predicate, parameters, values),
                                         substitute(row.mapping, parameters, values)});
            }
            instances.push_back(std::move(instance));
        });
    }

    // Instances are numbered consecutively across all charts, in the order they were built.
    int32_t number = 0;
    for (const Instance& instance : instances) {
        System::GanttChart compiled{instance.name, number++, {}};
        auto compileRow = [&](const expression_t& predicate, const expression_t& mapping) {
            const ExpressionRef map = compileExpression(mapping, false);
            const ExpressionRef test = compilePredicate(predicate, ExpressionRef());
            compiled.rows.emplace_back(test, map);
        };
        for (const gantt_entry_t& row : instance.rows) {
            // Each combination of the select's variables becomes a separate compiled row.
            const Odometer selects = odometerOf(*this, row.select);
            if (selects.symbols.empty()) {
                compileRow(row.predicate, row.mapping);
                continue;
            }
            enumerate(selects, [&](const std::vector<int64_t>& values) {
                compileRow(substitute(row.predicate, selects, values), substitute(row.mapping, selects, values));
            });
        }
        system->ganttCharts.push_back(std::move(compiled));
    }
}
