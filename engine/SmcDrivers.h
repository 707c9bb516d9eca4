#pragma once
// The statistical drivers are built in a library above the engine; the engine's run
// builders reach their factories through this table, which that library fills when
// the server starts. An empty entry means the driver is not part of this build.

namespace pipeline {
template <typename In, typename Out>
class Filter;
}
class ConcreteState;
class FilterConfiguration;

using SmcDriver = pipeline::Filter<ConcreteState, bool>;
using SmcDriverFactory = SmcDriver* (*)(FilterConfiguration&);

struct SmcDriverFactories {
    SmcDriverFactory probaChecker = nullptr;        // kinds 7 to 10
    SmcDriverFactory probaMitl = nullptr;           // kind 15
    SmcDriverFactory probaCompareChecker = nullptr; // kind 11
    SmcDriverFactory probaEChecker = nullptr;       // kind 12
    SmcDriverFactory probaSimulator = nullptr;      // kinds 13 and 14
};

// The process-wide table.
SmcDriverFactories& smcDriverFactories();
