#pragma once

// Entry points for whole models and single expressions. Each puts a builder over a
// document that the caller owns, reads the model (or expression) into it and, when
// building recorded no error, runs the type checker. Errors and warnings end up in the
// document's lists; the caller decides from them what to do with the document.
//
// The parser's state is process-wide: one load or parse at a time.

#include "model/Expression.h"
#include "model/TimedAutomataSystem.h"

#include <cstdio>

namespace Mavo {

// -1 when the XML reader cannot be started (nothing is read), else 0; whether the
// document holds errors is for the caller to look up. Exceptions of the XML reader
// (a document of broken structure) pass through.
int loadXmlModel(const char* xml, TimedAutomataSystem& document, bool newSyntax);
int loadXmlModelFile(const char* fileName, TimedAutomataSystem& document, bool newSyntax);

// A model written in the model language: 1 when the document has no errors at the end,
// else 0.
int loadTextModel(const char* text, TimedAutomataSystem& document, bool newSyntax);
int loadTextModelFile(std::FILE* stream, TimedAutomataSystem& document, bool newSyntax);

// One expression over the document's global declarations, typed when the document
// holds no error; an empty expression when the text yields none.
expression_t parseExpression(const char* text, TimedAutomataSystem& document, bool newSyntax);

} // namespace Mavo
