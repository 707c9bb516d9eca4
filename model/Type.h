#pragma once
// Types of the model language as immutable trees of shared nodes. A node has a kind
// (node_kind_t), a source range, an expression (only the bound carriers of a range have
// one) and labelled children. Prefix nodes (const, urgent, committed, broadcast, hybrid,
// meta) qualify their only child; the predicates and the stripping operations look
// through them, and through ranges, labels and references, as each one states.
//
// Handles compare by node identity: two separately made int types are different types.

#include "model/NodeKind.h"
#include "model/SourceRange.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Mavo {

class expression_t;
class identifier_t;
class scope_t;

class type_t {
public:
    class type_data;

    type_t() = default;

    bool operator==(const type_t& other) const { return node == other.node; }
    bool operator!=(const type_t& other) const { return node != other.node; }
    // By node address; the empty handle first.
    bool operator<(const type_t& other) const;

    // Accept an empty handle, which reads as kind unknown (158).
    node_kind_t kind() const;
    bool isUnknown() const;
    bool isPrefixNode() const;

    // Need a non-empty handle and, where given, an index below childCount().
    uint32_t childCount() const;
    type_t childType(uint32_t i) const;
    type_t childTypeAt(uint32_t i) const { return childType(i); }
    const std::string& childLabel(uint32_t i) const;
    expression_t boundExpression() const;
    source_range_t sourceRange() const;

    // Kind tests looking through prefixes, ranges, labels and references; an empty
    // handle is of kind unknown only.
    bool isKind(node_kind_t kind) const;
    bool isIntegerLike() const;
    bool isNumeric() const;
    bool fitsInvariant() const;
    bool fitsGuard() const;
    bool fitsConstraint() const;
    bool fitsFormula() const;

    // Constancy along the first children; a record is constant when all its fields are
    // and fully mutable when all its fields are. Need a non-empty handle.
    bool isConstant() const;
    bool hasConstPart() const { return isConstant(); }
    bool isFullyMutable() const;

    // Strips prefixes, ranges, labels and references.
    type_t bare() const;
    // bare(), then the element type through every array level.
    type_t bareElement() const;
    // These three strip prefixes, labels and references but stop at a range.
    type_t arrayIndexType() const;
    uint32_t fieldCount() const;
    std::string fieldLabel(uint32_t i) const;
    // Index of the first child of bare() with that label, or -1.
    int32_t fieldIndex(const std::string& name) const;
    // Lower and upper bound of the first range down the chain of first children.
    std::pair<expression_t, expression_t> rangeBounds() const;
    // Child 0 (child i) with the prefixes above it rebuilt over it, outermost first.
    type_t elementType() const;
    type_t childTypeKeepingPrefixes(uint32_t i) const;

    static type_t makeNode(node_kind_t kind, source_range_t range, uint32_t childCount);
    static type_t makeBasic(node_kind_t kind, source_range_t range = source_range_t::unpositioned());
    static type_t makePrefixed(const type_t& type, node_kind_t kind, source_range_t range = source_range_t::unpositioned());
    static type_t makeLabel(const type_t& type, const std::string& name, source_range_t range);
    static type_t makeTypedef(const std::string& name, const type_t& type, source_range_t range);
    static type_t makeRange(const type_t& base, const expression_t& lower, const expression_t& upper, source_range_t range);
    static type_t makeArray(const type_t& element, const type_t& size, source_range_t range);
    static type_t makeRecord(const std::vector<type_t>& fields, const std::vector<std::string>& names, source_range_t range);
    static type_t makeFunction(const type_t& result, const std::vector<type_t>& parameters,
                               const std::vector<std::string>& names, source_range_t range);
    static type_t makeProcess(const scope_t& members, source_range_t range);
    static type_t makeInstance(const scope_t& parameters, source_range_t range);
    static type_t makeLscInstance(const scope_t& parameters, source_range_t range);
    static type_t makeProcessSet(const type_t& type, source_range_t range);

    // Deep copy in which every label node naming `from` names `to`.
    type_t relabel(const std::string& from, const std::string& to) const;
    // Deep copy in which the symbol is replaced by the expression in every bound.
    type_t replaceSymbol(const identifier_t& symbol, const expression_t& expression) const;

    // The tree text and the model-syntax declaration text (TypeText.cpp).
    std::string text() const;
    std::string declarationText() const;

private:
    explicit type_t(std::shared_ptr<type_data> node) : node(std::move(node)) {}

    static type_t makeScoped(node_kind_t kind, const scope_t& scope, source_range_t range);
    type_t strippedToStructure() const;
    type_t keepingPrefixes(uint32_t i) const;
    template <typename CopyExpression>
    type_t copyTree(const CopyExpression& copyExpression, const std::string* from, const std::string* to) const;

    std::shared_ptr<type_data> node;
};

std::ostream& operator<<(std::ostream& out, const type_t& type);

} // namespace Mavo
