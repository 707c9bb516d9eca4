#pragma once
// Expressions of the model document as trees of shared nodes. The kind of a node fixes
// how many sub-expressions every walk visits (subCount), whatever the list holds; the
// list kinds keep that number in their value field. After a factory has made a node,
// only its type and the handles in its list change.
//
// Handles compare by node identity and are ordered by node address, the empty handle
// first, so they serve as keys of ordered maps.

#include "model/NodeKind.h"
#include "model/SourceRange.h"
#include "model/Symbols.h"
#include "model/Type.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace Mavo {

class expression_t {
public:
    // The node. Its first two fields are its source range; the value holds a 32-bit
    // integer sign-extended, or the bits of a double for a double constant.
    struct expression_data {
        int32_t start;
        int32_t end;
        node_kind_t kind;
        uint32_t depth; // levels of the tree as made: 1 for a node without subs
        uint64_t value;
        identifier_t symbol;
        type_t type;
        std::vector<expression_t> subs;

        expression_data(source_range_t range, node_kind_t kind, const type_t& type);
        expression_data(const expression_data&) = default;
        expression_data& operator=(const expression_data&) = delete;
        // Takes the nodes that only this one holds apart one at a time: releasing a long
        // chain node by node would recurse once per level.
        ~expression_data();

        void setSubs(std::vector<expression_t> list);
        // After sub handles were replaced.
        void refreshDepth();
    };

    expression_t() = default;

    static expression_t makeNode(node_kind_t kind, source_range_t range);
    static expression_t makeInt(int32_t value, source_range_t range);
    static expression_t makeDouble(double value, source_range_t range);
    static expression_t makeIdentifier(const identifier_t& symbol, source_range_t range);
    static expression_t makeDeadlock(source_range_t range);
    static expression_t makeExit(source_range_t range);
    static expression_t makeUnary(node_kind_t kind, const expression_t& sub, source_range_t range, const type_t& type);
    static expression_t makeBinary(node_kind_t kind, const expression_t& left, const expression_t& right,
                                   source_range_t range, const type_t& type);
    static expression_t makeTernary(node_kind_t kind, const expression_t& first, const expression_t& second,
                                    const expression_t& third, source_range_t range, const type_t& type);
    static expression_t makeList(node_kind_t kind, const std::vector<expression_t>& subs, source_range_t range,
                                 const type_t& type);
    // Direction 0 receives, 1 sends; the document's IO declarations also use 2.
    static expression_t makeSync(const expression_t& channel, int32_t direction, source_range_t range);
    static expression_t makeDot(const expression_t& sub, int32_t member, source_range_t range, const type_t& type);

    bool isNull() const { return !node; }
    bool operator==(const expression_t& other) const { return node == other.node; }
    bool operator!=(const expression_t& other) const { return node != other.node; }
    bool operator<(const expression_t& other) const;

    // The accessors need a non-empty handle, the subscripts an index below the list's length.
    node_kind_t kind() const { return node->kind; }
    const expression_data* nodePtr() const { return node.get(); }
    source_range_t sourceRange() const { return {node->start, node->end}; }
    const identifier_t& symbol() const { return node->symbol; }
    type_t type() const { return node ? node->type : type_t(); }
    void assignType(const type_t& type) { node->type = type; }
    // The integer of an int-typed node; otherwise 1 for a non-zero value and 0 for zero.
    int32_t intValue() const;
    double doubleValue() const;
    int32_t indexValue() const { return static_cast<int32_t>(node->value); }
    int32_t syncDirection() const { return static_cast<int32_t>(node->value); }
    expression_t& operator[](uint32_t i) { return node->subs[i]; }
    const expression_t& operator[](uint32_t i) const { return node->subs[i]; }
    const expression_t& subAt(uint32_t i) const { return node->subs[i]; }
    expression_t getSubCopy(uint32_t i) const { return node->subs[i]; }
    // The number of sub-expressions the kind prescribes; 0 for an empty handle.
    uint32_t subCount() const;
    // The number of levels of the tree: 0 for an empty handle, 1 for a leaf. Kept by the
    // factories and the rewriting operations here; a sub handle replaced through the
    // subscript does not update it.
    uint32_t depth() const { return node ? node->depth : 0; }

    // Binding strength in model text; std::runtime_error "Strange expression" for a
    // kind without one.
    static int32_t precedenceOfKind(int32_t kind) { return Mavo::precedenceOfKind(kind); }
    int32_t precedence() const { return Mavo::precedenceOfKind(node->kind); }

    // Model text (ExpressionText.cpp); assignStyle writes the plain assignment as ":=".
    std::string text(bool assignStyle = false) const;
    void appendText(std::string& buffer, bool assignStyle) const;
    static void appendBoundPrefix(std::string& buffer, const expression_t& boundKind);

    bool isDynamicKind() const { return node && Mavo::isDynamicKind(node->kind); }
    // Some node strictly below this one has a dynamic kind.
    bool containsDynamicKind() const;
    bool involvesClock() const;
    // Empty, or an integer-like constant that reads as true (int 1, or non-zero otherwise).
    bool isConstantTrue() const;
    // The symbol an lvalue-like expression designates, or the empty symbol.
    identifier_t designatedSymbol() const;
    identifier_t designatedSymbolConst() const { return designatedSymbol(); }
    // Same kinds, values, symbols and sub-trees; types and source ranges do not count.
    bool sameTree(const expression_t& other) const;
    // Adds every symbol an lvalue may designate, both branches of an inline if included.
    void collectDesignatedSymbols(symbol_set_t& symbols) const;
    bool designatesAnyOf(const symbol_set_t& symbols) const;

    // What the expression may write and read, a call counting with its function's sets
    // (ExpressionEffects.cpp); whether it computes with doubles (FloatingPointUse.cpp).
    void gatherWrites(symbol_set_t& symbols) const;
    bool writesAnything() const;
    bool writesAnyOf(const symbol_set_t& symbols) const;
    // With markRandom set, a random draw at this very node adds the empty symbol.
    void gatherReads(symbol_set_t& symbols, bool markRandom) const;
    bool readsAnyOf(const symbol_set_t& symbols) const;
    bool involvesFloatingPoint() const;

    // New node, same sub-expression handles.
    expression_t shallowCopy() const;
    // New nodes at every level; types and symbols are shared.
    expression_t deepCopy() const;
    expression_t replaceSymbol(const identifier_t& from, const identifier_t& to) const;
    // Every identifier of the symbol becomes the replacement itself; unchanged leaves are shared.
    expression_t replaceByExpression(const identifier_t& symbol, const expression_t& replacement) const;
    // Looks every symbol up again by name: in the scope chain, then in the fallback's.
    expression_t rebindByName(const scope_t& scope, const scope_t& fallback) const;

private:
    explicit expression_t(std::shared_ptr<expression_data> node) : node(std::move(node)) {}
    static expression_t make(node_kind_t kind, source_range_t range, const type_t& type);
    bool isDoubleConstant() const;
    // subCount(), bounded by the list actually held.
    uint32_t walkCount() const;

    std::shared_ptr<expression_data> node;
};

std::ostream& operator<<(std::ostream& out, const expression_t& expr);

} // namespace Mavo
