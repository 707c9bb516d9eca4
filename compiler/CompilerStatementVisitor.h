#pragma once
// The statement-visitor base of the compiler's code generator. The code generator has
// no code for switch, case, default, break and continue; the model builders refuse
// them, so a document that reaches the compiler should never hold one. Should one get
// through anyway, compiling it fails as an internal error instead of emitting wrong
// code, whichever way the statement is reached.

#include "model/Statement.h"

#include <cstdint>

class CompilerStatementVisitor : public Mavo::StatementVisitor {
public:
    int32_t onSwitchStatement(Mavo::SwitchStatement* stat) final;
    int32_t onCaseStatement(Mavo::CaseStatement* stat) final;
    int32_t onDefaultStatement(Mavo::DefaultStatement* stat) final;
    int32_t onBreakStatement(Mavo::BreakStatement* stat) final;
    int32_t onContinueStatement(Mavo::ContinueStatement* stat) final;
};
