#pragma once

// A statement builder that declares where a model's own builder would (the function
// being built, else the open template, else the globals) and opens its inner state to
// the tests, so the expression and statement builders are tested without the system
// builder; with the parser, small texts are parsed straight into the document.

#include "frontend/StatementBuilder.h"
#include "frontend/parser/Parser.h"
#include "model/Template.h"
#include "model/TimedAutomataSystem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Mavo::testing {

class BuilderProbe : public StatementBuilder {
public:
    explicit BuilderProbe(TimedAutomataSystem& system) : StatementBuilder(system)
    {
        // Errors are only recorded once the position table has an entry.
        notePosition(0, 0, 1, "probe");
    }

    variable_rec_t& addVariable(const type_t& type, const char* name, const expression_t& initialiser) override
    {
        if (currentFunction != nullptr) {
            return document.addVariableToFunction(*currentFunction, topScope(), type, name, initialiser);
        }
        return document.addVariable(declarations(), type, name, initialiser);
    }

    bool addFunction(const type_t& type, const char* name) override
    {
        function_rec_t* function = nullptr;
        const bool fresh = document.declareFunction(declarations(), type, name, function);
        currentFunction = function;
        return fresh;
    }

    // Stands in for the property builder: keeps each finished query formula.
    void property() override { formulas.push_back(popExpression()); }

    std::vector<expression_t> formulas;

    void enterTemplate(template_rec_t& record)
    {
        currentTemplate = &record;
        pushScope(record.declarations.scope);
    }

    void leaveTemplate()
    {
        currentTemplate = nullptr;
        popScope();
    }

    using ExpressionBuilder::popExpression;
    using ExpressionBuilder::popType;
    using ExpressionBuilder::scopeDepth;
    using ExpressionBuilder::topScope;
    using StatementBuilder::blocks;
    using StatementBuilder::currentFunction;

    std::vector<type_t>& types() { return typeStack; }
    expression_t top() const { return exprStack.back(); }
    type_t topTypeHere() const { return typeStack.back(); }
    std::size_t depth() const { return exprStack.size(); }

    // Parses a fragment of declarations (or of the given part) into the document.
    int32_t parseText(const std::string& text, int32_t part = PART_DECLARATION)
    {
        return parseModelFragment(text.c_str(), *this, true, part, "/nta/declaration");
    }

    int32_t parseQueries(const std::string& text) { return parseQueryText(text.c_str(), *this, "/nta/queries"); }

private:
    declarations_t& declarations()
    {
        return currentTemplate != nullptr ? currentTemplate->declarations : document.globalDeclarations();
    }
};

} // namespace Mavo::testing
