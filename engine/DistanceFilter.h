#pragma once
// Guides a search toward its goal: a static analysis of the automata estimates how far
// every edge is from making the query true, and each successor gets that estimate in
// the meta variable "#dist", which a priority waiting order reads. Successors from
// which the analysis finds the query unreachable are dropped. Does nothing until told
// "verifier:TARGET_ORDER".

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/Object.h"
#include "pipeline/Filter.h"
#include "runtime/Expression.h"
#include "runtime/System.h"
#include "storage/Successor.h"

class Edge;
class FilterConfiguration;
class Location;
class Variable;

namespace pipeline {
class Connectable;
}

inline constexpr int32_t DISTANCE_UNREACHABLE = 2147483647;
inline constexpr int32_t DISTANCE_SATURATED = 0x7ffffffe;

// sat(x + y): sums that fall below x (negative weights) or exceed the saturated
// value stay at the saturated value, so no distance ever wraps.
int32_t saturatedSum(int64_t x, int64_t y);

// Reads an integer setting of the environment: absent gives the default, leading text
// that is no number gives 0, and a value beyond 32 bits ends the process.
int32_t readDistanceSetting(const char* name, int32_t fallback);

// The static analysis behind the filter, rebuilt for every run.
class DistanceContext {
public:
    struct Weights {
        int32_t edge = 3;
        int32_t process = 1;
        int32_t locations = 0;
        int32_t edges = 0;
        bool clocks = false;
    };

    DistanceContext(System* system, const Weights& weights);

    // Indexes the edges, finds the statically reachable ones and propagates distances
    // backwards from the query; true when the query gives something to aim at.
    bool computeDistances(Expression* query);

    int32_t edgeDistance(const Edge* edge) const;
    bool isEnabled(const Edge* edge) const;
    bool isIndexed(const Edge* edge) const { return edgeIndex.count(edge) != 0; }
    const Weights& getWeights() const { return weights; }

    // The Graphviz picture of which processes influence which through shared
    // variables and channels.
    void writeDistanceMap(std::ostream& out) const;

    std::map<Variable*, std::vector<Edge*>> writers;
    std::map<Variable*, std::vector<Edge*>> readers;
    std::map<int32_t, std::vector<Edge*>> senders;
    std::map<int32_t, std::vector<Edge*>> receivers;

private:
    std::size_t indexOf(const Edge* edge) const;
    void collectDependencies();
    void addDependencies(Edge* edge, const ExpressionRef& expression);
    void computeReachability();
    bool staticallyEnabled(const Edge* edge) const;
    bool hasFlaggedPartner(const Edge* edge, const std::map<int32_t, std::vector<Edge*>>& partners, int32_t channel) const;
    Variable* relevantVariable(uint32_t globalIndex) const;
    void propagate(Edge* edge, int32_t distance);
    void pushCalls(Edge* edge, int32_t distance, std::vector<std::pair<Edge*, int32_t>>& calls) const;
    void addChannelCalls(Edge* edge, int32_t distance, std::vector<std::pair<Edge*, int32_t>>& calls) const;
    int32_t processTerms(int32_t distance, const Process* process) const;

    base::ObjectRef<System> system;
    Weights weights;
    uint64_t processCount = 0;
    std::unordered_map<const Edge*, std::size_t> edgeIndex;
    std::vector<int32_t> edgeDistances;
    std::vector<bool> enabled;
};

class DistanceFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    void connect() override;
    void setProperty(const char* key, void* value) override;
    bool put(storage::Successor* item) override;

    bool isActive() const { return active; }
    const DistanceContext* getContext() const { return context.get(); }

private:
    bool enabled = false;
    bool active = false;
    std::unique_ptr<DistanceContext> context;
    base::ObjectRef<System> system;
    ExpressionRef query;
    Variable* distVariable = nullptr;
    int32_t cost = 0;
    int32_t crossCost = 1;
};

pipeline::Connectable* createDistanceFilter(FilterConfiguration& registry);
