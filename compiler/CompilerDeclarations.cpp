// Constant evaluation at compile time and the preparation of declarations: layout,
// cells, initial values, select expansion, priority channels and IO declarations.

#include <algorithm>
#include <climits>

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "compiler/Compiler.h"
#include "compiler/Program.h"
#include "model/Declarations.h"
#include "model/Instance.h"
#include "model/Template.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

using namespace Mavo;
using namespace compilerTypes;

namespace {

// Throws a compile error that spans the source text of the type whose range is empty. Because it
// never returns, callers need no code after the call.
[[noreturn]] void emptyRange(const type_t& type)
{
    const source_range_t r = type.sourceRange();
    throw CompileError("$Upper_bound_must_be_larger_than_lower_bound", r.start, r.end);
}

// Scratch code run at compile time. However the evaluation ends, the scratch code goes
// and, unless kept on purpose, so do the cells it created: a cell left behind would sit
// behind "#time" or shift the addresses of everything declared later.
class Scratch {
public:
    // Records where scratch code will start in the program, and how many static and dynamic
    // variables exist at this moment. The destructor uses these three values to undo everything
    // the evaluation added.
    explicit Scratch(Compiler& compiler)
        : compiler(compiler), mark(compiler.program->mark()),
          staticCount(compiler.system->variables.size()), dynamicCount(compiler.system->dynamicVariables.size())
    {
    }
    ~Scratch()
    {
        // Rewinding to the mark drops every instruction emitted since construction. This also
        // happens when the evaluation throws, because the destructor still runs.
        compiler.program->rewind(mark);
        if (!keepCells) {
            System& system = *compiler.system;
            // "#time", added for the first dynamic cell, stays the last static variable.
            uint64_t keep = staticCount;
            if (system.timeClock >= 0 && static_cast<uint64_t>(system.timeClock) < system.clocks.size()) {
                keep = std::max(keep, system.clocks[static_cast<size_t>(system.timeClock)] + 1);
            }
            if (system.variables.size() > keep) {
                // Every static variable from index keep onward was created by the scratch code and
                // is removed.
                system.removeVariable(keep);
            }
            if (system.dynamicVariables.size() > dynamicCount) {
                // Dynamic variables are addressed from System::dynamicIndexBase on. The first
                // scratch-created dynamic cell is therefore dynamicIndexBase + dynamicCount.
                system.removeVariable(System::dynamicIndexBase + dynamicCount);
            }
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    Compiler& compiler;
    const uint32_t mark;
    const uint64_t staticCount;
    const uint64_t dynamicCount;
    // Set only by evaluateInitialiser, for a reference bound to an object. Any other scratch run
    // discards the cells it created.
    bool keepCells = false;
};

// The bounds of an integer or scalar type: its range, or the whole 32-bit range.
std::pair<int32_t, int32_t> integerBounds(Compiler& compiler, const type_t& type)
{
    const auto bounds = type.rangeBounds();
    // A type without a range, such as a plain int, gets the full 32-bit range. This function does
    // not check that lower <= upper; its callers do.
    if (bounds.first.isNull() || bounds.second.isNull()) {
        return {INT_MIN, INT_MAX};
    }
    return {compiler.evaluateConstant(bounds.first), compiler.evaluateConstant(bounds.second)};
}

std::pair<int32_t, int32_t> arrayBounds(Compiler& compiler, const type_t& type)
{
    // The array's extent comes from the range of its index type. A one-element array has upper
    // equal to lower, so only upper < lower is rejected.
    const auto bounds = type.arrayIndexType().rangeBounds();
    const int32_t lower = compiler.evaluateConstant(bounds.first);
    const int32_t upper = compiler.evaluateConstant(bounds.second);
    if (upper < lower) {
        emptyRange(type);
    }
    return {lower, upper};
}

} // namespace

// Compiles e as throw-away code that ends in Halt, runs it from the scratch mark, and reads the
// integer at the returned stack position. The Scratch destructor then removes the code and any
// cells it created.
int32_t Compiler::evaluateConstant(const expression_t& e)
{
    Scratch scratch(*this);
    emitValue(e);
    emit(e, Opcode::Halt);
    const int32_t position = program->execute(nullptr, scratch.mark);
    return program->stackValue(position);
}

std::optional<int32_t> Compiler::staticCellValue(int32_t cell)
{
    // A negative cell number, an index with no variable, and a dynamic variable all yield no
    // value. Only a static cell has a value known at compile time.
    Variable* variable = cell < 0 ? nullptr : system->variableAt(static_cast<uint64_t>(cell));
    if (variable == nullptr || !variable->isStatic()) {
        return std::nullopt;
    }
    return variable->getValue(nullptr);
}

// Computes sizes and offsets in cells without creating any variables. Array bounds are evaluated
// here, so defaultInitialiser can rely on arrayLower and arrayUpper afterwards.
void Compiler::layoutSymbol(Symbol* s)
{
    const type_t& type = s->type;
    if (s->isReference) {
        // A reference takes one cell, which holds an address. Its target is still laid out so that
        // field offsets and element sizes are known when it is dereferenced.
        if (s->firstChild) {
            layoutSymbol(s->firstChild.get());
        }
        s->size = 1;
    } else if (type.isKind(TYPE_RECORD)) {
        uint32_t size = 0;
        for (Symbol* field = s->firstChild.get(); field; field = field->nextSibling.get()) {
            layoutSymbol(field);
            // Fields are packed in declaration order. Example: fields of sizes 1, 3 and 1 get
            // offsets 0, 1 and 4, and the record has size 5.
            field->offset = size;
            size += field->size;
        }
        s->size = size;
    } else if (type.isKind(TYPE_ARRAY)) {
        Symbol* element = s->firstChild.get();
        layoutSymbol(element);
        const auto [lower, upper] = arrayBounds(*this, type);
        s->arrayLower = lower;
        s->arrayUpper = upper;
        element->offset = 0;
        // The multiplication is done in 64 bits before narrowing. Example: an index range of
        // [2..5] with a 3-cell element gives 3 * 4 = 12 cells.
        s->size = static_cast<uint32_t>(element->size * (static_cast<int64_t>(upper) - lower + 1));
    } else if (type.isKind(TYPE_PROCESS_SET) && s->record != nullptr) {
        auto* instance = static_cast<instance_rec_t*>(s->record);
        Symbol* level = s;
        // Each unbound parameter sets the bounds on one more nested level, following firstChild.
        // No size is assigned to these levels.
        for (uint64_t i = 0; i < instance->unboundCount && level != nullptr; ++i) {
            const type_t parameter = instance->parameters.symbolAt(static_cast<uint32_t>(i)).type();
            const auto bounds = parameter.rangeBounds();
            level->arrayLower = evaluateConstant(bounds.first);
            level->arrayUpper = evaluateConstant(bounds.second);
            if (level->arrayUpper < level->arrayLower) {
                emptyRange(parameter);
            }
            level = level->firstChild.get();
        }
    } else if (!s->firstChild) {
        // A symbol that has children but matches no case above keeps its existing size.
        s->size = 1;
    }
}

void Compiler::createCells(const std::string& prefix, Symbol* s, bool dynamic)
{
    const std::string name = prefix + s->name;
    // The symbol's absolute offset is the next free index before its cells are made. Its first
    // leaf cell therefore shares that index.
    s->setAbsoluteOffset(static_cast<uint32_t>(nextVariableIndex(dynamic)));
    const type_t& type = s->type;
    if (s->isReference) {
        // Holds an address. A cell of a dynamic template is dynamic like the rest of it.
        system->addSystemMetaVariable(name, 0, INT_MAX, 0, dynamic);
        if (s->firstChild) {
            layoutSymbol(s->firstChild.get());
        }
    } else if (type.isKind(TYPE_ARRAY)) {
        const auto [lower, upper] = arrayBounds(*this, type);
        s->arrayLower = lower;
        s->arrayUpper = upper;
        // The loop uses a 64-bit counter, so an upper bound of INT_MAX still ends the loop instead
        // of overflowing.
        for (int64_t i = lower; i <= upper; ++i) {
            createCells(formatElementName(name, static_cast<int32_t>(i)), s->firstChild.get(), dynamic);
        }
    } else if (type.isKind(TYPE_RECORD)) {
        for (Symbol* field = s->firstChild.get(); field; field = field->nextSibling.get()) {
            // Record fields are named "parent.field". Array elements get the name built by
            // formatElementName for each index.
            createCells(name + ".", field, dynamic);
        }
    } else if (type.isKind(TYPE_INT) || type.isKind(TYPE_SCALAR)) {
        const auto [lower, upper] = integerBounds(*this, type);
        if (upper < lower) {
            emptyRange(type);
        }
        // An integer cell starts at its lower bound. The initial values collected later are
        // applied separately.
        system->addSystemMetaVariable(name, lower, upper, lower, dynamic);
    } else if (type.isKind(TYPE_BOOL)) {
        system->addSystemMetaVariable(name, 0, 1, 0, dynamic);
    } else if (type.isKind(TYPE_DOUBLE)) {
        system->addSystemMetaFPVariable(name, 0.0, dynamic);
    } else if (type.isKind(TYPE_CLOCK)) {
        const source_range_t r = type.sourceRange();
        throw CompileError("$Clock_type_not_allowed,_please_use_a_reference", r.start, r.end);
    } else if (type.isKind(TYPE_CHANNEL)) {
        const source_range_t r = type.sourceRange();
        throw CompileError("$Channel_type_not_allowed,_please_use_a_reference", r.start, r.end);
    } else {
        throw Bug("Cannot add variable");
    }
    // The size is however many cells the recursion actually added. Scratch evaluations run during
    // the recursion remove their own cells, so they do not count.
    s->size = static_cast<uint32_t>(nextVariableIndex(dynamic) - s->absoluteOffset());
}

expression_t Compiler::defaultInitialiser(Symbol* s)
{
    const source_range_t nowhere = source_range_t::unpositioned();
    const type_t& type = s->type;
    // Requires arrayLower and arrayUpper to be set already, by layoutSymbol or createCells. The
    // result is a list with one default per element.
    if (type.isKind(TYPE_ARRAY)) {
        std::vector<expression_t> elements;
        for (int64_t i = s->arrayLower; i <= s->arrayUpper; ++i) {
            elements.push_back(defaultInitialiser(s->firstChild.get()));
        }
        return expression_t::makeList(LIST, elements, nowhere, type);
    }
    if (type.isKind(TYPE_RECORD)) {
        std::vector<expression_t> fields;
        for (Symbol* field = s->firstChild.get(); field; field = field->nextSibling.get()) {
            fields.push_back(defaultInitialiser(field));
        }
        return expression_t::makeList(LIST, fields, nowhere, type);
    }
    if (type.isKind(TYPE_INT) || type.isKind(TYPE_SCALAR)) {
        const auto [lower, upper] = integerBounds(*this, type);
        // Zero if the range contains it, otherwise the bound nearest zero. Examples: [3..7] gives
        // 3, [-5..-2] gives -5, and [-2..4] gives 0.
        return expression_t::makeInt(lower > 0 || upper < 0 ? lower : 0, nowhere);
    }
    if (type.isKind(TYPE_DOUBLE) || type.isKind(TYPE_CLOCK)) {
        return expression_t::makeDouble(0.0, nowhere);
    }
    // Bool, reference and other kinds default to the integer 0.
    return expression_t::makeInt(0, nowhere);
}

bool Compiler::evaluateInitialiser(const expression_t& e, std::vector<int32_t>& ints, std::vector<double>& doubles,
                                   bool reference)
{
    Scratch scratch(*this);
    Symbol* target = nullptr;
    if (reference) {
        // For a reference, the emitted code leaves an address, and target is non-null when that
        // address names an object with cells.
        target = emitExpression(e);
    } else if (isClock(e) && (e.subCount() < 2 || isAccess(e))) {
        emitValue(e);
    } else if (isClock(e) || isDouble(e) || isDifference(e) || isDoubleArray(e.type())) {
        emitDouble(e);
    } else {
        emitValue(e);
    }
    emit(e, Opcode::Halt);
    const int32_t position = program->execute(nullptr, scratch.mark);
    // A reference bound to an object keeps the cells that object may live in.
    scratch.keepCells = reference && target != nullptr;
    // The integer results are read from stack positions 1 up to the returned position. The double
    // results are read from positions 0 up to doubleTop.
    for (int32_t i = 1; i <= position; ++i) {
        ints.push_back(program->stackValue(i));
    }
    for (int32_t i = 0; i < program->doubleTop(); ++i) {
        doubles.push_back(program->doubleStackValue(i));
    }
    return scratch.keepCells;
}

void Compiler::collectInitialValues(Symbol* s, bool dynamic)
{
    // The previous symbol's values are cleared first. The results then always describe s alone.
    intInitialValues.clear();
    doubleInitialValues.clear();
    // A symbol with no binding uses the structural default from defaultInitialiser, so every cell
    // still gets a value.
    const expression_t init = s->binding.isNull() ? defaultInitialiser(s) : s->binding;
    const source_range_t range = init.sourceRange();
    std::vector<int32_t> ints;
    std::vector<double> doubles;
    const bool boundToObject = evaluateInitialiser(init, ints, doubles, s->isReference);
    for (int32_t value : ints) {
        intInitialValues.push_back({value, range});
    }
    for (double value : doubles) {
        doubleInitialValues.push_back({value, range});
    }
    if (s->isReference && !boundToObject) {
        // A reference bound to a value points at constants holding that value.
        const auto first = static_cast<int32_t>(nextVariableIndex(dynamic));
        for (const auto& value : intInitialValues) {
            system->addConstant(value.value, dynamic);
        }
        for (const auto& value : doubleInitialValues) {
            system->addFPConstant(value.value, dynamic);
        }
        intInitialValues.clear();
        doubleInitialValues.clear();
        intInitialValues.push_back({first, range});
    }
    // Both cursors restart at 0, so the values are consumed from the first one.
    intInitialCursor = 0;
    doubleInitialCursor = 0;
}

std::vector<edge_rec_t> Compiler::expandSelect(const edge_rec_t& edge)
{
    // A select with d symbols expands into the product of their ranges. Without a select, the edge
    // is returned unchanged.
    const uint32_t d = edge.select.isNull() ? 0 : edge.select.symbolCount();
    if (d == 0) {
        return {edge};
    }
    std::vector<identifier_t> symbols;
    std::vector<int64_t> lower, upper, current;
    for (uint32_t i = 0; i < d; ++i) {
        symbols.push_back(edge.select.symbolAt(i));
        const auto bounds = symbols.back().type().rangeBounds();
        lower.push_back(evaluateConstant(bounds.first));
        upper.push_back(evaluateConstant(bounds.second));
        // No value to select: no edge.
        if (upper.back() < lower.back()) {
            return {};
        }
    }
    // The current values advance like an odometer with symbol 0 turning fastest. Example:
    // i:[0..1], j:[5..6] gives (0,5), (1,5), (0,6), (1,6).
    current = lower;
    std::vector<edge_rec_t> result;
    for (;;) {
        edge_rec_t copy = edge;
        for (uint32_t i = 0; i < d; ++i) {
            const auto value = static_cast<int32_t>(current[i]);
            // selectValues receives one value per symbol, in select order. Each symbol is replaced
            // by its value in the guard, assignment, sync and probability.
            copy.selectValues.push_back(value);
            copy.guard = replaceSymbolByInt(copy.guard, symbols[i], value);
            copy.assignment = replaceSymbolByInt(copy.assignment, symbols[i], value);
            copy.sync = replaceSymbolByInt(copy.sync, symbols[i], value);
            copy.probability = replaceSymbolByInt(copy.probability, symbols[i], value);
        }
        result.push_back(std::move(copy));
        uint32_t turning = 0;
        // Finds the first symbol not yet at its upper bound. If every symbol is at its upper
        // bound, all combinations have been produced.
        while (turning < d && current[turning] >= upper[turning]) {
            ++turning;
        }
        if (turning == d) {
            return result;
        }
        ++current[turning];
        for (uint32_t j = 0; j < turning; ++j) {
            current[j] = lower[j];
        }
    }
}

namespace {

// The number of channels an array of channels (or a single channel) holds.
int64_t channelCount(Compiler& compiler, const type_t& type)
{
    if (!type.isKind(TYPE_ARRAY)) {
        return 1;
    }
    // The counts of nested arrays multiply. Example: channels declared [0..1][0..2] give 2 * 3 =
    // 6, and a single channel gives 1.
    const auto [lower, upper] = arrayBounds(compiler, type);
    return (static_cast<int64_t>(upper) - lower + 1) * channelCount(compiler, type.elementType());
}

} // namespace

void Compiler::collectPriorityChannels(const expression_t& channel, std::vector<int32_t>& channels,
                                       std::vector<bool>& seen)
{
    // Records channel number k in both outputs, growing seen with false entries as needed.
    // channels gets every marked number in order, even one already seen.
    auto mark = [&](int64_t k) {
        if (k < 0) {
            throw Bug("Negative channel number");
        }
        if (seen.size() <= static_cast<uint64_t>(k)) {
            seen.resize(static_cast<size_t>(k) + 1, false);
        }
        seen[static_cast<size_t>(k)] = true;
        channels.push_back(static_cast<int32_t>(k));
    };
    // A null channel expression stands for channel 0.
    if (channel.isNull()) {
        mark(0);
        return;
    }
    std::vector<int32_t> numbers;
    std::vector<double> unused;
    evaluateInitialiser(channel, numbers, unused, false);
    if (numbers.empty()) {
        throw Bug("Channel without number");
    }
    const int64_t count = channelCount(*this, channel.type());
    for (int64_t i = 0; i < count; ++i) {
        // The channels of an array are taken as consecutive numbers from the first one. Example:
        // six channels starting at 10 mark 10 to 15.
        mark(static_cast<int64_t>(numbers[0]) + i);
    }
}

void Compiler::compileIODeclarations(const std::list<iodecl_rec_t>& declarations)
{
    for (const iodecl_rec_t& declaration : declarations) {
        // The name the process compilation gives an instance: its argument values.
        std::string name = declaration.name;
        if (!declaration.parameters.empty()) {
            name += "(";
            for (size_t i = 0; i < declaration.parameters.size(); ++i) {
                if (i > 0) {
                    name += ",";
                }
                // Each argument is printed as an unsigned 32-bit number. Example: P with arguments
                // 2 and -1 becomes "P(2,4294967295)".
                name += std::to_string(static_cast<uint32_t>(evaluateConstant(declaration.parameters[i])));
            }
            name += ")";
        }
        Process* process = system->findProcess(name);
        // A declaration that names no known process is skipped without an error.
        if (process == nullptr) {
            continue;
        }
        for (const expression_t& input : declaration.inputs) {
            // Each channel expression is evaluated at compile time. Its number is then added to
            // the process in declaration order.
            process->addInputChannel(evaluateConstant(input));
        }
        for (const expression_t& output : declaration.outputs) {
            process->addOutputChannel(evaluateConstant(output));
        }
        for (const expression_t& csp : declaration.cspSyncs) {
            process->addCspChannel(evaluateConstant(csp));
        }
    }
}
