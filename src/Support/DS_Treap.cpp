// CDS_Treap: the arrays and weights of the shared balanced tree (the joins and splits are
// templates in the header).
#include "Support/DS_Treap.h"

CDS_Treap::~CDS_Treap()
{
    Free();
}

void CDS_Treap::Reserve(int32_t nodes)
{
    if (nodes <= m_capacity) return;
    if (nodes < 2 * m_capacity) nodes = 2 * m_capacity;
    const size_t n = static_cast<size_t>(nodes);
    MemoryManager_Resize(&m_left, sizeof(int32_t) * n, __FILE__, __LINE__);
    MemoryManager_Resize(&m_right, sizeof(int32_t) * n, __FILE__, __LINE__);
    MemoryManager_Resize(&m_weight, sizeof(uint32_t) * n, __FILE__, __LINE__);
    m_capacity = nodes;
}

void CDS_Treap::Free()
{
    MemoryManager_Free(m_left);
    MemoryManager_Free(m_right);
    MemoryManager_Free(m_weight);
    m_left = m_right = nullptr;
    m_weight = nullptr;
    m_root = kNone;
    m_capacity = 0;
}

void CDS_Treap::MakeLeaf(int32_t node)
{
    m_seed ^= m_seed << 13, m_seed ^= m_seed >> 17, m_seed ^= m_seed << 5;
    m_weight[node] = m_seed;
    m_left[node] = m_right[node] = kNone;
}
