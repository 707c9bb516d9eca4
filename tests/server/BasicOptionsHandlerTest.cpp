/*
 * Feeds option lines through parseOptions into a VerifierOptions record set to statistical
 * defaults and compares the whole record afterwards. An accepted line also normalises the record:
 * switches absent from it are cleared, some values are raised, clamped or rounded, and unknown
 * names and stray words are skipped. A refusal comes back as an OptionsException whose message is
 * built from $-prefixed keys; harmful values leave the record untouched, while other refusals keep
 * settings stored earlier on the line. Errors of the boost parser itself escape as po::error with
 * the record unchanged.
 */
#include "server/BasicOptionsHandler.h"
#include "server/OptionsException.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>

namespace {

namespace po = boost::program_options;

class OptionsLine : public testing::Test {
protected:
    OptionsLine() { options.setStatisticalDefaults(); }

    // The refusal message, or "" when the line was accepted.
    std::string set(const std::string& line)
    {
        // Only OptionsException becomes a message; any other exception, such as the parser's
        // po::error, leaves the test.
        try {
            parseOptions(options, line);
            return "";
        } catch (const OptionsException& e) {
            return e.what();
        }
    }

    VerifierOptions options;
};

TEST_F(OptionsLine, EmptyLineClampsTheRecordAndClearsTheSwitches)
{
    options.reuseStateSpace = true;
    options.modest = true;
    options.resolution = 100;
    options.deltaMinus = 3;
    // An empty line is still processed: both switches fall to false because they are absent, the
    // resolution 100 rises to 256 and the lower delta 3 falls to 1.
    VerifierOptions expected = options;
    expected.reuseStateSpace = false;
    expected.modest = false;
    expected.resolution = 256;
    expected.deltaMinus = 1;

    EXPECT_EQ(set(""), "");
    EXPECT_EQ(options, expected);
}

TEST_F(OptionsLine, StoresEachAcceptedValue)
{
    // The expected changes pin the conversions: -t 1 gives trace kind 2 with criterion 3 and -t2
    // criterion 1, --diagnostic -1 and 0 give kinds 0 and 1 while 5 changes nothing, negative
    // deltas and discretization become 0 and a lower delta of 2 becomes 1, inf becomes DBL_MAX,
    // 300.5 is stored as 301 and 2.5 as 3, an epsilon of 3 becomes 1, and state representation 7
    // changes nothing.
    const struct {
        const char* line;
        std::function<void(VerifierOptions&)> change;
    } cases[] = {
        {"--search-order 1", [](VerifierOptions& o) { o.searchOrder = 1; }},
        {"--search 3", [](VerifierOptions& o) { o.searchOrder = 3; }},
        {"-o2", [](VerifierOptions& o) { o.searchOrder = 2; }},
        {"--alpha=0.1 -B 0.2", [](VerifierOptions& o) { o.alpha = 0.1; o.beta = 0.2; }},
        {"--alpha\r0.25\t-E 0.5", [](VerifierOptions& o) { o.alpha = 0.25; o.epsilon = 0.5; }},
        {"-i 0.8 --u1 1.2 -w 2.5", [](VerifierOptions& o) { o.u0 = 0.8; o.u1 = 1.2; o.histogramBarWidth = 2.5; }},
        {"--lower-delta 2 -P -1", [](VerifierOptions& o) { o.deltaMinus = 1; o.deltaPlus = 0; }},
        {"--discretization -1", [](VerifierOptions& o) { o.discretization = 0; }},
        {"--discretization inf", [](VerifierOptions& o) { o.discretization = DBL_MAX; }},
        {"--diagnostic -1", [](VerifierOptions& o) { o.traceKind = 0; }},
        {"--diagnostic 0", [](VerifierOptions& o) { o.traceKind = 1; }},
        {"-t 1", [](VerifierOptions& o) { o.traceKind = 2; o.traceCriterion = 3; }},
        {"-t2", [](VerifierOptions& o) { o.traceKind = 2; o.traceCriterion = 1; }},
        {"--diagnostic 5", [](VerifierOptions&) {}},
        // A small resolution is stored as given; the next line raises it.
        {"--resolution 100", [](VerifierOptions& o) { o.resolution = 100; }},
        {"-R 300.5", [](VerifierOptions& o) { o.resolution = 301; }},
        {"--histogram-bar-count 2.5", [](VerifierOptions& o) { o.histogramBarCount = 3; }},
        {"-TM", [](VerifierOptions& o) { o.reuseStateSpace = true; o.modest = true; }},
        {"--parametric-comp 0", [](VerifierOptions& o) { o.parametricComparison = false; }},
        {"--smc-coverage", [](VerifierOptions&) {}},
        {"-V", [](VerifierOptions&) {}},
        {"--state-representation 2", [](VerifierOptions& o) { o.stateRepresentation = 2; }},
        {"--state-representation 7", [](VerifierOptions&) {}},
        {"-n 4 -S 3", [](VerifierOptions& o) { o.extrapolation = 4; o.spaceConsumption = 3; }},
        {"--statespace-consumption 0", [](VerifierOptions& o) { o.spaceConsumption = 0; }},
        {"-L runs.log", [](VerifierOptions& o) { o.probabilityLog = "runs.log"; }},
        {"-H 32", [](VerifierOptions& o) { o.hashTableBits = 32; }},
        {"--hashtable-size 5", [](VerifierOptions& o) { o.hashTableBits = 5; }},
        {"--sampling-time 0.5", [](VerifierOptions& o) { o.samplingTime = 0.5; }},
        {"--epsilon 3", [](VerifierOptions& o) { o.epsilon = 1; }},
        // Names that no description knows, and stray words, are passed over.
        {"--no-such-option 5 --alpha 0.2", [](VerifierOptions& o) { o.alpha = 0.2; }},
        {"-x stray --beta 0.3", [](VerifierOptions& o) { o.beta = 0.3; }},
    };
    // Each case starts from fresh defaults so nothing from an earlier case leaks in, and the
    // expected record differs from them only by the case's own change.
    for (const auto& c : cases) {
        VerifierOptions before;
        before.setStatisticalDefaults();
        options = before;
        VerifierOptions expected = before;
        c.change(expected);

        EXPECT_EQ(set(c.line), "") << c.line;
        EXPECT_EQ(options, expected) << c.line;
    }
}

TEST_F(OptionsLine, SuccessiveLinesAccumulate)
{
    // Values persist from line to line, but a switch holds only for the line that names it.
    EXPECT_EQ(set("--alpha 0.1 -T"), "");
    EXPECT_EQ(set("--beta 0.2"), "");
    EXPECT_EQ(options.alpha, 0.1);
    EXPECT_EQ(options.beta, 0.2);
    EXPECT_FALSE(options.reuseStateSpace) << "an absent switch is cleared";
}

TEST_F(OptionsLine, SmallResolutionIsRaisedByTheNextLine)
{
    EXPECT_EQ(set("--resolution 100"), "");
    EXPECT_EQ(options.resolution, 100);
    // The raise comes from the next accepted line, here an empty one, not from the line that
    // stored 100.
    EXPECT_EQ(set(""), "");
    EXPECT_EQ(options.resolution, 256);
}

TEST_F(OptionsLine, RefusedSettingKeepsTheValuesStoredBeforeIt)
{
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"--alpha 0.1 --search-order 9", "$Invalid_value 9 $used_for $search_order"},
        {"--alpha 0.1 --search-order -1", "$Invalid_value -1 $used_for $search_order"},
        {"--alpha 0.1 --statespace-consumption -1", "$Invalid_value -1 $used_for $state-space_optimization"},
        {"--alpha 0.1 -S 4", "$Invalid_value 4 $used_for $state-space_optimization"},
        {"--alpha 0.1 --extrapolation 5", "$Invalid_value 5 $used_for $extrapolation"},
        {"--alpha 0.1 --state-representation 2 -T", "$Cannot_reuse_state_space_when_bit-state_hashing_is_used"},
    };
    // Settings are applied in order: alpha, given first, survives the refusal, while the refused
    // setting keeps its default (search order 0, space consumption 1, extrapolation 0). Bit-state
    // hashing and reuse are refused together once both are on one line.
    for (const auto& c : cases) {
        options = VerifierOptions();
        options.setStatisticalDefaults();
        EXPECT_EQ(set(c.line), c.message) << c.line;
        EXPECT_EQ(options.alpha, 0.1) << c.line;
        EXPECT_EQ(options.searchOrder, 0) << c.line;
        EXPECT_EQ(options.spaceConsumption, 1) << c.line;
        EXPECT_EQ(options.extrapolation, 0) << c.line;
    }
}

TEST_F(OptionsLine, BitStateHashingRefusesReuseOnAnyLaterLine)
{
    // Once state representation 2 is stored, a later line asking for reuse is refused; a line that
    // switches the representation back to 1 can turn reuse on.
    EXPECT_EQ(set("--state-representation 2"), "");
    EXPECT_EQ(set("--reuse-statespace"), "$Cannot_reuse_state_space_when_bit-state_hashing_is_used");
    EXPECT_EQ(set("--state-representation 1 -T"), "");
    EXPECT_TRUE(options.reuseStateSpace);
}

// Values that would hang a statistical query, overflow a conversion or make an
// absurd allocation are refused, and the record stays exactly as it was.
TEST_F(OptionsLine, HarmfulValueIsRefusedAndLeavesTheRecordUnchanged)
{
    // The message echoes the value as formatted by the handler, so 1e12 shows as 1e+12 and 1e20 as
    // 1e+20.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"--hashtable-size 4", "$Invalid_value 4 $used_for $hash_table_size"},
        {"-H 33", "$Invalid_value 33 $used_for $hash_table_size"},
        {"--sampling-time -1", "$Invalid_value -1 $used_for $sampling_time"},
        {"--sampling-time nan", "$Invalid_value nan $used_for $sampling_time"},
        {"--histogram-bar-count -2.5", "$Invalid_value -2.5 $used_for $histogram_bar_count"},
        {"--histogram-bar-count 1e12", "$Invalid_value 1e+12 $used_for $histogram_bar_count"},
        {"--histogram-bar-count 100001", "$Invalid_value 100001 $used_for $histogram_bar_count"},
        {"--histogram-bar-count nan", "$Invalid_value nan $used_for $histogram_bar_count"},
        {"--epsilon 0", "$Invalid_value 0 $used_for $epsilon"},
        {"--epsilon -0.5", "$Invalid_value -0.5 $used_for $epsilon"},
        {"-E nan", "$Invalid_value nan $used_for $epsilon"},
        {"--alpha 0", "$Invalid_value 0 $used_for $alpha"},
        {"--beta -1", "$Invalid_value -1 $used_for $beta"},
        {"--resolution 1e20", "$Invalid_value 1e+20 $used_for $resolution"},
        {"-R nan", "$Invalid_value nan $used_for $resolution"},
        {"--lower-delta nan", "$Invalid_value nan $used_for $lower_delta"},
        {"--discretization nan", "$Invalid_value nan $used_for $discretization"},
        {"-w nan", "$Invalid_value nan $used_for $histogram_bar_width"},
    };
    for (const auto& c : cases) {
        options = VerifierOptions();
        options.setStatisticalDefaults();
        options.resolution = 100; // would be raised by an accepted line
        const VerifierOptions before = options;

        // The harmful value comes first with accepted settings after it, so an unchanged record
        // shows that nothing on the line took effect, neither the later values nor the clearing of
        // switches nor the raise of resolution 100.
        EXPECT_EQ(set(std::string(c.line) + " --u0 0.7 -T --search-order 2"), c.message) << c.line;
        EXPECT_EQ(options, before) << c.line;
    }
}

TEST_F(OptionsLine, RefusedHashTableSizeDoesNotBlockLaterLines)
{
    // A refused size is not stored: the following empty line is accepted and hashTableBits reads
    // 27.
    EXPECT_EQ(set("--hashtable-size 4"), "$Invalid_value 4 $used_for $hash_table_size");
    EXPECT_EQ(set(""), "");
    EXPECT_EQ(options.hashTableBits, 27u);
}

TEST_F(OptionsLine, LargestHistogramBarCountIsAccepted)
{
    // 100000 is the largest count accepted; 100001 is refused in the test above.
    EXPECT_EQ(set("--histogram-bar-count 100000"), "");
    EXPECT_EQ(options.histogramBarCount, 100000);
}

// The option parser's own errors are not refusals of the server: they pass on as
// the library's exceptions, which end the process.
TEST_F(OptionsLine, ParserErrorsPassOnAsTheLibrarysExceptions)
{
    const char* const lines[] = {
        "--u 1",                 // ambiguous: u0, u1, upper-delta
        "--alpha x",             // not a number
        "--hashtable-size x",    // not a number
        "--alpha",               // missing value
        "--modest=1",            // a switch given a value
        "--alpha 0.1 --alpha 0.2", // twice
        "-a 0.1 --alpha 0.2",    // twice, short and long
    };
    // The record is compared after each throw to show that nothing on the line was stored before
    // the parser failed.
    for (const char* line : lines) {
        const VerifierOptions before = options;
        EXPECT_THROW(parseOptions(options, line), po::error) << line;
        EXPECT_EQ(options, before) << line;
    }
}

// Splitting only at spaces, tabs and carriage returns keeps quote characters inside the words, so
// a quoted name with a space becomes two words.
TEST(SplitOptionsLine, SplitsAtWhiteSpaceWithoutQuoting)
{
    EXPECT_EQ(splitOptionsLine(""), std::vector<std::string>());
    EXPECT_EQ(splitOptionsLine(" \t\r "), std::vector<std::string>());
    EXPECT_EQ(splitOptionsLine("  -a 0.1\t--beta=0.2\r"), (std::vector<std::string>{"-a", "0.1", "--beta=0.2"}));
    EXPECT_EQ(splitOptionsLine("-L \"a b\""), (std::vector<std::string>{"-L", "\"a", "b\""}));
}

} // namespace
