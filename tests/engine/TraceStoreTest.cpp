/*
 * Tests MemoryTraceStore, which numbers entries as they are put under a parent index and rebuilds
 * the transitions from a root to an entry. It also tests TraceStoreFilter, which records each
 * successor it passes downstream in the store set under its property key. Tree builds a fixed
 * forest of entries for the store tests. FilterFixture wires the filter to a recording sink and to
 * a store seeded with one root entry.
 */
#include "engine/TraceStore.h"
#include "engine/TraceStoreFilter.h"

#include "EngineTestModel.h"
#include "base/Exceptions.h"
#include "storage/ConfigurationKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each array holds only the terminator, so the four are told apart by address alone.
Edge* const t1[] = {nullptr};
Edge* const t2[] = {nullptr};
Edge* const t3[] = {nullptr};
Edge* const t4[] = {nullptr};

// Resets first, so the same trace can be walked more than once.
std::vector<Edge* const*> walk(Trace& trace)
{
    std::vector<Edge* const*> seen;
    for (trace.reset(); !trace.atEnd(); trace.next())
        seen.push_back(trace.current());
    return seen;
}

// root(0) -t1-> 1 -t2-> 2 -t3-> 3, and 1 -t4-> 4; a second root 5.
struct Tree {
    // put(transition, parent) answers the next index; a parent of -1 with no transition starts a
    // root.
    Tree()
    {
        store->put(nullptr, -1);
        store->put(t1, 0);
        store->put(t2, 1);
        store->put(t3, 2);
        store->put(t4, 1);
        store->put(nullptr, -1);
    }
    base::ObjectRef<MemoryTraceStore> store{new MemoryTraceStore};
};

TEST(MemoryTraceStore, NumbersEntriesInOrderOfAppending)
{
    MemoryTraceStore store;
    EXPECT_EQ(store.put(nullptr, -1), 0);
    EXPECT_EQ(store.put(t1, 0), 1);
    EXPECT_EQ(store.put(nullptr, -1), 2);
    // popLast removes entry 2, so the next put takes index 2 again.
    store.popLast();
    EXPECT_EQ(store.put(t2, 1), 2);
}

TEST(MemoryTraceStore, TraceRunsFromTheRootToTheEntry)
{
    Tree tree;
    const std::vector<std::pair<int32_t, std::vector<Edge* const*>>> cases = {
        {0, {}}, {1, {t1}}, {3, {t1, t2, t3}}, {4, {t1, t4}}, {5, {}},
    };
    for (const auto& [index, expected] : cases) {
        TraceRef trace = tree.store->getTrace(index);
        // Even the empty traces of roots 0 and 5 are MTSTraces; only index -1 gives a NullTrace.
        ASSERT_NE(dynamic_cast<MTSTrace*>(trace.get()), nullptr) << index;
        EXPECT_EQ(trace->size(), static_cast<int32_t>(expected.size())) << index;
        EXPECT_EQ(walk(*trace), expected) << index;
    }
}

TEST(MemoryTraceStore, TraceOfNoEntryIsEmptyAndAtItsEnd)
{
    Tree tree;
    TraceRef trace = tree.store->getTrace(-1);
    EXPECT_NE(dynamic_cast<NullTrace*>(trace.get()), nullptr);
    EXPECT_EQ(trace->size(), 0);
    EXPECT_TRUE(trace->atEnd());
}

TEST(MemoryTraceStore, TracesOutliveTheirStore)
{
    TraceRef trace;
    {
        Tree tree;
        // The store goes away with tree at the end of this block; the trace still walks t1, t2,
        // t3.
        trace = tree.store->getTrace(3);
    }
    EXPECT_EQ(walk(*trace), (std::vector<Edge* const*>{t1, t2, t3}));
}

TEST(MemoryTraceStore, PartialTraceRunsFromAnAncestor)
{
    Tree tree;
    struct Case {
        int32_t from, to;
        std::vector<Edge* const*> expected;
        bool null;
    };
    const Case cases[] = {
        {1, 3, {t2, t3}, false}, {0, 3, {t1, t2, t3}, false}, {2, 3, {t3}, false}, {1, 4, {t4}, false},
        {3, 3, {}, true},        {1, -1, {}, true},           {1, 6, {}, true},    {6, 1, {}, true},
    };
    // A range with equal ends, or with an end beyond the last entry or of -1, gives an empty
    // NullTrace rather than a Bug.
    for (const Case& c : cases) {
        TraceRef trace = tree.store->createTrace(c.from, c.to);
        EXPECT_EQ(dynamic_cast<NullTrace*>(trace.get()) != nullptr, c.null) << c.from << "->" << c.to;
        EXPECT_EQ(walk(*trace), c.expected) << c.from << "->" << c.to;
    }
}

TEST(MemoryTraceStore, PartialTraceFromAStateThatIsNoAncestorIsABug)
{
    Tree tree;
    // From a sibling branch, a descendant, another root or -1, and to -2: each throws a Bug with
    // this message.
    const std::pair<int32_t, int32_t> cases[] = {{2, 4}, {3, 1}, {5, 3}, {-1, 3}, {1, -2}};
    for (const auto& [from, to] : cases) {
        try {
            tree.store->createTrace(from, to);
            ADD_FAILURE() << from << "->" << to;
        } catch (const Bug& bug) {
            EXPECT_STREQ(bug.what(), "Invalid arguments in call to MemoryTraceStore::createTrace");
        }
    }
}

TEST(MemoryTraceStore, RefusesLinksThatDoNotPointBack)
{
    Tree tree;
    EXPECT_THROW(tree.store->put(t1, 6), Bug);
    EXPECT_THROW(tree.store->put(t1, -2), Bug);
    EXPECT_THROW(tree.store->getTrace(6), Bug);
    // The refused calls add no entry.
    EXPECT_EQ(tree.store->size(), 6);
}

// Accepts or refuses every successor; records the trace numbers it saw.
class AnsweringSink : public pipeline::Sink<storage::Successor> {
public:
    // Records the index the filter has already given the state, then answers accept.
    bool put(storage::Successor* item) override
    {
        seen.push_back(item->state->storeIndex);
        return accept;
    }
    bool accept = true;
    std::vector<int32_t> seen;
};

struct FilterFixture {
    // Entry 0 is the root that successors of state 0 hang under; the destructor recycles every
    // state taken from the model.
    FilterFixture()
    {
        filter.setSink(&sink);
        filter.setProperty(storage::VERIFIER_TRACESTORE, store.get());
        store->put(nullptr, -1);
    }
    ~FilterFixture()
    {
        for (SymbolicState* s : states)
            s->recycle();
    }
    // A successor of the state with trace number parent.
    storage::Successor successor(int32_t parent, Edge* const* transition)
    {
        // storeIndex starts as the parent's index; the filter replaces it with the new entry's.
        SymbolicState* s = model.state();
        s->storeIndex = parent;
        states.push_back(s);
        return storage::Successor{s, transition, nullptr};
    }

    enginetest::EngineModel model;
    base::ObjectRef<MemoryTraceStore> store{new MemoryTraceStore};
    AnsweringSink sink;
    TraceStoreFilter filter;
    std::vector<SymbolicState*> states;
};

TEST(TraceStoreFilter, RecordsAcceptedSuccessorsUnderTheirParents)
{
    FilterFixture f;
    storage::Successor first = f.successor(0, t1);
    EXPECT_TRUE(f.filter.put(&first));
    // first's storeIndex is now its own entry, 1, so second hangs under it.
    storage::Successor second = f.successor(first.state->storeIndex, t2);
    EXPECT_TRUE(f.filter.put(&second));
    EXPECT_EQ(f.sink.seen, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(walk(*f.store->getTrace(second.state->storeIndex)), (std::vector<Edge* const*>{t1, t2}));
}

TEST(TraceStoreFilter, RemovesTheEntryOfASuccessorRefusedDownstream)
{
    FilterFixture f;
    storage::Successor kept = f.successor(0, t1);
    f.filter.put(&kept);
    f.sink.accept = false;
    storage::Successor refused = f.successor(1, t2);
    EXPECT_FALSE(f.filter.put(&refused));
    // The entry put for the refused successor is popped again, leaving root and kept.
    EXPECT_EQ(f.store->size(), 2);
    // The next entry takes the refused one's place.
    f.sink.accept = true;
    storage::Successor next = f.successor(0, t3);
    EXPECT_TRUE(f.filter.put(&next));
    EXPECT_EQ(next.state->storeIndex, 2);
    EXPECT_EQ(walk(*f.store->getTrace(2)), (std::vector<Edge* const*>{t3}));
}

TEST(TraceStoreFilter, TakesTheStoreOnlyFromItsOwnKey)
{
    FilterFixture f;
    // The same text at another address is another key.
    std::string sameText = storage::VERIFIER_TRACESTORE;
    MemoryTraceStore* other = new MemoryTraceStore;
    base::ObjectRef<MemoryTraceStore> holder(other);
    // Keys match by address, not by text, so this store is ignored.
    f.filter.setProperty(sameText.c_str(), other);
    storage::Successor item = f.successor(0, t1);
    f.filter.put(&item);
    EXPECT_EQ(f.store->size(), 2);
    EXPECT_EQ(other->size(), 0);
    // The store is held by count: the filter keeps it alive.
    f.filter.setProperty(storage::VERIFIER_TRACESTORE, other);
    // One count held here, one by the filter.
    EXPECT_EQ(other->refCount(), 2);
    f.filter.setProperty(storage::VERIFIER_TRACESTORE, nullptr);
    EXPECT_EQ(other->refCount(), 1);
}

TEST(TraceStoreFilter, PassesSuccessorsUnrecordedWithoutAStore)
{
    FilterFixture f;
    f.filter.setProperty(storage::VERIFIER_TRACESTORE, nullptr);
    storage::Successor item = f.successor(0, t1);
    EXPECT_TRUE(f.filter.put(&item));
    // Without a store, storeIndex keeps the parent's 0 and no entry is added.
    EXPECT_EQ(item.state->storeIndex, 0);
    EXPECT_EQ(f.store->size(), 1);
}

} // namespace
