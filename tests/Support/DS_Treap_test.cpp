// The shared treap's removal: a node that is not in the tree means the caller's index is broken
// (a value changed while indexed, a position removed twice), which a checked build stops at.
#include "Support/DS_Treap.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A treap of the nodes 0 .. count - 1 ordered by id, with nothing to pull.
struct IdTreap
{
    CDS_Treap tree;
    explicit IdTreap(int32_t count)
    {
        tree.Reserve(count);
        for (int32_t node = 0; node < count; ++node)
            tree.Insert(node, [node](int32_t n) { return n < node; }, [](int32_t) {});
    }
    void Remove(int32_t node)
    {
        tree.Remove(node, [node](int32_t n) { return node < n; }, [](int32_t) {});
    }
    std::vector<int32_t> InOrder()
    {
        std::vector<int32_t> nodes;
        tree.Walk([&nodes](int32_t n) { nodes.push_back(n); });
        return nodes;
    }
};
} // namespace

TEST(DsTreapDeathTest, RemovingANodeNotInTheTreeStopsACheckedBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    IdTreap t(8);
    t.Remove(3);
    t.Remove(0);
    t.Remove(7);
    EXPECT_EQ(t.InOrder(), (std::vector<int32_t>{1, 2, 4, 5, 6}));
    EXPECT_DEBUG_DEATH(t.Remove(3), "not in the tree");
    // Reserved but never put in.
    IdTreap u(4);
    u.tree.Reserve(6);
    EXPECT_DEBUG_DEATH(u.Remove(5), "not in the tree");
    EXPECT_EQ(u.InOrder(), (std::vector<int32_t>{0, 1, 2, 3}));
}
