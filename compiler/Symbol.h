#pragma once
// The compiler's symbol table: a tree with one entry per declared name, per array
// element type and per record field, built from the scopes of the model document. The
// compiler fills in sizes, offsets and array bounds while it lays the variables out in
// cells; the value-range analysis resolves identifiers through it.
//
// A parent holds counted references to its first and last child and every child one to
// its next sibling; the compiler holds the root, and releasing the root frees the tree.

#include "base/Object.h"
#include "model/Expression.h"
#include "model/StatementVisitors.h"
#include "model/Symbols.h"
#include "model/Type.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Mavo {
struct instance_rec_t;
struct template_rec_t;
} // namespace Mavo

class Symbol : public base::Object, public Mavo::AbstractStatementVisitor {
public:
    // An empty root entry.
    Symbol();
    ~Symbol() override;
    Symbol(const Symbol&) = delete;
    Symbol& operator=(const Symbol&) = delete;

    Symbol* addChild(const std::string& name, const Mavo::type_t& type);
    // The entry of the document symbol among the children of this entry, then of each
    // ancestor in turn; null when there is none.
    Symbol* lookup(const Mavo::identifier_t& symbol) const;
    // The first child with that index, or null.
    Symbol* findField(int32_t index) const;

    // The index of the entry's first cell in the runtime table of its kind: the sum of
    // the offsets of the entry and of all its ancestors.
    uint32_t absoluteOffset() const;
    void setAbsoluteOffset(uint32_t absolute);

    // Adds the subtree of one declared name; null when the type occupies no cells.
    Symbol* addSymbol(const std::string& name, const Mavo::type_t& type, void* record);
    void addFrame(const Mavo::scope_t& scope);
    // The entry of a dynamic template, with its parameters and local declarations.
    Symbol* addTemplate(Mavo::template_rec_t* templateRecord);

    // The locals of every block and the variables of every iteration of a function body
    // become children of the function's entry.
    int32_t onBlockStatement(Mavo::BlockStatement* block) override;
    int32_t onIterationStatement(Mavo::IterationStatement* statement) override;

    // The entry and its subtree, children indented by four more spaces; to standard output.
    void print(const std::string& indent) const;
    void print(std::ostream& out, const std::string& indent) const;
    void printTree() const;

    static Mavo::type_t stripReference(const Mavo::type_t& type);
    static bool holdsValue(const Mavo::type_t& type);

    std::string name;
    Mavo::type_t type;
    Mavo::expression_t binding;
    uint8_t hasBinding = 0;
    uint8_t isParameter = 0;
    uint8_t isReference = 0;
    int32_t arrayLower = 0;
    int32_t arrayUpper = 0;
    uint32_t size = 0;
    int32_t index = 0;
    Mavo::identifier_t identifier;
    uint32_t offset = 0;
    void* record = nullptr; // the document record the entry was built from; not owned
    base::ObjectRef<Symbol> firstChild;
    base::ObjectRef<Symbol> lastChild;
    base::ObjectRef<Symbol> nextSibling;
    Symbol* parent = nullptr;

private:
    // The parameters and the local declarations of an instance, on its innermost entry.
    void addInstanceMembers(Mavo::instance_rec_t& instance, Mavo::template_rec_t* templateRecord);
};
