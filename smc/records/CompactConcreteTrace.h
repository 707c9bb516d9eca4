#pragma once
// The witness run of a statistical query, kept compact: a copy of the state the run
// began in and a run-length list of the steps taken, delays and transitions. Runs are
// long and repetitive, so an equal step repeated only raises a count; the states are
// rebuilt only when the trace is written, through a serializer.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "runtime/ConcreteState.h"

class Edge;

// One run of equal steps in two words: the count (bit 63 set for a delay run, the
// repetitions below it) and the delay's bits or the interned transition.
class RunEntry {
public:
    static constexpr uint64_t delayFlag = uint64_t(1) << 63;
    static constexpr uint64_t maxRepetitions = delayFlag - 1;

    static RunEntry makeDelay(double delay);
    // Interns the transition.
    static RunEntry makeTransition(Edge* const* edges);

    // One more repetition when this is a delay run of the same delay (a NaN is never
    // the same) that has not reached the limit.
    bool extendDelay(double delay);
    // One more repetition when this is a run of the same transition below the limit.
    bool extendTransition(Edge* const* edges);

    uint64_t repetitions() const { return count & maxRepetitions; }
    bool isDelay() const { return (count & delayFlag) != 0; }
    double delay() const;
    Edge* const* transition() const;

    uint64_t countWord() const { return count; }
    // A run with the given count word, as taken from another trace.
    static RunEntry fromWords(uint64_t count, uint64_t value) { return RunEntry(count, value); }

private:
    RunEntry(uint64_t count, uint64_t value) : count(count), value(value) {}

    uint64_t count;
    uint64_t value;
};

// Writes a replayed trace; implementations hold no data.
class ConcreteTraceSerializer {
public:
    virtual ~ConcreteTraceSerializer() = default;
    virtual void writeState(std::ostream& out, ConcreteState& state) = 0;
    virtual void writeDelay(std::ostream& out, double delay) = 0;
    virtual void writeTransition(std::ostream& out, Edge* const* edges) = 0;
};

// Readable text for a console stream.
class ConsoleSerializer : public ConcreteTraceSerializer {
public:
    void writeState(std::ostream& out, ConcreteState& state) override;
    // Leaves the stream at precision 32.
    void writeDelay(std::ostream& out, double delay) override;
    void writeTransition(std::ostream& out, Edge* const* edges) override;
};

// Owned by the caller.
ConcreteTraceSerializer* createConsoleSerializer();

class CompactConcreteTrace {
public:
    // Room for this many runs from the start, so ordinary runs never move the list.
    static constexpr std::size_t reservedRuns = 65536;

    explicit CompactConcreteTrace(const ConcreteState& initial);
    CompactConcreteTrace(const CompactConcreteTrace&) = delete;
    CompactConcreteTrace& operator=(const CompactConcreteTrace&) = delete;

    void addTransition(Edge* const* edges);
    void addDelay(double delay);
    // Transitions recorded, each counted once however many processes take part; at
    // most the largest int32.
    int32_t transitionCount() const;
    int64_t transitionsAdded() const { return added; }

    // Keeps a copy, dropping the one kept before.
    void setCurrentState(const ConcreteState& state);
    // Forgets the steps and the current state but keeps the list's room, so that the
    // trace of a dropped run serves the next run from the same initial state.
    void clearSteps() {
        entries.clear();
        added = 0;
        current.reset();
    }
    ConcreteState* currentState() const { return current.get(); }

    const ConcreteState& initialState() const { return initial; }
    const std::vector<RunEntry>& runs() const { return entries; }
    // For a run handed over whole; tests use it to reach the count limits.
    void appendRun(const RunEntry& entry) { entries.push_back(entry); }

    // Replays the run from a copy of the initial state; the trace is not changed.
    void write(std::ostream& out, ConcreteTraceSerializer& serializer) const;

    // Lets the state's clocks run for d under the rates of its current locations, as
    // the replay does: values within 1e-10 of a whole number become that number.
    static void advance(ConcreteState& state, double d, std::vector<double>& rates);
    // The rate of every clock under the state's current locations, dynamic slots
    // too; 1 where no location sets one.
    static void clockRates(ConcreteState& state, std::vector<double>& rates);

private:
    ConcreteState initial;
    int64_t added = 0;
    std::unique_ptr<ConcreteState> current;
    std::vector<RunEntry> entries;
};
