/*
 * Tests for the scope_t and identifier_t handles: symbols are made or declared into scopes, found
 * by name through a scope and its parents, moved, shared, removed and ordered by identity. Several
 * handles share one record, so a symbol stays readable after every handle to its scope is gone,
 * and its owner then reads as a null scope. Lookup goes through a name index built when a symbol
 * is declared, where the latest declaration of a name wins. The index queries search only the
 * scope's own list.
 */
#include "model/NoParentException.h"
#include "model/Symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace Mavo;

// Each call builds a new basic int type; tests that compare types keep one value and reuse it.
type_t intType() { return type_t::makeBasic(TYPE_INT); }

TEST(SymbolTest, MakeKeepsItsFields)
{
    scope_t scope = scope_t::makeRoot();
    int record = 0;
    const type_t type = intType();
    identifier_t x = identifier_t::make(scope, type, "x", &record);
    EXPECT_EQ(x.name(), "x");
    EXPECT_EQ(x.type(), type);
    EXPECT_EQ(x.userData(), &record);
    EXPECT_EQ(x.ownerScope(), scope);
    EXPECT_EQ(scope.symbolCount(), 0u); // made, not declared

    const type_t other = type_t::makeBasic(TYPE_BOOL);
    // retype, rename and setUserData change the record in place, and the getters below read the
    // new values back.
    x.retype(other);
    x.rename("y");
    x.setUserData(nullptr);
    EXPECT_EQ(x.type(), other);
    EXPECT_EQ(x.name(), "y");
    EXPECT_EQ(x.userDataConst(), nullptr);
}

// Assigning a handle to itself when it holds the only reference must not free the record before it
// is read; both a symbol and a scope are checked.
TEST(SymbolTest, SelfAssignmentOfTheLastHandleKeepsTheRecord)
{
    // A symbol can be made with a null scope handle and no user data.
    identifier_t x = identifier_t::make(scope_t(), intType(), "x", nullptr);
    const identifier_t& alias = x;
    x = alias;
    EXPECT_EQ(x.name(), "x");

    scope_t scope = scope_t::makeRoot();
    scope.declare("a", intType());
    const scope_t& scopeAlias = scope;
    scope = scopeAlias;
    EXPECT_EQ(scope.symbolCount(), 1u);
}

// The empty handle sorts before every non-empty one, and non-empty handles compare by identity, so
// exactly one of a < b and b < a holds, though which one is not fixed.
TEST(SymbolTest, HandlesOrderByIdentityWithTheEmptySymbolFirst)
{
    scope_t scope = scope_t::makeRoot();
    const identifier_t a = scope.declare("a", intType());
    const identifier_t b = scope.declare("b", intType());
    const identifier_t empty;
    EXPECT_TRUE(empty < a);
    EXPECT_TRUE(empty < b);
    EXPECT_FALSE(a < empty);
    EXPECT_FALSE(empty < empty);
    EXPECT_NE(a < b, b < a);
    EXPECT_FALSE(a < a);
    EXPECT_EQ(identifier_t(a), a);
    EXPECT_NE(a, empty);

    // The duplicate a collapses, leaving empty, a and b, with empty first.
    symbol_set_t set{b, empty, a, a};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(*set.begin(), empty);
}

TEST(SymbolTest, SymbolOutlivesItsScopeThroughAnotherHandle)
{
    identifier_t kept;
    {
        scope_t scope = scope_t::makeRoot();
        // The symbol's record stays alive through kept after the scope handle is destroyed at the
        // end of the block.
        kept = scope.declare("x", intType());
    }
    EXPECT_EQ(kept.name(), "x");
}

// Both declarations stay listed, so the count is 2. Name lookup and indexOfName give the later one
// at position 1, while the earlier one is still reachable by position and identity.
TEST(ScopeTest, DeclaringANameTwiceShadowsTheFirst)
{
    scope_t scope = scope_t::makeRoot();
    const identifier_t first = scope.declare("x", intType());
    const identifier_t second = scope.declare("x", intType());
    EXPECT_EQ(scope.symbolCount(), 2u);
    identifier_t found;
    ASSERT_TRUE(scope.lookup("x", found));
    EXPECT_EQ(found, second);
    EXPECT_EQ(scope.indexOfName("x"), 1);
    EXPECT_EQ(scope.indexOfSymbol(first), 0);
    EXPECT_EQ(scope.symbolAt(0), first);
}

// Lookup falls back to the parent for names the child lacks, such as y, but indexOfName and
// indexOfSymbol search only the child's own list and give -1.
TEST(ScopeTest, ChildHidesTheParentsName)
{
    scope_t parent = scope_t::makeRoot();
    const identifier_t outer = parent.declare("x", intType());
    const identifier_t onlyOuter = parent.declare("y", intType());
    scope_t child = parent.makeChild();
    const identifier_t inner = child.declare("x", intType());

    identifier_t found;
    ASSERT_TRUE(child.lookup("x", found));
    EXPECT_EQ(found, inner);
    ASSERT_TRUE(parent.lookup("x", found));
    EXPECT_EQ(found, outer);
    ASSERT_TRUE(child.lookup("y", found));
    EXPECT_EQ(found, onlyOuter);
    EXPECT_EQ(child.indexOfName("y"), -1);
    EXPECT_EQ(child.indexOfSymbol(onlyOuter), -1);
}

TEST(ScopeTest, FailedLookupLeavesTheOutSymbolAlone)
{
    scope_t scope = scope_t::makeRoot();
    const identifier_t before = scope.declare("x", intType());
    scope.declare("", intType()); // anonymous: listed, never found
    scope_t child = scope.makeChild();
    identifier_t out = before;
    // A failed lookup returns false without writing the out parameter, even when the search
    // reaches the parent.
    EXPECT_FALSE(child.lookup("z", out));
    EXPECT_FALSE(child.lookup("", out));
    EXPECT_EQ(out, before);
    EXPECT_EQ(scope.symbolCount(), 2u);
    EXPECT_EQ(scope.indexOfName(""), -1);
}

// getParent on a root throws NoParentException rather than returning a null handle, so callers
// check hasParent first.
TEST(ScopeTest, ParentOfARootScopeThrows)
{
    scope_t root = scope_t::makeRoot();
    EXPECT_FALSE(root.hasParent());
    EXPECT_THROW(root.getParent(), NoParentException);
    scope_t child = root.makeChild();
    EXPECT_TRUE(child.hasParent());
    EXPECT_EQ(child.getParent(), root);
}

// moveAllTo appends the source's symbols after the target's own, in order (t at 0, a at 1, b at
// 2), empties the source and its name index, and sets each moved symbol's owner to the target.
TEST(ScopeTest, MoveAllToHandsEverySymbolToTheTarget)
{
    scope_t source = scope_t::makeRoot();
    scope_t target = scope_t::makeRoot();
    target.declare("t", intType());
    const identifier_t a = source.declare("a", intType());
    const identifier_t b = source.declare("b", intType());

    source.moveAllTo(target);

    EXPECT_EQ(source.symbolCount(), 0u);
    EXPECT_EQ(source.indexOfName("a"), -1);
    identifier_t found;
    EXPECT_FALSE(source.lookup("a", found));
    EXPECT_EQ(target.symbolCount(), 3u);
    EXPECT_EQ(target.indexOfName("a"), 1);
    EXPECT_EQ(target.indexOfName("b"), 2);
    EXPECT_EQ(a.ownerScope(), target);
    EXPECT_EQ(b.ownerScope(), target);
    EXPECT_EQ(a.name(), "a");
}

// Moving a scope into itself changes nothing: the count, the position and the owner stay as they
// were.
TEST(ScopeTest, MovingAScopeIntoItselfKeepsItsSymbols)
{
    scope_t scope = scope_t::makeRoot();
    const identifier_t a = scope.declare("a", intType());
    scope.moveAllTo(scope);
    EXPECT_EQ(scope.symbolCount(), 1u);
    EXPECT_EQ(scope.indexOfName("a"), 0);
    EXPECT_EQ(a.ownerScope(), scope);
}

TEST(ScopeTest, AddAllFromSharesSymbolsWithoutChangingOwners)
{
    scope_t first = scope_t::makeRoot();
    const identifier_t a = first.declare("a", intType());
    const identifier_t b = first.declare("b", intType());
    scope_t second = scope_t::makeRoot();
    // addAllFrom appends the same handles, so the owners stay with first and first keeps its
    // symbols.
    second.addAllFrom(first);
    EXPECT_EQ(second.symbolCount(), 2u);
    EXPECT_EQ(second.indexOfName("b"), 1);
    EXPECT_EQ(a.ownerScope(), first);
    EXPECT_EQ(first.symbolCount(), 2u);

    first.addAllFrom(first); // by the count at entry: each symbol once more
    EXPECT_EQ(first.symbolCount(), 4u);
    // The list is now a, b, a, b, so the later copy of a shadows the first and sits at position 2.
    EXPECT_EQ(first.indexOfName("a"), 2);
}

TEST(ScopeTest, RemoveRebuildsPositionsAndNames)
{
    scope_t scope = scope_t::makeRoot();
    const identifier_t a = scope.declare("a", intType());
    const identifier_t b = scope.declare("b", intType());
    const identifier_t c = scope.declare("c", intType());

    // Removal compacts the list and rebuilds the name index, so each later symbol moves down one
    // position.
    scope.remove(a);

    EXPECT_EQ(scope.symbolCount(), 2u);
    EXPECT_EQ(scope.symbolAt(0), b);
    EXPECT_EQ(scope.symbolAt(1), c);
    EXPECT_EQ(scope.indexOfName("b"), 0);
    EXPECT_EQ(scope.indexOfName("c"), 1);
    EXPECT_EQ(scope.indexOfName("a"), -1);
    EXPECT_EQ(a.name(), "a"); // still held here
}

TEST(ScopeTest, RemoveDropsEveryOccurrenceAndReownsTheRest)
{
    scope_t other = scope_t::makeRoot();
    const identifier_t foreign = other.declare("x", intType());
    scope_t scope = scope_t::makeRoot();
    const identifier_t first = scope.declare("x", intType());
    const identifier_t y = scope.declare("y", intType());
    // The list is now first x, y, foreign x, y.
    scope.add(foreign);
    scope.add(y);

    // Removing y drops both of its entries and leaves first and foreign. The rebuilt name index
    // lets the later x, foreign, win, and every remaining symbol, including one declared in
    // another scope, now has this scope as its owner.
    scope.remove(y);

    EXPECT_EQ(scope.symbolCount(), 2u);
    EXPECT_EQ(scope.indexOfSymbol(y), -1);
    identifier_t found;
    ASSERT_TRUE(scope.lookup("x", found));
    EXPECT_EQ(found, foreign); // the last x wins
    EXPECT_EQ(foreign.ownerScope(), scope);
    EXPECT_EQ(first.ownerScope(), scope);
}

// The name index keeps the name given at declaration and rename does not update it, so the old
// name still finds the symbol and the new name does not.
TEST(ScopeTest, RenameDoesNotReindex)
{
    scope_t scope = scope_t::makeRoot();
    const identifier_t x = scope.declare("x", intType());
    x.rename("y");
    identifier_t found;
    EXPECT_TRUE(scope.lookup("x", found));
    EXPECT_EQ(found.name(), "y");
    EXPECT_FALSE(scope.lookup("y", found));
}

TEST(ScopeTest, InitNullEmptiesAFreshHandle)
{
    scope_t scope;
    identifier_t symbol;
    // initNull is static and turns both default scope handles and default symbol handles into null
    // handles.
    scope_t::initNull(scope);
    scope_t::initNull(symbol);
    EXPECT_TRUE(scope.isNull());
    EXPECT_TRUE(symbol.isNull());
}

} // namespace

namespace {

// When the last scope handle is gone, the surviving symbol reports a null owner rather than a
// destroyed scope, and its name stays readable.
TEST(SymbolTest, Issue11_SymbolOutlivingItsScopeHandsOutNoDeadScope)
{
    Mavo::identifier_t survivor;
    {
        Mavo::scope_t scope = Mavo::scope_t::makeRoot();
        survivor = scope.declare("x", Mavo::type_t::makeBasic(Mavo::TYPE_INT));
        EXPECT_EQ(survivor.ownerScope(), scope);
    }
    EXPECT_TRUE(survivor.ownerScope().isNull());
    EXPECT_EQ(survivor.name(), "x");
}

// The same holds for a symbol removed from its scope before the scope died.
TEST(SymbolTest, Issue11_RemovedSymbolOutlivingItsScopeHandsOutNoDeadScope)
{
    Mavo::identifier_t removed;
    {
        Mavo::scope_t scope = Mavo::scope_t::makeRoot();
        removed = scope.declare("x", Mavo::type_t::makeBasic(Mavo::TYPE_INT));
        scope.declare("y", Mavo::type_t::makeBasic(Mavo::TYPE_INT));
        scope.remove(removed);
        EXPECT_EQ(scope.symbolCount(), 1u);
        EXPECT_EQ(removed.ownerScope(), scope); // removal keeps the owner while the scope lives
    }
    EXPECT_TRUE(removed.ownerScope().isNull());
}

} // namespace
