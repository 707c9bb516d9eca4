/*
 * Checks the texts SimuError writes when a simulation fails. Every report raises the error flag,
 * and the feedback string is replaced only when a feedback pointer is set. A process index picks
 * the heading "Location" with that process's location, while -1 picks "State" with every location.
 * After the heading come the clock line, the variable line and a tail per kind of failure. The
 * fixture builds one fixed state that all reports describe.
 */
#include <gtest/gtest.h>

#include <string>

#include "SmcTestSystem.h"
#include "smc/SimuError.h"

namespace {

using namespace smctest;

// P in A, Q in B; x = 1.5, y = 2; n = 1, m = 0.
struct ReportFixture : ::testing::Test {
    // Index 0 of the valuation is the reference clock, so x and y sit at indices 1 and 2. Process
    // 1 is moved to its location 1, which prints as Q.B.
    ReportFixture() {
        m = model.system.addStateVariable("m", 0, 10, 0, false);
        model.process("P", {"A", "B"});
        model.process("Q", {"A", "B"});
        // An edge of process 0 from location 0 to 1. The sanity reports print it as P.A->P.B.
        step = model.edge(0, 0, 1);
        model.finish();
        state = model.initialState();
        state->setLocation(1, model.at(1, 1));
        model.n->setValue(state.get(), 1);
        state->getValuation()[1] = 1.5;
        state->getValuation()[2] = 2.0;
        // Only the flag and the system are wired here, so each test decides whether the reports
        // may write feedback.
        reports.errorFlag = &error;
        reports.system = &model.system;
    }

    TestSystem model;
    StateVariable* m = nullptr;
    Edge* step = nullptr;
    std::unique_ptr<ConcreteState> state;
    SimuError reports;
    bool error = false;
    // Starting with text shows whether a report overwrote the feedback or left it alone.
    std::string feedback = "earlier text";
};

TEST_F(ReportFixture, WithoutAFeedbackTextOnlyTheErrorFlagIsRaised) {
    reports.reportTimeLock(*state, -1);
    EXPECT_TRUE(error);
    EXPECT_EQ(feedback, "earlier text");
}

TEST_F(ReportFixture, ATimeLockWithoutAProcessNamesTheWholeState) {
    reports.feedback = &feedback;
    reports.reportTimeLock(*state, -1);
    EXPECT_TRUE(error);
    EXPECT_EQ(feedback, "State\n( P.A Q.B )\n[ x=1.5 y=2 ]\nn=1 m=0 \nis time-locked.\n");
}

TEST_F(ReportFixture, EachReportNamesTheSlotAndEndsWithItsTail) {
    struct Case {
        void (*report)(SimuError&, ConcreteState&, Edge*);
        const char* text;
    };
    // Index 1 names Q.B and index 0 names P.A. The sanity violation is also checked with -1, which
    // prints the whole state.
    const Case cases[] = {
        {[](SimuError& r, ConcreteState& s, Edge*) { r.reportTimeLock(s, 1); },
         "Location Q.B\n[ x=1.5 y=2 ]\nn=1 m=0 \nis time-locked.\n"},
        {[](SimuError& r, ConcreteState& s, Edge*) { r.reportInputNondeterminism(s, 1); },
         "Location Q.B\n[ x=1.5 y=2 ]\nn=1 m=0 \nviolates input determinism."},
        {[](SimuError& r, ConcreteState& s, Edge*) { r.reportHybridGuardWithoutUrgency(s, 0); },
         "Location P.A\n[ x=1.5 y=2 ]\nn=1 m=0 \nhas a general hybrid guard enabled without urgent channel."},
        {[](SimuError& r, ConcreteState& s, Edge* e) {
             // The transition list ends with a null pointer.
             Edge* transition[] = {e, nullptr};
             r.reportSanityViolation(s, 0, transition);
         },
         "Location P.A\n[ x=1.5 y=2 ]\nn=1 m=0 \nviolates model sanity with transition\nP.A->P.B { , tau,  }\n"},
        {[](SimuError& r, ConcreteState& s, Edge* e) {
             Edge* transition[] = {e, nullptr};
             r.reportSanityViolation(s, -1, transition);
         },
         "State\n( P.A Q.B )\n[ x=1.5 y=2 ]\nn=1 m=0 \nviolates model sanity with transition\nP.A->P.B { , tau,  }\n"},
    };
    for (const Case& c : cases) {
        // The flag and the feedback are reset per case, so each case proves its own report set
        // them.
        error = false;
        feedback = "earlier text";
        reports.feedback = &feedback;
        c.report(reports, *state, step);
        EXPECT_TRUE(error);
        EXPECT_EQ(feedback, c.text);
    }
}

TEST_F(ReportFixture, ClockValuesAreWrittenWith32SignificantDigitsAndTheExtraClocksIncluded) {
    // The added clock prints as #time and takes valuation index 3.
    model.system.addTime();
    auto withTime = std::make_unique<ConcreteState>(*state);
    withTime->getValuation()[1] = 0.1;
    withTime->getValuation()[3] = 12.0;
    reports.feedback = &feedback;
    reports.reportTimeLock(*withTime, 0);
    EXPECT_EQ(feedback,
              "Location P.A\n[ x=0.10000000000000000555111512312578 y=2 #time=12 ]\nn=1 m=0 \nis time-locked.\n");
    // Takes the added clock out of the system again.
    model.system.removeTime();
}

TEST(SimuError, AStateWithOnlyTheReferenceClockHasAnEmptyClockLine) {
    // The false argument leaves out clocks x and y, so the clock brackets are empty while n is
    // still printed.
    TestSystem model(false);
    model.process("P", {"A"});
    model.finish();
    auto state = model.initialState();
    bool error = false;
    std::string feedback;
    SimuError reports;
    reports.errorFlag = &error;
    reports.system = &model.system;
    reports.feedback = &feedback;
    reports.reportTimeLock(*state, -1);
    EXPECT_EQ(feedback, "State\n( P.A )\n[ ]\nn=0 \nis time-locked.\n");
}

} // namespace
