// Code_NameIndex: an open-addressing index from names to entry numbers, for tables whose names
// live with their owner (the variable-name table, the compiler's resolution memo, the resource
// tables through CNameTable, which keeps a name and its index in step, and the constants). A slot keeps the name's hash and its entry; the slot array doubles
// when it is half full, so finding, adding or removing a name costs O(1) on average however many
// names there are. Slots come from the memory manager. Not thread-safe: one thread per index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct CodeNameSlot
{
    uint32_t hash;
    int32_t entry; // -1: empty
};

struct CodeNameIndex
{
    CodeNameSlot* slots = nullptr;
    uint32_t mask = 0; // slot count - 1 (0 before the first add)
    int32_t count = 0;
};

// FNV-1a over the bytes.
uint32_t CodeName_Hash(const char* text, size_t length);

// The entry whose name is the one looked for, or -1. `same(entry)` says whether an entry with the
// same hash has that name.
template <typename Same> int32_t CodeNameIndex_Find(const CodeNameIndex& index, uint32_t hash, Same same)
{
    if (index.slots == nullptr) return -1;
    for (uint32_t at = hash & index.mask;; at = (at + 1) & index.mask)
    {
        const CodeNameSlot& slot = index.slots[at];
        if (slot.entry < 0) return -1;
        if (slot.hash == hash && same(slot.entry)) return slot.entry;
    }
}

// Adds an entry under the hash (the caller has checked that its name is not there yet).
void CodeNameIndex_Add(CodeNameIndex& index, uint32_t hash, int32_t entry);
// Removes the slot of that entry under the hash; nothing when there is none.
void CodeNameIndex_Remove(CodeNameIndex& index, uint32_t hash, int32_t entry);
// Frees the slots; the index is empty again.
void CodeNameIndex_Free(CodeNameIndex& index);

// --- Tables whose names may repeat -----------------------------------------------------------
// A resource table or the constant table keeps its names itself, and several of its entries may
// carry one name. Its index holds a slot per named entry, added when the entry takes the name and
// removed when it drops it. A lookup answers the lowest entry (or, with `last`, the highest) whose
// name as the table reads it now equals the one asked for, byte for byte: `nameOf(entry)` gives
// that name, or null for an entry that holds nothing. So a slot left behind is never answered.

// Null names are not indexed (no lookup finds them).
void CodeNameIndex_AddName(CodeNameIndex& index, const char* name, int32_t entry);
void CodeNameIndex_RemoveName(CodeNameIndex& index, const char* name, int32_t entry);
// For a table that keeps each entry's name as a memory-manager copy in `slot`: frees the old
// copy, stores a copy of the text (null: the entry has no name) and moves the entry's slot.
void CodeNameIndex_SetName(CodeNameIndex& index, char*& slot, int32_t entry, const char* text);

template <typename NameOf>
int32_t CodeNameIndex_FindName(const CodeNameIndex& index, const char* name, NameOf nameOf, bool last = false)
{
    if (name == nullptr || index.slots == nullptr) return -1;
    const uint32_t hash = CodeName_Hash(name, std::strlen(name));
    int32_t found = -1;
    // Every slot of the name lies in the run of full slots that starts at its home.
    for (uint32_t at = hash & index.mask; index.slots[at].entry >= 0; at = (at + 1) & index.mask)
    {
        const CodeNameSlot& slot = index.slots[at];
        if (slot.hash != hash || (found >= 0 && (last ? slot.entry < found : slot.entry > found))) continue;
        const char* current = nameOf(slot.entry);
        if (current != nullptr && std::strcmp(current, name) == 0) found = slot.entry;
    }
    return found;
}
