// Node memory handed out by the stored-state set: nodes of every size the lists ask
// for stay whole while others come and go, and freed memory is handed out again.

#include "storage/CSS.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using storage::CSS;
using storage::CSSNode;

namespace {

struct Held {
    CSSNode* node;
    std::size_t bytes;
    unsigned char pattern;
};

void fill(const Held& held) { std::memset(held.node, held.pattern, held.bytes); }

bool intact(const Held& held)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(held.node);
    for (std::size_t k = 0; k < held.bytes; ++k)
        if (bytes[k] != held.pattern)
            return false;
    return true;
}

} // namespace

TEST(CSSNodeMemory, NodesOfEverySizeStayWholeWhileOthersComeAndGo)
{
    // The list fields behind a node: none, a list's key, odd sizes, and one larger
    // than the pooled sizes.
    const std::size_t extras[] = {0, 8, 13, 200, 5000};
    std::vector<Held> held;
    unsigned char pattern = 1;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t extra = extras[static_cast<std::size_t>(round) % std::size(extras)];
        Held h{CSS::allocateNode(extra), sizeof(CSSNode) + extra, pattern++};
        ASSERT_NE(h.node, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(h.node) % alignof(CSSNode), 0u);
        fill(h);
        held.push_back(h);
        // Every third round frees an earlier node, so freed memory is handed out again.
        if (round % 3 == 2) {
            const std::size_t victim = static_cast<std::size_t>(round * 7) % held.size();
            ASSERT_TRUE(intact(held[victim])) << "round " << round;
            CSS::freeNode(held[victim].node);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(victim));
        }
    }
    for (const Held& h : held) {
        EXPECT_TRUE(intact(h));
        CSS::freeNode(h.node);
    }
}

TEST(CSSNodeMemory, AFreedNodeIsHandedOutAgainForItsSize)
{
    CSSNode* first = CSS::allocateNode(8);
    CSS::freeNode(first);
    CSSNode* other = CSS::allocateNode(0);
    CSSNode* again = CSS::allocateNode(8);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first);
    CSS::freeNode(again);
    CSS::freeNode(other);
}
