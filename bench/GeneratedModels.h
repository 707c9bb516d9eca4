#pragma once
// What the search benchmarks share: the model texts of bench/models/generate.py and
// a job that counts expansions and samples the resident memory.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/ProcessFigures.h"
#include "engine/AbstractJob.h"
#include "frontend/PropertyEntry.h"

namespace benchmodels {

// The model text the generator writes for the arguments (family and sizes).
inline std::string generate(const std::string& arguments)
{
    const std::string command = std::string("python3 '") + KORVAN_BENCH_MODELS + "/generate.py' " + arguments;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        text.append(buffer, n);
    if (text.empty())
        throw std::runtime_error("no model from " + command);
    return text;
}

// Counts expansions and samples the resident memory now and then.
class BenchJob : public AbstractJob {
public:
    BenchJob() : AbstractJob(PropertyEntry()) {}
    void resetStatisticsCache() override {}
    void progress() override
    {
        if ((++explored & 4095) == 0)
            peak.updatePeaks();
    }
    void reportError(const std::string&) override {}

    uint64_t explored = 0;
    base::ProcessUsage peak;
};

} // namespace benchmodels
