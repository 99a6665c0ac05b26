// Code_With: with-iteration for compiled code.
#include "Code/Code_With.h"

#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Instance.h"

#include <utility>

namespace
{
inline bool Walkable(const CInstance* i)
{
    return i && !i->marked && !i->deactivated;
}

// The lists of ended withs, kept for the next: compiled code runs its withs over an object's
// instances every step, and withs nest only a few deep. Each grows to the largest set it held, up
// to kKeptInstances: a with over more runs its body so many times that a block of its own costs
// nothing beside it, and a room of that many once does not keep the lists after it.
constexpr size_t kKeptInstances = 16384;
constexpr int32_t kKeptLists = 4;
CInstance** g_keptLists[kKeptLists];
int32_t g_keptCount = 0;

// A list of room for n instances: a kept one (grown when short), else a new one.
CInstance** TakeList(int32_t n)
{
    void* kept = g_keptCount > 0 ? g_keptLists[--g_keptCount] : nullptr;
    return static_cast<CInstance**>(
        MemoryManager_ReallocUncleared(kept, sizeof(CInstance*) * static_cast<size_t>(n), __FILE__, __LINE__));
}

void KeepList(CInstance** list)
{
    if (g_keptCount < kKeptLists && MemoryManager_GetSize(list) <= sizeof(CInstance*) * kKeptInstances)
        g_keptLists[g_keptCount++] = list;
    else MemoryManager_Free(list);
}

// The interpreters' lists (see With_TakeList).
std::vector<std::vector<CInstance*>> g_spareLists;
constexpr size_t kSpareLists = 16;

// Stores a collected set: self becomes the last, the list holds null and the others.
int32_t Take(WithState* state, CInstance** self, CInstance** other, CInstance** found, int32_t count)
{
    if (count == 0)
    {
        if (found) KeepList(found);
        return 0;
    }
    *other = state->savedSelf;
    *self = found[count - 1];
    // The list is the collection shifted by one behind a null entry: null, i1 .. ik-1.
    for (int32_t k = count - 1; k > 0; --k)
        found[k] = found[k - 1];
    found[0] = nullptr;
    state->list = found;
    state->cursor = count;
    return count;
}
} // namespace

int32_t With_Begin(WithState* state, CInstance** self, CInstance** other, int32_t selector)
{
    state->savedSelf = *self;
    state->savedOther = *other;
    state->list = nullptr;
    state->cursor = 0;
    switch (selector)
    {
    case -1:
    case -6:
        *other = state->savedSelf;
        return 1;
    case -2:
        *self = state->savedOther;
        *other = state->savedSelf;
        return 1;
    case -3:
    {
        int32_t n = 0;
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            n += Walkable(i);
        if (n == 0) return 0;
        CInstance** found = TakeList(n);
        int32_t k = 0;
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            if (Walkable(i)) found[k++] = i;
        return Take(state, self, other, found, k);
    }
    case -4:
    case -5:
    case -7:
        return -1;
    default:
        break;
    }
    if (selector < -7) return 0;
    if (selector >= 100000)
    {
        CInstance* i = Instance_FindById(selector);
        if (!Walkable(i)) return 0;
        *self = i;
        *other = state->savedSelf;
        return 1;
    }
    CObject* object = Object_GetByIndex(selector);
    if (object == nullptr) return 0;
    int32_t n = 0;
    for (InstanceNode* node = object->instancesWithDescendants.head; node; node = node->next)
        n += Walkable(node->instance);
    for (int32_t k = 0; k < PendingObjectChanges.count; ++k)
        n += PendingObjectChanges.items[k]->object_index == selector &&
             Walkable(PendingObjectChanges.items[k]);
    if (n == 0) return 0;
    CInstance** found = TakeList(n);
    int32_t k = 0;
    for (InstanceNode* node = object->instancesWithDescendants.head; node; node = node->next)
        if (Walkable(node->instance)) found[k++] = node->instance;
    for (int32_t p = 0; p < PendingObjectChanges.count; ++p)
    {
        CInstance* i = PendingObjectChanges.items[p];
        if (i->object_index == selector && Walkable(i)) found[k++] = i;
    }
    return Take(state, self, other, found, k);
}

bool With_Next(WithState* state, CInstance** self)
{
    if (state->list == nullptr || state->cursor <= 0) return false;
    CInstance* i = state->list[--state->cursor];
    if (i == nullptr) return false;
    *self = i;
    return true;
}

void With_End(WithState* state, CInstance** self, CInstance** other)
{
    if (state->list) KeepList(state->list);
    state->list = nullptr;
    *self = state->savedSelf;
    *other = state->savedOther;
}

std::vector<CInstance*> With_TakeList()
{
    if (g_spareLists.empty()) return {};
    std::vector<CInstance*> list = std::move(g_spareLists.back());
    g_spareLists.pop_back();
    return list;
}

void With_GiveBackList(std::vector<CInstance*>& list)
{
    if (g_spareLists.size() < kSpareLists && list.capacity() > 0 && list.capacity() <= kKeptInstances)
    {
        list.clear();
        g_spareLists.push_back(std::move(list));
    }
    list.clear();
}
