// The gnuplot script and CSV files of a simulation, written into a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "smc/GnuplotExport.h"

namespace {

namespace fs = std::filesystem;

// Each test writes into its own folder under the system temporary directory, named after the run's
// random seed and the test's name, so tests never read one another's files. base is the path
// prefix that exportGnuplot extends with its suffixes.
class GnuplotExport : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("korvan-gnuplot-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever is left in a folder of the same name before it is created afresh.
        fs::remove_all(folder);
        fs::create_directories(folder);
        base = (folder / "out").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The fixed preamble that exportGnuplot writes before the plot list, with runs as the count in
    // the title. The tests compare whole files, so any change to the preamble must be repeated
    // here.
    std::string header(int runs) const {
        return "set terminal epscairo\nset output '" + base + ".eps'\nset title 'Simulations (" +
               std::to_string(runs) +
               ")'\nset key outside center right enhanced Left reverse samplen 1\n"
               "set grid xtics ytics lc rgb '#808080'\nset xlabel 'time'\nset ylabel 'value'\n"
               "set style data points\nset datafile separator ','\nplot ";
    }

    // Counts every entry in the folder, subfolders included.
    std::size_t files() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
            ++n;
        return n;
    }

    fs::path folder;
    std::string base;
};

// With one run per series, the data files are named -e followed by the series index. The entry
// title drops the spaces of the series text ("y + 1" becomes "y+1") while the CSV header keeps
// them, and 1/3 is written with sixteen significant digits. The folder ends with the script and
// two CSV files.
TEST_F(GnuplotExport, OneRunPerSeriesNamesFilesBySeries) {
    SimulationTrajectories t;
    t.series.resize(2);
    t.series[0].text = "x";
    t.series[0].runs = {{{0, 0}, {2.5, 1.0 / 3}}};
    t.series[1].text = "y + 1";
    t.series[1].runs = {{{0, 1}}};
    exportGnuplot(t, base);
    EXPECT_EQ(read(base + ".plot"), header(1) + "'" + base + "-e0.csv' with lines lc rgb '#ff0000' title 'x',\\\n\t'" +
                                        base + "-e1.csv' with lines lc rgb '#00ffff' title 'y+1'\n");
    EXPECT_EQ(read(base + "-e0.csv"), "# time,x\n0,0\n2.5,0.3333333333333333\n");
    EXPECT_EQ(read(base + "-e1.csv"), "# time,y + 1\n0,1\n");
    EXPECT_EQ(files(), 3u);
}

// With several runs of one series, the files are named -s followed by the run, then -e followed by
// the series. Each run gets the next colour from the list, and only the first run carries the
// title.
TEST_F(GnuplotExport, SeveralRunsNameFilesByRunAndFade) {
    SimulationTrajectories t;
    t.series.resize(1);
    t.series[0].text = "x";
    t.series[0].runs = {{{0, 0}}, {{0, 1}}, {{0, 2}}};
    exportGnuplot(t, base);
    std::string expected = header(3);
    const char* colours[] = {"ff0000", "ff1e1e", "ff3c3c"};
    for (int r = 0; r < 3; ++r) {
        if (r > 0)
            expected += ",\\\n\t";
        expected += "'" + base + "-s" + std::to_string(r) + "-e0.csv' with lines lc rgb '#" + colours[r] + "'" +
                    (r == 0 ? " title 'x'" : " notitle");
        EXPECT_EQ(read(base + "-s" + std::to_string(r) + "-e0.csv"), "# time,x\n0," + std::to_string(r) + "\n");
    }
    EXPECT_EQ(read(base + ".plot"), expected + "\n");
}

// Series without runs produce no data file and an empty plot list, yet the script is still
// written, with a run count of 0.
TEST_F(GnuplotExport, SeriesWithoutRunsWriteOnlyTheScriptHeader) {
    SimulationTrajectories t;
    t.series.resize(2);
    exportGnuplot(t, base);
    EXPECT_EQ(read(base + ".plot"), header(0) + "\n");
    EXPECT_EQ(files(), 1u);
}

// Without any series, not even the script is written.
TEST_F(GnuplotExport, NoSeriesWritesNoFile) {
    SimulationTrajectories t;
    exportGnuplot(t, base);
    EXPECT_EQ(files(), 0u);
}

// A directory at the data file's path makes opening that file fail. The script entry for it is
// written all the same.
TEST_F(GnuplotExport, ADataFileThatCannotBeOpenedStillGetsItsEntry) {
    SimulationTrajectories t;
    t.series.resize(1);
    t.series[0].text = "x";
    t.series[0].runs = {{{0, 0}}};
    // A folder where the data file should go.
    fs::create_directories(base + "-e0.csv");
    exportGnuplot(t, base);
    EXPECT_EQ(read(base + ".plot"), header(1) + "'" + base + "-e0.csv' with lines lc rgb '#ff0000' title 'x'\n");
}

}  // namespace
