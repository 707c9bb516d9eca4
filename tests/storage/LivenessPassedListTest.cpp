/*
 * Exercises the passed lists that stand in front of a sink: states given to add are remembered in
 * a shared CSS store under the list's own colour, and put forwards to the sink only the zones that
 * the remembered states do not cover. PassedListFixture builds an exact or hull list, attaches a
 * RecordingSink and a store, then calls connect. The tests compare what reaches the sink, what
 * went back to the pool and how many entries the list's colour holds. Bit-state lists are checked
 * separately; they are sized by an exponent instead of being given a store.
 */
#include "storage/LivenessPassedLists.h"

#include "ListTestModel.h"
#include "storage/ConfigurationKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace storage;
using listtest::Box;
using listtest::ListModel;
using listtest::RecordingSink;
using listtest::Seen;
using listtest::seen;

namespace {

// Exact builds the list with createCSSPassedList, Hull with createCHPassedList; the hull rows
// expect states to meet as the convex hull of their zones.
enum class Kind { Exact, Hull };

// A state in the form ListModel::state takes: the location index of P, the value of a, and the
// boxes of x in zone order.
struct Remembered {
    uint32_t location;
    int32_t a;
    std::vector<Box> boxes;
};

// One table row: every state in added is given to add, in order, before the single put of put.
struct PutCase {
    const char* name;
    Kind kind;
    std::vector<Remembered> added;
    Remembered put;
    bool passed;
    std::vector<std::pair<int32_t, int32_t>> passedBoxes; // what reaches the sink
    uint32_t entries;                                       // entries of the list's colour afterwards
};

class PassedListFixture {
public:
    // The sink and the store are attached before connect, the same order every fixture in these
    // tests uses.
    explicit PassedListFixture(Kind kind)
        : list(kind == Kind::Exact ? createCSSPassedList() : createCHPassedList()),
          store(new CSS(&model.system, false))
    {
        list->setSink(&sink);
        // The store is shared, and entries() reads this list's count from store->counters() at the
        // list's colour.
        list->setProperty(VERIFIER_COLOR_STATE_SET, store.get());
        list->connect();
    }

    SymbolicState* make(const Remembered& r) { return model.state(r.location, r.a, r.boxes); }
    void add(const Remembered& r)
    {
        SymbolicState* s = make(r);
        list->add(s);
        // The state is recycled straight after add, yet later puts still see it, so what the list
        // remembers lives in the store and not in this state.
        s->recycle();
    }
    bool put(const Remembered& r)
    {
        // Only the state of the Successor is set; the other two fields stay null in all these
        // tests.
        Successor item{make(r), nullptr, nullptr};
        return list->put(&item);
    }
    // put, counting what went back to the pool during it.
    bool put(const Remembered& r, std::size_t& pooled)
    {
        Successor item{make(r), nullptr, nullptr};
        // freeStates is the system's pool. A held-back state is recycled by put and a passed one
        // by the sink, so either path adds one.
        const std::size_t before = model.system.freeStates.size();
        const bool answer = list->put(&item);
        pooled = model.system.freeStates.size() - before;
        return answer;
    }
    uint32_t entries() const
    {
        const auto colour = static_cast<CSSPassedList&>(*list).getColour();
        // A colour beyond the end of counters() has never stored anything, so it counts as 0
        // entries.
        return colour < store->counters().size() ? store->counters()[colour] : 0;
    }

    ListModel model;
    RecordingSink sink;
    std::unique_ptr<PassedList> list;
    base::ObjectRef<CSS> store;
};

// Worked rows: in the third, [0,2] is remembered and the put brings [0,1] and [3,4], so [0,1] is
// dropped and only [3,4] reaches the sink. In the tenth, a hull list remembers [0,2], and a put of
// [3,5] passes on as their hull [0,5].
const std::vector<PutCase> putCases = {
    {"covered state is held back", Kind::Exact, {{0, 0, {{0, 5}}}}, {0, 0, {{1, 3}}}, false, {}, 1},
    {"covering state is passed on, entry kept", Kind::Exact, {{0, 0, {{1, 3}}}}, {0, 0, {{0, 5}}}, true, {{0, 5}}, 1},
    {"covered zones are dropped first", Kind::Exact, {{0, 0, {{0, 2}}}}, {0, 0, {{0, 1}, {3, 4}}}, true, {{3, 4}}, 1},
    {"other discrete state is not related", Kind::Exact, {{0, 0, {{0, 5}}}}, {0, 1, {{1, 3}}}, true, {{1, 3}}, 1},
    {"other location is not related", Kind::Exact, {{0, 0, {{0, 5}}}}, {1, 0, {{1, 3}}}, true, {{1, 3}}, 1},
    {"nothing remembered", Kind::Exact, {}, {0, 0, {{1, 3}}}, true, {{1, 3}}, 0},
    {"adding a covering state removes covered entries", Kind::Exact,
     {{0, 0, {{1, 2}}}, {0, 0, {{3, 4}}}, {0, 0, {{0, 5}}}}, {0, 0, {{1, 3}}}, false, {}, 1},
    {"adding a covered state stores nothing", Kind::Exact, {{0, 0, {{0, 5}}}, {0, 0, {{1, 2}}}}, {0, 0, {{6, 7}}}, true,
     {{6, 7}}, 1},
    {"hull: covered state is held back", Kind::Hull, {{0, 0, {{0, 5}}}}, {0, 0, {{1, 3}}}, false, {}, 1},
    {"hull: incomparable state passes as the hull of both", Kind::Hull, {{0, 0, {{0, 2}}}}, {0, 0, {{3, 5}}}, true,
     {{0, 5}}, 1},
    {"hull: covering state passes unchanged", Kind::Hull, {{0, 0, {{1, 2}}}}, {0, 0, {{0, 5}}}, true, {{0, 5}}, 1},
    {"hull: added states keep one hull entry", Kind::Hull, {{0, 0, {{0, 1}}}, {0, 0, {{4, 5}}}}, {0, 0, {{2, 3}}}, false,
     {}, 1},
    {"hull: add takes the hull of the state's zones", Kind::Hull, {{0, 0, {{0, 1}, {4, 5}}}}, {0, 0, {{2, 3}}}, false,
     {}, 1},
};

TEST(LivenessPassedListTest, PutHoldsBackWhatRememberedStatesCover)
{
    for (const PutCase& c : putCases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh fixture, so nothing remembered in one row can affect the next.
        PassedListFixture f(c.kind);
        for (const Remembered& r : c.added)
            f.add(r);
        std::size_t pooled = 0;
        EXPECT_EQ(f.put(c.put, pooled), c.passed);
        // A held-back state goes back to the pool (a passed one is given back by the sink).
        EXPECT_EQ(pooled, 1u);
        if (c.passed) {
            ASSERT_EQ(f.sink.received.size(), 1u);
            EXPECT_EQ(f.sink.received[0], seen(c.put.location, c.put.a, c.passedBoxes));
        } else {
            EXPECT_TRUE(f.sink.received.empty());
        }
        // put never stores.
        EXPECT_EQ(f.entries(), c.entries);
    }
}

TEST(LivenessPassedListTest, AddRemovesCoveredEntriesOfItsOwnColourOnly)
{
    PassedListFixture f(Kind::Exact);
    // A second exact list on the same store has its own colour. Its entries sit in the shared
    // store but are invisible to f.list, and the other way round.
    std::unique_ptr<PassedList> other(createCSSPassedList());
    other->setProperty(VERIFIER_COLOR_STATE_SET, f.store.get());
    SymbolicState* s = f.model.state(0, 0, {{1, 2}});
    other->add(s);
    f.list->add(s);
    s->recycle();
    // The same state was added once per list, so the store holds two entries, one for each colour.
    EXPECT_EQ(f.store->size(), 2u);
    f.add({0, 0, {{0, 5}}});
    // The list's own [1,2] went; the other list's entry stays and is not consulted.
    EXPECT_EQ(f.entries(), 1u);
    EXPECT_EQ(f.store->size(), 2u);
    // [1,2] is now covered by f.list's [0,5], which replaced its own [1,2] entry.
    EXPECT_FALSE(f.put({0, 0, {{1, 2}}}));
    // other gets a sink only now, because its put passes [0,3] on: its sole entry, [1,2], does not
    // cover it.
    other->setSink(&f.sink);
    Successor item{f.model.state(0, 0, {{0, 3}}), nullptr, nullptr};
    EXPECT_TRUE(other->put(&item));
}

TEST(LivenessPassedListTest, ClearAndNewStoreForget)
{
    PassedListFixture f(Kind::Exact);
    f.add({0, 0, {{0, 5}}});
    // clear removes the list's entries from the store, so [1,3] passes again.
    f.list->clear();
    EXPECT_EQ(f.store->size(), 0u);
    EXPECT_TRUE(f.put({0, 0, {{1, 3}}}));

    f.add({0, 0, {{0, 5}}});
    // The colour is read before the store is switched, so its counter on the old store can be
    // checked afterwards.
    const uint32_t oldColour = static_cast<CSSPassedList&>(*f.list).getColour();
    base::ObjectRef<CSS> fresh(new CSS(&f.model.system, false));
    f.list->setProperty(VERIFIER_COLOR_STATE_SET, fresh.get());
    // Giving the list a new store empties its entries in the old one, and the new store remembers
    // nothing yet.
    EXPECT_EQ(f.store->counters()[oldColour], 0u);
    EXPECT_TRUE(f.put({0, 0, {{1, 3}}}));
}

struct BitFixture {
    explicit BitFixture(int32_t exponent) : list(new BitStatePassedList)
    {
        list->setSink(&sink);
        // exponent is a constructor local, yet exponent() is checked after the constructor
        // returns, so the list keeps its own copy of the value.
        list->setProperty(VERIFIER_PASSEDSIZE, &exponent);
        list->connect();
    }
    ListModel model;
    RecordingSink sink;
    std::unique_ptr<BitStatePassedList> list;
};

TEST(LivenessPassedListTest, BitStateExponentIsClampedAndTableKeptForTheSameSize)
{
    struct Case {
        int32_t given;
        int32_t expected;
    };
    // From these cases, -3 and 0 are raised to 5, while 5 and 12 stay as given. Only the lower
    // side of the clamp is tested.
    for (const Case c : {Case{-3, 5}, Case{0, 5}, Case{5, 5}, Case{12, 12}}) {
        SCOPED_TRACE(c.given);
        BitFixture f(c.given);
        EXPECT_EQ(f.list->exponent(), c.expected);
        EXPECT_TRUE(f.list->hasTable());
    }
    BitFixture f(10);
    SymbolicState* s = f.model.state(0, 0, {{0, 5}});
    f.list->add(s);
    // The same size keeps the table and its bits, so putting s again finds its bits set and holds
    // it back.
    int32_t same = 10;
    f.list->setProperty(VERIFIER_PASSEDSIZE, &same);
    Successor item{s, nullptr, nullptr};
    EXPECT_FALSE(f.list->put(&item)); // bits kept
    int32_t other = 11;
    // A different size drops the table until the next connect.
    f.list->setProperty(VERIFIER_PASSEDSIZE, &other);
    EXPECT_FALSE(f.list->hasTable());
    // connect builds the new table, whose bits are all clear.
    f.list->connect();
    item.state = f.model.state(0, 0, {{0, 5}});
    EXPECT_TRUE(f.list->put(&item)); // a new table forgets
}

TEST(LivenessPassedListTest, BitStatePutPassesOnlyZonesWhoseBitsAreClear)
{
    BitFixture f(20);
    // add sets the bits of both zones, [0,1] and [6,7], under the discrete state of location 0
    // with a = 0.
    SymbolicState* s = f.model.state(0, 0, {{0, 1}, {6, 7}});
    f.list->add(s);
    s->recycle();
    // [0,1] is already remembered, so only [3,4] reaches the sink.
    Successor item{f.model.state(0, 0, {{3, 4}, {0, 1}}), nullptr, nullptr};
    EXPECT_TRUE(f.list->put(&item));
    ASSERT_EQ(f.sink.received.size(), 1u);
    EXPECT_EQ(f.sink.received[0], seen(0, 0, {{3, 4}}));
    // put sets no bits: the same zone is passed again.
    item.state = f.model.state(0, 0, {{3, 4}});
    EXPECT_TRUE(f.list->put(&item));
    // A state whose every zone is remembered is held back and pooled.
    item.state = f.model.state(0, 0, {{6, 7}, {0, 1}});
    const std::size_t pooled = f.model.system.freeStates.size();
    EXPECT_FALSE(f.list->put(&item));
    EXPECT_EQ(f.model.system.freeStates.size(), pooled + 1);
    EXPECT_EQ(f.sink.received.size(), 2u);
    // Another discrete state has other bits.
    item.state = f.model.state(0, 1, {{0, 1}});
    EXPECT_TRUE(f.list->put(&item));
    // clear resets the bits, so [0,1] passes again.
    f.list->clear();
    item.state = f.model.state(0, 0, {{0, 1}});
    EXPECT_TRUE(f.list->put(&item));
}

} // namespace
