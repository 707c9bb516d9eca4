/*
 * Tests the stage that ticks a verifier job once per item before handing the item to its sink. The
 * sink and the test job append to one shared event list, so the recorded order shows whether each
 * tick comes before its forward. The filter takes the job only through setProperty. The explicit
 * instantiations compile the template for the two element types the searches use.
 */
#include "engine/JobProgressFilter.h"

#include "TestJob.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"
#include "storage/Successor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The instances the searches use.
template class JobProgressFilter<SymbolicState>;
template class JobProgressFilter<storage::Successor>;

namespace {

using enginetest::TestJob;

struct Item {
    int number;
};

// Accepts every other item and records the order of events.
class AlternatingSink : public pipeline::Sink<Item> {
public:
    explicit AlternatingSink(std::vector<std::string>& events) : events(events) {}
    bool put(Item* item) override
    {
        events.push_back("item " + std::to_string(item->number));
        // Only even numbers are accepted, so items 0, 1 and 2 give true, false, true.
        return item->number % 2 == 0;
    }
    std::vector<std::string>& events;
};

TEST(JobProgressFilter, TicksTheJobBeforeEachItemGoesOnAndCountsRefusedItems)
{
    std::vector<std::string> events;
    base::ObjectRef<TestJob> job(new TestJob);
    job->events = &events;
    AlternatingSink sink(events);
    JobProgressFilter<Item> filter;
    filter.setSink(&sink);
    filter.setProperty(storage::VERIFIER_JOB, job.get());
    std::vector<bool> answers;
    for (int n = 0; n < 3; ++n) {
        Item item{n};
        answers.push_back(filter.put(&item));
    }
    // The filter returns the sink's answer unchanged, and a refused item still costs a tick.
    EXPECT_EQ(answers, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(job->ticks, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"progress", "item 0", "progress", "item 1", "progress", "item 2"}));
}

TEST(JobProgressFilter, TakesTheJobOnlyFromItsOwnKey)
{
    std::vector<std::string> events;
    base::ObjectRef<TestJob> job(new TestJob);
    AlternatingSink sink(events);
    JobProgressFilter<Item> filter;
    filter.setSink(&sink);
    // A copy of the key text, so the filter receives a different pointer with the same characters;
    // zero ticks afterwards shows the job is not taken through it.
    std::string sameText = storage::VERIFIER_JOB;
    filter.setProperty(sameText.c_str(), job.get());
    // The job passed under the statistics key must be ignored as well.
    filter.setProperty(storage::VERIFIER_STATISTICS, job.get());
    Item item{0};
    // With no job taken, put still forwards the item and returns the sink's answer.
    EXPECT_TRUE(filter.put(&item));
    EXPECT_EQ(job->ticks, 0);
    EXPECT_EQ(events.size(), 1u);
}

} // namespace
