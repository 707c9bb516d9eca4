/*
 * Each of the five handlers, for switch, case, default, break and continue, throws Bug through
 * notImplemented. That helper never returns, so none of the handlers needs a return statement.
 */
#include "compiler/CompilerStatementVisitor.h"

#include "base/Exceptions.h"

namespace {

[[noreturn]] void notImplemented() { throw Bug("Not implemented"); }

} // namespace

int32_t CompilerStatementVisitor::onSwitchStatement(Mavo::SwitchStatement*) { notImplemented(); }

int32_t CompilerStatementVisitor::onCaseStatement(Mavo::CaseStatement*) { notImplemented(); }

int32_t CompilerStatementVisitor::onDefaultStatement(Mavo::DefaultStatement*) { notImplemented(); }

int32_t CompilerStatementVisitor::onBreakStatement(Mavo::BreakStatement*) { notImplemented(); }

int32_t CompilerStatementVisitor::onContinueStatement(Mavo::ContinueStatement*) { notImplemented(); }
