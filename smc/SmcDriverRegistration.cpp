/*
 * Stores the factory functions of the five statistical drivers into the engine's shared table.
 * Each call writes the same functions into the same slots, which is why repeating it changes
 * nothing.
 */
#include "smc/SmcDriverRegistration.h"

#include "engine/SmcDrivers.h"
#include "smc/ProbaChecker.h"
#include "smc/ProbaSimulator.h"
#include "smc/ProbaCompareChecker.h"
#include "smc/ProbaEChecker.h"
#include "smc/ProbaMitl.h"

void registerSmcDrivers() {
    SmcDriverFactories& table = smcDriverFactories();
    table.probaChecker = createProbaChecker;
    table.probaSimulator = createProbaSimulator;
    table.probaCompareChecker = createProbaCompareChecker;
    table.probaEChecker = createProbaEChecker;
    table.probaMitl = createProbaMitl;
}
