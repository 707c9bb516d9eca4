// Parts of the query answer that do not need a check: the verdict letters, the
// feedback line and the rebuilding of a job's symbolic trace.

#include "server/QueryAnswer.h"

#include "base/Exceptions.h"
#include "engine/ModelChecker.h"
#include "engine/Trace.h"
#include "engine/VerifierOptions.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "server/Job.h"
#include "server/ProtocolError.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(VerdictLetter, EachVerdictHasItsLetter)
{
    EXPECT_EQ(verdictLetter(2), 'T');
    EXPECT_EQ(verdictLetter(3), 'F');
    EXPECT_EQ(verdictLetter(4), 'M');
    EXPECT_EQ(verdictLetter(5), 'N');
    EXPECT_EQ(verdictLetter(6), 'E');
}

TEST(VerdictLetter, AStatusThatIsNoVerdictIsAnInternalError)
{
    for (const int32_t status : {0, 1, 7, -1}) {
        try {
            verdictLetter(status);
            ADD_FAILURE() << "no exception for " << status;
        } catch (const Bug& e) {
            EXPECT_STREQ(e.what(), "Internal error");
        }
    }
}

TEST(FeedbackLine, DoublesDotsAndEndsWithABackslashAfterTheLastNewline)
{
    std::ostringstream out;
    writeFeedbackLine(out, "sup{P.B}: x\n2.5\n");
    EXPECT_EQ(out.str(), "M sup{P..B}: x\n2..5\n\\\n");
}

TEST(FeedbackLine, AnEmptyTextWritesNothing)
{
    std::ostringstream out;
    writeFeedbackLine(out, "");
    EXPECT_EQ(out.str(), "");
}

// A -> B when x >= 2 under A's invariant x <= 3; B -> C when x >= 5, which the
// invariant rules out for a start in A.
const char model[] = R"(<nta><declaration>clock x; int n;</declaration><template><name>P</name>
<location id="a"><name>A</name><label kind="invariant">x &lt;= 3</label></location>
<location id="b"><name>B</name></location><location id="c"><name>C</name></location><init ref="a"/>
<transition><source ref="a"/><target ref="b"/><label kind="guard">x &gt;= 2</label>
<label kind="assignment">x = 0</label></transition>
<transition><source ref="b"/><target ref="c"/><label kind="guard">x &gt;= 5</label></transition></template>
<system>system P;</system></nta>)";

class SymbolicTrace : public testing::Test {
protected:
    SymbolicTrace()
    {
        EXPECT_EQ(Mavo::loadXmlModel(model, document, true), 0);
        checker = new ModelChecker(&document, options);
        checker->initialise();
        EXPECT_FALSE(document.anyErrors());
        system = checker->getSystem().get();
        PropertyEntry entry;
        entry.kind = QUERY_SUP; // rebuilt without a goal
        job = new Job(entry, out);
    }

    // The trace of the one edge from B to C.
    TraceRef fromBToC()
    {
        Edge* const edges[] = {system->processes[0]->edges[1].get(), nullptr};
        return TraceRef(new MTSTrace(std::vector<Edge* const*>{EdgeVector::intern(edges)}));
    }

    Mavo::TimedAutomataSystem document;
    VerifierOptions options;
    base::ObjectRef<ModelChecker> checker;
    System* system = nullptr;
    std::ostringstream out;
    base::ObjectRef<Job> job;
};

TEST_F(SymbolicTrace, IsRebuiltFromTheStartStateOfACheckFromAState)
{
    SymbolicState* start = system->createInitialState();
    start->setLocation(0, system->processes[0]->locations[1]);
    start->zone.setAllClocksNonNegative();
    system->findVariable("n")->setValue(start, 7);
    job->setStartState(start);
    job->setTraces(fromBToC(), TraceRef(new NullTrace));

    const QueryContext context{*checker, document, options, out};
    writeSymbolicTrace(context, *job, false);
    const std::string text = out.str();
    // The counts, the start in B, the edge to C and the state in C, n as given.
    EXPECT_EQ(text.substr(0, 9), "1 0\n1 \n.\n") << text;
    EXPECT_NE(text.find("1 0 1 ; \n.\n2 \n.\n"), std::string::npos) << text;
    EXPECT_NE(text.find(".\n7 \n.\n\n.\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "\n.\n");
}

TEST_F(SymbolicTrace, ThatCannotBeRebuiltIsRefusedAfterTheCounts)
{
    // From the initial state in A, x never reaches 5 before the edge from B.
    job->setTraces(fromBToC(), TraceRef(new NullTrace));
    const QueryContext context{*checker, document, options, out};
    try {
        writeSymbolicTrace(context, *job, false);
        ADD_FAILURE() << "no exception";
    } catch (const ProtocolError& e) {
        EXPECT_STREQ(e.what(), "$Cannot_generate_trace");
    }
    EXPECT_EQ(out.str(), "1 0\n");
}

} // namespace
