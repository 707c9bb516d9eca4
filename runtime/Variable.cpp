/*
 * Reads and writes each kind of variable in the place its value lives. A kind held in a state
 * indexes one of the state's vectors. With a null state, or a slot past the vector's end, a read
 * gives the initial value and a write is refused with false. Range-checked kinds refuse values
 * outside [min, max] the same way. Doubles are read as integers through truncatedInt32, so that
 * NaN and huge values have a defined integer view. Kinds that hold their own value ignore the
 * state argument.
 */
#include "runtime/Variable.h"

#include <climits>
#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

#include "base/Exceptions.h"
#include "runtime/Location.h"
#include "runtime/PublicState.h"

namespace {

// Vector slots a state may not have: a state made before the variable was registered
// is shorter, and reading there yields the variable's initial value instead of memory
// outside the vector.
template <typename T>
bool holds(const std::vector<T>& values, uint64_t index) {
    return index < values.size();
}

// The bit is taken modulo 32: bit 33 gives mask 2, and bit 31 gives the sign bit, a negative
// int32.
int32_t bitMask(uint32_t bit) { return static_cast<int32_t>(uint32_t(1) << (bit % 32)); }

} // namespace

bool truncatesIntoInt32(double value) {
    // Exactly the doubles whose truncation lies in [-2^31, 2^31 - 1]; false for NaN.
    return value > -2147483649.0 && value < 2147483648.0;
}

// For example, 3.9 gives 3, -3.9 gives -3, 1e10 gives INT32_MAX, negative infinity gives
// INT32_MIN, and NaN gives 0.
int32_t truncatedInt32(double value) {
    if (truncatesIntoInt32(value))
        return static_cast<int32_t>(value);
    if (std::isnan(value))
        return 0;
    return value < 0 ? INT32_MIN : INT32_MAX;
}

// ---- Variable

Variable::Variable(int32_t initial, int32_t min, int32_t max, std::string name, bool isStatic)
    : staticValue(isStatic), initial(initial), min(min), max(max), name(std::move(name)) {}

// The base read ignores the state, which is how constants read.
int32_t Variable::getValue(PublicState*) const { return initial; }

double Variable::getDoubleValue(PublicState* state) const { return getValue(state); }

// Kinds that do not override this, such as ConstantVariable, cannot be assigned at run time: a
// write through setValue throws.
bool Variable::setValue(PublicState*, int32_t) { throw Bug("Variable::setValue() should never be called."); }

// For example, 2.7 becomes setValue(state, 2), while 3e9 is refused before setValue is reached.
bool Variable::setDoubleValue(PublicState* state, double value) {
    // A value whose truncation is no 32-bit integer is out of every range; refused
    // like any other out-of-range assignment.
    if (!truncatesIntoInt32(value))
        return false;
    return setValue(state, static_cast<int32_t>(value));
}

bool Variable::addValue(PublicState* state, int32_t n) {
    // The sum is taken in 64 bits, so INT32_MAX + 1 is refused instead of wrapping. setValue then
    // applies the variable's own range.
    const int64_t sum = int64_t(getValue(state)) + n;
    if (sum < INT32_MIN || sum > INT32_MAX)
        return false;
    return setValue(state, static_cast<int32_t>(sum));
}

void Variable::print(std::ostream& out) const { out << globalIndex << ":unknown" << std::endl; }

// Unless it is overridden, the initial assignment is range-checked like any other write.
bool Variable::initValue(PublicState* state, int32_t value) { return setValue(state, value); }

bool Variable::initDoubleValue(PublicState* state, double value) { return setDoubleValue(state, value); }

std::ostream& operator<<(std::ostream& out, const Variable& variable) {
    variable.print(out);
    return out;
}

// ---- StateVariable

StateVariable::StateVariable(int32_t initial, int32_t min, int32_t max, std::string name, uint64_t index)
    : Variable(initial, min, max, std::move(name), false), index(index) {}

int32_t StateVariable::getValue(PublicState* state) const {
    if (state == nullptr)
        return initial;
    const std::vector<int32_t>& values = std::as_const(*state).getIntValues();
    return holds(values, index) ? values[index] : initial;
}

// The range is checked before the state. A short vector is reported on stderr and refused.
bool StateVariable::setValue(PublicState* state, int32_t value) {
    if (!inRange(value) || state == nullptr)
        return false;
    std::vector<int32_t>& values = state->getIntValues();
    if (!holds(values, index)) {
        std::cerr << "overflow (" << index << ") in variable table(" << values.size() << "): " << getName()
                  << std::endl;
        return false;
    }
    values[index] = value;
    return true;
}

void StateVariable::print(std::ostream& out) const {
    out << globalIndex << ":var:" << min << ":" << max << ":" << initial << ":" << index << ":" << name;
}

// ---- StateMetaVariable

StateMetaVariable::StateMetaVariable(int32_t initial, int32_t min, int32_t max, std::string name, uint64_t index)
    : Variable(initial, min, max, std::move(name), false), index(index) {}

int32_t StateMetaVariable::getValue(PublicState* state) const {
    if (state == nullptr)
        return initial;
    const std::vector<int32_t>& values = std::as_const(*state).getMetaValues();
    return holds(values, index) ? values[index] : initial;
}

// It works like StateVariable::setValue, except that a slot outside the meta vector is refused
// without a message.
bool StateMetaVariable::setValue(PublicState* state, int32_t value) {
    if (!inRange(value) || state == nullptr)
        return false;
    std::vector<int32_t>& values = state->getMetaValues();
    if (!holds(values, index))
        return false;
    values[index] = value;
    return true;
}

void StateMetaVariable::print(std::ostream& out) const {
    out << globalIndex << ":meta:" << min << ":" << max << ":" << initial << ":" << index << ":" << name;
}

// ---- Bits of a word

namespace {

// A word missing from the vector reads as the initial value. An existing word reads as 1 or 0,
// whatever the bit's position.
int32_t readBit(const std::vector<int32_t>& values, uint64_t word, int32_t mask, int32_t initial) {
    if (!holds(values, word))
        return initial;
    return (values[word] & mask) != 0 ? 1 : 0;
}

// No range check is made: value 5 sets the bit and reads back as 1.
bool writeBit(std::vector<int32_t>& values, uint64_t word, int32_t mask, int32_t value) {
    if (!holds(values, word))
        return false;
    if (value != 0)
        values[word] |= mask;
    else
        values[word] &= ~mask;
    return true;
}

} // namespace

// The range is fixed to 0..1, and the initial value is 1 or 0.
StateBitVariable::StateBitVariable(std::string name, uint32_t bit, bool initialValue, uint64_t word)
    : Variable(initialValue ? 1 : 0, 0, 1, std::move(name), false), mask(bitMask(bit)), word(word) {}

int32_t StateBitVariable::getValue(PublicState* state) const {
    if (state == nullptr)
        return initial;
    return readBit(std::as_const(*state).getIntValues(), word, mask, initial);
}

bool StateBitVariable::setValue(PublicState* state, int32_t value) {
    return state != nullptr && writeBit(state->getIntValues(), word, mask, value);
}

void StateBitVariable::print(std::ostream& out) const {
    out << globalIndex << ":var:0:1:" << initial << ":" << word << ":" << name;
}

StateMetaBitVariable::StateMetaBitVariable(std::string name, uint32_t bit, bool initialValue, uint64_t word)
    : Variable(initialValue ? 1 : 0, 0, 1, std::move(name), false), mask(bitMask(bit)), word(word) {}

int32_t StateMetaBitVariable::getValue(PublicState* state) const {
    if (state == nullptr)
        return initial;
    return readBit(std::as_const(*state).getMetaValues(), word, mask, initial);
}

bool StateMetaBitVariable::setValue(PublicState* state, int32_t value) {
    return state != nullptr && writeBit(state->getMetaValues(), word, mask, value);
}

void StateMetaBitVariable::print(std::ostream& out) const {
    out << globalIndex << ":meta:0:1:" << initial << ":" << word << ":" << name;
}

// ---- Values held by the variable

SystemMetaVariable::SystemMetaVariable(int32_t initial, int32_t min, int32_t max, std::string name)
    : Variable(initial, min, max, std::move(name), false), value(min) {}

// One value is shared by every state, so a write made while exploring one state is seen by all.
int32_t SystemMetaVariable::getValue(PublicState*) const { return value; }

// The value is range-checked, but the state is never consulted.
bool SystemMetaVariable::setValue(PublicState*, int32_t v) {
    if (!inRange(v))
        return false;
    value = v;
    return true;
}

void SystemMetaVariable::print(std::ostream& out) const {
    out << globalIndex << ":sys_meta:" << min << ":" << max << ":" << name;
}

// The integer fields initial, min and max are all 0. No method of this kind reads them, because
// both setters store without a range check.
SystemMetaFPVariable::SystemMetaFPVariable(double value, std::string name)
    : Variable(0, 0, 0, std::move(name), false), value(value) {}

// The integer view truncates the stored double, so NaN reads as 0.
int32_t SystemMetaFPVariable::getValue(PublicState*) const { return truncatedInt32(value); }

double SystemMetaFPVariable::getDoubleValue(PublicState*) const { return value; }

bool SystemMetaFPVariable::setValue(PublicState*, int32_t v) {
    value = v;
    return true;
}

bool SystemMetaFPVariable::setDoubleValue(PublicState*, double x) {
    value = x;
    return true;
}

void SystemMetaFPVariable::print(std::ostream& out) const {
    out << globalIndex << ":sys_meta_fpvar:" << value << ":" << name;
}

// ---- FPVariable

FPVariable::FPVariable(double initialDouble, std::string name, uint64_t index)
    : Variable(0, 0, 0, std::move(name), false), index(index), initialDouble(initialDouble) {}

// A null state or a short vector gives initialDouble before truncation, so a missing slot of value
// 2.9 reads as 2.
int32_t FPVariable::getValue(PublicState* state) const { return truncatedInt32(getDoubleValue(state)); }

double FPVariable::getDoubleValue(PublicState* state) const {
    if (state == nullptr)
        return initialDouble;
    const std::vector<double>& values = std::as_const(*state).getFPValues();
    return holds(values, index) ? values[index] : initialDouble;
}

bool FPVariable::setValue(PublicState* state, int32_t value) { return setDoubleValue(state, value); }

// There is no range: any double, NaN included, is stored. Only a null state or a short vector
// refuses.
bool FPVariable::setDoubleValue(PublicState* state, double value) {
    if (state == nullptr)
        return false;
    std::vector<double>& values = state->getFPValues();
    if (!holds(values, index))
        return false;
    values[index] = value;
    return true;
}

void FPVariable::print(std::ostream& out) const {
    out << globalIndex << ":fpvar:" << initialDouble << ":" << index << ":" << name;
}

// ---- Constants

ConstantVariable::ConstantVariable(int32_t value, bool dynamic) : Variable(value, value, value, "", !dynamic) {}

// initial, min and max move together, so the range always admits only the constant's current
// value.
bool ConstantVariable::initValue(PublicState*, int32_t value) {
    initial = min = max = value;
    return true;
}

void ConstantVariable::print(std::ostream& out) const { out << globalIndex << ":const:" << initial; }

// Only getDoubleValue and initDoubleValue are overridden. An integer read therefore goes to the
// base getValue and yields 0, and a run-time double write reaches the base setValue.
ConstantFPVariable::ConstantFPVariable(double value) : Variable(0, 0, 0, "", true), value(value) {}

double ConstantFPVariable::getDoubleValue(PublicState*) const { return value; }

bool ConstantFPVariable::initDoubleValue(PublicState*, double x) {
    value = x;
    return true;
}

void ConstantFPVariable::print(std::ostream& out) const { out << "const:" << value; }

// ---- Clocks

ClockVariable::ClockVariable(std::string name, int32_t clock, double initialDouble)
    : Variable(0, 0, 1073741823, std::move(name), true), clock(clock), initialDouble(initialDouble) {}

// The integer read is the clock index and does not depend on the state, so clock instructions can
// take it from any state.
int32_t ClockVariable::getValue(PublicState*) const { return clock; }

double ClockVariable::getDoubleValue(PublicState* state) const {
    if (state == nullptr)
        return initialDouble;
    double value = 0.0;
    state->getClockValue(static_cast<uint32_t>(clock), value, Mavo::source_range_t::unpositioned());
    return value;
}

// Only negative values are refused here. A non-negative value resets the clock in the state.
bool ClockVariable::setValue(PublicState* state, int32_t value) {
    if (value < 0 || state == nullptr)
        return false;
    state->resetClock(static_cast<uint32_t>(clock), value);
    return true;
}

// This overrides the base setDoubleValue, so fractional and large values reach the clock without
// the int32 truncation check.
bool ClockVariable::setDoubleValue(PublicState* state, double value) {
    if (state == nullptr)
        return false;
    state->setClockValue(static_cast<uint32_t>(clock), value, Mavo::source_range_t::unpositioned());
    return true;
}

void ClockVariable::print(std::ostream& out) const { out << globalIndex << ":clock:" << clock << ":" << name; }

// ---- Location predicates

LocationVariable::LocationVariable(std::string name, uint64_t process, Location* location)
    : Variable(0, 0, 1, std::move(name), false), process(process), location(location) {}

int32_t LocationVariable::getValue(PublicState* state) const {
    if (state == nullptr)
        return initial;
    // The value is 1 exactly when the process is currently in this location.
    return state->getLocation(static_cast<uint32_t>(process)) == location ? 1 : 0;
}

void LocationVariable::print(std::ostream& out) const {
    out << globalIndex << ":location:";
    // A location that is neither urgent nor committed leaves the kind field empty, as in
    // 7:location::name.
    if (location->urgent)
        out << "urgent";
    else if (location->committed)
        out << "committed";
    out << ":" << name;
}

// ---- IncrementVariable

int32_t IncrementVariable::evaluate(PublicState* state) {
    // A refused increment, for example past max, is dropped silently. The expression yields 0
    // either way.
    variable->addValue(state, 1);
    return 0;
}
