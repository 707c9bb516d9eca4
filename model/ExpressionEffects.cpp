// What an expression may write and read. The type checker fills the write and read sets
// of every function with these, and a call counts with what its function's sets hold.

#include "model/Declarations.h"
#include "model/Expression.h"

#include <algorithm>

namespace Mavo {

namespace {

// subCount(), bounded by what the node actually holds.
uint32_t heldSubCount(const expression_t& expr)
{
    return std::min<uint32_t>(expr.subCount(), static_cast<uint32_t>(expr.nodePtr()->subs.size()));
}

// The symbol a call names as its function, when it names a declared function.
identifier_t calledFunctionSymbol(const expression_t& call)
{
    if (heldSubCount(call) == 0) {
        return {};
    }
    const identifier_t callee = call[0].designatedSymbol();
    if (callee.isNull() || callee.userDataConst() == nullptr || !callee.type().isKind(TYPE_FUNCTION)) {
        return {};
    }
    return callee;
}

bool meets(const symbol_set_t& gathered, const symbol_set_t& symbols)
{
    return std::any_of(gathered.begin(), gathered.end(),
                       [&symbols](const identifier_t& symbol) { return symbols.count(symbol) != 0; });
}

} // namespace

void expression_t::gatherWrites(symbol_set_t& symbols) const
{
    if (!node) {
        return;
    }
    const uint32_t count = heldSubCount(*this);
    for (uint32_t i = 0; i < count; ++i) {
        node->subs[i].gatherWrites(symbols);
    }
    const int32_t k = node->kind;
    if (isAssignmentKind(k) || (k >= POST_INCREMENT && k <= PRE_DECREMENT)) {
        if (count > 0) {
            node->subs[0].collectDesignatedSymbols(symbols);
        }
    } else if (k == FUNCALL) {
        const identifier_t callee = calledFunctionSymbol(*this);
        if (callee.isNull()) {
            return;
        }
        const auto* function = static_cast<const function_rec_t*>(callee.userDataConst());
        symbols.insert(function->writeSet.begin(), function->writeSet.end());
        // An argument passed to a reference parameter that is not constant may be written.
        const type_t signature = callee.type();
        for (uint32_t j = 1; j < signature.childCount() && j < count; ++j) {
            const type_t parameter = signature.childType(j);
            if (parameter != type_t() && parameter.isKind(TYPE_REF) && !parameter.isConstant()) {
                node->subs[j].collectDesignatedSymbols(symbols);
            }
        }
    }
}

bool expression_t::writesAnything() const
{
    symbol_set_t written;
    gatherWrites(written);
    return !written.empty();
}

bool expression_t::writesAnyOf(const symbol_set_t& symbols) const
{
    symbol_set_t written;
    gatherWrites(written);
    return meets(written, symbols);
}

void expression_t::gatherReads(symbol_set_t& symbols, bool markRandom) const
{
    if (!node) {
        return;
    }
    const uint32_t count = heldSubCount(*this);
    for (uint32_t i = 0; i < count; ++i) {
        // The mark of random draws belongs to the node asked about only.
        node->subs[i].gatherReads(symbols, false);
    }
    const int32_t k = node->kind;
    if (k == IDENTIFIER) {
        symbols.insert(node->symbol);
    } else if (k == FUNCALL) {
        const identifier_t callee = calledFunctionSymbol(*this);
        if (!callee.isNull()) {
            const auto* function = static_cast<const function_rec_t*>(callee.userDataConst());
            symbols.insert(function->readSet.begin(), function->readSet.end());
        }
    } else if (markRandom && k >= FIRST_RANDOM_BUILTIN && k <= LAST_BUILTIN) {
        // The empty symbol stands for a draw from the random-number source.
        symbols.insert(identifier_t());
    }
}

bool expression_t::readsAnyOf(const symbol_set_t& symbols) const
{
    symbol_set_t read;
    gatherReads(read, false);
    return meets(read, symbols);
}

} // namespace Mavo
