#pragma once
// Fills the engine's table of statistical driver factories with the drivers of this
// library. The server calls it once at start; tests that run statistical queries
// through the model checker call it too. Calling it again changes nothing.

void registerSmcDrivers();
