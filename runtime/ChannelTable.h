#pragma once
// The channels of the compiled model, numbered from 1 in the order the compiler lays
// out their cells. A channel cell holds its number, so a synchronisation evaluates to
// the number that selects the record here. The table is process-wide: the model
// checker that compiled the model empties it when it goes, so that the next model
// numbers its channels from 1 again.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct ChannelRecord {
    int32_t number;    // position in the table plus 1; 0 is never a channel
    uint8_t urgent;    // 1 when the channel type carries the urgent prefix
    uint8_t broadcast; // 1 when the channel type carries the broadcast prefix
    std::string name;
};

class ChannelTable {
public:
    // Appends a record and returns its number.
    static int32_t addChannel(bool urgent, bool broadcast, const std::string& name);
    static void clear();
    static void print(std::ostream& out);

    // The record of a channel number between 1 and the number of records.
    static const ChannelRecord& channel(int32_t number) { return channels[static_cast<std::size_t>(number) - 1]; }

    static std::vector<ChannelRecord> channels;
    // Records added with the urgent flag since the last clear; the runtime skips its
    // urgency tests when there are none.
    static uint64_t urgentCount;
};
