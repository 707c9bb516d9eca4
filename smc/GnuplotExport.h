#pragma once
// The curves of a simulate query on disk: a gnuplot script that draws them into an
// EPS picture and one CSV data file per run and series. Nothing reports a file that
// cannot be written: its stream stays failed and the export goes on.

#include <cstddef>
#include <fstream>
#include <ostream>
#include <string>

#include "smc/records/SimulationTrajectories.h"

// The per-series step of the export: called once per series in series order, it
// writes the series' data files and plot entries, then moves to the next series.
struct writeGnuplotSeries {
    writeGnuplotSeries(const std::string& baseName, std::ostream& script, std::size_t seriesCount)
        : baseName(baseName), script(script), seriesCount(seriesCount) {}

    void operator()(const SimulationSeries& series);

    std::string baseName;
    std::ostream& script;
    std::ofstream data;  // reused for every data file
    std::size_t seriesCount;
    std::size_t index = 0;
};

// baseName + ".plot" and the data files baseName["-s" r]"-e" s ".csv"; nothing at all
// without series.
void exportGnuplot(const SimulationTrajectories& trajectories, const std::string& baseName);
