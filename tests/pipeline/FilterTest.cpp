/*
 * Tests the stages that build chains: an AbstractFilter whose sink is set twice, a Buffer whose
 * sink and source sides share one Connectable, and the FunctionToSinkAdapter helpers that turn a
 * member function or a callable into a Sink. Each test builds a small chain and pushes int items
 * through put. It then checks the answers, the items seen and, where stages record, the shared
 * Log.
 */
#include "pipeline/Buffer.h"
#include "pipeline/ConnectableCollection.h"
#include "pipeline/Filter.h"
#include "pipeline/FunctionToSinkAdapter.h"

#include "RecordingStages.h"

#include <deque>
#include <gtest/gtest.h>
#include <memory>

using namespace pipeline_test;

namespace {

TEST(AbstractFilter, ASecondSinkReplacesTheFirst)
{
    Log log;
    RecordingSink first("A", log), second("B", log);
    RecordingFilter filter("filter", log);
    // The first sink is set through the Generator base and the second on the filter itself. The
    // log shows that the second call replaces the first, since only B receives the item.
    pipeline::Generator<int>& generator = filter;
    generator.setSink(&first);
    filter.setSink(&second);
    int item = 6;
    EXPECT_TRUE(filter.put(&item));
    EXPECT_EQ(log, (Log{"filter:put 6", "B:put 6"}));
}

// First in, first out; records configuration calls to show that both sides share one root.
class Fifo : public pipeline::Buffer<int, int>, public Recorder {
public:
    // Recorder derives virtually from Connectable. The single connect entry shows that the
    // collection reaches this Fifo's one Connectable once, not once per side.
    explicit Fifo(Log& log) : Recorder("fifo", log) {}

    bool put(int* item) override
    {
        items.push_back(*item);
        return true;
    }
    bool get(int* place) override
    {
        if (items.empty())
            return false;
        *place = items.front();
        items.pop_front();
        return true;
    }
    int64_t size() const override { return static_cast<int64_t>(items.size()); }

private:
    std::deque<int> items;
};

TEST(Buffer, OneStageReceivesEachBroadcastOnceThroughEitherSide)
{
    Log log;
    {
        pipeline::ConnectableCollection stages;
        auto* fifo = stages.add(new Fifo(log));
        stages.connect();
        pipeline::Sink<int>& sinkSide = *fifo;
        pipeline::Source<int>& sourceSide = *fifo;
        // Disconnecting through either base reaches the same override, which the two disconnect
        // entries in the log show.
        sinkSide.disconnect();
        sourceSide.disconnect();

        int in[] = {1, 2};
        fifo->put(&in[0]);
        fifo->put(&in[1]);
        EXPECT_EQ(fifo->size(), 2);
        int out = 0;
        ASSERT_TRUE(fifo->get(&out));
        EXPECT_EQ(out, 1);
        EXPECT_EQ(fifo->size(), 1);
    }
    EXPECT_EQ(log, (Log{"fifo:connect", "fifo:disconnect", "fifo:disconnect", "fifo:deleted"}));
}

// A stage that ends an inner chain in one of its own operations.
class Collector {
public:
    bool take(int* item)
    {
        seen.push_back(*item);
        // Negative items answer false, and the adapting sink returns that answer from put.
        return *item >= 0;
    }
    std::vector<int> seen;
};

TEST(FunctionToSinkAdapter, AMemberSinkCallsTheMemberAndAnswersItsResult)
{
    Collector collector;
    std::unique_ptr<pipeline::Sink<int>> sink(pipeline::makeMemberSink(&collector, &Collector::take));
    int items[] = {3, -1};
    EXPECT_TRUE(sink->put(&items[0]));
    EXPECT_FALSE(sink->put(&items[1]));
    EXPECT_EQ(collector.seen, (std::vector<int>{3, -1}));
}

TEST(FunctionToSinkAdapter, ACallableIsHeldByValueAndIgnoresConfiguration)
{
    std::vector<int> seen;
    pipeline::ConnectableCollection stages;
    // seen is captured by reference, so it must outlive the adapter. That holds because the
    // collection is declared after it and deletes the adapter first.
    auto* sink = stages.add(pipeline::makeSinkAdapter<int>([&seen](int* item) {
        seen.push_back(*item);
        return true;
    }));
    int value = 1;
    // The adapter takes the key and connect without failing, and put still works afterwards.
    stages.setProperty(knownKey, &value);
    stages.connect();
    int item = 12;
    EXPECT_TRUE(sink->put(&item));
    EXPECT_EQ(seen, (std::vector<int>{12}));
}

} // namespace
