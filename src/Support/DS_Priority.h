// CDS_Priority: the ds_priority container, (value, priority) pairs kept unsorted in insertion
// order. The minimum and maximum are those of a linear scan with DsValue_Compare (candidate
// first, best so far second; ties keep the earliest pair); value searches are such scans. A
// removal moves the last pair into the hole. Text form: version 501 (count, every priority,
// then every value). A queue of many pairs keeps an index over its storage order (DS_Priority.cpp)
// that gives the scan's answer in O(log n) wherever the priorities make that answer certain, and
// one of its values that gives a value search's answer in O(log n).
// Depends on: DS_Common. Main thread only.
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
    Value* FindPriority(const Value& value) const;
    void DeleteValue(const Value& value);
    Value* FindMin() const;
    Value* FindMax() const;
    // result becomes a copy of the removed pair's value, Real 0 when empty.
    void DeleteMin(Value& result);
    void DeleteMax(Value& result);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void CopyFrom(const CDS_Priority* source);
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    Value* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    Value* m_priorities = nullptr;

private:
    struct Index;
    // Built on the first minimum or maximum query of a queue of many pairs, then kept up to
    // date; dropped by Clear, CopyFrom and ReadText.
    mutable Index* m_index = nullptr;
    // The same for value searches (the first value search of a queue of many pairs builds it).
    struct Values;
    mutable Values* m_valueIndex = nullptr;

    int32_t Best(int sign) const;
    void Touch(int32_t position);
    int32_t FindValueIndex(const Value& value) const;
    int32_t ScanBest(int sign) const;
    void RemoveAt(int32_t index);
};
