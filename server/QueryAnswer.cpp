/*
 * Runs one query and writes its answer: the verdict, a diagnostic when the check ended in a
 * document error, the result block and a trace section. Two scope classes tie cleanup to every
 * exit. One drops the document's errors and warnings, and the other recycles a state made only for
 * rebuilding a trace. A symbolic trace is rebuilt by generateTrace from the start state and the
 * joined trace, and the returned path is then walked forward.
 */
#include "server/QueryAnswer.h"

#include "base/Exceptions.h"
#include "engine/ModelChecker.h"
#include "engine/ScenarioCheck.h"
#include "engine/Path.h"
#include "engine/Trace.h"
#include "engine/VerifierOptions.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "server/DiagnosticRecord.h"
#include "server/Job.h"
#include "server/ProtocolError.h"
#include "server/ReplyFraming.h"
#include "server/StatisticalAnswer.h"
#include "server/SymbolicStateReader.h"
#include "server/TransitionListing.h"

#include <ostream>

namespace {

// Drops the document's errors and warnings when the answer is over, however it ends:
// no error of one query may be reported with the next.
class DiagnosticsOfOneQuery {
public:
    explicit DiagnosticsOfOneQuery(Mavo::TimedAutomataSystem& document) : document(document) {}
    ~DiagnosticsOfOneQuery()
    {
        document.dropErrors();
        document.dropWarnings();
    }
    DiagnosticsOfOneQuery(const DiagnosticsOfOneQuery&) = delete;
    DiagnosticsOfOneQuery& operator=(const DiagnosticsOfOneQuery&) = delete;

private:
    Mavo::TimedAutomataSystem& document;
};

// Gives back a state made for the rebuild; a start state stays the job's.
class RebuildStart {
public:
    // owned is declared before state, so it is set first, and state's initializer may read it.
    // Only a state created here is recycled.
    RebuildStart(Job& job, System& system)
        : owned(job.getStartState() == nullptr ? system.createInitialState() : nullptr),
          state(owned != nullptr ? owned : job.getStartState())
    {}
    ~RebuildStart()
    {
        if (owned != nullptr)
            owned->recycle();
    }
    RebuildStart(const RebuildStart&) = delete;
    RebuildStart& operator=(const RebuildStart&) = delete;
    SymbolicState* get() const { return state; }

private:
    SymbolicState* owned;
    SymbolicState* state;
};

void measure(Job& job)
{
    // Fresh figures are read first, so the record carries the current memory use.
    job.readFigures();
    reportProgress(job);
}

} // namespace

char verdictLetter(int32_t status)
{
    switch (status) {
    case AbstractJob::SATISFIED:
        return 'T';
    case AbstractJob::NOT_SATISFIED:
        return 'F';
    case AbstractJob::MAYBE_SATISFIED:
        return 'M';
    case AbstractJob::MAYBE_NOT_SATISFIED:
        return 'N';
    case AbstractJob::ERROR:
        return 'E';
    default:
        // Any status outside the five above is treated as an internal error.
        throw Bug("Internal error");
    }
}

void writeFeedbackLine(std::ostream& out, const std::string& feedback)
{
    if (feedback.empty())
        return;
    out << "M ";
    for (const char c : feedback) {
        // Each dot is written twice: "a.b" gives "M a..b" followed by a backslash and newline.
        if (c == '.')
            out << '.';
        out << c;
    }
    out << "\\\n";
}

void runQueryAndReport(const QueryContext& context, Job& job, const std::string& queryText)
{
    DiagnosticsOfOneQuery diagnostics(context.document);
    std::ostream& out = context.out;
    const bool verbose = context.options.verbose;

    if (verbose)
        measure(job);
    context.checker.checkJob(job);
    // This clears the cached Load entry, so the verbose record right after looks the entry up
    // again and reports a load of 0.
    job.resetStatisticsCache();
    if (verbose)
        measure(job);

    const char letter = verdictLetter(job.getStatus());
    out << "ok\n" << letter << '\n';

    bool diagnosticWritten = false;
    // Only the document's last error is written, and only when the job ended in ERROR.
    if (job.getStatus() == AbstractJob::ERROR && context.document.anyErrors()) {
        writeDiagnostic(out, context.document.errorList().back(), queryText.c_str());
        diagnosticWritten = true;
    }

    std::string plotText;
    // Statistical kinds write their own feedback line and fill plotText. Other kinds leave
    // plotText empty, so the reply text below is just ".\n".
    if (isStatisticalAnswer(job.getKind()))
        writeStatisticalResult(context, job, plotText);
    else
        writeFeedbackLine(out, context.checker.getResultText());
    writeReplyText(out, plotText);

    // A symbolic trace takes precedence. With neither a symbolic nor a concrete trace, a fixed
    // empty-trace line is written.
    if (job.getTrace()) {
        out << "0\n";
        writeSymbolicTrace(context, job, diagnosticWritten);
    } else if (!writeConcreteTraceSection(context, job)) {
        out << "0 -1 0 \n";
    }
}

void writeSymbolicTrace(const QueryContext& context, Job& job, bool diagnosticWritten)
{
    std::ostream& out = context.out;
    // When joining gives nothing, the first trace alone is used.
    TraceRef joined = concatTraces(job.getTrace(), job.getSecondTrace());
    if (!joined)
        joined = job.getTrace();
    // The trace of a scenario query runs through the composed copy of the model.
    ModelChecker& checker = job.getKind() == QUERY_SCENARIO && scenarioModelChecker() != nullptr
                                ? *scenarioModelChecker()
                                : context.checker;
    System& system = *checker.getSystem();
    RebuildStart start(job, system);

    // The goal picks the rebuilt path that ends in it; a path to an error has none.
    const PropertyKind kind = job.getKind();
    // Only kinds ranked from QUERY_AG to QUERY_AF pass a goal, and none does after a diagnostic.
    const bool withGoal = !diagnosticWritten && kind >= QUERY_AG && kind <= QUERY_AF;
    const ExpressionRef goal = withGoal ? job.getExpression(0) : ExpressionRef();
    const PathRef last = checker.generateTrace(start.get(), *joined, goal.get());

    // The counts are on the wire before the rebuild is checked, so a failed rebuild still leaves
    // them ahead of the error.
    out << joined->size() << ' ' << (job.getSecondTrace() ? job.getSecondTrace()->size() : 0) << '\n';
    if (!last)
        throw ProtocolError("$Cannot_generate_trace");

    // The walk starts at the node that linkSuccessors returns. Each later node carries the
    // transition into its own state.
    Path* node = Path::linkSuccessors(last.get());
    printSymbolicState(out, *node->state);
    for (node = node->successor; node != nullptr; node = node->successor) {
        writeTransitionText(out, node->transition);
        printSymbolicState(out, *node->state);
    }
    out << "\n.\n";
}
