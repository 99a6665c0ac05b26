// IO_VirtualKey: the virtual-key slot table and its per-step hit test against the active touch
// points. Depends on: the input state (IO_Main) and the memory manager.
#include "IO/IO_VirtualKey.h"
#include "IO/IO_Main.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
VirtualKeySlot* s_Slots = nullptr;
int s_Count = 0;
uint32_t s_PreviousMask = 0; // slot i's hit in the last step; only slots 0..31 can be hit
} // namespace

VirtualKeySlot* VirtualKey_Slots()
{
    return s_Slots;
}

int VirtualKey_Count()
{
    return s_Count;
}

void VirtualKey_Alloc()
{
    VirtualKey_Free();
    s_Slots = static_cast<VirtualKeySlot*>(MM_Alloc(sizeof(VirtualKeySlot) * VIRTUALKEY_SLOTS, true));
    std::memset(s_Slots, 0, sizeof(VirtualKeySlot) * VIRTUALKEY_SLOTS);
    for (int i = 0; i < VIRTUALKEY_SLOTS; ++i) s_Slots[i].id = int16_t(i);
    s_Count = VIRTUALKEY_SLOTS;
    s_PreviousMask = 0;
}

void VirtualKey_Free()
{
    if (s_Slots) MemoryManager_Free(s_Slots);
    s_Slots = nullptr;
    s_Count = 0;
}

int VirtualKey_FindFree()
{
    for (int i = 0; i < s_Count; ++i)
        if (s_Slots[i].flags == 0) return i;
    return -1;
}

void VirtualKey_Delete(int index)
{
    if (index >= 0 && index < s_Count) s_Slots[index].flags = 0;
}

void VirtualKey_DeleteAll()
{
    for (int i = 0; i < s_Count; ++i) s_Slots[i].flags = 0;
}

void VirtualKey_Fill(int index, int x, int y, int w, int h, int key, int button)
{
    if (index < 0 || index >= s_Count) return;
    VirtualKeySlot& s = s_Slots[index];
    s.flags = 1;
    s.x = x, s.y = y, s.w = w, s.h = h;
    s.right = x + w, s.bottom = y + h;
    s.key = key & 0xFF;
    s.button = button;
}

void VirtualKey_Update()
{
    if (!s_Slots) return;
    uint32_t mask = 0;
    const int hittable = s_Count < 32 ? s_Count : 32;
    for (TouchPoint& t : g_TouchCurrent)
    {
        if (!(t.flags & 0x80000000u)) continue;
        // Touch positions are window pixels; the GUI layer is drawn 1:1 over the window until
        // display_set_gui_size scales it.
        const int gx = t.x, gy = t.y;
        for (int i = 0; i < hittable; ++i)
        {
            const VirtualKeySlot& s = s_Slots[i];
            if ((s.flags & 1) && s.x <= gx && gx < s.right && s.y <= gy && gy < s.bottom) mask |= 1u << i;
        }
        t.flags = 0;
    }
    const uint32_t changed = mask ^ s_PreviousMask;
    for (int i = 0; i < hittable; ++i)
    {
        const VirtualKeySlot& s = s_Slots[i];
        if (!(s.flags & 1)) continue;
        const bool now = (mask >> i) & 1, moved = (changed >> i) & 1;
        uint8_t *down, *pressed, *released;
        if (s.key != 0)
        {
            down = &g_Keyboard.down[s.key & 0xFF];
            pressed = &g_Keyboard.pressed[s.key & 0xFF];
            released = &g_Keyboard.released[s.key & 0xFF];
        }
        else if (s.button >= 1 && s.button <= IO_MOUSE_BUTTONS)
        {
            down = &g_Mouse.down[s.button - 1];
            pressed = &g_Mouse.pressed[s.button - 1];
            released = &g_Mouse.released[s.button - 1];
        }
        else
            continue;
        if (now && moved) *pressed = 1;
        if (now && !moved) *down = 1;
        if (moved && !now) *released = 1;
    }
    s_PreviousMask = mask;
}
