// Virtual keys: on-screen rectangles that act as a key or a mouse button while touch point 0
// (the left mouse button) lies on them. Updated right after each input latch.
#pragma once
#include <cstdint>

constexpr int VIRTUALKEY_SLOTS = 128;

struct VirtualKeySlot
{
    uint16_t flags; // bit 0 used, bit 1 visible; 0 free
    int16_t id;
    int32_t x, y, right, bottom, w, h, u, v;
    int32_t key;    // 0..255, 0 when it acts as a mouse button
    int32_t button; // 1..3 when key is 0
};

// The slot table (null before IO_Init and after IO_Quit) and its count.
VirtualKeySlot* VirtualKey_Slots();
int VirtualKey_Count();
void VirtualKey_Alloc();
void VirtualKey_Free();
// The first free slot index, -1 when all are taken.
int VirtualKey_FindFree();
void VirtualKey_Delete(int index);
void VirtualKey_DeleteAll();
// Fills a slot (used, not visible) with its rectangle and what it acts as.
void VirtualKey_Fill(int index, int x, int y, int w, int h, int key, int button);
void VirtualKey_Update();

class IniFile;
class IBuffer;
// Fills slots from the options ini: section "IO_VIRTUAL_BUTTONS" ("NUM_BUTTONS", "TEXTURE") and
// one section "IO_BUTTON_<i>" per button.
void VirtualKey_ReadIni(const IniFile* ini);
const char* VirtualKey_TextureName();
// Saved games: version 851, the count, then every slot's fields.
void VirtualKey_Save(IBuffer* buffer);
// False, changing nothing, for another version or a count above the table's 128 slots.
bool VirtualKey_Load(IBuffer* buffer);
// Reads past the same record without changing the table: false when VirtualKey_Load would refuse
// it or the stream ends inside it.
bool VirtualKey_Check(IBuffer* buffer);
// Draws the visible slots as white rectangles over everything (once per frame).
void VirtualKey_Draw();
