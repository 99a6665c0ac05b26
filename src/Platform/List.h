// PointerArray: a growable list of pointers that refuses duplicates (the pending instance lists
// and similar). Capacity doubles when full; the duplicate test is a linear scan. Memory from the
// memory manager. Not thread-safe.
#pragma once
#include "Platform/MemoryManager.h"

#include <cstdint>

template <typename T> struct PointerArray
{
    T** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

constexpr int32_t POINTER_ARRAY_INITIAL_CAPACITY = 32;

template <typename T> void PointerArray_Init(PointerArray<T>* list, int32_t capacity)
{
    list->items = capacity > 0 ? static_cast<T**>(MM_Alloc(sizeof(T*) * capacity, true)) : nullptr;
    list->capacity = capacity > 0 ? capacity : 0;
    list->count = 0;
}

// The index of the pointer: its old one when already present, else the new last index.
template <typename T> int32_t PointerArray_AddUnique(PointerArray<T>* list, T* pointer)
{
    if (list->count >= list->capacity)
    {
        int32_t grown = list->capacity > 0 ? list->capacity * 2 : POINTER_ARRAY_INITIAL_CAPACITY;
        MemoryManager_Resize(&list->items, sizeof(T*) * grown, "List", __LINE__);
        list->capacity = grown;
    }
    for (int32_t i = 0; i < list->count; ++i)
        if (list->items[i] == pointer) return i;
    list->items[list->count] = pointer;
    return list->count++;
}

// Empties the list and keeps its block.
template <typename T> void PointerArray_Clear(PointerArray<T>* list)
{
    list->count = 0;
}

template <typename T> void PointerArray_Free(PointerArray<T>* list)
{
    MemoryManager_Free(list->items);
    list->items = nullptr;
    list->capacity = 0;
    list->count = 0;
}
