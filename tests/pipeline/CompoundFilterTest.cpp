/*
 * Checks that a CompoundFilter passes setProperty, connect and disconnect to the stages in its
 * filters collection and deletes those stages when it is destroyed, while leaving its downstream
 * sink out of both. TwoStageFilter wires its two recording stages in series ahead of the
 * compound's sink and forwards each put to the first stage. The shared Log records each call, so
 * the tests check both which stages were reached and in what order.
 */
#include "pipeline/CompoundFilter.h"

#include "RecordingStages.h"

#include <gtest/gtest.h>

using namespace pipeline_test;

namespace {

// Two inner stages wired in front of the compound filter's own sink.
class TwoStageFilter : public pipeline::CompoundFilter<int, int> {
public:
    explicit TwoStageFilter(Log& log)
    {
        first = filters.add(new RecordingFilter("first", log));
        second = filters.add(new RecordingFilter("second", log));
    }

    void connect() override
    {
        // The inner stages are wired before the base connect runs; the log shows that call
        // reaching the stages, second before first.
        first->setSink(second);
        second->setSink(sink);
        CompoundFilter::connect();
    }

    // Items enter through the first stage, and put returns whatever that stage returns.
    bool put(int* item) override { return first->put(item); }

private:
    RecordingFilter* first;
    RecordingFilter* second;
};

TEST(CompoundFilter, BroadcastsReachTheInnerStagesButNotTheDownstreamSink)
{
    Log log;
    RecordingSink downstream("downstream", log, false);
    TwoStageFilter compound(log);
    compound.setSink(&downstream);
    int value = 3;
    compound.setProperty(knownKey, &value);
    compound.connect();
    int item = 8;
    // The downstream sink was made to return false, and that result travels back through both
    // stages to the caller.
    EXPECT_FALSE(compound.put(&item));
    compound.disconnect();
    // Property, connect and disconnect reach the inner stages in reverse order of adding, while
    // the downstream sink logs only the put.
    EXPECT_EQ(log, (Log{"second:key 3", "first:key 3", "second:connect", "first:connect", "first:put 8",
                        "second:put 8", "downstream:put 8", "second:disconnect", "first:disconnect"}));
}

TEST(CompoundFilter, DestructionDeletesTheInnerStagesButNotTheDownstreamSink)
{
    Log log;
    pipeline::ConnectableCollection chain;
    auto* downstream = chain.add(new RecordingSink("downstream", log));
    {
        // Held outside any collection, so the test decides when it goes.
        TwoStageFilter compound(log);
        compound.setSink(downstream);
        compound.connect();
        // Clearing here leaves only the deletions made when compound leaves the block.
        log.clear();
    }
    // The inner stages are deleted last-added first, and the downstream sink is not deleted.
    EXPECT_EQ(log, (Log{"second:deleted", "first:deleted"}));

    // The downstream sink is still whole and still owned by its collection.
    log.clear();
    int item = 2;
    EXPECT_TRUE(downstream->put(&item));
    chain.clear();
    EXPECT_EQ(log, (Log{"downstream:put 2", "downstream:deleted"}));
}

TEST(CompoundFilter, NestedCompoundIsDeletedWithItsOwner)
{
    Log log;
    class Outer : public pipeline::CompoundFilter<int, int> {
    public:
        explicit Outer(Log& log)
        {
            filters.add(new RecordingFilter("outer", log));
            filters.add(new TwoStageFilter(log));
        }
        bool put(int*) override { return true; }
    };
    // The nested compound was added last, so it is deleted first, taking its own two stages with
    // it before the outer stage goes.
    delete new Outer(log);
    EXPECT_EQ(log, (Log{"second:deleted", "first:deleted", "outer:deleted"}));
}

} // namespace
