// A growable array of owned object pointers for the audio tables (sounds, voices, emitters and
// the groups' lists): a signed length and one block from the memory manager. New slots are empty;
// length 0 deletes every element and frees the block. `Owns` false makes a list of references
// (an emitter's voices), whose elements are never deleted by it.
// Not thread-safe: the audio tables belong to the main thread.
#pragma once
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <new>
#include <utility>

// Objects of the audio engine live in memory-manager blocks like every other allocation.
template <typename T, typename... Args> T* Audio_New(Args&&... args)
{
    return new (MM_Alloc(sizeof(T), true)) T(std::forward<Args>(args)...);
}

template <typename T> void Audio_Delete(T* p)
{
    if (!p) return;
    p->~T();
    MemoryManager_Free(p);
}

template <typename T, bool Owns = true> class AudioArray
{
public:
    AudioArray() = default;
    AudioArray(const AudioArray&) = delete;
    AudioArray& operator=(const AudioArray&) = delete;
    ~AudioArray() { SetLength(0); }

    int32_t Length() const { return m_length; }
    // The element at i, or null outside 0 .. length - 1.
    T* Get(int32_t i) const { return (i >= 0 && i < m_length) ? m_items[i] : nullptr; }
    T*& Slot(int32_t i) { return m_items[i]; }

    void SetLength(int32_t n)
    {
        if (n < 0) n = 0;
        if (n == m_length) return;
        if (n == 0)
        {
            for (int32_t i = 0; i < m_length; ++i)
            {
                if constexpr (Owns) Audio_Delete(m_items[i]);
                m_items[i] = nullptr;
            }
            MemoryManager_Free(m_items);
            m_items = nullptr;
            m_length = 0;
            return;
        }
        if (n < m_length && Owns)
            for (int32_t i = n; i < m_length; ++i)
            {
                Audio_Delete(m_items[i]);
                m_items[i] = nullptr;
            }
        // The memory manager never shrinks a block and zero-fills growth, so new slots are empty.
        m_items = static_cast<T**>(MM_Realloc(m_items, sizeof(T*) * static_cast<size_t>(n)));
        if (n < m_length)
            for (int32_t i = n; i < m_length; ++i) m_items[i] = nullptr;
        m_length = n;
    }

    void Append(T* item)
    {
        SetLength(m_length + 1);
        m_items[m_length - 1] = item;
    }

private:
    int32_t m_length = 0;
    T** m_items = nullptr;
};
