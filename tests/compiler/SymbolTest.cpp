/*
 * Tests the compiler's symbol-table tree: how entries are appended and linked under a parent, how
 * offsets add up along ancestors, which types get child entries (references, arrays of records,
 * functions, process sets), how declarations and parameters are bound, how lookup walks outward,
 * how entries print, and that a very wide tree can be released. The fixture gives each test a
 * fresh unnamed root entry and a fresh root scope, and builds types and constants with the shared
 * test-model helpers. Children form a singly linked chain from firstChild through nextSibling,
 * which childNames flattens so a test can compare a whole level at once.
 */
#include "SymbolTestModel.h"

#include "compiler/Symbol.h"
#include "model/Declarations.h"
#include "model/Instance.h"
#include "model/Statement.h"
#include "model/Template.h"
#include "model/TimedAutomataSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Mavo;
using namespace testmodel;

namespace {

// Walks the sibling chain from firstChild to its end, so the result holds direct children only, in
// the order they were added; an entry without children gives an empty vector.
std::vector<std::string> childNames(const Symbol* entry)
{
    std::vector<std::string> names;
    for (const Symbol* child = entry->firstChild.get(); child; child = child->nextSibling.get()) {
        names.push_back(child->name);
    }
    return names;
}

// Holds the root entry and the root scope that each test builds its tree and declarations from.
class SymbolTest : public ::testing::Test {
protected:
    // Parameters stand in their own scope and first in the template's declarations.
    void declareParameters(template_rec_t& templateRecord, const std::vector<std::string>& names)
    {
        // Both scopes are children of the globals, so lookups from either of them can still reach
        // global symbols.
        templateRecord.parameters = globals.makeChild();
        templateRecord.declarations.scope = globals.makeChild();
        for (const std::string& name : names) {
            // Each name is declared in the parameter scope with range 0..2, and that same
            // identifier is then added to the declaration scope rather than declared twice.
            templateRecord.declarations.scope.add(templateRecord.parameters.declare(name, ranged(0, 2)));
        }
        // Every parameter counts as unbound, so a template built here has no arguments yet.
        templateRecord.unboundCount = names.size();
    }

    // The root has no name and no type, which is why its printed line shows name '' and type
    // unknown.
    base::ObjectRef<Symbol> root{new Symbol()};
    scope_t globals = scope_t::makeRoot();
};

TEST_F(SymbolTest, ChildrenAreAppendedInOrderUnderTheirParent)
{
    Symbol* a = root->addChild("a", intType());
    Symbol* b = root->addChild("b", boolType());
    EXPECT_EQ(childNames(root.get()), (std::vector<std::string>{"a", "b"}));
    // Each child keeps a plain back pointer to its parent.
    EXPECT_EQ(a->parent, root.get());
    EXPECT_EQ(b->parent, root.get());
    // lastChild is the tail of the sibling chain, here the second entry added.
    EXPECT_EQ(root->lastChild.get(), b);
}

TEST_F(SymbolTest, AbsoluteOffsetSumsTheOffsetsOfTheAncestors)
{
    Symbol* outer = root->addChild("outer", intType());
    // setAbsoluteOffset takes an absolute cell and stores it relative to the parent: outer at 10,
    // then inner at 15 stores 15 - 10 = 5.
    outer->setAbsoluteOffset(10);
    Symbol* inner = outer->addChild("inner", intType());
    inner->setAbsoluteOffset(15);
    EXPECT_EQ(inner->offset, 5u);
    // absoluteOffset adds the stored offsets of the entry and its ancestors: 5 + 10 = 15.
    EXPECT_EQ(inner->absoluteOffset(), 15u);
    EXPECT_EQ(outer->absoluteOffset(), 10u);
}

TEST_F(SymbolTest, ReferenceGetsOneChildOfTheReferencedType)
{
    // addSymbol gives a reference one child with the same name, whose type is the referenced type
    // without the ref prefix.
    Symbol* x = root->addSymbol("x", refOf(intType()), nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->isReference, 1);
    EXPECT_EQ(childNames(x), (std::vector<std::string>{"x"}));
    EXPECT_EQ(x->firstChild->type.text(), "(int)");
    EXPECT_EQ(x->firstChild->isReference, 0);
}

TEST_F(SymbolTest, ReferenceUnderAConstPrefixKeepsThePrefix)
{
    Symbol* x = root->addSymbol("x", constOf(refOf(intType())), nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->isReference, 1);
    // A const around the ref stays on the child, so the child's type prints as (const (int)).
    EXPECT_EQ(x->firstChild->type.text(), "(const (int))");
}

TEST_F(SymbolTest, ReferenceUnderALabelEndsWithTheReferencedType)
{
    // With a label wrapping the reference, the chain still ends at a single child that is neither
    // a reference nor a parent.
    Symbol* x = root->addSymbol("x", type_t::makeLabel(refOf(intType()), "alias", at), nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->isReference, 1);
    ASSERT_NE(x->firstChild.get(), nullptr);
    EXPECT_EQ(x->firstChild->isReference, 0);
    EXPECT_EQ(x->firstChild->firstChild.get(), nullptr);
}

TEST_F(SymbolTest, ArrayOfRecordsHasAnElementEntryWithOneEntryPerField)
{
    const type_t pair = type_t::makeRecord({intType(), boolType()}, {"a", "b"}, at);
    // An array entry gets one unnamed element child, and a record element gets one child per field
    // in declaration order.
    Symbol* pairs = root->addSymbol("pairs", arrayOf(pair, 3), nullptr);
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(childNames(pairs), (std::vector<std::string>{""}));
    Symbol* element = pairs->firstChild.get();
    EXPECT_EQ(childNames(element), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(element->findField(0)->name, "a");
    EXPECT_EQ(element->findField(1)->name, "b");
    // findField counts children from zero and gives null past the last one, here index 2 of two
    // fields.
    EXPECT_EQ(element->findField(2), nullptr);
}

TEST_F(SymbolTest, ValuedDeclarationIsBoundToItsInitialiser)
{
    variable_rec_t variable;
    variable.initialiser = num(7);
    // With a record that has an initialiser, the entry is bound to that initialiser and keeps a
    // pointer to the record.
    Symbol* v = root->addSymbol("v", intType(), &variable);
    EXPECT_EQ(v->hasBinding, 1);
    EXPECT_EQ(v->binding, variable.initialiser);
    EXPECT_EQ(v->record, &variable);

    location_rec_t location;
    // A location holds no value, so it stays unbound even though a record is passed.
    Symbol* l = root->addSymbol("l", type_t::makeBasic(TYPE_LOCATION), &location);
    EXPECT_EQ(l->hasBinding, 0);
    EXPECT_TRUE(l->binding.isNull());
}

TEST_F(SymbolTest, GlobalFrameOfADocumentGivesOneEntryPerDeclaration)
{
    TimedAutomataSystem document;
    declarations_t& globalDeclarations = document.globalDeclarations();
    const variable_rec_t& x = document.addVariable(globalDeclarations, ranged(0, 5), "x", num(2));
    document.addVariable(globalDeclarations, arrayOf(type_t::makeBasic(TYPE_CHANNEL), 2), "c", expression_t());
    function_rec_t* f = nullptr;
    document.declareFunction(globalDeclarations, type_t::makeFunction(intType(), {}, {}, at), "f", f);
    f->body = std::make_unique<BlockStatement>(globalDeclarations.scope.makeChild());
    document.addVariableToFunction(*f, f->body->frame, intType(), "local", num(1));

    // addFrame adds one entry per symbol of the scope, in declaration order; the expected list
    // starts with an entry named "t(0)", which puts x at index 1, c at 2 and f at 3.
    root->addFrame(globalDeclarations.scope);
    EXPECT_EQ(childNames(root.get()), (std::vector<std::string>{"t(0)", "x", "c", "f"}));
    Symbol* xEntry = root->lookup(x.symbol);
    ASSERT_NE(xEntry, nullptr);
    EXPECT_EQ(xEntry->index, 1);
    EXPECT_EQ(xEntry->hasBinding, 1);
    EXPECT_EQ(xEntry->binding, x.initialiser);
    EXPECT_EQ(xEntry->record, &x);
    // Channels hold no value: no binding.
    EXPECT_EQ(root->findField(2)->hasBinding, 0);
    Symbol* fEntry = root->findField(3);
    // A function entry has a "return value" child first, then its locals; here local is the last
    // child.
    EXPECT_EQ(childNames(fEntry), (std::vector<std::string>{"return value", "local"}));
    // The local's binding is the initialiser stored in the function's own variable list.
    EXPECT_EQ(fEntry->lastChild->binding, f->variables.front().initialiser);
}

TEST_F(SymbolTest, TypesWithoutCellsAddNoEntry)
{
    // A typedef needs no cells, so nothing is added and null is returned.
    EXPECT_EQ(root->addSymbol("t", type_t::makeTypedef("t", intType(), at), nullptr), nullptr);
    EXPECT_EQ(root->firstChild.get(), nullptr);
    // A void entry is added but not handed back.
    EXPECT_EQ(root->addSymbol("nothing", type_t::makeBasic(TYPE_VOID), nullptr), nullptr);
    EXPECT_EQ(childNames(root.get()), (std::vector<std::string>{"nothing"}));
}

TEST_F(SymbolTest, FunctionLocalsAtAnyDepthAreChildrenOfTheFunctionAfterItsReturnValue)
{
    function_rec_t function;
    // The body has a top block with a, a nested block with b, and a loop whose frame holds the
    // loop variable i and whose body block holds c.
    const scope_t top = globals.makeChild();
    top.declare("a", intType());
    function.body = std::make_unique<BlockStatement>(top);
    const scope_t nestedFrame = top.makeChild();
    nestedFrame.declare("b", intType());
    auto* nested = new BlockStatement(nestedFrame);
    function.body->push(nested);
    const scope_t loopFrame = top.makeChild();
    const identifier_t i = loopFrame.declare("i", ranged(0, 3));
    const scope_t bodyFrame = loopFrame.makeChild();
    bodyFrame.declare("c", boolType());
    function.body->push(new IterationStatement(i, loopFrame, new BlockStatement(bodyFrame)));

    const type_t type = type_t::makeFunction(ranged(0, 9), {}, {}, at);
    function.symbol = globals.declare("f", type, &function);
    Symbol* f = root->addSymbol("f", type, &function);
    ASSERT_NE(f, nullptr);
    // Locals at every depth are flattened into the function's children, after "return value" and
    // in block order: a, b, then the loop variable i, then the loop body's c.
    EXPECT_EQ(childNames(f), (std::vector<std::string>{"return value", "a", "b", "i", "c"}));
    // The return value entry has no document identifier.
    EXPECT_TRUE(f->firstChild->identifier.isNull());
    EXPECT_EQ(f->lookup(i)->name, "i");
    // A function has no initialiser, so its entry is unbound.
    EXPECT_EQ(f->hasBinding, 0);
}

TEST_F(SymbolTest, LookupSearchesTheEntryThenItsAncestorsAndNeverFieldsOrElements)
{
    template_rec_t templateRecord;
    declareParameters(templateRecord, {"p"});
    const identifier_t p = templateRecord.parameters.symbolAt(0);
    const identifier_t shadow = templateRecord.declarations.scope.declare("n", intType());

    const identifier_t global = globals.declare("n", intType());
    const identifier_t records = globals.declare("r", arrayOf(type_t::makeRecord({intType()}, {"f"}, at), 2));
    // Globals n and r become root entries first, so lookups from the process entry can climb to
    // them.
    root->addFrame(globals);
    Symbol* process = root->addTemplate(&templateRecord);

    // addTemplate gives the process entry an empty name.
    EXPECT_EQ(process->name, "");
    // Parameters come before the template's own declarations among the process entry's children.
    EXPECT_EQ(childNames(process), (std::vector<std::string>{"p", "n"}));
    // Lookup goes by identifier, not by name: the template's n is found under the process even
    // though a global n exists.
    EXPECT_EQ(process->lookup(shadow)->parent, process);
    EXPECT_EQ(process->lookup(global)->parent, root.get());
    // For r, lookup stops at the array's own entry and never returns its element or field entries.
    EXPECT_EQ(process->lookup(records), root->findField(1));
    EXPECT_EQ(process->lookup(identifier_t()), nullptr) << "elements and fields have no document symbol";

    Symbol* parameter = process->lookup(p);
    EXPECT_EQ(parameter->isParameter, 1);
    EXPECT_EQ(parameter->hasBinding, 1);
    // The parameter is bound and sits at index 0; the template's local n follows at index 1.
    EXPECT_EQ(parameter->index, 0);
    EXPECT_EQ(process->lookup(shadow)->isParameter, 0);
    EXPECT_EQ(process->lookup(shadow)->index, 1);
    // An identifier from an unrelated root scope is found nowhere and gives null.
    EXPECT_EQ(process->lookup(scope_t::makeRoot().declare("elsewhere", intType())), nullptr);
}

TEST_F(SymbolTest, InstanceWithTwoFreeParametersNestsThreeEntriesOfItsName)
{
    template_rec_t templateRecord;
    declareParameters(templateRecord, {"i", "j"});
    const identifier_t first = templateRecord.parameters.symbolAt(0);
    const identifier_t second = templateRecord.parameters.symbolAt(1);
    templateRecord.declarations.scope.declare("local", intType());

    process_rec_t process;
    process.parameters = templateRecord.parameters;
    // Both parameters are free, so the process must be laid out as a set over their values.
    process.unboundCount = 2;
    process.templateRecord = &templateRecord;
    const type_t type = type_t::makeProcessSet(type_t::makeProcess(templateRecord.declarations.scope, at), at);
    // The process-set type gives three nested entries all named P; only the innermost has the
    // parameters and locals as children.
    Symbol* outer = root->addSymbol("P", type, &process);
    ASSERT_NE(outer, nullptr);

    Symbol* middle = outer->firstChild.get();
    ASSERT_NE(middle, nullptr);
    Symbol* innermost = middle->firstChild.get();
    ASSERT_NE(innermost, nullptr);
    EXPECT_EQ(childNames(outer), (std::vector<std::string>{"P"}));
    EXPECT_EQ(childNames(middle), (std::vector<std::string>{"P"}));
    EXPECT_EQ(childNames(innermost), (std::vector<std::string>{"i", "j", "local"}));
    // The innermost entry keeps the process record.
    EXPECT_EQ(innermost->record, &process);
    EXPECT_EQ(innermost->findField(1)->name, "j");
    // The open parameters are recorded with empty arguments.
    ASSERT_EQ(process.argumentMap.size(), 2u);
    EXPECT_TRUE(process.argumentMap[first].isNull());
    EXPECT_TRUE(process.argumentMap[second].isNull());
}

TEST_F(SymbolTest, BoundParameterTakesItsArgument)
{
    template_rec_t templateRecord;
    declareParameters(templateRecord, {"k"});
    const identifier_t k = templateRecord.parameters.symbolAt(0);

    process_rec_t process;
    process.parameters = templateRecord.parameters;
    process.templateRecord = &templateRecord;
    // The argument is in the map before addSymbol, so the parameter entry can be bound to it.
    process.argumentMap[k] = num(3);
    Symbol* entry = root->addSymbol("Q", type_t::makeProcess(templateRecord.declarations.scope, at), &process);
    ASSERT_NE(entry, nullptr);
    Symbol* parameter = entry->lookup(k);
    ASSERT_NE(parameter, nullptr);
    // With no free parameter, the parameter sits directly under the process entry instead of under
    // nested set entries.
    EXPECT_EQ(parameter->parent, entry);
    EXPECT_EQ(parameter->binding, process.argumentMap[k]);
}

TEST_F(SymbolTest, PrintWritesEveryEntryWithChildrenIndentedFourMoreSpaces)
{
    Symbol* a = root->addChild("a", arrayOf(intType(), 2));
    // Bounds, size and offset are set by hand here, since addChild leaves them at zero.
    a->arrayLower = 0;
    a->arrayUpper = 1;
    a->size = 2;
    a->offset = 4;
    Symbol* element = a->addChild("", intType());
    element->size = 1;
    Symbol* r = root->addSymbol("r", refOf(boolType()), nullptr);
    // The offset is printed as an unsigned number, so this largest 32-bit value appears in full.
    r->firstChild->offset = 4294967295u;

    std::ostringstream out;
    // Each line gives name, array bounds, size, offset, reference flag and type text; the root
    // itself is printed with the empty indent.
    root->print(out, "");
    EXPECT_EQ(out.str(),
              "name: '', array: 0 to 0, size: 0, offset: 0, ref: 0, type: unknown\n"
              "    name: 'a', array: 0 to 1, size: 2, offset: 4, ref: 0, type: (array (int) (range (int) \"0\" \"1\"))\n"
              "        name: '', array: 0 to 0, size: 1, offset: 0, ref: 0, type: (int)\n"
              "    name: 'r', array: 0 to 0, size: 0, offset: 0, ref: 1, type: (ref (bool))\n"
              "        name: 'r', array: 0 to 0, size: 0, offset: 4294967295, ref: 0, type: (bool)\n");
}

TEST_F(SymbolTest, PrintOfAnEntryWithTwoChildrenWritesThreeLines)
{
    Symbol* parent = root->addChild("p", intType());
    parent->addChild("x", intType());
    parent->addChild("y", intType());
    std::ostringstream out;
    // The given indent goes before the entry's own line, and children get four spaces more: "  "
    // for p, "      " for x and y.
    parent->print(out, "  ");
    EXPECT_EQ(out.str(),
              "  name: 'p', array: 0 to 0, size: 0, offset: 0, ref: 0, type: (int)\n"
              "      name: 'x', array: 0 to 0, size: 0, offset: 0, ref: 0, type: (int)\n"
              "      name: 'y', array: 0 to 0, size: 0, offset: 0, ref: 0, type: (int)\n");
}

// One row of the holdsValue table; name is printed when a row fails.
struct HoldsValueCase {
    const char* name;
    type_t type;
    bool expected;
};

// holdsValue is true for numbers, clocks, bools and anything wrapping them, and for a record when
// at least one field holds a value: a channel with an int counts, channels alone do not.
TEST(SymbolHoldsValue, TellsValuedTypesFromTheOthers)
{
    const std::vector<HoldsValueCase> cases{
        {"int", intType(), true},
        {"clock", type_t::makeBasic(TYPE_CLOCK), true},
        {"double", type_t::makeBasic(TYPE_DOUBLE), true},
        {"bool", boolType(), true},
        {"bounded int", ranged(0, 3), true},
        {"const int", constOf(intType()), true},
        {"array of int", arrayOf(intType(), 2), true},
        {"record with an int", type_t::makeRecord({type_t::makeBasic(TYPE_CHANNEL), intType()}, {"c", "i"}, at), true},
        {"record of channels", type_t::makeRecord({type_t::makeBasic(TYPE_CHANNEL)}, {"c"}, at), false},
        {"channel", type_t::makeBasic(TYPE_CHANNEL), false},
        {"location", type_t::makeBasic(TYPE_LOCATION), false},
        {"function", type_t::makeFunction(intType(), {}, {}, at), false},
        {"process", type_t::makeBasic(TYPE_PROCESS), false},
        {"empty", type_t(), false},
    };
    for (const HoldsValueCase& c : cases) {
        EXPECT_EQ(Symbol::holdsValue(c.type), c.expected) << c.name;
    }
}

TEST(SymbolStripReference, RemovesReferencesAndKeepsOtherPrefixes)
{
    EXPECT_EQ(Symbol::stripReference(refOf(intType())).text(), "(int)");
    EXPECT_EQ(Symbol::stripReference(constOf(refOf(ranged(1, 2)))).text(), "(const (range (int) \"1\" \"2\"))");
    const type_t plain = arrayOf(intType(), 2);
    // A type without a ref prefix comes back equal to itself.
    EXPECT_EQ(Symbol::stripReference(plain), plain);
}

TEST(SymbolTree, ReleasingTheRootOfAWideTreeFreesEveryEntry)
{
    // Deep sibling chains must not be freed one stack frame per sibling.
    base::ObjectRef<Symbol> root(new Symbol());
    // Holds one child from outside the tree so its count can be checked after the tree is gone.
    base::ObjectRef<Symbol> kept;
    // 300000 siblings make a chain long enough that releasing it link by link through recursion
    // would need that many stack frames.
    for (int i = 0; i < 300000; ++i) {
        Symbol* child = root->addChild("c", intType());
        if (i == 1000) {
            kept = child;
        }
    }
    // Dropping the only reference to the root releases the whole tree; the kept child survives
    // with just the count held by kept.
    root = nullptr;
    // An entry still held elsewhere outlives the tree.
    EXPECT_EQ(kept->refCount(), 1);
}

} // namespace
