#include "frontend/CompileTimeComputableValues.h"

namespace Mavo {

void CompileTimeComputableValues::onVariable(variable_rec_t& variable)
{
    const type_t type = variable.symbol.isNull() ? type_t() : variable.symbol.type();
    // The initialiser does not matter: a constant without one is still fixed.
    if (type != type_t() && type.hasConstPart()) {
        symbols.insert(variable.symbol);
    }
}

void CompileTimeComputableValues::onInstance(instance_rec_t& instance)
{
    if (instance.parameters.isNull()) {
        return;
    }
    const uint32_t count = instance.parameters.symbolCount();
    for (uint32_t i = 0; i < count; ++i) {
        const identifier_t parameter = instance.parameters.symbolAt(i);
        if (parameter.isNull()) {
            continue;
        }
        const type_t type = parameter.type();
        // A reference may be bound to a variable, and double constants are not
        // folded into sizes, so only constant value parameters of other types count.
        if (type != type_t() && !type.isKind(TYPE_REF) && type.hasConstPart() && !type.isKind(TYPE_DOUBLE)) {
            symbols.insert(parameter);
        }
    }
}

} // namespace Mavo
