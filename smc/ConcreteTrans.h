#pragma once
// The second stage of a step of a random run: the process named by the delay stage
// acts. One of its enabled edges is drawn uniformly, a probabilistic branch is resolved
// by the branch weights, every other process with an enabled receiving edge on the
// channel joins (each synchronisation is resolved like a broadcast), and the
// transition is fired on the state in place; the invariants of the result are checked
// before the state goes downstream.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Object.h"
#include "base/RandomGenerator.h"
#include "pipeline/Filter.h"
#include "runtime/ConcreteState.h"
#include "smc/ConcreteSuccessor.h"
#include "smc/SimuError.h"

class CompactConcreteTrace;
class Edge;

class ConcreteTrans : public pipeline::AbstractFilter<ConcreteSuccessor, ConcreteState>, public SimuError {
public:
    ConcreteTrans() = default;
    ConcreteTrans(const ConcreteTrans&) = delete;
    ConcreteTrans& operator=(const ConcreteTrans&) = delete;

    // Sizes the per-step lists to the System's process slots and channels.
    void connect() override;
    void setProperty(const char* key, void* value) override;
    // The downstream result; true when no process acts; false after a report.
    bool put(ConcreteSuccessor* record) override;

    // Fires a built transition (null-terminated), then checkAndForward.
    bool take(ConcreteState* state, Edge* const* transition);
    // The invariants of the result, then the state goes downstream.
    bool checkAndForward(ConcreteState* state, Edge* const* transition);

    // Set by the driver.
    int32_t* stepCounter = nullptr;            // not owned
    std::vector<uint8_t>* delayBits = nullptr;  // the delay stage's remembered entries, not owned
    CompactConcreteTrace* traceRecorder = nullptr;  // not owned

private:
    void ensureRoom(uint64_t slots);
    void clearBit(int32_t process);

    base::ObjectRef<base::Object> strategy;
    bool coverage = false;
    uint32_t processCount = 0;
    uint32_t channelCount = 0;
    base::RandomGenerator random;

    // Reused from step to step.
    std::vector<Edge*> candidates;
    std::vector<int32_t> codes;
    std::vector<std::vector<Edge*>> receivers;  // per channel index
    std::vector<Edge*> transition;
    std::vector<std::pair<int32_t, Edge*>> branches;  // (group, edge) in order of discovery
    std::vector<int32_t> weights;
    std::vector<uint8_t> marks;  // per process slot
};
