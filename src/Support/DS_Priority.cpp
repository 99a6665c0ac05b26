// CDS_Priority: linear scans, removal by moving the last pair, the version 501 text.
#include "Support/DS_Priority.h"

#include "Support/Support_Stream.h"

#include <cstring>

namespace
{
constexpr int32_t kPriorityVersion = 501;
constexpr int64_t kMaxSlots = 0x7FFFFFFF / static_cast<int64_t>(sizeof(Value));

void ResizeSlots(Value** values, int64_t slots)
{
    if (slots > kMaxSlots) OutOfMemoryHandler();
    DsBlock_Reserve(values, sizeof(Value) * static_cast<size_t>(slots));
}

void ReleaseAll(Value* values, int32_t capacity)
{
    for (int32_t i = 0; i < capacity; ++i) Value_Release(values[i]);
}
} // namespace

CDS_Priority::~CDS_Priority()
{
    Clear();
}

void CDS_Priority::Add(const Value& value, const Value& priority)
{
    if (m_count >= m_valueCapacity || m_count >= m_priorityCapacity)
    {
        int64_t capacity = static_cast<int64_t>(m_count) + 16;
        ResizeSlots(&m_values, capacity);
        ResizeSlots(&m_priorities, capacity);
        m_valueCapacity = m_priorityCapacity = static_cast<int32_t>(capacity);
    }
    Value_Assign(m_values[m_count], value);
    Value_Assign(m_priorities[m_count], priority);
    ++m_count;
}

int32_t CDS_Priority::FindValueIndex(const Value& value) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (DsValue_Equal(m_values[i], value)) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const Value& value, const Value& priority)
{
    int32_t i = FindValueIndex(value);
    if (i >= 0) Value_Assign(m_priorities[i], priority);
}

Value* CDS_Priority::FindPriority(const Value& value) const
{
    int32_t i = FindValueIndex(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

void CDS_Priority::RemoveAt(int32_t index)
{
    Value_Release(m_values[index]);
    Value_Release(m_priorities[index]);
    int32_t last = m_count - 1;
    if (index != last)
    {
        // Raw moves: the last pair's ownership passes to the hole, and the vacated slots are
        // left plain so nothing is released twice.
        m_values[index] = m_values[last];
        m_priorities[index] = m_priorities[last];
    }
    Value_SetReal(m_values[last], 0.0);
    Value_SetReal(m_priorities[last], 0.0);
    --m_count;
}

void CDS_Priority::DeleteValue(const Value& value)
{
    int32_t i = FindValueIndex(value);
    if (i >= 0) RemoveAt(i);
}

int32_t CDS_Priority::ScanBest(int sign) const
{
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i)
        if (DsValue_Compare(m_priorities[i], m_priorities[best]) * sign > 0) best = i;
    return best;
}

Value* CDS_Priority::FindMin() const
{
    return m_count > 0 ? &m_values[ScanBest(-1)] : nullptr;
}

Value* CDS_Priority::FindMax() const
{
    return m_count > 0 ? &m_values[ScanBest(1)] : nullptr;
}

void CDS_Priority::DeleteMin(Value& result)
{
    Value_Release(result);
    Value_SetReal(result, 0.0);
    if (m_count == 0) return;
    int32_t i = ScanBest(-1);
    Value_Assign(result, m_values[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMax(Value& result)
{
    Value_Release(result);
    Value_SetReal(result, 0.0);
    if (m_count == 0) return;
    int32_t i = ScanBest(1);
    Value_Assign(result, m_values[i]);
    RemoveAt(i);
}

void CDS_Priority::Clear()
{
    ReleaseAll(m_values, m_valueCapacity);
    ReleaseAll(m_priorities, m_priorityCapacity);
    MemoryManager_Free(m_values);
    MemoryManager_Free(m_priorities);
    m_values = m_priorities = nullptr;
    m_count = m_valueCapacity = m_priorityCapacity = 0;
}

void CDS_Priority::CopyFrom(const CDS_Priority* source)
{
    if (!source)
    {
        Clear();
        return;
    }
    if (source == this) return;
    ReleaseAll(m_values, m_valueCapacity);
    ReleaseAll(m_priorities, m_priorityCapacity);
    m_count = source->m_count;
    ResizeSlots(&m_values, source->m_valueCapacity);
    m_valueCapacity = source->m_valueCapacity;
    for (int32_t i = 0; i < m_valueCapacity; ++i) Value_Copy(m_values[i], source->m_values[i]);
    ResizeSlots(&m_priorities, source->m_priorityCapacity);
    m_priorityCapacity = source->m_priorityCapacity;
    for (int32_t i = 0; i < m_priorityCapacity; ++i) Value_Copy(m_priorities[i], source->m_priorities[i]);
}

char* CDS_Priority::WriteText() const
{
    auto* s = new ByteStream(0);
    s->WriteInt32(kPriorityVersion);
    s->WriteInt32(m_count);
    for (int32_t i = 0; i < m_count; ++i) DsValue_Write(s, m_priorities[i]);
    for (int32_t i = 0; i < m_count; ++i) DsValue_Write(s, m_values[i]);
    return DsStream_Finish(s);
}

bool CDS_Priority::ReadText(const char* text, bool legacy)
{
    ByteStream* s = DsStream_FromText(text);
    Value* priorities = nullptr;
    Value* values = nullptr;
    int32_t count = 0;
    bool ok = s->ReadInt32() == kPriorityVersion;
    if (ok)
    {
        count = s->ReadInt32();
        ok = DsStream_CanHold(s, static_cast<int64_t>(count) * 2, legacy) &&
             DsValue_ReadBlock(s, count, legacy, &priorities);
        if (ok && !DsValue_ReadBlock(s, count, legacy, &values))
        {
            DsValue_FreeBlock(priorities, count);
            ok = false;
        }
    }
    delete s;
    if (!ok) return false;
    Clear();
    ResizeSlots(&m_priorities, count);
    ResizeSlots(&m_values, count);
    DsValue_MoveBlock(m_priorities, priorities, count);
    DsValue_MoveBlock(m_values, values, count);
    m_count = m_valueCapacity = m_priorityCapacity = count;
    return true;
}
