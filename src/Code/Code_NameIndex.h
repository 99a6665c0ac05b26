// Code_NameIndex: an open-addressing index from names to entry numbers, for tables whose names
// live with their owner (the variable-name table, the compiler's resolution memo). A slot keeps the
// name's hash and its entry; the slot array doubles when it is half full, so finding or adding a
// name costs O(1) on average however many names there are. Slots come from the memory manager.
// Not thread-safe: one thread per index.
#pragma once
#include <cstddef>
#include <cstdint>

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
// Frees the slots; the index is empty again.
void CodeNameIndex_Free(CodeNameIndex& index);
