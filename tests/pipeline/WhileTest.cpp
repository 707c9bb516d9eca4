/*
 * Tests pipeline::While, which keeps the sinks set on it in order and hands each item to them one
 * after another until one answers false. A parameterised suite runs it with zero to three
 * RecordingSinks, each with a fixed answer. Two further tests show that clearSinks forgets earlier
 * sinks and that setSink through the Generator base appends as well.
 */
#include "pipeline/While.h"

#include "RecordingStages.h"

#include <gtest/gtest.h>
#include <memory>

using namespace pipeline_test;

namespace {

struct WhileCase {
    const char* name;
    std::vector<bool> answers; // one sink per answer, set in this order
    bool result;
    Log log;
};

class WhileFanOut : public testing::TestWithParam<WhileCase> {};

TEST_P(WhileFanOut, PassesTheItemInOrderUntilASinkRefusesIt)
{
    const WhileCase& c = GetParam();
    Log log;
    std::vector<std::unique_ptr<RecordingSink>> sinks;
    pipeline::While<int> fanOut;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
        // Sinks are named A, B and C by position so that each case's expected log can be written
        // by hand.
        sinks.push_back(std::make_unique<RecordingSink>(std::string(1, char('A' + i)), log, c.answers[i]));
        fanOut.setSink(sinks.back().get());
    }
    int item = 5;
    EXPECT_EQ(fanOut.put(&item), c.result);
    EXPECT_EQ(log, c.log);
}

// NoSinks shows that an empty While answers true. The refusing cases show that no sink after the
// refusing one is reached.
INSTANTIATE_TEST_SUITE_P(
    Answers, WhileFanOut,
    testing::Values(WhileCase{"NoSinks", {}, true, {}},
                    WhileCase{"AllAccept", {true, true, true}, true, {"A:put 5", "B:put 5", "C:put 5"}},
                    WhileCase{"SecondRefuses", {true, false, true}, false, {"A:put 5", "B:put 5"}},
                    WhileCase{"FirstRefuses", {false, true}, false, {"A:put 5"}},
                    WhileCase{"LastRefuses", {true, false}, false, {"A:put 5", "B:put 5"}}),
    [](const testing::TestParamInfo<WhileCase>& info) { return std::string(info.param.name); });

TEST(While, ClearedSinksAreNotReachedAgain)
{
    Log log;
    RecordingSink first("A", log), second("B", log);
    pipeline::While<int> fanOut;
    fanOut.setSink(&first);
    fanOut.clearSinks();
    fanOut.setSink(&second);
    int item = 1;
    EXPECT_TRUE(fanOut.put(&item));
    EXPECT_EQ(log, (Log{"B:put 1"}));
}

TEST(While, SetThroughTheGeneratorPartAppendsToo)
{
    Log log;
    RecordingSink first("A", log), second("B", log);
    pipeline::While<int> fanOut;
    pipeline::Generator<int>& generator = fanOut;
    generator.setSink(&first);
    generator.setSink(&second);
    int item = 2;
    EXPECT_TRUE(fanOut.put(&item));
    EXPECT_EQ(log, (Log{"A:put 2", "B:put 2"}));
}

} // namespace
