// Model text of the document's records. The text of a function is parsed again when the
// observer of a scenario query copies a chart's functions, so it is model syntax: the
// head, the local variables (those of nested blocks included) and then the body.
// Expressions are written with the plain assignment " = ".

#include "model/Declarations.h"
#include "model/ScenarioChart.h"
#include "model/Statement.h"
#include "model/Template.h"
#include "model/TimedAutomataSystem.h"

#include <string>

namespace Mavo {

namespace {

std::string exprText(const expression_t& expr) { return expr.isNull() ? std::string() : expr.text(false); }

std::string nameOf(const identifier_t& symbol) { return symbol.isNull() ? std::string() : symbol.name(); }

std::string typeTextOf(const identifier_t& symbol)
{
    return symbol.isNull() ? type_t().declarationText() : symbol.type().declarationText();
}

// Drops the separator after the last item of a list.
void dropFinalSeparator(std::string& text)
{
    if (text.size() >= 2) {
        text.resize(text.size() - 2);
    }
}

std::string endPointText(const location_rec_t* location, const branchpoint_rec_t* branchpoint)
{
    if (location) {
        return location->text();
    }
    if (branchpoint) {
        return "BRANCHPOINT (" + nameOf(branchpoint->symbol) + ")";
    }
    return {};
}

} // namespace

// ---- functions and variables ----

std::string function_rec_t::sourceText() const
{
    const type_t signature = symbol.isNull() ? type_t() : symbol.type();
    const uint32_t children = signature == type_t() ? 0 : signature.childCount();
    std::string text = children > 0 ? signature.childType(0).declarationText() : type_t().declarationText();
    text += ' ';
    text += nameOf(symbol);
    text += '(';
    // Parameters without a name are left out; the separator goes only when one was
    // written, so the head keeps its name and parenthesis either way.
    bool anyParameter = false;
    for (uint32_t i = 1; i < children; ++i) {
        const std::string& label = signature.childLabel(i);
        if (!label.empty()) {
            text += signature.childType(i).declarationText() + ' ' + label + ", ";
            anyParameter = true;
        }
    }
    if (anyParameter) {
        dropFinalSeparator(text);
    }
    text += ")\n{\n";
    for (const variable_rec_t& variable : variables) {
        text += "    " + variable.sourceText() + ";\n";
    }
    if (body) {
        text += body->text("\t");
    }
    text += '}';
    return text;
}

std::string variable_rec_t::sourceText() const
{
    const std::string declaration = typeTextOf(symbol);
    std::string text;
    const std::string::size_type bracket = declaration.find('[');
    if (!symbol.isNull() && symbol.type().isKind(TYPE_ARRAY) && bracket != std::string::npos) {
        // The name goes before the sizes: int a[5], const int a[5].
        text = declaration.substr(0, bracket) + ' ' + nameOf(symbol) + declaration.substr(bracket);
    } else {
        // Also an array given by a type name, which reads A a.
        text = declaration + ' ' + nameOf(symbol);
    }
    if (!initialiser.isNull()) {
        text += " = " + initialiser.text(false);
    }
    return text;
}

// ---- sections of a declaration block ----

std::string declarations_t::constantsText() const
{
    if (variables.empty()) {
        return {};
    }
    std::string text = "// constants\n";
    for (const variable_rec_t& variable : variables) {
        if (!variable.symbol.isNull() && variable.symbol.type().kind() == TYPE_CONST) {
            text += variable.sourceText() + ";\n";
        }
    }
    return text;
}

std::string declarations_t::typedefsText() const
{
    std::string text;
    const uint32_t count = scope.isNull() ? 0 : scope.symbolCount();
    for (uint32_t i = 0; i < count; ++i) {
        const identifier_t symbol = scope.symbolAt(i);
        const type_t type = symbol.type();
        if (type.kind() == TYPE_TYPEDEF) {
            if (text.empty()) {
                text = "// type definitions\n";
            }
            text += type.declarationText() + ";\n";
        }
    }
    return text;
}

std::string declarations_t::variablesText(bool skipFirst) const
{
    auto variable = variables.begin();
    if (skipFirst && variable != variables.end()) {
        ++variable;
    }
    if (variable == variables.end()) {
        return {};
    }
    std::string text = "// variables\n";
    for (; variable != variables.end(); ++variable) {
        if (variable->symbol.isNull() || variable->symbol.type().kind() != TYPE_CONST) {
            text += variable->sourceText() + ";\n";
        }
    }
    return text;
}

std::string declarations_t::functionsText() const
{
    if (functions.empty()) {
        return {};
    }
    std::string text = "// functions\n";
    for (const function_rec_t& function : functions) {
        text += function.sourceText() + "\n\n";
    }
    return text;
}

std::string declarations_t::text(bool skipFirst) const
{
    return constantsText() + "\n" + typedefsText() + "\n" + variablesText(skipFirst) + "\n" + functionsText();
}

// ---- automata, charts and priorities ----

std::string location_rec_t::text() const { return "LOCATION (" + nameOf(symbol) + ", " + exprText(invariant) + ")"; }

std::string edge_rec_t::text() const
{
    return "EDGE (" + endPointText(sourceLocation, sourceBranchpoint) + " " +
           endPointText(targetLocation, targetBranchpoint) + ")\n" + "\t" + exprText(guard) + ", " + exprText(sync) +
           ", " + exprText(assignment);
}

std::string template_rec_t::parameterText() const
{
    std::string text;
    const uint32_t count = parameters.isNull() ? 0 : parameters.symbolCount();
    for (uint32_t i = 0; i < count; ++i) {
        const identifier_t parameter = parameters.symbolAt(i);
        text += typeTextOf(parameter) + ' ' + nameOf(parameter) + ", ";
    }
    if (count > 0) {
        dropFinalSeparator(text);
    }
    return text;
}

std::string lsc_region_t::text() const
{
    std::string text = "s(";
    if (hasMessage()) {
        text += "m:" + exprText(message.label) + ' ';
    }
    if (hasCondition()) {
        text += "c:";
        if (condition.hot) {
            text += " HOT ";
        }
        text += exprText(condition.label) + ' ';
    }
    if (hasUpdate()) {
        text += "u:" + exprText(update.label) + ' ';
    }
    text.pop_back();
    text += ')';
    return text;
}

std::string chan_priority_rec_t::text() const
{
    const std::string headText = exprText(head);
    std::string text = "chan priority " + (headText.empty() ? std::string("default") : headText);
    for (const entry_t& entry : tail) {
        if (entry.separator == '<') {
            text += " < ";
        } else {
            text += static_cast<char>(entry.separator);
            text += ' ';
        }
        text += exprText(entry.channel);
    }
    return text;
}

} // namespace Mavo
