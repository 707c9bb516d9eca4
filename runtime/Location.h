#pragma once
// One location of one process of the compiled model, with what the analysis of its
// process attaches to it: channel sets and urgent edge lists for the urgency tests of
// states, extrapolation bounds, active clocks and live variables, and the run
// statistics. States refer to locations by address, so a location never moves once
// made (see LocationTable).

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/BitSetPair.h"
#include "runtime/Expression.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/ModelVisitor.h"

class Edge;
class System;

class Location : public ModelElement {
public:
    // A clock rate declared in the location.
    struct Rate {
        ExpressionRef clock;  // yields the clock index
        ExpressionRef rate;   // double-valued
        int32_t notConstant;
    };

    Location(int32_t index, int32_t processIndex, int32_t localIndex, std::string name, bool committed, bool urgent);
    Location(Location&&) = default;
    Location(const Location&) = delete;
    Location& operator=(const Location&) = delete;
    ~Location() override;

    void accept(ModelVisitor& visitor) override;

    // The invariant's reads become live here.
    void setInvariant(const ExpressionRef& expression, const std::string& text);
    void addRate(const ExpressionRef& clock, const ExpressionRef& rate, int32_t notConstant);
    // Empty channel sets sized to the current channel table.
    void resizeChannelSets();
    // "{ " text "}" and a line end.
    std::ostream& printInvariant(std::ostream& out) const;
    // Marks every clock bounded here; an active hybrid clock is a RuntimeException.
    void computeActiveClocks(const System& system);
    bool isClockActive(uint32_t clock) const
    {
        return activeClocks && clock / 32 < activeClockWords && (activeClocks[clock / 32] >> (clock % 32) & 1) != 0;
    }

    // Live variables through a caller's bit buffer, so that a membership test is a word
    // test. Numbers beyond the buffer are looked up in the set instead.
    void getLiveVariables(uint32_t* words, std::size_t wordCount) const;
    bool addLiveVariables(const std::set<uint32_t>& numbers, uint32_t* words, std::size_t wordCount);
    // Adds the numbers of a that are not in b.
    bool addLiveDifference(const std::set<uint32_t>& a, const std::set<uint32_t>& b, uint32_t* words,
                           std::size_t wordCount);

    int32_t index;
    int32_t localIndex;
    bool committed;
    bool urgent;
    bool loopEntry = false;
    bool fpGuard = false;
    std::string name;
    BitSetPair channels;        // non-broadcast channels received on (first) and sent on (second)
    BitSetPair urgentChannels;  // the same, urgent channels only
    std::vector<Edge*> urgentSyncEdges;
    std::vector<Edge*> urgentBroadcastEdges;
    ExpressionRef costRate;
    std::vector<Rate> rates;
    ExpressionRef invariant;
    ExpressionRef expRate;
    std::string invariantText;
    std::string expRateText;
    int32_t processIndex;
    ExtrapolationInfo localBounds;
    std::unique_ptr<uint32_t[]> activeClocks;
    uint32_t activeClockWords = 0;
    std::set<uint32_t> liveVariables;
    int32_t distance = -1;
    bool distanceMark = false;
    uint64_t enteredCount = 0;
    double timeSpent = 0.0;
};
