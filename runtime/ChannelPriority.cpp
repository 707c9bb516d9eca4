/*
 * Stores the channel-priority relation as a bit matrix inside the System. A view sized from the
 * current channel table is built for each operation. Priorities are added pair by pair, and
 * unnamed channels then take over the default index's relation to each named channel. Closing the
 * relation adds its transitive closure, rejects cycles and decides whether the indices form
 * totally ordered levels.
 */
#include "runtime/ChannelPriority.h"

#include <string>

#include <boost/format.hpp>

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"
#include "runtime/System.h"

std::vector<uint32_t> ChannelPriorityMatrix::cleared(uint32_t n)
{
    // (n + 1)² bits rounded up to whole words, computed in 64 bits: 3 channels need 16 bits and
    // one word, 5 channels need 36 bits and two words.
    const uint64_t bits = uint64_t(n + 1) * uint64_t(n + 1);
    return std::vector<uint32_t>(static_cast<std::size_t>((bits + 31) / 32), 0);
}

ChannelPriorityMatrix::ChannelPriorityMatrix(std::vector<uint32_t>& words, uint32_t n) : words(words), dim(n + 1)
{
    // An empty word vector is rejected for any n, since even the default index alone needs one
    // bit.
    if (uint64_t(words.size()) * 32 < uint64_t(dim) * dim)
        throw Bug("The channel priority matrix is not sized for the channel table");
}

uint64_t ChannelPriorityMatrix::bitOf(uint32_t a, uint32_t b) const
{
    if (a >= dim || b >= dim)
        throw Bug("A channel priority names no channel of the table");
    return uint64_t(a) * dim + b;
}

bool ChannelPriorityMatrix::test(uint32_t a, uint32_t b) const
{
    const uint64_t bit = bitOf(a, b);
    return (words[bit / 32] >> (bit % 32) & 1) != 0;
}

void ChannelPriorityMatrix::set(uint32_t a, uint32_t b) { assign(a, b, true); }

void ChannelPriorityMatrix::assign(uint32_t a, uint32_t b, bool value)
{
    const uint64_t bit = bitOf(a, b);
    const uint32_t mask = uint32_t(1) << (bit % 32);
    if (value)
        words[bit / 32] |= mask;
    else
        words[bit / 32] &= ~mask;
}

namespace {

ChannelPriorityMatrix matrixOf(System& system)
{
    return ChannelPriorityMatrix(system.channelPriorities, static_cast<uint32_t>(ChannelTable::channels.size()));
}

} // namespace

void System::addChannelPriority(const std::vector<int32_t>& higher, const std::vector<int32_t>& lower)
{
    // Returns before the view is built, so empty lists also work on an unsized matrix; a negative
    // channel number becomes a large index, and bitOf throws.
    if (higher.empty() || lower.empty())
        return;
    ChannelPriorityMatrix matrix = matrixOf(*this);
    for (int32_t a : higher)
        for (int32_t b : lower)
            matrix.set(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
}

void System::setDefaultChannelPriority(const std::vector<bool>& named)
{
    const auto n = static_cast<uint32_t>(ChannelTable::channels.size());
    if (n < 1)
        return;
    ChannelPriorityMatrix matrix = matrixOf(*this);
    auto isNamed = [&](uint32_t c) { return c < named.size() && named[c]; };
    // For each named c and unnamed i, M[c][i] copies M[c][0] and M[i][c] copies M[0][c], so
    // unnamed channels stand where the default index stands relative to c.
    for (uint32_t c = 1; c <= n; ++c) {
        if (!isNamed(c))
            continue;
        for (uint32_t i = 1; i <= n; ++i) {
            if (isNamed(i))
                continue;
            matrix.assign(c, i, matrix.test(c, 0));
            matrix.assign(i, c, matrix.test(0, c));
        }
    }
}

bool System::closeChannelPriorities(std::string& message)
{
    // A model without priorities has no matrix to close.
    if (channelPriorities.empty())
        return true;
    ChannelPriorityMatrix matrix = matrixOf(*this);
    const uint32_t size = matrix.dimension();
    // With k as the outer loop, every path through intermediate indices ends up as a direct bit.
    for (uint32_t k = 0; k < size; ++k)
        for (uint32_t i = 0; i < size; ++i)
            if (matrix.test(i, k))
                for (uint32_t j = 0; j < size; ++j)
                    if (matrix.test(k, j))
                        matrix.set(i, j);

    // After closure, a cycle shows as a pair related both ways, including an index above itself.
    for (uint32_t i = 0; i < size; ++i)
        for (uint32_t j = 0; j < size; ++j)
            if (matrix.test(i, j) && matrix.test(j, i)) {
                message = (boost::format("$Inconsistent_priorities_for_channels %1% $and %2%") % i % j).str();
                return false;
            }

    // Levels: a label per index, raised along the relation from the default level up.
    std::vector<uint32_t> level(size, 0);
    // Example with two channels, where channel 1 is above both the default index and channel 2:
    // index 1 is raised to 1, index 2 stays at 0, and every pair with different labels is related.
    for (uint32_t j = 1; j < size; ++j)
        for (uint32_t k = j; k < size; ++k)
            if (level[k] == level[j - 1] && (matrix.test(j - 1, k) || matrix.test(k, j - 1)))
                level[k] = j;
    // An unrelated pair on different levels leaves priorityLevels unset, but the answer is still
    // true.
    for (uint32_t j = 0; j < size; ++j)
        for (uint32_t k = 0; k < size; ++k)
            if (level[j] != level[k] && !matrix.test(j, k) && !matrix.test(k, j))
                return true;
    priorityLevels = true;
    return true;
}
