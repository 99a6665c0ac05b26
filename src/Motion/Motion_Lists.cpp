// Motion_Lists: the counting queries over the instance lists: instance_number, instance_exists and
// instance_find. The lists count their live members (neither destroyed nor deactivated), so a
// count costs nothing; instance_find remembers where its last answers stood in a list, so the
// usual walk by n = 0, 1, 2, ... (or back down) steps once per call instead of counting from the
// first member every time. A remembered place holds only while its list's stamp is unchanged.
#include "Motion/Motion_Main.h"
#include "Motion/Motion_Target.h"
#include "Object/Object_Main.h"
#include "Run/Run_Instance.h"

#include <cstdlib>

namespace
{
// A live member of a list and its place among the live members.
struct FindCursor
{
    const void* list = nullptr; // the InstanceNodeList or InstanceList it stands in
    uint64_t stamp = 0;
    int32_t place = 0;
    void* at = nullptr; // InstanceNode* or CInstance*
};
// A few lists walked side by side (nested loops over two objects) keep a place each.
constexpr int kCursors = 4;
FindCursor g_cursors[kCursors];
int g_nextCursor = 0;

// How to step through each kind of list, and which members count as dead there.
struct NodeSteps
{
    using Item = InstanceNode*;
    static Item First(const InstanceNodeList& l) { return l.head; }
    static Item Last(const InstanceNodeList& l) { return l.tail; }
    static Item Next(Item i) { return i->next; }
    static Item Prev(Item i) { return i->prev; }
    static bool Dead(Item i) { return i->dead; }
    static CInstance* Instance(Item i) { return i->instance; }
};
struct ActiveSteps
{
    using Item = CInstance*;
    static Item First(const InstanceList& l) { return l.first; }
    static Item Last(const InstanceList& l) { return l.last; }
    static Item Next(Item i) { return i->activeNext; }
    static Item Prev(Item i) { return i->activePrev; }
    static bool Dead(Item i) { return i->listDead; }
    static CInstance* Instance(Item i) { return i; }
};

// From a live member at `place` to the live member at `target`, in either direction.
template <class Steps> typename Steps::Item Walk(typename Steps::Item at, int32_t place, int32_t target)
{
    while (place < target)
    {
        at = Steps::Next(at);
        if (!Steps::Dead(at)) ++place;
    }
    while (place > target)
    {
        at = Steps::Prev(at);
        if (!Steps::Dead(at)) --place;
    }
    return at;
}

template <class Steps> typename Steps::Item LiveFrom(typename Steps::Item at, bool forward)
{
    while (Steps::Dead(at))
        at = forward ? Steps::Next(at) : Steps::Prev(at);
    return at;
}

// The n-th live member of a list: from its first or last live member or from a place kept
// from an earlier call, whichever lies nearest.
template <class Steps, class List> CInstance* NthLive(const List& list, int32_t n)
{
    const int32_t live = list.Live();
    if (n < 0 || n >= live) return nullptr;
    FindCursor* kept = nullptr;
    for (FindCursor& c : g_cursors)
        if (c.list == &list) kept = &c;
    const bool usable = kept && kept->stamp == list.stamp;
    typename Steps::Item at;
    if (usable && std::abs(n - kept->place) <= n && std::abs(n - kept->place) <= live - 1 - n)
        at = Walk<Steps>(static_cast<typename Steps::Item>(kept->at), kept->place, n);
    else if (n <= live - 1 - n)
        at = Walk<Steps>(LiveFrom<Steps>(Steps::First(list), true), 0, n);
    else
        at = Walk<Steps>(LiveFrom<Steps>(Steps::Last(list), false), live - 1, n);
    if (kept == nullptr)
    {
        kept = &g_cursors[g_nextCursor];
        g_nextCursor = (g_nextCursor + 1) % kCursors;
    }
    *kept = {&list, list.stamp, n, at};
    return Steps::Instance(at);
}
} // namespace

int32_t Instance_Number(int32_t target)
{
    if (target == TARGET_ALL) return Instance_ActiveList().Live();
    if (target >= INSTANCE_ID_BASE) return Instance_IsLive(Instance_FindById(target)) ? 1 : 0;
    if (target < 0) return 0;
    const CObject* object = Object_GetByIndex(target);
    int32_t count = object ? object->instancesWithDescendants.Live() : 0;
    // Instances changed into the object during this stage are not in its lists yet.
    for (int32_t k = 0; k < PendingObjectChanges.count; ++k)
    {
        CInstance* i = PendingObjectChanges.items[k];
        if (i->object_index == target && Instance_IsLive(i)) ++count;
    }
    return count;
}

CInstance* Instance_Find(int32_t target, int32_t n)
{
    if (target >= INSTANCE_ID_BASE)
    {
        CInstance* i = Instance_FindById(target);
        return n == 0 && Instance_IsLive(i) ? i : nullptr;
    }
    if (target == TARGET_ALL) return NthLive<ActiveSteps>(Instance_ActiveList(), n);
    if (target < 0) return nullptr;
    const CObject* object = Object_GetByIndex(target);
    return object ? NthLive<NodeSteps>(object->instancesWithDescendants, n) : nullptr;
}

bool Instance_Exists(int32_t target)
{
    if (target >= INSTANCE_ID_BASE) return Instance_IsLive(Instance_FindById(target));
    if (target == TARGET_ALL) return Instance_ActiveList().Live() > 0;
    if (target < 0) return false;
    const CObject* object = Object_GetByIndex(target);
    if (object == nullptr) return false;
    if (object->instancesWithDescendants.Live() > 0) return true;
    // An instance activated during this stage is back in its object's lists only after the update.
    for (int32_t k = 0; k < PendingActivationChanges.count; ++k)
    {
        CInstance* i = PendingActivationChanges.items[k];
        if (i->object_index == target && Instance_IsLive(i)) return true;
    }
    return false;
}
