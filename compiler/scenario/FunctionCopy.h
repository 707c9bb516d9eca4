#pragma once
// Copies of a template's functions for another template. A function printed as model
// text does not always read back with the same meaning (reference and array parameters,
// record types, nested blocks, ranges written in place), so the copy is made from the
// records instead: the same type and name, a body of new statements over the same
// parameter and local symbols, and calls of the source's functions redirected to their
// copies. Variables that both templates share are left as they are.

#include "model/Declarations.h"
#include "model/Expression.h"
#include "model/Symbols.h"
#include "model/TimedAutomataSystem.h"

#include <map>

namespace Mavo {
class Statement;
}

using symbol_map_t = std::map<Mavo::identifier_t, Mavo::identifier_t>;

// Every symbol of the map in the expression replaced by its image; the expression
// itself when it names none of them.
Mavo::expression_t replaceSymbols(const Mavo::expression_t& e, const symbol_map_t& replacements);

// A new statement tree like the source, its expressions passed through replaceSymbols;
// null for a null source.
Mavo::Statement* cloneStatement(Mavo::Statement* source, const symbol_map_t& replacements);

// Declares in the target a copy of each of the source's functions, in order, and
// returns the map from each source function's symbol to its copy's.
symbol_map_t copyFunctions(Mavo::TimedAutomataSystem& document, Mavo::declarations_t& source,
                           Mavo::declarations_t& target);
