/*
 * Tests pipeline::ObservableFilter. The filter hands each item to its Observer's before hook,
 * passes the item on to its sink only when before accepts, and returns what the after hook makes
 * of the sink's answer. A LoggingObserver and a RecordingSink write into one Log. This lets the
 * tests check the order of hook and sink calls, a veto, the default and null observer, and
 * nesting.
 */
#include "pipeline/ObservableFilter.h"

#include "RecordingStages.h"

#include <gtest/gtest.h>

using namespace pipeline_test;

namespace {

using Observable = pipeline::ObservableFilter<int>;

// Logs both hooks; `before` refuses when told to and `after` may invert the answer.
class LoggingObserver : public Observable::Observer {
public:
    LoggingObserver(Log& log, bool accept, bool invert = false) : log(log), accept(accept), invert(invert) {}

    bool before(int* item) override
    {
        log.push_back("before " + std::to_string(*item));
        return accept;
    }
    bool after(bool result) override
    {
        log.push_back(std::string("after ") + (result ? "true" : "false"));
        // Inverting lets the tests tell after's result apart from the downstream answer.
        return invert ? !result : result;
    }

private:
    Log& log;
    bool accept;
    bool invert;
};

TEST(ObservableFilter, AVetoStopsTheItemBeforeTheSinkAndAfter)
{
    Log log;
    LoggingObserver observer(log, false);
    RecordingSink downstream("sink", log, true);
    Observable filter(&observer);
    filter.setSink(&downstream);
    int item = 4;
    EXPECT_FALSE(filter.put(&item));
    // Neither the sink nor after runs, and put answers false.
    EXPECT_EQ(log, (Log{"before 4"}));
}

TEST(ObservableFilter, AfterSeesTheDownstreamAnswerAndDecidesTheResult)
{
    for (bool downstreamAnswer : {true, false}) {
        Log log;
        LoggingObserver observer(log, true, true);
        RecordingSink downstream("sink", log, downstreamAnswer);
        Observable filter(&observer);
        filter.setSink(&downstream);
        int item = 4;
        // With inversion on, put gives the opposite of the sink's answer, which proves that
        // after's return value is the result.
        EXPECT_EQ(filter.put(&item), !downstreamAnswer);
        EXPECT_EQ(log, (Log{"before 4", "sink:put 4", std::string("after ") + (downstreamAnswer ? "true" : "false")}));
    }
}

TEST(ObservableFilter, DefaultOrNoObserverGivesTheDownstreamAnswer)
{
    Observable::Observer defaults;
    // A default Observer and a null pointer behave alike: no hook appears in the log and put gives
    // the sink's answer.
    for (Observable::Observer* observer : {&defaults, static_cast<Observable::Observer*>(nullptr)}) {
        for (bool downstreamAnswer : {true, false}) {
            Log log;
            RecordingSink downstream("sink", log, downstreamAnswer);
            Observable filter(observer);
            filter.setSink(&downstream);
            int item = 9;
            EXPECT_EQ(filter.put(&item), downstreamAnswer);
            EXPECT_EQ(log, (Log{"sink:put 9"}));
        }
    }
}

TEST(ObservableFilter, NestedFiltersEachFollowTheirOwnObserver)
{
    Log log;
    LoggingObserver outerObserver(log, true);
    LoggingObserver innerObserver(log, false);
    RecordingSink downstream("sink", log, true);
    Observable outer(&outerObserver), inner(&innerObserver);
    outer.setSink(&inner);
    inner.setSink(&downstream);
    int item = 1;
    EXPECT_FALSE(outer.put(&item));
    // The inner veto makes inner.put answer false without reaching the sink. The outer after then
    // sees false. Only one after entry appears because the vetoing inner filter never calls its
    // own after.
    EXPECT_EQ(log, (Log{"before 1", "before 1", "after false"}));
}

} // namespace
