#pragma once
// The declarations of one scope and the records they hold. A symbol names its record
// through a plain pointer (its user data), so every list here keeps its elements in
// place once appended.

#include "model/Expression.h"
#include "model/Symbols.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Mavo {

class BlockStatement;

struct variable_rec_t {
    identifier_t symbol;
    expression_t initialiser; // empty when none

    // The declaration as model text: int a[5] = ... (DocumentText.cpp).
    std::string sourceText() const;
};

struct function_rec_t {
    function_rec_t();
    ~function_rec_t();
    function_rec_t(const function_rec_t&) = delete;
    function_rec_t& operator=(const function_rec_t&) = delete;

    identifier_t symbol;      // of a function type
    symbol_set_t writeSet;    // what the body may write
    symbol_set_t readSet;     // what the body may read
    std::list<variable_rec_t> variables; // locals in declaration order; their symbols live in the body's frames
    std::unique_ptr<BlockStatement> body; // owned; null until the builder gives it

    // The whole function as model text, parsed again when scenario observers copy it;
    // no line break after the closing brace (DocumentText.cpp).
    std::string sourceText() const;
};

struct progress_rec_t {
    expression_t guard; // empty when the measure has none
    expression_t measure;
};

struct iodecl_rec_t {
    std::string name;
    std::vector<expression_t> parameters;
    // The synchronisations named by the declaration, by direction: receive, send, plain.
    std::list<expression_t> inputs;
    std::list<expression_t> outputs;
    std::list<expression_t> cspSyncs;
};

struct gantt_entry_t {
    scope_t select;
    expression_t predicate;
    expression_t mapping;
};

struct gantt_rec_t {
    std::string name;
    scope_t parameters;
    std::list<gantt_entry_t> entries;
};

// Also the second base of a block statement, whose part stays empty.
class declarations_t {
public:
    scope_t scope;
    std::list<variable_rec_t> variables;
    std::list<function_rec_t> functions;
    std::list<progress_rec_t> progress;
    std::list<iodecl_rec_t> ioDecls;
    std::list<gantt_rec_t> ganttCharts;

    // Model text of the sections (DocumentText.cpp); skipFirst leaves out the first
    // variable, the document's own clock among the globals.
    std::string constantsText() const;
    std::string typedefsText() const;
    std::string variablesText(bool skipFirst) const;
    std::string functionsText() const;
    std::string text(bool skipFirst) const;
};

} // namespace Mavo
