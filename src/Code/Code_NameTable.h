// Code_NameTable: the names of a resource table (sprites, sounds, rooms, ...), one per entry, with
// the name index kept in step. Each name is a memory-manager copy owned by the table, and it only
// changes through Set or SetLength, so the index can never answer a name that an entry dropped or
// miss one it took. Several entries may carry one name; Find answers the lowest of them (the
// highest with `last`). Not thread-safe: one thread per table.
#pragma once
#include "Code/Code_NameIndex.h"

#include <cstdint>

class CNameTable
{
public:
    // The entry's name, or null (no name, or no such entry).
    const char* Get(int32_t entry) const { return entry >= 0 && entry < m_length ? m_names[entry] : nullptr; }
    int32_t Length() const { return m_length; }

    // The table holds `length` entries: entries added have no name, the names of entries cut go.
    void SetLength(int32_t length);
    // Stores a copy of the text as the entry's name (null: the entry has no name). The entry must
    // lie within Length().
    void Set(int32_t entry, const char* text);
    // Frees every name and the index; the table is empty again.
    void Free();

    // The lowest (with `last`, the highest) entry named `name`, byte for byte, among those for which
    // `live(entry)` holds; -1 when there is none or the name is null.
    template <typename Live> int32_t Find(const char* name, Live live, bool last = false) const
    {
        return CodeNameIndex_FindName(
            m_index, name, [&](int32_t entry) { return live(entry) ? m_names[entry] : nullptr; }, last);
    }
    int32_t Find(const char* name, bool last = false) const
    {
        return Find(name, [](int32_t) { return true; }, last);
    }

private:
    char** m_names = nullptr;
    int32_t m_length = 0;
    int32_t m_capacity = 0;
    CodeNameIndex m_index;
};
