#pragma once
// One edge of one process, its template edge's selections fixed: locations, label
// texts and expressions, the channels it may synchronise on, and the template edges
// it stands for, which is how a transition names its edges to the front end.

#include <cstdint>
#include <forward_list>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Object.h"
#include "runtime/Expression.h"
#include "runtime/ModelVisitor.h"

class Location;
class Process;
class PublicState;
class System;

class Edge : public base::Object, public ModelElement {
public:
    // A template edge this edge stands for, with the values chosen for its selects.
    struct Reference {
        int32_t templateEdge;
        std::vector<int32_t> selects;
    };

    Edge();
    Edge(const Edge&) = delete;
    Edge& operator=(const Edge&) = delete;
    ~Edge() override;

    void accept(ModelVisitor& visitor) override;

    // channels: -n for a receive on channel n, +n for the other kinds.
    void setSync(const ExpressionRef& expression, const std::set<int32_t>& channelSet, const std::string& text);
    void setGuard(const ExpressionRef& integer, const ExpressionRef& clockPart, const std::string& text);
    void setUpdate(const ExpressionRef& expression, const std::string& text);
    void setProbability(const ExpressionRef& expression, const std::string& text);
    void setProcess(Process* owner) { process = owner; }
    // Becomes the first entry written by writeReference.
    void addReference(int32_t templateEdge, std::vector<int32_t> selects);

    // A guard that cannot be evaluated is reported at the whole guard's range.
    bool checkIntegerGuard(PublicState* state);
    bool checkGuard(PublicState* state);

    // Variables read by guard, integer guard, synchronisation and update.
    std::set<uint32_t> getGuardDependencies() const;
    // Variables the update may write.
    std::set<uint32_t> getUpdateDependencies() const;
    void computeActiveClocks(const System& system);
    bool isClockActive(uint32_t clock) const
    {
        return activeClocks && clock / 32 < activeClockWords && (activeClocks[clock / 32] >> (clock % 32) & 1) != 0;
    }

    // "process edge selects... ; " for every reference, newest first.
    void writeReference(std::ostream& out) const;
    // "P.src->P.dst { guard, sync, update }".
    std::ostream& print(std::ostream& out) const;

    std::string guardText;
    std::string syncText;
    std::string updateText;
    std::string probabilityText;
    Location* source = nullptr;
    Location* target = nullptr;
    Process* process = nullptr;
    std::forward_list<Reference> references;
    bool controllable = false;
    ExpressionRef sync;
    ExpressionRef guard;
    ExpressionRef integerGuard;
    ExpressionRef update;
    ExpressionRef probability;
    int32_t branchGroup = 0;
    std::set<int32_t> channels;
    std::unique_ptr<uint32_t[]> activeClocks;
    uint32_t activeClockWords = 0;
    uint64_t visitCount = 0;

private:
    static bool check(const ExpressionRef& expression, PublicState* state);
};

using EdgeRef = base::ObjectRef<Edge>;
