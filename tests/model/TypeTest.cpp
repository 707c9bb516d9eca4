/*
 * Checks how type_t handles answer queries. Kind queries and isKind look through prefix, label and
 * range nodes. bare, bareElement, elementType and childTypeKeepingPrefixes strip prefixes or keep
 * them. The tests also cover constancy, field lookup and the fits predicates. Every type is built
 * by the file's helpers with one shared source range. Handles compare by node identity, not by
 * structure: two separately built ints differ, and relabel and replaceSymbol return new trees
 * while their inputs stay as they were.
 */
#include "model/Expression.h"
#include "model/Type.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Mavo;

// Every node built here carries this range, so tests can check that copies and children keep it,
// or that nodes rebuilt by elementType do not.
constexpr source_range_t at{3, 9};

type_t basic(node_kind_t kind) { return type_t::makeBasic(kind, at); }

// Builds int[lower,upper]: a range node whose three children are the int base type and two bound
// carriers holding integer literal expressions.
type_t boundedInt(int32_t lower, int32_t upper)
{
    return type_t::makeRange(basic(TYPE_INT), expression_t::makeInt(lower, at), expression_t::makeInt(upper, at), at);
}

TEST(TypeTest, EmptyHandleReadsAsUnknown)
{
    // A default-constructed handle holds no node; every query must answer as an unknown type
    // would, and stripping must return an empty handle rather than fail.
    const type_t empty;
    EXPECT_EQ(empty.kind(), TYPE_UNKNOWN);
    EXPECT_TRUE(empty.isUnknown());
    EXPECT_FALSE(empty.isPrefixNode());
    EXPECT_TRUE(empty.isKind(TYPE_UNKNOWN));
    EXPECT_FALSE(empty.isKind(TYPE_INT));
    EXPECT_FALSE(empty.isIntegerLike());
    EXPECT_FALSE(empty.isNumeric());
    EXPECT_FALSE(empty.fitsInvariant());
    EXPECT_FALSE(empty.fitsGuard());
    EXPECT_FALSE(empty.fitsConstraint());
    EXPECT_FALSE(empty.fitsFormula());
    // Stripping yields another empty handle, which compares equal because neither holds a node.
    EXPECT_EQ(empty.bare(), empty);
    EXPECT_EQ(empty.bareElement(), empty);
}

TEST(TypeTest, BoundedIntIsARangeAndAnInt)
{
    const type_t range = boundedInt(0, 5);
    EXPECT_EQ(range.kind(), TYPE_RANGE);
    EXPECT_TRUE(range.isKind(TYPE_RANGE));
    // isKind looks through the range to its int base, while kind() reports only the outermost
    // node.
    EXPECT_TRUE(range.isKind(TYPE_INT));
    EXPECT_TRUE(range.isIntegerLike());
    EXPECT_TRUE(range.isNumeric());
    EXPECT_EQ(range.bare(), range.childType(0));
    EXPECT_EQ(range.bare().kind(), TYPE_INT);
    const auto [lower, upper] = range.rangeBounds();
    EXPECT_EQ(lower.intValue(), 0);
    EXPECT_EQ(upper.intValue(), 5);
    // Children 1 and 2 carry the bounds: they are type nodes of unknown kind whose boundExpression
    // returns the bound expression, while the range node itself returns a null expression.
    ASSERT_EQ(range.childCount(), 3u);
    EXPECT_EQ(range.childType(1).kind(), TYPE_UNKNOWN);
    EXPECT_EQ(range.childType(1).boundExpression(), lower);
    EXPECT_EQ(range.childType(2).sourceRange(), at);
    EXPECT_TRUE(range.boundExpression().isNull());
}

TEST(TypeTest, ConstArrayOfBool)
{
    const type_t array = type_t::makeArray(basic(TYPE_BOOL), boundedInt(0, 2), at);
    const type_t constArray = type_t::makePrefixed(array, TYPE_CONST, at);
    EXPECT_TRUE(constArray.isPrefixNode());
    EXPECT_TRUE(constArray.isKind(TYPE_CONST));
    EXPECT_TRUE(constArray.isKind(TYPE_ARRAY));
    // isKind sees through const to the array but does not go on into the element type.
    EXPECT_FALSE(constArray.isKind(TYPE_BOOL));
    EXPECT_EQ(constArray.bare(), array);
    EXPECT_EQ(constArray.bareElement(), array.childType(0));
    EXPECT_EQ(constArray.arrayIndexType(), array.childType(1));

    // elementType rebuilds the const prefix around the element, so the result is a fresh
    // unpositioned node whose child is the original bool node.
    const type_t element = constArray.elementType();
    EXPECT_EQ(element.kind(), TYPE_CONST);
    EXPECT_NE(element, constArray); // a new node
    EXPECT_EQ(element.sourceRange(), source_range_t::unpositioned());
    EXPECT_EQ(element.childType(0), array.childType(0));

    // A const prefix above the array makes it constant; the same array without the prefix, over a
    // plain element, is fully mutable.
    EXPECT_TRUE(constArray.isConstant());
    EXPECT_FALSE(constArray.isFullyMutable());
    EXPECT_FALSE(array.isConstant());
    EXPECT_TRUE(array.isFullyMutable());
}

TEST(TypeTest, ArrayOfConstIntIsConstantThroughItsElement)
{
    // The const sits inside the element here, and constancy is still found through the element
    // type.
    const type_t array = type_t::makeArray(type_t::makePrefixed(basic(TYPE_INT), TYPE_CONST, at), boundedInt(0, 2), at);
    EXPECT_TRUE(array.isConstant());
    EXPECT_FALSE(array.isFullyMutable());
    EXPECT_TRUE(array.hasConstPart());
}

TEST(TypeTest, PrefixesKeptInOrderForElements)
{
    const type_t array = type_t::makeArray(basic(TYPE_CHANNEL), boundedInt(0, 3), at);
    // chain is broadcast(urgent(array of channel)); elementType must rebuild both prefixes in the
    // same outer-to-inner order around the channel element.
    const type_t chain = type_t::makePrefixed(type_t::makePrefixed(array, TYPE_URGENT, at), TYPE_BROADCAST, at);
    const type_t element = chain.elementType();
    EXPECT_EQ(element.kind(), TYPE_BROADCAST);
    EXPECT_EQ(element.childType(0).kind(), TYPE_URGENT);
    EXPECT_EQ(element.childType(0).childType(0), array.childType(0));
    EXPECT_TRUE(element.isKind(TYPE_CHANNEL));
}

TEST(TypeTest, RecordWithMixedConstancy)
{
    // One const field and one plain field make the record neither constant nor fully mutable, so
    // both checks look at every field.
    const type_t record = type_t::makeRecord({type_t::makePrefixed(basic(TYPE_INT), TYPE_CONST, at), basic(TYPE_INT)},
                                             {"a", "b"}, at);
    EXPECT_FALSE(record.isConstant());
    EXPECT_FALSE(record.isFullyMutable());
    EXPECT_EQ(record.fieldIndex("b"), 1);
    // A name that matches no field gives -1.
    EXPECT_EQ(record.fieldIndex("c"), -1);
    EXPECT_EQ(record.fieldIndex("a"), 0);
    EXPECT_EQ(record.fieldCount(), 2u);
    // childTypeKeepingPrefixes returns the field with its own const prefix still on it.
    EXPECT_EQ(record.childTypeKeepingPrefixes(0).kind(), TYPE_CONST);

    // With no fields, both checks hold at once, so the empty record counts as both constant and
    // fully mutable.
    const type_t empty = type_t::makeRecord({}, {}, at);
    EXPECT_TRUE(empty.isConstant());
    EXPECT_TRUE(empty.isFullyMutable());

    // A prefix on the record is pushed onto the field: plain field b comes back wrapped in a new
    // const node over the original child.
    const type_t constRecord = type_t::makePrefixed(record, TYPE_CONST, at);
    const type_t field = constRecord.childTypeKeepingPrefixes(1);
    EXPECT_EQ(field.kind(), TYPE_CONST);
    EXPECT_EQ(field.childType(0), record.childType(1));
}

TEST(TypeTest, LabelOverRecordIsSeenThrough)
{
    const type_t record = type_t::makeRecord({basic(TYPE_INT), basic(TYPE_BOOL)}, {"a", "b"}, at);
    // The label is seen through for kind checks, bare and field lookups, while its own child label
    // holds the label name.
    const type_t label = type_t::makeLabel(record, "pair", at);
    EXPECT_EQ(label.kind(), TYPE_LABEL);
    EXPECT_TRUE(label.isKind(TYPE_RECORD));
    EXPECT_EQ(label.bare(), record);
    EXPECT_EQ(label.fieldCount(), 2u);
    EXPECT_EQ(label.fieldLabel(1), "b");
    EXPECT_EQ(label.fieldIndex("b"), 1);
    EXPECT_EQ(label.childLabel(0), "pair");
}

TEST(TypeTest, StrippingStopsAtRangesWhereItShould)
{
    // A scalarset-like size: a label naming a range.
    const type_t size = type_t::makeLabel(boundedInt(0, 4), "S", at);
    // Stripping stops at the range, so fieldCount counts the range's three children.
    EXPECT_EQ(size.fieldCount(), 3u); // the range's children, not int's
    const type_t array = type_t::makeArray(boundedInt(1, 7), size, at);
    const auto [lower, upper] = array.rangeBounds(); // through the element type
    EXPECT_EQ(lower.intValue(), 1);
    EXPECT_EQ(upper.intValue(), 7);
    // arrayIndexType looks through the prefix but returns the label node itself, not the range
    // under it.
    EXPECT_EQ(type_t::makePrefixed(array, TYPE_META, at).arrayIndexType(), size);
}

TEST(TypeTest, ElementTypeOfLabelOverArrayDropsTheLabel)
{
    const type_t array = type_t::makeArray(basic(TYPE_INT), boundedInt(0, 2), at);
    const type_t label = type_t::makeLabel(array, "A", at);
    // Unlike the const case, neither a label nor a ref prefix is rebuilt around the element: the
    // original element node comes back.
    EXPECT_EQ(label.elementType(), array.childType(0));
    const type_t ref = type_t::makePrefixed(array, TYPE_REF, at);
    EXPECT_EQ(ref.elementType(), array.childType(0));
    EXPECT_TRUE(ref.isKind(TYPE_ARRAY));
}

TEST(TypeTest, ProcessVariablePredicates)
{
    // The process-variable kind is a prefix node that is integer-like and fits every expression
    // context, yet it is neither an int nor numeric.
    const type_t pv = basic(TYPE_PROCESS_VAR);
    EXPECT_TRUE(pv.isIntegerLike());
    EXPECT_TRUE(pv.fitsInvariant());
    EXPECT_TRUE(pv.fitsGuard());
    EXPECT_TRUE(pv.fitsConstraint());
    EXPECT_TRUE(pv.fitsFormula());
    EXPECT_FALSE(pv.isKind(TYPE_INT));
    EXPECT_FALSE(pv.isNumeric());
    EXPECT_TRUE(pv.isPrefixNode());
}

TEST(TypeTest, Issue9_LeafPrefixKindsAreLeavesForEveryStrip)
{
    // Every stripping accessor treats these kinds as leaves. Each stops at the node itself and
    // returns the leaf, zero, an empty label, -1 or an empty handle rather than descending
    // further.
    for (node_kind_t kind : {TYPE_PROCESS_VAR, TYPE_DYNAMIC_SUM}) {
        const type_t leaf = basic(kind);
        EXPECT_TRUE(leaf.isKind(kind));
        EXPECT_FALSE(leaf.isKind(TYPE_UNKNOWN));
        EXPECT_EQ(leaf.bare(), leaf);
        EXPECT_EQ(leaf.bareElement(), leaf);
        EXPECT_EQ(leaf.arrayIndexType(), type_t());
        EXPECT_EQ(leaf.fieldCount(), 0u);
        EXPECT_EQ(leaf.fieldLabel(0), "");
        EXPECT_EQ(leaf.fieldIndex(""), -1);
        EXPECT_EQ(leaf.elementType(), type_t());
        EXPECT_EQ(leaf.childTypeKeepingPrefixes(1), type_t());
        EXPECT_TRUE(leaf.rangeBounds().first.isNull());
        EXPECT_FALSE(leaf.isConstant());
        EXPECT_TRUE(leaf.isFullyMutable());

        // A const prefix over the leaf strips down to that same leaf node.
        const type_t constLeaf = type_t::makePrefixed(leaf, TYPE_CONST, at);
        EXPECT_EQ(constLeaf.bare(), leaf);
        EXPECT_TRUE(constLeaf.isKind(kind));
        EXPECT_TRUE(constLeaf.isConstant());
        EXPECT_EQ(constLeaf.fieldCount(), 0u);
    }
}

TEST(TypeTest, InvariantWithRateFitsNothing)
{
    // A narrower context also fits the wider ones (guard fits constraint, constraint fits
    // formula), but not the reverse. The rate-carrying invariant kind fits none of them.
    const type_t t = basic(TYPE_INVARIANT_WITH_RATE);
    EXPECT_FALSE(t.fitsInvariant());
    EXPECT_FALSE(t.fitsGuard());
    EXPECT_FALSE(t.fitsConstraint());
    EXPECT_FALSE(t.fitsFormula());
    EXPECT_TRUE(basic(TYPE_GUARD).fitsConstraint());
    EXPECT_FALSE(basic(TYPE_GUARD).fitsInvariant());
    EXPECT_TRUE(basic(TYPE_CONSTRAINT).fitsFormula());
    EXPECT_FALSE(basic(TYPE_FORMULA).fitsConstraint());
    EXPECT_TRUE(basic(TYPE_DOUBLE).isNumeric());
    EXPECT_FALSE(basic(TYPE_BOOL).isNumeric());
    EXPECT_TRUE(basic(TYPE_NUMERIC).isNumeric());
}

TEST(TypeTest, TypedefIsNotLookedThrough)
{
    // A typedef is not looked through: isKind does not reach the int range under it, and it is not
    // a prefix node.
    const type_t def = type_t::makeTypedef("small", boundedInt(0, 3), at);
    EXPECT_EQ(def.kind(), TYPE_TYPEDEF);
    EXPECT_FALSE(def.isKind(TYPE_INT));
    EXPECT_EQ(def.childLabel(0), "small");
    EXPECT_FALSE(def.isPrefixNode());
}

TEST(TypeTest, FunctionProcessAndInstanceTypes)
{
    // A function's children are the return type followed by the parameters. So childCount is 3,
    // child 0 has an empty label, and child 2 carries the second parameter name.
    const type_t fn = type_t::makeFunction(basic(TYPE_VOID), {basic(TYPE_INT), basic(TYPE_BOOL)}, {"i", "b"}, at);
    ASSERT_EQ(fn.childCount(), 3u);
    EXPECT_EQ(fn.childLabel(0), "");
    EXPECT_EQ(fn.childLabel(2), "b");
    EXPECT_FALSE(fn.isConstant());
    EXPECT_FALSE(fn.isFullyMutable());

    scope_t scope = scope_t::makeRoot();
    const identifier_t x = scope.declare("x", basic(TYPE_CLOCK));
    const identifier_t y = scope.declare("y", basic(TYPE_INT));
    // The process type takes one child per declared symbol, in declaration order, reusing each
    // symbol's type node and name.
    const type_t process = type_t::makeProcess(scope, at);
    EXPECT_EQ(process.kind(), TYPE_PROCESS);
    ASSERT_EQ(process.childCount(), 2u);
    EXPECT_EQ(process.childLabel(1), "y");
    EXPECT_EQ(process.childType(0), x.type());
    EXPECT_EQ(process.fieldIndex("y"), 1);
    EXPECT_EQ(type_t::makeInstance(scope, at).kind(), TYPE_INSTANCE);
    EXPECT_EQ(type_t::makeLscInstance(scope, at).kind(), TYPE_LSC_INSTANCE);

    // The process set copies the process's children, so it exposes the same symbol types and
    // names.
    const type_t set = type_t::makeProcessSet(process, at);
    EXPECT_EQ(set.kind(), TYPE_PROCESS_SET);
    EXPECT_EQ(set.childType(1), y.type());
    EXPECT_EQ(set.childLabel(0), "x");
}

TEST(TypeTest, MakeNodeHasEmptyChildren)
{
    // makeNode reserves the given number of children, each an empty handle with an empty label.
    const type_t node = type_t::makeNode(TYPE_RECORD, at, 2);
    EXPECT_EQ(node.childCount(), 2u);
    EXPECT_EQ(node.childType(1), type_t());
    EXPECT_EQ(node.childLabel(0), "");
}

TEST(TypeTest, IdentityComparisonAndOrder)
{
    const type_t a = basic(TYPE_INT);
    const type_t b = basic(TYPE_INT);
    const type_t empty;
    // Two separately built ints are unequal because comparison is by node, while a copy of a
    // handle equals the original.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, type_t(a));
    // The empty handle orders before any real node, and two distinct nodes order one way only. So
    // the set keeps a, b and empty once each.
    EXPECT_TRUE(empty < a);
    EXPECT_FALSE(a < empty);
    EXPECT_NE(a < b, b < a);
    EXPECT_EQ((std::set<type_t>{a, b, empty, a}.size()), 3u);
}

TEST(TypeTest, RelabelRenamesOnlyLabelNodes)
{
    const type_t inner = type_t::makeLabel(basic(TYPE_INT), "T", at);
    const type_t record = type_t::makeRecord({inner, basic(TYPE_BOOL)}, {"T", "b"}, at);
    // relabel copies the tree and renames only label nodes. A record field name that happens to
    // match is left alone, and the copied label keeps its source range.
    const type_t copy = record.relabel("T", "P::T");
    EXPECT_NE(copy, record);
    EXPECT_EQ(copy.childLabel(0), "T"); // field name unchanged
    EXPECT_EQ(copy.childType(0).kind(), TYPE_LABEL);
    EXPECT_EQ(copy.childType(0).childLabel(0), "P::T");
    EXPECT_EQ(inner.childLabel(0), "T"); // the original is untouched
    EXPECT_EQ(copy.childType(0).sourceRange(), at);
}

TEST(TypeTest, ReplaceSymbolRewritesBounds)
{
    scope_t scope = scope_t::makeRoot();
    const identifier_t n = scope.declare("N", basic(TYPE_INT));
    const type_t range = type_t::makeRange(basic(TYPE_INT), expression_t::makeInt(0, at),
                                           expression_t::makeIdentifier(n, at), at);
    const expression_t five = expression_t::makeInt(5, at);
    // replaceSymbol copies the whole array, putting the expression five in place of the use of N
    // in the upper bound.
    const type_t copy = type_t::makeArray(basic(TYPE_BOOL), range, at).replaceSymbol(n, five);

    const auto [lower, upper] = copy.arrayIndexType().rangeBounds();
    EXPECT_EQ(upper, five);
    EXPECT_EQ(lower.intValue(), 0);
    // The bool element is not a bound carrier, so it gives no expression.
    EXPECT_TRUE(copy.childType(0).boundExpression().isNull());
    EXPECT_EQ(range.rangeBounds().second.kind(), IDENTIFIER); // the original is untouched
}

} // namespace
