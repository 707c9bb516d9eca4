/*
 * Checks the expression_t handle: its factories, the number of sub-expressions each kind reports,
 * tree comparison, constant truth, designated symbols, dynamic kinds and clocks, copying, symbol
 * replacement and rebinding, depth, the release of very deep chains, and ordering. Handles share
 * their nodes, so a change made through one handle, such as assignType, is seen by every copy. The
 * fixture declares int x and y and an array a in one root scope, and each node it builds carries
 * the range 10 to 20.
 */
#include "model/Expression.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace Mavo;

constexpr source_range_t at{10, 20};

struct ExpressionTest : ::testing::Test {
    type_t intType = type_t::makeBasic(TYPE_INT);
    type_t boolType = type_t::makeBasic(TYPE_BOOL);
    scope_t scope = scope_t::makeRoot();
    identifier_t x = scope.declare("x", intType);
    identifier_t y = scope.declare("y", intType);
    identifier_t a = scope.declare("a", type_t::makeArray(intType, type_t(), at));

    expression_t id(const identifier_t& s) const { return expression_t::makeIdentifier(s, at); }
    expression_t num(int32_t v) const { return expression_t::makeInt(v, at); }
    expression_t bin(node_kind_t kind, const expression_t& l, const expression_t& r) const
    {
        return expression_t::makeBinary(kind, l, r, at, intType);
    }
};

TEST_F(ExpressionTest, FactoriesFillTheNode)
{
    const expression_t c = num(-5);
    EXPECT_EQ(c.kind(), CONSTANT);
    EXPECT_EQ(c.intValue(), -5);
    EXPECT_TRUE(c.type().isKind(TYPE_INT));
    // The int constant's type has no position of its own, although the node has one.
    EXPECT_EQ(c.type().sourceRange(), source_range_t::unpositioned());
    EXPECT_EQ(c.nodePtr()->start, 10);
    EXPECT_EQ(c.nodePtr()->end, 20);
    EXPECT_EQ(c.sourceRange(), at);

    const expression_t d = expression_t::makeDouble(0.25, at);
    EXPECT_DOUBLE_EQ(d.doubleValue(), 0.25);
    EXPECT_TRUE(d.type().isKind(TYPE_DOUBLE));
    // intValue on the 0.25 double node gives 1.
    EXPECT_EQ(d.intValue(), 1);

    const expression_t ident = id(x);
    EXPECT_EQ(ident.kind(), IDENTIFIER);
    EXPECT_EQ(ident.symbol(), x);
    EXPECT_EQ(ident.type(), intType);
    // An identifier built from a null symbol gets an unknown type.
    EXPECT_TRUE(expression_t::makeIdentifier(identifier_t(), at).type().isUnknown());

    EXPECT_TRUE(expression_t::makeDeadlock(at).type().isKind(TYPE_CONSTRAINT));
    const expression_t exitNode = expression_t::makeExit(at);
    EXPECT_EQ(exitNode.kind(), EXIT);
    EXPECT_TRUE(exitNode.type().isKind(TYPE_VOID));

    const expression_t sync = expression_t::makeSync(id(x), 2, at);
    EXPECT_EQ(sync.kind(), SYNC);
    // The direction is kept as given, and the channel is the node's one sub-expression.
    EXPECT_EQ(sync.syncDirection(), 2);
    EXPECT_TRUE(sync.type().isUnknown());
    EXPECT_EQ(sync.subCount(), 1u);

    const expression_t dot = expression_t::makeDot(id(x), 3, at, intType);
    EXPECT_EQ(dot.indexValue(), 3);

    const expression_t node = expression_t::makeNode(DEADLOCK, at);
    // A bare node made by makeNode has index 0, no type and no symbol.
    EXPECT_EQ(node.indexValue(), 0);
    EXPECT_TRUE(node.type().isUnknown());
    EXPECT_TRUE(node.symbol().isNull());
}

TEST_F(ExpressionTest, SubCountFollowsTheKind)
{
    EXPECT_EQ(expression_t().subCount(), 0u);
    EXPECT_EQ(id(x).subCount(), 0u);
    // A kind value outside the known ones reports no sub-expressions.
    EXPECT_EQ(expression_t::makeNode(static_cast<node_kind_t>(250), at).subCount(), 0u);
    const expression_t call = expression_t::makeList(FUNCALL, {id(x), num(1), num(2), num(3)}, at, intType);
    EXPECT_EQ(call.subCount(), 4u);
    // A list records its length as its value, so indexValue matches subCount here.
    EXPECT_EQ(call.indexValue(), 4);
    // A list counts by its value even when the list holds more.
    const expression_t binary = expression_t::makeTernary(PLUS, num(1), num(2), num(3), at, intType);
    EXPECT_EQ(binary.subCount(), 2u);
    // PROB_COMPARE reports 8 even for an empty list, so subCount need not match the number of
    // operands stored.
    EXPECT_EQ(expression_t::makeList(PROB_COMPARE, {}, at, intType).subCount(), 8u);
}

TEST_F(ExpressionTest, SameTree)
{
    const expression_t sum = bin(PLUS, id(x), num(1));
    EXPECT_TRUE(sum.sameTree(sum));
    // Positions and the assigned type are ignored; kind, symbol and value decide.
    EXPECT_TRUE(sum.sameTree(expression_t::makeBinary(PLUS, id(x), expression_t::makeInt(1, {0, 1}), {5, 6}, boolType)));
    EXPECT_FALSE(sum.sameTree(bin(PLUS, id(y), num(1))));
    EXPECT_FALSE(sum.sameTree(bin(MINUS, id(x), num(1))));
    EXPECT_FALSE(sum.sameTree(bin(PLUS, id(x), num(2))));
    EXPECT_FALSE(expression_t::makeDouble(1.0, at).sameTree(expression_t::makeDouble(2.0, at)));
    EXPECT_TRUE(expression_t::makeDouble(1.5, at).sameTree(expression_t::makeDouble(1.5, at)));
    // A double and an int constant do not match, even with equal value.
    EXPECT_FALSE(expression_t::makeDouble(0.0, at).sameTree(num(0)));
    EXPECT_FALSE(sum.sameTree(expression_t()));
    EXPECT_FALSE(expression_t().sameTree(sum));
    // Two empty handles match, but an empty and a non-empty one do not, either way round.
    EXPECT_TRUE(expression_t().sameTree(expression_t()));
}

TEST_F(ExpressionTest, ConstantTrue)
{
    // An empty expression counts as true, and an int constant only when it is 1; 2, 0 and the
    // double 1.0 do not.
    EXPECT_TRUE(expression_t().isConstantTrue());
    EXPECT_TRUE(num(1).isConstantTrue());
    EXPECT_FALSE(num(2).isConstantTrue());
    EXPECT_FALSE(num(0).isConstantTrue());
    EXPECT_FALSE(expression_t::makeDouble(1.0, at).isConstantTrue());
    expression_t boolean = num(2);
    // Once typed bool, the constant 2 counts as true and reads back as 1.
    boolean.assignType(boolType);
    EXPECT_TRUE(boolean.isConstantTrue());
    EXPECT_EQ(boolean.intValue(), 1);
    EXPECT_FALSE(id(x).isConstantTrue());
}

TEST_F(ExpressionTest, AssignedTypeIsSeenByEveryHandle)
{
    expression_t e = id(x);
    const expression_t other = e;
    // The type is stored in the shared node, so other sees it too.
    e.assignType(boolType);
    EXPECT_EQ(other.type(), boolType);
}

TEST_F(ExpressionTest, DesignatedSymbol)
{
    const expression_t element = bin(ARRAY_ELEMENT, id(a), id(x));
    // Through an array element the designated symbol is the array, not the index.
    EXPECT_EQ(bin(ASSIGN, element, num(3)).designatedSymbol(), a);
    // Post-increment designates nothing, while pre-increment designates its operand.
    EXPECT_TRUE(expression_t::makeUnary(POST_INCREMENT, id(x), at, intType).designatedSymbol().isNull());
    EXPECT_EQ(expression_t::makeUnary(PRE_INCREMENT, id(x), at, intType).designatedSymbol(), x);
    const expression_t inlineIf = expression_t::makeTernary(INLINE_IF, num(1), id(y), id(x), at, intType);
    // With condition 1, INLINE_IF designates its first branch y; a comma designates its right
    // operand and a sync its channel.
    EXPECT_EQ(inlineIf.designatedSymbol(), y);
    EXPECT_EQ(bin(COMMA, id(x), id(y)).designatedSymbolConst(), y);
    EXPECT_EQ(expression_t::makeSync(id(x), 1, at).designatedSymbol(), x);
    EXPECT_TRUE(bin(PLUS, id(x), id(y)).designatedSymbol().isNull());
    EXPECT_TRUE(expression_t().designatedSymbol().isNull());
}

TEST_F(ExpressionTest, CollectDesignatedSymbolsTakesBothBranches)
{
    const expression_t inlineIf = expression_t::makeTernary(INLINE_IF, id(a), id(y), id(x), at, intType);
    symbol_set_t symbols;
    // collectDesignatedSymbols takes both branches of an INLINE_IF, not its condition a.
    bin(ASSIGN, inlineIf, num(0)).collectDesignatedSymbols(symbols);
    EXPECT_EQ(symbols, (symbol_set_t{x, y}));

    symbols.clear();
    // A function call adds nothing.
    expression_t::makeList(FUNCALL, {id(x)}, at, intType).collectDesignatedSymbols(symbols);
    EXPECT_TRUE(symbols.empty());

    const expression_t write = bin(ASSIGN_PLUS, bin(ARRAY_ELEMENT, id(a), id(x)), num(1));
    // designatesAnyOf looks at the written array a, not the index x.
    EXPECT_TRUE(write.designatesAnyOf({a}));
    EXPECT_FALSE(write.designatesAnyOf({x, y}));
}

TEST_F(ExpressionTest, DynamicKindsAreFoundBelowTheNode)
{
    const expression_t numof = expression_t::makeUnary(NUMOF, id(x), at, intType);
    EXPECT_TRUE(numof.isDynamicKind());
    // containsDynamicKind looks only below the node, two levels down as well.
    EXPECT_FALSE(numof.containsDynamicKind());
    EXPECT_TRUE(bin(PLUS, id(x), numof).containsDynamicKind());
    EXPECT_TRUE(bin(PLUS, id(x), bin(MULT, num(2), numof)).containsDynamicKind());
    // FOREACH_DYNAMIC is not one of the dynamic kinds.
    EXPECT_FALSE(expression_t::makeUnary(FOREACH_DYNAMIC, id(x), at, intType).isDynamicKind());
    EXPECT_FALSE(expression_t().isDynamicKind());
}

TEST_F(ExpressionTest, InvolvesClock)
{
    scope_t local = scope.makeChild();
    const identifier_t c = local.declare("c", type_t::makeBasic(TYPE_CLOCK));
    // A clock-typed identifier makes the comparison involve a clock; an int identifier does not.
    EXPECT_TRUE(bin(LE, expression_t::makeIdentifier(c, at), num(3)).involvesClock());
    EXPECT_FALSE(bin(LE, id(x), num(3)).involvesClock());
    EXPECT_FALSE(expression_t().involvesClock());
}

TEST_F(ExpressionTest, CopiesShareWhatTheyShould)
{
    const expression_t sum = bin(PLUS, id(x), expression_t::makeDouble(0.25, at));
    // A shallow copy is a new top node with the same children and type.
    const expression_t shallow = sum.shallowCopy();
    EXPECT_NE(shallow, sum);
    EXPECT_EQ(shallow[0], sum[0]);
    EXPECT_EQ(shallow.type(), sum.type());

    const expression_t deep = sum.deepCopy();
    // A deep copy has new nodes below, keeping values, symbols and tree shape.
    EXPECT_NE(deep[1], sum[1]);
    EXPECT_DOUBLE_EQ(deep[1].doubleValue(), 0.25);
    EXPECT_EQ(deep[0].symbol(), x);
    EXPECT_TRUE(deep.sameTree(sum));
    EXPECT_TRUE(expression_t().deepCopy().isNull());
    EXPECT_TRUE(expression_t().shallowCopy().isNull());
}

TEST_F(ExpressionTest, ReplaceSymbol)
{
    const expression_t e = bin(PLUS, id(x), bin(MULT, id(x), id(y)));
    // The result is a copy with x replaced at every depth, while e itself keeps x.
    const expression_t copy = e.replaceSymbol(x, y);
    EXPECT_EQ(copy[0].symbol(), y);
    EXPECT_EQ(copy[1][0].symbol(), y);
    EXPECT_EQ(e[0].symbol(), x);
    EXPECT_TRUE(expression_t().replaceSymbol(x, y).isNull());
}

TEST_F(ExpressionTest, ReplaceByExpressionSharesLeavesAndTheReplacement)
{
    const expression_t one = num(1);
    const expression_t e = bin(PLUS, id(x), bin(MULT, one, id(y)));
    const expression_t replacement = num(7);
    // Only the matching identifier is swapped; inner nodes are rebuilt, while leaves and the
    // replacement itself are shared.
    const expression_t copy = e.replaceByExpression(x, replacement);
    EXPECT_EQ(copy[0], replacement);
    EXPECT_NE(copy[1], e[1]); // rebuilt even though nothing below changed
    EXPECT_EQ(copy[1][0], one);
    EXPECT_EQ(copy[1][1], e[1][1]);
    // A leaf other than the symbol comes back with its kind unchanged.
    EXPECT_EQ(num(3).replaceByExpression(x, replacement).kind(), CONSTANT);
    EXPECT_TRUE(expression_t().replaceByExpression(x, replacement).isNull());
}

TEST_F(ExpressionTest, RebindByName)
{
    scope_t other = scope_t::makeRoot();
    const identifier_t newX = other.declare("x", intType);
    scope_t fallback = scope_t::makeRoot();
    const identifier_t fallbackY = fallback.declare("y", intType);
    scope_t nowhere = scope_t::makeRoot();
    const identifier_t z = nowhere.declare("z", boolType);

    const expression_t e = bin(PLUS, id(x), expression_t::makeIdentifier(z, at));
    // Names are looked up again in the given scope, here finding x through its parent; z matches
    // in neither scope, so it loses its symbol but keeps its type.
    const expression_t copy = e.rebindByName(other.makeChild(), scope_t());
    EXPECT_EQ(copy[0].symbol(), newX);
    EXPECT_TRUE(copy[1].symbol().isNull());
    EXPECT_EQ(copy[1].type(), z.type()); // type kept

    // When the first scope lacks the name, the fallback scope is tried.
    EXPECT_EQ(id(y).rebindByName(other, fallback).symbol(), fallbackY);
    // Constants carry no symbol after rebinding.
    EXPECT_TRUE(num(1).rebindByName(other, fallback).symbol().isNull());
    EXPECT_TRUE(expression_t().rebindByName(other, fallback).isNull());
}

TEST_F(ExpressionTest, DepthCountsTheLevelsOfTheTree)
{
    // Depth is 0 for an empty handle, 1 for a leaf and otherwise one more than the deepest child,
    // so sum has 1 + max(1, 2) = 3.
    EXPECT_EQ(expression_t().depth(), 0u);
    EXPECT_EQ(num(1).depth(), 1u);
    EXPECT_EQ(id(x).depth(), 1u);
    const expression_t product = bin(MULT, id(x), id(y));
    const expression_t sum = bin(PLUS, num(1), product);
    EXPECT_EQ(sum.depth(), 3u) << "one more than the deeper operand";
    EXPECT_EQ(expression_t::makeUnary(UNARY_MINUS, sum, at, intType).depth(), 4u);
    EXPECT_EQ(expression_t::makeTernary(INLINE_IF, id(x), num(1), sum, at, intType).depth(), 4u);
    // A list takes its deepest item: 1 + max(1, 2, 1) = 3.
    EXPECT_EQ(expression_t::makeList(LIST, {num(1), product, id(y)}, at, intType).depth(), 3u);
    // A sync or a dot over sum adds one level: 4.
    EXPECT_EQ(expression_t::makeSync(sum, 1, at).depth(), 4u);
    EXPECT_EQ(expression_t::makeDot(sum, 0, at, intType).depth(), 4u);
    EXPECT_EQ(sum.deepCopy().depth(), 3u);
    EXPECT_EQ(sum.replaceSymbol(x, y).depth(), 3u);
}

TEST_F(ExpressionTest, ReplacingASymbolByAnExpressionDeepensTheCopy)
{
    const expression_t e = bin(PLUS, num(1), id(x));
    const expression_t replacement = bin(MULT, num(2), bin(MINUS, id(y), num(3)));
    // A replacement of depth 3 in x's place gives 1 + max(1, 3) = 4; with a leaf the depth stays
    // 2.
    EXPECT_EQ(e.replaceByExpression(x, replacement).depth(), 4u);
    EXPECT_EQ(e.replaceByExpression(x, num(5)).depth(), 2u);
}

TEST_F(ExpressionTest, AChainFarDeeperThanTheStackIsReleasedAndSharedPartsSurvive)
{
    // Every level would take a stack frame or more if released recursively.
    constexpr int32_t levels = 500000;
    // shared is the bottom of the chain and is also held by the test, so it must stay whole after
    // the chain is released.
    const expression_t shared = bin(PLUS, id(x), num(7));
    expression_t chain = shared;
    for (int32_t i = 0; i < levels; ++i) {
        // Each step makes the previous chain the left operand of a new PLUS, one level higher.
        chain = bin(PLUS, chain, num(i));
    }
    // shared has depth 2 and each of the 500000 levels adds one, giving 500002.
    EXPECT_EQ(chain.depth(), static_cast<uint32_t>(levels) + 2);
    // Dropping the last handle to the chain releases all 500000 levels, while shared still holds
    // its own nodes.
    chain = expression_t();
    EXPECT_EQ(shared[0].symbol(), x);
    EXPECT_EQ(shared[1].intValue(), 7);
    EXPECT_EQ(shared.depth(), 2u);
}

TEST_F(ExpressionTest, Issue9_HandlesOrderStrictlyWithTheEmptyHandleFirst)
{
    const expression_t empty;
    const expression_t p = num(1);
    const expression_t q = num(2);
    // The empty handle orders before each node, and no handle orders before itself.
    EXPECT_TRUE(empty < p);
    EXPECT_TRUE(empty < q);
    EXPECT_FALSE(p < empty);
    EXPECT_FALSE(empty < empty);
    EXPECT_FALSE(p < p);
    // Two distinct nodes order one way round only.
    EXPECT_NE(p < q, q < p);

    // As map keys: the empty handle is its own key, not equivalent to every node.
    std::map<expression_t, int> keys;
    keys[p] = 1;
    keys[empty] = 2;
    keys[q] = 3;
    // There are three distinct keys with the empty one first, and a set built with repeats also
    // keeps three.
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys.at(p), 1);
    EXPECT_EQ(keys.at(empty), 2);
    EXPECT_EQ(keys.begin()->first, empty);
    EXPECT_EQ((std::set<expression_t>{p, empty, q, p, empty}.size()), 3u);
}

} // namespace
