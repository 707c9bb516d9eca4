/*
 * Gives CompileError's declared virtual destructor its single out-of-line definition.
 */
#include "compiler/CompileError.h"

CompileError::~CompileError() = default;
