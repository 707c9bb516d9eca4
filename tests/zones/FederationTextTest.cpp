// Texts of federations: the constraint text of states and the diagnostic print.

#include "FederationOracle.h"

#include "zones/ClockAccessor.h"
#include "zones/Federation.h"
#include "zones/ZoneText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using dbm::fed_t;
using oracle::Matrix;

// Maps clock 1 to "x" and every other index to "y", so the dimension-3 zones below print clocks 1
// and 2 as x and y.
class Names : public dbm::ClockAccessor {
public:
    std::string getClockName(uint32_t clock) const override { return clock == 1 ? "x" : "y"; }
};

// Builds lo <= x <= hi with both sides non-strict; the lower side is entry (0,1) holding the
// negated constant, so range(1, 2) prints its first row as "<=0 <=-1" and its second as "<=2 <=0".
Matrix range(int32_t lo, int32_t hi) { return oracle::zone(2, {{1, 0, hi, false}, {0, 1, -lo, false}}); }

// Restores the process-wide print settings however a test ends.
struct PrintSettings {
    PrintSettings(const char* prefix, bool matrix) {
        dbm::setPrintPrefix(prefix);
        dbm::setMatrixNotation(matrix);
    }
    // Resets to a null prefix and plain notation rather than to whatever was set before, so every
    // test leaves that state behind even when an expectation fails.
    ~PrintSettings() {
        dbm::setPrintPrefix(nullptr);
        dbm::setMatrixNotation(false);
    }
};

std::string printed(const fed_t& fed) {
    std::ostringstream out;
    dbm::printFederation(out, fed);
    return out.str();
}

TEST(FederationText, ZoneTextsJoinedInListOrder) {
    const Names names;
    EXPECT_EQ(fed_t(3).toString(names), "false");
    const fed_t f = oracle::federationOf(2, {range(1, 2), oracle::zone(2, {{0, 1, -4, true}})});
    EXPECT_EQ(f.toString(names), "(1<=x && x<=2) || (4<x)");
    // Entry (1,2) with bound 0 strict is x - y < 0, printed "x<y", while an upper bound and a
    // negated lower bound of the same 3 collapse to "x==3".
    const fed_t g = oracle::federationOf(3, {oracle::zone(3, {{1, 0, 3, false}, {0, 1, -3, false}}),
                                             oracle::zone(3, {{1, 2, 0, true}})});
    EXPECT_EQ(g.toString(names), "(x==3) || (x<y)");
    // A zone with no constraint prints "true"; passing true as the second argument lists the
    // implicit 0<=x instead.
    const fed_t unconstrained = oracle::federationOf(2, {oracle::unconstrained(2)});
    EXPECT_EQ(unconstrained.toString(names), "true");
    EXPECT_EQ(unconstrained.toString(names, true), "(0<=x)");
}

TEST(FederationText, PlainNotation) {
    const PrintSettings settings("p", false);
    // Plain notation with no zones gives the count 0 and no space before the braces.
    EXPECT_EQ(printed(fed_t(3)), "0 DBM 3x3{}");
    // Each matrix row starts with the prefix and ends each entry with a tab and the row with a
    // backslash; the closing brace is prefixed too.
    EXPECT_EQ(printed(oracle::federationOf(2, {range(1, 2)})),
              "1 DBM 2x2 {\n"
              "p<=0\t<=-1\t\\\n"
              "p<=2\t<=0\t\\\n"
              "p}");
    // Two zones switch the header to "DBMs" and are separated by a prefixed comma line.
    EXPECT_EQ(printed(oracle::federationOf(2, {range(1, 2), range(0, 0)})),
              "2 DBMs 2x2 {\n"
              "p<=0\t<=-1\t\\\n"
              "p<=2\t<=0\t\\\n"
              "p,\n"
              "p<=0\t<=0\t\\\n"
              "p<=0\t<=0\t\\\n"
              "p}");
    const Matrix unit{dbm::rawLessEqualZero};
    // The one-entry matrix is printed without the prefix or the tab and backslash of larger rows.
    EXPECT_EQ(printed(oracle::federationOf(1, {unit})), "1 DBM 1x1 {\n<=0\np}");
}

TEST(FederationText, MatrixNotation) {
    const PrintSettings settings("p", true);
    EXPECT_EQ(printed(fed_t(2)), "Fed(2) {}");
    EXPECT_EQ(printed(oracle::federationOf(2, {range(1, 2)})),
              "Fed(2) { matrix\\\n"
              "p<=0\t<=-1\t\\\n"
              "p<=2\t<=0\t\\\n"
              "p}");
    // In matrix notation several zones are bracketed, each introduced by "matrix\" after the
    // prefix or the comma.
    EXPECT_EQ(printed(oracle::federationOf(2, {range(1, 2), range(0, 0)})),
              "Fed(2) {[\n"
              "p matrix\\\n"
              "p<=0\t<=-1\t\\\n"
              "p<=2\t<=0\t\\\n"
              "p,matrix\\\n"
              "p<=0\t<=0\t\\\n"
              "p<=0\t<=0\t\\\n"
              "p]}");
    const Matrix unit{dbm::rawLessEqualZero};
    EXPECT_EQ(printed(oracle::federationOf(1, {unit})), "Fed(1) { matrix\\\n<=0 }");
}

} // namespace
