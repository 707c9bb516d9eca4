// Texts of zones, raw bounds, matrices and clock valuations.

#include "zones/ClockAccessor.h"
#include "zones/ClockValuation.h"
#include "zones/DbmRef.h"
#include "zones/ZoneText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

using namespace dbm;

namespace {

// Raw bounds pack twice the constant plus 1 for a non-strict bound, as the raw texts below show:
// le(5) is 11 and lt(-3) is -6.
RawBound le(int32_t value) { return rawBound(value, false); }
RawBound lt(int32_t value) { return rawBound(value, true); }

// Names clock k by names[k - 1], since texts never ask for the reference clock 0; an index past
// the list throws from at().
class Names : public ClockAccessor {
public:
    explicit Names(std::vector<std::string> clockNames) : names(std::move(clockNames)) {}
    std::string getClockName(uint32_t clock) const override { return names.at(clock - 1); }

private:
    std::vector<std::string> names;
};

// The empty zone is opened to all non-negative valuations (which prints as true) and then cut by
// each constraint; {i, j, b} bounds x_i - x_j by b, so {0, 1, lt(-2)} reads 2 < x.
DbmRef makeZone(uint32_t dim, std::initializer_list<DbmConstraint> constraints)
{
    DbmRef zone = DbmRef::emptyZone(dim);
    zone.setAllClocksNonNegative();
    for (const DbmConstraint& c : constraints)
        zone.constrain(c.i, c.j, c.bound);
    return zone;
}

struct ZoneTextCase {
    const char* text;
    DbmRef zone;
    bool full;
};

// Runs one print call on a fresh string stream and returns what it wrote, so each printing
// function can be compared as a string.
template <typename Print>
std::string printed(Print print)
{
    std::ostringstream out;
    print(out);
    return out.str();
}

} // namespace

// Without full, the lower bounds 0 <= x that every makeZone zone has are left out, and a zone with
// nothing else is true; with full they are written. Opposite bounds of equal value print as one
// equality, as x==3 or x-y==-2. In the full case x <= 5 with y >= 0 closes to x - y <= 5, which is
// printed too.
TEST(ZoneText, ConstraintTexts)
{
    const Names xy({"x", "y"});
    const ZoneTextCase cases[] = {
        {"(2<x && x<=5 && x==y)", makeZone(3, {{0, 1, lt(-2)}, {1, 0, le(5)}, {1, 2, le(0)}, {2, 1, le(0)}}), false},
        {"true", makeZone(3, {}), false},
        {"false", DbmRef::emptyZone(3), false},
        {"false", DbmRef::emptyZone(3), true},
        {"(0<=x)", makeZone(2, {}), true},
        {"true", DbmRef::unitZone(), false},
        {"true", DbmRef::unitZone(), true},
        {"(x==3)", makeZone(3, {{1, 0, le(3)}, {0, 1, le(-3)}}), false},
        {"(x==0)", makeZone(3, {{1, 0, le(0)}}), false},
        {"(x-y==-2)", makeZone(3, {{1, 2, le(-2)}, {2, 1, le(2)}}), false},
        {"(x<y)", makeZone(3, {{1, 2, lt(0)}}), false},
        {"(x-y<=-1)", makeZone(3, {{1, 2, le(-1)}}), false},
        {"(1<x && x<3 && y<=7)", makeZone(3, {{0, 1, lt(-1)}, {1, 0, lt(3)}, {2, 0, le(7)}}), false},
        {"(y-x<=4)", makeZone(3, {{2, 1, le(4)}}), false},
        {"(x==2 && x==y && y==2)", makeZone(3, {{1, 0, le(2)}, {0, 1, le(-2)}, {2, 1, le(0)}, {1, 2, le(0)}}), false},
        // With full, every finite bound, an equality written once.
        {"(0<=x && 0<=y && x<=5 && x-y<=5)", makeZone(3, {{1, 0, le(5)}}), true},
        {"(x==2 && y==2 && x==y)", makeZone(3, {{1, 0, le(2)}, {0, 1, le(-2)}, {2, 1, le(0)}, {1, 2, le(0)}}), true},
    };
    for (const ZoneTextCase& c : cases) {
        EXPECT_EQ(c.zone.toString(xy, c.full), c.text);
    }
}

// appendZoneText adds to the end of the given string rather than replacing it.
TEST(ZoneText, AppendsAfterExistingText)
{
    const Names xy({"x", "y"});
    const DbmRef zone = makeZone(3, {{1, 0, le(1)}});
    std::string text = "a || ";
    appendZoneText(text, zone.matrix(), zone.dimension(), xy, false);
    EXPECT_EQ(text, "a || (x<=1)");
}

// The raw infinity 0x7ffffffe is the strict bound of the plain infinity 1073741823 (twice it, plus
// 0), hence <INF; values past the plain range print as illegal.
TEST(ZoneText, RawAndPlainBounds)
{
    const std::pair<RawBound, const char*> raw[] = {
        {0x7ffffffe, "<INF"}, {1, "<=0"}, {0, "<0"}, {11, "<=5"}, {-6, "<-3"},
        {-2147483646, "<-INF"}, {-2147483645, "<=-INF"}, {-2147483648, "<illegal"}, {-2147483647, "<=illegal"},
    };
    for (const auto& [bound, text] : raw)
        EXPECT_EQ(printed([&](std::ostream& out) { printRawBound(out, bound); }), text) << bound;

    const std::pair<int32_t, const char*> plain[] = {
        {1073741823, "INF"}, {1073741824, "illegal"}, {-1073741823, "-INF"}, {-1073741824, "illegal"}, {5, "5"},
    };
    for (const auto& [bound, text] : plain)
        EXPECT_EQ(printed([&](std::ostream& out) { printBound(out, bound); }), text) << bound;
}

// A single constraint names its clocks x1 and x2, while a list writes them as (1) and (2)
// separated by spaces; an empty list writes nothing and an empty vector [].
TEST(ZoneText, ConstraintsAndVectors)
{
    const DbmConstraint constraints[] = {{1, 2, le(5)}, {0, 1, lt(-3)}};
    EXPECT_EQ(printed([&](std::ostream& out) { printDbmConstraint(out, constraints[0]); }), "x1-x2<=5");
    EXPECT_EQ(printed([&](std::ostream& out) { printConstraintList(out, constraints, 2); }), "(1)-(2)<=5 (0)-(1)<-3");
    EXPECT_EQ(printed([&](std::ostream& out) { printConstraintList(out, constraints, 0); }), "");
    const RawBound raws[] = {1, 0x7ffffffe};
    EXPECT_EQ(printed([&](std::ostream& out) { printRawBoundVector(out, raws, 2); }), "[<=0 <INF]");
    EXPECT_EQ(printed([&](std::ostream& out) { printRawBoundVector(out, raws, 0); }), "[]");
    const int32_t plains[] = {1073741823, 3, -1073741823};
    EXPECT_EQ(printed([&](std::ostream& out) { printBoundVector(out, plains, 3); }), "[INF 3 -INF]");
    EXPECT_EQ(printed([&](std::ostream& out) { printBoundVector(out, plains, 0); }), "[]");
}

// Print prefix and matrix notation are global settings, so the test puts both back to their
// defaults; each matrix row gets the prefix, tab-separated entries and a trailing backslash.
TEST(ZoneText, MatricesWithTheRowPrefix)
{
    const DbmRef zone = makeZone(2, {{1, 0, lt(4)}});
    setPrintPrefix("p");
    EXPECT_EQ(printed([&](std::ostream& out) { printDbm(out, zone); }), "p<=0\t<=0\t\\\np<4\t<=0\t\\\n");
    setPrintPrefix(nullptr);
    EXPECT_EQ(printPrefix(), "");
    EXPECT_EQ(printed([&](std::ostream& out) { printRawMatrix(out, zone.matrix(), 2); }),
              "<=0\t<=0\t\\\n<4\t<=0\t\\\n");
    // An empty zone, a null matrix and dimension 0 each print nothing.
    EXPECT_EQ(printed([&](std::ostream& out) { printDbm(out, DbmRef::emptyZone(2)); }), "");
    EXPECT_EQ(printed([&](std::ostream& out) { printRawMatrix(out, nullptr, 2); }), "");
    EXPECT_EQ(printed([&](std::ostream& out) { printRawMatrix(out, zone.matrix(), 0); }), "");

    EXPECT_FALSE(matrixNotation());
    setMatrixNotation(true);
    EXPECT_TRUE(matrixNotation());
    setMatrixNotation(false);
}

TEST(ZoneText, DiffAgainstTheClosure)
{
    // x <= 2 with an unclosed y - x <= 1: the closure adds y <= 3 and x - y <= 2.
    const RawBound open[] = {le(0), le(0), le(0), le(2), le(0), 0x7ffffffe, 0x7ffffffe, le(1), le(0)};
    // The given matrix comes first, then a blank line and its closure, each entry the closure
    // changed marked with a star.
    EXPECT_EQ(printed([&](std::ostream& out) { printDbmWithClosure(out, open, 3); }),
              "DBM diff 3x3:\n"
              "<=0\t<=0\t<=0\n"
              "<=2\t<=0\t<INF*\n"
              "<INF*\t<=1\t<=0\n"
              "\n"
              "<=0\t<=0\t<=0\n"
              "<=2\t<=0\t<=2*\n"
              "<=3*\t<=1\t<=0\n");
    // When the closure finds the matrix empty, a warning comes before the usual header.
    const RawBound contradiction[] = {le(0), le(-3), le(2), le(0)}; // x >= 3 and x <= 2
    const std::string text = printed([&](std::ostream& out) { printDbmWithClosure(out, contradiction, 2); });
    EXPECT_EQ(text.rfind("Warning: empty DBM! DBM diff 2x2:\n", 0), 0u) << text;
    EXPECT_EQ(printed([&](std::ostream& out) { printDbmDiff(out, nullptr, nullptr, 0); }), "DBM diff 0x0:\n\n");
}

// %.32g writes 0.1 with all digits of its nearest double and 2 with no decimal point; a valuation
// of only the reference clock, or of none, prints just the brackets.
TEST(ClockValuationText, ValuesWithThirtyTwoDigits)
{
    const Names xy({"x", "y"});
    ClockValuation valuation(3);
    valuation[1] = 1.5;
    valuation[2] = 2;
    EXPECT_EQ(valuation.toString(xy), "[ x=1.5 y=2 ]");
    valuation[1] = 0.1;
    EXPECT_EQ(valuation.toString(xy), "[ x=0.10000000000000000555111512312578 y=2 ]");
    EXPECT_EQ(ClockValuation(1).toString(xy), "[ ]");
    EXPECT_EQ(ClockValuation().toString(xy), "[ ]");
}

// ClockValuation(2, 1) holds 3 values, the two counts summed; a copy gets its own array, and a
// moved-from valuation has count 0 until assigned again.
TEST(ClockValuationText, CopiesAreDeep)
{
    ClockValuation valuation(2, 1);
    EXPECT_EQ(valuation.count(), 3u);
    EXPECT_EQ(valuation.clockCount(), 2u);
    EXPECT_EQ(valuation.dynamicClockCount(), 1u);
    valuation[2] = 4;
    ClockValuation copy = valuation;
    copy[2] = 5;
    EXPECT_EQ(valuation[2], 4);
    ClockValuation moved = std::move(copy);
    EXPECT_EQ(moved[2], 5);
    EXPECT_EQ(copy.count(), 0u);
    copy = moved;
    EXPECT_EQ(copy[2], 5);
    EXPECT_EQ(copy.clockCount(), 2u);
}
