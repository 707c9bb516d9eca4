/*
 * Writes the result block of statistical queries. Result lines go straight to the answer stream.
 * Plots are gathered in a string that the caller frames as the plot text. The query kind picks
 * which lines and plots appear, and simulations take their own path through the recorded
 * trajectories. The concrete trace section is written here too, but only when the job holds a
 * concrete trace.
 */
#include "server/StatisticalAnswer.h"

#include "engine/ModelChecker.h"
#include "engine/VerifierOptions.h"
#include "runtime/System.h"
#include "server/GuiConcreteTraceSerializer.h"
#include "server/Job.h"
#include "server/QueryAnswer.h"
#include "server/StatisticalResultLines.h"
#include "smc/records/HistogramPlot.h"
#include "smc/records/SimulationTrajectories.h"

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>

namespace {

bool isSimulate(int32_t kind)
{
    return kind == QUERY_SIMULATE || kind == QUERY_SIMULATE_FILTERED;
}

bool isProbabilityEstimate(int32_t kind)
{
    return kind == QUERY_PROBA_BOX_ESTIMATE || kind == QUERY_PROBA_DIAMOND_ESTIMATE;
}

// The x label of a run bound on an expression: the bound as the query wrote it.
std::string boundText(const Job& job)
{
    // A boundKind below 2, or a job without expressions, gives an empty label. Otherwise the label
    // is the source text of the last expression.
    if (job.boundKind < 2 || job.expressionCount() == 0)
        return std::string();
    return job.getLastExpressionSource().text();
}

void writeSimulateResult(const QueryContext& context, Job& job, std::ostream& plot)
{
    const SimulationTrajectories& trajectories = job.trajectories;
    // The filter line is written only for runs recorded under a predicate: recorded runs against
    // total runs, with the alpha option.
    if (trajectories.hasPredicate)
        writeFilterIntervalLine(plot, trajectories.recordedRuns, trajectories.totalRuns, context.options.alpha);
    writeSimulationsPlot(trajectories, plot, job.boundKind, boundText(job));
}

void writeComparisonIfFilled(const Job& job, std::ostream& plot)
{
    if (job.comparison.bucketCount != 0)
        writeComparisonBlock(plot, job.comparison);
}

} // namespace

bool isStatisticalAnswer(int32_t kind)
{
    // Relies on the kind ordering: every kind from QUERY_PROBA_BOX_TEST to QUERY_MITL counts.
    return kind >= QUERY_PROBA_BOX_TEST && kind <= QUERY_MITL;
}

void writeStatisticalResult(const QueryContext& context, Job& job, std::string& plotText)
{
    std::ostream& out = context.out;
    const double alpha = context.options.alpha;
    const double epsilon = context.options.epsilon;
    const int32_t kind = job.getKind();
    std::ostringstream plot;

    // The feedback line comes before any result line, for simulations as well.
    writeFeedbackLine(out, context.checker.getResultText());
    if (isSimulate(kind)) {
        writeSimulateResult(context, job, plot);
        plotText += plot.str();
        return;
    }

    const SampleHistogram& histogram = job.histogram;
    // A histogram counts only with buckets, a positive count and a positive width; a width of 0
    // falls through to the value branches.
    const bool filled = histogram.buckets != nullptr && histogram.bucketCount > 0 && histogram.bucketWidth > 0.0;
    if (filled) {
        if (isProbabilityEstimate(kind) || kind == QUERY_MITL)
            writeBoundsLine(out, job.lower, job.upper);
        if (kind == QUERY_EXPECTATION)
            writeExpectationLine(out, histogram, job.value, alpha);
        // The box estimate gets its bounds line but no histogram plots and no comparison.
        if (kind != QUERY_PROBA_BOX_ESTIMATE) {
            writeHistogramPlots(histogram, plot, kind, alpha, epsilon);
            writeComparisonIfFilled(job, plot);
        }
    } else if (job.value >= 0.0) {
        if (isProbabilityEstimate(kind))
            writeBoundsLine(out, job.lower, job.upper);
        // A comparison block is written only when its bucketCount is nonzero.
        writeComparisonIfFilled(job, plot);
    } else {
        writeComparisonIfFilled(job, plot);
    }
    plotText += plot.str();
}

bool writeConcreteTraceSection(const QueryContext& context, Job& job)
{
    const CompactConcreteTrace* trace = job.getConcreteTrace();
    if (trace == nullptr)
        return false;
    // Uses the context checker's system, not the scenario copy that symbolic traces may use.
    writeConcreteTrace(context.out, *context.checker.getSystem(), *trace);
    return true;
}
