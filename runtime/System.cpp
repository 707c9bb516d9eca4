/*
 * Builds the runtime model's variable registry: each add method creates a variable, gives it a
 * state-vector slot or a clock index, and hands it to registerVariable, which takes ownership and
 * assigns a global index from the static or the dynamic list. Dynamic registrations first make
 * sure "#time" exists, which adds a static clock, so clock indices and slots are computed only
 * after that step. "#time" and "#tau" are added or removed only while they are the last static
 * clock and variable, and each of these changes empties the state pool. The look-ups turn global
 * and clock indices back into variables through variableAt.
 */
#include "runtime/System.h"

#include <iostream>
#include <typeinfo>

#include "base/Exceptions.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/Variable.h"

namespace {

// The sum is formed in 64 bits so a large firstElement cannot overflow; firstElement -2 and i 3
// give "a[1]".
std::string elementName(const std::string& baseName, int32_t firstElement, std::size_t i) {
    return baseName + "[" + std::to_string(int64_t(firstElement) + int64_t(i)) + "]";
}

} // namespace

System::System() = default;

// Empties the pool of symbolic states before the System goes.
System::~System() { clearStatePool(); }

void System::accept(ModelVisitor& visitor) {
    for (Process* process : processes)
        process->accept(visitor);
    visitor.visitSystem(*this);
}

void System::clearStatePool() { freeStates.clear(); }

// ---- Registration

uint64_t System::registerVariable(Variable* variable, bool dynamic) {
    // Counted at once, so a registration that fails releases the variable.
    base::ObjectRef<Variable> held(variable);
    // This may register "#time" as a static variable first, so a static variable registered now
    // can get a later index than expected.
    ensureTimeFor(dynamic);
    uint64_t g;
    if (dynamic) {
        g = nextDynamicIndex();
        dynamicVariables.push_back(held);
        variable->dynamic = true;
    } else {
        g = variables.size();
        // Static indices must stay below dynamicIndexBase, or variableAt would read them as
        // dynamic.
        if (g >= dynamicIndexBase)
            throw Bug("Static variable indices reach the dynamic ones");
        variables.push_back(held);
    }
    variable->globalIndex = g;
    // The index goes in as a 32-bit value; dynamicIndexBase (2^30) and the dynamic indices above
    // it fit.
    variable->reads.insert(static_cast<uint32_t>(g));
    return g;
}

Variable* System::registered(Variable* variable, bool dynamic) {
    registerVariable(variable, dynamic);
    return variable;
}

// addTime registers "#time" through addClock with dynamic false, so this does not call itself
// again.
void System::ensureTimeFor(bool dynamic) {
    if (dynamic && timeClock == -1)
        addTime();
}

void System::removeVariable(uint64_t g) {
    // Indices below the base address the static list; g = dynamicIndexBase + 3 cuts the dynamic
    // list back to its first three entries.
    if (g < dynamicIndexBase) {
        if (g < variables.size())
            variables.erase(variables.begin() + static_cast<std::ptrdiff_t>(g), variables.end());
        return;
    }
    // The same split as in registerVariable: position in the dynamic list = g minus the base.
    const uint64_t position = g - dynamicIndexBase;
    if (position < dynamicVariables.size())
        dynamicVariables.erase(dynamicVariables.begin() + static_cast<std::ptrdiff_t>(position),
                               dynamicVariables.end());
}

Variable* System::variableAt(uint64_t g) const {
    if (g < dynamicIndexBase)
        return g < variables.size() ? variables[g].get() : nullptr;
    const uint64_t position = g - dynamicIndexBase;
    return position < dynamicVariables.size() ? dynamicVariables[position].get() : nullptr;
}

ClockVariable* System::addClock(const std::string& name, double value, bool dynamic) {
    // Must come before the index below: adding "#time" grows clocks, and the dynamic clock numbers
    // start after the static ones.
    ensureTimeFor(dynamic);
    // Dynamic clocks are numbered after all static ones: with 4 static and 2 dynamic clocks the
    // new dynamic clock gets index 6.
    const uint64_t clock = dynamic ? clocks.size() + dynamicClocks.size() : clocks.size();
    auto* variable = new ClockVariable(name, static_cast<int32_t>(clock), value);
    const uint64_t g = registerVariable(variable, dynamic);
    (dynamic ? dynamicClocks : clocks).push_back(g);
    return variable;
}

StateVariable* System::addStateVariable(const std::string& name, int32_t min, int32_t max, int32_t initial,
                                        bool dynamic) {
    ensureTimeFor(dynamic);
    // A dynamic integer's slot follows every static integer slot and the dynamic ones before it:
    // intCount 5 and dynamicIntCount 2 give slot 7.
    const uint64_t slot = dynamic ? intCount + dynamicIntCount : intCount;
    auto* variable = new StateVariable(initial, min, max, name, slot);
    const uint64_t g = registerVariable(variable, dynamic);
    if (dynamic) {
        dynamicIntVariables.push_back(g);
        dynamicStateVariables.push_back(g);
        ++dynamicIntCount;
    } else {
        intVariables.push_back(g);
        stateVariables.push_back(g);
        ++intCount;
    }
    return variable;
}

// Meta variables are always static and take their own slot sequence, metaCount.
StateMetaVariable* System::addMetaVariable(const std::string& name, int32_t min, int32_t max, int32_t initial) {
    auto* variable = new StateMetaVariable(initial, min, max, name, metaCount);
    const uint64_t g = registerVariable(variable, false);
    metaVariables.push_back(g);
    stateVariables.push_back(g);
    ++metaCount;
    return variable;
}

FPVariable* System::addFPVariable(const std::string& name, double initial, bool dynamic) {
    ensureTimeFor(dynamic);
    // Floating-point slots follow the same scheme as integers, counted separately in fpCount and
    // dynamicFPCount.
    const uint64_t slot = dynamic ? fpCount + dynamicFPCount : fpCount;
    auto* variable = new FPVariable(initial, name, slot);
    const uint64_t g = registerVariable(variable, dynamic);
    if (dynamic) {
        dynamicFPVariables.push_back(g);
        dynamicStateVariables.push_back(g);
        ++dynamicFPCount;
    } else {
        fpVariables.push_back(g);
        stateVariables.push_back(g);
        ++fpCount;
    }
    return variable;
}

SystemMetaVariable* System::addSystemMetaVariable(const std::string& name, int32_t min, int32_t max,
                                                  int32_t initial, bool dynamic) {
    return static_cast<SystemMetaVariable*>(registered(new SystemMetaVariable(initial, min, max, name), dynamic));
}

SystemMetaFPVariable* System::addSystemMetaFPVariable(const std::string& name, double initial, bool dynamic) {
    return static_cast<SystemMetaFPVariable*>(registered(new SystemMetaFPVariable(initial, name), dynamic));
}

ConstantVariable* System::addConstant(int32_t value, bool dynamic) {
    return static_cast<ConstantVariable*>(registered(new ConstantVariable(value, dynamic), dynamic));
}

ConstantFPVariable* System::addFPConstant(double value, bool dynamic) {
    return static_cast<ConstantFPVariable*>(registered(new ConstantFPVariable(value), dynamic));
}

LocationVariable* System::addLocationVariable(uint32_t process, Location* location, bool dynamic) {
    return static_cast<LocationVariable*>(
        registered(new LocationVariable(location->name, process, location), dynamic));
}

std::vector<StateBitVariable*> System::addStateBits(const std::string& baseName, int32_t firstElement,
                                                    const std::vector<bool>& initialValues, bool dynamic) {
    ensureTimeFor(dynamic);
    std::vector<StateBitVariable*> created;
    created.reserve(initialValues.size());
    // Thirty-two elements share one integer slot; a new slot is opened when the element is the
    // first of its word (bit 0).
    for (std::size_t i = 0; i < initialValues.size(); ++i) {
        const uint32_t bit = static_cast<uint32_t>(i % 32);
        if (bit == 0)
            ++(dynamic ? dynamicIntCount : intCount);
        // The word is the slot just opened: with intCount 5 at the start, elements 0 to 31 use
        // slot 5, and element 39 is bit 7 of slot 6.
        const uint64_t word = dynamic ? intCount + dynamicIntCount - 1 : intCount - 1;
        auto* variable = new StateBitVariable(elementName(baseName, firstElement, i), bit, initialValues[i], word);
        const uint64_t g = registerVariable(variable, dynamic);
        if (dynamic) {
            dynamicIntVariables.push_back(g);
            dynamicStateVariables.push_back(g);
        } else {
            intVariables.push_back(g);
            stateVariables.push_back(g);
        }
        created.push_back(variable);
    }
    return created;
}

std::vector<SystemMetaVariable*> System::addSystemMetaBits(const std::string& baseName, int32_t firstElement,
                                                           const std::vector<bool>& initialValues) {
    std::vector<SystemMetaVariable*> created;
    created.reserve(initialValues.size());
    // Each element is a separate 0..1 meta variable; none takes a state slot or enters
    // stateVariables.
    for (std::size_t i = 0; i < initialValues.size(); ++i) {
        auto* variable =
            new SystemMetaVariable(initialValues[i] ? 1 : 0, 0, 1, elementName(baseName, firstElement, i));
        registerVariable(variable, false);
        created.push_back(variable);
    }
    return created;
}

// ---- Updates of every transition

namespace {

// Later expressions nest on the right of the earlier ones: adding a, b, c gives ((a, b), c),
// evaluated in the order added.
void chain(ExpressionRef& slot, const ExpressionRef& expression) {
    if (!slot)
        slot = expression;
    else
        slot = ExpressionRef(new CommaExpression(slot, expression));
}

} // namespace

void System::addBeforeUpdate(const ExpressionRef& expression) { chain(beforeUpdate, expression); }

void System::addAfterUpdate(const ExpressionRef& expression) { chain(afterUpdate, expression); }

// ---- Special clocks and meta variables

ClockVariable* System::addTime() {
    // The pool is emptied even when "#time" already exists and is only returned.
    clearStatePool();
    if (timeClock == -1) {
        ClockVariable* time = addClock("#time", 0.0, false);
        timeClock = time->clock;
        return time;
    }
    // "#time" counts as last only when it is the last static clock, that clock's global index is
    // the last static variable, and the name matches.
    const bool last = uint64_t(timeClock) + 1 == clocks.size() && !variables.empty() &&
                      clocks.back() + 1 == variables.size() && variables.back()->getName() == "#time";
    if (!last)
        throw Bug("Add: #time is not the last variable!");
    return static_cast<ClockVariable*>(variables.back().get());
}

void System::removeTime() {
    // The pool is emptied before the early return, so it is emptied even when "#time" is absent.
    clearStatePool();
    if (timeClock == -1)
        return;
    const bool last = uint64_t(timeClock) + 1 == clocks.size() && !variables.empty() &&
                      clocks.back() + 1 == variables.size() && variables.back()->getName() == "#time";
    if (!last)
        throw Bug("Remove: #time is not the last variable!");
    // Only the clock and variable lists shrink; the slot counters are left as they are.
    clocks.pop_back();
    variables.pop_back();
    timeClock = -1;
}

void System::removeTau(uint32_t clock) {
    clearStatePool();
    // The given clock must be the last static clock and the last static variable must be named
    // "#tau"; otherwise every static variable name goes to stderr before the throw.
    if (!clocks.empty() && uint64_t(clock) + 1 == clocks.size() && !variables.empty() &&
        variables.back()->getName() == "#tau") {
        clocks.pop_back();
        variables.pop_back();
        return;
    }
    for (const auto& variable : variables)
        std::cerr << variable->getName() << '\n';
    std::cerr.flush();
    throw Bug("Remove: #tau is not the last variable!");
}

void System::addDepthVariable() {
    // Checking the name first keeps a second call from adding a second increment to the
    // after-update chain.
    if (findVariable("#depth") != nullptr)
        return;
    // The increment is chained after any after-update already added, so it runs after those.
    StateMetaVariable* depth = addMetaVariable("#depth", 0, 2147483647, 0);
    addAfterUpdate(ExpressionRef(new IncrementVariable(depth)));
}

void System::addDistVariable() {
    if (findVariable("#dist") == nullptr)
        addMetaVariable("#dist", INT32_MIN, INT32_MAX, 0);
}

// ---- Look-ups

Variable* System::findVariable(const std::string& name) const {
    // Only static variables are searched; the first match is returned.
    for (const auto& variable : variables)
        if (variable->getName() == name)
            return variable.get();
    return nullptr;
}

Process* System::findProcess(const std::string& name) const {
    for (Process* process : processes)
        if (process->name == name)
            return process;
    return nullptr;
}

ClockVariable* System::clockVariable(uint32_t clock) const {
    uint64_t g;
    // Clock indices past the static clocks index the dynamic list: with 3 static clocks, clock 4
    // is dynamicClocks[1]; the static case is tested first, so the subtraction cannot wrap.
    if (clock < clocks.size())
        g = clocks[clock];
    else if (clock - clocks.size() < dynamicClocks.size())
        g = dynamicClocks[clock - clocks.size()];
    else
        return nullptr;
    // The dynamic_cast gives null when the variable at that global index is not a clock.
    return dynamic_cast<ClockVariable*>(variableAt(g));
}

std::set<uint32_t> System::clockIndicesOf(const std::set<uint32_t>& globalIndices) const {
    std::set<uint32_t> result;
    for (uint32_t g : globalIndices) {
        Variable* variable = variableAt(g);
        // The exact type is required, so subclasses of ClockVariable are skipped; the value read
        // with a null state is stored as the clock index.
        if (variable != nullptr && typeid(*variable) == typeid(ClockVariable))
            result.insert(static_cast<uint32_t>(variable->getValue(nullptr)));
    }
    return result;
}
