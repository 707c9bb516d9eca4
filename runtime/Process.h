#pragma once
// One automaton of the runtime model: a process of the system line or an instance of
// a dynamic template. After compilation, computeLocalBounds prepares what exploration
// needs per location: edge lists, urgency data, loop-entry marks, local clock bounds
// and live variables.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Object.h"
#include "runtime/Edge.h"
#include "runtime/Expression.h"
#include "runtime/ModelVisitor.h"

class ClockVariable;
class Location;
class Symbol;
class System;
class Variable;

class Process : public base::Object, public ModelElement {
public:
    Process(uint32_t locationCount, std::string name);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() override;

    // Locations, then edges, then the process itself.
    void accept(ModelVisitor& visitor) override;

    void setLocation(int32_t i, Location* location) { locations[static_cast<std::size_t>(i)] = location; }
    void setEdges(const std::vector<EdgeRef>& list) { edges = list; }
    std::vector<EdgeRef>& getEdges() { return edges; }

    void addInputChannel(int32_t channel) { addChannel(inputChannels, channel); }
    void addOutputChannel(int32_t channel) { addChannel(outputChannels, channel); }
    void addCspChannel(int32_t channel) { addChannel(cspChannels, channel); }
    static bool hasChannel(const std::vector<uint32_t>& set, int32_t channel);

    // Edge indexing and urgency data; with indexOnly nothing more. Otherwise also the
    // local clock bounds, propagated backwards along the edges (clock copies followed
    // when asked), and the live variables.
    void computeLocalBounds(System& system, bool followClockCopies, bool indexOnly);
    // Depth-first from the start location: a location reached again while on the path
    // is a loop entry. marks holds one entry per location, all 0 at the start.
    void markLoopEntries(int32_t start, int32_t* marks);
    // Active clocks of every location and edge; an active hybrid clock is refused.
    void checkHybridClocks(System& system);

    Location* initialLocation = nullptr;
    std::vector<Location*> locations;
    std::vector<ClockVariable*> clockVariables;
    std::vector<std::vector<EdgeRef>> outgoing;
    std::vector<std::vector<EdgeRef>> incoming;
    std::vector<EdgeRef> edges;
    std::vector<Variable*> ownVariables;
    std::vector<Variable*> parameterVariables;
    std::vector<Variable*> doubleVariables;
    std::vector<ExpressionRef> dynamicExpressions;
    // Bit c stands for channel c; empty until the first channel is added.
    std::vector<uint32_t> inputChannels;
    std::vector<uint32_t> outputChannels;
    std::vector<uint32_t> cspChannels;
    int32_t index = -1;
    std::string name;
    std::string templateName;
    std::vector<std::pair<std::string, std::string>> parameterTexts;  // (argument, parameter)
    int32_t priority = 0;
    int32_t instanceNumber = 0;
    int32_t dynamicTemplate = 0;
    Symbol* symbolEntry = nullptr;

private:
    static void addChannel(std::vector<uint32_t>& set, int32_t channel);
    void indexEdges();
    void computeBounds(System& system, bool followClockCopies);
    void computeLiveVariables(System& system);
};

using ProcessRef = base::ObjectRef<Process>;
