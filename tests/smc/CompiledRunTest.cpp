// Random runs on models that are loaded, checked and compiled.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "CompiledSystem.h"
#include "base/RandomGenerator.h"
#include "runtime/ConcreteState.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "smc/records/CompactConcreteTrace.h"
#include "storage/ConfigurationKeys.h"
#include "SmcTestSystem.h"

namespace {

using storage::VERIFIER_FEEDBACK;
using storage::VERIFIER_SYSTEM;

// Wires a ConcreteDelay stage into a ConcreteTrans stage and then into a recording sink, as a
// compiled run is checked. Both stages share the system, the feedback string and the error flag.
// The transition stage counts steps and reads the delay stage's remembered bits. connect runs
// last, after both sinks are set.
struct CompiledChain {
    explicit CompiledChain(System& system) : delay(false) {
        delay.setProperty(VERIFIER_SYSTEM, &system);
        delay.setProperty(VERIFIER_FEEDBACK, &feedback);
        trans.setProperty(VERIFIER_SYSTEM, &system);
        trans.setProperty(VERIFIER_FEEDBACK, &feedback);
        delay.errorFlag = trans.errorFlag = &error;
        delay.blockedFlag = &blocked;
        trans.stepCounter = &steps;
        trans.delayBits = &delay.rememberedBits();
        delay.setSink(&trans);
        trans.setSink(&query);
        trans.connect();
    }

    ConcreteDelay delay;
    ConcreteTrans trans;
    smctest::RecordingSink query;
    bool error = false;
    bool blocked = false;
    int32_t steps = 0;
    std::string feedback;
};

// Model files lie two directories above the test data directory, which comes from an environment
// variable or defaults to tests/smc.
std::string modelFile(const char* name) {
    const char* data = std::getenv("KORVAN_TEST_DATA");
    return std::string(data != nullptr ? data : "tests/smc") + "/../../bench/models/" + name;
}

// Both edges are enabled over the whole invariant window [0, 10], so the delay is drawn uniformly
// there. Hit needs x <= 3, about 3000 * 3 / 10 = 900 runs.
TEST(CompiledRun, AnEdgeIsTakenOnlyWhileItsClockGuardHolds) {
    CompiledSystem model(R"(
clock x;
process P() {
  state Start { x <= 10 }, Hit, Miss;
  init Start;
  trans Start -> Hit { guard x <= 3; }, Start -> Miss { guard x > 3; };
}
system P;
)");
    System& system = model.system();
    // As the model checker prepares a compiled model.
    system.analyseProcesses();
    const Process* p = system.processes[0];
    // A fixed seed makes the 3000 runs repeat exactly, so the tolerance of 125 around 900 is
    // checked on the same draws every time.
    base::RandomGenerator::setSeed(77);
    CompiledChain chain(system);
    std::unique_ptr<ConcreteState> initial(system.createInitialConcreteState());
    const int runs = 3000;
    int hits = 0;
    for (int k = 0; k < runs; ++k) {
        ConcreteState state(*initial);
        chain.delay.resetRun();
        // One put takes a delay and then a transition into Hit or Miss, on a copy of the initial
        // state.
        ASSERT_TRUE(chain.delay.put(&state)) << chain.feedback;
        const double x = state.getValuation()[1];
        const std::string reached = state.getLocation(0)->name;
        if (reached == "Hit") {
            ++hits;
            EXPECT_LE(x, 3.0);
        } else {
            ASSERT_EQ(reached, "Miss");
            EXPECT_GT(x, 3.0);
        }
    }
    EXPECT_NEAR(hits, 900, 125);
    EXPECT_FALSE(chain.error) << chain.feedback;
    EXPECT_EQ(p->name, "P");
}

// Compiles a two-process model from a file and adds the time clock, which appears as #time in the
// written state. It then runs 200 random runs to a time bound of 10, recording each into its own
// trace. The last trace is kept as the witness and written, and it must start from the initial
// state at time 0.
TEST(CompiledRun, TheTwoProcessModelRunsToItsTimeBoundAndReplaysItsWitness) {
    Mavo::TimedAutomataSystem document;
    ChannelTable::clear();
    ASSERT_EQ(Mavo::loadXmlModelFile(modelFile("smc-two-process.xml").c_str(), document, true), 0);
    ASSERT_TRUE(document.errorList().empty()) << document.errorList().front().message;
    base::ObjectRef<Compiler> compiler(new Compiler(&document));
    base::ObjectRef<System> system = compiler->compileSystem();
    system->analyseProcesses();
    system->addTime();
    base::RandomGenerator::setSeed(3);
    CompiledChain chain(*system);
    chain.delay.timeBound = 10;
    std::unique_ptr<ConcreteState> initial(system->createInitialConcreteState());
    const int runs = 200;
    int64_t transitions = 0;
    std::unique_ptr<CompactConcreteTrace> witness;
    for (int k = 0; k < runs; ++k) {
        ConcreteState state(*initial);
        auto trace = std::make_unique<CompactConcreteTrace>(state);
        // Both stages record into the same trace, so its transition count must match the
        // transition stage's step counter.
        chain.delay.traceRecorder = chain.trans.traceRecorder = trace.get();
        chain.delay.resetRun();
        chain.steps = 0;
        // With no bound clock given, boundClockValue reads the last clock, which is #time here. A
        // run stops once it passes 10, or after 1000 steps.
        for (int step = 0; step < 1000 && boundClockValue(nullptr, state) <= 10; ++step)
            ASSERT_TRUE(chain.delay.put(&state)) << chain.feedback;
        EXPECT_GT(boundClockValue(nullptr, state), 10.0);
        EXPECT_EQ(trace->transitionsAdded(), chain.steps);
        transitions += chain.steps;
        witness = std::move(trace);
    }
    const double perRun = static_cast<double>(transitions) / runs;
    EXPECT_GT(perRun, 5.0);
    EXPECT_LT(perRun, 20.0);
    EXPECT_FALSE(chain.blocked);

    std::ostringstream text;
    ConsoleSerializer serializer;
    witness->write(text, serializer);
    EXPECT_EQ(text.str().rfind("state\n( Sender.Ready Receiver.Wait ) rounds=0 \n[ Sender.x=0 Receiver.y=0 #time=0 ]\n\n", 0), 0u)
        << text.str();
    EXPECT_NE(text.str().find("transition\nSender.Ready->Sender.Sent"), std::string::npos);
    // Removes the added time clock and the progress measures from the compiled system.
    system->removeTime();
    system->progressMeasures.clear();
}

} // namespace
