// The stages that the transitions listing puts into the model checker's chain, on a
// state that the wire cannot carry: one whose zone is a union of two zones.

#include "server/TransitionListing.h"

#include "engine/ModelChecker.h"
#include "engine/VerifierOptions.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "zones/Federation.h"
#include "zones/RawBound.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// A committed location, so that nothing is delayed, and an urgent target.
const char model[] = R"(<nta><declaration>clock x;</declaration><template><name>P</name>
<location id="a"><name>A</name><committed/></location><location id="b"><name>B</name><urgent/></location>
<init ref="a"/><transition><source ref="a"/><target ref="b"/></transition></template>
<system>system P;</system></nta>)";

// Builds a federation over the reference clock and one clock x that holds exactly low <= x <=
// high, both ends non-strict; for example interval(3, 4) is the single zone 3 <= x <= 4.
// Row/column 0 is the reference clock, so the (0, 1) entry carries the negated lower bound and the
// (1, 0) entry the upper bound.
dbm::fed_t interval(int32_t low, int32_t high)
{
    dbm::fed_t zone(2);
    zone.setAllClocksNonNegative();
    zone.constrain(0, 1, dbm::rawBound(-low, false));
    zone.constrain(1, 0, dbm::rawBound(high, false));
    return zone;
}

// The model must be loaded before the checker is made from the document, and initialise must run
// before the tests ask the checker for its system.
class TwoZones : public testing::Test {
protected:
    TwoZones()
    {
        EXPECT_EQ(Mavo::loadXmlModel(model, document, true), 0);
        checker = new ModelChecker(&document, options);
        checker->initialise();
        EXPECT_FALSE(document.anyErrors());
    }

    Mavo::TimedAutomataSystem document;
    VerifierOptions options;
    base::ObjectRef<ModelChecker> checker;
};

// The source zone is the union of [0, 1] and [3, 4]. The expected text repeats one block per zone,
// each holding the source with that zone, the single edge and the target at B with the same
// bounds. The target keeps the zone because the committed source lets no time pass. A closing
// "\n.\n" ends the listing.
TEST_F(TwoZones, EachZoneOfTheSourceIsTriedOnItsOwn)
{
    System& system = *checker->getSystem();
    SymbolicState* state = system.createInitialState();
    dbm::fed_t zones = interval(0, 1);
    dbm::fed_t upper = interval(3, 4);
    // The two intervals are disjoint, so appending upper's zone gives a federation of two zones,
    // which the next assertion checks.
    zones.moveZonesToBack(upper);
    state->zone = zones;
    ASSERT_EQ(state->zone.size(), 2u);

    std::ostringstream out;
    writeTransitions(*checker, document, *state, out);
    // The state came from createInitialState, so it is recycled once its listing is written.
    state->recycle();

    const std::string low = "0 \n.\n0 1 0\n.\n1 0 2\n.\n.\n\n.\n";
    const std::string high = "0 \n.\n0 1 -6\n.\n1 0 8\n.\n.\n\n.\n";
    const std::string lowTarget = "1 \n.\n0 1 0\n.\n1 0 2\n.\n.\n\n.\n";
    const std::string highTarget = "1 \n.\n0 1 -6\n.\n1 0 8\n.\n.\n\n.\n";
    EXPECT_EQ(out.str(), "0\n" + low + "1 0 0 ; \n.\n" + lowTarget + "0\n" + high + "1 0 0 ; \n.\n" + highTarget +
                             "\n.\n");
}

// Builds the chain's last two stages by hand. The SourceFilter keeps the source in its recording
// state, and the PrintTransitionSink writes through it. A successor whose zone has two parts
// yields two entries, each repeating the same source (zone [0, 4]) and the same transition before
// one part of the target.
TEST_F(TwoZones, ASuccessorOfTwoZonesIsWrittenOnceForEachWithOneSourceAndTransition)
{
    System& system = *checker->getSystem();
    std::ostringstream out;
    SourceFilter source(system, out);
    PrintTransitionSink printer(source, out);
    SymbolicState* recorded = source.recordingState();
    SymbolicState* initial = system.createInitialState();
    // Copying the initial state gives the recorded source the initial locations and variables;
    // only its zone is then widened to [0, 4].
    initial->copyTo(*recorded);
    recorded->zone = interval(0, 4);

    SymbolicState* target = system.createInitialState();
    target->setLocation(0, system.processes[0]->locations[1]);
    dbm::fed_t zones = interval(0, 1);
    dbm::fed_t upper = interval(3, 4);
    zones.moveZonesToBack(upper);
    target->zone = zones;
    // The edge array ends with nullptr; interning makes a shared copy, so the stack array does not
    // have to outlive the successor.
    Edge* const edges[] = {system.processes[0]->edges[0].get(), nullptr};
    storage::Successor item{target, EdgeVector::intern(edges), nullptr};
    EXPECT_TRUE(printer.put(&item));
    initial->recycle();

    const std::string from = "0 \n.\n0 1 0\n.\n1 0 8\n.\n.\n\n.\n1 0 0 ; \n.\n";
    EXPECT_EQ(out.str(), "0\n" + from + "1 \n.\n0 1 0\n.\n1 0 2\n.\n.\n\n.\n" + "0\n" + from +
                             "1 \n.\n0 1 -6\n.\n1 0 8\n.\n.\n\n.\n");
}

// An edge list holding only its nullptr terminator is written as an edge count of 0 followed by
// the closing ".".
TEST(TransitionText, CountsTheEdgesAndWritesNoneForTheEmptyTransition)
{
    Edge* const none[] = {nullptr};
    std::ostringstream out;
    writeTransitionText(out, none);
    EXPECT_EQ(out.str(), "0 \n.\n");
}

} // namespace
