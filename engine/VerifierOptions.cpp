/*
 * Writes fixed statistical defaults, leaving histogram bar width, bar count and sampling time at
 * zero, their unset value.
 */
#include "engine/VerifierOptions.h"

void VerifierOptions::setStatisticalDefaults()
{
    deltaMinus = 0.01;
    deltaPlus = 0.01;
    discretization = 0.01;
    alpha = 0.05;
    beta = 0.05;
    epsilon = 0.05;
    u0 = 0.9;
    u1 = 1.1;
    histogramBarWidth = 0;
    histogramBarCount = 0;
    resolution = 4096;
    samplingTime = 0;
}
