// Motion_CollisionIndex: cells hashed into buckets, instances placed by their boxes (see the
// header). Each cell an instance covers holds one node; the nodes of a bucket form a doubly linked
// chain and the nodes of one instance a sibling chain, so an instance leaves its cells without
// searching them. A node keeps the instance's box, so a gather rejects most nodes without reading
// the instance.
#include "Motion/Motion_CollisionIndex.h"
#include "Motion/Motion_Startup.h"

#include "Platform/MemoryManager.h"
#include "Run/Run_Instance.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Query.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace
{
constexpr int32_t kFirstShift = 6; // 64-pixel cells until the boxes say otherwise
constexpr int32_t kMinShift = 3, kMaxShift = 16;
constexpr uint32_t kMinBucketBits = 6;

struct Node
{
    int32_t left, top, right, bottom; // the instance's box
    int32_t cx, cy;                   // the cell
    int32_t next, prev;               // bucket chain (-1: end)
    int32_t sibling;                  // the instance's next node (-1: end)
    CInstance* instance;
};

// A growable array of instances in no order, each keeping its slot in the link field `Slot`.
template <int32_t CollisionIndexLink::*Slot> struct Slots
{
    CInstance** items = nullptr;
    int32_t count = 0, capacity = 0;

    void Add(CInstance* i)
    {
        if (count == capacity)
        {
            capacity = capacity ? capacity * 2 : 64;
            items = static_cast<CInstance**>(MM_Realloc(items, sizeof(CInstance*) * size_t(capacity)));
        }
        i->indexLink.*Slot = count;
        items[count++] = i;
    }
    // The last one takes its place.
    void Remove(CInstance* i)
    {
        int32_t& slot = i->indexLink.*Slot;
        CInstance* last = items[--count];
        if (slot != count)
        {
            items[slot] = last;
            last->indexLink.*Slot = slot;
        }
        slot = -1;
    }
    void Free()
    {
        for (int32_t k = 0; k < count; ++k)
            items[k]->indexLink.*Slot = -1;
        if (items) MemoryManager_Free(items);
        *this = {};
    }
};

struct Index
{
    Node* nodes = nullptr;
    int32_t nodeCapacity = 0, nodeTop = 0, nodesInUse = 0, freeNode = -1;
    int32_t* buckets = nullptr;
    uint32_t bucketBits = 0;
    Slots<&CollisionIndexLink::member> members;
    Slots<&CollisionIndexLink::loose> loose;
    Slots<&CollisionIndexLink::touched> touched;
    CInstance** gathered = nullptr;
    int32_t gatheredCapacity = 0;
    int32_t shift = kFirstShift;
    int64_t extentSum = 0; // over the instances placed in cells
    int32_t placedCount = 0;
    bool activeListChanged = false;
    uint32_t skeletonsSeen = 0;
};
Index g;

// --- Buckets and nodes -------------------------------------------------------------------------
uint32_t BucketOf(int32_t cx, int32_t cy)
{
    const uint64_t key = (uint64_t(uint32_t(cx)) << 32) | uint32_t(cy);
    return uint32_t((key * 0x9E3779B97F4A7C15ull) >> (64 - g.bucketBits));
}

void LinkNode(int32_t n)
{
    Node& node = g.nodes[n];
    int32_t& head = g.buckets[BucketOf(node.cx, node.cy)];
    node.prev = -1;
    node.next = head;
    if (head >= 0) g.nodes[head].prev = n;
    head = n;
}

void UnlinkNode(int32_t n)
{
    Node& node = g.nodes[n];
    if (node.prev >= 0)
        g.nodes[node.prev].next = node.next;
    else
        g.buckets[BucketOf(node.cx, node.cy)] = node.next;
    if (node.next >= 0) g.nodes[node.next].prev = node.prev;
}

int32_t NewNode()
{
    ++g.nodesInUse;
    if (g.freeNode >= 0)
    {
        const int32_t n = g.freeNode;
        g.freeNode = g.nodes[n].next;
        return n;
    }
    if (g.nodeTop == g.nodeCapacity)
    {
        g.nodeCapacity = g.nodeCapacity ? g.nodeCapacity * 2 : 256;
        g.nodes = static_cast<Node*>(MM_Realloc(g.nodes, sizeof(Node) * size_t(g.nodeCapacity)));
    }
    return g.nodeTop++;
}

void FreeNode(int32_t n)
{
    g.nodes[n].next = g.freeNode;
    g.freeNode = n;
    --g.nodesInUse;
}

// Buckets at least as many as the nodes, at most eight times as many.
void FitBuckets()
{
    const uint64_t size = g.buckets ? uint64_t(1) << g.bucketBits : 0;
    const uint64_t used = uint64_t(g.nodesInUse);
    if (g.buckets && used <= size && (used * 8 >= size || g.bucketBits == kMinBucketBits)) return;
    uint32_t bits = kMinBucketBits;
    while ((uint64_t(1) << bits) < used * 2)
        ++bits;
    if (g.buckets && bits == g.bucketBits) return;
    if (g.buckets) MemoryManager_Free(g.buckets);
    g.bucketBits = bits;
    g.buckets = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) << bits, false));
    std::fill_n(g.buckets, size_t(1) << bits, -1);
    for (int32_t k = 0; k < g.members.count; ++k)
        for (int32_t n = g.members.items[k]->indexLink.firstNode; n >= 0; n = g.nodes[n].sibling)
            LinkNode(n);
}

// --- Placing -----------------------------------------------------------------------------------
// The box covering everything: what a skeleton instance is held with, so every query gathers it.
constexpr IndexRegion kEverywhere = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

bool Meets(int32_t l1, int32_t t1, int32_t r1, int32_t b1, const IndexRegion& r)
{
    return l1 <= r.right && r.left <= r1 && t1 <= r.bottom && r.top <= b1;
}

int64_t CellCount(const IndexRegion& box, int32_t shift)
{
    return (int64_t(box.right >> shift) - (box.left >> shift) + 1) *
           (int64_t(box.bottom >> shift) - (box.top >> shift) + 1);
}

int64_t Extent(const CollisionIndexLink& l)
{
    return std::max(int64_t(l.right) - l.left, int64_t(l.bottom) - l.top) + 1;
}

bool InCells(const CollisionIndexLink& l)
{
    return l.firstNode >= 0;
}

// The index's hold on the instance's place, cells or loose, goes (it stays a member).
void Unplace(CInstance* i)
{
    CollisionIndexLink& l = i->indexLink;
    if (InCells(l))
    {
        g.extentSum -= Extent(l);
        --g.placedCount;
    }
    for (int32_t n = l.firstNode; n >= 0;)
    {
        const int32_t next = g.nodes[n].sibling;
        UnlinkNode(n);
        FreeNode(n);
        n = next;
    }
    l.firstNode = -1;
    if (l.loose >= 0) g.loose.Remove(i);
}

void PlaceInCells(CInstance* i)
{
    CollisionIndexLink& l = i->indexLink;
    for (int32_t cy = l.bottom >> g.shift; cy >= l.top >> g.shift; --cy)
        for (int32_t cx = l.right >> g.shift; cx >= l.left >> g.shift; --cx)
        {
            const int32_t n = NewNode();
            Node& node = g.nodes[n];
            node = {l.left, l.top, l.right, l.bottom, cx, cy, -1, -1, l.firstNode, i};
            l.firstNode = n;
            LinkNode(n);
        }
    g.extentSum += Extent(l);
    ++g.placedCount;
}

// In cells, or loose when the box covers too many of them.
void PlaceBox(CInstance* i)
{
    CollisionIndexLink& l = i->indexLink;
    if (CellCount({l.left, l.top, l.right, l.bottom}, g.shift) > kCollisionIndexMaxCells)
        g.loose.Add(i);
    else
        PlaceInCells(i);
}

// Whether the collision tests would take the instance's skeleton: it has a skeleton state, or
// shows a skeleton sprite (the first test makes the state).
bool ShowsSkeleton(const CInstance* i)
{
    if (i->skeleton) return true;
    const CSprite* s = Sprite_Exists(i->sprite_index) ? Sprite_Data(i->sprite_index) : nullptr;
    return s && s->kind == 2 && s->skeleton;
}

// Where the instance stands now: its box with the edges in order (a box the rounding left empty
// has its right edge one left of its left edge, and the tests still meet it between the two).
IndexRegion PlaceOf(CInstance* i)
{
    if (ShowsSkeleton(i)) return kEverywhere;
    i->RefreshBoundingBox();
    return {std::min(i->bbox_left, i->bbox_right), std::min(i->bbox_top, i->bbox_bottom),
            std::max(i->bbox_left, i->bbox_right), std::max(i->bbox_top, i->bbox_bottom)};
}

void Drop(CInstance* i)
{
    CollisionIndexLink& l = i->indexLink;
    if (l.member < 0) return;
    Unplace(i);
    g.members.Remove(i);
}

void Place(CInstance* i)
{
    CollisionIndexLink& l = i->indexLink;
    if (i->list != &Instance_ActiveList() && !i->inObjectLists)
    {
        Drop(i);
        return;
    }
    if (l.member < 0) g.members.Add(i);
    const IndexRegion box = PlaceOf(i);
    const bool held = InCells(l) || l.loose >= 0;
    if (held && box.left == l.left && box.top == l.top && box.right == l.right && box.bottom == l.bottom)
        return;
    const bool sameCells = InCells(l) && box.left >> g.shift == l.left >> g.shift &&
                           box.right >> g.shift == l.right >> g.shift &&
                           box.top >> g.shift == l.top >> g.shift &&
                           box.bottom >> g.shift == l.bottom >> g.shift;
    if (sameCells)
    {
        // Moved within its cells: only the boxes its nodes keep change.
        g.extentSum -= Extent(l);
        l.left = box.left, l.top = box.top, l.right = box.right, l.bottom = box.bottom;
        g.extentSum += Extent(l);
        for (int32_t n = l.firstNode; n >= 0; n = g.nodes[n].sibling)
        {
            Node& node = g.nodes[n];
            node.left = box.left, node.top = box.top, node.right = box.right, node.bottom = box.bottom;
        }
        return;
    }
    Unplace(i);
    l.left = box.left, l.top = box.top, l.right = box.right, l.bottom = box.bottom;
    PlaceBox(i);
}

// The cell size between the mean extent of the boxes in cells and twice it; when it moves by two
// steps or more, every instance in cells is placed again.
void FitCells()
{
    if (g.placedCount < 16) return;
    const uint64_t mean = uint64_t(g.extentSum / g.placedCount);
    const int32_t wanted = std::clamp(int32_t(std::bit_width(mean)), kMinShift, kMaxShift);
    if (std::abs(wanted - g.shift) < 2) return;
    g.shift = wanted;
    for (int32_t k = 0; k < g.members.count; ++k)
    {
        CInstance* i = g.members.items[k];
        Unplace(i);
        PlaceBox(i);
    }
}

void Touch(CInstance* i)
{
    g.touched.Add(i);
}

void PushGathered(int32_t& count, CInstance* i)
{
    if (count == g.gatheredCapacity)
    {
        g.gatheredCapacity = g.gatheredCapacity ? g.gatheredCapacity * 2 : 64;
        g.gathered =
            static_cast<CInstance**>(MM_Realloc(g.gathered, sizeof(CInstance*) * size_t(g.gatheredCapacity)));
    }
    g.gathered[count++] = i;
}
} // namespace

void CollisionIndex_Touch(CInstance* instance)
{
    Touch(instance);
}

void CollisionIndex_Forget(CInstance* instance)
{
    CollisionIndexLink& l = instance->indexLink;
    // Out of the queue at once: a game that never asks keeps making and destroying instances.
    if (l.touched >= 0) g.touched.Remove(instance);
    Drop(instance);
}

void CollisionIndex_ActiveListChanged()
{
    g.activeListChanged = true;
}

void CollisionIndex_Sync()
{
    if (g.buckets == nullptr) FitBuckets();
    if (g.activeListChanged)
    {
        // The members of the old list may have left; those of the new one come in.
        g.activeListChanged = false;
        for (int32_t k = 0; k < g.members.count; ++k)
            g.members.items[k]->TouchIndex();
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            i->TouchIndex();
    }
    if (g.skeletonsSeen != Sprite_SkeletonsMade)
    {
        // A sprite became a skeleton sprite: an instance showing it now collides by its pose.
        g.skeletonsSeen = Sprite_SkeletonsMade;
        for (int32_t k = 0; k < g.members.count; ++k)
            g.members.items[k]->TouchIndex();
    }
    if (g.touched.count == 0) return;
    for (int32_t k = 0; k < g.touched.count; ++k)
    {
        CInstance* i = g.touched.items[k];
        i->indexLink.touched = -1;
        Place(i);
    }
    g.touched.count = 0;
    FitCells();
    FitBuckets();
}

bool IndexRegion_FromBounds(double minX, double minY, double maxX, double maxY, IndexRegion* out)
{
    const double lo = double(INT32_MIN) + 2, hi = double(INT32_MAX) - 2;
    const double l = std::floor(minX) - 1, t = std::floor(minY) - 1, r = std::ceil(maxX) + 1,
                 b = std::ceil(maxY) + 1;
    // NaN fails every comparison, so it is refused here too.
    if (!(l >= lo && t >= lo && r <= hi && b <= hi && l <= r && t <= b)) return false;
    *out = {int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
    return true;
}

bool IndexRegion_OfInstance(CInstance* instance, IndexRegion* out)
{
    if (ShowsSkeleton(instance)) return false;
    *out = PlaceOf(instance);
    return true;
}

int32_t CollisionIndex_Gather(const IndexRegion& region, CInstance*** out)
{
    int32_t count = 0;
    const int32_t s = g.shift;
    const int32_t qx0 = region.left >> s, qy0 = region.top >> s, qx1 = region.right >> s,
                  qy1 = region.bottom >> s;
    if (CellCount(region, s) > std::max<int64_t>(64, g.nodesInUse))
    {
        // A region over more cells than there are nodes: every member is looked at once.
        for (int32_t k = 0; k < g.members.count; ++k)
        {
            CInstance* i = g.members.items[k];
            const CollisionIndexLink& l = i->indexLink;
            if (Meets(l.left, l.top, l.right, l.bottom, region)) PushGathered(count, i);
        }
        *out = g.gathered;
        return count;
    }
    for (int32_t cy = qy0; cy <= qy1; ++cy)
        for (int32_t cx = qx0; cx <= qx1; ++cx)
            for (int32_t n = g.buckets ? g.buckets[BucketOf(cx, cy)] : -1; n >= 0;)
            {
                const Node& node = g.nodes[n];
                n = node.next;
                if (node.cx != cx || node.cy != cy ||
                    !Meets(node.left, node.top, node.right, node.bottom, region))
                    continue;
                // An instance over several of the region's cells is gathered at the first of them.
                if (cx != std::max(node.left >> s, qx0) || cy != std::max(node.top >> s, qy0)) continue;
                PushGathered(count, node.instance);
            }
    for (int32_t k = 0; k < g.loose.count; ++k)
    {
        CInstance* i = g.loose.items[k];
        const CollisionIndexLink& l = i->indexLink;
        if (Meets(l.left, l.top, l.right, l.bottom, region)) PushGathered(count, i);
    }
    *out = g.gathered;
    return count;
}

void CollisionIndex_Free()
{
    g.touched.Free();
    for (int32_t k = 0; k < g.members.count; ++k)
        g.members.items[k]->indexLink = CollisionIndexLink{};
    g.members.count = 0;
    g.members.Free();
    g.loose.count = 0;
    g.loose.Free();
    if (g.nodes) MemoryManager_Free(g.nodes);
    if (g.buckets) MemoryManager_Free(g.buckets);
    if (g.gathered) MemoryManager_Free(g.gathered);
    g = Index{};
}

int32_t CollisionIndex_MemberCount()
{
    return g.members.count;
}

int32_t CollisionIndex_CellSize()
{
    return int32_t(1) << g.shift;
}

bool CollisionIndex_IsLoose(const CInstance* instance)
{
    return instance->indexLink.loose >= 0;
}
