#pragma once
// The parts of a query answer that belong to the statistical families (every kind but
// the symbolic ones): their result block and the witness run of their trace section.

#include <cstdint>
#include <string>

class Job;
struct QueryContext;

// True for the kinds whose answer is a statistical result block.
bool isStatisticalAnswer(int32_t kind);

// The result block of a statistical query after the verdict and the diagnostic
// record: its answer lines into the context's output, its plot text into plotText
// (the caller writes the plot text with its dots doubled and closes it).
void writeStatisticalResult(const QueryContext& context, Job& job, std::string& plotText);

// The trace section of a job that holds a witness run; false, with nothing written,
// when it holds none.
bool writeConcreteTraceSection(const QueryContext& context, Job& job);
