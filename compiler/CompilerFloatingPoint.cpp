// Code for doubles, built-in functions, clock comparisons and the constructs over
// dynamic processes.

#include <boost/format.hpp>
#include <climits>

#include "base/Exceptions.h"
#include "compiler/ClockDifference.h"
#include "compiler/CompileError.h"
#include "compiler/Compiler.h"
#include "compiler/Program.h"
#include "model/Template.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

using namespace Mavo;
using namespace compilerTypes;

// Emits stack code for double-valued expressions, built-in math and random functions, clock
// comparisons and the constructs over dynamically spawned processes. emitDouble leaves any operand
// as a double, and emitMixed and emitBuiltin build their operands through it. Clock comparisons
// pass through ClockDifference into emitClockBound. emitDynamicQuantifier registers its bound
// variable in dynamicLoopVariables and dynamicLoopTemplates, where a PROCESS_MEMBER in the body
// must find it. builtinOpcode maps each listed one-argument kind to an opcode by a fixed offset,
// one larger after LOG1P_F, and throws Bug for any other kind.
Opcode builtinOpcode(int32_t kind)
{
    const bool listed = kind == ABS_F || kind == FABS_F || (kind >= EXP_F && kind <= LOG1P_F) || kind == SQRT_F ||
                        kind == CBRT_F || (kind >= SIN_F && kind <= LOGB_F) || (kind >= COPYSIGN_F && kind <= RANDOM_F) ||
                        kind == RANDOM_POISSON_F;
    if (!listed) {
        throw Bug("Wrong kind");
    }
    return static_cast<Opcode>(kind <= LOG1P_F ? kind + 25 : kind + 26);
}

namespace {

// Maps the functions that take two doubles to their opcodes. It must cover the same kinds as
// isTwoArgument, because emitBuiltin calls it only after that test, and any other kind throws Bug.
Opcode twoArgumentOpcode(int32_t kind)
{
    switch (kind) {
    case FMOD_F: return Opcode::DoubleFMod;
    case FMAX_F: return Opcode::DoubleFMax;
    case FMIN_F: return Opcode::DoubleFMin;
    case FDIM_F: return Opcode::DoubleFDim;
    case HYPOT_F: return Opcode::DoubleHypot;
    case ATAN2_F: return Opcode::DoubleATan2;
    case NEXTAFTER_F: return Opcode::DoubleNextAfter;
    case COPYSIGN_F: return Opcode::DoubleCopySign;
    case RANDOM_ARCSINE_F: return Opcode::DoubleRandomArcsine;
    case RANDOM_BETA_F: return Opcode::DoubleRandomBeta;
    case RANDOM_GAMMA_F: return Opcode::DoubleRandomGamma;
    case RANDOM_NORMAL_F: return Opcode::DoubleRandomNormal;
    case RANDOM_WEIBULL_F: return Opcode::DoubleRandomWeibull;
    default: throw Bug("Wrong kind");
    }
}

// Chooses the kinds that emitBuiltin sends to twoArgumentOpcode. A kind left out here falls
// through to builtinOpcode, which throws for any kind outside its own list.
bool isTwoArgument(int32_t kind)
{
    switch (kind) {
    case FMOD_F: case FMAX_F: case FMIN_F: case FDIM_F: case HYPOT_F: case ATAN2_F: case NEXTAFTER_F:
    case COPYSIGN_F: case RANDOM_ARCSINE_F: case RANDOM_BETA_F: case RANDOM_GAMMA_F: case RANDOM_NORMAL_F:
    case RANDOM_WEIBULL_F:
        return true;
    default:
        return false;
    }
}

} // namespace

// Leaves the value of e on the stack as a double. The branches are tried in order, so a constant
// is pushed directly whatever its type: an int constant 3 becomes the double 3.0. A non-constant
// integer expression is converted only when convert is set; otherwise it ends in the Bug.
void Compiler::emitDouble(const expression_t& e, bool convert)
{
    const type_t type = e.type();
    if (e.kind() == CONSTANT) {
        emitDoublePush(rangeOf(e), type.isKind(TYPE_DOUBLE) ? e.doubleValue() : static_cast<double>(e.intValue()));
    } else if (type.isKind(TYPE_FRACTION)) {
        emitValue(e[0]);
        emitValue(e[1]);
        // A fraction is built from its two children as values and converted once.
        emit(e, Opcode::Rational2Double);
    } else if (type.isKind(TYPE_DIFF)) {
        emitDouble(e[0]);
        emitDouble(e[1]);
        // A difference is its left child minus its right child, both pushed as doubles in source
        // order.
        emit(e, Opcode::DoubleMinus);
    } else if (isPlainClock(e) || (isClock(e) && e.kind() == PROCESS_MEMBER)) {
        emitValue(e);
        // ClockLoad turns what emitValue leaves for the clock into the clock's double value.
        emit(e, Opcode::ClockLoad);
    } else if (isDoubleValued(e)) {
        // When emitExpression returns a symbol entry, DoubleLoadN reads entry->size words from
        // what it left. A null return emits no load.
        if (Symbol* entry = emitExpression(e)) {
            emit(e, Opcode::DoubleLoadN, {static_cast<int32_t>(entry->size)});
        }
    } else if (convert && type.isIntegerLike()) {
        emitValue(e);
        emit(e, Opcode::Int2Double);
    } else {
        throw Bug("$Cannot_build_expression");
    }
}

// Emits a binary operator whose integer and double forms differ. Only when both operands are
// integer-like does intOp run on plain values; otherwise both operands go through emitDouble and
// doubleOp is used. followUp, unless it is Nop, is emitted after either form.
void Compiler::emitMixed(const expression_t& e, Opcode intOp, Opcode doubleOp, Opcode followUp)
{
    const bool leftInteger = e[0].type().isIntegerLike();
    const bool rightInteger = e[1].type().isIntegerLike();
    if (leftInteger && rightInteger) {
        emitValue(e[0]);
        emitValue(e[1]);
        emit(e, intOp);
    } else {
        emitDouble(e[0]);
        emitDouble(e[1]);
        emit(e, doubleOp);
    }
    if (followUp != Opcode::Nop) {
        emit(e, followUp);
    }
    const int32_t k = e.kind();
    // Only MULT, DIV, MINIMUM and MAXIMUM with both operands non-integer set usesFloat. For
    // example, 2 * 1.5 takes the double path without setting the flag.
    if (!leftInteger && !rightInteger && (k == MULT || k == DIV || k == MINIMUM || k == MAXIMUM)) {
        system->usesFloat = true;
    }
}

// Emits a built-in call with its arguments pushed left to right. Every call that emits code sets
// usesFloat.
void Compiler::emitBuiltin(const expression_t& e)
{
    const int32_t k = e.kind();
    if (k == ISUNORDERED_F) {
        // Its instruction compares two doubles, the language gives it one argument.
        const source_range_t r = e.sourceRange();
        throw CompileError("$Cannot_build_expression", r.start, r.end);
    }
    if (k == ABS_F) {
        emitValue(e[0]);
        // abs is emitted on its argument's plain value, not through emitDouble.
        emit(e, Opcode::Abs);
    } else if (k == POW_F) {
        emitDouble(e[0]);
        // An integer exponent stays an integer and selects DoublePowInt. So pow(x, 2) pushes x as
        // a double and 2 as an int.
        if (e[1].type().isIntegerLike()) {
            emitValue(e[1]);
            emit(e, Opcode::DoublePowInt);
        } else {
            emitDouble(e[1]);
            emit(e, Opcode::DoublePow);
        }
    } else if (k == LDEXP_F) {
        emitDouble(e[0]);
        // The exponent of ldexp is pushed as an integer value.
        emitValue(e[1]);
        emit(e, Opcode::DoubleLDExp);
    } else if (k == FMA_F || k == RANDOM_TRI_F) {
        emitDouble(e[0]);
        emitDouble(e[1]);
        emitDouble(e[2]);
        emit(e, k == FMA_F ? Opcode::DoubleFMA : Opcode::DoubleRandomTri);
    } else if (isTwoArgument(k)) {
        emitDouble(e[0]);
        emitDouble(e[1]);
        emit(e, twoArgumentOpcode(k));
    } else {
        // The classification functions are among these: one double in, one int out.
        const Opcode op = builtinOpcode(k);
        emitDouble(e[0]);
        emit(e, op);
    }
    system->usesFloat = true;
}

// Compiles a clock comparison into ClockConstraint checks. ClockDifference is given the left side
// with true and the right side with false, and yields plus, minus and bound. < and <= give one
// check. >= and > swap the clocks and negate the bound so they use the same form. == is the And of
// both non-strict checks.
void Compiler::emitClockConstraint(const expression_t& e)
{
    ClockDifference difference;
    const int32_t k = e.kind();
    // Only these five comparisons can be normalised; != and every other kind throw Bug.
    if (k != LT && k != LE && k != EQ && k != GE && k != GT) {
        throw Bug(boost::format("Cannot normalise %1%") % e.text());
    }
    difference.addTerm(e[0], true);
    difference.addTerm(e[1], false);
    switch (k) {
    case LT:
    case LE:
        emitClockBound(difference.plus, difference.minus, false, difference.bound, k == LT);
        break;
    case GE:
    case GT:
        emitClockBound(difference.minus, difference.plus, true, difference.bound, k == GT);
        break;
    default:
        emitClockBound(difference.plus, difference.minus, false, difference.bound, false);
        emitClockBound(difference.minus, difference.plus, true, difference.bound, false);
        emit(e, Opcode::And);
        break;
    }
}

// Pushes clock i, clock j and the bound, in that order, then one ClockConstraint whose operand is
// 1 for a strict bound and 0 for a non-strict one.
void Compiler::emitClockBound(const expression_t& i, const expression_t& j, bool negate, const expression_t& bound,
                              bool strict)
{
    // An empty side is the reference clock 0, an empty bound the constant 0.
    for (const expression_t* clock : {&i, &j}) {
        if (clock->isNull()) {
            emitPlain(Opcode::Push, {0});
        } else {
            emitValue(*clock);
        }
    }
    if (bound.isNull()) {
        emitPlain(Opcode::Push, {0});
    } else {
        emitValue(bound);
        // Only a present bound is negated; the pushed 0 needs no negation.
        if (negate) {
            emit(bound, Opcode::UnaryMinus);
        }
    }
    emitPlain(Opcode::ClockConstraint, {strict ? 1 : 0});
}

// Emits the constructs over dynamic processes. Every branch either throws or returns null, so no
// caller gets a symbol entry to load from.
Symbol* Compiler::emitDynamic(const expression_t& e)
{
    const int32_t k = e.kind();
    switch (k) {
    case SPAWN: {
        template_rec_t* t = document->findDynamicTemplate(e[0].designatedSymbol().name());
        if (t == nullptr) {
            throw Bug("t should not be nullptr at this time");
        }
        // e[0] names the template and the other children are its arguments, matched by position:
        // child i goes with parameter i - 1.
        const uint32_t count = e.subCount() - 1;
        for (uint32_t i = 1; i <= count; ++i) {
            // A reference parameter receives the argument's reference, not its value.
            if (t->parameters.symbolAt(i - 1).type().isKind(TYPE_REF)) {
                emitReference(e[i]);
            } else {
                emitValue(e[i]);
            }
        }
        emit(e, Opcode::Push, {t->dynamicIndex});
        emit(e, Opcode::Spawn);
        // The machine leaves the arguments below the template number: drop them, so
        // that the spawn leaves one word like every other value.
        for (uint32_t i = 0; i < count; ++i) {
            // With two arguments the stack is a1 a2 r; swapping and popping twice leaves r.
            emit(e, Opcode::Swap);
            emit(e, Opcode::Pop);
        }
        return nullptr;
    }
    case EXIT:
        // exit refers to the dynamic process whose body is being compiled, held in dynamicProcess;
        // outside one it is a Bug.
        if (dynamicProcess == nullptr) {
            throw Bug("Attempt to exit statically instantiated component");
        }
        emit(e, Opcode::Push, {dynamicProcess->index});
        emit(e, Opcode::Exit);
        return nullptr;
    case NUMOF: {
        template_rec_t* t = document->findDynamicTemplate(e[0].designatedSymbol().name());
        if (t == nullptr) {
            throw Bug("Not a dynamic template");
        }
        emit(e, Opcode::Push, {t->dynamicIndex});
        emit(e, Opcode::NumOf);
        return nullptr;
    }
    case FORALL_DYNAMIC:
    case EXISTS_DYNAMIC:
    case SUM_DYNAMIC:
        emitDynamicQuantifier(e);
        return nullptr;
    case PROCESS_MEMBER: {
        // e[1] must be a variable bound by an enclosing dynamic quantifier, which registered its
        // template and cursor under this name.
        const std::string name = e[1].symbol().name();
        const auto t = dynamicLoopTemplates.find(name);
        const auto cursor = dynamicLoopVariables.find(name);
        if (t == dynamicLoopTemplates.end() || cursor == dynamicLoopVariables.end()) {
            throw Bug("$Cannot_build_expression");
        }
        // The member expression is appended to the template's list, and its position becomes the
        // evaluation number: if two were recorded before, this one is 2. Each occurrence is
        // appended again, even a repeated one.
        t->second->dynamicEvaluations.push_back(e[0]);
        const auto index = static_cast<int32_t>(t->second->dynamicEvaluations.size() - 1);
        emit(e, Opcode::Push, {index});
        emit(e, Opcode::Push, {static_cast<int32_t>(cursor->second->globalIndex)});
        emit(e, Opcode::Load);
        // DynamicEval takes the evaluation number and the cursor's current value. Its result is
        // then read as a double or an int according to the member's type.
        emit(e, Opcode::DynamicEval);
        emit(e, isDouble(e) ? Opcode::DoubleLoad : Opcode::Load);
        return nullptr;
    }
    default:
        throw Bug("$Cannot_build_expression");
    }
}

// Emits forall, exists or sum over the instances of a dynamic template: e[0] is the bound
// variable, e[1] the template and e[2] the body. A counter walks the instance positions and a
// cursor holds the current instance; both are new system meta variables.
void Compiler::emitDynamicQuantifier(const expression_t& e)
{
    const int32_t k = e.kind();
    const uint64_t range = rangeOf(e);
    Variable* cursor;
    Variable* counter;
    if (k == FORALL_DYNAMIC) {
        cursor = system->addSystemMetaVariable("FORALL", -1, INT_MAX, -1, true);
        counter = system->addSystemMetaVariable("FORALLCOUNTER", -1, INT_MAX, -1, true);
    } else if (k == EXISTS_DYNAMIC) {
        // Loop temporaries like forall's: a state variable outside every instance would
        // have no slot in the concrete state.
        cursor = system->addSystemMetaVariable("EXISTS", -1, INT_MAX, -1, true);
        counter = system->addSystemMetaVariable("EXISTSCOUNTER", -1, INT_MAX, -1, true);
    } else {
        cursor = system->addSystemMetaVariable("SUM", -1, INT_MAX, 1, true);
        counter = system->addSystemMetaVariable("SUMCOUNTER", -1, INT_MAX, -1, true);
    }
    template_rec_t* t = document->findDynamicTemplate(e[1].designatedSymbol().name());
    if (t == nullptr) {
        throw Bug("temp should not be nullptr at this time");
    }
    const std::string bound = e[0].designatedSymbol().name();
    // Registered before the body is emitted, so that a PROCESS_MEMBER on the bound variable inside
    // the body finds the cursor and the template.
    dynamicLoopVariables[bound] = cursor;
    dynamicLoopTemplates[bound] = t;
    const auto c = static_cast<int32_t>(counter->globalIndex);
    const auto x = static_cast<int32_t>(cursor->globalIndex);
    const expression_t& body = e[2];

    // The counter starts at -1. emitNext increments it before each lookup, so the first lookup
    // uses position 0.
    emit(e, Opcode::Push, {c});
    emit(e, Opcode::Push, {-1});
    emit(e, Opcode::Store);
    emit(e, Opcode::Pop);

    // Binds the next instance to the cursor; leaves 0 when there is none.
    auto emitNext = [&] {
        emit(e, Opcode::Push, {c});
        emit(e, Opcode::Push, {1});
        emit(e, Opcode::Increment);
        emit(e, Opcode::Load);
        emit(e, Opcode::Push, {t->dynamicIndex});
        emit(e, Opcode::DynProcessIndex);
        emit(e, Opcode::Push, {x});
        emit(e, Opcode::Swap);
        emit(e, Opcode::Store);
        emit(e, Opcode::Load);
        emit(e, Opcode::Push, {-1});
        emit(e, Opcode::Equal);
        emit(e, Opcode::Not);
    };

    // sum keeps a running total on the stack below the loop. The total starts at 0, or 0.0 when
    // the body is double-valued. Each pass adds the body to it, and the total is left on the stack
    // once emitNext finds no more instances.
    if (k == SUM_DYNAMIC) {
        const bool real = isDoubleValued(body);
        if (real) {
            emitDoublePush(range, 0.0);
        } else {
            emit(e, Opcode::Push, {0});
        }
        const auto next = static_cast<int32_t>(program->currentAddress());
        emitNext();
        const uint32_t done = emitJump(range, Opcode::JumpIfZero);
        if (real) {
            emitDouble(body);
            emit(e, Opcode::DoublePlus);
        } else {
            emitValue(body);
            emit(e, Opcode::Plus);
        }
        program->currentAddress();
        emit(e, Opcode::Jump, {next});
        patchHere(done);
        // The bound name is unregistered once the sum loop is emitted.
        dynamicLoopVariables.erase(bound);
        dynamicLoopTemplates.erase(bound);
        return;
    }

    // The code is laid out as a jump over two answer blocks, which push 1 and 0 and each jump to
    // the end, followed by the loop. Running out of instances answers true for forall and false
    // for exists, so forall over no instances yields 1 and exists yields 0.
    const uint32_t toNext = emitJump(range, Opcode::Jump);
    const auto answerTrue = static_cast<int32_t>(program->currentAddress());
    emit(e, Opcode::Push, {1});
    const uint32_t trueToEnd = emitJump(range, Opcode::Jump);
    const auto answerFalse = static_cast<int32_t>(program->currentAddress());
    emit(e, Opcode::Push, {0});
    const uint32_t falseToEnd = emitJump(range, Opcode::Jump);
    patchHere(toNext);
    const auto next = static_cast<int32_t>(program->currentAddress());
    emitNext();
    const bool forall = k == FORALL_DYNAMIC;
    program->currentAddress();
    emit(e, Opcode::JumpIfZero, {forall ? answerTrue : answerFalse});
    // When emitExpression returns a symbol entry, a Load turns it into the body's value.
    if (emitExpression(body) != nullptr) {
        emit(e, Opcode::Load);
    }
    // Negating the exists body lets one JumpIfZero leave early: forall leaves to false on the
    // first false body, and exists leaves to true on the first true one.
    if (!forall) {
        emit(e, Opcode::Not);
    }
    program->currentAddress();
    emit(e, Opcode::JumpIfZero, {forall ? answerFalse : answerTrue});
    program->currentAddress();
    emit(e, Opcode::Jump, {next});
    patchHere(trueToEnd);
    program->patch(falseToEnd + 1, static_cast<int32_t>(program->currentAddress()));
}
