// CWalkPath: the containers a depth-first walk over nested data is inside, from the outermost.
// Walks keep their own stack of frames (script data nests as deep as a script makes it, far past
// what the machine stack holds) and ask this path whether a container is already open: one that
// is holds itself, and entering it again would never end. Depends on the standard library only.
#pragma once
#include <cstddef>
#include <unordered_set>
#include <vector>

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
        return m_path.size() > kScanDepth && m_deep.count(container) != 0;
    }
    // The container must not be on the path already.
    void Push(const void* container)
    {
        if (m_path.size() >= kScanDepth) m_deep.insert(container);
        m_path.push_back(container);
    }
    void Pop()
    {
        if (m_path.size() > kScanDepth) m_deep.erase(m_path.back());
        m_path.pop_back();
    }
    size_t Depth() const { return m_path.size(); }

  private:
    static constexpr size_t kScanDepth = 16;
    std::vector<const void*> m_path;
    std::unordered_set<const void*> m_deep; // m_path[kScanDepth ...]
};
