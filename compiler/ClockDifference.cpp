#include "compiler/ClockDifference.h"

using namespace Mavo;

namespace {

// A term moved to the other side of the comparison changes its sign.
void addBound(expression_t& bound, const expression_t& term, bool left, node_kind_t typeKind)
{
    const source_range_t nowhere = source_range_t::unpositioned();
    const type_t type = type_t::makeBasic(typeKind, nowhere);
    if (bound.isNull()) {
        bound = left ? expression_t::makeUnary(UNARY_MINUS, term, nowhere, type) : term;
    } else {
        bound = expression_t::makeBinary(left ? MINUS : PLUS, bound, term, nowhere, type);
    }
}

} // namespace

void ClockDifference::addTerm(const expression_t& term, bool left)
{
    const type_t type = term.type();
    // Through prefixes and ranges: a constant or a bounded integer is an integer too.
    if (type.isIntegerLike()) {
        addBound(bound, term, left, TYPE_INT);
    } else if (type.isKind(TYPE_DOUBLE)) {
        addBound(bound, term, left, TYPE_DOUBLE);
    } else if (term.kind() == PLUS) {
        addTerm(term[0], left);
        addTerm(term[1], left);
    } else if (term.kind() == MINUS) {
        addTerm(term[0], left);
        addTerm(term[1], !left);
    } else if (left) {
        plus = term;
    } else {
        minus = term;
    }
}
