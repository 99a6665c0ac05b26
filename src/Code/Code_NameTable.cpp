// The resource name table: a growing array of owned names beside their index.
#include "Code/Code_NameTable.h"

#include "Platform/MemoryManager.h"

void CNameTable::SetLength(int32_t length)
{
    if (length < 0) length = 0;
    for (int32_t i = length; i < m_length; ++i)
        Set(i, nullptr);
    if (length > m_capacity)
    {
        // Doubling keeps adding entries one at a time linear in their number.
        int32_t capacity = m_capacity ? m_capacity : 8;
        while (capacity < length)
            capacity *= 2;
        m_names = static_cast<char**>(MM_Realloc(m_names, sizeof(char*) * size_t(capacity)));
        m_capacity = capacity;
    }
    for (int32_t i = m_length; i < length; ++i)
        m_names[i] = nullptr;
    m_length = length;
}

void CNameTable::Set(int32_t entry, const char* text)
{
    if (entry < 0 || entry >= m_length) return;
    CodeNameIndex_SetName(m_index, m_names[entry], entry, text);
}

void CNameTable::Free()
{
    SetLength(0);
    if (m_names) MemoryManager_Free(m_names);
    CodeNameIndex_Free(m_index);
    *this = CNameTable{};
}
