// CDS_Stack and CDS_Queue: the ds_stack (last in, first out) and ds_queue (first in, first out)
// containers. Popped and dequeued values stay in their slot, outside the live range, until the
// slot is written again or the container is cleared. Text forms: version 101 (count, values from
// the bottom) and 201 (tail, head, slot count, every slot).
// Depends on: DS_Common. Main thread only.
#pragma once
#include "Support/DS_Common.h"

class CDS_Stack
{
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const Value& v);
    // The former top (still stored until overwritten), null when empty.
    Value* Pop();
    Value* Top() const { return m_count > 0 ? &m_values[m_count - 1] : nullptr; }
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void CopyFrom(const CDS_Stack* source);
    // A new hex text owned by the caller; null when refused, *status (when given) saying why.
    char* WriteText(DsTextStatus* status = nullptr) const;
    bool ReadText(const char* text, bool legacy);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    Value* m_values = nullptr;
};

class CDS_Queue
{
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const Value& v);
    // The oldest value, null when empty. Compacts once more than 16 values and more than half of
    // the used slots have been taken; the returned slot is never overwritten by that.
    Value* Dequeue();
    Value* Head() const { return m_head != m_tail ? &m_values[m_head] : nullptr; }
    Value* Tail() const { return m_head != m_tail ? &m_values[m_tail - 1] : nullptr; }
    int32_t Size() const { return m_tail - m_head; }
    bool Empty() const { return m_tail == m_head; }
    void Clear();
    void CopyFrom(const CDS_Queue* source);
    // A new hex text owned by the caller; null when refused, *status (when given) saying why.
    char* WriteText(DsTextStatus* status = nullptr) const;
    bool ReadText(const char* text, bool legacy);

    int32_t m_tail = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    Value* m_values = nullptr;
};
