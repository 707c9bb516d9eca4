#pragma once

// Turns the callbacks for declarations and function bodies into the document's types,
// variables, typedefs, functions and statements. Array dimensions and structures are
// built on the type stack, initialiser lists on the expression stack; a function body
// is built block by block while the parser reports it bottom-up.
//
// Where a variable or a function lands is the subclasses' choice (addVariable,
// addFunction): the system builder declares them in the model, the property builder
// refuses them.

#include "frontend/ExpressionBuilder.h"
#include "model/Declarations.h"
#include "model/Statement.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Mavo {

class StatementBuilder : public ExpressionBuilder {
public:
    explicit StatementBuilder(TimedAutomataSystem& system);
    ~StatementBuilder() override;

    // Types and declarations.
    void typeArrayOfSize(uint32_t indexTypeCount) override;
    void typeArrayOfType(uint32_t indexTypeCount) override;
    void typeStruct(int32_t prefix, uint32_t fieldCount) override;
    void structField(const char* name) override;
    void declTypeDef(const char* name) override;
    void declVar(const char* name, bool hasInitialiser) override;
    void declInitialieserList(uint32_t elementCount) override;
    void declFieldInit(const char* name) override;
    void declParameter(const char* name, bool byReference) override;
    void declFuncBegin(const char* name) override;
    void declFuncEnd() override;

    // Blocks and statements.
    void blockBegin() override;
    void blockEnd() override;
    void emptyStatement() override;
    void forBegin() override;
    void forEnd() override;
    void iterationBegin(const char* name) override;
    void iterationEnd(const char* name) override;
    void whileBegin() override;
    void whileEnd() override;
    void doWhileBegin() override;
    void doWhileEnd() override;
    void ifBegin() override;
    void ifCondition() override;
    void ifThen() override;
    void ifThenElse(bool hasElse) override;
    void exprStatement() override;
    void returnStatement(bool hasValue) override;
    void assertStatement() override;

    void exprCallBegin() override;

    // Declares a variable where the builder stands: inside a function body in the scope
    // on top of the scope stack, among the current function's variables. Called by
    // declVar and iterationBegin; may throw TypeException for a duplicate name after
    // the variable has been declared.
    virtual variable_rec_t& addVariable(const type_t& type, const char* name, const expression_t& initialiser) = 0;
    // Declares a function and makes its record the current function (currentFunction);
    // false when the name was already declared in that scope (declared all the same).
    virtual bool addFunction(const type_t& type, const char* name) = 0;

    // Type predicates of the declaration checks.
    static bool hasConstantPart(const type_t& type);
    static bool isInitialisable(const type_t& type);

protected:
    // Adds the dependencies of every range bound in the type to the set.
    static void collectTypeDependencies(symbol_set_t& symbols, const type_t& type);

    // The innermost open block; Bug when no function body is open.
    BlockStatement& innermostBlock(const char* operation);
    // Takes the last statement of the innermost block (the caller owns it); Bug when
    // there is none.
    Statement* popStatement(const char* operation);
    // Closes a function whose text ended early (a parse that gave up inside the body
    // never reaches its end): drops its open blocks and its scopes, keeps the body.
    void closeAbandonedFunction();

    // Parameters of the function (or template, instantiation, ...) about to be opened.
    scope_t parameters;
    // The function whose body is being built; not owned; null outside function bodies.
    function_rec_t* currentFunction = nullptr;
    // Open blocks, innermost last; the bottom one is the current function's body, which
    // its record owns. The blocks above it belong to the builder until closed.
    std::vector<BlockStatement*> blocks;
    // Scope depth below the current function's body scope: declFuncEnd pops back to it,
    // also over scopes that a syntax error in the body left open.
    std::size_t functionScopeDepth = 0;
    // Fields reported by structField and not yet taken by typeStruct, newest last.
    std::vector<type_t> fieldTypes;
    std::vector<std::string> fieldNames;
};

} // namespace Mavo
