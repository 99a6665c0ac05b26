// CDS_Treap: the balanced tree the containers share, a treap over node ids 0 .. capacity - 1.
// It owns the shape only (children and weights) and its joins, splits and walks; the order of the
// nodes and what each node knows of its subtree belong to the caller, which passes the order as a
// predicate and a Pull that makes a node's summary again from its children's. The priority queue's
// value index (DS_Priority.cpp) and the replayed insertions of ds_list_sort (DS_Sort.cpp) use it.
//
// Weights come from a fixed xorshift sequence, not from the data or the game's random state, so
// the same operations give the same shape and a depth of O(log n) whatever the values are; the
// joins and splits recurse that deep, the walk not at all.
// Depends on: MemoryManager. Main thread only.
#pragma once
#include "Platform/MemoryManager.h"

#include <cstdint>

class CDS_Treap
{
public:
    static constexpr int32_t kNone = -1;

    CDS_Treap() = default;
    ~CDS_Treap();
    CDS_Treap(const CDS_Treap&) = delete;
    CDS_Treap& operator=(const CDS_Treap&) = delete;

    // Room for the node ids below nodes; grows by doubling, so reserving one more at a time stays
    // linear. The nodes already in the tree keep their links.
    void Reserve(int32_t nodes);
    // Frees the arrays; the treap is empty and has no room.
    void Free();

    int32_t Capacity() const { return m_capacity; }
    int32_t Root() const { return m_root; }
    int32_t Left(int32_t node) const { return m_left[node]; }
    int32_t Right(int32_t node) const { return m_right[node]; }

    // Puts node (a reserved id not in the tree) in after every node for which toLeft is true.
    // toLeft must be true on a prefix of the order: the nodes that come before node.
    template <class ToLeft, class Pull> void Insert(int32_t node, ToLeft&& toLeft, Pull&& pull)
    {
        MakeLeaf(node);
        pull(node);
        int32_t before, rest;
        Split(m_root, toLeft, before, rest, pull);
        m_root = Join(Join(before, node, pull), rest, pull);
    }

    // Takes node (which is in the tree) out; before(n) says whether node comes before n.
    template <class Before, class Pull> void Remove(int32_t node, Before&& before, Pull&& pull)
    {
        m_root = RemoveFrom(m_root, node, before, pull);
    }

    // Visits every node in order, without recursion.
    template <class Visit> void Walk(Visit&& visit) const
    {
        int32_t* stack = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * static_cast<size_t>(m_capacity > 0 ? m_capacity : 1), false));
        int32_t depth = 0;
        for (int32_t t = m_root; t != kNone || depth > 0;)
        {
            for (; t != kNone; t = m_left[t]) stack[depth++] = t;
            t = stack[--depth];
            visit(t);
            t = m_right[t];
        }
        MemoryManager_Free(stack);
    }

private:
    void MakeLeaf(int32_t node);

    template <class Pull> int32_t Join(int32_t a, int32_t b, Pull& pull)
    {
        if (a == kNone) return b;
        if (b == kNone) return a;
        if (m_weight[a] > m_weight[b])
        {
            m_right[a] = Join(m_right[a], b, pull);
            pull(a);
            return a;
        }
        m_left[b] = Join(a, m_left[b], pull);
        pull(b);
        return b;
    }

    template <class ToLeft, class Pull> void Split(int32_t t, ToLeft& toLeft, int32_t& before, int32_t& rest, Pull& pull)
    {
        if (t == kNone)
        {
            before = rest = kNone;
            return;
        }
        if (toLeft(t))
        {
            Split(m_right[t], toLeft, m_right[t], rest, pull);
            before = t;
        }
        else
        {
            Split(m_left[t], toLeft, before, m_left[t], pull);
            rest = t;
        }
        pull(t);
    }

    template <class Before, class Pull> int32_t RemoveFrom(int32_t t, int32_t node, Before& before, Pull& pull)
    {
        if (t == kNone) return kNone; // not in the tree: nothing to take out
        if (t == node) return Join(m_left[t], m_right[t], pull);
        if (before(t)) m_left[t] = RemoveFrom(m_left[t], node, before, pull);
        else m_right[t] = RemoveFrom(m_right[t], node, before, pull);
        pull(t);
        return t;
    }

    int32_t m_root = kNone;
    int32_t m_capacity = 0;
    uint32_t m_seed = 2463534242u;
    int32_t* m_left = nullptr;
    int32_t* m_right = nullptr;
    uint32_t* m_weight = nullptr;
};
