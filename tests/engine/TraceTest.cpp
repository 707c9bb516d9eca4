/*
 * Checks the trace classes through their shared cursor interface of size, reset, atEnd, current
 * and next. The helper steps builds and resets an MTSTrace over a list of transition arrays, and
 * walk resets any trace and collects what current returns until atEnd. The tests cover the empty
 * trace, a step trace, a one-step trace and the concatenation of two parts, including empty or
 * missing ones. They also cover concatTraces, which hands back one of its inputs unchanged unless
 * both have transitions.
 */
#include "engine/Trace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Distinct transitions: only their identity matters to a trace.
Edge* const t1[] = {nullptr};
Edge* const t2[] = {nullptr};
Edge* const t3[] = {nullptr};

// Resets the new trace before returning it, so a test can read current() at once, as the
// concatenation test does before any walk.
TraceRef steps(std::vector<Edge* const*> transitions)
{
    TraceRef trace(new MTSTrace(std::move(transitions)));
    trace->reset();
    return trace;
}

// The transitions of a walk from reset to the end.
std::vector<Edge* const*> walk(Trace& trace)
{
    std::vector<Edge* const*> seen;
    for (trace.reset(); !trace.atEnd(); trace.next())
        seen.push_back(trace.current());
    return seen;
}

TEST(Trace, NullTraceIsEmptyAndAtItsEndAtOnce)
{
    NullTrace trace;
    EXPECT_EQ(trace.size(), 0);
    EXPECT_TRUE(trace.atEnd());
    trace.next();
    EXPECT_TRUE(trace.atEnd());
    // Past its end a trace still gives an array whose first slot is null, so current() can be read
    // without first checking atEnd.
    EXPECT_EQ(trace.current()[0], nullptr);
}

TEST(Trace, StepTraceWalksItsTransitionsInOrderAndStaysAtItsEnd)
{
    TraceRef trace = steps({t1, t2, t3});
    EXPECT_EQ(trace->size(), 3);
    EXPECT_EQ(walk(*trace), (std::vector<Edge* const*>{t1, t2, t3}));
    // One next call too many leaves the trace at its end, with the same null first slot.
    trace->next();
    EXPECT_TRUE(trace->atEnd());
    EXPECT_EQ(trace->current()[0], nullptr);
}

TEST(Trace, OneStepTraceHoldsOneTransition)
{
    OneStepTrace trace(t2);
    EXPECT_EQ(trace.size(), 1);
    EXPECT_FALSE(trace.atEnd());
    EXPECT_EQ(walk(trace), (std::vector<Edge* const*>{t2}));
}

TEST(Trace, ConcatTraceWalksAcrossItsTwoParts)
{
    ConcatTrace trace(steps({t1, t2}), steps({t3}));
    EXPECT_EQ(trace.size(), 3);
    EXPECT_EQ(trace.current(), t1);
    EXPECT_EQ(walk(trace), (std::vector<Edge* const*>{t1, t2, t3}));
    // A second walk after reset starts the first part again.
    EXPECT_EQ(walk(trace), (std::vector<Edge* const*>{t1, t2, t3}));
    trace.next();
    EXPECT_TRUE(trace.atEnd());
}

TEST(Trace, ConcatTraceSkipsAnEmptyOrMissingPart)
{
    // An empty first part is skipped, and a default TraceRef serves as a missing second part.
    EXPECT_EQ(walk(*TraceRef(new ConcatTrace(steps({}), steps({t2})))), (std::vector<Edge* const*>{t2}));
    EXPECT_EQ(walk(*TraceRef(new ConcatTrace(steps({t1}), TraceRef()))), (std::vector<Edge* const*>{t1}));
    ConcatTrace none(steps({}), steps({}));
    EXPECT_TRUE(none.atEnd());
    EXPECT_EQ(none.current()[0], nullptr);
}

TEST(Trace, ConcatenationKeepsWhicheverPartHasTransitions)
{
    const TraceRef empty1 = steps({});
    const TraceRef empty2(new NullTrace);
    const TraceRef some1 = steps({t1});
    const TraceRef some2 = steps({t2, t3});
    struct Case {
        TraceRef first, second;
        Trace* expected; // null: a new concatenation
    };
    // Identity is checked by pointer. With both parts empty the second one is returned, and with
    // exactly one part non-empty that very part is returned.
    const Case cases[] = {
        {empty1, empty2, empty2.get()},
        {empty1, some2, some2.get()},
        {some1, empty2, some1.get()},
        {some1, some2, nullptr},
    };
    for (const Case& c : cases) {
        const TraceRef joined = concatTraces(c.first, c.second);
        if (c.expected != nullptr) {
            EXPECT_EQ(joined.get(), c.expected);
        } else {
            ASSERT_NE(dynamic_cast<ConcatTrace*>(joined.get()), nullptr);
            EXPECT_EQ(walk(*joined), (std::vector<Edge* const*>{t1, t2, t3}));
        }
    }
}

} // namespace
