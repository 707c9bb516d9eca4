/*
 * Implements the type handle over shared type_data nodes. The make functions build a node with a
 * fixed number of child slots and then fill them. Every query walks down first children and asks
 * strips() at each node whether it is a wrapper to look through. The strip_t mode decides whether
 * ranges are looked through (bare, isKind) or stopped at (strippedToStructure, keepingPrefixes).
 * The functions here write only to nodes they have just made; relabel and replaceSymbol build
 * fresh trees through copyTree rather than editing shared ones.
 */
#include "model/Type.h"

#include "model/Expression.h"
#include "model/Symbols.h"

#include <functional>

namespace Mavo {

// One child slot of a node. The label stays empty unless a maker sets it: labelChildren,
// makeLabel, makeTypedef or makeScoped.
struct type_child_t {
    std::string label;
    type_t type;
};

class type_t::type_data {
public:
    // Every slot starts with an empty label and an empty handle, and makers fill the slots
    // afterwards, so a slot can stay empty, for example for a null symbol in makeScoped.
    type_data(node_kind_t kind, source_range_t range, uint32_t childCount) : kind(kind), range(range), children(childCount) {}

    node_kind_t kind;
    source_range_t range;
    // Only makeRange sets this, on the two carrier nodes that hold a range's bounds.
    expression_t expression;
    std::vector<type_child_t> children;
};

namespace {

// Kinds with a structure of their own; every other kind is a prefix over one child.
bool isStructuralKind(int32_t kind)
{
    switch (kind) {
    case TYPE_RATE:
    case TYPE_FRACTION:
    case TYPE_ARRAY:
    case TYPE_PROCESS_SET:
    case TYPE_INSTANCE:
    case TYPE_FUNCTION:
    case TYPE_LSC_INSTANCE:
        return true;
    default:
        // These spans rely on the numeric order of node_kind_t: any kind numbered inside them
        // counts as structural, so inserting a kind there changes what strips and isPrefixNode do
        // with it.
        return (kind >= TYPE_UNKNOWN && kind <= TYPE_BRANCHPOINT) || (kind >= TYPE_TIGRAPH && kind <= TYPE_REF) ||
               (kind >= TYPE_TYPEDEF && kind <= TYPE_PROCESS);
    }
}

// The process-variable and dynamic-sum kinds count as prefixes by number but are made
// as leaves, so walks must not descend into them.
bool isLeafByMaking(int32_t kind) { return kind == TYPE_PROCESS_VAR || kind == TYPE_DYNAMIC_SUM; }

} // namespace

bool type_t::operator<(const type_t& other) const
{
    // An empty handle sorts before every non-empty one, and two empty handles are equivalent.
    // std::less gives a total order over node addresses, which raw pointer comparison does not
    // guarantee.
    if (!other.node) {
        return false;
    }
    return !node || std::less<const type_data*>()(node.get(), other.node.get());
}

node_kind_t type_t::kind() const { return node ? node->kind : TYPE_UNKNOWN; }

bool type_t::isUnknown() const { return !node || node->kind == TYPE_UNKNOWN; }

bool type_t::isPrefixNode() const { return node && !isStructuralKind(node->kind); }

uint32_t type_t::childCount() const { return static_cast<uint32_t>(node->children.size()); }

type_t type_t::childType(uint32_t i) const { return node->children[i].type; }

const std::string& type_t::childLabel(uint32_t i) const { return node->children[i].label; }

expression_t type_t::boundExpression() const { return node->expression; }

source_range_t type_t::sourceRange() const { return node->range; }

namespace {

enum class strip_t { throughRanges, stopAtRanges };

// Whether a strip continues from this node into its first child.
bool strips(const type_t::type_data& node, strip_t how)
{
    // A wrapper without children cannot be descended, so a walk stops on it and treats it as the
    // answer.
    if (node.children.empty()) {
        return false;
    }
    switch (node.kind) {
    case TYPE_RANGE:
        return how == strip_t::throughRanges;
    case TYPE_LABEL:
    case TYPE_REF:
        return true;
    default:
        // Prefix kinds pass through here, except the leaf-by-making kinds, which isStructuralKind
        // alone would let through.
        return !isStructuralKind(node.kind) && !isLeafByMaking(node.kind);
    }
}

} // namespace

bool type_t::isKind(node_kind_t k) const
{
    const type_t* t = this;
    while (t->node) {
        const type_data& n = *t->node;
        // A process variable or dynamic sum matches only its own kind; the walk never looks below
        // it.
        if (isLeafByMaking(n.kind)) {
            return n.kind == k;
        }
        if (n.kind == k) {
            return true;
        }
        // Because ranges are stripped, const int[0,5] (CONST, RANGE, INT) answers true for
        // TYPE_CONST, TYPE_RANGE and TYPE_INT, but false for TYPE_ARRAY.
        if (!strips(n, strip_t::throughRanges)) {
            return false;
        }
        t = &n.children[0].type;
    }
    // The loop ends here only on an empty handle, such as an unfilled child slot, which matches
    // the unknown kind alone.
    return k == TYPE_UNKNOWN;
}

// The fits chain below is nested: formula accepts all that constraint does, constraint all that
// guard does, guard all that invariant does, and invariant all integer-like types.
bool type_t::isIntegerLike() const { return isKind(TYPE_INT) || isKind(TYPE_BOOL) || isKind(TYPE_PROCESS_VAR); }

bool type_t::isNumeric() const { return isKind(TYPE_NUMERIC) || isKind(TYPE_INT) || isKind(TYPE_DOUBLE); }

bool type_t::fitsInvariant() const { return isKind(TYPE_INVARIANT) || isIntegerLike(); }

bool type_t::fitsGuard() const { return isKind(TYPE_GUARD) || fitsInvariant(); }

bool type_t::fitsConstraint() const { return isKind(TYPE_CONSTRAINT) || fitsGuard(); }

bool type_t::fitsFormula() const { return isKind(TYPE_FORMULA) || fitsConstraint(); }

bool type_t::isConstant() const
{
    // Needs a non-empty handle. The default case follows child 0, so urgent const int is constant,
    // a range is constant when its base is, and a childless leaf is not.
    switch (node->kind) {
    case TYPE_CONST:
        return true;
    case TYPE_RECORD:
        for (const auto& field : node->children) {
            if (!field.type.isConstant()) {
                return false;
            }
        }
        return true;
    case TYPE_PROCESS:
    case TYPE_INSTANCE:
    case TYPE_FUNCTION:
    case TYPE_LSC_INSTANCE:
        return false;
    default:
        return !node->children.empty() && node->children[0].type.node && node->children[0].type.isConstant();
    }
}

bool type_t::isFullyMutable() const
{
    switch (node->kind) {
    case TYPE_CONST:
    case TYPE_PROCESS:
    case TYPE_INSTANCE:
    case TYPE_FUNCTION:
    case TYPE_LSC_INSTANCE:
        return false;
    case TYPE_RECORD:
        for (const auto& field : node->children) {
            if (!field.type.isFullyMutable()) {
                return false;
            }
        }
        return true;
    default:
        // A childless leaf or an empty first slot counts as mutable. A record with one const field
        // and one int field is neither constant nor fully mutable.
        return node->children.empty() || !node->children[0].type.node || node->children[0].type.isFullyMutable();
    }
}

type_t type_t::bare() const
{
    type_t t = *this;
    while (t.node && strips(*t.node, strip_t::throughRanges)) {
        t = type_t(t.node->children[0].type);
    }
    return t;
}

type_t type_t::bareElement() const
{
    type_t t = bare();
    // Each array level's element is stripped again, so for a two-level array of int[0,5] the
    // result is the INT node under the range.
    while (t.node && t.node->kind == TYPE_ARRAY && !t.node->children.empty()) {
        t = t.node->children[0].type.bare();
    }
    return t;
}

type_t type_t::strippedToStructure() const
{
    type_t t = *this;
    while (t.node && strips(*t.node, strip_t::stopAtRanges)) {
        t = type_t(t.node->children[0].type);
    }
    return t;
}

type_t type_t::arrayIndexType() const
{
    type_t t = strippedToStructure();
    // Answers child 1 of whatever structure is reached; for an array made by makeArray that is the
    // size slot.
    return t.node && t.node->children.size() > 1 ? t.node->children[1].type : type_t();
}

uint32_t type_t::fieldCount() const
{
    type_t t = strippedToStructure();
    // Counts every child of the structure, so a function counts its result in child 0 along with
    // its parameters.
    return t.node ? static_cast<uint32_t>(t.node->children.size()) : 0;
}

std::string type_t::fieldLabel(uint32_t i) const
{
    type_t t = strippedToStructure();
    return t.node && i < t.node->children.size() ? t.node->children[i].label : std::string();
}

int32_t type_t::fieldIndex(const std::string& name) const
{
    // Unlike fieldLabel, this uses bare() and so also looks through ranges. With duplicate labels
    // the first match wins.
    type_t t = bare();
    if (!t.node) {
        return -1;
    }
    const auto& children = t.node->children;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].label == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

std::pair<expression_t, expression_t> type_t::rangeBounds() const
{
    const type_data* n = node.get();
    // Follows child 0 whatever the kind. For an array of int[0,5], child 0 of the ARRAY is the
    // RANGE, so the bounds are 0 and 5.
    while (n && n->kind != TYPE_RANGE) {
        n = n->children.empty() ? nullptr : n->children[0].type.node.get();
    }
    // A range short of its two carrier slots yields a pair of default expressions.
    if (!n || n->children.size() < 3) {
        return {};
    }
    return {n->children[1].type.boundExpression(), n->children[2].type.boundExpression()};
}

type_t type_t::elementType() const { return keepingPrefixes(0); }

type_t type_t::childTypeKeepingPrefixes(uint32_t i) const { return keepingPrefixes(i); }

// Labels and references are dropped, while each prefix is rebuilt as a new unpositioned node. The
// result is therefore a different handle on every call and never compares equal to an earlier one.
// For const applied to an array, the result is a new CONST over the array's child 0.
type_t type_t::keepingPrefixes(uint32_t i) const
{
    if (!node) {
        return {};
    }
    const auto& children = node->children;
    if (node->kind == TYPE_LABEL || node->kind == TYPE_REF) {
        return children.empty() ? type_t() : children[0].type.keepingPrefixes(i);
    }
    if (strips(*node, strip_t::stopAtRanges)) {
        return makePrefixed(children[0].type.keepingPrefixes(i), node->kind, source_range_t::unpositioned());
    }
    return i < children.size() ? children[i].type : type_t();
}

type_t type_t::makeNode(node_kind_t kind, source_range_t range, uint32_t childCount)
{
    // Each call makes a distinct node, and since handles compare by identity, equal-looking types
    // made separately are unequal.
    return type_t(std::make_shared<type_data>(kind, range, childCount));
}

type_t type_t::makeBasic(node_kind_t kind, source_range_t range) { return makeNode(kind, range, 0); }

type_t type_t::makePrefixed(const type_t& type, node_kind_t kind, source_range_t range)
{
    type_t t = makeNode(kind, range, 1);
    t.node->children[0].type = type;
    return t;
}

type_t type_t::makeLabel(const type_t& type, const std::string& name, source_range_t range)
{
    type_t t = makeNode(TYPE_LABEL, range, 1);
    t.node->children[0] = {name, type};
    return t;
}

type_t type_t::makeTypedef(const std::string& name, const type_t& type, source_range_t range)
{
    type_t t = makeNode(TYPE_TYPEDEF, range, 1);
    t.node->children[0] = {name, type};
    return t;
}

type_t type_t::makeRange(const type_t& base, const expression_t& lower, const expression_t& upper, source_range_t range)
{
    type_t t = makeNode(TYPE_RANGE, range, 3);
    // Children are types, so each bound rides in a childless unknown-kind carrier. boundExpression
    // reads it, and copyTree rewrites it.
    type_t lowerCarrier = makeBasic(TYPE_UNKNOWN, range);
    lowerCarrier.node->expression = lower;
    type_t upperCarrier = makeBasic(TYPE_UNKNOWN, range);
    upperCarrier.node->expression = upper;
    t.node->children[0].type = base;
    t.node->children[1].type = lowerCarrier;
    t.node->children[2].type = upperCarrier;
    return t;
}

type_t type_t::makeArray(const type_t& element, const type_t& size, source_range_t range)
{
    type_t t = makeNode(TYPE_ARRAY, range, 2);
    t.node->children[0].type = element;
    t.node->children[1].type = size;
    return t;
}

namespace {

// Labels the children from a list of names; a missing name leaves the label empty.
void labelChildren(std::vector<type_child_t>& children, std::size_t first, const std::vector<type_t>& types,
                   const std::vector<std::string>& names)
{
    for (std::size_t i = 0; i < types.size(); ++i) {
        // With fewer names than types, the extra children keep empty labels; surplus names are
        // ignored. The children vector must already have slots up to first plus types.size().
        children[first + i] = {i < names.size() ? names[i] : std::string(), types[i]};
    }
}

} // namespace

type_t type_t::makeRecord(const std::vector<type_t>& fields, const std::vector<std::string>& names, source_range_t range)
{
    type_t t = makeNode(TYPE_RECORD, range, static_cast<uint32_t>(fields.size()));
    labelChildren(t.node->children, 0, fields, names);
    return t;
}

type_t type_t::makeFunction(const type_t& result, const std::vector<type_t>& parameters,
                            const std::vector<std::string>& names, source_range_t range)
{
    // Child 0 holds the unlabelled result and parameters start at slot 1, so a function with two
    // parameters has three children.
    type_t t = makeNode(TYPE_FUNCTION, range, static_cast<uint32_t>(parameters.size() + 1));
    t.node->children[0].type = result;
    labelChildren(t.node->children, 1, parameters, names);
    return t;
}

type_t type_t::makeScoped(node_kind_t kind, const scope_t& scope, source_range_t range)
{
    const uint32_t count = scope.symbolCount();
    type_t t = makeNode(kind, range, count);
    for (uint32_t i = 0; i < count; ++i) {
        const identifier_t symbol = scope.symbolAt(i);
        // A null symbol leaves its slot with an empty label and an empty handle.
        if (!symbol.isNull()) {
            t.node->children[i] = {symbol.name(), symbol.type()};
        }
    }
    return t;
}

type_t type_t::makeProcess(const scope_t& members, source_range_t range) { return makeScoped(TYPE_PROCESS, members, range); }

type_t type_t::makeInstance(const scope_t& parameters, source_range_t range)
{
    return makeScoped(TYPE_INSTANCE, parameters, range);
}

type_t type_t::makeLscInstance(const scope_t& parameters, source_range_t range)
{
    return makeScoped(TYPE_LSC_INSTANCE, parameters, range);
}

type_t type_t::makeProcessSet(const type_t& type, source_range_t range)
{
    type_t t = makeNode(TYPE_PROCESS_SET, range, 0);
    // Takes the slot list of type, with its labels and shared child handles, but not its kind.
    // Needs a non-empty type.
    t.node->children = type.node->children;
    return t;
}

template <typename CopyExpression>
type_t type_t::copyTree(const CopyExpression& copyExpression, const std::string* from, const std::string* to) const
{
    if (!node) {
        return {};
    }
    // Children are copied recursively, so the copy shares no node with the source. Kind and range
    // are kept, and the expression goes through copyExpression.
    type_t t = makeNode(node->kind, node->range, childCount());
    t.node->expression = copyExpression(node->expression);
    for (std::size_t i = 0; i < node->children.size(); ++i) {
        t.node->children[i] = {node->children[i].label, node->children[i].type.copyTree(copyExpression, from, to)};
    }
    // The rename runs after the children are copied and touches only a label node's own slot.
    // Typedef names and record field labels are left as they are.
    if (from && node->kind == TYPE_LABEL && !t.node->children.empty() && t.node->children[0].label == *from) {
        t.node->children[0].label = *to;
    }
    return t;
}

type_t type_t::relabel(const std::string& from, const std::string& to) const
{
    return copyTree([](const expression_t& e) { return e; }, &from, &to);
}

type_t type_t::replaceSymbol(const identifier_t& symbol, const expression_t& expression) const
{
    return copyTree(
        [&](const expression_t& e) { return e.isNull() ? e : e.replaceByExpression(symbol, expression); }, nullptr,
        nullptr);
}

} // namespace Mavo
