// The code generator for integer, boolean and structured expressions, assignments,
// static quantifiers and calls.

#include <climits>
#include <cstring>

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "compiler/Compiler.h"
#include "compiler/Program.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

using namespace Mavo;
using namespace compilerTypes;

namespace {

// Negation is done in unsigned arithmetic, so INT_MIN does not overflow. It maps to itself.
int32_t negated(int32_t value) { return static_cast<int32_t>(0u - static_cast<uint32_t>(value)); }

int32_t elementCount(int32_t lower, int32_t upper)
{
    // Computed in 64 bits. Example: [-2..3] gives 6, and the full 32-bit range does not overflow
    // before the final narrowing.
    return static_cast<int32_t>(static_cast<int64_t>(upper) - lower + 1);
}

} // namespace

// Tags the instruction with e's source range. Any ClockLoad sets clockRead, whichever emit
// function issues it.
void Compiler::emit(const expression_t& e, Opcode op, std::initializer_list<int32_t> operands)
{
    program->emit(rangeOf(e), op, operands);
    if (op == Opcode::ClockLoad) {
        clockRead = true;
    }
}

void Compiler::emitPlain(Opcode op, std::initializer_list<int32_t> operands)
{
    program->emit(noSourceRange, op, operands);
    if (op == Opcode::ClockLoad) {
        clockRead = true;
    }
}

// Emits a jump with a placeholder target of 0 and returns the jump's address. The target operand
// sits at address + 1, where patchHere writes the current address.
uint32_t Compiler::emitJump(uint64_t range, Opcode op)
{
    const uint32_t at = program->currentAddress();
    program->emit(range, op, {0});
    return at;
}

void Compiler::patchHere(uint32_t jump)
{
    program->patch(jump + 1, static_cast<int32_t>(program->currentAddress()));
}

// The double's bit pattern is split into two 32-bit operands, with the low word first.
void Compiler::emitDoublePush(uint64_t range, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    program->emit(range, Opcode::DoublePush,
                  {static_cast<int32_t>(static_cast<uint32_t>(bits)), static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))});
}

void Compiler::emitValue(const expression_t& e)
{
    // A non-null entry means an address was left on the stack. LoadN replaces it with the object's
    // size-many cells, while a plain value is left as it is.
    if (Symbol* entry = emitExpression(e)) {
        emit(e, Opcode::LoadN, {static_cast<int32_t>(entry->size)});
    }
}

Symbol* Compiler::emitReference(const expression_t& e)
{
    Symbol* entry = emitExpression(e);
    if (entry == nullptr) {
        throw Bug("Expression does not evaluate to a reference");
    }
    return entry;
}

// Returns the symbol describing the object whose address the code leaves on the stack. Returns
// nullptr when the code leaves a value instead.
Symbol* Compiler::emitExpression(const expression_t& e)
{
    const int32_t k = e.kind();
    const uint64_t range = rangeOf(e);

    switch (k) {
    case AND: {
        emitValue(e[0]);
        // The left value is duplicated before the test. When it is zero, the right side is skipped
        // and a zero remains as the result.
        emit(e, Opcode::Copy);
        const uint32_t skip = emitJump(range, Opcode::JumpIfZero);
        emitValue(e[1]);
        emit(e, Opcode::And);
        patchHere(skip);
        return nullptr;
    }
    case OR: {
        // By De Morgan, a || b is built as !(!a && !b), with the same short-circuit jump.
        emitValue(e[0]);
        emit(e, Opcode::Not);
        emit(e, Opcode::Copy);
        const uint32_t skip = emitJump(range, Opcode::JumpIfZero);
        emitValue(e[1]);
        emit(e, Opcode::Not);
        emit(e, Opcode::And);
        patchHere(skip);
        emit(e, Opcode::Not);
        return nullptr;
    }
    // Unlike AND and OR, XOR always evaluates both sides.
    case XOR:
        emitValue(e[0]);
        emitValue(e[1]);
        emit(e, Opcode::Xor);
        return nullptr;
    case FORALL:
    case EXISTS:
    case SUM:
        return emitStaticQuantifier(e);
    default:
        break;
    }
    // A process loop variable is read through the global cell recorded in dynamicLoopVariables.
    // Its name must already be registered there.
    if (k == IDENTIFIER && e.type().isKind(PROCESS_VAR)) {
        const auto found = dynamicLoopVariables.find(e.symbol().name());
        if (found == dynamicLoopVariables.end()) {
            throw Bug("$Cannot_build_expression");
        }
        emit(e, Opcode::Push, {static_cast<int32_t>(found->second->globalIndex)});
        emit(e, Opcode::Load);
        return nullptr;
    }
    if (isDynamicKind(k) || k == PROCESS_MEMBER) {
        return emitDynamic(e);
    }

    // A comparison involving clocks becomes a clock constraint.
    const type_t type = e.type();
    // A guard-typed, non-integer comparison becomes a clock constraint. It stays arithmetic only
    // when one of its operands is a double.
    if (type.fitsGuard() && !type.isIntegerLike()) {
        const uint32_t count = e.subCount();
        const bool firstDouble = count > 0 && isDouble(e[0]);
        const bool secondDouble = count > 1 && isDouble(e[1]);
        if (!firstDouble && !secondDouble) {
            emitClockConstraint(e);
            return nullptr;
        }
    }

    switch (k) {
    case PLUS: emitMixed(e, Opcode::Plus, Opcode::DoublePlus, Opcode::Nop); return nullptr;
    case MINUS: emitMixed(e, Opcode::Minus, Opcode::DoubleMinus, Opcode::Nop); return nullptr;
    case MULT: emitMixed(e, Opcode::Mult, Opcode::DoubleMul, Opcode::Nop); return nullptr;
    case DIV: emitMixed(e, Opcode::Div, Opcode::DoubleDiv, Opcode::Nop); return nullptr;
    case MINIMUM: emitMixed(e, Opcode::Min, Opcode::DoubleMin, Opcode::Nop); return nullptr;
    case MAXIMUM: emitMixed(e, Opcode::Max, Opcode::DoubleMax, Opcode::Nop); return nullptr;
    case LT: emitMixed(e, Opcode::Less, Opcode::DoubleLT, Opcode::Nop); return nullptr;
    case LE: emitMixed(e, Opcode::LessEqual, Opcode::DoubleLE, Opcode::Nop); return nullptr;
    // a >= b is emitted as !(a < b), and a > b as !(a <= b). The third opcode is the Not appended
    // after the comparison.
    case GE: emitMixed(e, Opcode::Less, Opcode::DoubleLT, Opcode::Not); return nullptr;
    case GT: emitMixed(e, Opcode::LessEqual, Opcode::DoubleLE, Opcode::Not); return nullptr;
    case MOD:
    case BIT_AND:
    case BIT_OR:
    case BIT_XOR:
    case BIT_LSHIFT:
    case BIT_RSHIFT: {
        // Indexed by k - MOD, which requires MOD through BIT_RSHIFT to be consecutive kinds in
        // exactly this order.
        static constexpr Opcode ops[] = {Opcode::Mod, Opcode::BitAnd, Opcode::BitOr, Opcode::BitXor, Opcode::ShiftLeft,
                                         Opcode::ShiftRight};
        emitValue(e[0]);
        emitValue(e[1]);
        emit(e, ops[k - MOD]);
        return nullptr;
    }
    case EQ:
        emitEquality(e);
        return nullptr;
    case NEQ:
        emitEquality(e);
        emit(e, Opcode::Not);
        return nullptr;
    case NOT:
        emitValue(e[0]);
        emit(e, Opcode::Not);
        return nullptr;
    case IDENTIFIER: {
        Symbol* entry = currentSymbol->lookup(e.symbol());
        if (entry == nullptr) {
            throw Bug("Unknown identifier " + e.symbol().name());
        }
        emit(e, Opcode::Push, {static_cast<int32_t>(entry->absoluteOffset())});
        // A reference cell holds an address. Loading it yields the target's address, and the
        // target's symbol describes what is there.
        if (entry->isReference) {
            emit(e, Opcode::Load);
            return entry->firstChild.get();
        }
        return entry;
    }
    case CONSTANT:
        // Untyped constants are integers too.
        if (type.isKind(TYPE_DOUBLE)) {
            emitDoublePush(range, e.doubleValue());
        } else {
            emit(e, Opcode::Push, {e.intValue()});
        }
        return nullptr;
    case UNARY_MINUS:
        if (e[0].type().isIntegerLike()) {
            emitValue(e[0]);
            emit(e, Opcode::UnaryMinus);
        } else {
            emitDouble(e[0], false);
            emit(e, Opcode::DoubleNeg);
        }
        return nullptr;
    case SYNC:
        emitValue(e[0]);
        // A sync with direction 0 is encoded as its negated channel value.
        if (e.syncDirection() == 0) {
            emit(e, Opcode::UnaryMinus);
        }
        return nullptr;
    case TYPE_DIFF:
        emitDouble(e[0]);
        emitDouble(e[1]);
        emit(e, Opcode::DoubleMinus);
        return nullptr;
    case ARRAY_ELEMENT: {
        Symbol* array = emitReference(e[0]);
        emitValue(e[1]);
        // The index is shifted to be zero-based. Example: with a [2..5] array of 3-cell elements
        // and index 4, the shift gives 2. Array then receives 4, 3 and 2.
        emit(e, Opcode::Push, {negated(array->arrayLower)});
        emit(e, Opcode::Plus);
        Symbol* element = array->firstChild.get();
        if (element == nullptr) {
            throw Bug("Array without element entry");
        }
        emit(e, Opcode::Array,
             {elementCount(array->arrayLower, array->arrayUpper), static_cast<int32_t>(element->size), array->arrayLower});
        return element;
    }
    case DOT: {
        Symbol* parent = emitReference(e[0]);
        Symbol* field = parent->findField(e.indexValue());
        if (field == nullptr) {
            throw Bug("No such field");
        }
        // The field's offset within the record is added to the record's address.
        emit(e, Opcode::Push, {static_cast<int32_t>(field->offset)});
        emit(e, Opcode::Plus);
        if (field->isReference) {
            emit(e, Opcode::Load);
            return field->firstChild.get();
        }
        return field;
    }
    case LIST:
        emitList(e);
        return nullptr;
    case INLINE_IF:
        return emitInlineIf(e);
    case COMMA:
        emitExpression(e[0]);
        // The left side is evaluated for its effects, and its single stack entry is dropped.
        emit(e, Opcode::Pop);
        return emitExpression(e[1]);
    case ASSIGN:
        return emitAssignment(e);
    case ASSIGN_PLUS:
    case ASSIGN_MINUS: {
        Symbol* target = emitReference(e[0]);
        emitValue(e[1]);
        if (k == ASSIGN_MINUS) {
            emit(e, Opcode::UnaryMinus);
        }
        // x += v and x -= v both become an Increment of the target by v, or by -v.
        emit(e, Opcode::Increment);
        return target;
    }
    case ASSIGN_DIV:
    case ASSIGN_MOD:
    case ASSIGN_MULT:
    case ASSIGN_AND:
    case ASSIGN_OR:
    case ASSIGN_XOR:
    case ASSIGN_LSHIFT:
    case ASSIGN_RSHIFT: {
        // Indexed by k - ASSIGN_DIV, so the compound-assignment kinds must be consecutive in this
        // order. Copy keeps the address under the loaded value for the later Store.
        static constexpr Opcode ops[] = {Opcode::Div, Opcode::Mod, Opcode::Mult, Opcode::BitAnd,
                                         Opcode::BitOr, Opcode::BitXor, Opcode::ShiftLeft, Opcode::ShiftRight};
        Symbol* target = emitReference(e[0]);
        emit(e, Opcode::Copy);
        emit(e, Opcode::Load);
        emitValue(e[1]);
        emit(e, ops[k - ASSIGN_DIV]);
        if (e[0].type().isKind(TYPE_BOOL)) {
            // Two Nots force a bool target to 0 or 1. Example: 6 becomes 0 and then 1.
            emit(e, Opcode::Not);
            emit(e, Opcode::Not);
        }
        emit(e, Opcode::Store);
        return target;
    }
    case PRE_INCREMENT:
    case PRE_DECREMENT: {
        Symbol* target = emitReference(e[0]);
        emit(e, Opcode::Copy);
        emit(e, Opcode::Load);
        emit(e, Opcode::Push, {k == PRE_INCREMENT ? 1 : -1});
        emit(e, Opcode::Plus);
        emit(e, Opcode::Store);
        return target;
    }
    case POST_INCREMENT:
    case POST_DECREMENT:
        // Trace: address, old, address, old + 1. Store writes old + 1 and leaves the address,
        // which Pop drops. The old value remains as the result.
        emitReference(e[0]);
        emit(e, Opcode::Copy);
        emit(e, Opcode::Load);
        emit(e, Opcode::Swap);
        emit(e, Opcode::Copy);
        emit(e, Opcode::Load);
        emit(e, Opcode::Push, {k == POST_INCREMENT ? 1 : -1});
        emit(e, Opcode::Plus);
        emit(e, Opcode::Store);
        emit(e, Opcode::Pop);
        return nullptr;
    case FUNCALL:
        return emitCall(e);
    default:
        if (isBuiltinKind(k)) {
            emitBuiltin(e);
            return nullptr;
        }
        throw Bug("$Cannot_build_expression");
    }
}

void Compiler::emitEquality(const expression_t& e)
{
    const type_t left = e[0].type();
    // Integers and scalars compare as values, and doubles on the double stack. Anything else
    // compares size-many cells at two addresses.
    if (left.isIntegerLike() || left.isKind(TYPE_SCALAR)) {
        emitValue(e[0]);
        emitValue(e[1]);
        emit(e, Opcode::Equal);
    } else if (isDouble(e[0]) || isDouble(e[1])) {
        emitDouble(e[0]);
        emitDouble(e[1]);
        emit(e, Opcode::DoubleEQ);
    } else {
        Symbol* first = emitReference(e[0]);
        emitReference(e[1]);
        emit(e, Opcode::CompareN, {static_cast<int32_t>(first->size)});
    }
}

void Compiler::emitList(const expression_t& e)
{
    const type_t type = e.type();
    const uint32_t count = e.subCount();
    if (type.isKind(TYPE_ARRAY)) {
        const auto bounds = type.arrayIndexType().rangeBounds();
        const int64_t lower = evaluateConstant(bounds.first);
        const int64_t upper = evaluateConstant(bounds.second);
        // An array literal must have exactly as many elements as the index range. Record lists are
        // not counted.
        if (upper - lower + 1 != static_cast<int64_t>(count)) {
            const source_range_t r = e.sourceRange();
            throw CompileError("$Wrong_number_of_elements_in_array_initialiser", r.start, r.end);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Element values are pushed in order, matching the cell order createCells uses.
        emitValue(e[i]);
    }
}

Symbol* Compiler::emitInlineIf(const expression_t& e)
{
    const uint64_t range = rangeOf(e);
    emitValue(e[0]);
    const uint32_t toElse = emitJump(range, Opcode::JumpIfZero);
    Symbol* first = emitExpression(e[1]);
    // Three instruction slots are reserved after the then-branch. They are filled once both
    // branches are known, because the needed jump depends on what each branch leaves.
    const uint32_t slots = program->reserve(range, 3);
    patchHere(toElse);
    Symbol* second = emitExpression(e[2]);
    // When only the else-branch yields an address, it is loaded here, so both branches leave a
    // value.
    if (first == nullptr && second != nullptr) {
        emit(e, Opcode::Load);
    }
    const auto end = static_cast<int32_t>(program->currentAddress());
    if (first != nullptr && second == nullptr) {
        // The then-branch's address is loaded too, so both leave a value.
        program->patchOpcode(slots, Opcode::Load);
        program->patchOpcode(slots + 1, Opcode::Jump);
        program->patch(slots + 2, end);
    } else {
        program->patchOpcode(slots, Opcode::Jump);
        program->patch(slots + 1, end);
    }
    // An address is passed on only if both branches produce one. Otherwise the result is a value.
    return first != nullptr && second != nullptr ? first : nullptr;
}

Symbol* Compiler::emitAssignment(const expression_t& e)
{
    Symbol* target = emitReference(e[0]);
    const type_t targetType = e[0].type();
    const expression_t& source = e[1];
    if (targetType.isKind(TYPE_BOOL)) {
        emitValue(source);
        if (e.type().isKind(TYPE_BOOL)) {
            emit(e, Opcode::Not);
            emit(e, Opcode::Not);
        }
        emit(e, Opcode::Store);
    } else if (targetType.isKind(TYPE_INT) || targetType.isKind(TYPE_SCALAR) || targetType.isKind(TYPE_CLOCK) ||
               targetType.isKind(TYPE_DOUBLE)) {
        // A clock source is copied into an int or clock target with ClockCopy, which also sets
        // hasClockCopies. A double target receives the clock's value through ClockLoad.
        if (isPlainClock(source) || (source.kind() == PROCESS_MEMBER && isClock(source))) {
            emitValue(source);
            if (targetType.isKind(TYPE_DOUBLE)) {
                emit(e, Opcode::ClockLoad);
                emit(e, Opcode::DoubleStore);
            } else {
                emit(e, Opcode::ClockCopy);
                system->hasClockCopies = true;
            }
        } else if (!isClock(source) && !isDifference(source) && !isDouble(source)) {
            emitValue(source);
            emit(e, Opcode::Store);
        } else {
            emitDouble(source, false);
            emit(e, targetType.isKind(TYPE_CLOCK) ? Opcode::ClockStore : Opcode::DoubleStore);
        }
    } else if (targetType.isKind(TYPE_RECORD) || targetType.isKind(TYPE_ARRAY)) {
        type_t element = targetType;
        // The innermost element type of nested arrays picks the clock, double or integer variant
        // of the block operation.
        while (element.isKind(TYPE_ARRAY)) {
            element = element.elementType();
        }
        const bool clock = element.isKind(TYPE_CLOCK);
        const bool real = element.isKind(TYPE_DOUBLE);
        const auto size = static_cast<int32_t>(target->size);
        // A source that yields an address is copied cell by cell. A source that pushed values,
        // such as a list, is stored instead.
        if (emitExpression(source) != nullptr) {
            emit(e, clock ? Opcode::ClockCopyN : real ? Opcode::DoubleAssignN : Opcode::AssignN, {size});
        } else {
            emit(e, clock ? Opcode::ClockStoreN : real ? Opcode::DoubleStoreN : Opcode::StoreN, {size});
        }
    } else {
        throw Bug("Not supported");
    }
    return target;
}

// Unrolls the quantifier at compile time, with one instance of the body per value of the bound
// variable.
Symbol* Compiler::emitStaticQuantifier(const expression_t& e)
{
    const identifier_t bound = e[0].designatedSymbol();
    const auto bounds = bound.type().rangeBounds();
    const int64_t lo = evaluateConstant(bounds.first);
    const int64_t hi = evaluateConstant(bounds.second);
    const expression_t& body = e[1];
    const uint64_t range = rangeOf(e);
    auto instance = [&](int64_t v) { return replaceSymbolByInt(body, bound, static_cast<int32_t>(v)); };

    if (e.kind() == SUM) {
        if (body.type().isIntegerLike()) {
            // The sum starts at 0 of the body's kind, so an empty range sums to 0.
            emit(e, Opcode::Push, {0});
        } else {
            emitDoublePush(range, 0.0);
        }
        for (int64_t v = lo; v <= hi; ++v) {
            const expression_t term = instance(v);
            if (term.type().isIntegerLike()) {
                emitValue(term);
                emit(e, Opcode::Plus);
            } else {
                emitDouble(term, false);
                emit(e, Opcode::DoublePlus);
            }
        }
        return nullptr;
    }

    const bool forall = e.kind() == FORALL;
    // Over an empty range, forall is 1 and exists is 0.
    if (hi < lo) {
        emit(e, Opcode::Push, {forall ? 1 : 0});
        return nullptr;
    }
    // Every value but the last can decide the answer early.
    std::vector<uint32_t> decided;
    // Example: forall over [1..3] emits body(1) with JumpIfZero to D, body(2) with JumpIfZero to
    // D, then body(3) and a Jump to End. D pushes 0. Exists negates each early test, and its D
    // pushes 1.
    for (int64_t v = lo; v < hi; ++v) {
        emitValue(instance(v));
        if (!forall) {
            emit(e, Opcode::Not);
        }
        decided.push_back(emitJump(range, Opcode::JumpIfZero));
    }
    emitValue(instance(hi));
    const uint32_t toEnd = emitJump(range, Opcode::Jump);
    for (uint32_t jump : decided) {
        patchHere(jump);
    }
    emit(e, Opcode::Push, {forall ? 0 : 1});
    patchHere(toEnd);
    return nullptr;
}

Symbol* Compiler::emitCall(const expression_t& e)
{
    Symbol* function = emitReference(e[0]);
    // The function symbol's first child describes the return value, and its siblings are the
    // parameters in order.
    Symbol* result = function->firstChild.get();
    if (result == nullptr) {
        throw Bug("Function without return value entry");
    }
    const bool returnsValue = !result->type.isKind(TYPE_VOID);
    // The return cells are created in the current context, so they are dynamic when compiling a
    // dynamic template. frame is the index of the first return cell.
    const auto frame = static_cast<int32_t>(nextVariableIndex(compilingDynamicTemplate));
    if (returnsValue) {
        createCells("return ", result, compilingDynamicTemplate);
        // Writes frame into the cell after the function's address, leaving the function's address
        // on the stack for the later Call.
        emit(e, Opcode::Copy);
        emit(e, Opcode::Push, {1});
        emit(e, Opcode::Plus);
        emit(e, Opcode::Push, {frame});
        emit(e, Opcode::Store);
        emit(e, Opcode::Pop);
    }

    const uint32_t count = e.subCount() - 1;
    std::vector<Symbol*> parameters;
    std::vector<bool> byReference;
    Symbol* parameter = result->nextSibling.get();
    for (uint32_t i = 1; i <= count; ++i) {
        if (parameter == nullptr) {
            throw Bug("More arguments than parameters");
        }
        const expression_t& argument = e[i];
        // Each argument leaves a pair on the stack: the parameter's address (the function address
        // plus its offset), then the argument's value or address.
        emitReference(e[0]);
        emit(e, Opcode::Push, {static_cast<int32_t>(parameter->offset)});
        emit(e, Opcode::Plus);
        Symbol* value = emitExpression(argument);
        if (returnsValue) {
            // A call inside the argument has used the return cell meanwhile.
            emitReference(e[0]);
            emit(e, Opcode::Push, {1});
            emit(e, Opcode::Plus);
            emit(e, Opcode::Push, {frame});
            emit(e, Opcode::Store);
            emit(e, Opcode::Pop);
        }
        if (value == nullptr) {
            if (parameter->type.isKind(TYPE_BOOL) && !argument.type().isKind(TYPE_BOOL)) {
                emit(e, Opcode::Not);
                emit(e, Opcode::Not);
            }
            if (parameter->type.isKind(TYPE_DOUBLE) && argument.type().isIntegerLike()) {
                emit(e, Opcode::Int2Double);
            }
        }
        parameters.push_back(parameter);
        byReference.push_back(value != nullptr);
        parameter = parameter->nextSibling.get();
    }

    // The pairs are stored last-first, because the last argument's pair is on top. Each Pop drops
    // the parameter address that Store leaves behind.
    for (uint32_t i = count; i-- > 0;) {
        Symbol* p = parameters[i];
        const bool real = p->type.isKind(TYPE_DOUBLE);
        if (!p->isReference) {
            if (byReference[i]) {
                emit(e, real ? Opcode::DoubleAssignN : Opcode::AssignN, {static_cast<int32_t>(p->size)});
            } else {
                emit(e, real ? Opcode::DoubleStore : Opcode::Store);
            }
        } else if (byReference[i]) {
            emit(e, Opcode::Store);
        } else if (real) {
            // A value passed by reference lives in a cell of its own; in a dynamic
            // template that cell is dynamic like every other cell of the instance.
            Variable* cell = system->addSystemMetaFPVariable("", 0.0, compilingDynamicTemplate);
            emit(e, Opcode::Push, {static_cast<int32_t>(cell->globalIndex)});
            emit(e, Opcode::DoubleStore);
            emit(e, Opcode::Store);
        } else {
            // Trace: parameter address, value, new cell. Swap puts the value on top, and the first
            // Store writes it into the new cell. The second Store writes the cell's index into the
            // parameter.
            Variable* cell = system->addSystemMetaVariable("", INT_MIN, INT_MAX, 0, compilingDynamicTemplate);
            emit(e, Opcode::Push, {static_cast<int32_t>(cell->globalIndex)});
            emit(e, Opcode::Swap);
            emit(e, Opcode::Store);
            emit(e, Opcode::Store);
        }
        emit(e, Opcode::Pop);
    }

    emit(e, Opcode::Call);
    if (returnsValue) {
        // A call with a return value leaves the frame index as an address described by the result
        // symbol. A void call leaves 0.
        emit(e, Opcode::Push, {frame});
        return result;
    }
    emit(e, Opcode::Push, {0});
    return nullptr;
}
