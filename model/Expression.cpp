/*
 * Builds expression nodes through one private factory, keeps their constants in a 64-bit value
 * field, and implements the walks and rewrites over the shared trees. Every walk visits walkCount
 * subs, the kind's prescribed count bounded by the list actually held, so a short list is never
 * read past its end. Rewrites make new nodes with shallowCopy and reassign only the copy's sub
 * handles, so the tree they start from is left unchanged. The destructor releases uniquely held
 * sub-nodes with an explicit stack instead of recursion.
 */
#include "model/Expression.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace Mavo {

namespace {

// Sign-extends through 64 bits so that casting the value back to int32_t restores the integer; for
// example, -1 is stored as all ones and its low 32 bits read back as -1.
uint64_t encodeInt(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

// memcpy copies the raw bits of the double so the value field holds it without loss; decodeDouble
// reverses this.
uint64_t encodeDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double decodeDouble(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// Depth starts at 1, a leaf; setSubs raises it when sub-expressions are given. Symbol and value
// start empty and 0.
expression_t::expression_data::expression_data(source_range_t range, node_kind_t kind, const type_t& type)
    : start(range.start), end(range.end), kind(kind), depth(1), value(0), type(type)
{
}

// Each sub node held by this node alone (use count 1) is moved onto the pending stack. Each node
// popped from it hands its own unique subs to the stack before it is released at the end of the
// iteration. Its destructor then finds only shared or moved-out handles, so the call depth stays
// at one level however long the chain is.
expression_t::expression_data::~expression_data()
{
    std::vector<std::shared_ptr<expression_data>> pending;
    const auto takeUnshared = [&pending](std::vector<expression_t>& list) {
        for (expression_t& sub : list) {
            if (sub.node && sub.node.use_count() == 1) {
                pending.push_back(std::move(sub.node));
            }
        }
    };
    takeUnshared(subs);
    while (!pending.empty()) {
        const std::shared_ptr<expression_data> next = std::move(pending.back());
        pending.pop_back();
        takeUnshared(next->subs);
        // next goes here; what it still holds is shared, so its release ends at once.
    }
}

void expression_t::expression_data::setSubs(std::vector<expression_t> list)
{
    subs = std::move(list);
    refreshDepth();
}

// One more than the deepest sub; for example, subs of depth 1 and 3 give 4. An empty sub handle
// counts as depth 0.
void expression_t::expression_data::refreshDepth()
{
    uint32_t deepest = 0;
    for (const expression_t& sub : subs) {
        deepest = std::max(deepest, sub.depth());
    }
    depth = deepest + 1;
}

// Every factory ends here, so each node is new and unshared when it is returned.
expression_t expression_t::make(node_kind_t kind, source_range_t range, const type_t& type)
{
    return expression_t(std::make_shared<expression_data>(range, kind, type));
}

expression_t expression_t::makeNode(node_kind_t kind, source_range_t range) { return make(kind, range, type_t()); }

expression_t expression_t::makeInt(int32_t value, source_range_t range)
{
    expression_t e = make(CONSTANT, range, type_t::makeBasic(TYPE_INT, source_range_t::unpositioned()));
    e.node->value = encodeInt(value);
    return e;
}

expression_t expression_t::makeDouble(double value, source_range_t range)
{
    expression_t e = make(CONSTANT, range, type_t::makeBasic(TYPE_DOUBLE, source_range_t::unpositioned()));
    e.node->value = encodeDouble(value);
    return e;
}

expression_t expression_t::makeIdentifier(const identifier_t& symbol, source_range_t range)
{
    expression_t e = make(IDENTIFIER, range, symbol.isNull() ? type_t() : symbol.type());
    e.node->symbol = symbol;
    return e;
}

expression_t expression_t::makeDeadlock(source_range_t range)
{
    return make(DEADLOCK, range, type_t::makeBasic(TYPE_CONSTRAINT, source_range_t::unpositioned()));
}

expression_t expression_t::makeExit(source_range_t range)
{
    return make(EXIT, range, type_t::makeBasic(TYPE_VOID, source_range_t::unpositioned()));
}

expression_t expression_t::makeUnary(node_kind_t kind, const expression_t& sub, source_range_t range, const type_t& type)
{
    expression_t e = make(kind, range, type);
    e.node->setSubs({sub});
    return e;
}

expression_t expression_t::makeBinary(node_kind_t kind, const expression_t& left, const expression_t& right,
                                      source_range_t range, const type_t& type)
{
    expression_t e = make(kind, range, type);
    e.node->setSubs({left, right});
    return e;
}

expression_t expression_t::makeTernary(node_kind_t kind, const expression_t& first, const expression_t& second,
                                       const expression_t& third, source_range_t range, const type_t& type)
{
    expression_t e = make(kind, range, type);
    e.node->setSubs({first, second, third});
    return e;
}

expression_t expression_t::makeList(node_kind_t kind, const std::vector<expression_t>& subs, source_range_t range,
                                    const type_t& type)
{
    expression_t e = make(kind, range, type);
    e.node->setSubs(subs);
    // List kinds read their sub count back from the value field in subCount; three subs store 3.
    e.node->value = encodeInt(static_cast<int32_t>(subs.size()));
    return e;
}

expression_t expression_t::makeSync(const expression_t& channel, int32_t direction, source_range_t range)
{
    expression_t e = make(SYNC, range, type_t());
    e.node->setSubs({channel});
    // The direction shares the value field and is read back by syncDirection.
    e.node->value = encodeInt(direction);
    return e;
}

expression_t expression_t::makeDot(const expression_t& sub, int32_t member, source_range_t range, const type_t& type)
{
    expression_t e = make(DOT, range, type);
    e.node->setSubs({sub});
    // The member index shares the value field and is read back by indexValue.
    e.node->value = encodeInt(member);
    return e;
}

bool expression_t::operator<(const expression_t& other) const
{
    // A strict weak order: the empty handle orders before every node.
    if (!other.node) {
        return false;
    }
    // std::less gives a total order even for pointers to unrelated nodes. If this handle is empty
    // and the other is not, the result is true; two empty handles are equivalent.
    return !node || std::less<const expression_data*>()(node.get(), other.node.get());
}

bool expression_t::isDoubleConstant() const { return node->kind == CONSTANT && node->type.isKind(TYPE_DOUBLE); }

// A double constant gives 1 when it is not 0.0, so 0.5 gives 1 and -0.0 gives 0. Other non-int
// types, such as bool, test the low 32 bits.
int32_t expression_t::intValue() const
{
    if (node->type.isKind(TYPE_INT)) {
        return static_cast<int32_t>(node->value);
    }
    if (isDoubleConstant()) {
        return decodeDouble(node->value) != 0.0 ? 1 : 0;
    }
    return static_cast<int32_t>(node->value) != 0 ? 1 : 0;
}

double expression_t::doubleValue() const { return decodeDouble(node->value); }

uint32_t expression_t::subCount() const
{
    if (!node) {
        return 0;
    }
    // Kinds with a fixed arity return it directly; list kinds use the stored count, and a negative
    // count is clamped to 0.
    const int32_t count = subCountOfKind(node->kind);
    if (count != subCountFromValue) {
        return static_cast<uint32_t>(count);
    }
    const int32_t held = static_cast<int32_t>(node->value);
    return held > 0 ? static_cast<uint32_t>(held) : 0;
}

uint32_t expression_t::walkCount() const
{
    // For example, a kind that prescribes 2 subs but holds only one is walked over 1.
    return std::min<uint32_t>(subCount(), node ? static_cast<uint32_t>(node->subs.size()) : 0);
}

bool expression_t::containsDynamicKind() const
{
    // The node itself is not tested, only nodes below it; an empty handle gives a walk count of 0
    // and so returns false.
    const uint32_t count = walkCount();
    for (uint32_t i = 0; i < count; ++i) {
        const expression_t& sub = node->subs[i];
        if (sub.isDynamicKind() || sub.containsDynamicKind()) {
            return true;
        }
    }
    return false;
}

bool expression_t::involvesClock() const
{
    if (!node) {
        return false;
    }
    // The node's own type is tested first, so a clock identifier is true without walking its subs.
    if (node->type.isKind(TYPE_CLOCK)) {
        return true;
    }
    const uint32_t count = walkCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (node->subs[i].involvesClock()) {
            return true;
        }
    }
    return false;
}

bool expression_t::isConstantTrue() const
{
    if (!node) {
        return true;
    }
    if (node->kind != CONSTANT || !node->type.isIntegerLike()) {
        return false;
    }
    const int32_t value = static_cast<int32_t>(node->value);
    // An int constant must be exactly 1, so int 2 is not constant-true, while any non-zero bool
    // is.
    return node->type.isKind(TYPE_INT) ? value == 1 : value != 0;
}

identifier_t expression_t::designatedSymbol() const
{
    const expression_t* e = this;
    // Follows a single path downward with a loop instead of recursion. Assignments, element
    // access, increments, dot, sync, call and scenario follow sub 0; inline if and comma follow
    // sub 1. For example, (b ? i : j) designates i. Every other kind gives the empty symbol.
    while (e->node) {
        const expression_data& n = *e->node;
        uint32_t next;
        switch (n.kind) {
        case IDENTIFIER:
            return n.symbol;
        case ASSIGN:
        case ASSIGN_PLUS:
        case ASSIGN_MINUS:
        case ASSIGN_DIV:
        case ASSIGN_MOD:
        case ASSIGN_MULT:
        case ASSIGN_AND:
        case ASSIGN_OR:
        case ASSIGN_XOR:
        case ASSIGN_LSHIFT:
        case ASSIGN_RSHIFT:
        case SCENARIO:
        case ARRAY_ELEMENT:
        case PRE_INCREMENT:
        case PRE_DECREMENT:
        case DOT:
        case SYNC:
        case FUNCALL:
            next = 0;
            break;
        case INLINE_IF:
        case COMMA:
            next = 1;
            break;
        default:
            return {};
        }
        // Stops with the empty symbol when the list is shorter than the step needs.
        if (next >= n.subs.size()) {
            return {};
        }
        e = &n.subs[next];
    }
    return {};
}

bool expression_t::sameTree(const expression_t& other) const
{
    // Identical nodes match at once, and this includes two empty handles.
    if (node == other.node) {
        return true;
    }
    if (!node || !other.node) {
        return false;
    }
    const uint32_t count = subCount();
    if (count != other.subCount() || node->kind != other.node->kind || node->symbol != other.node->symbol) {
        return false;
    }
    // A double constant matches only another double constant of equal value, so 0.0 equals -0.0
    // and NaN matches nothing. Other nodes compare the low 32 bits of their values.
    if (isDoubleConstant() || other.isDoubleConstant()) {
        if (!isDoubleConstant() || !other.isDoubleConstant() || doubleValue() != other.doubleValue()) {
            return false;
        }
    } else if (static_cast<int32_t>(node->value) != static_cast<int32_t>(other.node->value)) {
        return false;
    }
    // If either list holds fewer subs than the kind prescribes, the trees count as different
    // instead of being read past the end.
    if (walkCount() != count || other.walkCount() != count) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!node->subs[i].sameTree(other.node->subs[i])) {
            return false;
        }
    }
    return true;
}

void expression_t::collectDesignatedSymbols(symbol_set_t& symbols) const
{
    const expression_t* e = this;
    while (e->node) {
        const expression_data& n = *e->node;
        uint32_t next;
        // Walks the same way as designatedSymbol, except that scenario and call nodes stop without
        // adding anything. The empty symbol of an identifier is inserted as it stands.
        switch (n.kind) {
        case IDENTIFIER:
            symbols.insert(n.symbol);
            return;
        case ASSIGN:
        case ASSIGN_PLUS:
        case ASSIGN_MINUS:
        case ASSIGN_DIV:
        case ASSIGN_MOD:
        case ASSIGN_MULT:
        case ASSIGN_AND:
        case ASSIGN_OR:
        case ASSIGN_XOR:
        case ASSIGN_LSHIFT:
        case ASSIGN_RSHIFT:
        case ARRAY_ELEMENT:
        case PRE_INCREMENT:
        case PRE_DECREMENT:
        case DOT:
        case SYNC:
            next = 0;
            break;
        case INLINE_IF:
            // Both branches may be the target: sub 1 is collected recursively and the loop
            // continues into sub 2. With fewer than three subs nothing is added.
            if (n.subs.size() < 3) {
                return;
            }
            n.subs[1].collectDesignatedSymbols(symbols);
            next = 2;
            break;
        case COMMA:
            next = 1;
            break;
        default:
            return;
        }
        if (next >= n.subs.size()) {
            return;
        }
        e = &n.subs[next];
    }
}

bool expression_t::designatesAnyOf(const symbol_set_t& symbols) const
{
    symbol_set_t designated;
    collectDesignatedSymbols(designated);
    for (const identifier_t& symbol : designated) {
        if (symbols.count(symbol) != 0) {
            return true;
        }
    }
    return false;
}

expression_t expression_t::shallowCopy() const
{
    if (!node) {
        return {};
    }
    // The copy constructor copies every field, so the new node shares the sub handles, the symbol,
    // the type and the depth.
    return expression_t(std::make_shared<expression_data>(*node));
}

expression_t expression_t::deepCopy() const
{
    // Recurses once per level. Empty sub handles stay empty, and the depth copied from the
    // original stays valid.
    expression_t copy = shallowCopy();
    if (copy.node) {
        for (expression_t& sub : copy.node->subs) {
            sub = sub.deepCopy();
        }
    }
    return copy;
}

expression_t expression_t::replaceSymbol(const identifier_t& from, const identifier_t& to) const
{
    // Every node is copied, matching or not. The shape does not change, so the copied depths still
    // hold.
    expression_t copy = shallowCopy();
    if (copy.node) {
        if (copy.node->symbol == from) {
            copy.node->symbol = to;
        }
        for (expression_t& sub : copy.node->subs) {
            sub = sub.replaceSymbol(from, to);
        }
    }
    return copy;
}

expression_t expression_t::replaceByExpression(const identifier_t& symbol, const expression_t& replacement) const
{
    if (!node) {
        return *this;
    }
    if (node->kind == IDENTIFIER && node->symbol == symbol) {
        // The replacement handle itself is returned, not a copy, so the result can share nodes
        // with it.
        return replacement;
    }
    if (node->subs.empty()) {
        return *this;
    }
    expression_t copy = shallowCopy();
    for (expression_t& sub : copy.node->subs) {
        sub = sub.replaceByExpression(symbol, replacement);
    }
    // The replacement may be deeper than the identifier it replaced; putting a tree of depth 3 in
    // place of i in i + 1 gives depth 4.
    copy.node->refreshDepth();
    return copy;
}

expression_t expression_t::rebindByName(const scope_t& scope, const scope_t& fallback) const
{
    if (!node) {
        return {};
    }
    expression_t copy = shallowCopy();
    // Only nodes that carry a symbol are looked up again. A name found in neither scope leaves the
    // empty symbol, and the node's type is kept as it was.
    if (!node->symbol.isNull()) {
        const std::string name = node->symbol.name();
        identifier_t found;
        if (!scope.isNull() && scope.lookup(name, found)) {
            copy.node->symbol = found;
        } else if (!fallback.isNull() && fallback.lookup(name, found)) {
            copy.node->symbol = found;
        } else {
            copy.node->symbol = identifier_t();
        }
    }
    for (expression_t& sub : copy.node->subs) {
        sub = sub.rebindByName(scope, fallback);
    }
    return copy;
}

} // namespace Mavo
