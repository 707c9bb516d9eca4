/*
 * Tests how writeStatisticalResult turns a finished statistical Job into result lines and plot
 * text. The fixture parses one query against a small model and builds a Job from it. Each test
 * then sets the job's estimate, bounds, histogram, comparison or trajectory fields by hand, with
 * no simulation run, and calls answer(). answer() writes the result lines into the QueryContext's
 * stream and the plot text into a separate string, and the test checks both exactly. Alpha and
 * epsilon are set to 0.05 before any job exists.
 */
#include "ConcreteTestModel.h"

#include "frontend/PropertyBuilder.h"
#include "server/Job.h"
#include "server/QueryAnswer.h"
#include "server/StatisticalAnswer.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

using servertest::ConcreteModel;

namespace {

// A's invariant x <= 2 and the guard x >= 2 let P reach B only when x is 2. The variable n gives
// the expectation query something to maximise.
const char* const model = R"(
int n;
clock x;
process P() { state A { x <= 2 }, B; init A; trans A -> B { guard x >= 2; }; }
system P;
)";

// The answer lines and the plot text of a job whose records the test fills.
class StatisticalAnswer : public testing::Test {
protected:
    // Both values feed the written bounds. In the simulation test, 0.05^(1/3) is about 0.368403,
    // the filter bound that test expects.
    StatisticalAnswer() { model.options.alpha = model.options.epsilon = 0.05; }

    // Each call replaces the fixture's job, so answer() always writes about the most recent query.
    Job& jobFor(const std::string& query)
    {
        base::ObjectRef<PropertyBuilder> properties(new PropertyBuilder(model.document));
        properties->parse(query.c_str());
        // Exactly one property and no document errors are required. Otherwise the test is failed
        // and stopped by the throw, so front() is never taken from an empty list.
        if (properties->getProperties().size() != 1 || model.document.anyErrors()) {
            ADD_FAILURE() << "query not parsed: " << query;
            throw std::runtime_error("query not parsed");
        }
        // The progress stream passed here is kept apart from the answer lines, so progress output
        // cannot disturb the expected text.
        job = new Job(properties->getProperties().front(), progress);
        return *job;
    }

    void answer()
    {
        // Both outputs are emptied first, so a second answer() in one test checks only its own
        // output.
        lines.str("");
        plot.clear();
        // The context gathers the model's checker, document and options with the line stream that
        // answer() reads back.
        const QueryContext context{model.modelChecker(), model.document, model.options, lines};
        writeStatisticalResult(context, *job, plot);
    }

    ConcreteModel model{::model};
    std::ostringstream progress;
    base::ObjectRef<Job> job;
    std::ostringstream lines;
    std::string plot;
};

// One bucket holds all three runs, each worth 2.0. The sum is 3 × 2 = 6 and the sum of squares is
// 3 × 4 = 12, so the spread is zero.
void fillHistogram(SampleHistogram& histogram)
{
    histogram.bucketCount = 1;
    histogram.buckets = std::make_unique<uint64_t[]>(1);
    histogram.buckets[0] = 3;
    histogram.bucketWidth = 1.0;
    histogram.runCount = 3;
    histogram.sum = 6.0;
    histogram.sumOfSquares = 12.0;
    histogram.mean = histogram.minimum = histogram.maximum = 2.0;
    histogram.maxBucketCount = 3;
    histogram.distinctValues = {2.0};
}

} // namespace

TEST_F(StatisticalAnswer, AnEstimateWithoutHistogramHasOnlyItsBoundsLine)
{
    // A reachability query (<>) and a safety query ([]) with the same bounds must give the same
    // line.
    for (const char* query : {"Pr[<=10](<> P.B)", "Pr[<=10]([] P.A)"}) {
        Job& job = jobFor(query);
        job.value = 0.3;
        job.lower = 0.2;
        job.upper = 0.4;
        answer();
        // With both bounds strictly inside (0,1), the two-sided form is written, and each decimal
        // point appears as two dots. With no histogram there is no plot text.
        EXPECT_EQ(lines.str(), "R [0..2,0..4]\\\n") << query;
        EXPECT_EQ(plot, "") << query;
    }
}

TEST_F(StatisticalAnswer, NoEstimateNoLines)
{
    Job& job = jobFor("Pr[<=10](<> P.B)");
    // A value of -1 means no estimate, and nothing at all is written.
    job.value = -1.0;
    answer();
    EXPECT_EQ(lines.str(), "");
    EXPECT_EQ(plot, "");
}

TEST_F(StatisticalAnswer, AFilledHistogramGivesSevenBlocksForReachabilityEstimatesAndNoneForSafety)
{
    Job& reach = jobFor("Pr[<=10](<> P.B)");
    reach.value = 1.0;
    reach.lower = 0.9;
    reach.upper = 1.0;
    fillHistogram(reach.histogram);
    answer();
    // The upper bound is 1, so only the lower bound appears, as "≥".
    EXPECT_EQ(lines.str(), "R ≥ 0..9\\\n");
    std::size_t blocks = 0;
    // Blocks are counted by their "P '" header: the first at the very start, then each one that
    // opens a new line.
    for (std::size_t at = plot.find("P '"); at != std::string::npos; at = plot.find("\nP '", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 7u) << plot;

    Job& safety = jobFor("Pr[<=10]([] P.A)");
    // The lower bound is left at its default. The upper bound of 0.1 gives the one-sided "≤" form,
    // and the safety query writes no plot even though it has a histogram.
    safety.value = 0.0;
    safety.upper = 0.1;
    fillHistogram(safety.histogram);
    answer();
    EXPECT_EQ(lines.str(), "R ≤ 0..1\\\n");
    EXPECT_EQ(plot, "");
}

TEST_F(StatisticalAnswer, AnExpectationWithEqualValuesHasAHalfWidthOfZero)
{
    Job& job = jobFor("E[<=10; 3](max: n)");
    job.value = 2.0;
    fillHistogram(job.histogram);
    answer();
    EXPECT_EQ(lines.str(), "R 2 ± 0\\\n");
    // Checking rfind(..., 0) == 0 tests that the plot text begins with the density header.
    EXPECT_EQ(plot.rfind("P 'Probability Density Distribution'", 0), 0u) << plot;
}

TEST_F(StatisticalAnswer, AComparisonGridFollowsTheOtherPlotText)
{
    // A comparison of two probabilities writes no result line. With nothing else recorded, its
    // grid opens the plot text.
    Job& job = jobFor("Pr[<=10](<> P.B) >= Pr[<=10]([] P.A)");
    job.comparison.bucketCount = 1;
    job.comparison.bucketWidth = 1.0;
    job.comparison.values = std::make_unique<double[]>(1);
    job.comparison.values[0] = 0.5;
    answer();
    EXPECT_EQ(lines.str(), "");
    EXPECT_EQ(plot.rfind("P 'Probability comparison' '", 0), 0u) << plot;
    // The data line gives the bucket count 1, the default lower end 0 and the one value 0.5.
    EXPECT_NE(plot.find("D 'comparison' b 0xA0A0A0 1 0 0.5 \\\n"), std::string::npos) << plot;
}

TEST_F(StatisticalAnswer, ASimulationWithAFilterStartsItsPlotTextWithTheFilterInterval)
{
    Job& job = jobFor("simulate[<=10; 3]{n} : P.B");
    // All 3 of 3 recorded runs satisfy the filter, so its interval is one-sided.
    job.trajectories.hasPredicate = true;
    job.trajectories.recordedRuns = 3;
    job.trajectories.totalRuns = 3;
    answer();
    EXPECT_EQ(lines.str(), "");
    // The filter line goes to the plot text, not the result lines, and begins it.
    EXPECT_EQ(plot.rfind("R ≥ 0.368403\\\n", 0), 0u) << plot;
}
