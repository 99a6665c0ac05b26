// Run_InstanceList: the room's instance lists (InstanceList). The active list is kept in depth
// order by an index of its depths, each with its first member, so that placing an instance costs
// the log of the number of depths rather than a walk over the list; a depth change re-placed
// after a stage costs the same. The index lives beside the list and never decides membership.
#include "Run/Run_Instance.h"

#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <iterator>
#include <new>

namespace
{
// The nodes of the depth indexes come from a free list of their own: a game whose instances
// change depth every step frees and takes a group node for each, and they stay in one place.
struct FreeNode
{
    FreeNode* next;
};
FreeNode* g_freeNodes = nullptr;
size_t g_nodeSize = 0;

template <class T> struct GroupNodeAllocator
{
    using value_type = T;
    GroupNodeAllocator() = default;
    template <class U> GroupNodeAllocator(const GroupNodeAllocator<U>&) {}
    T* allocate(size_t n)
    {
        // std::map asks for one node at a time, always of the same size.
        if (n == 1 && g_freeNodes && g_nodeSize == sizeof(T))
        {
            FreeNode* node = g_freeNodes;
            g_freeNodes = node->next;
            return reinterpret_cast<T*>(node);
        }
        return static_cast<T*>(MM_Alloc(n * sizeof(T), false));
    }
    void deallocate(T* p, size_t n)
    {
        if (n == 1 && sizeof(T) >= sizeof(FreeNode) && (g_nodeSize == 0 || g_nodeSize == sizeof(T)))
        {
            g_nodeSize = sizeof(T);
            auto* node = reinterpret_cast<FreeNode*>(p);
            node->next = g_freeNodes;
            g_freeNodes = node;
            return;
        }
        MemoryManager_Free(p);
    }
    template <class U> bool operator==(const GroupNodeAllocator<U>&) const { return true; }
};

uint32_t g_priority = 2463534242u; // the order trees' priorities: a fixed sequence, runs repeat

uint32_t NextPriority()
{
    g_priority ^= g_priority << 13;
    g_priority ^= g_priority >> 17;
    g_priority ^= g_priority << 5;
    return g_priority;
}

uint16_t SubtreeWork(const CInstance* n)
{
    return n ? n->subtreeWork : 0;
}

void Pull(CInstance* n)
{
    n->subtreeWork = n->work | SubtreeWork(n->treeLeft) | SubtreeWork(n->treeRight);
}

// Lifts x above its parent, keeping the order.
void RotateUp(InstanceList& list, CInstance* x)
{
    CInstance* p = x->treeParent;
    CInstance* g = p->treeParent;
    if (p->treeLeft == x)
    {
        p->treeLeft = x->treeRight;
        if (x->treeRight) x->treeRight->treeParent = p;
        x->treeRight = p;
    }
    else
    {
        p->treeRight = x->treeLeft;
        if (x->treeLeft) x->treeLeft->treeParent = p;
        x->treeLeft = p;
    }
    p->treeParent = x;
    x->treeParent = g;
    (g == nullptr ? list.root : g->treeLeft == p ? g->treeLeft : g->treeRight) = x;
    Pull(p);
    Pull(x);
}

// Puts x into the tree just before `before` (at the end when null; `last` is the list's last
// member before x joined).
void TreeInsert(InstanceList& list, CInstance* x, CInstance* before, CInstance* last)
{
    x->treeLeft = x->treeRight = nullptr;
    x->treePriority = NextPriority();
    Pull(x);
    if (list.root == nullptr)
    {
        x->treeParent = nullptr;
        list.root = x;
        return;
    }
    CInstance* at;
    if (before == nullptr)
    {
        at = last;
        at->treeRight = x;
    }
    else if (before->treeLeft == nullptr)
    {
        at = before;
        at->treeLeft = x;
    }
    else
    {
        at = before->treeLeft;
        while (at->treeRight)
            at = at->treeRight;
        at->treeRight = x;
    }
    x->treeParent = at;
    // An ancestor that holds the bits already has them in all of its ancestors too.
    for (CInstance* a = at; a && (a->subtreeWork | x->work) != a->subtreeWork; a = a->treeParent)
        a->subtreeWork |= x->work;
    while (x->treeParent && x->treeParent->treePriority < x->treePriority)
        RotateUp(list, x);
}

// Makes the subtree bits of n and its ancestors again, up to where they stay the same.
void PullUp(CInstance* n)
{
    for (; n; n = n->treeParent)
    {
        const uint16_t before = n->subtreeWork;
        Pull(n);
        if (n->subtreeWork == before) break;
    }
}

void TreeRemove(InstanceList& list, CInstance* x)
{
    while (x->treeLeft && x->treeRight)
        RotateUp(list, x->treeLeft->treePriority > x->treeRight->treePriority ? x->treeLeft : x->treeRight);
    CInstance* child = x->treeLeft ? x->treeLeft : x->treeRight;
    CInstance* p = x->treeParent;
    if (child) child->treeParent = p;
    (p == nullptr ? list.root : p->treeLeft == x ? p->treeLeft : p->treeRight) = child;
    x->treeParent = x->treeLeft = x->treeRight = nullptr;
    x->subtreeWork = x->work;
    // The ancestors' sums may hold x's bits, up to the first one that stays the same: the nodes
    // the rotations above moved all stand below that one.
    PullUp(p);
}

// The first (last) member with any of the bits in a subtree that holds one.
CInstance* FirstIn(CInstance* n, uint16_t bits)
{
    for (;;)
    {
        if (SubtreeWork(n->treeLeft) & bits)
            n = n->treeLeft;
        else if (n->work & bits)
            return n;
        else
            n = n->treeRight;
    }
}

CInstance* LastIn(CInstance* n, uint16_t bits)
{
    for (;;)
    {
        if (SubtreeWork(n->treeRight) & bits)
            n = n->treeRight;
        else if (n->work & bits)
            return n;
        else
            n = n->treeLeft;
    }
}

void Link(InstanceList& list, CInstance* instance, CInstance* before)
{
    CInstance* last = list.last;
    instance->list = &list;
    instance->activeNext = before;
    instance->activePrev = before ? before->activePrev : list.last;
    (instance->activePrev ? instance->activePrev->activeNext : list.first) = instance;
    (before ? before->activePrev : list.last) = instance;
    ++list.count;
    instance->listDead = instance->IsDead();
    list.dead += instance->listDead;
    list.stamp = ++InstanceListStamp;
    instance->work = instance->ComputeWork();
    TreeInsert(list, instance, before, last);
    instance->TouchIndex();
}
} // namespace

// A depth's members stand together (NaN members aside, which belong to no depth): the first of
// them and how many there are.
struct DepthGroup
{
    CInstance* first;
    int32_t count;
};
struct DepthIndex
{
    std::map<float, DepthGroup, std::less<float>, GroupNodeAllocator<std::pair<const float, DepthGroup>>>
        groups;
};

InstanceList::~InstanceList()
{
    delete depths;
}

void InstanceList::Insert(CInstance* instance)
{
    const float d = instance->depth;
    instance->list_depth = d;
    if (std::isnan(d))
    {
        // Nothing is greater than NaN: the end of the list.
        ++unordered;
        instance->depthIndexed = false;
        Link(*this, instance, nullptr);
        return;
    }
    if (depths == nullptr) depths = new DepthIndex();
    // Before the first member of the first depth above d; the members of the depths below and
    // of d itself all stand before it.
    auto above = depths->groups.upper_bound(d);
    CInstance* before = above == depths->groups.end() ? nullptr : above->second.first;
    auto group = depths->groups.try_emplace(above, d, DepthGroup{instance, 0});
    ++group->second.count;
    instance->depthIndexed = true;
    Link(*this, instance, before);
}

void InstanceList::Append(CInstance* instance)
{
    if (std::isnan(instance->list_depth)) ++unordered;
    instance->depthIndexed = false;
    Link(*this, instance, nullptr);
}

void InstanceList::Remove(CInstance* instance)
{
    if (instance->list != this) return;
    if (std::isnan(instance->list_depth)) --unordered;
    if (instance->depthIndexed && depths)
    {
        auto group = depths->groups.find(instance->list_depth);
        if (group != depths->groups.end())
        {
            if (--group->second.count == 0)
                depths->groups.erase(group);
            else if (group->second.first == instance)
            {
                // The next member of the depth follows it, past any NaN members between.
                CInstance* next = instance->activeNext;
                while (next && std::isnan(next->list_depth))
                    next = next->activeNext;
                group->second.first = next;
            }
        }
        instance->depthIndexed = false;
    }
    TreeRemove(*this, instance);
    (instance->activePrev ? instance->activePrev->activeNext : first) = instance->activeNext;
    (instance->activeNext ? instance->activeNext->activePrev : last) = instance->activePrev;
    instance->activeNext = instance->activePrev = nullptr;
    instance->list = nullptr;
    --count;
    dead -= instance->listDead;
    instance->listDead = false;
    stamp = ++InstanceListStamp;
    instance->TouchIndex();
}

void InstanceList::SyncWork()
{
    if (workStamp == ObjectEventsStamp) return;
    workStamp = ObjectEventsStamp;
    for (CInstance* i = first; i; i = i->activeNext)
        i->RefreshWork();
}

CInstance* InstanceList::FirstWith(uint16_t bits) const
{
    return root && (root->subtreeWork & bits) ? FirstIn(root, bits) : nullptr;
}

CInstance* InstanceList::LastWith(uint16_t bits) const
{
    return root && (root->subtreeWork & bits) ? LastIn(root, bits) : nullptr;
}

CInstance* Instance_AtOrAfterWith(CInstance* x, uint16_t bits)
{
    if (x->work & bits) return x;
    if (SubtreeWork(x->treeRight) & bits) return FirstIn(x->treeRight, bits);
    for (CInstance *c = x, *p = x->treeParent; p; c = p, p = p->treeParent)
        if (p->treeLeft == c)
        {
            if (p->work & bits) return p;
            if (SubtreeWork(p->treeRight) & bits) return FirstIn(p->treeRight, bits);
        }
    return nullptr;
}

CInstance* Instance_AtOrBeforeWith(CInstance* x, uint16_t bits)
{
    if (x->work & bits) return x;
    if (SubtreeWork(x->treeLeft) & bits) return LastIn(x->treeLeft, bits);
    for (CInstance *c = x, *p = x->treeParent; p; c = p, p = p->treeParent)
        if (p->treeRight == c)
        {
            if (p->work & bits) return p;
            if (SubtreeWork(p->treeLeft) & bits) return LastIn(p->treeLeft, bits);
        }
    return nullptr;
}

namespace
{
// The steps from a member up to its tree's root.
int32_t TreeDepth(const CInstance* n)
{
    int32_t steps = 0;
    for (; n->treeParent; n = n->treeParent)
        ++steps;
    return steps;
}
} // namespace

bool Instance_ListBefore(const CInstance* a, const CInstance* b)
{
    if (a == b) return false;
    int32_t da = TreeDepth(a), db = TreeDepth(b);
    // Lifted to the same height, then together up to the first common ancestor; the children they
    // came through (or the ancestor itself) tell the order.
    const CInstance* fromA = nullptr;
    const CInstance* fromB = nullptr;
    for (; da > db; --da)
        fromA = a, a = a->treeParent;
    for (; db > da; --db)
        fromB = b, b = b->treeParent;
    while (a != b)
    {
        fromA = a, a = a->treeParent;
        fromB = b, b = b->treeParent;
    }
    // Members of two lists have no order between them.
    if (a == nullptr) return false;
    if (fromA == nullptr) return a->treeRight == fromB; // a is b's ancestor
    if (fromB == nullptr) return a->treeLeft == fromA;  // b is a's ancestor
    return a->treeLeft == fromA;
}

// --- Work bits ---------------------------------------------------------------------------------
namespace
{
// The draw events with a work bit each; all lie among the numbers 64 .. 127, one word of an
// object's event bits.
constexpr int32_t kDrawEventNumbers[] = {64, 72, 73, 74, 75, 76, 77};
constexpr int32_t kDrawEventType = 8;
} // namespace

uint16_t InstanceWork_DrawEvent(int32_t number)
{
    for (size_t k = 0; k < std::size(kDrawEventNumbers); ++k)
        if (kDrawEventNumbers[k] == number) return static_cast<uint16_t>(WORK_DRAW_EVENT << k);
    return 0;
}

bool CInstance::HasMotion() const
{
    return hspeed != 0.0f || vspeed != 0.0f || speed != 0.0f || gravity != 0.0f || path_index >= 0 ||
           MotionSensitive(x) || MotionSensitive(y);
}

uint16_t CInstance::ComputeWork() const
{
    uint16_t bits = 0;
    const bool live = !marked && !deactivated;
    if (live && visible)
    {
        bits |= WORK_DRAWN;
        bool drawEvent = false;
        if (object)
        {
            drawEvent = object->FindsEvent(kDrawEventType, 0); // also brings the bits up to date
            const uint64_t word = object->EventBits(kDrawEventType, 1);
            for (size_t k = 0; k < std::size(kDrawEventNumbers); ++k)
                if ((word >> (kDrawEventNumbers[k] - 64)) & 1u) bits |= uint16_t(WORK_DRAW_EVENT << k);
        }
        if (drawEvent || sprite_index >= 0) bits |= WORK_DRAWS;
    }
    if (live && HasMotion()) bits |= WORK_MOVES;
    if (marked) bits |= WORK_REMOVE;
    if (list && deactivated != list->holdsDeactivated) bits |= WORK_RELIST;
    return bits;
}

void CInstance::RefreshWork()
{
    const uint16_t bits = ComputeWork();
    if (bits == work) return;
    work = bits;
    if (list) PullUp(this);
}

void CInstance::RefreshMotionWork()
{
    const uint16_t bits = static_cast<uint16_t>((work & ~WORK_MOVES) |
                                                (!marked && !deactivated && HasMotion() ? WORK_MOVES : 0));
    if (bits == work) return;
    work = bits;
    if (list) PullUp(this);
}

// --- Many depth changes at once ----------------------------------------------------------------
namespace
{
// Scratch for Replace: the members in depth order, and the stack of the tree's right spine.
CInstance** g_sorted = nullptr;
CInstance** g_spine = nullptr;
int32_t g_scratchCapacity = 0;

void EnsureScratch(int32_t count)
{
    if (count <= g_scratchCapacity) return;
    int32_t capacity = g_scratchCapacity ? g_scratchCapacity : 256;
    while (capacity < count)
        capacity *= 2;
    g_sorted = static_cast<CInstance**>(MM_Realloc(g_sorted, sizeof(CInstance*) * size_t(capacity)));
    g_spine = static_cast<CInstance**>(MM_Realloc(g_spine, sizeof(CInstance*) * size_t(capacity)));
    g_scratchCapacity = capacity;
}

// The order tree made again over the whole list in one pass (each node keeps its priority), its
// sums made as each subtree closes.
void RebuildTree(InstanceList& list)
{
    EnsureScratch(list.count);
    int32_t top = 0;
    for (CInstance* x = list.first; x; x = x->activeNext)
    {
        CInstance* below = nullptr;
        while (top > 0 && g_spine[top - 1]->treePriority < x->treePriority)
        {
            below = g_spine[--top];
            Pull(below);
        }
        x->treeLeft = below;
        x->treeRight = nullptr;
        if (below) below->treeParent = x;
        x->treeParent = top > 0 ? g_spine[top - 1] : nullptr;
        if (top > 0) g_spine[top - 1]->treeRight = x;
        g_spine[top++] = x;
    }
    for (int32_t k = top; k-- > 0;)
        Pull(g_spine[k]);
    list.root = top > 0 ? g_spine[0] : nullptr;
}

// The depth index made again from the list, in order.
void RebuildDepths(InstanceList& list)
{
    if (list.depths == nullptr) list.depths = new DepthIndex();
    auto& groups = list.depths->groups;
    groups.clear();
    for (CInstance* x = list.first; x; x = x->activeNext)
    {
        if (std::isnan(x->list_depth)) continue;
        x->depthIndexed = true;
        if (!groups.empty() && std::prev(groups.end())->first == x->list_depth)
            ++std::prev(groups.end())->second.count;
        else
            groups.emplace_hint(groups.end(), x->list_depth, DepthGroup{x, 1});
    }
}
} // namespace

void InstanceList::Replace(CInstance* const* members, int32_t memberCount)
{
    bool merge = unordered == 0 && memberCount * 8 >= count;
    for (int32_t k = 0; k < memberCount && merge; ++k)
        merge = !std::isnan(members[k]->depth);
    if (!merge)
    {
        for (int32_t k = 0; k < memberCount; ++k)
            Remove(members[k]);
        for (int32_t k = 0; k < memberCount; ++k)
            Insert(members[k]);
        return;
    }
    // One after another, each would go before the first member of a greater depth: the list
    // without them, merged with them sorted by depth (stably, so equal depths keep the order
    // given), the members already there first at equal depths.
    EnsureScratch(memberCount);
    for (int32_t k = 0; k < memberCount; ++k)
    {
        CInstance* m = members[k];
        (m->activePrev ? m->activePrev->activeNext : first) = m->activeNext;
        (m->activeNext ? m->activeNext->activePrev : last) = m->activePrev;
        m->list_depth = m->depth;
        g_sorted[k] = m;
    }
    std::stable_sort(g_sorted, g_sorted + memberCount,
                     [](const CInstance* a, const CInstance* b) { return a->list_depth < b->list_depth; });
    CInstance* stay = first;
    CInstance* previous = nullptr;
    int32_t next = 0;
    first = nullptr;
    while (stay || next < memberCount)
    {
        CInstance* x;
        if (stay && (next == memberCount || stay->list_depth <= g_sorted[next]->list_depth))
        {
            x = stay;
            stay = stay->activeNext;
        }
        else
            x = g_sorted[next++];
        x->activePrev = previous;
        (previous ? previous->activeNext : first) = x;
        previous = x;
    }
    if (previous) previous->activeNext = nullptr;
    last = previous;
    stamp = ++InstanceListStamp;
    RebuildDepths(*this);
    RebuildTree(*this);
}
