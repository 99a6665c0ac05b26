// CWalkPath: the containers a depth-first walk over nested data is inside, from the outermost.
// Walks keep their own stack of frames (script data nests as deep as a script makes it, far past
// what the machine stack holds) and ask this path whether a container is already open: one that
// is holds itself, and entering it again would never end. CPointerSet: the containers a walk has
// already met, for walks that take a container shared by several places once. CPointerSizes: a
// length for each container a measuring walk has measured, for walks that count a container
// shared by several places once. Depends on the standard library only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The home slot of a container in a power-of-two table of mask + 1 slots.
inline size_t WalkPath_Home(const void* container, size_t mask)
{
    const uint64_t h =
        (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(container)) >> 4) * 0x9E3779B97F4A7C15u;
    return static_cast<size_t>(h >> 32) & mask;
}

class CWalkPath
{
  public:
    // Whether the container is on the path. Shallow paths (nearly all) are scanned; the part
    // beyond kScanDepth is hashed, so a walk down a chain of n containers costs O(n), not O(n^2).
    bool Contains(const void* container) const
    {
        const size_t scanned = m_path.size() < kScanDepth ? m_path.size() : kScanDepth;
        for (size_t k = 0; k < scanned; ++k)
            if (m_path[k] == container) return true;
        if (m_path.size() <= kScanDepth) return false;
        for (size_t i = Home(container); m_table[i]; i = (i + 1) & (m_table.size() - 1))
            if (m_table[i] == container) return true;
        return false;
    }
    // The container must not be on the path already.
    void Push(const void* container)
    {
        if (m_path.size() >= kScanDepth) Insert(container);
        m_path.push_back(container);
    }
    void Pop()
    {
        if (m_path.size() > kScanDepth)
        {
            // The last one in: whatever probed past its slot came in later and has gone already,
            // so emptying the slot breaks no chain.
            m_table[m_slots.back()] = nullptr;
            m_slots.pop_back();
        }
        m_path.pop_back();
    }
    size_t Depth() const { return m_path.size(); }

  private:
    static constexpr size_t kScanDepth = 16;

    size_t Home(const void* container) const { return WalkPath_Home(container, m_table.size() - 1); }
    void Insert(const void* container)
    {
        if ((m_slots.size() + 1) * 2 > m_table.size()) Grow();
        size_t i = Home(container);
        while (m_table[i]) i = (i + 1) & (m_table.size() - 1);
        m_table[i] = container;
        m_slots.push_back(i);
    }
    // Twice the room (at most half full), the deep part put back in the order it came in.
    void Grow()
    {
        m_table.assign(m_table.empty() ? 64 : m_table.size() * 2, nullptr);
        m_slots.clear();
        for (size_t k = kScanDepth; k < m_path.size(); ++k)
        {
            size_t i = Home(m_path[k]);
            while (m_table[i]) i = (i + 1) & (m_table.size() - 1);
            m_table[i] = m_path[k];
            m_slots.push_back(i);
        }
    }

    std::vector<const void*> m_path;
    std::vector<const void*> m_table; // m_path[kScanDepth ...], linear probing; null is empty
    std::vector<size_t> m_slots;      // the table slot of each, in path order
};

class CPointerSet
{
  public:
    // True when the container was not in the set; it is now.
    bool Insert(const void* container)
    {
        if ((m_count + 1) * 2 > m_table.size()) Grow();
        size_t i = Slot(container);
        if (m_table[i]) return false;
        m_table[i] = container;
        ++m_count;
        return true;
    }
    bool Contains(const void* container) const { return m_count > 0 && m_table[Slot(container)] != nullptr; }
    size_t Count() const { return m_count; }

  private:
    // The container's slot, or the empty one where it would go (linear probing, at most half full).
    size_t Slot(const void* container) const
    {
        size_t i = WalkPath_Home(container, m_table.size() - 1);
        while (m_table[i] && m_table[i] != container) i = (i + 1) & (m_table.size() - 1);
        return i;
    }
    void Grow()
    {
        std::vector<const void*> old(m_table.empty() ? 64 : m_table.size() * 2, nullptr);
        old.swap(m_table);
        for (const void* c : old)
            if (c) m_table[Slot(c)] = c;
    }

    std::vector<const void*> m_table; // null is empty
    size_t m_count = 0;
};

class CPointerSizes
{
  public:
    // The length kept for the container, or null when it has none.
    const size_t* Find(const void* container) const
    {
        if (m_count == 0) return nullptr;
        const size_t i = Slot(container);
        return m_keys[i] ? &m_sizes[i] : nullptr;
    }
    // Keeps a length for a container that has none yet.
    void Insert(const void* container, size_t size)
    {
        if ((m_count + 1) * 2 > m_keys.size()) Grow();
        const size_t i = Slot(container);
        m_keys[i] = container;
        m_sizes[i] = size;
        ++m_count;
    }

  private:
    // The container's slot, or the empty one where it would go (linear probing, at most half full).
    size_t Slot(const void* container) const
    {
        size_t i = WalkPath_Home(container, m_keys.size() - 1);
        while (m_keys[i] && m_keys[i] != container) i = (i + 1) & (m_keys.size() - 1);
        return i;
    }
    void Grow()
    {
        std::vector<const void*> keys(m_keys.empty() ? 64 : m_keys.size() * 2, nullptr);
        std::vector<size_t> sizes(keys.size(), 0);
        keys.swap(m_keys);
        sizes.swap(m_sizes);
        for (size_t k = 0; k < keys.size(); ++k)
            if (keys[k])
            {
                const size_t i = Slot(keys[k]);
                m_keys[i] = keys[k];
                m_sizes[i] = sizes[k];
            }
    }

    std::vector<const void*> m_keys; // null is empty
    std::vector<size_t> m_sizes;     // the length of the container in the same slot
    size_t m_count = 0;
};
