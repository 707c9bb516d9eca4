/*
 * Writes one gnuplot plot entry and one CSV file per run of a series, numbering the files by
 * series and run. Stream failures are left unreported.
 */
#include "smc/GnuplotExport.h"

#include <algorithm>
#include <iomanip>
#include <ios>

void writeGnuplotSeries::operator()(const SimulationSeries& series) {
    std::string title = series.text;
    // Spaces are removed from the key title; the CSV header keeps the full text.
    title.erase(std::remove(title.begin(), title.end(), ' '), title.end());
    const std::size_t runCount = series.runs.size();
    for (std::size_t r = 0; r < runCount; ++r) {
        // Every entry after the very first starts with a comma and an escaped newline, which
        // continues the single plot command.
        if (index != 0 || r != 0)
            script << ",\\\n\t";
        std::string name = baseName;
        // Runs get the -s part only when there are several of them. For example, base "out",
        // series 1 and run 0 of 3 gives out-s0-e1.csv, while a single-run series 0 gives
        // out-e0.csv.
        if (runCount >= 2)
            name += "-s" + std::to_string(r);
        name += "-e" + std::to_string(index) + ".csv";

        // Clears a failed state left from an earlier file, so this open can succeed.
        data.clear();
        data.open(name, std::ios::out | std::ios::trunc);
        data.precision(16);
        data << "# time," << series.text << '\n';
        for (const TrajectoryPoint& point : series.runs[r])
            data << point.time << ',' << point.value << '\n';
        data.close();

        // The colour is printed as six zero-padded hex digits, and decimal is restored for later
        // numbers.
        script << '\'' << name << "' with lines lc rgb '#" << std::hex << std::nouppercase << std::setfill('0')
               << std::setw(6) << curveColour(index, seriesCount, r, runCount) << std::dec << '\'';
        // Only the first run is titled, so the key shows one entry per series.
        if (r == 0)
            script << " title '" << title << '\'';
        else
            script << " notitle";
    }
    ++index;
}

void exportGnuplot(const SimulationTrajectories& trajectories, const std::string& baseName) {
    if (trajectories.series.empty())
        return;
    std::ofstream script(baseName + ".plot", std::ios::out | std::ios::trunc);
    script << "set terminal epscairo\n"
           << "set output '" << baseName << ".eps'\n"
           << "set title 'Simulations (" << trajectories.series.front().runs.size() << ")'\n"
           << "set key outside center right enhanced Left reverse samplen 1\n"
           << "set grid xtics ytics lc rgb '#808080'\n"
           << "set xlabel 'time'\n"
           << "set ylabel 'value'\n"
           << "set style data points\n"
           << "set datafile separator ','\n"
           << "plot ";
    writeGnuplotSeries step(baseName, script, trajectories.series.size());
    for (const SimulationSeries& series : trajectories.series)
        step(series);
    script << '\n';
}
