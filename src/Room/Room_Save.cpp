// The room record of a saved game: caption, size, speed, flags, colour, the background layers,
// the views, the live tiles and the active and deactivated instances.
#include "Buffer/Buffer_Items.h"
#include "Object/Object_Main.h"
#include "Room/Room_Main.h"
#include "Room/Room_Readers.h"
#include "Sprite/Sprite_Main.h"

namespace
{
// Least bytes a tile and an instance record take: a larger count cannot be backed by the stream.
constexpr int64_t kTileBytes = 14 * 4;
// LoadList divides the bytes left by this, so it must not exceed the shortest record
// CInstance::Save can write, or good streams would be refused.
constexpr int64_t kInstanceBytes = 128;

// The items carry no field names, so the order of these writes is the format; a change here needs
// the same change in LoadBackground.
void SaveBackground(IBuffer* b, const RoomBackground& g)
{
    Item_PutB(b, g.visible), Item_PutB(b, g.foreground), Item_PutI(b, g.index);
    Item_PutF(b, g.x), Item_PutF(b, g.y);
    Item_PutB(b, g.htiled), Item_PutB(b, g.vtiled);
    for (float f : {g.hspeed, g.vspeed, g.xscale, g.yscale})
        Item_PutF(b, f);
    Item_PutI(b, g.blend), Item_PutF(b, g.alpha);
}

// Reading stops at the first item that fails, and the fields after it keep the values they had.
bool LoadBackground(IBuffer* b, RoomBackground& g)
{
    bool ok = Item_GetB(b, &g.visible) && Item_GetB(b, &g.foreground) && Item_GetI(b, &g.index) &&
              Item_GetF(b, &g.x) && Item_GetF(b, &g.y) && Item_GetB(b, &g.htiled) && Item_GetB(b, &g.vtiled);
    for (float* f : {&g.hspeed, &g.vspeed, &g.xscale, &g.yscale})
        ok = ok && Item_GetF(b, f);
    return ok && Item_GetI(b, &g.blend) && Item_GetF(b, &g.alpha);
}

void SaveView(IBuffer* b, const RoomView& v)
{
    Item_PutB(b, v.visible);
    // The view rectangle is stored in whole numbers.
    for (float f : {v.xview, v.yview, v.wview, v.hview})
        Item_PutI(b, Real_TruncToInt32OrMin(f));
    for (int32_t i : {v.xport, v.yport, v.wport, v.hport})
        Item_PutI(b, i);
    Item_PutF(b, v.angle);
    for (int32_t i : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surface_id})
        Item_PutI(b, i);
}

bool LoadView(IBuffer* b, RoomView& v)
{
    bool ok = Item_GetB(b, &v.visible);
    for (float* f : {&v.xview, &v.yview, &v.wview, &v.hview})
    {
        // Starts at 0 on each pass, so after a failed read the rest of the rectangle becomes 0
        // instead of keeping its defaults.
        int32_t whole = 0;
        ok = ok && Item_GetI(b, &whole);
        *f = static_cast<float>(whole);
    }
    for (int32_t* i : {&v.xport, &v.yport, &v.wport, &v.hport})
        ok = ok && Item_GetI(b, i);
    ok = ok && Item_GetF(b, &v.angle);
    for (int32_t* i : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object, &v.surface_id})
        ok = ok && Item_GetI(b, i);
    return ok;
}

// Writes fourteen items, which kTileBytes counts at four bytes each; a field added here changes
// that constant and LoadTile as well.
void SaveTile(IBuffer* b, const RoomTile& t)
{
    Item_PutF(b, t.x), Item_PutF(b, t.y);
    for (int32_t i : {t.background, t.left, t.top, t.width, t.height})
        Item_PutI(b, i);
    Item_PutF(b, t.depth), Item_PutI(b, t.id);
    Item_PutF(b, t.xscale), Item_PutF(b, t.yscale);
    Item_PutI(b, t.blend), Item_PutF(b, t.alpha), Item_PutB(b, t.visible);
}

bool LoadTile(IBuffer* b, RoomTile& t)
{
    bool ok = Item_GetF(b, &t.x) && Item_GetF(b, &t.y);
    for (int32_t* i : {&t.background, &t.left, &t.top, &t.width, &t.height})
        ok = ok && Item_GetI(b, i);
    return ok && Item_GetF(b, &t.depth) && Item_GetI(b, &t.id) && Item_GetF(b, &t.xscale) &&
           Item_GetF(b, &t.yscale) && Item_GetI(b, &t.blend) && Item_GetF(b, &t.alpha) && Item_GetB(b, &t.visible);
}

bool SpriteOrNone(int32_t index)
{
    return index == -1 || Sprite_Exists(index);
}

// The count goes first because LoadList reads exactly that many records, so list.count must match
// the chain. A failing instance ends the walk early, and the stream then holds fewer records than
// it announces.
SerialiseResult SaveList(IBuffer* b, const InstanceList& list)
{
    Item_PutI(b, list.count);
    SerialiseResult result = SERIALISE_OK;
    for (CInstance* i = list.first; i && result == SERIALISE_OK; i = i->activeNext)
        result = i->Save(b);
    return result;
}

// Reads a count and that many instance records into the list (sorted for the active list).
bool LoadList(IBuffer* b, InstanceList& list, bool active, bool inCurrentRoom)
{
    int32_t count;
    // The bound is checked before anything is allocated: with 1000 bytes left, 1000 / 128 gives 7,
    // so a count of 8 is refused.
    if (!Item_GetI(b, &count) || count < 0 || count > Item_BytesLeft(b) / kInstanceBytes) return false;
    for (int32_t k = 0; k < count; ++k)
    {
        CInstance* instance = new CInstance(0.0f, 0.0f, 0, 0, false);
        bool ok = instance->Load(b, inCurrentRoom) && Object_Exists(instance->object_index) &&
                  SpriteOrNone(instance->sprite_index) && SpriteOrNone(instance->mask_index);
        // The instance joins the list even when its check failed, so that the room owns it and
        // nothing leaks. This comes after Load because a sorted insert needs the loaded values,
        // while Append keeps the saved order.
        if (active)
            list.Insert(instance);
        else
            list.Append(instance);
        if (!ok) return false; // the room deletes what it holds
    }
    return true;
}
} // namespace

// Load reads the same items in the same order, and each variable-length part (tiles, both lists)
// is preceded by its count.
SerialiseResult CRoom::Save(IBuffer* b) const
{
    Item_PutS(b, caption);
    Item_PutI(b, width), Item_PutI(b, height), Item_PutI(b, speed);
    Item_PutB(b, persistent);
    Item_PutU(b, static_cast<uint32_t>(colour));
    Item_PutB(b, show_colour);
    Item_PutS(b, nullptr); // the creation code's text: none in this build
    for (const RoomBackground& g : backgrounds)
        SaveBackground(b, g);
    Item_PutB(b, views_enabled);
    for (const RoomView& v : views)
        SaveView(b, v);
    Item_PutI(b, tile_count);
    for (int32_t k = 0; k < tile_count; ++k)
        SaveTile(b, tiles[k]);
    const SerialiseResult result = SaveList(b, instances);
    // The deactivated list is written only after the active one succeeded; otherwise the first
    // failure is the answer.
    return result == SERIALISE_OK ? SaveList(b, deactivated) : result;
}

// A false answer leaves the room partly filled, so the caller has to delete it. ReadRooms relies
// on SavedGame's destructor for that.
bool CRoom::Load(IBuffer* b, bool inCurrentRoom)
{
    char* text = nullptr;
    if (!Item_GetS(b, &text)) return false;
    SetCaption(text);
    MemoryManager_Free(text);
    uint32_t storedColour = 0;
    bool ok = Item_GetI(b, &width) && Item_GetI(b, &height) && Item_GetI(b, &speed) && Item_GetB(b, &persistent) &&
              Item_GetU(b, &storedColour) && Item_GetB(b, &show_colour);
    colour = static_cast<int32_t>(storedColour);
    // Cleared because a failure above skips the next read, and the second free would then release
    // the caption text again. The creation-code text is read only to move past it.
    text = nullptr;
    ok = ok && Item_GetS(b, &text);
    MemoryManager_Free(text);
    for (RoomBackground& g : backgrounds)
        ok = ok && LoadBackground(b, g);
    ok = ok && Item_GetB(b, &views_enabled);
    for (RoomView& v : views)
        ok = ok && LoadView(b, v);
    int32_t tileCount = 0;
    // The && order matters: the count is tested only once it was read. With 560 bytes left, at
    // most 560 / 56 = 10 tiles pass.
    ok = ok && Item_GetI(b, &tileCount) && tileCount >= 0 && tileCount <= Item_BytesLeft(b) / kTileBytes;
    for (int32_t k = 0; ok && k < tileCount; ++k)
    {
        RoomTile t{};
        ok = LoadTile(b, t);
        if (!ok) break;
        // Loading does not move the tile id counter: the stored id replaces the new one.
        int32_t at = AddTile(t);
        tiles[at].id = t.id;
        // Holds only while AddTile advances the counter by exactly one for each tile.
        --LastTileId;
    }
    // Deactivated instances are read with inCurrentRoom false whatever the caller passed, so they
    // stay out of their objects' lists.
    return ok && LoadList(b, instances, true, inCurrentRoom) && LoadList(b, deactivated, false, false);
}
