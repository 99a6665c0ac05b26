// CDS_List: the ds_list container, a growable array of Values. An element that is a Real marked
// with ValueFlag_NestedList / ValueFlag_NestedMap owns that container: Clear and the destructor
// destroy it. Text form: version 301 (count, then the values from position 0).
// Depends on: DS_Common. Main thread only.
#pragma once
#include "Support/DS_Common.h"

class CDS_List : public DsPooled
{
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const Value& v);
    // Add without a copy: the list takes v as it is and leaves it Undefined.
    void AddTaken(Value& v);
    void Insert(int32_t pos, const Value& v);
    // Grows the list to pos + 1 when pos is beyond the end (skipped positions read Real 0).
    // previous, when given, receives a copy of what pos held (it is released first).
    void Set(int32_t pos, const Value& v, Value* previous);
    void Replace(int32_t pos, const Value& v);
    void Delete(int32_t pos);
    int32_t FindIndex(const Value& v) const;
    Value* GetItem(int32_t pos) const { return (pos >= 0 && pos < m_count) ? &m_values[pos] : nullptr; }
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Sort(bool ascending);
    void Shuffle();
    // Destroys the containers that marked elements own, then empties the list (storage stays).
    void Clear();
    // Copies count, capacity and every slot, marks included: both lists then name the same
    // nested containers. The old elements are released without destroying what they own.
    void CopyFrom(const CDS_List* source);
    // A new hex text owned by the caller; null when refused, *status (when given) saying why.
    char* WriteText(DsTextStatus* status = nullptr) const;
    // False (list unchanged) for another version or a malformed text.
    bool ReadText(const char* text, bool legacy);

    // Fields read by the debugger; set through the operations above.
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    Value* m_values = nullptr;
    bool m_clearing = false; // set while Clear runs, so a cycle of owners does not come back here

private:
    void Reserve(int64_t capacity);
    // Room for one more element at the end.
    void ReserveOneMore();
};
