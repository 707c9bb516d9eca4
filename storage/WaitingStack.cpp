/*
 * Holds the waiting successors of the liveness search as a last-in-first-out stack. `put` pushes
 * at the back and `get` pops from the back. The item count is both `size` and statistic 2, which
 * `setProperty` registers once a collector is attached.
 */
#include "storage/WaitingStack.h"

#include "runtime/EdgeVector.h"
#include "runtime/Expression.h"
#include "storage/ConfigurationKeys.h"

namespace storage {

WaitingStack::~WaitingStack()
{
    clear();
    setCollector(nullptr);
}

void WaitingStack::setProperty(const char* key, void* value)
{
    if (key == VERIFIER_STATISTICS) {
        setCollector(static_cast<StatisticsCollector*>(value));
        registerStatistic(2, "Waiting stack", "Load", "states");
    }
}

bool WaitingStack::put(Successor* item)
{
    if (item == nullptr || item->transition == nullptr || item->transition[0] == nullptr)
        return true;
    items.push_back(Item{item->state, EdgeVector::intern(item->transition).get(), item->blocking});
    return true;
}

bool WaitingStack::get(Successor* out)
{
    if (items.empty())
        return false;
    Item& top = items.back();
    // Moving the popped condition into `handedOut` releases the one handed out by the previous
    // `get`. The caller's raw `blocking` pointer therefore stays valid only until the next `get`
    // or `clear`.
    handedOut = std::move(top.blocking);
    out->state = top.state;
    out->transition = top.transition;
    out->blocking = handedOut.get();
    items.pop_back();
    return true;
}

int32_t WaitingStack::getStatistic(int32_t id)
{
    // Any other id goes through `unknownStatistic`; when that returns, the load is still what is
    // reported.
    if (id != 2)
        unknownStatistic();
    return static_cast<int32_t>(items.size());
}

void WaitingStack::clear()
{
    items.clear();
    handedOut = nullptr;
}

} // namespace storage
