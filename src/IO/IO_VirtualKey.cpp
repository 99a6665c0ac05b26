// IO_VirtualKey: the virtual-key slot table and its per-step hit test against the active touch
// points, the ini and saved-game forms, and their drawing.
// Depends on: the input state (IO_Main), the ini reader, buffers, the constant table, the GUI
// size, the overlay's 2D drawing and the memory manager.
#include "IO/IO_VirtualKey.h"
#include "IO/IO_Main.h"
#include "Buffer/IBuffer.h"
#include "Graphics/Graphics_DebugOverlay.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_GUI.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Graphics/Graphics_WindowView.h"
#include "Base/Convert.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Ini.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {
// Keeps a table of on-screen buttons and turns touches on them into ordinary key and mouse-button
// state. VirtualKey_Alloc must come first; the ini reader, VirtualKey_Fill or a saved game then
// fill the slots. VirtualKey_Update, run after the input latch, tests the active touch points
// against the slots and writes straight into the current key and mouse arrays. Flag bit 0 makes a
// slot react to touch and bit 1 makes it drawn; flags of 0 mark it free.
VirtualKeySlot* s_Slots = nullptr;
int s_Count = 0;
uint32_t s_PreviousMask = 0; // slot i's hit in the last step; only slots 0..31 can be hit
char* s_Texture = nullptr;   // stored from the ini; nothing draws with it
constexpr int32_t kSaveVersion = 851;

// Low byte of a named constant, or 0 when the name is unknown; VirtualKey_Update treats 0 as no
// key or button.
int ConstantLow8(const char* name)
{
    const Value* value = Constant_FindNoCase(name);
    return value ? (Real_TruncToInt32OrMin(Value_AsReal(*value)) & 0xFF) : 0;
}

int KeyFromText(const char* text)
{
    if (!text || !*text) return 0;
    if (std::strncmp(text, "VK_", 3) == 0) return ConstantLow8(text);
    if (std::strncmp(text, "MB_", 3) == 0 || *text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        return 0;
    // Any other text stands for its first character: "A" gives 65.
    return static_cast<unsigned char>(*text);
}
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
    // Freeing first lets a second call start over without leaking the old table or texture name.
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
    if (s_Texture) MemoryManager_Free(s_Texture);
    s_Texture = nullptr;
}

void VirtualKey_ReadIni(const IniFile* ini)
{
    if (!ini || !s_Slots) return;
    const int count = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    if (const char* texture = ini->ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr))
    {
        if (s_Texture) MemoryManager_Free(s_Texture);
        s_Texture = String_Duplicate(texture);
    }
    for (int i = 0; i < count; ++i)
    {
        const int slot = VirtualKey_FindFree();
        if (slot < 0) break; // more buttons than free slots: the rest are skipped
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        const int x = ini->ReadInt(section, "X", 0), y = ini->ReadInt(section, "Y", 0);
        const int w = ini->ReadInt(section, "W", 0), h = ini->ReadInt(section, "H", 0);
        const char* button = ini->ReadString(section, "BUTTON", nullptr);
        // Fill marks the slot used, so the next VirtualKey_FindFree moves on. It does not touch u
        // and v, which are therefore set separately.
        VirtualKey_Fill(slot, x, y, w, h, KeyFromText(ini->ReadString(section, "KEY", nullptr)),
                        button && std::strncmp(button, "MB_", 3) == 0 ? ConstantLow8(button) : 0);
        s_Slots[slot].u = ini->ReadInt(section, "U", 0);
        s_Slots[slot].v = ini->ReadInt(section, "V", 0);
    }
}

const char* VirtualKey_TextureName()
{
    return s_Texture;
}

// Writes version, count, then twelve values per slot, free slots included: two of 16 bits and ten
// of 32, or 44 bytes of data. VirtualKey_Check and VirtualKey_Load must read the same order.
void VirtualKey_Save(IBuffer* buffer)
{
    auto put = [buffer](int type, double d) { buffer->Write(type, Value_MakeReal(d)); };
    put(BUFFER_S32, kSaveVersion);
    put(BUFFER_S32, s_Count);
    for (int i = 0; i < s_Count; ++i)
    {
        const VirtualKeySlot& s = s_Slots[i];
        put(BUFFER_S16, s.flags);
        put(BUFFER_S16, s.id);
        for (int32_t v : {s.x, s.y, s.right, s.bottom, s.w, s.h, s.u, s.v, s.key, s.button}) put(BUFFER_S32, v);
    }
}

bool VirtualKey_Check(IBuffer* buffer)
{
    Value v{};
    bool ok = true;
    auto get = [buffer, &v, &ok](int type) {
        // Once a read fails, ok stays false and no further read is tried; the lambda then answers
        // 0, which also fails the version test.
        ok = ok && buffer->Read(type, v);
        const int32_t r = ok ? Real_TruncToInt32OrMin(Value_AsReal(v)) : 0;
        Value_Release(v);
        return r;
    };
    if (get(BUFFER_S32) != kSaveVersion) return false;
    const int32_t count = get(BUFFER_S32);
    if (!ok || count < 0 || count > VIRTUALKEY_SLOTS) return false;
    // Twelve values per slot, the first two of them 16-bit: i = 13 is slot 1's id, as 13 % 12 = 1,
    // and i = 14 is its x, read as 32-bit.
    for (int i = 0; ok && i < count * 12; ++i)
        get(i % 12 < 2 ? BUFFER_S16 : BUFFER_S32);
    return ok;
}

// Does not test the reads; VirtualKey_Check walks the same layout for that. A wrong version or
// count returns before the table is touched.
bool VirtualKey_Load(IBuffer* buffer)
{
    Value v{};
    auto get = [buffer, &v](int type) {
        buffer->Read(type, v);
        const int32_t r = Real_TruncToInt32OrMin(Value_AsReal(v));
        Value_Release(v);
        return r;
    };
    if (get(BUFFER_S32) != kSaveVersion) return false;
    const int32_t count = get(BUFFER_S32);
    // The table has 128 slots: a larger (or negative) count is not ours.
    if (count < 0 || count > VIRTUALKEY_SLOTS || !s_Slots) return false;
    // A smaller saved count shrinks the table in use: the other functions here look no further
    // than s_Count.
    s_Count = count;
    for (int i = 0; i < count; ++i)
    {
        VirtualKeySlot& s = s_Slots[i];
        s.flags = uint16_t(get(BUFFER_S16));
        s.id = int16_t(get(BUFFER_S16));
        for (int32_t* f : {&s.x, &s.y, &s.right, &s.bottom, &s.w, &s.h, &s.u, &s.v, &s.key, &s.button}) *f = get(BUFFER_S32);
    }
    return true;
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
    // right and bottom are exclusive: x = 10 and w = 50 give right = 60, and the hit test accepts
    // 10 to 59.
    s.right = x + w, s.bottom = y + h;
    s.key = key & 0xFF;
    s.button = button;
}

void VirtualKey_Update()
{
    if (!s_Slots) return;
    uint32_t mask = 0;
    // The masks have one bit per slot, so a shift by 32 or more must not happen.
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
        // The touch is used up in this table; a held one becomes active again with the next
        // IO_CopyTouchPoints.
        t.flags = 0;
    }
    // A bit set in changed means the slot was touched or let go since the last step. Touching slot
    // 3 for two steps gives mask 8, 8, 0 and changed 8, 0, 8: pressed, then down, then released.
    const uint32_t changed = mask ^ s_PreviousMask;
    for (int i = 0; i < hittable; ++i)
    {
        const VirtualKeySlot& s = s_Slots[i];
        if (!(s.flags & 1)) continue;
        const bool now = (mask >> i) & 1, moved = (changed >> i) & 1;
        uint8_t *down, *pressed, *released;
        // A key wins over a mouse button when a slot has both; buttons act on device 0.
        if (s.key != 0)
        {
            down = &Keyboard_Down[s.key & 0xFF];
            pressed = &Keyboard_Pressed[s.key & 0xFF];
            released = &Keyboard_Released[s.key & 0xFF];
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

void VirtualKey_Draw()
{
    if (!s_Slots || !g_GRDevice) return;
    // Counted first because the vertex block is allocated for exactly six vertices per drawn slot.
    int visible = 0;
    for (int i = 0; i < s_Count; ++i)
        if (s_Slots[i].flags & 2) ++visible;
    if (visible == 0) return;
    const float W = float(g_Graphics.drawWidth), H = float(g_Graphics.drawHeight);
    const float gw = GUIWidth != -1 ? float(GUIWidth) : W, gh = GUIHeight != -1 ? float(GUIHeight) : H;
    if (gw == 0.0f || gh == 0.0f) return;
    DebugOverlay_BeginDraw();
    auto* v = static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 24, visible * 6));
    int left, top, right, bottom;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    for (int i = 0; i < s_Count; ++i)
    {
        const VirtualKeySlot& k = s_Slots[i];
        if (!(k.flags & 2)) continue;
        // GUI coordinates are scaled into the drawable area less equal margins on both sides. With
        // W = 1000, left = 100 and gw = 500, x = 250 becomes 250 / 500 * 800 + 100 = 500.
        const float X = k.x / gw * (W - 2 * left) + left, Y = k.y / gh * (H - 2 * top) + top;
        const float R = k.right / gw * (W - 2 * left) + left, B = k.bottom / gh * (H - 2 * top) + top;
        v[0] = {X, Y, 0.5f, 0xFFFFFFFFu, 0, 0};
        v[1] = {R, Y, 0.5f, 0xFFFFFFFFu, 0, 0};
        v[2] = {R, B, 0.5f, 0xFFFFFFFFu, 0, 0};
        v[3] = {R, B, 0.5f, 0xFFFFFFFFu, 0, 0};
        v[4] = {X, B, 0.5f, 0xFFFFFFFFu, 0, 0};
        v[5] = {X, Y, 0.5f, 0xFFFFFFFFu, 0, 0};
        v += 6;
    }
    DebugOverlay_EndDraw();
}
