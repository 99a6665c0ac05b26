// CDS_Treap: the balanced tree the containers share, a treap over node ids 0 .. capacity - 1.
// It owns the shape only (children and weights) and its joins, splits and walk; the order of the
// nodes and what each node knows of its subtree belong to the caller, which passes the order as a
// predicate and a Pull that makes a node's summary again from its children's. The priority queue's
// value index (DS_Priority.cpp) and the replayed insertions of ds_list_sort (DS_Sort.cpp) use it.
//
// Weights come from a fixed xorshift sequence, not from the data or the game's random state, so
// the same operations give the same shape and a depth of O(log n) whatever the values are. Nothing
// recurses: each operation goes down one path, keeping it in an array as long as the tree could
// be, and pulls the nodes on it from the bottom up once their links are final.
// Depends on: MemoryManager. Main thread only.
#pragma once
#include "Platform/MemoryManager.h"

#include <cassert>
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

    // Where a node lies against the place being looked for: kAfter, kBefore, or kLastBefore when
    // it is the last node before it (so its right subtree is after it without looking there).
    enum Side : int { kAfter = 0, kBefore = 1, kLastBefore = 2 };

    // Puts node (a reserved id not in the tree) in at the place side describes: side(n) answers
    // a Side, or true for kBefore and false for kAfter, for the nodes met on the way down.
    template <class SideOf, class Pull> void Insert(int32_t node, const SideOf& side, const Pull& pull)
    {
        MakeLeaf(node);
        pull(node);
        int32_t before, rest;
        Split(m_root, side, before, rest, pull);
        m_root = Join(Join(before, node, pull, 0), rest, pull, 0);
    }

    // Takes node out; before(n) says whether node comes before n. A node that is not in the tree
    // (or not where the order says) means the caller's index is broken: checked builds stop there,
    // others leave the tree as it is.
    template <class Before, class Pull> void Remove(int32_t node, const Before& before, const Pull& pull)
    {
        int32_t depth = 0;
        int32_t* link = &m_root;
        int32_t t = m_root;
        while (t != kNone && t != node)
        {
            m_path[depth++] = t;
            link = before(t) ? &m_left[t] : &m_right[t];
            t = *link;
        }
        assert(t == node && "CDS_Treap::Remove: the node is not in the tree");
        if (t == node) *link = Join(m_left[t], m_right[t], pull, depth);
        PullBack(depth, 0, pull);
    }

    // Visits every node in order.
    template <class Visit> void Walk(const Visit& visit)
    {
        int32_t depth = 0;
        for (int32_t t = m_root; t != kNone || depth > 0;)
        {
            for (; t != kNone; t = m_left[t]) m_path[depth++] = t;
            t = m_path[--depth];
            visit(t);
            t = m_right[t];
        }
    }

private:
    void MakeLeaf(int32_t node)
    {
        m_seed ^= m_seed << 13, m_seed ^= m_seed >> 17, m_seed ^= m_seed << 5;
        m_weight[node] = m_seed;
        m_left[node] = m_right[node] = kNone;
    }

    // Pulls the nodes on the path from depth - 1 down to base, deepest first.
    template <class Pull> void PullBack(int32_t depth, int32_t base, const Pull& pull)
    {
        while (depth > base) pull(m_path[--depth]);
    }

    // The tree of every node of a followed by every node of b; the path above base is free.
    template <class Pull> int32_t Join(int32_t a, int32_t b, const Pull& pull, int32_t base)
    {
        int32_t depth = base;
        int32_t joined = kNone;
        int32_t* link = &joined;
        while (a != kNone && b != kNone)
        {
            if (m_weight[a] > m_weight[b])
            {
                *link = a;
                m_path[depth++] = a;
                link = &m_right[a];
                a = *link;
            }
            else
            {
                *link = b;
                m_path[depth++] = b;
                link = &m_left[b];
                b = *link;
            }
        }
        *link = a != kNone ? a : b;
        PullBack(depth, base, pull);
        return joined;
    }

    // Splits the tree at t into the nodes before the place side describes and the rest.
    template <class SideOf, class Pull> void Split(int32_t t, const SideOf& side, int32_t& before, int32_t& rest, const Pull& pull)
    {
        int32_t depth = 0;
        int32_t* toBefore = &before;
        int32_t* toRest = &rest;
        while (t != kNone)
        {
            m_path[depth++] = t;
            const int where = side(t);
            if (where == kAfter)
            {
                *toRest = t;
                toRest = &m_left[t];
                t = *toRest;
                continue;
            }
            *toBefore = t;
            toBefore = &m_right[t];
            t = *toBefore;
            if (where == kLastBefore)
            {
                *toRest = t;
                toRest = toBefore;
                t = kNone;
            }
        }
        *toBefore = kNone;
        if (toRest != toBefore) *toRest = kNone;
        PullBack(depth, 0, pull);
    }

    int32_t m_root = kNone;
    int32_t m_capacity = 0;
    uint32_t m_seed = 2463534242u;
    int32_t* m_left = nullptr;
    int32_t* m_right = nullptr;
    uint32_t* m_weight = nullptr;
    int32_t* m_path = nullptr; // the nodes an operation went down through: no path is longer
                               // than the tree has nodes
};
