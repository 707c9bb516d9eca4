#pragma once
// The server's options record. setOptions changes it, getSystemInfo turns on
// verbose, and the model checker takes a copy of it when it is made.

#include <cstdint>
#include <string>

struct VerifierOptions {
    std::int32_t stateRepresentation = 1; // 0 DBM, 1 compact, 2 bit-state hashing, 3 convex hull
    std::int32_t searchOrder = 0;         // 0 breadth, 1 depth, 2 random depth, 3 optimal, 4 random optimal
    std::int32_t traceKind = 0;           // 0 none, 1 some, 2 optimal
    std::int32_t traceCriterion = 0;      // of an optimal trace: 3 shortest, 1 fastest
    std::int32_t spaceConsumption = 1;    // 0 none, 1 default, 2 aggressive, 3 extreme
    std::uint32_t hashTableBits = 27;     // bit-state hashing uses a table of 2^n bits
    bool reuseStateSpace = false;
    bool verbose = false;
    bool parametricComparison = true;
    bool smcCoverage = false;
    bool smcLog = false;
    bool modest = false;
    bool measureMitlDepth = false;
    std::int32_t extrapolation = 0; // 0 automatic, 1 none, 2 difference, 3 location based, 4 lower/upper

    // Statistical settings: zero until setStatisticalDefaults runs at start.
    double deltaMinus = 0;
    double deltaPlus = 0;
    double discretization = 0;
    double alpha = 0;
    double beta = 0;
    double epsilon = 0;
    double u0 = 0;
    double u1 = 0;
    double histogramBarWidth = 0; // 0: not given
    std::int32_t histogramBarCount = 0; // 0: not given
    std::int32_t resolution = 0;
    std::string probabilityLog;
    double samplingTime = 0; // 0: no sampling

    // The statistical defaults that the main routine writes before the first command.
    void setStatisticalDefaults();

    bool operator==(const VerifierOptions&) const = default;
};
