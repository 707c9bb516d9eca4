// The state text interpreted as a state of the loaded model: the zone built from the
// constraint entries, the layout the reader tolerates, and the values.

#include "server/SymbolicStateReader.h"

#include "engine/ModelChecker.h"
#include "engine/VerifierOptions.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "server/ProtocolError.h"
#include "server/SymbolicStateText.h"
#include "zones/Federation.h"
#include "zones/RawBound.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Two clocks besides the reference clock, two locations, a bounded integer.
const char model[] = R"(<nta><declaration>clock x, y; int[0,9] n;</declaration><template><name>P</name>
<location id="a"><name>A</name></location><location id="b"><name>B</name></location><init ref="a"/>
</template><system>system P;</system></nta>)";

// One expected constraint: the clock pair i, j and the raw bound given to fed_t::constrain.
struct Bound {
    uint32_t i;
    uint32_t j;
    dbm::RawBound raw;
};

// The name becomes the test name, and text is the whole state sent. When empty is set, only
// emptiness is checked and bounds is not used.
struct ZoneCase {
    const char* name;
    const char* text;
    std::vector<Bound> bounds; // besides all clocks >= 0
    bool empty;
};

class StateReader : public testing::Test {
protected:
    // A loader result of 0 means the model loaded. initialise() must run before getSystem(). The
    // raw system pointer stays valid only while checker holds the model checker.
    StateReader()
    {
        EXPECT_EQ(Mavo::loadXmlModel(model, document, true), 0);
        checker = new ModelChecker(&document, options);
        checker->initialise();
        system = checker->getSystem().get();
    }

    // Parsing is checked first so that a malformed test text reports itself. The caller owns the
    // returned state and must recycle it.
    SymbolicState* read(const std::string& wire)
    {
        std::istringstream in(wire);
        SymbolicStateText text;
        EXPECT_TRUE(text.read(in)) << wire;
        return readSymbolicState(text, *system);
    }

    Mavo::TimedAutomataSystem document;
    VerifierOptions options;
    base::ObjectRef<ModelChecker> checker;
    System* system = nullptr;
};

class ReadZone : public StateReader, public testing::WithParamInterface<ZoneCase> {};

TEST_P(ReadZone, IsTheIntersectionOfItsEntries)
{
    const ZoneCase& c = GetParam();
    SymbolicState* state = read(c.text);
    // The dimension 3 counts the reference clock plus x and y.
    dbm::fed_t expected(3);
    expected.setAllClocksNonNegative();
    for (const Bound& b : c.bounds)
        expected.constrain(b.i, b.j, b.raw);
    if (c.empty) {
        EXPECT_TRUE(state->zone.isEmpty());
    } else {
        ASSERT_FALSE(state->zone.isEmpty());
        EXPECT_EQ(state->zone.exactRelation(expected), dbm::Equal);
    }
    // Recycling returns the state to the system's pool of free states.
    state->recycle();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadZone,
    testing::Values(
        // x >= 3 and y - x < 3, each entry its index alone on a line, then j and v.
        ZoneCase{"SevenLineBlock", "0\n.\n0\n1 -6\n.\n2\n1 7\n.\n.\n0\n.\n",
                 {{0, 1, dbm::rawBound(-3, false)}, {2, 1, dbm::rawBound(3, true)}}, false},
        ZoneCase{"OnlyTheEndLine", "0\n.\n.\n0\n.\n", {}, false},
        ZoneCase{"TwoEntriesOfOnePairIntersect", "0\n.\n1\n0 10\n.\n1\n0 7\n.\n.\n0\n.\n",
                 {{1, 0, dbm::rawBound(3, true)}}, false},
        ZoneCase{"ZeroMinusZeroAtMostZeroChangesNothing", "0\n.\n0\n0 0\n.\n.\n0\n.\n", {}, false},
        ZoneCase{"ZeroMinusZeroBelowZeroEmptiesTheZone", "0\n.\n0\n0 1\n.\n.\n0\n.\n", {}, true},
        ZoneCase{"ExtraTextAfterTheLocationsIsSkipped", "0 and more text\n.\n1\n0 8\n.\n.\n0\n.\n",
                 {{1, 0, dbm::rawBound(4, false)}}, false},
        ZoneCase{"TextAfterTheIndexLeavesBoundForTheNextLine", "0\n.\n2 9 9 text\n0 6\n.\n.\n0\n.\n",
                 {{2, 0, dbm::rawBound(3, false)}}, false}),
    [](const testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.name); });

TEST_F(StateReader, PlacesTheProcessAndSetsTheValues)
{
    // Location index 1 puts P in B. There are no constraint entries, and 7 is the value of n.
    SymbolicState* state = read("1\n.\n.\n7\n.\n");
    EXPECT_EQ(state->getLocation(0)->name, "B");
    EXPECT_EQ(system->findVariable("n")->getValue(state), 7);
    state->recycle();
}

TEST_F(StateReader, ARefusedErrorGivesTheStateBackToThePool)
{
    // The first read and recycle put a state into the pool. The failing read can then draw one,
    // and equal counts after the throw show that it was handed back.
    const std::size_t pooled = system->freeStates.size();
    SymbolicState* state = read("0\n.\n.\n1\n.\n");
    state->recycle();
    EXPECT_EQ(system->freeStates.size(), pooled + 1);
    // Index 3 is outside the three clock dimensions, so the reader throws ProtocolError.
    EXPECT_THROW(read("0\n.\n3\n0 0\n.\n.\n0\n.\n"), ProtocolError);
    EXPECT_EQ(system->freeStates.size(), pooled + 1);
}

} // namespace
