/*
 * Holds the process-wide channel records: addChannel numbers each record one past the current
 * count and counts urgent ones, clear resets both, and print lists each name with its urgency.
 */
#include "runtime/ChannelTable.h"

#include <ostream>

std::vector<ChannelRecord> ChannelTable::channels;
uint64_t ChannelTable::urgentCount = 0;

int32_t ChannelTable::addChannel(bool urgent, bool broadcast, const std::string& name)
{
    const auto number = static_cast<int32_t>(channels.size() + 1);
    channels.push_back(ChannelRecord{number, static_cast<uint8_t>(urgent ? 1 : 0),
                                     static_cast<uint8_t>(broadcast ? 1 : 0), name});
    urgentCount += urgent ? 1 : 0;
    return number;
}

void ChannelTable::clear()
{
    channels.clear();
    urgentCount = 0;
}

void ChannelTable::print(std::ostream& out)
{
    out << "Number of channels: " << static_cast<uint64_t>(channels.size()) << "\n";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // The number printed is the zero-based position, one less than the channel number.
        out << "  " << channels[i].name << " (" << (channels[i].urgent ? "true" : "false") << ", "
            << static_cast<uint64_t>(i) << ")\n";
    }
}
