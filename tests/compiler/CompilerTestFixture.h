/*
 * Loads a model text into `document` and gives its globals variables in the compiler's runtime
 * system, so tests can compile and run expressions over them. `load` must run first, because
 * `system()`, `program()` and every helper go through the compiler it creates. `value` and
 * `doubleValue` emit an expression at the current address, add a Halt and run it. `shape` only
 * emits the expression, and `mnemonicsFrom` renders the new code as text.
 */
#pragma once
// A compiler over a small model text: the global variables get cells with their
// initial values, clocks and channels get their runtime variables, functions are
// compiled, and expressions over the globals can be compiled and run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ProgramTestSupport.h"
#include "TestState.h"
#include "base/Object.h"
#include "compiler/Compiler.h"
#include "compiler/Program.h"
#include "frontend/ModelLoader.h"
#include "model/Declarations.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

class CompilerTest : public ::testing::Test {
protected:
    // Channels are numbered from firstChannel on, in declaration order.
    void load(const std::string& text, int32_t firstChannel = 1)
    {
        const int loaded = Mavo::loadTextModel(text.c_str(), document, true);
        std::string errors;
        // Every error is gathered, with its start position and context, before the result is
        // checked, so a failed load reports all of them joined by "; ".
        for (const auto& error : document.errorList()) {
            errors += error.message + " at " + std::to_string(error.startPos) + ": " + error.context + "; ";
        }
        // ADD_FAILURE records the messages, and the exception then stops the test, since nothing
        // below works without a loaded document.
        if (loaded != 1) {
            ADD_FAILURE() << errors;
            throw std::runtime_error("model not loaded");
        }
        compiler = new Compiler(&document);
        compiler->createTables();
        Symbol* root = compiler->rootSymbol.get();
        // The scope of the global declarations becomes the root symbol's frame, and its children
        // are the global symbols walked below.
        root->addFrame(document.globalDeclarations().scope);
        int32_t channel = firstChannel;
        for (Symbol* s = root->firstChild.get(); s; s = s->nextSibling.get()) {
            const Mavo::type_t& type = s->type;
            // No variable is made for functions, processes and process sets, nor for a symbol
            // without a binding unless its bare element type is a channel.
            if (type.isKind(Mavo::TYPE_FUNCTION) || type.isKind(Mavo::TYPE_PROCESS) ||
                type.isKind(Mavo::TYPE_PROCESS_SET) || (!s->hasBinding && !type.bareElement().isKind(Mavo::TYPE_CHANNEL))) {
                continue;
            }
            // The symbol's offset is the new clock's global index, and the clock takes one cell.
            if (type.isKind(Mavo::TYPE_CLOCK) && !type.isKind(Mavo::TYPE_ARRAY)) {
                ClockVariable* clock = system().addClock(s->name, 0.0, false);
                s->setAbsoluteOffset(static_cast<uint32_t>(clock->globalIndex));
                s->size = 1;
            } else if (type.isKind(Mavo::TYPE_CHANNEL) && !type.isKind(Mavo::TYPE_ARRAY)) {
                // A single channel becomes a constant holding the next channel number. For
                // example, with firstChannel 1, `chan a; chan b[2];` gives a the value 1 and b's
                // elements 2 and 3.
                s->setAbsoluteOffset(static_cast<uint32_t>(system().addConstant(channel++, false)->globalIndex));
                s->size = 1;
            } else if (type.bareElement().isKind(Mavo::TYPE_CHANNEL)) {
                // layoutSymbol sets size, and the offset is read before the constants are added,
                // so the elements sit in consecutive variables from there.
                compiler->layoutSymbol(s);
                s->setAbsoluteOffset(static_cast<uint32_t>(system().variables.size()));
                for (uint32_t i = 0; i < s->size; ++i) {
                    system().addConstant(channel++, false);
                }
            } else {
                // The cells are walked in order and filled from the compiler's initial value
                // lists, doubles for floating-point cells and integers for the rest, each list
                // from its start; a cell is left as it is once its list runs out.
                compiler->createCells("", s, false);
                compiler->collectInitialValues(s, false);
                size_t ints = 0, doubles = 0;
                for (uint32_t cell = s->absoluteOffset(); cell < s->absoluteOffset() + s->size; ++cell) {
                    Variable* v = compiler->getVariable(cell);
                    if (dynamic_cast<SystemMetaFPVariable*>(v) != nullptr) {
                        if (doubles < compiler->doubleInitialValues.size())
                            v->setDoubleValue(nullptr, compiler->doubleInitialValues[doubles++].value);
                    } else if (ints < compiler->intInitialValues.size()) {
                        v->setValue(nullptr, compiler->intInitialValues[ints++].value);
                    }
                }
            }
        }
        // Functions are compiled in a second pass, so every global already has its offset when a
        // body is compiled.
        for (Symbol* s = root->firstChild.get(); s; s = s->nextSibling.get()) {
            if (s->type.isKind(Mavo::TYPE_FUNCTION)) {
                compiler->compileFunction(s, false);
            }
        }
    }

    System& system() { return *compiler->system; }
    Program& program() { return *compiler->program; }

    // Only errors added during this parse count, from the list's size before it; a null expression
    // or any new error fails the test and throws.
    Mavo::expression_t parse(const std::string& text)
    {
        const size_t before = document.errorList().size();
        const Mavo::expression_t e = Mavo::parseExpression(text.c_str(), document, true);
        std::string errors;
        for (size_t i = before; i < document.errorList().size(); ++i) {
            errors += document.errorList()[i].message + "; ";
        }
        if (e.isNull() || !errors.empty()) {
            ADD_FAILURE() << text << ": " << errors;
            throw std::runtime_error("expression not parsed");
        }
        return e;
    }

    // Value of the expression computed without a state.
    int32_t value(const std::string& text)
    {
        const Mavo::expression_t e = parse(text);
        // The code starts at the current address and ends with Halt; it runs with no state, and
        // the returned position is the top of the integer stack.
        const uint32_t start = program().currentAddress();
        compiler->emitValue(e);
        program().emit(noSourceRange, Opcode::Halt);
        const int32_t position = program().execute(nullptr, start);
        return program().stackValue(position);
    }

    double doubleValue(const std::string& text)
    {
        const Mavo::expression_t e = parse(text);
        const uint32_t start = program().currentAddress();
        compiler->emitDouble(e);
        program().emit(noSourceRange, Opcode::Halt);
        program().execute(nullptr, start);
        return program().doubleStackValue(program().doubleTop() - 1);
    }

    int32_t variable(const std::string& name)
    {
        Variable* v = system().findVariable(name);
        EXPECT_NE(v, nullptr) << name;
        return v ? v->getValue(nullptr) : 0;
    }

    // The mnemonics of the code generated for the expression, on its own.
    std::string shape(const std::string& text)
    {
        const Mavo::expression_t e = parse(text);
        // Nothing is run and no Halt is added, so only the expression's own instructions are
        // rendered.
        const uint32_t start = program().codeSize();
        compiler->emitExpression(e);
        return mnemonicsFrom(start);
    }

    std::string mnemonicsFrom(uint32_t start)
    {
        std::string result;
        for (uint32_t address = start; address < program().codeSize();) {
            std::ostringstream line;
            program().printInstruction(line, address);
            std::string text = line.str();
            // With no tab, find_last_of gives npos, and npos + 1 wraps to 0, so the whole line is
            // kept.
            const size_t tab = text.find_last_of('\t');
            text = text.substr(tab + 1);
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
                text.pop_back();
            }
            result += (result.empty() ? "" : "; ") + text;
            // An instruction spans its opcode plus its operands, so the next address skips both.
            address += 1 + static_cast<uint32_t>(Program::operandCount(program().opcodeAt(address)));
        }
        return result;
    }

    static bool optimiserOff() { return std::getenv("KORVAN_DISABLE_OPTIMISER") != nullptr; }

    // Declared before compiler, so it is destroyed after it; the compiler was built with a pointer
    // to this document.
    Mavo::TimedAutomataSystem document;
    base::ObjectRef<Compiler> compiler;
};

// Code shapes are compared as emitted, so those tests run only without the optimiser.
#define REQUIRE_UNOPTIMISED()                                                   \
    do {                                                                        \
        if (!optimiserOff())                                                    \
            GTEST_SKIP() << "runs with KORVAN_DISABLE_OPTIMISER set";           \
    } while (0)
