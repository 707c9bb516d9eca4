#pragma once
// Diagnostic traces: a sequence of transitions with a cursor, which the trace
// rebuilding replays from the initial state. Traces are counted and independent of
// the store they were read from: they copy the transition pointers, which are
// interned and outlive every trace of a run.

#include "base/Object.h"
#include "runtime/EdgeVector.h"

#include <cstdint>
#include <utility>
#include <vector>

class Edge;

class Trace : public base::Object {
public:
    // Puts the cursor on the first transition.
    virtual void reset() = 0;
    // Moves the cursor on; past the end it stays there.
    virtual void next() = 0;
    virtual int32_t size() const = 0;
    // The transition under the cursor; the empty transition when there is none.
    virtual Edge* const* current() const = 0;
    virtual bool atEnd() const = 0;
};

using TraceRef = base::ObjectRef<Trace>;

class NullTrace : public Trace {
public:
    void reset() override {}
    void next() override {}
    int32_t size() const override { return 0; }
    Edge* const* current() const override { return emptyTransition(); }
    bool atEnd() const override { return true; }
};

// A trace held as its own sequence of transitions.
class MTSTrace : public Trace {
public:
    MTSTrace() = default;
    explicit MTSTrace(std::vector<Edge* const*> transitions) : transitions(std::move(transitions)) {}

    void reset() override { cursor = 0; }
    void next() override
    {
        if (cursor < transitions.size())
            ++cursor;
    }
    int32_t size() const override { return static_cast<int32_t>(transitions.size()); }
    Edge* const* current() const override { return atEnd() ? emptyTransition() : transitions[cursor]; }
    bool atEnd() const override { return cursor >= transitions.size(); }

private:
    std::vector<Edge* const*> transitions;
    std::size_t cursor = 0;
};

// The first trace, then the second (which may be absent).
class ConcatTrace : public Trace {
public:
    ConcatTrace(const TraceRef& first, const TraceRef& second);

    void reset() override;
    void next() override;
    int32_t size() const override;
    Edge* const* current() const override;
    bool atEnd() const override { return active == nullptr; }

private:
    // Moves on from a part whose cursor is past its end, so that the cursor never
    // rests on a finished part (an empty first part included).
    void skipFinished();

    TraceRef first;
    TraceRef second;
    Trace* active; // first, second or null; both are held above
};

// A trace of exactly one transition.
class OneStepTrace : public Trace {
public:
    explicit OneStepTrace(Edge* const* transition) : transition(transition) {}

    void reset() override { done = false; }
    void next() override { done = true; }
    int32_t size() const override { return 1; }
    Edge* const* current() const override { return transition; }
    bool atEnd() const override { return done; }

private:
    Edge* const* transition;
    bool done = false;
};

// A trace through first and then second: a new ConcatTrace when both have
// transitions, else the one that has some (the second when neither has).
TraceRef concatTraces(const TraceRef& first, const TraceRef& second);
