#pragma once
// Symbols and scopes of the model document. Both are handles with a plain (not atomic)
// count kept in their record. Back pointers carry no count: a symbol's owner scope and a
// scope's parent must outlive the symbols and scopes that point at them.
//
// Mutating operations are const: they change the shared record, never the handle.

#include "model/Type.h"

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>

namespace Mavo {

class scope_t;

class identifier_t {
public:
    struct symbol_data;

    identifier_t() = default;
    identifier_t(const identifier_t& other);
    identifier_t(identifier_t&& other) noexcept : record(other.record) { other.record = nullptr; }
    identifier_t& operator=(const identifier_t& other);
    identifier_t& operator=(identifier_t&& other) noexcept;
    ~identifier_t();

    // A new symbol owned by the scope (which may be empty). The user data names the
    // document record of the symbol; the symbol does not own it.
    static identifier_t make(const scope_t& owner, const type_t& type, const std::string& name, void* userData);

    bool isNull() const { return record == nullptr; }
    bool operator==(const identifier_t& other) const { return record == other.record; }
    bool operator!=(const identifier_t& other) const { return record != other.record; }
    // By record address, the empty symbol first: the order of every set of symbols.
    bool operator<(const identifier_t& other) const;

    // The rest need a non-empty handle.
    type_t type() const;
    void retype(const type_t& type) const;
    void* userData() const;
    const void* userDataConst() const;
    void setUserData(void* data) const;
    std::string name() const;
    // The owner scope's index of names is not updated.
    void rename(const std::string& name) const;
    scope_t ownerScope() const;

private:
    explicit identifier_t(symbol_data* record) : record(record) {}
    void release();

    symbol_data* record = nullptr;

    friend class scope_t;
};

// Ordered by symbol identity; may hold the empty symbol.
using symbol_set_t = std::set<identifier_t>;

class scope_t {
public:
    struct scope_data;

    scope_t() = default;
    scope_t(const scope_t& other);
    scope_t(scope_t&& other) noexcept : record(other.record) { other.record = nullptr; }
    scope_t& operator=(const scope_t& other);
    scope_t& operator=(scope_t&& other) noexcept;
    ~scope_t();

    static scope_t makeRoot();
    // A new scope whose parent is this (non-empty) scope.
    scope_t makeChild() const;
    static scope_t fromRecord(scope_data* record);

    // Sets a handle that holds nothing yet to empty without releasing anything.
    static void initNull(scope_t& handle) { handle.record = nullptr; }
    static void initNull(identifier_t& handle) { handle.record = nullptr; }

    bool isNull() const { return record == nullptr; }
    bool operator==(const scope_t& other) const { return record == other.record; }
    bool operator!=(const scope_t& other) const { return record != other.record; }

    // The rest need a non-empty handle, and positions below symbolCount().
    uint32_t symbolCount() const;
    identifier_t symbolAt(uint32_t i) const;
    identifier_t symbolAtConst(uint32_t i) const { return symbolAt(i); }
    // Position of the name in this scope only, or -1.
    int32_t indexOfName(const std::string& name) const;
    // First position holding the symbol, or -1.
    int32_t indexOfSymbol(const identifier_t& symbol) const;
    // Searches this scope, then its ancestors; the nearest declaration wins. The out
    // symbol is left alone when the name is found nowhere.
    bool lookup(const std::string& name, identifier_t& out) const;
    bool hasParent() const;
    // Throws NoParentException for a root scope.
    scope_t getParent() const;

    // Appends a new symbol owned by this scope. A name declared twice shadows its first
    // declaration for lookups; refusing duplicates is the document's job.
    identifier_t declare(const std::string& name, const type_t& type, void* userData = nullptr) const;
    // Appends an existing symbol and indexes its name; its owner stays as it was.
    void add(const identifier_t& symbol) const;
    void addAllFrom(const scope_t& other) const;
    // Moves every symbol into the target, which becomes their owner; this scope ends empty.
    void moveAllTo(const scope_t& target) const;
    // Rebuilds the scope without every occurrence of the symbol.
    void remove(const identifier_t& symbol) const;

private:
    explicit scope_t(scope_data* record) : record(record) {}
    void release();
    void clearSymbols() const;

    scope_data* record = nullptr;

    friend class identifier_t;
};

// The tree text of the type, a blank and the name; a scope as {symbol, symbol}.
std::ostream& operator<<(std::ostream& out, const identifier_t& symbol);
std::ostream& operator<<(std::ostream& out, const scope_t& scope);

} // namespace Mavo
