/*
 * Renders an instance's bound arguments as text, once in map order with parameter names and once
 * in parameter order as an argument list; a null argument shows as empty text.
 */
#include "model/Instance.h"

namespace Mavo {

std::string instance_rec_t::argumentMapText() const
{
    std::string result;
    for (const auto& [parameter, argument] : argumentMap) {
        result += parameter.name() + " = " + (argument.isNull() ? std::string() : argument.text(false)) + "\n";
    }
    return result;
}

std::string instance_rec_t::argumentsText() const
{
    std::string result;
    if (parameters.isNull()) {
        return result;
    }
    // Parameters with no binding are skipped. For example, a bound to 1 and b bound to 2 build "1,
    // 2, ", which the trim below shortens to "1, 2".
    const uint32_t count = parameters.symbolCount();
    for (uint32_t i = 0; i < count; ++i) {
        const auto found = argumentMap.find(parameters.symbolAt(i));
        if (found != argumentMap.end()) {
            result += (found->second.isNull() ? std::string() : found->second.text(false)) + ", ";
        }
    }
    if (count > 0 && result.size() >= 2) {
        result.resize(result.size() - 2);
    }
    return result;
}

} // namespace Mavo
