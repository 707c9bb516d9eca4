#pragma once
// A template instantiation: a template itself, a partial or full instance, a scenario
// chart's instance line or a process of the system line.

#include "model/Expression.h"
#include "model/Symbols.h"

#include <cstdint>
#include <map>
#include <string>

namespace Mavo {

struct template_rec_t;

struct instance_rec_t {
    identifier_t symbol; // its user data points at this record
    // The parameters still free first, then every parameter of what is instantiated.
    scope_t parameters;
    std::map<identifier_t, expression_t> argumentMap; // the bound arguments
    uint64_t argumentCount = 0;                       // bound by the last binding
    uint64_t unboundCount = 0;                        // the leading free part of parameters
    template_rec_t* templateRecord = nullptr;         // what is ultimately instantiated; not owned
    // Parameters on which an array size or a select range depends.
    symbol_set_t sizeParameters;

    // "name = argument\n" per binding, in map order.
    std::string argumentMapText() const;
    // The bound arguments in parameter order, separated by ", ".
    std::string argumentsText() const;
};

// A process of the system line: a copy of the instance it names, under its own symbol.
using process_rec_t = instance_rec_t;

} // namespace Mavo
