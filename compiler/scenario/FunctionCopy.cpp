/*
 * Copies a template's functions from their records rather than from model text. copyFunctions
 * declares every copy in the target first, then gives each copy the source's variables, its read
 * and write sets with function symbols mapped to the copies, and a body cloned by cloneStatement.
 * cloneStatement walks the statement tree with StatementCloner, which calls cloneStatement again
 * for each nested statement and passes every expression through replaceSymbols. In the result,
 * calls between the source functions point at their copies, and every other symbol is kept as it
 * was.
 */
#include "compiler/scenario/FunctionCopy.h"

#include "model/Statement.h"

#include <memory>

using namespace Mavo;

namespace {

// True when the node or any node below it carries the symbol. A null expression mentions nothing.
bool mentions(const expression_t& e, const identifier_t& symbol)
{
    if (e.isNull()) {
        return false;
    }
    if (e.symbol() == symbol) {
        return true;
    }
    // Depth-first over the sub-expressions, stopping at the first match.
    for (const expression_t& sub : e.nodePtr()->subs) {
        if (mentions(sub, symbol)) {
            return true;
        }
    }
    return false;
}

// Builds the copy of the statement it visits; the visits return nothing of their own.
class StatementCloner : public StatementVisitor {
public:
    // The map is held by reference, so it must outlive the cloner. cloneStatement keeps it alive
    // for the whole visit.
    explicit StatementCloner(const symbol_map_t& replacements) : replacements(replacements) {}

    // Passes ownership of the copy to the caller. The cloner then holds nothing.
    Statement* take() { return result.release(); }

    int32_t onEmptyStatement(EmptyStatement*) override { return give(new EmptyStatement()); }
    int32_t onExprStatement(ExprStatement* s) override { return give(new ExprStatement(map(s->expr))); }
    int32_t onAssertStatement(AssertStatement* s) override { return give(new AssertStatement(map(s->expr))); }
    int32_t onForStatement(ForStatement* s) override
    {
        return give(new ForStatement(map(s->init), map(s->cond), map(s->step), clone(s->body.get())));
    }
    int32_t onIterationStatement(IterationStatement* s) override
    {
        return give(new IterationStatement(s->symbol, s->frame, clone(s->body.get())));
    }
    int32_t onWhileStatement(WhileStatement* s) override
    {
        return give(new WhileStatement(map(s->cond), clone(s->body.get())));
    }
    int32_t onDoWhileStatement(DoWhileStatement* s) override
    {
        return give(new DoWhileStatement(clone(s->body.get()), map(s->cond)));
    }
    int32_t onBlockStatement(BlockStatement* s) override
    {
        auto* block = new BlockStatement(s->frame);
        fill(*s, *block);
        return give(block);
    }
    int32_t onSwitchStatement(SwitchStatement* s) override
    {
        auto* block = new SwitchStatement(s->frame, map(s->cond));
        fill(*s, *block);
        return give(block);
    }
    int32_t onCaseStatement(CaseStatement* s) override
    {
        auto* block = new CaseStatement(s->frame, map(s->cond));
        fill(*s, *block);
        return give(block);
    }
    int32_t onDefaultStatement(DefaultStatement* s) override
    {
        auto* block = new DefaultStatement(s->frame);
        fill(*s, *block);
        return give(block);
    }
    // The then-branch is cloned in its own step, so it is always cloned before the else-branch.
    // Function-argument evaluation order alone would leave that unspecified.
    int32_t onIfStatement(IfStatement* s) override
    {
        Statement* thenBranch = clone(s->thenBranch.get());
        return give(new IfStatement(map(s->cond), thenBranch, clone(s->elseBranch.get())));
    }
    int32_t onBreakStatement(BreakStatement*) override { return give(new BreakStatement()); }
    int32_t onContinueStatement(ContinueStatement*) override { return give(new ContinueStatement()); }
    int32_t onReturnStatement(ReturnStatement* s) override { return give(new ReturnStatement(map(s->value))); }

private:
    // Each cloner visits a single statement, because nested statements go through cloneStatement
    // with a fresh cloner. So the reset never replaces an earlier copy.
    int32_t give(Statement* statement)
    {
        result.reset(statement);
        return 0;
    }
    expression_t map(const expression_t& e) const { return replaceSymbols(e, replacements); }
    Statement* clone(Statement* s) const { return cloneStatement(s, replacements); }
    // Each child is cloned in order into the new block, which keeps the source's frame and
    // therefore its local symbols.
    void fill(const BlockStatement& from, BlockStatement& to) const
    {
        for (const statement_ptr& statement : from.statements) {
            to.statements.emplace_back(clone(statement.get()));
        }
    }

    const symbol_map_t& replacements;
    std::unique_ptr<Statement> result;
};

} // namespace

// The replacements run one after another in map order. An image that is itself a later key is
// therefore replaced again. A pair whose source symbol is absent is skipped, so an expression
// naming no key comes back unchanged.
expression_t replaceSymbols(const expression_t& e, const symbol_map_t& replacements)
{
    expression_t result = e;
    for (const auto& [from, to] : replacements) {
        if (mentions(result, from)) {
            result = result.replaceSymbol(from, to);
        }
    }
    return result;
}

Statement* cloneStatement(Statement* source, const symbol_map_t& replacements)
{
    if (source == nullptr) {
        return nullptr;
    }
    // The visit result is ignored; the copy is read back through take.
    StatementCloner cloner(replacements);
    source->dispatch(cloner);
    return cloner.take();
}

symbol_map_t copyFunctions(TimedAutomataSystem& document, declarations_t& source, declarations_t& target)
{
    // All copies are declared before any body is cloned, so that a call of any sibling
    // can be redirected.
    symbol_map_t copies;
    // Pointers to each source function paired with its copy, so the second pass can fill the
    // copies after all of them are declared.
    std::vector<std::pair<function_rec_t*, function_rec_t*>> pairs;
    for (function_rec_t& function : source.functions) {
        function_rec_t* copy = nullptr;
        document.declareFunction(target, function.symbol.type(), function.symbol.name(), copy);
        copies[function.symbol] = copy->symbol;
        pairs.emplace_back(&function, copy);
    }
    // Maps a symbol set through the copies. Function symbols become their copies, and other
    // symbols (shared variables, parameters) are inserted as they are.
    const auto mapSet = [&copies](const symbol_set_t& from, symbol_set_t& to) {
        for (const identifier_t& symbol : from) {
            const auto found = copies.find(symbol);
            to.insert(found == copies.end() ? symbol : found->second);
        }
    };
    for (auto& [function, copy] : pairs) {
        for (const variable_rec_t& variable : function->variables) {
            // Locals keep their symbols and initialisers. Only the body's statements are new, and
            // they still refer to these same symbols.
            copy->variables.push_back(variable_rec_t{variable.symbol, variable.initialiser});
        }
        mapSet(function->writeSet, copy->writeSet);
        mapSet(function->readSet, copy->readSet);
        if (function->body) {
            // The cast holds because a block is cloned by onBlockStatement into a BlockStatement.
            // Example: with f and g where g calls f, the map is {f→f', g→g'}, and g's body is
            // cloned with its call redirected to f'.
            copy->body.reset(static_cast<BlockStatement*>(cloneStatement(function->body.get(), copies)));
        }
    }
    // Lets the caller redirect its own expressions, as copyTemplate does with guards and updates.
    return copies;
}
