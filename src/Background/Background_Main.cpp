// The background table, CBackground drawing and the BGND chunk's reader and writer.
#include "Background/Background_Main.h"

#include "Code/Code_Console.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"

#include <cstring>

namespace
{
int32_t g_Count = 0;
CBackground** g_Backgrounds = nullptr;
char** g_Names = nullptr;

constexpr float kPi = 3.1415927f;

char* CopyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MM_Alloc(n, false));
    std::memcpy(copy, text, n);
    return copy;
}

int32_t EntryS16(const TexturePageEntry* e, int field)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(e) + field * 2;
    return int32_t(int16_t(uint16_t(p[0] | (p[1] << 8))));
}
} // namespace

CBackground::~CBackground()
{
    delete bitmap;
    if (textureId >= 0) TexturePage_Free(textureId);
}

bool CBackground::LoadFromChunk(const uint8_t* record, uint8_t* base)
{
    if (!Form_PointerInBounds(record, 20)) return false;
    transparent = Form_U32(record + 4) != 0;
    smooth = Form_U32(record + 8) != 0;
    preload = Form_U32(record + 12) != 0;
    const uint32_t offset = Form_U32(record + 16);
    width = height = 0;
    entry = nullptr;
    if (offset == 0) return true;
    if (!Form_InBounds(offset, 22)) return false;
    entry = reinterpret_cast<TexturePageEntry*>(base + offset);
    width = EntryS16(entry, 8);
    height = EntryS16(entry, 9);
    return true;
}

// Each form draws through the entry when there is one, else through the own texture page.
void CBackground::Draw(float x, float y)
{
    if (entry)
        TPE_Draw(entry, x, y);
    else if (textureId >= 0)
        TexturePage_Draw(textureId, x, y);
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    const float radians = angle * kPi / 180.0f;
    if (entry)
        TPE_DrawExt(entry, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
    else if (textureId >= 0)
        TexturePage_DrawExt(textureId, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha)
{
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    DrawExt(x, y, float(double(w) / width), float(double(h) / height), 0, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha)
{
    if (entry)
        TPE_DrawPart(entry, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
    else if (textureId >= 0)
        TexturePage_DrawPart(textureId, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    const float radians = angle * kPi / 180.0f;
    if (entry)
        TPE_DrawGeneral(entry, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
    else if (textureId >= 0)
        TexturePage_DrawGeneral(textureId, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                            float top, float w, float h, uint32_t colour, float alpha)
{
    if (entry)
        TPE_DrawTiled(entry, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, w, h, colour, alpha);
    else if (textureId >= 0)
        TexturePage_DrawTiled(textureId, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, w, h, colour, alpha);
}

void Background_Clear()
{
    for (int32_t i = 0; i < g_Count; ++i)
    {
        delete g_Backgrounds[i];
        MemoryManager_Free(g_Names[i]);
    }
    MemoryManager_Free(g_Backgrounds);
    MemoryManager_Free(g_Names);
    g_Backgrounds = nullptr;
    g_Names = nullptr;
    g_Count = 0;
}

bool Background_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    uint32_t count;
    if (!Form_ReadOffsetTable(body, length, count))
    {
        DebugConsole->Output("BGND: the background table does not fit its chunk\n");
        return false;
    }
    Background_Clear();
    g_Backgrounds = static_cast<CBackground**>(MM_Alloc(sizeof(CBackground*) * (count ? count : 1), true));
    g_Names = static_cast<char**>(MM_Alloc(sizeof(char*) * (count ? count : 1), true));
    g_Count = int32_t(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = Form_U32(body + 4 + i * 4);
        if (offset == 0) continue;
        bool ok = Form_InBounds(offset, 20);
        const char* name = ok ? Form_String(Form_U32(base + offset), &ok) : nullptr;
        CBackground* b = new CBackground();
        if (!ok || !b->LoadFromChunk(base + offset, base))
        {
            DebugConsole->Output("BGND: background %u is broken\n", i);
            delete b;
            return false;
        }
        g_Backgrounds[i] = b;
        g_Names[i] = CopyText(name ? name : "");
    }
    return true;
}

void Background_InitTextures()
{
    // Backgrounds from the game data draw from its texture pages; those made at run time make
    // their own texture when they are made.
}

void Background_Quit()
{
    Background_Clear();
}

bool Background_Exists(int32_t index)
{
    return index >= 0 && index < g_Count && g_Backgrounds[index] != nullptr;
}

CBackground* Background_Data(int32_t index)
{
    return index >= 0 && index < g_Count ? g_Backgrounds[index] : nullptr;
}

const char* Background_GetName(int32_t index)
{
    return Background_Exists(index) ? g_Names[index] : "<undefined>";
}

int32_t Background_Find(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < g_Count; ++i)
        if (g_Backgrounds[i] && g_Names[i] && std::strcmp(g_Names[i], name) == 0) return i;
    return -1;
}

int32_t Background_Count()
{
    return g_Count;
}

bool Background_Delete(int32_t index)
{
    if (!Background_Exists(index)) return false;
    delete g_Backgrounds[index];
    MemoryManager_Free(g_Names[index]);
    g_Backgrounds[index] = nullptr;
    g_Names[index] = nullptr;
    return true;
}

void Background_WriteBGND(ChunkOut& out, uint32_t bodyOffset, const BackgroundRecordDesc* records, int32_t count)
{
    const uint32_t start = out.size;
    ChunkOut_AppendU32(out, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        ChunkOut_AppendU32(out, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        const BackgroundRecordDesc& r = records[i];
        if (!r.present) continue;
        ChunkOut_AppendU32(out, uint32_t(r.name.size()));
        const uint32_t nameAt = bodyOffset + (out.size - start);
        ChunkOut_Append(out, r.name.c_str(), uint32_t(r.name.size() + 1));
        Form_PutU32(out.data + start + 4 + uint32_t(i) * 4, bodyOffset + (out.size - start));
        ChunkOut_AppendU32(out, nameAt);
        ChunkOut_AppendU32(out, r.transparent);
        ChunkOut_AppendU32(out, r.smooth);
        ChunkOut_AppendU32(out, r.preload);
        ChunkOut_AppendU32(out, r.entryOffset);
    }
}
