// CDS_Treap: the arrays of the shared balanced tree (the joins, splits and walk are templates in
// the header).
#include "Support/DS_Treap.h"

#include <type_traits>

CDS_Treap::~CDS_Treap()
{
    Free();
}

void CDS_Treap::Reserve(int32_t nodes)
{
    if (nodes <= m_capacity) return;
    if (nodes < 2 * m_capacity) nodes = 2 * m_capacity;
    // Uncleared: a node's links and weight are written when it goes in.
    const size_t n = static_cast<size_t>(nodes);
    auto grow = [n](auto*& block) {
        using T = std::remove_reference_t<decltype(*block)>;
        block = static_cast<T*>(MemoryManager_ReallocUncleared(block, sizeof(T) * n, __FILE__, __LINE__));
    };
    grow(m_left);
    grow(m_right);
    grow(m_weight);
    grow(m_path);
    m_capacity = nodes;
}

void CDS_Treap::Free()
{
    MemoryManager_Free(m_left);
    MemoryManager_Free(m_right);
    MemoryManager_Free(m_weight);
    MemoryManager_Free(m_path);
    m_left = m_right = m_path = nullptr;
    m_weight = nullptr;
    m_root = kNone;
    m_capacity = 0;
}
