/*
 * Implements the counted handles for symbols and scopes: each handle points at a heap record whose
 * count is the number of handles to it, and the last release deletes the record. A scope record
 * keeps its symbols in order plus a name-to-position index that only add writes, so removal works
 * by clearing and re-adding. Owner and parent pointers carry no count; a dying scope therefore
 * walks its symbol lists and nulls each owner pointer that still names it. Lookups climb parents
 * only while hasParent is set.
 */
#include "model/Symbols.h"

#include "model/NoParentException.h"

#include <functional>
#include <map>
#include <vector>

namespace Mavo {

struct identifier_t::symbol_data {
    int32_t count;
    // Uncounted; after the owner scope dies this is null and ownerScope returns an empty handle.
    scope_t::scope_data* owner;
    type_t type;
    void* userData;
    std::string name;
};

struct scope_t::scope_data {
    int32_t count;
    // Kept apart from parent so that the loop in lookup and getParent never follows a root's null
    // parent.
    bool hasParent;
    scope_data* parent;
    std::vector<identifier_t> symbols;
    // Name to position in symbols; a later add of the same name overwrites the earlier position.
    std::map<std::string, int32_t> names;
    // Symbols removed while still naming this scope as owner: held so that the
    // scope, when it dies, can clear their owner as it does for its own symbols.
    std::vector<identifier_t> removed;
};

// ---- identifier_t ----

identifier_t::identifier_t(const identifier_t& other) : record(other.record)
{
    if (record) {
        ++record->count;
    }
}

identifier_t& identifier_t::operator=(const identifier_t& other)
{
    // Count the new record first, so that assigning a handle to itself keeps it.
    symbol_data* const taken = other.record;
    if (taken) {
        ++taken->count;
    }
    release();
    record = taken;
    return *this;
}

identifier_t& identifier_t::operator=(identifier_t&& other) noexcept
{
    // Without the guard, self-move would release the record and then copy the now null pointer
    // back.
    if (this != &other) {
        release();
        record = other.record;
        other.record = nullptr;
    }
    return *this;
}

identifier_t::~identifier_t() { release(); }

void identifier_t::release()
{
    // A record still listed in a scope never reaches zero here, since each list entry holds its
    // own count.
    if (record && --record->count == 0) {
        delete record;
    }
    record = nullptr;
}

identifier_t identifier_t::make(const scope_t& owner, const type_t& type, const std::string& name, void* userData)
{
    // The new record's count of 1 belongs to the returned handle; the owner gets no count and the
    // symbol is not yet in its list, which declare supplies.
    return identifier_t(new symbol_data{1, owner.record, type, userData, name});
}

bool identifier_t::operator<(const identifier_t& other) const
{
    if (!other.record) {
        return false;
    }
    // Empty sorts before everything: null < a is true, a < null and null < null are false;
    // std::less gives a total order on the addresses.
    return !record || std::less<const symbol_data*>()(record, other.record);
}

type_t identifier_t::type() const { return record->type; }

void identifier_t::retype(const type_t& type) const { record->type = type; }

void* identifier_t::userData() const { return record->userData; }

const void* identifier_t::userDataConst() const { return record->userData; }

void identifier_t::setUserData(void* data) const { record->userData = data; }

std::string identifier_t::name() const { return record->name; }

void identifier_t::rename(const std::string& name) const { record->name = name; }

scope_t identifier_t::ownerScope() const { return scope_t::fromRecord(record->owner); }

// ---- scope_t ----

scope_t::scope_t(const scope_t& other) : record(other.record)
{
    if (record) {
        ++record->count;
    }
}

scope_t& scope_t::operator=(const scope_t& other)
{
    scope_data* const taken = other.record;
    if (taken) {
        ++taken->count;
    }
    release();
    record = taken;
    return *this;
}

scope_t& scope_t::operator=(scope_t&& other) noexcept
{
    if (this != &other) {
        release();
        record = other.record;
        other.record = nullptr;
    }
    return *this;
}

scope_t::~scope_t() { release(); }

void scope_t::release()
{
    if (record && --record->count == 0) {
        // Symbols held elsewhere outlive their scope: they must not hand out a
        // counted handle to the freed record.
        for (auto* list : {&record->symbols, &record->removed}) {
            for (identifier_t& symbol : *list) {
                if (symbol.record && symbol.record->owner == record)
                    symbol.record->owner = nullptr;
            }
        }
        delete record;
    }
    record = nullptr;
}

scope_t scope_t::makeRoot() { return scope_t(new scope_data{1, false, nullptr, {}, {}, {}}); }

scope_t scope_t::makeChild() const { return scope_t(new scope_data{1, true, record, {}, {}, {}}); }

// Adds a count because the record is already held elsewhere, unlike the private constructor, which
// adopts the fresh count of a new record.
scope_t scope_t::fromRecord(scope_data* record)
{
    if (record) {
        ++record->count;
    }
    return scope_t(record);
}

uint32_t scope_t::symbolCount() const { return static_cast<uint32_t>(record->symbols.size()); }

identifier_t scope_t::symbolAt(uint32_t i) const { return record->symbols[i]; }

int32_t scope_t::indexOfName(const std::string& name) const
{
    const auto found = record->names.find(name);
    // With x declared at positions 0 and 2, this answers 2.
    return found == record->names.end() ? -1 : found->second;
}

int32_t scope_t::indexOfSymbol(const identifier_t& symbol) const
{
    const auto& symbols = record->symbols;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (symbols[i] == symbol) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool scope_t::lookup(const std::string& name, identifier_t& out) const
{
    // Inner scopes are searched first, so the nearest declaration wins; the walk stops after the
    // root.
    for (const scope_data* scope = record; scope; scope = scope->hasParent ? scope->parent : nullptr) {
        const auto found = scope->names.find(name);
        if (found != scope->names.end()) {
            out = scope->symbols[found->second];
            return true;
        }
    }
    return false;
}

bool scope_t::hasParent() const { return record->hasParent; }

scope_t scope_t::getParent() const
{
    if (!record->hasParent) {
        throw NoParentException();
    }
    return fromRecord(record->parent);
}

identifier_t scope_t::declare(const std::string& name, const type_t& type, void* userData) const
{
    identifier_t symbol = identifier_t::make(*this, type, name, userData);
    add(symbol);
    return symbol;
}

void scope_t::add(const identifier_t& symbol) const
{
    record->symbols.push_back(symbol);
    // Null or unnamed symbols still take a position but get no name entry.
    if (!symbol.isNull() && !symbol.record->name.empty()) {
        record->names[symbol.record->name] = static_cast<int32_t>(record->symbols.size() - 1);
    }
}

void scope_t::addAllFrom(const scope_t& other) const
{
    // By index over the count at entry, so that adding a scope to itself stays defined.
    const std::size_t count = other.record->symbols.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The explicit copy keeps the symbol alive if push_back reallocates the very vector it was
        // read from.
        add(identifier_t(other.record->symbols[i]));
    }
}

void scope_t::clearSymbols() const
{
    record->names.clear();
    // Clearing releases this list's counts; the removed list is kept for release.
    record->symbols.clear();
}

void scope_t::moveAllTo(const scope_t& target) const
{
    // Moving into itself would end with the scope emptied: nothing to move.
    if (target.record == record) {
        return;
    }
    for (const identifier_t& symbol : record->symbols) {
        target.add(symbol);
        if (!symbol.isNull()) {
            symbol.record->owner = target.record;
        }
    }
    // The target already holds its own counts, so clearing here deletes no symbol.
    clearSymbols();
}

void scope_t::remove(const identifier_t& symbol) const
{
    // The copy holds its own counts, so the symbols survive the clearing below.
    const std::vector<identifier_t> kept = record->symbols;
    // Copied because the argument may refer to an entry of symbols, which the clearing below
    // destroys.
    const identifier_t dropped = symbol;
    if (!dropped.isNull() && dropped.record->owner == record)
        record->removed.push_back(dropped);
    clearSymbols();
    for (const identifier_t& s : kept) {
        if (s == dropped) {
            continue;
        }
        add(s);
        if (!s.isNull()) {
            // Every kept symbol becomes owned by this scope, including ones added from elsewhere.
            // Example: [a, b, a, c] minus a rebuilds as [b, c] with b at 0 and c at 1.
            s.record->owner = record;
        }
    }
}

} // namespace Mavo
