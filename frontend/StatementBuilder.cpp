/*
 * Turns the parser's callbacks for types, declarations and function bodies into model objects, on
 * top of the expression stack of ExpressionBuilder. Types collect on a type stack, and struct
 * fields wait in fieldTypes and fieldNames until the closing callback folds them. Parameters wait
 * in their own root scope until declFuncBegin moves them into the function's frame. Statements
 * gather in blocks: the bottom entry is the body that the function record owns, each inner entry
 * is owned by the builder until blockEnd hands it to its parent, and every compound statement
 * takes its sub-statements back off the innermost block. declFuncEnd closes the body and pops
 * scopes back to the depth saved at declFuncBegin.
 */
#include "frontend/StatementBuilder.h"

#include "base/Exceptions.h"
#include "model/Template.h"
#include "model/TypeException.h"

#include <boost/format.hpp>

#include <memory>

namespace Mavo {

namespace {

// Source range for types made here rather than by the parser, such as the reference and const
// prefixes added to parameters and iteration variables.
constexpr source_range_t unpositioned = source_range_t::unpositioned();

enum class base_kind_t { integers, clocks, doubles };

// Whether the type is built of the one base kind only; an array indexed by a scalar set
// is of none, since its elements cannot be told apart by position.
bool madeOf(const type_t& type, base_kind_t base)
{
    const type_t bare = type.bare();
    if (bare.kind() == TYPE_ARRAY) {
        if (bare.arrayIndexType().isKind(TYPE_SCALAR)) {
            return false;
        }
        return madeOf(bare.elementType(), base);
    }
    // A record qualifies only when every field does, so struct { int a; clock c; } belongs to no
    // single kind and cannot take an initialiser.
    if (bare.kind() == TYPE_RECORD) {
        for (uint32_t i = 0; i < bare.childCount(); ++i) {
            if (!madeOf(bare.childType(i), base)) {
                return false;
            }
        }
        return true;
    }
    switch (base) {
    case base_kind_t::integers: return bare.isIntegerLike();
    case base_kind_t::clocks: return bare.isKind(TYPE_CLOCK);
    case base_kind_t::doubles: return bare.isKind(TYPE_DOUBLE);
    }
    return false;
}

} // namespace

StatementBuilder::StatementBuilder(TimedAutomataSystem& system)
    : ExpressionBuilder(system), parameters(scope_t::makeRoot())
{
}

StatementBuilder::~StatementBuilder()
{
    // The bottom block is a body that its function record owns; the others are ours.
    for (std::size_t i = blocks.size(); i-- > 0;) {
        const bool ownedByFunction = i == 0 && currentFunction != nullptr && currentFunction->body.get() == blocks[i];
        if (!ownedByFunction) {
            delete blocks[i];
        }
    }
    blocks.clear();
}

// ---- type predicates ----

bool StatementBuilder::hasConstantPart(const type_t& type)
{
    if (type.isUnknown()) {
        return false;
    }
    if (type.kind() == TYPE_CONST) {
        return true;
    }
    if (type.kind() == TYPE_RECORD) {
        for (uint32_t i = 0; i < type.childCount(); ++i) {
            if (hasConstantPart(type.childType(i))) {
                return true;
            }
        }
        return false;
    }
    return type.childCount() > 0 && hasConstantPart(type.childType(0));
}

bool StatementBuilder::isInitialisable(const type_t& type)
{
    return madeOf(type, base_kind_t::integers) || madeOf(type, base_kind_t::clocks) ||
           madeOf(type, base_kind_t::doubles);
}

void StatementBuilder::collectTypeDependencies(symbol_set_t& symbols, const type_t& type)
{
    if (type.isUnknown()) {
        return;
    }
    // A range type depends on the symbols in both bound expressions, as in int[0, N-1], plus
    // whatever its own first child depends on.
    if (type.kind() == TYPE_RANGE) {
        const auto [lower, upper] = type.rangeBounds();
        collectDependencies(symbols, lower);
        collectDependencies(symbols, upper);
        if (type.childCount() > 0) {
            collectTypeDependencies(symbols, type.childType(0));
        }
        return;
    }
    for (uint32_t i = 0; i < type.childCount(); ++i) {
        collectTypeDependencies(symbols, type.childType(i));
    }
}

// ---- blocks ----

BlockStatement& StatementBuilder::innermostBlock(const char* operation)
{
    // Statement callbacks outside a function body are internal errors, raised as Bug rather than
    // recorded in the document.
    if (blocks.empty()) {
        throw Bug(boost::format("%1% outside a function body") % operation);
    }
    return *blocks.back();
}

Statement* StatementBuilder::popStatement(const char* operation)
{
    BlockStatement& block = innermostBlock(operation);
    if (block.empty()) {
        throw Bug(boost::format("%1% finds no statement to take") % operation);
    }
    return block.pop();
}

void StatementBuilder::closeAbandonedFunction()
{
    const scope_t body = blocks.front()->frame;
    // Inner blocks still pending belong to the builder and are deleted; the bottom one is the
    // abandoned function's body, owned by its record, and is only let go.
    while (blocks.size() > 1) {
        delete blocks.back();
        blocks.pop_back();
    }
    blocks.clear();
    currentFunction = nullptr;
    // Other builders may have pushed and popped scopes since, so the function's own
    // scopes (its body and everything opened inside it) are found by descent, not depth.
    auto descendsFromBody = [&body](scope_t scope) {
        for (;;) {
            if (scope == body) {
                return true;
            }
            if (!scope.hasParent()) {
                return false;
            }
            scope = scope.getParent();
        }
    };
    // Walked from the top down so that erasing an entry leaves the indices still to visit
    // unchanged; index 0, the outermost scope, is never removed.
    for (std::size_t i = scopeStack.size(); i-- > 1;) {
        if (descendsFromBody(scopeStack[i])) {
            scopeStack.erase(scopeStack.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// ---- types ----

void StatementBuilder::typeArrayOfSize(uint32_t indexTypeCount)
{
    // An array of size N is rewritten as one over the range 0..N-1. With the size lifted off, the
    // pushes are exprNar(0), the size and exprNar(1), and MINUS joins the last two into size - 1.
    // typeBoundedInt(0) then makes the index type from the two bounds, so N = 5 gives indices 0 to
    // 4, and that index counts as one more index type.
    requireExpressions(1, "typeArrayOfSize");
    const expression_t size = popExpression();
    exprNar(0);
    pushExpression(size);
    exprNar(1);
    exprBinary(MINUS);
    typeBoundedInt(0);
    typeArrayOfType(indexTypeCount + 1);
}

void StatementBuilder::typeArrayOfType(uint32_t indexTypeCount)
{
    if (indexTypeCount == 0) {
        throw Bug("typeArrayOfType without an element type");
    }
    requireTypes(static_cast<std::size_t>(indexTypeCount) + 1, "typeArrayOfType");
    const type_t index = popType();
    // The element type lies below the index types still waiting, at depth indexTypeCount - 1 after
    // the pop, and is wrapped in place.
    type_t& element = topType(indexTypeCount - 1);
    element = type_t::makeArray(element, index, currentSourceRange());

    if (currentTemplate != nullptr) {
        collectTypeDependencies(currentTemplate->sizeParameters, index);
    }
    // The index must be a range of integers or of a scalar set; a wrong index is recorded as an
    // error and the array is still built, so the type stack stays balanced.
    if (!((index.isKind(TYPE_INT) || index.isKind(TYPE_SCALAR)) && index.isKind(TYPE_RANGE))) {
        emitError("$Array_must_be_defined_over_an_integer_range_or_a_scalar_set");
    }
}

void StatementBuilder::structField(const char* name)
{
    const type_t type = popType();
    // Errors here are recorded, not thrown, so the field is still collected and the count that
    // typeStruct expects stays right.
    if (type.isKind(TYPE_CONST)) {
        emitError("$Constant_fields_not_allowed_in_struct");
    }
    fieldTypes.push_back(type);
    fieldNames.emplace_back(name);
    const type_t element = type.bareElement();
    if (!element.isKind(TYPE_RECORD) && !element.isKind(TYPE_SCALAR) && !element.isIntegerLike()) {
        emitError("$Invalid_type_in_structure");
    }
}

void StatementBuilder::typeStruct(int32_t prefix, uint32_t fieldCount)
{
    const std::size_t n = fieldCount;
    // Fields are taken from the end, since a nested struct pushes its fields above the pending
    // ones of the outer struct: with 5 pending and 3 fields, entries 2 to 4 form the record and 0
    // and 1 stay.
    if (fieldTypes.size() < n) {
        throw Bug(boost::format("typeStruct takes %1% fields, %2% reported") % n % fieldTypes.size());
    }
    const auto first = static_cast<std::ptrdiff_t>(fieldTypes.size() - n);
    std::vector<type_t> types(fieldTypes.begin() + first, fieldTypes.end());
    std::vector<std::string> names(fieldNames.begin() + first, fieldNames.end());
    fieldTypes.resize(fieldTypes.size() - n);
    fieldNames.resize(fieldNames.size() - n);
    pushType(applyPrefix(static_cast<uint32_t>(prefix), type_t::makeRecord(types, names, currentSourceRange())));
}

// ---- declarations ----

void StatementBuilder::declFieldInit(const char* name)
{
    expression_t& top = topExpression();
    // The field name travels on the expression's type as a label until declInitialieserList
    // unwraps it.
    top.assignType(type_t::makeLabel(top.type(), name, currentSourceRange()));
}

void StatementBuilder::declInitialieserList(uint32_t elementCount)
{
    const std::size_t n = elementCount;
    requireExpressions(n, "declInitialieserList");
    std::vector<expression_t> elements(exprStack.end() - static_cast<std::ptrdiff_t>(n), exprStack.end());
    exprStack.resize(exprStack.size() - n);

    std::vector<type_t> types;
    std::vector<std::string> names;
    for (expression_t& element : elements) {
        const type_t labelled = element.type();
        // Every element passes declFieldInit; anything else is a stack drift.
        if (labelled.kind() != TYPE_LABEL) {
            throw Bug("declInitialieserList over an element without a field label");
        }
        types.push_back(labelled.childType(0));
        names.push_back(labelled.childLabel(0));
        element.assignType(labelled.childType(0));
    }
    const source_range_t range = currentSourceRange();
    pushExpression(expression_t::makeList(LIST, elements, range, type_t::makeRecord(types, names, range)));
}

void StatementBuilder::declVar(const char* name, bool hasInitialiser)
{
    if (hasInitialiser) {
        requireExpressions(1, "declVar");
    }
    requireTypes(1, "declVar");
    const expression_t initialiser = hasInitialiser ? popExpression() : expression_t();
    const type_t type = popType();

    if (hasInitialiser) {
        // An initialiser is allowed only for a type purely of integers, clocks or doubles, and a
        // constant must have one; both cases are recorded as errors, so the variable is still
        // added.
        if (!isInitialisable(type)) {
            emitError("$Cannot_have_initialiser");
        }
    } else if (hasConstantPart(type)) {
        emitError("$Constants_must_have_an_initialiser");
    }
    if (currentFunction != nullptr && !isInitialisable(type)) {
        emitError("$Type_is_not_allowed_in_functions");
    }
    addVariable(type, name, initialiser);
}

void StatementBuilder::declTypeDef(const char* name)
{
    // The duplicate test runs before the declaration, and the type is popped before throwing, so
    // the type stack stays balanced on either path.
    const bool duplicate = topScope().indexOfName(name) != -1;
    const type_t typedefType = type_t::makeTypedef(name, topType(), currentSourceRange());
    popType();
    if (duplicate) {
        throw TypeException(boost::format("$Duplicate_definition_of %1%") % name);
    }
    topScope().declare(name, typedefType);
}

void StatementBuilder::declParameter(const char* name, bool byReference)
{
    type_t type = popType();
    if (byReference) {
        type = type_t::makePrefixed(type, TYPE_REF, unpositioned);
    }
    parameters.declare(name, type);
}

void StatementBuilder::declFuncBegin(const char* name)
{
    const type_t returnType = popType();
    std::vector<type_t> types;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < parameters.symbolCount(); ++i) {
        const identifier_t parameter = parameters.symbolAt(i);
        types.push_back(parameter.type());
        names.push_back(parameter.name());
    }
    const type_t functionType = type_t::makeFunction(returnType, types, names, currentSourceRange());

    // Blocks still open mean the previous function never reached declFuncEnd; its leftovers are
    // cleared before this function is added.
    if (!blocks.empty()) {
        closeAbandonedFunction();
    }
    // addFunction must leave currentFunction set, as the check below requires.
    if (!addFunction(functionType, name)) {
        handleError("$Duplicate_definition_of %s", name);
    }
    if (currentFunction == nullptr) {
        throw Bug("addFunction left no current function");
    }

    // Saved before the frame is pushed, so declFuncEnd pops back to exactly the scope around the
    // function.
    functionScopeDepth = scopeDepth();
    const scope_t frame = topScope().makeChild();
    pushScope(frame);
    // Parameters move into the frame so that names in the body resolve to them.
    parameters.moveAllTo(frame);
    currentFunction->body = std::make_unique<BlockStatement>(frame);
    blocks.push_back(currentFunction->body.get());
}

void StatementBuilder::declFuncEnd()
{
    if (currentFunction == nullptr || blocks.empty()) {
        throw Bug("declFuncEnd without an open function");
    }
    // Blocks left open by a syntax error in the body are dropped.
    while (blocks.size() > 1) {
        delete blocks.back();
        blocks.pop_back();
    }
    const type_t returnType = currentFunction->symbol.type().childType(0);
    if (!returnType.isKind(TYPE_VOID) && !blocks.front()->alwaysReturns()) {
        emitError("$Return_statement_expected");
    }
    blocks.clear();
    // Back to the scope around the function, also past block, iteration and quantifier
    // scopes that a syntax error left open, so later names resolve where they should.
    if (scopeDepth() <= functionScopeDepth) {
        throw Bug("declFuncEnd finds the function's scope already closed");
    }
    while (scopeDepth() > functionScopeDepth) {
        popScope();
    }
    currentFunction = nullptr;
}

// ---- statements ----

void StatementBuilder::blockBegin()
{
    innermostBlock("blockBegin");
    const scope_t frame = topScope().makeChild();
    pushScope(frame);
    blocks.push_back(new BlockStatement(frame));
}

void StatementBuilder::blockEnd()
{
    // At least two blocks are needed, since the bottom one is the function body and is never
    // popped here.
    if (blocks.size() < 2) {
        throw Bug("blockEnd without an open inner block");
    }
    BlockStatement* block = blocks.back();
    blocks.pop_back();
    blocks.back()->push(block);
    popScope();
}

void StatementBuilder::emptyStatement()
{
    innermostBlock("emptyStatement").push(new EmptyStatement());
}

void StatementBuilder::exprStatement()
{
    BlockStatement& block = innermostBlock("exprStatement");
    block.push(new ExprStatement(popExpression()));
}

void StatementBuilder::assertStatement()
{
    BlockStatement& block = innermostBlock("assertStatement");
    block.push(new AssertStatement(popExpression()));
}

void StatementBuilder::forBegin() {}
void StatementBuilder::whileBegin() {}
void StatementBuilder::doWhileBegin() {}
void StatementBuilder::ifBegin() {}
void StatementBuilder::ifCondition() {}
void StatementBuilder::ifThen() {}

void StatementBuilder::forEnd()
{
    // Init, condition and step were pushed in that order, so they come off in reverse; the body is
    // held in a unique_ptr so that it is freed if a later step throws.
    requireExpressions(3, "forEnd");
    std::unique_ptr<Statement> body(popStatement("forEnd"));
    const expression_t step = popExpression();
    const expression_t condition = popExpression();
    const expression_t init = popExpression();
    blocks.back()->push(new ForStatement(init, condition, step, body.release()));
}

void StatementBuilder::whileEnd()
{
    requireExpressions(1, "whileEnd");
    std::unique_ptr<Statement> body(popStatement("whileEnd"));
    blocks.back()->push(new WhileStatement(popExpression(), body.release()));
}

void StatementBuilder::doWhileEnd()
{
    requireExpressions(1, "doWhileEnd");
    std::unique_ptr<Statement> body(popStatement("doWhileEnd"));
    blocks.back()->push(new DoWhileStatement(body.release(), popExpression()));
}

void StatementBuilder::ifThenElse(bool hasElse)
{
    requireExpressions(1, "ifThenElse");
    BlockStatement& block = innermostBlock("ifThenElse");
    // The branches are the last statements of the innermost block: with an else, the else-branch
    // lies on top and the then-branch below it.
    if (block.size() < (hasElse ? 2u : 1u)) {
        throw Bug("ifThenElse finds too few statements to take");
    }
    std::unique_ptr<Statement> otherwise(hasElse ? block.pop() : nullptr);
    std::unique_ptr<Statement> then(block.pop());
    block.push(new IfStatement(popExpression(), then.release(), otherwise.release()));
}

void StatementBuilder::iterationBegin(const char* name)
{
    innermostBlock("iterationBegin");
    type_t type = popType();
    if (!type.isKind(TYPE_CONST)) {
        type = type_t::makePrefixed(type, TYPE_CONST, unpositioned);
    }
    const scope_t frame = topScope().makeChild();
    pushScope(frame);
    // A fresh scope cannot hold the name yet, so no duplicate is raised here.
    const variable_rec_t& variable = addVariable(type, name, expression_t());
    // The iteration is pushed with no body; iterationEnd fills it in from the statement built
    // above it.
    blocks.back()->push(new IterationStatement(variable.symbol, frame, nullptr));
}

void StatementBuilder::iterationEnd(const char*)
{
    // The body is the last statement; beneath it the innermost block must end with the iteration
    // that iterationBegin pushed.
    std::unique_ptr<Statement> body(popStatement("iterationEnd"));
    BlockStatement& block = *blocks.back();
    auto* iteration = block.empty() ? nullptr : dynamic_cast<IterationStatement*>(block.back());
    if (iteration == nullptr) {
        throw Bug("iterationEnd finds no open iteration");
    }
    iteration->body = std::move(body);
    popScope();
}

void StatementBuilder::returnStatement(bool hasValue)
{
    if (currentFunction == nullptr) {
        emitError("$Cannot_return_outside_of_function_declaration");
        // The value is dropped all the same, so the expression stack stays in step.
        if (hasValue) {
            popExpression();
        }
        return;
    }
    const type_t returnType = currentFunction->symbol.type().childType(0);
    const bool isVoid = returnType.isKind(TYPE_VOID);
    // Mismatches are recorded errors; the return statement is still built with whatever value was
    // given.
    if (hasValue && isVoid) {
        emitError("$return_with_a_value_in_function_returning_void");
    } else if (!hasValue && !isVoid) {
        emitError("$return_with_no_value_in_function_returning_non-void");
    }
    BlockStatement& block = innermostBlock("returnStatement");
    if (hasValue) {
        block.push(new ReturnStatement(popExpression()));
    } else {
        block.push(new ReturnStatement());
    }
}

void StatementBuilder::exprCallBegin()
{
    ExpressionBuilder::exprCallBegin();
    // After the base call the callee is on top of the expression stack, and calling the function
    // whose body is being built is reported.
    if (currentFunction != nullptr && !exprStack.empty() &&
        exprStack.back().designatedSymbolConst() == currentFunction->symbol) {
        emitError("$Recursion_is_not_allowed");
    }
}

} // namespace Mavo
