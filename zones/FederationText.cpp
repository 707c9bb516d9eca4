// Texts of federations.

#include "zones/ClockAccessor.h"
#include "zones/Federation.h"
#include "zones/ZoneText.h"

#include <ostream>

namespace dbm {

// Joins the texts of the zones with " || " in list order; a federation with no zones reads
// "false".
std::string fed_t::toString(const ClockAccessor& clocks, bool full) const {
    if (body->count == 0)
        return "false";
    std::string text;
    for (const DbmListNode* node = body->head; node != nullptr; node = node->next) {
        if (node != body->head)
            text += " || ";
        text += node->zone.toString(clocks, full);
    }
    return text;
}

std::ostream& printFederation(std::ostream& out, const fed_t& fed) {
    const uint64_t n = fed.size();
    const uint32_t dim = fed.dimension();
    const std::string& prefix = printPrefix();
    const bool matrix = matrixNotation();
    // With no zones only the dimension is printed, and the braces are closed at once.
    if (n == 0) {
        if (matrix)
            return out << "Fed(" << dim << ") {}";
        return out << n << " DBM " << dim << 'x' << dim << "{}";
    }
    if (matrix) {
        out << "Fed(" << dim << ") {";
        // The bracket opens only for more than one zone; the last line closes it with "]}" under
        // the same test.
        if (n != 1)
            out << "[\n" << prefix;
        out << " matrix\\\n";
    } else {
        out << n << (n == 1 ? " DBM " : " DBMs ") << dim << 'x' << dim << " {\n";
    }
    // At dimension 1 a single raw bound stands for the contents, and no zone is printed.
    if (dim == 1) {
        printRawBound(out, rawLessEqualZero);
        if (matrix)
            return out << " }";
        return out << '\n' << prefix << '}';
    }
    for (const DbmListNode* node = fed.head(); node != nullptr; node = node->next) {
        // The separator goes before every zone but the first, so none trails the last.
        if (node != fed.head())
            out << prefix << (matrix ? ",matrix\\\n" : ",\n");
        printDbm(out, node->zone);
    }
    return out << prefix << (matrix && n != 1 ? "]}" : "}");
}

} // namespace dbm
