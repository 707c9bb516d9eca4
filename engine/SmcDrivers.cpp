/*
 * Keeps the one process-wide factory table, built on its first use.
 */
#include "engine/SmcDrivers.h"

SmcDriverFactories& smcDriverFactories()
{
    static SmcDriverFactories table;
    return table;
}
