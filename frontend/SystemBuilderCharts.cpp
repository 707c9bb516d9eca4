// The scenario-chart operations of the system builder: instance lines, messages,
// conditions, updates and the prechart flag.

#include "frontend/SystemBuilder.h"

#include "model/NodeKind.h"

namespace Mavo {

// Both tests must pass, so a name that resolves to something else, such as a template or a
// variable, is not accepted as a line.
bool SystemBuilder::resolveInstanceLine(const std::string& name, identifier_t& symbol) const
{
    return resolve(name, symbol) && symbol.type().isKind(TYPE_INSTANCE_LINE);
}

// Appends a fresh line to the current template and makes it the target of the next instanceName
// call. It dereferences currentTemplate without a check, so it must only be called inside a
// template.
void SystemBuilder::procInstanceLine() { currentInstanceLine = &currentTemplate->appendInstanceLine(); }

void SystemBuilder::instanceName(const char* name, bool withArguments)
{
    const std::string text = name;
    identifier_t symbol;
    // For a name such as "P(1,2)" the template name is the text before the first '('. When there
    // is no '(', find yields npos and substr keeps the whole text.
    if (withArguments) {
        const std::string templateName = text.substr(0, text.find('('));
        if (!resolve(templateName, symbol) || symbol.type().kind() != TYPE_INSTANCE) {
            emitError("$Not_a_template");
        }
    } else if (resolve(text, symbol) && symbol.type().kind() == TYPE_INSTANCE) {
        // Naming a template bare is an error when it still has parameters. For example, "P" for a
        // template with two parameters needs arguments. A template with a null or empty parameter
        // scope passes.
        const instance_rec_t* record = instanceRecordOf(symbol);
        if (record != nullptr && !record->parameters.isNull() && record->parameters.symbolCount() != 0) {
            emitError("$Wrong_number_of_arguments_in_instance_line_name");
        }
    }
    // A name read outside a chart, or after its chart has ended, has no line to name.
    if (currentInstanceLine == nullptr || currentTemplate == nullptr) {
        return;
    }
    // The line is declared even after an error above, under the full text (for example "P(1,2)"),
    // with the record as the symbol's payload.
    currentInstanceLine->symbol = currentTemplate->declarations.scope.declare(
        text, type_t::makeBasic(TYPE_INSTANCE_LINE), currentInstanceLine);
}

void SystemBuilder::instanceNameBegin(const char*)
{
    // Opens a child scope that already holds the parameters collected so far, then resets
    // parameters to a new root. The argument expressions are read inside this scope, and
    // instancNameEnd pops it.
    const scope_t own = topScope().makeChild();
    own.addAllFrom(parameters);
    pushScope(own);
    parameters = scope_t::makeRoot();
}

void SystemBuilder::instancNameEnd(const char* name, uint32_t argumentCount)
{
    // The scope is copied before it is popped, because bindInstanceArguments below still needs it.
    const scope_t own = topScope();
    popScope();

    identifier_t symbol;
    instance_rec_t* source = nullptr;
    if (resolve(name, symbol) && symbol.type().kind() == TYPE_INSTANCE) {
        source = instanceRecordOf(symbol);
    }
    if (source == nullptr) {
        // When the name is not an instance or template, its arguments are discarded so the
        // expression stack stays balanced. No line is declared.
        popExpressions(static_cast<int32_t>(argumentCount));
        return;
    }
    // The child count of the template's type is the number of parameters still needing arguments.
    // For example, with 2 unbound and 3 given, the error is "$Too_many_arguments" and all 3
    // expressions are popped.
    const uint32_t unbound = symbol.type().childCount();
    if (argumentCount != unbound) {
        emitError(argumentCount < unbound ? "$Too_few_arguments" : "$Too_many_arguments");
        popExpressions(static_cast<int32_t>(argumentCount));
        return;
    }
    const std::vector<expression_t> arguments = popArguments(unbound);
    // Rebuilds the name from the argument texts, for example "P" with arguments 1 and x gives
    // "P(1,x)". It then goes through instanceName, which checks and declares it.
    std::string text = name;
    text += '(';
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i != 0) {
            text += ',';
        }
        text += arguments[i].text();
    }
    text += ')';
    instanceName(text.c_str(), true);
    if (currentInstanceLine == nullptr || currentTemplate == nullptr) {
        return;
    }
    document.bindInstanceArguments(*currentInstanceLine, *source, own, arguments);
    // The dependencies of arguments bound to restricted parameters of the template join the line's
    // sizeParameters.
    restrictArguments(*source, arguments, currentInstanceLine->sizeParameters);
}

// A chart's label belongs to the element read just before it. Starting a message, a
// condition or an update ends the element of the other two kinds, so that a label of
// the wrong kind is dropped instead of rewriting an earlier element.

void SystemBuilder::procMessage(const char* source, const char* target, int32_t location, bool inPrechart)
{
    // All three current records are cleared before any check. After a failed lookup the following
    // label therefore finds no element and is dropped.
    currentMessage = nullptr;
    currentCondition = nullptr;
    currentLscUpdate = nullptr;
    identifier_t from;
    identifier_t to;
    if (!resolveInstanceLine(source, from)) {
        emitError("$No_such_instance_line_(source)");
        return;
    }
    if (!resolveInstanceLine(target, to)) {
        emitError("$No_such_instance_line_(destination)");
        return;
    }
    currentMessage = &currentTemplate->appendMessage(from, to, location, inPrechart);
}

void SystemBuilder::procMessage(int32_t direction)
{
    // The channel is popped even when no message is open, keeping the stack balanced for the next
    // element.
    const expression_t channel = popExpression();
    if (currentMessage != nullptr) {
        currentMessage->label = expression_t::makeSync(channel, direction, currentSourceRange());
    }
}

void SystemBuilder::procCondition(const std::vector<std::string>& anchors, int32_t location, bool inPrechart,
                                  bool hot)
{
    currentMessage = nullptr;
    currentCondition = nullptr;
    currentLscUpdate = nullptr;
    bool failed = false;
    std::vector<identifier_t> lines;
    for (const std::string& anchor : anchors) {
        identifier_t symbol;
        if (!resolveInstanceLine(anchor, symbol)) {
            emitError("$No_such_instance_line_(anchor)");
            failed = true;
        } else if (!failed) {
            lines.push_back(symbol);
        }
    }
    if (hot && inPrechart) {
        emitWarning("$In_the_prechart_all_conditions_are_cold");
        hot = false;
    }
    if (!failed) {
        currentCondition = &currentTemplate->appendCondition(lines, location, inPrechart, hot);
        // A condition starts as the constant 1, so one without a label holds true until
        // procCondition replaces it.
        currentCondition->label = makeConstant(1);
    }
}

void SystemBuilder::procCondition()
{
    // Popped unconditionally, like the message label.
    const expression_t condition = popExpression();
    if (currentCondition != nullptr) {
        currentCondition->label = condition;
    }
}

void SystemBuilder::procLscUpdate(const char* anchor, int32_t location, bool inPrechart)
{
    currentMessage = nullptr;
    currentCondition = nullptr;
    currentLscUpdate = nullptr;
    identifier_t symbol;
    if (!resolveInstanceLine(anchor, symbol)) {
        emitError("$No_such_instance_line_(anchor)");
        return;
    }
    currentLscUpdate = &currentTemplate->appendLscUpdate(symbol, location, inPrechart);
    // An update without a label keeps the constant 1 as a placeholder expression.
    currentLscUpdate->label = makeConstant(1);
}

void SystemBuilder::procLscUpdate()
{
    const expression_t update = popExpression();
    if (currentLscUpdate != nullptr) {
        currentLscUpdate->label = update;
    }
}

// Dereferences currentTemplate, so it needs an open template.
void SystemBuilder::hasPrechart(bool present) { currentTemplate->hasPrechart = present; }

} // namespace Mavo
