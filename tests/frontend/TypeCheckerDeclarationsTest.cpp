/*
 * Tests the type checker's checks on declarations: prefixes and fields of declared types, range
 * bounds, initialisers of scalars, records and arrays, function return types and read/write sets,
 * free process parameters, and arguments against parameters. Each test builds types and
 * expressions with the CheckerFixture helpers. It then calls one checker entry point
 * (checkDeclaredType, checkInitialiser, onFunction, onProcess, checkArgument) or walks the whole
 * document. Finally it compares the messages in doc.errors, either as an ordered list or as the
 * message attached to one node. Table-driven tests clear doc.errors before each row because every
 * call appends to the same shared document.
 */
#include "TypeCheckerFixture.h"

#include <functional>

namespace korvan_test {
namespace {

// Gives these tests their own group name; it adds nothing to CheckerFixture.
class TypeCheckerDeclarations : public CheckerFixture {};

// Each row pairs a declared type with the exact ordered list of messages checkDeclaredType must
// record for it. A single type can cause two messages: a const clock gets both the clock-specific
// prefix message and the general const/meta one.
TEST_F(TypeCheckerDeclarations, PrefixesAndFieldsOfDeclaredTypes)
{
    const auto chan = [] { return basic(TYPE_CHANNEL); };
    struct row_t {
        const char* what;
        // The fixture is passed in because rows that build records, arrays or ranges need its
        // member helpers; rows built from free helpers ignore it.
        std::function<type_t(CheckerFixture&)> make;
        // An empty list means the type must be accepted with no message at all.
        Messages expected;
    } rows[] = {
        {"const clock", [](CheckerFixture&) { return prefixed(basic(TYPE_CLOCK), TYPE_CONST); },
         {"$Prefix_const_not_allowed_for_clocks", "$This_type_cannot_be_declared_const_or_meta"}},
        {"meta clock", [](CheckerFixture&) { return prefixed(basic(TYPE_CLOCK), TYPE_META); },
         {"$Prefix_meta_not_allowed_for_clocks", "$This_type_cannot_be_declared_const_or_meta"}},
        {"urgent int", [](CheckerFixture&) { return prefixed(basic(TYPE_INT), TYPE_URGENT); },
         {"$Prefix_urgent_only_allowed_for_locations_and_channels"}},
        {"committed int", [](CheckerFixture&) { return prefixed(basic(TYPE_INT), TYPE_COMMITTED); },
         {"$Prefix_committed_only_allowed_for_locations"}},
        {"broadcast bool", [](CheckerFixture&) { return prefixed(basic(TYPE_BOOL), TYPE_BROADCAST); },
         {"$Prefix_broadcast_only_allowed_for_channels"}},
        {"hybrid int", [](CheckerFixture&) { return prefixed(basic(TYPE_INT), TYPE_HYBRID); },
         {"$Prefix_hybrid_only_allowed_for_clocks"}},
        {"broadcast chan", [&](CheckerFixture&) { return prefixed(chan(), TYPE_BROADCAST); }, {}},
        {"urgent broadcast chan", [&](CheckerFixture&) { return prefixed(prefixed(chan(), TYPE_URGENT), TYPE_BROADCAST); },
         {}},
        {"hybrid clock array",
         [](CheckerFixture& f) { return prefixed(f.arrayOf(basic(TYPE_CLOCK), 2), TYPE_HYBRID); }, {}},
        {"const chan", [&](CheckerFixture&) { return prefixed(chan(), TYPE_CONST); },
         {"$This_type_cannot_be_declared_const_or_meta"}},
        {"record with a double field",
         [](CheckerFixture& f) { return f.record({basic(TYPE_INT), basic(TYPE_DOUBLE)}, {"a", "d"}); },
         {"$This_type_cannot_be_declared_inside_a_struct"}},
        {"record with a clock field",
         [](CheckerFixture& f) { return f.record({basic(TYPE_CLOCK)}, {"c"}); },
         {"$This_type_cannot_be_declared_const_or_meta"}},
        {"record of data", [](CheckerFixture& f) {
             // A scalar set is a label over a scalar range from 0 to 3; a record mixing int,
             // range, scalar set, array and nested record fields must pass without messages.
             const type_t scalar = type_t::makeLabel(f.rangeOver(basic(TYPE_SCALAR), f.num(0), f.num(3)), "#scalarset0",
                                                     f.nextRange());
             const type_t inner = f.record({basic(TYPE_BOOL)}, {"flag"});
             return f.record({basic(TYPE_INT), f.intRange(0, 4), scalar, f.arrayOf(basic(TYPE_INT), 3), inner},
                             {"a", "b", "s", "arr", "inner"});
         },
         {}},
        {"reference to a location", [](CheckerFixture&) { return prefixed(basic(TYPE_LOCATION), TYPE_REF); },
         {"$Reference_to_this_type_not_allowed"}},
    };
    // Messages accumulate on the shared document, so each row starts from an empty error list; the
    // two false arguments are the same for every row.
    for (const row_t& row : rows) {
        doc.errors.clear();
        checker().checkDeclaredType(row.make(*this), false, false);
        // row.what names the failing row in the test output.
        EXPECT_EQ(errors(), row.expected) << row.what;
    }
}

// Beyond the text, the message must be attached to the prefixed type itself, so constClock is
// given its own position from nextRange() for errorAt to find.
TEST_F(TypeCheckerDeclarations, PrefixMessagesAreRecordedAtThePrefixedType)
{
    const type_t constClock = type_t::makePrefixed(basic(TYPE_CLOCK), TYPE_CONST, nextRange());
    checker().checkDeclaredType(constClock, false, false);
    EXPECT_EQ(errorAt(constClock), "$Prefix_const_not_allowed_for_clocks");
}

// The size here is the plain int type rather than a range. The size is reported first, and the
// const clock element is still descended into, adding its two messages after.
TEST_F(TypeCheckerDeclarations, AnArraySizeThatIsNoRangeIsReportedAndTheElementStillChecked)
{
    const type_t array = type_t::makeArray(prefixed(basic(TYPE_CLOCK), TYPE_CONST), basic(TYPE_INT), nextRange());
    checker().checkDeclaredType(array, false, false);
    EXPECT_EQ(errors(), (Messages{"$Invalid_array_size", "$Prefix_const_not_allowed_for_clocks",
                                  "$This_type_cannot_be_declared_const_or_meta"}));
    // The size message sits on the array type, not on its element.
    EXPECT_EQ(errorAt(array), "$Invalid_array_size");
}

// A variable bound is not computable at compile time, and a const double bound is computable but
// not an integer. A range over double is refused and its lower bound is checked anyway, giving
// exactly four messages, one per bad spot.
TEST_F(TypeCheckerDeclarations, RangeBoundsMustBeComputableIntegers)
{
    // n is a mutable global, so an id of it cannot be evaluated at compile time.
    const identifier_t n = global("n", intRange(0, 9));
    // H is a const double initialised to 0.5: computable, but not an integer.
    const identifier_t half = global("H", prefixed(basic(TYPE_DOUBLE), TYPE_CONST), real(0.5));
    const expression_t variableBound = id(n);
    const expression_t doubleBound = id(half);
    global("a", rangeOver(basic(TYPE_INT), num(0), variableBound));
    global("b", rangeOver(basic(TYPE_INT), num(0), doubleBound));
    // A separate expression object from variableBound, so errorAt can tell the two reports apart.
    const expression_t badLower = id(n);
    const type_t overDouble = rangeOver(basic(TYPE_DOUBLE), badLower, num(3));
    global("c", overDouble);
    // walk() checks every declaration in the document, unlike the direct checker() calls used
    // elsewhere.
    walk();
    EXPECT_EQ(errorAt(variableBound), "$Must_be_computable_at_compile_time");
    EXPECT_EQ(errorAt(doubleBound), "$Integer_expected");
    // The bounds of a range over a wrong base type are checked all the same.
    EXPECT_EQ(errorAt(overDouble), "$Range_over_this_type_not_allowed");
    EXPECT_EQ(errorAt(badLower), "$Must_be_computable_at_compile_time");
    // The count proves nothing beyond the four expected messages was reported.
    EXPECT_EQ(errors().size(), 4u);
}

// An int literal is refused for a double here, while bool from int and clock from double pass. For
// every scalar case the returned expression is the given initialiser itself.
TEST_F(TypeCheckerDeclarations, InitialisersOfScalarTypes)
{
    struct row_t {
        const char* what;
        type_t type;
        expression_t init;
        Messages expected;
    } rows[] = {
        {"double from int", basic(TYPE_DOUBLE), num(1), {"$Invalid_initialiser"}},
        {"double from double", basic(TYPE_DOUBLE), real(1.0), {}},
        {"int from double", intRange(0, 9), real(1.5), {"$Invalid_initialiser"}},
        {"bool from int", basic(TYPE_BOOL), num(1), {}},
        {"clock from double", basic(TYPE_CLOCK), real(0.0), {}},
    };
    for (const row_t& row : rows) {
        doc.errors.clear();
        // checkInitialiser answers the expression to store in place of the one given.
        const expression_t stored = checker().checkInitialiser(row.type, row.init);
        EXPECT_EQ(errors(), row.expected) << row.what;
        EXPECT_EQ(stored, row.init) << row.what;
    }
}

// Both fields are int. An empty names vector makes every element positional, and an empty name
// makes that one element positional.
TEST_F(TypeCheckerDeclarations, RecordInitialisersFillTheFieldsInOrder)
{
    const auto fields = [this] { return record({basic(TYPE_INT), basic(TYPE_INT)}, {"a", "b"}); };
    struct row_t {
        const char* what;
        std::vector<int32_t> values;
        std::vector<std::string> names;
        Messages expected;
        // The expected text of the reordered list; an empty string means the text is not compared.
        std::string stored;
    } rows[] = {
        {"positional", {1, 2}, {}, {}, "1, 2"},
        {"too few", {1}, {}, {"$Incomplete_initialiser"}, ""},
        {"too many", {1, 2, 3}, {}, {"$Too_many_elements_in_initialiser"}, ""},
        {"named out of order", {2, 1}, {"b", "a"}, {}, "1, 2"},
        {"named twice", {1, 2}, {"a", "a"}, {"$Multiple_initialisers_for_field", "$Incomplete_initialiser"}, ""},
        {"unknown name", {1, 2}, {"c", ""}, {"$Unknown_field", "$Incomplete_initialiser"}, ""},
        {"named then positional", {2, 1}, {"b", ""}, {"$Too_many_elements_in_initialiser", "$Incomplete_initialiser"},
         ""},
    };
    for (const row_t& row : rows) {
        doc.errors.clear();
        std::vector<expression_t> elements;
        for (int32_t value : row.values) {
            elements.push_back(num(value));
        }
        // initList attaches the names to the elements in order.
        const expression_t init = initList(elements, row.names);
        const expression_t stored = checker().checkInitialiser(fields(), init);
        EXPECT_EQ(errors(), row.expected) << row.what;
        // Rows with messages give no expected text, so only the clean rows compare the stored
        // list.
        if (!row.stored.empty()) {
            EXPECT_EQ(stored.text(), row.stored) << row.what;
        }
        // Even with messages, the result is still a LIST node.
        EXPECT_EQ(stored.kind(), LIST) << row.what;
    }
}

// Where the messages land: the excess element carries the too-many message, an unknown name marks
// its own element, and incompleteness marks the whole list. Errors are not cleared between the two
// calls; each check looks only at its own nodes.
TEST_F(TypeCheckerDeclarations, RecordInitialiserMessagesAreRecordedAtTheirElements)
{
    const type_t type = record({basic(TYPE_INT), basic(TYPE_INT)}, {"a", "b"});
    const expression_t third = num(3);
    const expression_t tooMany = initList({num(1), num(2), third});
    checker().checkInitialiser(type, tooMany);
    EXPECT_EQ(errorAt(third), "$Too_many_elements_in_initialiser");

    const expression_t unknown = num(1);
    const expression_t named = initList({unknown, num(2)}, {"c", ""});
    checker().checkInitialiser(type, named);
    EXPECT_EQ(errorAt(unknown), "$Unknown_field");
    EXPECT_EQ(errorAt(named), "$Incomplete_initialiser");
}

TEST_F(TypeCheckerDeclarations, ABraceListForAPlainValueHasNoFieldsToFill)
{
    // The bound carriers of a range are no fields: the first element is one too many.
    const expression_t first = num(1);
    // A range type with a brace list gets exactly one message, on the first element; the second
    // element adds nothing, and the result is still a LIST.
    const expression_t stored = checker().checkInitialiser(intRange(0, 9), initList({first, num(2)}));
    EXPECT_EQ(errors(), Messages{"$Too_many_elements_in_initialiser"});
    EXPECT_EQ(errorAt(first), "$Too_many_elements_in_initialiser");
    EXPECT_EQ(stored.kind(), LIST);
}

// An array initialiser may have fewer (2 of 3) or more (4 of 3) elements without any message, and
// the stored list takes the array type itself.
TEST_F(TypeCheckerDeclarations, ArrayInitialisersNeedNotMatchTheSizeButTakeNoFieldNames)
{
    const type_t array = arrayOf(basic(TYPE_INT), 3);
    const expression_t shorter = initList({num(1), num(2)});
    const expression_t stored = checker().checkInitialiser(array, shorter);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(stored.text(), "1, 2");
    EXPECT_EQ(stored.type(), array);

    checker().checkInitialiser(array, initList({num(1), num(2), num(3), num(4)}));
    EXPECT_TRUE(errors().empty());

    // No clearing happens before this point, so the later checks rely on errorAt at their own
    // nodes rather than on the whole error list.
    const expression_t named = num(1);
    checker().checkInitialiser(array, initList({named}, {"x"}));
    EXPECT_EQ(errorAt(named), "$Field_name_not_allowed_in_array_initialiser");

    const expression_t wrong = real(1.5);
    checker().checkInitialiser(array, initList({wrong}));
    EXPECT_EQ(errorAt(wrong), "$Invalid_initialiser");
}

// walk() checks the global's initialiser and writes the checked list back into the variable
// record, so the named order b=2, a=1 is stored as "1, 2" in field order.
TEST_F(TypeCheckerDeclarations, AVariableKeepsItsCheckedInitialiser)
{
    variable_rec_t& v = globalRecord("r", record({basic(TYPE_INT), basic(TYPE_INT)}, {"a", "b"}),
                                     initList({num(2), num(1)}, {"b", "a"}));
    walk();
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(v.initialiser.text(), "1, 2");
}

// Each of the six bad initialisers gets exactly one message. g = N is both non-computable and
// side-effecting, and only computability is reported. A random draw counts as non-computable. An
// exit, directly or nested inside a sum, is reported with a plain-text message.
TEST_F(TypeCheckerDeclarations, AnInitialiserGetsAtMostOneOfItsErrorsAndComputabilityComesFirst)
{
    const identifier_t g = global("g", intRange(0, 9));
    const identifier_t n = global("N", prefixed(basic(TYPE_INT), TYPE_CONST), num(2));
    // writer has no body and is never checked itself; the test fills its write set by hand.
    function_rec_t& writer = function("writer", basic(TYPE_INT), {});
    writer.writeSet.insert(g); // reads only constants, writes a global

    const expression_t fromVariable = id(g);
    // A call to writer with no arguments.
    const expression_t sideEffect = list(FUNCALL, {id(writer.symbol)});
    const expression_t assignment = assign(ASSIGN, id(g), id(n)); // both: not computable first
    const expression_t draw = un(RANDOM_F, num(3));
    const expression_t dynamic = expression_t::makeExit(nextRange());
    const expression_t containsDynamic = bin(PLUS, num(1), expression_t::makeExit(nextRange()));
    globalRecord("a", intRange(0, 9), fromVariable);
    globalRecord("b", intRange(0, 9), sideEffect);
    globalRecord("c", intRange(0, 9), assignment);
    globalRecord("d", basic(TYPE_DOUBLE), draw);
    globalRecord("e", intRange(0, 9), dynamic);
    globalRecord("f", intRange(0, 9), containsDynamic);
    walk();
    EXPECT_EQ(errorAt(fromVariable), "$Must_be_computable_at_compile_time");
    EXPECT_EQ(errorAt(sideEffect), "$Initialiser_must_be_side-effect_free");
    EXPECT_EQ(errorAt(assignment), "$Must_be_computable_at_compile_time");
    EXPECT_EQ(errorAt(draw), "$Must_be_computable_at_compile_time");
    EXPECT_EQ(errorAt(dynamic), "Dynamic constructions cannot be used as initialisers");
    EXPECT_EQ(errorAt(containsDynamic), "Dynamic constructions cannot be used as initialisers");
    EXPECT_EQ(errors().size(), 6u);
}

// Plain ranges, void, records of ints and scalar sets are valid return types. Const-prefixed ints,
// arrays and clocks each give $Invalid_return_type. Each row declares a fresh function named after
// the row.
TEST_F(TypeCheckerDeclarations, ReturnTypesOfFunctions)
{
    struct row_t {
        const char* what;
        type_t type;
        bool valid;
    } rows[] = {
        {"int", intRange(-5, 5), true},
        {"void", basic(TYPE_VOID), true},
        {"const int", prefixed(basic(TYPE_INT), TYPE_CONST), false},
        {"array", arrayOf(basic(TYPE_INT), 2), false},
        {"clock", basic(TYPE_CLOCK), false},
        {"record of ints", record({basic(TYPE_INT), intRange(0, 3)}, {"a", "b"}), true},
        {"scalar set", type_t::makeLabel(rangeOver(basic(TYPE_SCALAR), num(0), num(2)), "#scalarset0", nextRange()),
         true},
    };
    for (const row_t& row : rows) {
        doc.errors.clear();
        function_rec_t& f = function(row.what, row.type, {});
        checker().onFunction(f);
        const Messages expected = row.valid ? Messages{} : Messages{"$Invalid_return_type"};
        EXPECT_EQ(errors(), expected) << row.what;
    }
}

// The body is l = p; g = h + l. After onFunction the sets keep only globals: g is written, and
// both g and h are read.
TEST_F(TypeCheckerDeclarations, AFunctionKeepsWhatItReadsAndWritesOutsideItself)
{
    const identifier_t g = global("g", intRange(0, 9));
    const identifier_t h = global("h", intRange(0, 9));
    function_rec_t& f = function("f", basic(TYPE_VOID), {intRange(0, 9)});
    // A child of the global scope serves as the function's frame, holding the parameter p and the
    // local l.
    const scope_t frame = doc.globalDeclarations().scope.makeChild();
    const identifier_t parameter = frame.declare("p", intRange(0, 9));
    const identifier_t local = doc.addVariableToFunction(f, frame, intRange(0, 9), "l", expression_t()).symbol;
    f.body = std::make_unique<BlockStatement>(frame);
    // Function bodies are statements in a block that uses the frame as its scope.
    f.body->push(new ExprStatement(assign(ASSIGN, id(local), id(parameter))));
    f.body->push(new ExprStatement(assign(ASSIGN, id(g), bin(PLUS, id(h), id(local)))));
    checker().onFunction(f);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(f.writeSet, symbol_set_t{g});
    // The assigned variable counts as read too; locals and parameters are gone.
    EXPECT_EQ(f.readSet, (symbol_set_t{g, h}));
}

// A body with a single exit statement. Both messages sit on the same node, and errorAt joins them
// with "|".
TEST_F(TypeCheckerDeclarations, DynamicConstructsInFunctionBodiesAreReported)
{
    function_rec_t& f = function("f", basic(TYPE_VOID), {});
    f.body = std::make_unique<BlockStatement>(doc.globalDeclarations().scope.makeChild());
    const expression_t exitCall = expression_t::makeExit(nextRange());
    f.body->push(new ExprStatement(exitCall));
    checker().onFunction(f);
    // Outside a dynamic template the exit is ill typed as well.
    EXPECT_EQ(errorAt(exitCall),
              "Exit can only be used in templates declared as dynamic|Dynamic constructs are only allowed on edges!");
}

// A bool parameter and a ref-prefixed int are refused, and a bounded int range is accepted. A
// parameter listed in sizeParameters gets the separate size message. Each parameter type has its
// own position so errorAt can find its message.
TEST_F(TypeCheckerDeclarations, FreeProcessParametersMustBeBoundedIntegersOrScalarsUnusedInSizes)
{
    const scope_t parameters = scope_t::makeRoot();
    const type_t flag = positioned(TYPE_BOOL);
    const type_t reference = type_t::makePrefixed(intRange(0, 3), TYPE_REF, nextRange());
    const type_t bounded = intRange(0, 3);
    const type_t sized = intRange(1, 4);
    parameters.declare("b", flag);
    parameters.declare("r", reference);
    parameters.declare("i", bounded);
    const identifier_t size = parameters.declare("s", sized);
    template_rec_t& templ = doc.declareTemplate("P", parameters, true, "", "");
    // The process record is copied from the template, then s is marked as a size parameter before
    // the check.
    process_rec_t process = templ;
    process.sizeParameters.insert(size);
    checker().onProcess(process);
    EXPECT_EQ(errorAt(flag), "$Free_process_parameters_must_be_a_bounded_integer_or_a_scalar");
    EXPECT_EQ(errorAt(reference), "$Free_process_parameters_must_be_a_bounded_integer_or_a_scalar");
    EXPECT_EQ(errorAt(bounded), "");
    EXPECT_EQ(errorAt(sized), "$Free_process_parameters_must_not_be_used_directly_or_indirectly_in_an_array_"
                              "declaration_or_select_expression");
}

// checkArgument answers whether the argument fits and, when it does not, records
// $Incompatible_argument at the argument. An urgent or broadcast channel cannot go to a plain
// parameter, while a plain one goes to either; urgent to broadcast is refused. A plain reference
// needs a variable, a const reference accepts a constant, an int value is refused a double, and a
// double value accepts an int.
TEST_F(TypeCheckerDeclarations, ArgumentsAgainstParameters)
{
    const identifier_t plain = global("c", basic(TYPE_CHANNEL));
    const identifier_t urgent = global("u", prefixed(basic(TYPE_CHANNEL), TYPE_URGENT));
    const identifier_t broadcast = global("b", prefixed(basic(TYPE_CHANNEL), TYPE_BROADCAST));
    const identifier_t i = global("i", intRange(0, 5));
    const type_t scalar = type_t::makeLabel(rangeOver(basic(TYPE_SCALAR), num(0), num(2)), "#scalarset0", nextRange());
    const identifier_t s = global("s", scalar);

    const type_t plainParameter = basic(TYPE_CHANNEL);
    const type_t urgentParameter = prefixed(basic(TYPE_CHANNEL), TYPE_URGENT);
    const type_t broadcastParameter = prefixed(basic(TYPE_CHANNEL), TYPE_BROADCAST);
    const type_t intReference = prefixed(intRange(0, 5), TYPE_REF);
    const type_t constReference = prefixed(prefixed(basic(TYPE_INT), TYPE_CONST), TYPE_REF);
    struct row_t {
        const char* what;
        type_t parameter;
        expression_t argument;
        bool fits;
    } rows[] = {
        {"urgent to plain", plainParameter, id(urgent), false},
        {"urgent to urgent", urgentParameter, id(urgent), true},
        {"plain to urgent", urgentParameter, id(plain), true},
        {"broadcast to plain", plainParameter, id(broadcast), false},
        {"plain to broadcast", broadcastParameter, id(plain), true},
        {"urgent to broadcast", broadcastParameter, id(urgent), false},
        {"constant to reference", intReference, num(1), false},
        {"variable to reference", intReference, id(i), true},
        {"constant to constant reference", constReference, num(1), true},
        {"scalar to reference of its type", prefixed(scalar, TYPE_REF), id(s), true},
        {"double to int value", intRange(0, 5), real(1.5), false},
        {"int to double value", basic(TYPE_DOUBLE), id(i), true},
    };
    for (const row_t& row : rows) {
        doc.errors.clear();
        // Every row checks both the return value and where the message is recorded.
        EXPECT_EQ(checker().checkArgument(row.parameter, row.argument), row.fits) << row.what;
        EXPECT_EQ(errorAt(row.argument), row.fits ? "" : "$Incompatible_argument") << row.what;
    }
}

} // namespace
} // namespace korvan_test
