// CDS_Priority: the ds_priority container, (value, priority) pairs kept unsorted in insertion
// order. The minimum and maximum are those of a linear scan with DsValue_Compare (candidate
// first, best so far second; ties keep the earliest pair); value searches are such scans. A
// removal moves the last pair into the hole. Text form: version 501 (count, every priority,
// then every value). A queue of many pairs keeps an index over its storage order (DS_Priority.cpp)
// that gives the scan's answer in O(log n) for all but a few shapes of near-tied priorities, and
// one of its values that gives a value search's answer in O(log n). Every store into a pair goes
// through the methods here, which keep both indexes true.
// Depends on: DS_Common, DS_Treap. Main thread only.
#pragma once
#include "Support/DS_Common.h"

class CDS_Priority
{
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const Value& value, const Value& priority);
    void ChangePriority(const Value& value, const Value& priority);
    const Value* FindPriority(const Value& value) const;
    void DeleteValue(const Value& value);
    const Value* FindMin() const;
    const Value* FindMax() const;
    // result becomes a copy of the removed pair's value, Real 0 when empty.
    void DeleteMin(Value& result);
    void DeleteMax(Value& result);
    // Replaces the value of pair index (0 .. Size() - 1) with a copy of value; false outside.
    bool SetValue(int32_t index, const Value& value);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // Pair index's value and priority (0 .. Size() - 1), valid until the next change.
    const Value& ValueAt(int32_t index) const { return m_values[index]; }
    const Value& PriorityAt(int32_t index) const { return m_priorities[index]; }
    void Clear();
    void CopyFrom(const CDS_Priority* source);
    // A new hex text owned by the caller; null when refused, *status (when given) saying why.
    char* WriteText(DsTextStatus* status = nullptr) const;
    bool ReadText(const char* text, bool legacy);

private:
    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    Value* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    Value* m_priorities = nullptr;

    struct Index;
    // Built on the first minimum or maximum query of a queue of many pairs, then kept up to
    // date; dropped by Clear, CopyFrom and ReadText.
    mutable Index* m_index = nullptr;
    // The same for value searches (the first value search of a queue of many pairs builds it).
    struct Values;
    mutable Values* m_valueIndex = nullptr;

    int32_t Best(int sign) const;
    int32_t RealsBest(int sign, int32_t from) const;
    void Touch(int32_t position);
    int32_t FindValueIndex(const Value& value) const;
    int32_t ScanBest(int sign) const;
    void RemoveAt(int32_t index);
};
