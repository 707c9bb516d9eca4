// Model text of statements. The text is read back by the model parser when scenario
// observers copy functions, so it must stay model syntax. One tab per nesting level;
// a statement's text never ends with a line break, a block puts one after each of its
// statements.

#include "model/Statement.h"

namespace Mavo {

namespace {

std::string exprText(const expression_t& expr) { return expr.isNull() ? std::string() : expr.text(false); }

std::string bodyText(const statement_ptr& body, const std::string& prefix)
{
    return body ? body->text(prefix) : std::string();
}

// The name an iteration ranges over: the label of the first child of the iterated type,
// which is the type's name when the type is given by name. The symbol's own type is a
// constant prefix over the iterated type.
std::string iteratedTypeLabel(const identifier_t& symbol)
{
    if (symbol.isNull()) {
        return {};
    }
    const type_t constType = symbol.type();
    if (constType.isUnknown() || constType.childCount() == 0) {
        return {};
    }
    const type_t iterated = constType.childType(0);
    if (iterated.isUnknown() || iterated.childCount() == 0) {
        return {};
    }
    return iterated.childLabel(0);
}

} // namespace

std::string EmptyStatement::text(const std::string&) const { return {}; }

std::string ExprStatement::text(const std::string& prefix) const { return prefix + exprText(expr) + ";"; }

std::string AssertStatement::text(const std::string& prefix) const
{
    return prefix + "assert(" + exprText(expr) + ");";
}

std::string ReturnStatement::text(const std::string& prefix) const
{
    return prefix + "return " + exprText(value) + ";";
}

std::string BreakStatement::text(const std::string& prefix) const { return prefix + "break;"; }

std::string ContinueStatement::text(const std::string& prefix) const { return prefix + "continue;"; }

std::string BlockStatement::blockText(const std::string& prefix) const
{
    std::string result;
    for (const statement_ptr& statement : statements) {
        if (statement) {
            result += statement->text(prefix);
        }
        result += "\n";
    }
    return result;
}

std::string BlockStatement::text(const std::string& prefix) const { return blockText(prefix); }

std::string CaseStatement::text(const std::string& prefix) const
{
    return prefix + "case " + exprText(cond) + ":\n" + blockText(prefix + "\t");
}

std::string SwitchStatement::text(const std::string& prefix) const
{
    return prefix + "switch(" + exprText(cond) + ")\n" + prefix + "{\n" + blockText(prefix + "\t") + prefix + "}";
}

std::string WhileStatement::text(const std::string& prefix) const
{
    return prefix + "while(" + exprText(cond) + ")\n" + prefix + "{\n" + bodyText(body, prefix + "\t") + prefix +
           "}";
}

std::string DoWhileStatement::text(const std::string& prefix) const
{
    return prefix + "do {\n" + bodyText(body, prefix + "\t") + prefix + "} while (" + exprText(cond) + ");";
}

std::string IfStatement::text(const std::string& prefix) const
{
    std::string result =
        prefix + "if (" + exprText(cond) + ")\n" + prefix + "{\n" + bodyText(thenBranch, prefix + "\t") + prefix + "}";
    if (elseBranch) {
        result += "else {\n" + bodyText(elseBranch, prefix + "\t") + prefix + "}";
    }
    return result;
}

std::string ForStatement::text(const std::string& prefix) const
{
    return prefix + "for (" + exprText(init) + "; " + exprText(cond) + "; " + exprText(step) + ")\n{\n" +
           bodyText(body, prefix + "\t") + "}";
}

std::string IterationStatement::text(const std::string& prefix) const
{
    const std::string name = symbol.isNull() ? std::string() : symbol.name();
    return prefix + "for (" + name + " : " + iteratedTypeLabel(symbol) + ")\n{\n" + bodyText(body, prefix + "\t") +
           "}";
}

} // namespace Mavo
