#pragma once

// Turns query text into PropertyEntry records over the current model document. Names in
// a query resolve against the model's global declarations; each formula is type-checked
// and then refused when the model checker cannot handle it for this model, by throwing
// Mavo::TypeException, which the parser records as an error of the document. The caller
// uses the records only when the document records no error.
//
// Counted (base::Object) so that the model checker and the command server can share it.

#include "base/Object.h"
#include "frontend/PropertyEntry.h"
#include "frontend/StatementBuilder.h"
#include "frontend/TypeChecker.h"
#include "model/Expression.h"
#include "model/TimedAutomataSystem.h"

#include <cstdio>
#include <string>
#include <vector>

class PropertyBuilder : public Mavo::StatementBuilder, public base::Object {
public:
    explicit PropertyBuilder(Mavo::TimedAutomataSystem& document);
    ~PropertyBuilder() override;

    // Annotation text from a block comment ("EXPECT:..."); kept until a record reads it,
    // also across parses. An empty text changes nothing.
    void expectText(const char* text) override;
    // End of one query formula: the formula on top of the expression stack becomes a record.
    void property() override;
    // Names the scenario-chart template of a scenario query; an unknown name or one that
    // is no scenario chart is an error of the query.
    void scenario(const char* name) override;
    // Drops the records of the last parse and parses the text as a query list.
    void parse(const char* text) override;
    bool isPropertyBuilder() override;

    // A query declares nothing.
    Mavo::variable_rec_t& addVariable(const Mavo::type_t& type, const char* name,
                                      const Mavo::expression_t& initialiser) override;
    bool addFunction(const Mavo::type_t& type, const char* name) override;

    // Sets the kind of the last record, or refuses the formula for this model.
    virtual void classifyProperty(const Mavo::expression_t& formula);

    const std::vector<PropertyEntry>& getProperties() const { return properties; }
    std::vector<PropertyEntry>& getPropertyList() { return properties; }
    // The first record of the last parse, or null when it made none.
    const PropertyEntry* getFirstProperty() const { return properties.empty() ? nullptr : &properties.front(); }
    void clearProperties() { properties.clear(); }
    // parse() over an open stream.
    void parseFile(std::FILE* stream);
    void typeCheck(const Mavo::expression_t& formula);
    // Whether the formula (by default the one on top of the expression stack) is answered
    // by random runs: Pmax, the probability, expectation and simulation forms, MITL.
    bool isStatistical(const Mavo::expression_t& formula);
    bool isStatistical();

private:
    // Fills the record's expectation fields from the annotation text.
    static void parseExpectation(const std::string& text, PropertyEntry& entry);
    // Whether some channel of the model, as the compiler lays them out (global channels
    // and those of every template that runs as a process or can be spawned), lacks the
    // broadcast prefix.
    bool anyChannelNotBroadcast() const;

    Mavo::TypeChecker checker;
    std::string expectationText;
    std::vector<PropertyEntry> properties;
};

// Whether the deadlock predicate stands anywhere in the expression.
bool containsDeadlock(const Mavo::expression_t& expression);

// Parses a query text into any builder, its lines registered under the path.
int32_t parsePropertyText(const char* text, Mavo::ParserBuilder& builder, const std::string& path);
