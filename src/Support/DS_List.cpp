// CDS_List: growth, sort, shuffle, nested ownership and the version 301 text.
#include "Support/DS_List.h"

#include "Base/Base_Random.h"
#include "Support/Support_Stream.h"

#include <cstring>

namespace
{
// Keeps an ordered, growable array of Values whose marked elements own other containers. Elements
// up to m_count are live; the operations that shrink or shift the array reset or overwrite vacated
// slots without releasing them twice. Adding makes room through Reserve first, and Clear gathers
// owned containers, empties the list and only then destroys them.
constexpr int32_t kListVersion = 301;
// The largest capacity whose byte size and count + 16 arithmetic stay in range.
constexpr int64_t kMaxListCapacity = 0x7FFFFFFF / static_cast<int64_t>(sizeof(Value));
} // namespace

CDS_List::~CDS_List()
{
    // Has to run while the storage still exists, since it reads the elements to find the
    // containers they own.
    Clear();
    MemoryManager_Free(m_values);
}

void CDS_List::Reserve(int64_t capacity)
{
    if (capacity > kMaxListCapacity) OutOfMemoryHandler();
    m_capacity = static_cast<int32_t>(capacity);
    DsBlock_Reserve(&m_values, sizeof(Value) * static_cast<size_t>(capacity));
}

void CDS_List::ReserveOneMore()
{
    if (m_count < m_capacity) return;
    // Grows by an eighth, but at least 16: a full list of 64 goes to 80, one of 400 to 450.
    int32_t step = m_capacity / 8;
    Reserve(static_cast<int64_t>(m_count) + (step > 16 ? step : 16));
}

void CDS_List::Add(const Value& v)
{
    ReserveOneMore();
    Value_Assign(m_values[m_count], v);
    ++m_count;
}

void CDS_List::AddTaken(Value& v)
{
    ReserveOneMore();
    // Slots past the end own nothing (see Set).
    m_values[m_count++] = v;
    Value_SetUndefined(v);
}

void CDS_List::Insert(int32_t pos, const Value& v)
{
    // pos equal to m_count is allowed and appends.
    if (pos < 0 || pos > m_count) return;
    if (m_count >= m_capacity) Reserve(static_cast<int64_t>(m_count) + 16);
    std::memmove(&m_values[pos + 1], &m_values[pos], sizeof(Value) * static_cast<size_t>(m_count - pos));
    // After the shift this slot still holds the bits of the element now at pos + 1. Resetting it
    // without a release keeps that element's data alive.
    Value_SetReal(m_values[pos], 0.0);
    Value_Copy(m_values[pos], v);
    ++m_count;
}

void CDS_List::Set(int32_t pos, const Value& v, Value* previous)
{
    if (pos < 0) return;
    if (pos >= m_count)
    {
        int64_t newCount = static_cast<int64_t>(pos) + 1;
        // Leaves 16 spare slots: pos = 20 with capacity 16 reserves 37.
        if (newCount >= m_capacity) Reserve(newCount + 16);
        // Slots past the end own nothing (Delete and Clear leave them plain), so they are reset
        // rather than released: skipped positions read Real 0, not stale bits.
        for (int32_t i = m_count; i < pos; ++i) Value_SetReal(m_values[i], 0.0);
        Value_SetReal(m_values[pos], 0.0);
        m_count = static_cast<int32_t>(newCount);
    }
    // Taken before the overwrite; for a position just created it receives Real 0.
    if (previous) Value_Assign(*previous, m_values[pos]);
    Value_Assign(m_values[pos], v);
}

void CDS_List::Replace(int32_t pos, const Value& v)
{
    // Unlike Set, a position past the end is ignored and the list does not grow.
    if (pos < 0 || pos >= m_count) return;
    Value_Assign(m_values[pos], v);
}

void CDS_List::Delete(int32_t pos)
{
    if (pos < 0 || pos >= m_count) return;
    Value_Release(m_values[pos]);
    std::memmove(&m_values[pos], &m_values[pos + 1], sizeof(Value) * static_cast<size_t>(m_count - pos - 1));
    // The last slot duplicates the element that moved down, so it is reset and not released. A
    // container owned by the deleted element is not destroyed here, as it would be in Clear.
    Value_SetReal(m_values[m_count - 1], 0.0);
    --m_count;
}

int32_t CDS_List::FindIndex(const Value& v) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (DsValue_Equal(m_values[i], v)) return i;
    return -1;
}

void CDS_List::Sort(bool ascending)
{
    DsValues_Sort(m_values, m_count, ascending);
}

void CDS_List::Shuffle()
{
    // Eight swaps per element; an empty list makes none. Swapping whole Values moves ownership
    // along with them.
    int64_t rounds = static_cast<int64_t>(m_count) * 8;
    for (int64_t r = 0; r < rounds; ++r)
    {
        uint32_t a = Random_Int(m_count);
        uint32_t b = Random_Int(m_count);
        Value t = m_values[a];
        m_values[a] = m_values[b];
        m_values[b] = t;
    }
}

void CDS_List::Clear()
{
    // Draining can lead back into this list, so only the call that set the flag takes it down
    // again.
    bool outer = !m_clearing;
    m_clearing = true;
    for (int32_t i = 0; i < m_count; ++i)
    {
        DsNested_Collect(m_values[i]);
        m_values[i].kind &= 0xFFFFu;
        Value_Release(m_values[i]);
    }
    // Zeroed before the drain, so a call that comes back here finds no elements to handle twice.
    m_count = 0;
    DsNested_Drain();
    if (outer) m_clearing = false;
}

void CDS_List::CopyFrom(const CDS_List* source)
{
    if (!source)
    {
        Clear();
        return;
    }
    if (source == this) return;
    for (int32_t i = 0; i < m_capacity; ++i) Value_Release(m_values[i]);
    m_count = source->m_count;
    m_capacity = source->m_capacity;
    DsBlock_Reserve(&m_values, sizeof(Value) * static_cast<size_t>(m_capacity));
    for (int32_t i = 0; i < m_capacity; ++i) Value_Copy(m_values[i], source->m_values[i]);
}

char* CDS_List::WriteText(DsTextStatus* status) const
{
    return DsValues_WriteText(kListVersion, m_values, m_count, status);
}

bool CDS_List::ReadText(const char* text, bool legacy)
{
    Value* block = nullptr;
    int32_t count = 0;
    if (!DsValues_ReadText(text, kListVersion, legacy, &block, &count)) return false;
    // Comes after the parse has succeeded, because the containers it destroys could not be brought
    // back.
    Clear();
    if (count > m_capacity) Reserve(count);
    m_capacity = count;
    DsValue_MoveBlock(m_values, block, count);
    m_count = count;
    return true;
}
