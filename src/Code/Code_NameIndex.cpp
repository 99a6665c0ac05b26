// The name index's slot array: linear probing, doubled when half full; a removal shifts the run
// after the freed slot back, so no tombstones are needed.
#include "Code/Code_NameIndex.h"

#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"

namespace
{
constexpr uint32_t kFirstSlots = 64;

void Place(CodeNameSlot* slots, uint32_t mask, uint32_t hash, int32_t entry)
{
    uint32_t at = hash & mask;
    while (slots[at].entry >= 0)
        at = (at + 1) & mask;
    slots[at] = CodeNameSlot{hash, entry};
}

CodeNameSlot* EmptySlots(uint32_t count)
{
    auto* slots = static_cast<CodeNameSlot*>(MM_Alloc(sizeof(CodeNameSlot) * count, false));
    for (uint32_t i = 0; i < count; ++i)
        slots[i] = CodeNameSlot{0, -1};
    return slots;
}
} // namespace

uint32_t CodeName_Hash(const char* text, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<uint8_t>(text[i])) * 16777619u;
    return hash;
}

void CodeNameIndex_Add(CodeNameIndex& index, uint32_t hash, int32_t entry)
{
    uint32_t size = index.slots ? index.mask + 1 : 0;
    if (static_cast<uint32_t>(index.count + 1) * 2 > size)
    {
        uint32_t grown = size ? size * 2 : kFirstSlots;
        CodeNameSlot* slots = EmptySlots(grown);
        for (uint32_t i = 0; i < size; ++i)
            if (index.slots[i].entry >= 0) Place(slots, grown - 1, index.slots[i].hash, index.slots[i].entry);
        if (index.slots) MemoryManager_Free(index.slots);
        index.slots = slots;
        index.mask = grown - 1;
    }
    Place(index.slots, index.mask, hash, entry);
    ++index.count;
}

void CodeNameIndex_Remove(CodeNameIndex& index, uint32_t hash, int32_t entry)
{
    if (index.slots == nullptr) return;
    uint32_t at = hash & index.mask;
    for (;; at = (at + 1) & index.mask)
    {
        if (index.slots[at].entry < 0) return;
        if (index.slots[at].hash == hash && index.slots[at].entry == entry) break;
    }
    // A later slot of the run moves into the hole unless its home lies after the hole (cyclically,
    // up to the slot itself): a lookup starting at its home would then not pass the hole.
    uint32_t hole = at;
    for (uint32_t next = (hole + 1) & index.mask; index.slots[next].entry >= 0;
         next = (next + 1) & index.mask)
    {
        const uint32_t home = index.slots[next].hash & index.mask;
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (stays) continue;
        index.slots[hole] = index.slots[next];
        hole = next;
    }
    index.slots[hole] = CodeNameSlot{0, -1};
    --index.count;
}

void CodeNameIndex_AddName(CodeNameIndex& index, const char* name, int32_t entry)
{
    if (name != nullptr) CodeNameIndex_Add(index, CodeName_Hash(name, std::strlen(name)), entry);
}

void CodeNameIndex_RemoveName(CodeNameIndex& index, const char* name, int32_t entry)
{
    if (name != nullptr) CodeNameIndex_Remove(index, CodeName_Hash(name, std::strlen(name)), entry);
}

void CodeNameIndex_SetName(CodeNameIndex& index, char*& slot, int32_t entry, const char* text)
{
    CodeNameIndex_RemoveName(index, slot, entry);
    if (slot) MemoryManager_Free(slot);
    slot = String_Duplicate(text);
    CodeNameIndex_AddName(index, slot, entry);
}

void CodeNameIndex_Free(CodeNameIndex& index)
{
    if (index.slots) MemoryManager_Free(index.slots);
    index = CodeNameIndex{};
}
