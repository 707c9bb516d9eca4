// libFuzzer entry for the model loaders. An input that starts with 'e' is an expression
// (the rest of it) parsed over a small model; any other input is an XML model. Bytes
// after a NUL are not seen, as the loaders read NUL-terminated text.

#include "frontend/ModelLoader.h"

#include "model/TimedAutomataSystem.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// Names for the expressions to refer to: every kind of variable, a function, a process.
const char* const expressionContext =
    "const int N = 3;\n"
    "typedef scalar[2] S;\n"
    "int i, a[N];\n"
    "clock x, y;\n"
    "double d;\n"
    "bool b;\n"
    "S s;\n"
    "chan c;\n"
    "urgent chan u;\n"
    "broadcast chan bc;\n"
    "struct { int f; bool g; } r;\n"
    "int inc(int v) { return v + 1; }\n"
    "process P(int[0,1] k) { int m; state A { x <= 3 }, B; init A; trans A -> B { guard x > 1; sync c!; }; }\n"
    "system P;\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Mavo::TimedAutomataSystem document;
    if (!text.empty() && text[0] == 'e') {
        Mavo::loadTextModel(expressionContext, document, true);
        Mavo::parseExpression(text.c_str() + 1, document, true);
        return 0;
    }
    try {
        Mavo::loadXmlModel(text.c_str(), document, true);
    } catch (const std::runtime_error&) {
        // A document of broken XML structure is refused by design.
    } catch (const std::logic_error&) {
        // So is a corrupt path inside the reader.
    }
    return 0;
}
