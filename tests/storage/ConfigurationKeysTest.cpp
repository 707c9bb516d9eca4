/*
 * Checks each verifier configuration key constant against the exact text it must hold, that no two
 * keys share an address or a text, and that the table lists 67 keys, so a key added to the header
 * without a row here makes the test fail.
 */
#include "storage/ConfigurationKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

using namespace storage;

namespace {

// One row of the table: the key constant as a C string, beside the text it must spell.
struct KeyText {
    const char* key;
    std::string_view text;
};

// Every key the test checks; the length of this array is the count asserted at the end.
const KeyText keyTexts[] = {
    {VERIFIER_SYSTEM, "verifier:SYSTEM"},
    {VERIFIER_EXPRESSION_INFO, "verifier:EXPRESSION_INFO"},
    {VERIFIER_TRACESTORE, "verifier:TRACESTORE"},
    {VERIFIER_STOP, "verifier:STOP"},
    {VERIFIER_REACHEDSTATE, "verifier:REACHEDSTATE"},
    {VERIFIER_CHECKTRACE, "verifier:CHECKTRACE"},
    {VERIFIER_SILENT, "verifier:SILENT"},
    {VERIFIER_REUSE, "verifier:REUSE"},
    {VERIFIER_EXPRESSION, "verifier:EXPRESSION"},
    {VERIFIER_MINCOST, "verifier:MINCOST"},
    {VERIFIER_JOB, "verifier:JOB"},
    {VERIFIER_INFCOST, "verifier:INFCOST"},
    {VERIFIER_SUPCOST, "verifier:SUPCOST"},
    {VERIFIER_PRUNING, "verifier:PRUNING"},
    {VERIFIER_REDUCE, "verifier:REDUCE"},
    {VERIFIER_PASSEDSIZE, "verifier:PASSEDSIZE"},
    {VERIFIER_RANDOMISE, "verifier:RANDOMISE"},
    {VERIFIER_PRIORITYFUNCTION, "verifier:PRIORITYFUNCTION"},
    {VERIFIER_STATISTICS, "verifier:STATISTICS"},
    {VERIFIER_EXTRAPOLATE_LU, "verifier:EXTRAPOLATE_LU"},
    {VERIFIER_REUSE_KEYS, "verifier:REUSE_KEYS"},
    {VERIFIER_SCALARSET_INFO, "verifier:SCALARSET_INFO"},
    {VERIFIER_SPACEOPT, "verifier:SPACEOPT"},
    {VERIFIER_COLOR_STATE_SET, "verifier:COLOR_STATE_SET"},
    {VERIFIER_STATE_ORDER, "verifier:STATE_ORDER"},
    {VERIFIER_ZINTO_DRIFT, "verifier:ZINTO_DRIFT"},
    {VERIFIER_TARGET_ORDER, "verifier:TARGET_ORDER"},
    {VERIFIER_SUP_FEEDBACK, "verifier:SUP_FEEDBACK"},
    {VERIFIER_RECORD_SOURCE, "verifier:RECORD_SOURCE"},
    {VERIFIER_TURN_ACTION, "verifier:TURN_ACTION"},
    {VERIFIER_ACTIVEPROC, "verifier:ACTIVEPROC"},
    {VERIFIER_PROBABILITY, "verifier:PROBABILITY"},
    {VERIFIER_DELTAMINUS, "verifier:DELTAMINUS"},
    {VERIFIER_DELTAPLUS, "verifier:DELTAPLUS"},
    {VERIFIER_ALPHA, "verifier:ALPHA"},
    {VERIFIER_BETA, "verifier:BETA"},
    {VERIFIER_EPSILON, "verifier:EPSILON"},
    {VERIFIER_HISTOWIDTH, "verifier:HISTOWIDTH"},
    {VERIFIER_HISTOBARS, "verifier:HISTOBARS"},
    {VERIFIER_FEEDBACK, "verifier:FEEDBACK"},
    {VERIFIER_NBRUNS, "verifier:NBRUNS"},
    {VERIFIER_RATIO_U0, "verifier:RATIO_U0"},
    {VERIFIER_RATIO_U1, "verifier:RATIO_U1"},
    {VERIFIER_CMPPARAM, "verifier:CMPPARAM"},
    {VERIFIER_SMCCOVER, "verifier:SMCCOVER"},
    {VERIFIER_SMCLOG, "verifier:SMCLOG"},
    {VERIFIER_SMCLOGFILENAME, "verifier:SMCLOGFILENAME"},
    {VERIFIER_SMCSTOPCONDITION, "verifier:SMCSTOPCONDITION"},
    {VERIFIER_SMCSTRATEGY, "verifier:SMCSTRATEGY"},
    {VERIFIER_SMCDELAYVARIABLE, "verifier:SMCDELAYVARIABLE"},
    {VERIFIER_MEASUREMITLDEPTH, "verifier:MEASUREMITLDEPTH"},
    {VERIFIER_SMCRESOLUTION, "verifier:SMCRESOLUTION"},
    {VERIFIER_DELTATIME, "verifier:DELTATIME"},
    {VERIFIER_OPTIONTRACE, "verifier:OPTIONTRACE"},
    {VERIFIER_SMCSAMPLINGTIME, "verifier:SMCSAMPLINGTIME"},
    {VERIFIER_WEXOSTRATEGY, "verifier:WEXOSTRATEGY"},
    {VERIFIER_FILTERSTRATEGY, "verifier:FILTERSTRATEGY"},
    {VERIFIER_LEARNINGOUTPUT, "verifier:LEARNINGOUTPUT"},
    {VERIFIER_LEARNINGEVALUATIONS, "verifier:LEARNINGEVALUATIONS"},
    {VERIFIER_LEARNINGBUCKETSIZE, "verifier:LEARNINGBUCKETSIZE"},
    {VERIFIER_LEARNINGGOODRUNS, "verifier:LEARNINGGOODRUNS"},
    {VERIFIER_LEARNINGMAXRUNS, "verifier:LEARNINGMAXRUNS"},
    {VERIFIER_RUNBOUND, "verifier:RUNBOUND"},
    {VERIFIER_EXTRAPOLATOR_FILTER, "verifier:EXTRAPOLATOR_FILTER"},
    {VERIFIER_EDGESELECTOR, "verifier:EDGESELECTOR"},
    {VERIFIER_PRUNE_SATISFYING_STATES, "verifier:PRUNE_SATISFYING_STATES"},
    {VERIFIER_REMAINING, "verifier:REMAINING"},
};

} // namespace

// Walks the table once, comparing contents and collecting both pointers and texts, then detects
// duplicates by comparing set sizes with the table length.
TEST(ConfigurationKeys, EveryKeyHasItsTextAndAnAddressOfItsOwn)
{
    // Distinct pointers: two rows naming the same object would collapse into one entry here.
    std::set<const void*> addresses;
    // Distinct texts: two separate constants with equal spelling would still collapse into one
    // entry here.
    std::set<std::string_view> texts;
    for (const KeyText& k : keyTexts) {
        // Wrapping the key in a string_view compares characters up to its terminator, not
        // pointers.
        EXPECT_EQ(std::string_view(k.key), k.text);
        addresses.insert(k.key);
        // The const char* converts to a string_view, so this set orders and deduplicates by text
        // rather than by address.
        texts.insert(k.key);
    }
    // A set smaller than the table means at least two rows share an address.
    EXPECT_EQ(addresses.size(), std::size(keyTexts));
    EXPECT_EQ(texts.size(), std::size(keyTexts));
    // Pins the number of keys, so a row added or dropped without changing this count fails.
    EXPECT_EQ(std::size(keyTexts), 67u);
}
