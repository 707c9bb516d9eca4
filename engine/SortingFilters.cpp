#include "engine/SortingFilters.h"

#include "runtime/EdgeVector.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

SortingFilter::Item SortingFilter::keep(const storage::Successor& item)
{
    // The enumeration's transition buffer is valid only during its call.
    Edge* const* transition = item.transition != nullptr ? EdgeVector::intern(item.transition).get() : nullptr;
    return Item{item.state, transition, ExpressionRef(item.blocking)};
}

void SortingFilter::release(Item& item)
{
    storage::Successor successor{item.state, item.transition, item.blocking.get()};
    item.state = nullptr;
    sink->put(&successor);
}

void SortingFilter::recycle(Item& item)
{
    if (item.state != nullptr)
        item.state->recycle();
    item.state = nullptr;
}

namespace {

// Passes items [0, n) on in order. Should a downstream stage throw, the items handed
// over are taken out of the buffer, so that only the ones still owned stay in it.
template <typename Buffer, typename Pass>
void releaseAll(Buffer& buffer, Pass pass)
{
    std::size_t passed = 0;
    try {
        for (; passed < buffer.size(); ++passed)
            pass(buffer[passed]);
    } catch (...) {
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(passed + 1, buffer.size())));
        throw;
    }
    buffer.clear();
}

} // namespace

// ---- Random order

RandomSortingFilter::~RandomSortingFilter()
{
    for (Item& item : buffer)
        recycle(item);
}

bool RandomSortingFilter::put(storage::Successor* item)
{
    try {
        buffer.push_back(keep(*item));
    } catch (...) {
        item->state->recycle();
        throw;
    }
    return true;
}

bool RandomSortingFilter::after(bool)
{
    const std::size_t n = buffer.size();
    if (n >= 2) {
        for (std::size_t i = 1; i < n; ++i) {
            const std::size_t j = static_cast<std::size_t>(std::rand()) % (i + 1);
            if (j != i)
                std::swap(buffer[i], buffer[j]);
        }
    }
    releaseAll(buffer, [this](Item& item) { release(item); });
    return true;
}

// ---- Cost order

CostSortingFilter::~CostSortingFilter()
{
    for (Entry& entry : buffer)
        recycle(entry.item);
}

void CostSortingFilter::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_PRUNING)
        costFunction = storage::stateFunctionOf(value);
}

bool CostSortingFilter::put(storage::Successor* item)
{
    try {
        const int32_t cost = costFunction != nullptr ? costFunction(item->state) : 0;
        const int32_t tieBreak = std::rand();
        buffer.push_back(Entry{cost, tieBreak, keep(*item)});
    } catch (...) {
        item->state->recycle();
        throw;
    }
    return true;
}

bool CostSortingFilter::after(bool result)
{
    std::sort(buffer.begin(), buffer.end(), [](const Entry& a, const Entry& b) {
        return a.cost != b.cost ? a.cost < b.cost : a.tieBreak < b.tieBreak;
    });
    // Highest cost first: a stack behind the stage then explores the cheapest first.
    std::reverse(buffer.begin(), buffer.end());
    releaseAll(buffer, [this](Entry& entry) { release(entry.item); });
    return result;
}
