#pragma once
// A runtime expression that runs one stretch of byte code on a state.

#include <cstdint>
#include <set>

#include "base/Object.h"
#include "runtime/Expression.h"

class Program;

class ProgramExpression : public TrivialExpression {
public:
    // reads and writes: the global indices of the variables the code may read and write.
    ProgramExpression(Program* program, uint32_t start, const std::set<uint32_t>& reads,
                      const std::set<uint32_t>& writes);
    ~ProgramExpression() override;

    // Has no sub-expressions to visit.
    void accept(ExpressionVisitor&) override {}
    // The integer the code leaves on top; 0 when it leaves nothing. A double-valued
    // stretch leaves its value in the state's result slot.
    int32_t evaluate(PublicState* state) override;

    Program* getProgram() const { return program.get(); }
    uint32_t getStart() const { return start; }

private:
    base::ObjectRef<Program> program;
    uint32_t start;
};
