/*
 * Builds type checker test documents by hand. Each helper that makes a type or expression with a
 * position draws a fresh range from nextRange. errorAt and warningAt find a node's messages by
 * comparing the recorded start and end with that node's range. Declarations go into the shared
 * doc. Checking runs either as a whole-document walk with a new TypeChecker, or through one lazily
 * built checker that is reused for the rest of the test. Reading messages back also expects every
 * entry to carry the "(typechecking)" context.
 */
#pragma once
// Small documents built by hand for the type checker's tests: every node gets a range
// of its own, so a test can tell where a message was recorded.

#include "frontend/TypeChecker.h"

#include "model/Expression.h"
#include "model/TimedAutomataSystem.h"
#include "model/Type.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace korvan_test {

using namespace Mavo;

class CheckerFixture : public ::testing::Test {
public:
    CheckerFixture() { doc.recordPosition(0, 0, 1, ""); }

    // Hands out [position, position + 1] and then moves on by 2, so no two nodes share or touch a
    // range: with position starting at 10, the first call gives {10, 11} and the second {12, 13}.
    source_range_t nextRange()
    {
        const source_range_t range{position, position + 1};
        position += 2;
        return range;
    }

    // ---- types ----
    static type_t basic(node_kind_t kind) { return type_t::makeBasic(kind); }
    // Like basic, this gives the type no range of its own, so errorAt cannot single it out;
    // positioned and the makers below take one from nextRange.
    static type_t prefixed(const type_t& t, node_kind_t kind) { return type_t::makePrefixed(t, kind); }
    type_t positioned(node_kind_t kind) { return type_t::makeBasic(kind, nextRange()); }
    type_t intRange(int32_t lower, int32_t upper)
    {
        // The two bounds are num literals with ranges of their own. C++ leaves the order of
        // argument evaluation open, so the three ranges are distinct but their relative order is
        // not fixed.
        return type_t::makeRange(basic(TYPE_INT), num(lower), num(upper), nextRange());
    }
    type_t rangeOver(const type_t& base, const expression_t& lower, const expression_t& upper)
    {
        return type_t::makeRange(base, lower, upper, nextRange());
    }
    // The size becomes an index range from 0 to size - 1, so a size of 3 gives the index type
    // int[0,2].
    type_t arrayOf(const type_t& element, int32_t size) { return type_t::makeArray(element, intRange(0, size - 1), nextRange()); }
    type_t record(const std::vector<type_t>& fields, const std::vector<std::string>& names)
    {
        return type_t::makeRecord(fields, names, nextRange());
    }

    // ---- expressions ----
    expression_t num(int32_t value) { return expression_t::makeInt(value, nextRange()); }
    expression_t real(double value) { return expression_t::makeDouble(value, nextRange()); }
    expression_t boolean(bool value)
    {
        // A boolean literal is an integer literal of 1 or 0 whose type is then set to bool.
        expression_t e = expression_t::makeInt(value ? 1 : 0, nextRange());
        e.assignType(basic(TYPE_BOOL));
        return e;
    }
    expression_t id(const identifier_t& symbol) { return expression_t::makeIdentifier(symbol, nextRange()); }
    // Unary, binary, ternary and list nodes start with an empty type, which is left for the
    // checker to fill in.
    expression_t un(node_kind_t kind, const expression_t& a) { return expression_t::makeUnary(kind, a, nextRange(), type_t()); }
    expression_t bin(node_kind_t kind, const expression_t& a, const expression_t& b)
    {
        return expression_t::makeBinary(kind, a, b, nextRange(), type_t());
    }
    expression_t tern(node_kind_t kind, const expression_t& a, const expression_t& b, const expression_t& c)
    {
        return expression_t::makeTernary(kind, a, b, c, nextRange(), type_t());
    }
    expression_t list(node_kind_t kind, const std::vector<expression_t>& subs)
    {
        return expression_t::makeList(kind, subs, nextRange(), type_t());
    }
    // An initialiser list; a non-empty name marks an element written with a field name.
    expression_t initList(const std::vector<expression_t>& elements, const std::vector<std::string>& names = {})
    {
        std::vector<type_t> types;
        for (const expression_t& element : elements) {
            types.push_back(element.type());
        }
        // The record type is built from the elements' current types and the optional names. It
        // takes a second range, so the list node and its type can carry separate messages.
        return expression_t::makeList(LIST, elements, nextRange(), type_t::makeRecord(types, names, nextRange()));
    }
    expression_t element(const expression_t& array, const expression_t& index)
    {
        // The result takes the element type only when the array expression already has an array
        // type. Otherwise it stays untyped.
        const type_t type = array.type().isKind(TYPE_ARRAY) ? array.type().elementType() : type_t();
        return expression_t::makeBinary(ARRAY_ELEMENT, array, index, nextRange(), type);
    }
    expression_t assign(node_kind_t kind, const expression_t& a, const expression_t& b)
    {
        // An assignment node takes the type of its left operand.
        return expression_t::makeBinary(kind, a, b, nextRange(), a.type());
    }

    // ---- declarations ----
    identifier_t global(const std::string& name, const type_t& type, const expression_t& init = {})
    {
        return doc.addVariable(doc.globalDeclarations(), type, name, init).symbol;
    }
    variable_rec_t& globalRecord(const std::string& name, const type_t& type, const expression_t& init = {})
    {
        // Returns the stored record instead of the symbol, so a test can read the initialiser
        // after checking has run.
        return doc.addVariable(doc.globalDeclarations(), type, name, init);
    }
    function_rec_t& function(const std::string& name, const type_t& returnType, const std::vector<type_t>& parameters)
    {
        function_rec_t* record = nullptr;
        // declareFunction hands back the stored record through the out-parameter, and the
        // reference returned below points to it.
        doc.declareFunction(doc.globalDeclarations(), type_t::makeFunction(returnType, parameters, {}, nextRange()), name,
                            record);
        return *record;
    }

    // ---- checking ----
    TypeChecker& checker()
    {
        // Created on first use with &doc and false; the same instance serves every later call in
        // the test.
        if (!ownChecker) {
            ownChecker = std::make_unique<TypeChecker>(&doc, false);
        }
        return *ownChecker;
    }
    void walk()
    {
        // A walk always uses a new checker, independent of the one returned by checker().
        TypeChecker walker(&doc, false);
        doc.walk(walker);
    }

    std::vector<std::string> errors() const { return messagesOf(doc.errors); }
    std::vector<std::string> warnings() const { return messagesOf(doc.warnings); }
    // The message recorded at the node, or "" when none is.
    std::string errorAt(const expression_t& e) const { return messageAt(doc.errors, e.sourceRange()); }
    // Only types built with a range, such as those from positioned, intRange or record, can be
    // matched here.
    std::string errorAt(const type_t& t) const { return messageAt(doc.errors, t.sourceRange()); }
    std::string warningAt(const expression_t& e) const { return messageAt(doc.warnings, e.sourceRange()); }

    // The word of the type's top node: "int", "range", "type(169)"...
    static std::string typeText(const expression_t& e)
    {
        if (e.type() == type_t()) {
            return "<none>";
        }
        // Only the top node's kind is kept, so bounds, element types and prefixes do not appear in
        // the text.
        const std::string text = type_t::makeBasic(e.type().kind()).text();
        // Drops the first and last character of the kind's text.
        return text.substr(1, text.size() - 2);
    }

    // Public, so tests can declare into it directly and inspect its error and warning lists.
    TimedAutomataSystem doc;

private:
    static std::vector<std::string> messagesOf(const std::vector<diag_entry_t>& entries)
    {
        std::vector<std::string> messages;
        for (const diag_entry_t& entry : entries) {
            // A wrong context fails the test, but the message is still collected.
            EXPECT_EQ(entry.context, "(typechecking)");
            messages.push_back(entry.message);
        }
        return messages;
    }
    static std::string messageAt(const std::vector<diag_entry_t>& entries, source_range_t range)
    {
        std::string found;
        for (const diag_entry_t& entry : entries) {
            // Only an exact start and end match counts, so messages on enclosing or overlapping
            // nodes are ignored. Several at the same node are joined with "|" in recording order,
            // giving for example "A|B".
            if (entry.startPos == static_cast<uint32_t>(range.start) && entry.endPos == static_cast<uint32_t>(range.end)) {
                found += found.empty() ? entry.message : "|" + entry.message;
            }
        }
        return found;
    }

    // Node ranges start at 10, so the first one is {10, 11}.
    int32_t position = 10;
    std::unique_ptr<TypeChecker> ownChecker;
};

using Messages = std::vector<std::string>;

} // namespace korvan_test
