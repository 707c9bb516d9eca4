#pragma once
// The symbols whose values are known when the model is compiled: constants of the
// declarations and constant value parameters of templates and instances. Array sizes,
// range bounds, variable initialisers and the fixed values of queries may use only
// these. Filled by one walk of the document before any check runs.

#include "model/Symbols.h"
#include "model/SystemVisitor.h"

namespace Mavo {

class CompileTimeComputableValues : public SystemVisitor {
public:
    ~CompileTimeComputableValues() override = default;

    void onVariable(variable_rec_t& variable) override;
    void onInstance(instance_rec_t& instance) override;

    bool contains(const identifier_t& symbol) const { return symbols.count(symbol) != 0; }
    const symbol_set_t& computableSymbols() const { return symbols; }

private:
    symbol_set_t symbols;
};

} // namespace Mavo
