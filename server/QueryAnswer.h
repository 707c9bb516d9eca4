#pragma once
// The answer to one query: the check is run on the model checker and everything the
// answer shows is then taken from the job and, for the feedback line, from the model
// checker.
//
//   "ok", the verdict letter, [the diagnostic record of an error in the query],
//   the result block (feedback line, result lines, plot text closed by "."),
//   the trace section.

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Mavo {
class TimedAutomataSystem;
}
class Job;
class ModelChecker;
struct VerifierOptions;

struct QueryContext {
    ModelChecker& checker;
    Mavo::TimedAutomataSystem& document;
    // The server's record: verbose, alpha, epsilon.
    const VerifierOptions& options;
    std::ostream& out;
};

// Runs the job and writes its answer. queryText is the query as received, the source
// text of a diagnostic record about it. The document's errors and warnings are dropped
// afterwards, also when the answer ends with an exception.
void runQueryAndReport(const QueryContext& context, Job& job, const std::string& queryText);

// The first line of the answer after "ok": T, F, M, N or E. Any other status is an
// internal error (Bug).
char verdictLetter(int32_t status);

// "M ", the text with its dots doubled, then a backslash and a newline; nothing for an
// empty text.
void writeFeedbackLine(std::ostream& out, const std::string& feedback);

// The symbolic trace of the job rebuilt from its start state (the given state of a
// check from a state, else the initial state): the transition counts of the whole
// trace and of its second part, then each state and the transition into the next.
// A trace that cannot be rebuilt is answered "$Cannot_generate_trace" after the counts.
void writeSymbolicTrace(const QueryContext& context, Job& job, bool diagnosticWritten);
