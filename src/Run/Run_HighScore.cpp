// Run_HighScore: the ten-place high-score table and its file "hiscore.dat" (little-endian):
// "HISC", the file length (u32), then per place the name length (u32, 0 for no name), the name
// bytes padded with 0xF0 to a multiple of 4, and the score (i32).
// Depends on: the save area of the file layer and the memory manager.
#include "Run/Run_HighScore.h"
#include "Run/Run_Startup.h"
#include "Base/Convert.h"
#include "Code/Code_Value.h"
#include "Font/Font_Text.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstring>

namespace {
struct Entry
{
    char* name;
    int32_t score;
};

Entry s_Table[HIGHSCORE_PLACES];
bool s_Changed = false;
int32_t s_LastPlace = 0;
char* s_Nobody = nullptr; // null: "<nobody>"

constexpr const char* kFileName = "hiscore.dat";
constexpr int32_t kMaxName = 256;

void ReplaceName(Entry& e, const char* name)
{
    if (e.name) MemoryManager_Free(e.name);
    e.name = name ? String_Duplicate(name) : nullptr;
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

void HighScore_Set(int place, const char* name, int32_t score)
{
    if (place < 1 || place > HIGHSCORE_PLACES) return;
    ReplaceName(s_Table[place - 1], name ? name : "");
    s_Table[place - 1].score = score;
}

namespace {
void FillWithNobody()
{
    for (int p = 1; p <= HIGHSCORE_PLACES; ++p) HighScore_Set(p, s_Nobody ? s_Nobody : "<nobody>", 0);
}
} // namespace

// A game's clear is kept: the file is written at the end as after an add, or the cleared scores
// would come back at the next start.
void HighScore_Clear()
{
    FillWithNobody();
    s_Changed = true;
}

// The defaults start-up fills in before the file is read are no change of the game's.
void HighScore_Init()
{
    FillWithNobody();
    s_Changed = false;
}

void HighScore_Add(const char* name, int32_t score)
{
    int place = 0;
    while (place < HIGHSCORE_PLACES && s_Table[place].score >= score) ++place;
    if (place == HIGHSCORE_PLACES) return;
    if (s_Table[HIGHSCORE_PLACES - 1].name) MemoryManager_Free(s_Table[HIGHSCORE_PLACES - 1].name);
    std::memmove(&s_Table[place + 1], &s_Table[place], sizeof(Entry) * size_t(HIGHSCORE_PLACES - 1 - place));
    s_Table[place].name = name ? String_Duplicate(name) : nullptr;
    s_Table[place].score = score;
    s_LastPlace = place;
    s_Changed = true;
}

int32_t HighScore_GetValue(int place)
{
    return place >= 1 && place <= HIGHSCORE_PLACES ? s_Table[place - 1].score : 0;
}

const char* HighScore_GetName(int place)
{
    return place >= 1 && place <= HIGHSCORE_PLACES ? s_Table[place - 1].name : nullptr;
}

void HighScore_Show(int32_t) {}

void HighScore_SetNobodyName(const char* name)
{
    if (s_Nobody) MemoryManager_Free(s_Nobody);
    s_Nobody = name ? String_Duplicate(name) : nullptr;
}

bool HighScore_Changed()
{
    return s_Changed;
}

int32_t HighScore_LastPlace()
{
    return s_LastPlace;
}

int32_t HighScore_Encode(uint8_t* out, int32_t capacity)
{
    int32_t n = 8;
    for (const Entry& e : s_Table)
    {
        const int32_t len = e.name ? int32_t(std::strlen(e.name)) : 0;
        n += 4 + ((len + 3) & ~3) + 4;
    }
    if (!out) return n;
    if (capacity < n) return -1;
    std::memcpy(out, "HISC", 4);
    PutU32(out + 4, uint32_t(n));
    uint8_t* p = out + 8;
    for (const Entry& e : s_Table)
    {
        const int32_t len = e.name ? int32_t(std::strlen(e.name)) : 0;
        PutU32(p, uint32_t(len));
        p += 4;
        if (len > 0)
        {
            std::memcpy(p, e.name, size_t(len));
            const int32_t padded = (len + 3) & ~3;
            std::memset(p + len, 0xF0, size_t(padded - len));
            p += padded;
        }
        PutU32(p, uint32_t(e.score));
        p += 4;
    }
    return n;
}

bool HighScore_Decode(const uint8_t* data, int32_t size)
{
    if (!data || size < 8 || std::memcmp(data, "HISC", 4) != 0) return false;
    if (GetU32(data + 4) > uint32_t(size)) return false;
    const uint8_t* p = data + 8;
    const uint8_t* end = data + size;
    for (Entry& e : s_Table)
    {
        if (end - p < 4) break;
        const uint32_t len = GetU32(p);
        p += 4;
        ReplaceName(e, nullptr);
        if (len > uint32_t(kMaxName)) break; // a foreign length stops the reading here
        const uint32_t padded = (len + 3) & ~3u;
        if (uint32_t(end - p) < padded + 4) break; // the total promised more than the entries hold
        if (len > 0)
        {
            char* name = static_cast<char*>(MM_Alloc(len + 1, true));
            std::memcpy(name, p, len);
            e.name = name;
        }
        p += padded;
        e.score = int32_t(GetU32(p));
        p += 4;
    }
    return true;
}

namespace {
// Without a save area (no project name yet) there is nowhere the table could live.
bool SaveAreaKnown()
{
    const char* area = FileArea_GetSaveArea();
    return area && *area;
}
} // namespace

void HighScore_Load()
{
    if (!SaveAreaKnown()) return;
    int32_t size = 0;
    if (uint8_t* data = SaveArea_FileExists(kFileName) ? SaveArea_ReadFile(kFileName, &size) : nullptr)
    {
        HighScore_Decode(data, size);
        MemoryManager_Free(data);
    }
    s_Changed = false;
}

void HighScore_Save()
{
    if (!s_Changed || !SaveAreaKnown()) return;
    const int32_t n = HighScore_Encode(nullptr, 0);
    uint8_t* data = static_cast<uint8_t*>(MM_Alloc(size_t(n), true));
    HighScore_Encode(data, n);
    SaveArea_WriteFile(kFileName, data, n); // an unwritable save area is skipped quietly
    MemoryManager_Free(data);
    s_Changed = false;
}

void HighScore_Draw(double x1, double y1, double x2, double y2, HighScoreDrawTextFn draw, HighScoreTextWidthFn width)
{
    if (draw == nullptr) draw = Text_Draw;
    if (width == nullptr) width = Text_Width;
    const int32_t left = Real_ToInt32Round(x1), top = Real_ToInt32Round(y1);
    const int32_t boxWidth = Real_ToInt32Round(x2 - x1), rowHeight = Real_ToInt32Round((y2 - y1) / 10.0);
    int32_t y = top;
    for (const Entry& e : s_Table)
    {
        char score[16];
        std::snprintf(score, sizeof score, "%d", e.score);
        draw(float(left), float(y), e.name ? e.name : "", -1, -1);
        draw(float(left + boxWidth - width(score, -1, -1)), float(y), score, -1, -1);
        y += rowHeight;
    }
}
