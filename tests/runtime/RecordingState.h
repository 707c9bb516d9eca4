#pragma once
// A state that records what clock expressions hand it: every constraint list, every
// floating-point constraint and the delay-scan brackets, in one event log. It answers
// constraint lists from a script, or applies them to a federation of the test's.

#include <cstdint>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/PublicState.h"
#include "zones/Federation.h"

namespace clocktest {

using Triple = std::tuple<uint32_t, uint32_t, int32_t>;

class RecordingState : public PublicState {
public:
    std::vector<int32_t>& getIntValues() override { return ints; }
    const std::vector<int32_t>& getIntValues() const override { return ints; }
    std::vector<double>& getFPValues() override { return fps; }
    const std::vector<double>& getFPValues() const override { return fps; }
    std::vector<int32_t>& getMetaValues() override { return metas; }
    const std::vector<int32_t>& getMetaValues() const override { return metas; }

    bool constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) override {
        std::vector<Triple> list;
        for (uint64_t k = 0; k < count; ++k)
            list.emplace_back(constraints[k].i, constraints[k].j, constraints[k].bound);
        lists.push_back(list);
        events.push_back("constrainAll");
        if (zone)
            return zone->constrainAll(constraints, count);
        if (answers.empty())
            return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool constrainDouble(uint32_t i, uint32_t j, double bound, bool strict) override {
        doubles.push_back({i, j, bound, strict});
        events.push_back("constrainDouble");
        return doubleAnswer;
    }
    bool constrain(uint32_t, uint32_t, int32_t) override {
        events.push_back("constrain");
        return true;
    }
    void resetClock(uint32_t, int32_t) override {}
    void copyClock(uint32_t, uint32_t) override {}
    Location* getLocation(uint32_t) const override { return nullptr; }
    System* getSystem() const override { return nullptr; }
    void setClockValue(uint32_t, double, Mavo::source_range_t) override {}
    void getClockValue(uint32_t, double& value, Mavo::source_range_t) override { value = 0.0; }
    SymbolicState* getSymbolicState() override { return nullptr; }
    ConcreteState* getConcreteState() override { return nullptr; }
    int getExtraProcessCount() const override { return 0; }
    void beginDelayScan() override { events.push_back("beginDelayScan"); }
    void endDelayScan() override { events.push_back("endDelayScan"); }

    struct DoubleCall {
        uint32_t i;
        uint32_t j;
        double bound;
        bool strict;
    };

    std::vector<int32_t> ints = std::vector<int32_t>(4, 0);
    std::vector<int32_t> metas;
    std::vector<double> fps;

    // Every constrainAll list, in call order.
    std::vector<std::vector<Triple>> lists;
    std::vector<DoubleCall> doubles;
    std::vector<std::string> events;
    // Answers of constrainAll in call order; true once they run out.
    std::deque<bool> answers;
    bool doubleAnswer = true;
    // When set, constrainAll applies its list to this federation and answers whether it
    // is still non-empty.
    dbm::fed_t* zone = nullptr;
};

} // namespace clocktest
