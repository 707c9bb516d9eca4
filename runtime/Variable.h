#pragma once
// Runtime variables: the handles of the named values of a compiled model. Each kind
// knows where its value lives (a slot of one of the state's vectors, one bit of such a
// slot, a clock of the state, or the variable object itself) and reads and writes it
// through the state interface. A variable is itself a trivial expression yielding its
// value. The System creates every variable, gives it its global index and owns it.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "runtime/Expression.h"

class Location;

// Truncation toward zero of a double read as an integer. NaN reads as 0 and values
// beyond the 32-bit range as the nearest bound, so every read has a defined result.
int32_t truncatedInt32(double value);
// Whether the double truncated toward zero is a 32-bit integer (never for NaN or an
// infinity): a write of any other value is out of every variable's range.
bool truncatesIntoInt32(double value);

class Variable : public TrivialExpression {
public:
    Variable(int32_t initial, int32_t min, int32_t max, std::string name, bool isStatic);

    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override { return getValue(state); }
    bool isStatic() const override { return staticValue; }

    virtual int32_t getValue(PublicState* state) const;
    virtual double getDoubleValue(PublicState* state) const;
    // False when the value is refused (outside the range): nothing is assigned.
    virtual bool setValue(PublicState* state, int32_t value);
    // Assigns the value truncated toward zero; refused like setValue.
    virtual bool setDoubleValue(PublicState* state, double value);
    virtual bool addValue(PublicState* state, int32_t n);
    std::string getName() const { return name; }
    // The listing form of the variable.
    virtual void print(std::ostream& out) const;
    // Assignment of the initial value by the compiler and the initial state.
    virtual bool initValue(PublicState* state, int32_t value);
    virtual bool initDoubleValue(PublicState* state, double value);

    uint64_t globalIndex = 0;  // written by the System at registration
    bool staticValue;
    bool dynamic = false;  // registered for a dynamic template
    bool hybrid = false;   // clocks only: declared hybrid
    int32_t initial;
    int32_t min;
    int32_t max;

protected:
    bool inRange(int32_t value) const { return value >= min && value <= max; }

    const std::string name;
};

std::ostream& operator<<(std::ostream& out, const Variable& variable);

// An integer in the state's integer vector.
class StateVariable : public Variable {
public:
    StateVariable(int32_t initial, int32_t min, int32_t max, std::string name, uint64_t index);
    int32_t getValue(PublicState* state) const override;
    bool setValue(PublicState* state, int32_t value) override;
    void print(std::ostream& out) const override;

    const uint64_t index;
};

// An integer in the state's meta vector: carried along but not part of the discrete
// identity of a state.
class StateMetaVariable : public Variable {
public:
    StateMetaVariable(int32_t initial, int32_t min, int32_t max, std::string name, uint64_t index);
    int32_t getValue(PublicState* state) const override;
    bool setValue(PublicState* state, int32_t value) override;
    void print(std::ostream& out) const override;

    const uint64_t index;
};

// One element of a packed boolean array: a bit of a word of the integer vector. Any
// nonzero value sets it.
class StateBitVariable : public Variable {
public:
    StateBitVariable(std::string name, uint32_t bit, bool initialValue, uint64_t word);
    int32_t getValue(PublicState* state) const override;
    bool setValue(PublicState* state, int32_t value) override;
    void print(std::ostream& out) const override;

    const int32_t mask;
    const uint64_t word;
};

// A bit of a word of the meta vector.
class StateMetaBitVariable : public Variable {
public:
    StateMetaBitVariable(std::string name, uint32_t bit, bool initialValue, uint64_t word);
    int32_t getValue(PublicState* state) const override;
    bool setValue(PublicState* state, int32_t value) override;
    void print(std::ostream& out) const override;

    const int32_t mask;
    const uint64_t word;
};

// An integer held by the variable itself: one value shared by every state.
class SystemMetaVariable : public Variable {
public:
    SystemMetaVariable(int32_t initial, int32_t min, int32_t max, std::string name);
    int32_t getValue(PublicState* state) const override;
    bool setValue(PublicState* state, int32_t value) override;
    void print(std::ostream& out) const override;

    int32_t value;  // starts at the lower bound until the initial value is assigned
};

// A double held by the variable itself.
class SystemMetaFPVariable : public Variable {
public:
    SystemMetaFPVariable(double value, std::string name);
    int32_t getValue(PublicState* state) const override;
    double getDoubleValue(PublicState* state) const override;
    bool setValue(PublicState* state, int32_t value) override;
    bool setDoubleValue(PublicState* state, double value) override;
    void print(std::ostream& out) const override;

    double value;
};

// A double in the state's floating-point vector; no range.
class FPVariable : public Variable {
public:
    FPVariable(double initialDouble, std::string name, uint64_t index);
    int32_t getValue(PublicState* state) const override;
    double getDoubleValue(PublicState* state) const override;
    bool setValue(PublicState* state, int32_t value) override;
    bool setDoubleValue(PublicState* state, double value) override;
    void print(std::ostream& out) const override;

    const uint64_t index;
    const double initialDouble;
};

// A named integer constant (also a channel or process number). Static unless it
// belongs to a dynamic template.
class ConstantVariable : public Variable {
public:
    ConstantVariable(int32_t value, bool dynamic);
    // Sets the constant's value and range; nothing is assigned in the state.
    bool initValue(PublicState* state, int32_t value) override;
    void print(std::ostream& out) const override;
};

// A double constant. As an integer it reads as its initial value 0.
class ConstantFPVariable : public Variable {
public:
    explicit ConstantFPVariable(double value);
    double getDoubleValue(PublicState* state) const override;
    bool initDoubleValue(PublicState* state, double value) override;
    void print(std::ostream& out) const override;

    double value;
};

// A clock. As an integer it reads as its clock index, which is what clock
// instructions take; its value as a double is the state's value of the clock.
class ClockVariable : public Variable {
public:
    ClockVariable(std::string name, int32_t clock, double initialDouble);
    int32_t getValue(PublicState* state) const override;
    double getDoubleValue(PublicState* state) const override;
    bool setValue(PublicState* state, int32_t value) override;
    bool setDoubleValue(PublicState* state, double value) override;
    void print(std::ostream& out) const override;

    const int32_t clock;
    const double initialDouble;
};

// The predicate "process is in location", named like the location.
class LocationVariable : public Variable {
public:
    LocationVariable(std::string name, uint64_t process, Location* location);
    int32_t getValue(PublicState* state) const override;
    void print(std::ostream& out) const override;

    const uint64_t process;
    Location* const location;
};

// Adds one to a variable and yields 0; counts the depth of a run.
class IncrementVariable : public TrivialExpression {
public:
    explicit IncrementVariable(Variable* variable) : variable(variable) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override;

    Variable* const variable;  // owned by the System
};
