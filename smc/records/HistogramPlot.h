#pragma once
// The plot blocks of a statistical answer: the text form of one chart each, a "P"
// header, "D" data lines and "C" comment lines, every line ended by a backslash. The
// writers turn a built SampleHistogram into the density, probability, cumulative and
// frequency charts and their confidence-interval variants; each sets precision 15 and
// the default notation for its block and gives the stream back as it found it.

#include <cstdint>
#include <iosfwd>

class SampleHistogram;

void writeDensityPlot(const SampleHistogram& histogram, std::ostream& out, double alpha, double epsilon);
void writeDensityConfidencePlot(const SampleHistogram& histogram, std::ostream& out, const double& alpha,
                                const double& epsilon);
void writeProbabilityPlot(const SampleHistogram& histogram, std::ostream& out, double alpha, double epsilon);
void writeProbabilityConfidencePlot(const SampleHistogram& histogram, std::ostream& out, const double& alpha,
                                    const double& epsilon);
void writeCumulativePlot(const SampleHistogram& histogram, std::ostream& out, double alpha, double epsilon);
void writeCumulativeConfidencePlot(const SampleHistogram& histogram, std::ostream& out, const double& alpha,
                                   const double& epsilon);
void writeFrequencyHistogram(const SampleHistogram& histogram, std::ostream& out, double alpha, double epsilon);

// The blocks of a statistical answer in their order: none for kind 9 or a histogram
// without buckets, the confidence blocks of density and probability only for kind 10.
void writeHistogramPlots(const SampleHistogram& histogram, std::ostream& out, int32_t kind, double alpha,
                         double epsilon);

// The C lines of a block: parameters (when alpha > 0), runs, the displayed sample and
// the mean with its confidence half width (two or more values, alpha > 0).
std::ostream& writeHistogramComments(const SampleHistogram& histogram, std::ostream& out, double alpha,
                                     double epsilon);

// Exact binomial (Clopper-Pearson) limits of k successes in the histogram's runs, each
// at probability alpha / 2; Boost.Math's domain error for alpha / 2 outside [0, 1].
double clopperPearsonLower(uint64_t k, uint64_t n, double alpha);
double clopperPearsonUpper(uint64_t k, uint64_t n, double alpha);

// The series writers: the point count, then " x y" per point; bucket i starts at
// minimum + i * bucketWidth, and the cumulative series have one point more.
void writeDensitySeries(const SampleHistogram& histogram, std::ostream& out);
void writeProbabilitySeries(const SampleHistogram& histogram, std::ostream& out);
void writeCumulativeSeries(const SampleHistogram& histogram, std::ostream& out);
void writeCountSeries(const SampleHistogram& histogram, std::ostream& out);
void writeDensityUpperSeries(const SampleHistogram& histogram, std::ostream& out, double alpha);
void writeDensityLowerSeries(const SampleHistogram& histogram, std::ostream& out, double alpha);
void writeProbabilityUpperSeries(const SampleHistogram& histogram, std::ostream& out, double alpha);
void writeProbabilityLowerSeries(const SampleHistogram& histogram, std::ostream& out, double alpha);
void writeCumulativeUpperSeries(const SampleHistogram& histogram, std::ostream& out, double alpha);
void writeCumulativeLowerSeries(const SampleHistogram& histogram, std::ostream& out, double alpha);
// "2 m bottom m top": a vertical line at m.
void writeAverageLine(std::ostream& out, double m, double bottom, double top);

// Series that no block writes. offset is added to or taken from a probability; z is a
// normal quantile.
void writeProbabilityBandSeries(const SampleHistogram& histogram, std::ostream& out, double offset);
void writeCumulativeWilsonUpperSeries(const SampleHistogram& histogram, std::ostream& out, double z);
void writeCumulativeWilsonLowerSeries(const SampleHistogram& histogram, std::ostream& out, double z);
void writeCumulativeWaldUpperSeries(const SampleHistogram& histogram, std::ostream& out, double z);
void writeCumulativeWaldLowerSeries(const SampleHistogram& histogram, std::ostream& out, double z);
// Clipped at 1; the first point above 1 moves back to where the line crosses 1.
void writeCumulativeShiftedUpSeries(const SampleHistogram& histogram, std::ostream& out, double offset);
// Clipped at 0; the last point below 0 moves on to where the line reaches 0.
void writeCumulativeShiftedDownSeries(const SampleHistogram& histogram, std::ostream& out, double offset);
