#pragma once
// The run statistics kept on locations (entries, time spent) and edges (visits) are
// cleared and written by the System: System::clearStatistics, System::printStatistics.

#include "runtime/System.h"
