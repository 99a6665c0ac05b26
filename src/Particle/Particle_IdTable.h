// Particle_IdTable: the id tables of types and systems: arrays of record pointers indexed by the
// script-level id, where a destroyed entry leaves a null slot. Private to the particle area.
#pragma once
#include "Platform/MemoryManager.h"

#include <cstdint>

template <typename T> struct ParticleIdTable
{
    T** items = nullptr;
    int32_t count = 0;

    T* Get(int32_t id) const { return id >= 0 && id < count ? items[id] : nullptr; }

    // Stores a new cleared record in the first null slot, else in a slot appended (the table grows
    // by one); answers its id.
    int32_t Add()
    {
        int32_t id = 0;
        while (id < count && items[id])
            ++id;
        if (id == count)
        {
            items = static_cast<T**>(MM_Realloc(items, sizeof(T*) * size_t(id + 1)));
            ++count;
        }
        items[id] = static_cast<T*>(MM_Alloc(sizeof(T), true));
        return id;
    }

    // Frees the record of a live id and leaves its slot null.
    void Remove(int32_t id)
    {
        MemoryManager_Free(items[id]);
        items[id] = nullptr;
    }

    // Frees every record and the table.
    void Clear()
    {
        for (int32_t i = 0; i < count; ++i)
            MemoryManager_Free(items[i]);
        MemoryManager_Free(items);
        items = nullptr;
        count = 0;
    }
};
