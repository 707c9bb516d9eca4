#pragma once
// Errors and warnings on the wire. A record is four parts: the path of the element
// the range lies in, one line "startLine startColumn endLine endColumn", the message
// and the text the message is about; the three texts with their dots doubled.

#include "model/Diagnostic.h"

#include <cstdint>
#include <iosfwd>
#include <string>

// The entries are copied, the texts taken over.
Mavo::diag_entry_t makeDiagnostic(const Mavo::position_entry_t& start, const Mavo::position_entry_t& end,
                                  uint32_t startPos, uint32_t endPos, std::string&& message, std::string&& context);

// sourceText: what the positions refer to when the record has no path (a query's
// text); null for records about the model document.
void writeDiagnostic(std::ostream& out, const Mavo::diag_entry_t& record, const char* sourceText);
