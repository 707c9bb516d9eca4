#pragma once
// What the compiler learns about scalarsets for symmetry reduction: for each scalarset
// type, the variables whose values are its elements, and for each element the
// processes, variables and clocks that belong to that value (declared for it, or array
// cells indexed by it). The compiler opens a scope for every array index or process
// parameter type it unfolds and names the current value while it declares what belongs
// to that value.

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "model/Type.h"

class CompilerServices;
class Variable;

struct ScalarsetElement {
    int64_t id = 0;
    std::vector<int32_t> locations;     // process indices
    std::vector<Variable*> variables;   // not counted
    std::vector<int32_t> clocks;        // clock indices
};

struct ScalarsetRecord {
    uint64_t size = 0;
    Mavo::type_t type;
    std::vector<Variable*> values;      // variables of this type, not counted
    std::vector<ScalarsetElement> elements;
};

class ScalarsetInfoBuilder {
public:
    // The compiler evaluates a scalarset's bounds.
    explicit ScalarsetInfoBuilder(CompilerServices* compiler);

    void enterScope(const Mavo::type_t& type);
    void pushElement(int64_t value);
    void popElement();
    void leaveScope();
    void addVariable(const Mavo::type_t& type, Variable* variable);
    void addClock(int32_t clock);
    void addLocation(int32_t process);

    bool isEmpty() const { return scalarsets.empty(); }
    const std::list<ScalarsetRecord>& getScalarsets() const { return scalarsets; }
    // The information as text on standard error.
    void printScalarsetInfo() const;

    static bool sameScalarsetType(Mavo::type_t a, Mavo::type_t b);

private:
    ScalarsetRecord* findOrAddScalarset(const Mavo::type_t& type);
    // The element of the current value of open scope i, created when missing.
    ScalarsetElement& currentElement(size_t scope);

    std::vector<int64_t> elementValues;
    std::vector<ScalarsetRecord*> scopeScalarsets;
    std::vector<std::map<int64_t, ScalarsetElement>> scopeElements;
    std::list<ScalarsetRecord> scalarsets; // a list, so records stay where they are
    CompilerServices* compiler;            // not owned
};
