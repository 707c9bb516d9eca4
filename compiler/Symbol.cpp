/*
 * Builds and queries the compiler's symbol tree. addSymbol turns one declared type into a subtree:
 * a reference gets a child for the referenced type, an array one child for its element type, and a
 * record one child per field. A process gets a chain of nested levels ending in its parameters and
 * local declarations. A function gets a return-value child plus the locals its body declares,
 * added through the statement visitor callbacks. lookup climbs from an entry through its
 * ancestors, and offsets are stored relative to the parent and summed by absoluteOffset.
 */
#include "compiler/Symbol.h"

#include "model/Declarations.h"
#include "model/Instance.h"
#include "model/Statement.h"
#include "model/Template.h"

#include <iostream>
#include <utility>

using namespace Mavo;

namespace {

// Nodes made by the table itself cover every position.
constexpr source_range_t everywhere = source_range_t::unpositioned();

// Types laid out directly in cells; addSymbol gives each of them an entry with no children.
bool occupiesCells(const type_t& type)
{
    return type.isIntegerLike() || type.isKind(TYPE_CLOCK) || type.isKind(TYPE_CHANNEL) ||
           type.isKind(TYPE_LOCATION) || type.isKind(TYPE_SCALAR) || type.isKind(TYPE_COST) ||
           type.isKind(TYPE_DOUBLE);
}

} // namespace

Symbol::Symbol() = default;

Symbol::~Symbol()
{
    // Unlink the children one by one: releasing the first child would otherwise free
    // the whole sibling chain recursively, one stack frame per sibling.
    lastChild = nullptr;
    base::ObjectRef<Symbol> child = std::move(firstChild);
    while (child) {
        base::ObjectRef<Symbol> next = std::move(child->nextSibling);
        child = std::move(next);
    }
}

Symbol* Symbol::addChild(const std::string& childName, const type_t& childType)
{
    // Children are appended at the tail, so siblings keep declaration order, and lookup and
    // findField return the first match in that order.
    base::ObjectRef<Symbol> child(new Symbol());
    child->name = childName;
    child->type = childType;
    child->parent = this;
    if (lastChild) {
        lastChild->nextSibling = child;
    } else {
        firstChild = child;
    }
    lastChild = child;
    return child.get();
}

Symbol* Symbol::lookup(const identifier_t& symbol) const
{
    // Entries without a document symbol (elements, templates, return values) are never
    // found by name.
    if (symbol.isNull()) {
        return nullptr;
    }
    for (const Symbol* scope = this; scope; scope = scope->parent) {
        for (Symbol* child = scope->firstChild.get(); child; child = child->nextSibling.get()) {
            if (child->identifier == symbol) {
                return child;
            }
        }
    }
    return nullptr;
}

Symbol* Symbol::findField(int32_t fieldIndex) const
{
    for (Symbol* child = firstChild.get(); child; child = child->nextSibling.get()) {
        if (child->index == fieldIndex) {
            return child;
        }
    }
    return nullptr;
}

uint32_t Symbol::absoluteOffset() const
{
    uint32_t sum = 0;
    // E.g. a field at offset 2 in a record at offset 5 under a root at offset 0 has absolute
    // offset 7.
    for (const Symbol* entry = this; entry; entry = entry->parent) {
        sum += entry->offset;
    }
    return sum;
}

void Symbol::setAbsoluteOffset(uint32_t absolute)
{
    // Stores the offset relative to the parent, so the ancestors' offsets must already be final;
    // e.g. absolute 7 under a parent at 5 stores 2.
    offset = absolute - (parent ? parent->absoluteOffset() : 0);
}

Symbol* Symbol::addSymbol(const std::string& symbolName, const type_t& symbolType, void* symbolRecord)
{
    Symbol* r = nullptr;
    // A reference entry holds one child of the same name with the referenced type; readers follow
    // isReference down to that child.
    if (symbolType.isKind(TYPE_REF)) {
        r = addChild(symbolName, symbolType);
        r->isReference = 1;
        type_t referenced = stripReference(symbolType);
        if (referenced.isKind(TYPE_REF)) {
            // A reference under a label is not stripped; go without the wrappers rather
            // than add the same reference again forever.
            referenced = symbolType.bare();
        }
        r->addSymbol(symbolName, referenced, nullptr);
        r->record = symbolRecord;
    } else if (occupiesCells(symbolType)) {
        r = addChild(symbolName, symbolType);
        r->record = symbolRecord;
    } else if (symbolType.isKind(TYPE_ARRAY)) {
        r = addChild(symbolName, symbolType);
        r->record = symbolRecord;
        // The array's single unnamed child stands for every element; the compiler fills in its
        // size, and the array's bounds, while it lays out cells.
        r->addSymbol(std::string(), symbolType.elementType(), symbolRecord);
    } else if (symbolType.isKind(TYPE_RECORD)) {
        r = addChild(symbolName, symbolType);
        r->record = symbolRecord;
        const uint32_t fields = symbolType.fieldCount();
        for (uint32_t i = 0; i < fields; ++i) {
            // A field entry's index is the field's position, which findField matches against a DOT
            // expression's index.
            Symbol* field = r->addSymbol(symbolType.fieldLabel(i), symbolType.childTypeKeepingPrefixes(i), nullptr);
            if (field) {
                field->index = static_cast<int32_t>(i);
            }
        }
    } else if (symbolType.isKind(TYPE_PROCESS) || symbolType.isKind(TYPE_PROCESS_SET)) {
        r = addChild(symbolName, symbolType);
        r->record = symbolRecord;
        auto* instance = static_cast<instance_rec_t*>(symbolRecord);
        Symbol* innermost = r;
        if (instance) {
            // One nesting level per free parameter: the compiler gives each level the
            // bounds of that parameter.
            for (uint64_t i = 0; i < instance->unboundCount; ++i) {
                innermost = innermost->addChild(symbolName, symbolType);
                innermost->record = symbolRecord;
            }
            innermost->addInstanceMembers(*instance, instance->templateRecord);
        }
    } else if (symbolType.isKind(TYPE_FUNCTION)) {
        r = addChild(symbolName, symbolType);
        r->record = symbolRecord;
        const type_t function = symbolType.bare();
        // The return value comes first among the function's children; its type is the first child
        // of the bare function type, or an empty type when there is none.
        r->addSymbol("return value", function.childCount() > 0 ? function.childType(0) : type_t(), nullptr);
        auto* functionRecord = static_cast<function_rec_t*>(symbolRecord);
        if (functionRecord && functionRecord->body) {
            // The body's visitor callbacks run on this entry, so block locals and iteration
            // variables become the function's children.
            functionRecord->body->dispatch(*r);
        }
    } else if (symbolType.isKind(TYPE_VOID)) {
        // A void name still gets a child entry, but the caller receives null, as for types that
        // occupy no cells.
        addChild(symbolName, symbolType);
        return nullptr;
    } else {
        return nullptr;
    }

    // When the type holds a value somewhere, the record is read as a variable record and its
    // initialiser becomes the binding.
    if (symbolRecord && holdsValue(symbolType)) {
        r->hasBinding = 1;
        r->binding = static_cast<variable_rec_t*>(symbolRecord)->initialiser;
    }
    return r;
}

void Symbol::addInstanceMembers(instance_rec_t& instance, template_rec_t* templateRecord)
{
    const scope_t& parameters = instance.parameters;
    const uint32_t parameterCount = parameters.isNull() ? 0 : parameters.symbolCount();
    for (uint32_t i = 0; i < parameterCount; ++i) {
        const identifier_t s = parameters.symbolAt(i);
        Symbol* p = addSymbol(s.name(), s.type(), s.userData());
        if (!p) {
            continue;
        }
        // The parameter's index is its position in the template's declaration scope, or 0 when it
        // is not found there or there is no template scope.
        const int32_t position =
            templateRecord && !templateRecord->declarations.scope.isNull()
                ? templateRecord->declarations.scope.indexOfSymbol(s)
                : -1;
        p->index = position < 0 ? 0 : position;
        p->identifier = s;
        p->hasBinding = 1;
        p->isParameter = 1;
        // A parameter the instance leaves open gets an empty argument, recorded in the map.
        p->binding = instance.argumentMap[s];
    }
    if (!templateRecord || templateRecord->declarations.scope.isNull()) {
        return;
    }
    const scope_t& declarations = templateRecord->declarations.scope;
    const uint32_t count = declarations.symbolCount();
    // The first unboundCount declarations are skipped; the rest are indexed by their position in
    // the template's scope.
    for (uint64_t i = templateRecord->unboundCount; i < count; ++i) {
        const identifier_t s = declarations.symbolAt(static_cast<uint32_t>(i));
        if (Symbol* q = addSymbol(s.name(), s.type(), s.userData())) {
            q->index = static_cast<int32_t>(i);
            q->identifier = s;
            q->isParameter = 0;
        }
    }
}

void Symbol::addFrame(const scope_t& scope)
{
    if (scope.isNull()) {
        return;
    }
    const uint32_t count = scope.symbolCount();
    for (uint32_t i = 0; i < count; ++i) {
        const identifier_t s = scope.symbolAt(i);
        if (Symbol* entry = addSymbol(s.name(), s.type(), s.userData())) {
            entry->index = static_cast<int32_t>(i);
            entry->identifier = s;
        }
    }
}

Symbol* Symbol::addTemplate(template_rec_t* templateRecord)
{
    const scope_t& members = templateRecord->declarations.scope;
    const type_t processType =
        members.isNull() ? type_t::makeBasic(TYPE_PROCESS, everywhere) : type_t::makeProcess(members, everywhere);
    Symbol* r = addChild(std::string(), processType);
    r->record = templateRecord;
    // A template is passed as its own instance, so its parameters are bound from its own argument
    // map, with an empty expression where the map holds nothing.
    r->addInstanceMembers(*templateRecord, templateRecord);
    return r;
}

int32_t Symbol::onBlockStatement(BlockStatement* block)
{
    addFrame(block->frame);
    return AbstractStatementVisitor::onBlockStatement(block);
}

int32_t Symbol::onIterationStatement(IterationStatement* statement)
{
    // An iteration variable has no record, so it never gets a binding.
    if (Symbol* entry = addSymbol(statement->symbol.name(), statement->symbol.type(), nullptr)) {
        entry->identifier = statement->symbol;
    }
    return AbstractStatementVisitor::onIterationStatement(statement);
}

void Symbol::print(const std::string& indent) const { print(std::cout, indent); }

void Symbol::print(std::ostream& out, const std::string& indent) const
{
    out << indent << "name: '" << name << "'" << ", array: " << arrayLower << " to " << arrayUpper
        << ", size: " << size << ", offset: " << offset << ", ref: " << (isReference ? 1 : 0)
        << ", type: " << type.text() << std::endl;
    const std::string childIndent = indent + "    ";
    for (const Symbol* child = firstChild.get(); child; child = child->nextSibling.get()) {
        child->print(out, childIndent);
    }
}

void Symbol::printTree() const
{
    const Symbol* root = this;
    while (root->parent) {
        root = root->parent;
    }
    root->print(std::string());
}

type_t Symbol::stripReference(const type_t& t)
{
    if (t.kind() == TYPE_REF) {
        // References are removed even beneath prefix nodes, and each prefix is rebuilt around the
        // stripped child; e.g. a prefix over a reference to int becomes that prefix over int.
        return t.childCount() > 0 ? stripReference(t.childType(0)) : type_t();
    }
    if (!t.isPrefixNode() || t.childCount() == 0) {
        return t;
    }
    return type_t::makePrefixed(stripReference(t.childType(0)), t.kind(), everywhere);
}

bool Symbol::holdsValue(const type_t& t)
{
    switch (t.kind()) {
    case TYPE_CLOCK:
    case TYPE_INT:
    case TYPE_DOUBLE:
    case TYPE_BOOL:
        return true;
    case TYPE_RECORD:
        for (uint32_t i = 0; i < t.childCount(); ++i) {
            if (holdsValue(t.childType(i))) {
                return true;
            }
        }
        return false;
    case TYPE_FUNCTION:
    case TYPE_LSC_INSTANCE:
    case TYPE_PROCESS:
    case TYPE_PROCESS_SET:
    case TYPE_INSTANCE:
        return false;
    default:
        // Any other wrapper holds a value when its first child does; an unknown or childless type
        // holds none.
        return t.kind() != TYPE_UNKNOWN && t.childCount() > 0 && holdsValue(t.childType(0));
    }
}
