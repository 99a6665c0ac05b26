// CDS_Stack and CDS_Queue: growth by 16 slots, queue compaction and the 101 / 201 texts.
#include "Support/DS_StackQueue.h"

#include "Support/Support_Stream.h"

namespace
{
// Keeps values in one growing slot array per container and turns the contents into text and back.
// A new value goes in at the end (the stack's count, the queue's tail), and taking one out only
// moves an index, so the slot keeps its old value. Releasing and copying therefore run over the
// whole capacity, not just the live range. Reading a text decodes into a separate block first and
// replaces the contents only once that has succeeded.
constexpr int32_t kStackVersion = 101;
constexpr int32_t kQueueVersion = 201;
// Keeps the byte size of the array within a positive 32-bit integer.
constexpr int64_t kMaxSlots = 0x7FFFFFFF / static_cast<int64_t>(sizeof(Value));

void ResizeSlots(Value** values, int64_t slots)
{
    if (slots > kMaxSlots) OutOfMemoryHandler();
    DsBlock_Reserve(values, sizeof(Value) * static_cast<size_t>(slots));
}

// Releases slots 0 .. capacity - 1, copies the source's slots over them.
void CopySlots(Value** values, int32_t oldCapacity, const Value* source, int32_t capacity)
{
    for (int32_t i = 0; i < oldCapacity; ++i) Value_Release((*values)[i]);
    ResizeSlots(values, capacity);
    for (int32_t i = 0; i < capacity; ++i)
    {
        Value_Release((*values)[i]);
        Value_Copy((*values)[i], source[i]);
    }
}
} // namespace

// --- Stack ----------------------------------------------------------------------------------

CDS_Stack::~CDS_Stack()
{
    Clear();
    MemoryManager_Free(m_values);
}

void CDS_Stack::Push(const Value& v)
{
    if (m_count >= m_capacity)
    {
        m_capacity = m_count + 16;
        ResizeSlots(&m_values, m_capacity);
    }
    Value_Assign(m_values[m_count], v);
    ++m_count;
}

Value* CDS_Stack::Pop()
{
    if (m_count == 0) return nullptr;
    return &m_values[--m_count];
}

void CDS_Stack::Clear()
{
    // Popped values lie above m_count and still need releasing, so the loop runs to m_capacity.
    for (int32_t i = 0; i < m_capacity; ++i) Value_Release(m_values[i]);
    m_count = 0;
    // The block itself stays allocated until the destructor; a capacity of 0 sends the next Push
    // through ResizeSlots again.
    m_capacity = 0;
}

void CDS_Stack::CopyFrom(const CDS_Stack* source)
{
    if (!source)
    {
        Clear();
        return;
    }
    // CopySlots releases the destination's slots first, which in a self-copy would destroy the
    // source.
    if (source == this) return;
    CopySlots(&m_values, m_capacity, source->m_values, source->m_capacity);
    m_count = source->m_count;
    m_capacity = source->m_capacity;
}

char* CDS_Stack::WriteText(DsTextStatus* status) const
{
    return DsValues_WriteText(kStackVersion, m_values, m_count, status);
}

bool CDS_Stack::ReadText(const char* text, bool legacy)
{
    Value* block = nullptr;
    int32_t count = 0;
    if (!DsValues_ReadText(text, kStackVersion, legacy, &block, &count)) return false;
    Clear();
    ResizeSlots(&m_values, count);
    DsValue_MoveBlock(m_values, block, count);
    m_count = count;
    m_capacity = count;
    return true;
}

// --- Queue ----------------------------------------------------------------------------------

CDS_Queue::~CDS_Queue()
{
    Clear();
    MemoryManager_Free(m_values);
}

void CDS_Queue::Enqueue(const Value& v)
{
    // m_tail also counts slots already dequeued, so the array can grow while few values are live.
    if (m_tail >= m_capacity)
    {
        m_capacity = m_tail + 16;
        ResizeSlots(&m_values, m_capacity);
    }
    Value_Assign(m_values[m_tail], v);
    ++m_tail;
}

Value* CDS_Queue::Dequeue()
{
    if (m_head == m_tail) return nullptr;
    Value* result = &m_values[m_head];
    ++m_head;
    // With m_tail at 32, the 17th Dequeue makes m_head 17; 17 > 16 and 17 > 32 / 2, so slots
    // 17..31 are copied to 0..14. The second test keeps live at m_head - 1 or less, so the copy
    // ends below the returned slot, here 16.
    if (m_head > 16 && m_head > m_tail / 2)
    {
        int32_t live = m_tail - m_head;
        for (int32_t i = 0; i < live; ++i) Value_Assign(m_values[i], m_values[m_head + i]);
        m_tail = live;
        m_head = 0;
    }
    return result;
}

void CDS_Queue::Clear()
{
    for (int32_t i = 0; i < m_capacity; ++i) Value_Release(m_values[i]);
    m_tail = 0;
    m_head = 0;
    m_capacity = 0;
}

void CDS_Queue::CopyFrom(const CDS_Queue* source)
{
    if (!source)
    {
        Clear();
        return;
    }
    if (source == this) return;
    CopySlots(&m_values, m_capacity, source->m_values, source->m_capacity);
    // The indices carry over unchanged because CopySlots puts each value at the same position
    // instead of packing the live ones at 0.
    m_tail = source->m_tail;
    m_head = source->m_head;
    m_capacity = source->m_capacity;
}

char* CDS_Queue::WriteText(DsTextStatus* status) const
{
    auto* s = new ByteStream(0);
    s->WriteInt32(kQueueVersion);
    s->WriteInt32(m_tail);
    s->WriteInt32(m_head);
    s->WriteInt32(m_capacity);
    // The whole capacity is written, since ReadText reads as many values as the slot count
    // announces.
    return DsStream_Finish(s, DsValues_Write(s, m_values, m_capacity), status);
}

bool CDS_Queue::ReadText(const char* text, bool legacy)
{
    ByteStream* s = DsStream_FromText(text);
    Value* block = nullptr;
    int32_t tail = 0, head = 0, slots = 0;
    bool ok = s->ReadInt32() == kQueueVersion;
    if (ok)
    {
        tail = s->ReadInt32();
        head = s->ReadInt32();
        slots = s->ReadInt32();
        // A head or tail outside the slots read would make the queue hand out memory it does
        // not own.
        ok = head >= 0 && head <= tail && tail <= slots && DsValue_ReadBlock(s, slots, legacy, &block);
    }
    delete s;
    if (!ok) return false;
    Clear();
    ResizeSlots(&m_values, slots);
    DsValue_MoveBlock(m_values, block, slots);
    m_tail = tail;
    m_head = head;
    m_capacity = slots;
    return true;
}
