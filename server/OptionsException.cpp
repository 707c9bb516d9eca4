/*
 * Builds the messages of refused option values. The typed constructors share one template that
 * streams the value in its type's default format.
 */
#include "server/OptionsException.h"

#include <sstream>
#include <utility>

namespace {

template <typename Value>
std::string invalidValue(const std::string& key, Value value)
{
    std::ostringstream text;
    // A key k with value -3 gives "$Invalid_value -3 $used_for k".
    text << "$Invalid_value " << value << " $used_for " << key;
    return text.str();
}

} // namespace

OptionsException::OptionsException(std::string text) : message(std::move(text)) {}

OptionsException::OptionsException(const std::string& key, std::int32_t value) : message(invalidValue(key, value)) {}

OptionsException::OptionsException(const std::string& key, std::uint32_t value) : message(invalidValue(key, value)) {}

OptionsException::OptionsException(const std::string& key, double value) : message(invalidValue(key, value)) {}
