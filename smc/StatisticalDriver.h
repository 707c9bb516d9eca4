#pragma once
// What the statistical drivers share. A driver is handed the initial state of the
// model once; its put performs every random run of the query through an inner chain
// (progress stage, delay stage, transition stage, query sink), leaves the results in
// the job and passes one verdict on. The stages report to the driver through flags it
// owns, written through pointers, so that a step costs no calls back.
//
// A driver derives from this frame, makes its stages in its constructor and
// registers them with registerStages (or its own variation), takes the shared keys
// with takeFrameKey, and builds its put from beginRun, performRun and the witness
// helpers. Stages are registered in the order delay, transition, query sink,
// progress stage; the collection broadcasts the newest first.

#include <cstdint>
#include <memory>
#include <string>

#include "base/Object.h"
#include "engine/AbstractJob.h"
#include "engine/JobProgressFilter.h"
#include "pipeline/CompoundFilter.h"
#include "runtime/ConcreteState.h"
#include "runtime/Expression.h"
#include "smc/records/CompactConcreteTrace.h"

class ConcreteDelay;
class ConcreteTrans;
class System;

class StatisticalDriver : public pipeline::CompoundFilter<ConcreteState, bool> {
public:
    // Steps a time-bounded run may take without the bound clock advancing by the
    // driver's threshold before the run counts as Zeno.
    static constexpr int32_t zenoStepLimit = 100000;

    StatisticalDriver(const StatisticalDriver&) = delete;
    StatisticalDriver& operator=(const StatisticalDriver&) = delete;
    ~StatisticalDriver() override;

    // Wires the chain, adds "#time" to the System, clears its run statistics, hands
    // the bound to the delay stage and the delay stage's remembered entries to the
    // transition stage, then connects the stages.
    void connect() override;
    // Removes "#time" again and disconnects the stages.
    void disconnect() override;

protected:
    StatisticalDriver() = default;

    // How a run of this driver goes.
    struct RunRules {
        // Reset the copy's dynamic process instances before the run.
        bool resetInstances = true;
        // Connect the transition stage again when the System's dynamic process slots
        // change between steps.
        bool reconnectOnSpawn = true;
        // Ends the run when set by the delay stage's stop condition; null for none.
        const bool* stopCondition = nullptr;
        // The bound clock must advance by more than this every zenoStepLimit steps.
        double zenoThreshold = 0.3;
        // The clock that bounds a time-bounded run; null reads "#time".
        Expression* boundClock = nullptr;
    };

    // Takes the keys that every driver reads the same way: "verifier:SYSTEM",
    // "verifier:SILENT", "verifier:OPTIONTRACE", "verifier:FEEDBACK", "verifier:STOP",
    // "verifier:SMCSTRATEGY". True when the key was one of them. Forwarding every key
    // to the stages is the caller's business (forwardProperty).
    bool takeFrameKey(const char* key, void* value);
    // The job, with the run bound of drivers that have one: bound, timeBounded and,
    // for a clock bound, the clock (stored into clockHolder and given to the delay
    // stage); the delay stage's time bound follows.
    void takeJob(AbstractJob* newJob, ExpressionRef* clockHolder);
    void forwardProperty(const char* key, void* value) { filters.setProperty(key, value); }

    // Registers the stages in the frame's order and hands the delay and transition
    // stages the addresses of the run flags. progress may be null.
    void registerStages(ConcreteDelay* delay, ConcreteTrans* trans, pipeline::Sink<ConcreteState>* query,
                        JobProgressFilter<ConcreteState>* progress);
    // Connects the stages with setSink: progress -> delay -> transition -> query sink,
    // and chooses the head. A driver with stages between delay and transition
    // overrides it.
    virtual void wireChain();

    // The start of put: no witness held, no simulation error, the dynamic process
    // slots counted.
    void startQuery();
    // The state that the next run changes, assigned from the initial state (in place
    // when the kept state has the same shape, so a run allocates nothing), with the
    // dynamic instances reset if the rules say so. Starts recording when the witness
    // mode asks for it, resets the delay stage and clears runBlocked and stepCount
    // (the driver clears its own flags).
    ConcreteState& beginRun(const ConcreteState& initial, const RunRules& rules);
    // The step loop of one run, from the initial test of the query sink to the end of
    // the run. runDone is the driver's flag, which the query sink may also raise.
    // False when the query must end: a simulation error or a Zeno run (reported into
    // the feedback, simulationError set). A CannotEvaluateExpression leaves a recorded
    // run with the job as its witness and goes on.
    bool performRun(ConcreteState& state, bool& runDone, const RunRules& rules);

    // Witness runs. A run is recorded while the mode wants one (1: while no witness is
    // held; 2: always).
    bool recordingWanted() const { return traceOption == 2 || (traceOption == 1 && !witness); }
    // The trace of the current run, null when it is not recorded.
    CompactConcreteTrace* runTrace() const { return recording ? currentTrace.get() : nullptr; }
    const CompactConcreteTrace* heldWitness() const { return witness.get(); }
    // The current run's trace becomes the witness, ending at the state; the one held
    // before is dropped.
    void keepRunAsWitness(const ConcreteState& finalState);
    // Gives the held witness, if any, to the job.
    void handWitnessToJob();

    // "(" runs " runs) " as the feedback text, unless a simulation error was reported.
    void writeRunCount(int32_t runs);
    // Tells the job whether the runs ended on a report (no decision was made).
    void noteRunOutcome();

    // Shared settings and flags.
    System* system = nullptr;           // not owned
    AbstractJob* job = nullptr;         // not owned
    std::string* feedback = nullptr;    // not owned
    base::ObjectRef<base::Object> strategy;
    bool silent = true;
    bool timeBounded = true;
    bool stopRequested = false;
    bool simulationError = false;
    bool runBlocked = false;
    int32_t bound = 0;
    int32_t stepCount = 0;
    int32_t traceOption = 0;

    // The stages, owned through the collection.
    JobProgressFilter<ConcreteState>* progressFilter = nullptr;
    ConcreteDelay* delayStage = nullptr;
    ConcreteTrans* transStage = nullptr;
    pipeline::Sink<ConcreteState>* querySink = nullptr;
    pipeline::Sink<ConcreteState>* head = nullptr;

private:
    bool timeAdded = false;
    bool recording = false;
    uint64_t seenDynamicSlots = 0;
    std::unique_ptr<ConcreteState> runState;
    std::unique_ptr<CompactConcreteTrace> currentTrace;
    std::unique_ptr<CompactConcreteTrace> witness;
};
