/*
 * Builds and prints the sampled trajectories of simulation runs. addTrajectoryPoint appends one
 * observed point to a run, dropping repeats and merging points that continue a straight or crowded
 * segment, and throws CannotEvaluateExpression on a non-finite value. writeSimulationsPlot writes
 * one P block with a D line per run, coloured by curveColour through hsvToRgb. describe prints the
 * same points as plain text.
 */
#include "smc/records/SimulationTrajectories.h"

#include <algorithm>
#include <cmath>
#include <ios>
#include <iomanip>
#include <ostream>

#include "runtime/CannotEvaluateExpression.h"

namespace {

// The absolute distance under which two points count as the same and three as collinear, in both
// time and value units.
constexpr double sameDistance = 1e-9;

// The integer nearest to x, halves away from zero, saturated to the int32 range so
// that no input converts out of range; NaN gives 0.
int32_t nearest(float x) {
    if (!(x == x))
        return 0;
    const float r = std::round(x);
    // 2^31 is exact as a float while INT32_MAX is not, so the bound is tested against 2^31.
    if (r >= 2147483648.0f)
        return INT32_MAX;
    if (r < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

}  // namespace

bool addTrajectoryPoint(TrajectoryRun& run, double time, double value, double tolerance, const LastPoint& last,
                        const SimulationSeries& series, Mavo::source_range_t sourceRange) {
    // A non-finite value stops the evaluation and is reported against the series' source range.
    if (!std::isfinite(value))
        throw CannotEvaluateExpression("Overflow on observed variable: " + series.text, sourceRange.start,
                                       sourceRange.end, -1, series.text);
    const std::size_t n = run.size();
    if (n > 0) {
        const TrajectoryPoint l = run[n - 1];
        const double dt = time - l.time;
        const double dv = value - l.value;
        // A point within sameDistance of the last one in both time and value adds nothing and is
        // dropped.
        if (-sameDistance < dt && dt < sameDistance && -sameDistance < dv && dv < sameDistance)
            return false;
        if (n >= 2) {
            const TrajectoryPoint p = run[n - 2];
            const double u = l.time - p.time;
            const double w = l.value - p.value;
            const double a = time - p.time;
            const double b = value - p.value;
            // With p the second-last point and l the last, cross is the 2D cross product of l - p
            // and the new point minus p; a value near 0 means the three lie on one line.
            const double cross = b * u - a * w;
            const bool collinear = -sameDistance <= cross && cross <= sameDistance;
            // close means both time steps from p are within tolerance, so the points crowd one
            // instant whatever their values.
            const bool close = -tolerance <= u && u <= tolerance && -tolerance <= a && a <= tolerance;
            if (collinear || close) {
                const double dot = a * u + b * w;
                // A dot of 0 or more means the new point lies on the same side of p as l. If it is
                // farther from p, it replaces l and the segment grows; otherwise it adds nothing
                // and is dropped.
                if (dot >= 0) {
                    if (a * a + b * b > u * u + w * w) {
                        run[n - 1] = {time, value};
                        return true;
                    }
                    return false;
                }
                // Here the run turns back. When the new point, l and p all lie within tolerance in
                // time of the point before p, p is dropped and l and the new point become the last
                // two.
                if (n >= 3) {
                    const double tq = run[n - 3].time;
                    const double spread =
                        std::max({std::fabs(time - tq), std::fabs(l.time - tq), std::fabs(p.time - tq)});
                    if (spread <= tolerance) {
                        run[n - 2] = l;
                        run[n - 1] = {time, value};
                        return true;
                    }
                }
            }
        }
    }
    // The point dropped last time was the last value before this change.
    if (!last.stored)
        run.push_back({last.time, last.value});
    // Returning true reports that the run changed; every false return above means the point was
    // dropped.
    run.push_back({time, value});
    return true;
}

uint32_t hsvToRgb(float hue, float saturation, float value) {
    // Saturation is capped at 1 but not raised from below; a value above 1 gives the full 255.
    if (saturation > 1.0f)
        saturation = 1.0f;
    int32_t v = 255;
    if (!(value > 1.0f)) {
        const float scaled = value * 255.0f;
        // Below 0 (or NaN) the channel is dark; the integer part otherwise.
        v = scaled > 0.0f ? static_cast<int32_t>(scaled) : 0;
    }
    const uint32_t big = static_cast<uint32_t>(v);
    // Written this way so that a NaN hue is grey too.
    if (!(hue >= 0.0f && hue <= 360.0f))
        return big * 65536u + big * 256u + big;
    // e picks the 60-degree sector and f the position within it. Flipping f in even sectors lets q
    // serve as the rising channel there and the falling one in odd sectors. Example: hue 90 with
    // saturation 1 gives sector 1, f 0.5, q = nearest(127.5) = 128 and p 0, so red 128, green 255,
    // blue 0.
    const float e = hue / 60.0f;
    const int32_t i = static_cast<int32_t>(std::floor(e));
    float f = e - static_cast<float>(i);
    if (i % 2 == 0)
        f = 1.0f - f;
    const uint32_t p = static_cast<uint32_t>(nearest(static_cast<float>(v) * (1.0f - saturation)));
    const uint32_t q = static_cast<uint32_t>(nearest(static_cast<float>(v) * (1.0f - f * saturation)));
    uint32_t red = big;
    uint32_t green = big;
    uint32_t blue = big;
    switch (i) {
    case 0: red = big; green = q; blue = p; break;
    case 1: red = q; green = big; blue = p; break;
    case 2: red = p; green = big; blue = q; break;
    case 3: red = p; green = q; blue = big; break;
    case 4: red = q; green = p; blue = big; break;
    case 5: red = big; green = p; blue = q; break;
    default: break;
    }
    // Packed as 0xRRGGBB, each channel from 0 to 255.
    return red * 65536u + green * 256u + blue;
}

uint32_t curveColour(std::size_t seriesIndex, std::size_t seriesCount, std::size_t runIndex, std::size_t runCount) {
    // Series spread evenly round the hue circle, series s of S at 360 s / S, so 3 series take 0,
    // 120 and 240. Runs fade from saturation 1 towards 0.65; run 2 of 4 is at 0.825.
    const float hue = 360.0f / static_cast<float>(seriesCount) * static_cast<float>(seriesIndex);
    const float saturation = 1.0f - 0.35f / static_cast<float>(runCount) * static_cast<float>(runIndex);
    return hsvToRgb(hue, saturation, 1.0f);
}

void writeSimulationsPlot(const SimulationTrajectories& trajectories, std::ostream& out, int32_t boundKind,
                          const std::string& boundText) {
    const std::vector<SimulationSeries>& series = trajectories.series;
    if (series.empty() || series.front().runs.empty())
        return;
    // The title counts the first series' runs. The x label is steps for boundKind 0, time for 1
    // and boundText otherwise.
    out << "P 'Simulations (" << series.front().runs.size() << ")' '";
    if (boundKind == 0)
        out << "steps";
    else if (boundKind == 1)
        out << "time";
    else
        out << boundText;
    out << "' 'value'\\\n";
    // The points print at 16 significant digits, and the caller's precision is restored at the
    // end.
    const std::streamsize precision = out.precision(16);
    for (std::size_t s = 0; s < series.size(); ++s) {
        const SimulationSeries& one = series[s];
        for (std::size_t r = 0; r < one.runs.size(); ++r) {
            // Only the first run of a series carries its name, so each series is named once.
            if (r == 0)
                out << "D '" << one.text << "' ";
            else
                out << "D '' ";
            // Six hex digits with leading zeros, then back to decimal so the point count and
            // values that follow print in base 10.
            out << "l 0x" << std::hex << std::nouppercase << std::setfill('0') << std::setw(6)
                << curveColour(s, series.size(), r, one.runs.size()) << std::dec;
            const TrajectoryRun& run = one.runs[r];
            // The point count comes first, then the time and value pairs.
            out << ' ' << run.size();
            for (const TrajectoryPoint& point : run)
                out << ' ' << point.time << ' ' << point.value;
            out << " \\\n";
        }
    }
    out.precision(precision);
}

void SimulationTrajectories::describe(std::ostream& out) const {
    // Prints each run's index and its (time,value) pairs at 16 digits, restoring the caller's
    // precision afterwards.
    const std::streamsize precision = out.precision(16);
    for (const SimulationSeries& one : series) {
        out << one.text << ":\n";
        for (std::size_t r = 0; r < one.runs.size(); ++r) {
            out << '[' << r << "]:";
            for (const TrajectoryPoint& point : one.runs[r])
                out << " (" << point.time << ',' << point.value << ')';
            out << '\n';
        }
    }
    out.precision(precision);
}
