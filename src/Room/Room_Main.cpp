// Room_Main: the room record, the ROOM reader, templates and live rooms, tiles, the room table and
// the room order.
#include "Room/Room_Main.h"

#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Code_NameTable.h"
#include "Graphics/Graphics_GUI.h"
#include "Graphics/Graphics_WindowView.h"
#include "Physics/Physics_World.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Current.h"
#include "Room/Room_Readers.h"
#include "Room/Room_Startup.h"
#include "Runner/Runner_Form.h"
#include "Run/Run_Main.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// Reads rooms from the game data into a table of templates, and builds other rooms by copying a
// template's settings, tiles and instances. Room_Load fills the table through Room_LoadFromData,
// Room_Prepare compiles code given as text, and Room_CopyFromTemplate produces the copies. Code
// objects are shared by pointer between a template and its copies, so ownership flags and a list
// of retired codes decide who deletes them. The play order is kept apart from the table and may be
// filled before it. Tile and instance ids come from global counters that are raised before use.
int32_t LastTileId = 0;

namespace
{
// Slots may be null: a zero offset in the game data leaves a gap, so an index alone does not prove
// that a room exists.
CRoom** g_rooms = nullptr;
CNameTable g_names; // the slots' names, for Room_Find
int32_t g_roomCount = 0;
int32_t* g_order = nullptr;
int32_t g_orderCount = 0;

// Null stays null, so a missing text remains distinct from an empty one. The caller owns the copy
// and releases it with FreeText.
char* CopyText(const char* text)
{
    if (text == nullptr) return nullptr;
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(MM_Alloc(n, false));
    memcpy(copy, text, n);
    return copy;
}

void FreeText(char*& text)
{
    if (text) MemoryManager_Free(text);
    text = nullptr;
}

// Copies the bits instead of converting the number: the stored word 0x3F800000 becomes 1.0f, not
// 1065353216.0f.
float F32At(const uint8_t* p)
{
    uint32_t u = Form_U32(p);
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// A counted offset list at a container offset: its entries; false when it does not fit.
bool ReadList(uint32_t offset, uint32_t recordSize, uint32_t* count, const uint8_t** table)
{
    *count = 0;
    *table = nullptr;
    // Offset 0 means the list is absent, which counts as a valid empty list.
    if (offset == 0) return true;
    uint32_t n;
    // The limit on n comes before the multiplication because n * 4 can wrap in 32 bits: n =
    // 0x40000001 would give 4 and pass the bounds test.
    if (!Form_ReadU32(offset, n) || n > GameLoad.size / 4 || !Form_InBounds(offset + 4, n * 4)) return false;
    for (uint32_t i = 0; i < n; ++i)
    {
        // Each entry is itself an offset of a record. Checking all of them here lets the callers
        // read the records without further bounds tests.
        uint32_t at = Form_U32(GameLoad.base + offset + 4 + 4 * i);
        if (!Form_InBounds(at, recordSize)) return false;
    }
    *count = n;
    *table = GameLoad.base + offset + 4;
    return true;
}

// Decides how a record's code field is read: as a code index when true, otherwise as the offset of
// source text. The loader and Room_Prepare must agree on this, so both ask here.
bool CodeIsIndexed()
{
    return GameLoad.byteCodePresent || Game_UsesCompiledScripts();
}

// The room table and the names (the order stays: the header's reader may fill it first).
void FreeTable()
{
    for (int32_t i = 0; i < g_roomCount; ++i)
        delete g_rooms[i];
    if (g_rooms) MemoryManager_Free(g_rooms);
    g_rooms = nullptr;
    g_roomCount = 0;
    g_names.Free();
}

// New slots start null and existing ones keep their rooms. Rooms beyond a smaller count are not
// deleted, so a table is shrunk by FreeTable first. A count of 0 still allocates one slot.
void GrowTable(int32_t count)
{
    g_rooms = static_cast<CRoom**>(MM_Realloc(g_rooms, sizeof(CRoom*) * (count ? count : 1)));
    for (int32_t i = g_roomCount; i < count; ++i)
        g_rooms[i] = nullptr;
    g_names.SetLength(count);
    g_roomCount = count;
}
} // namespace

// --- CRoom -------------------------------------------------------------------------------------
CRoom::CRoom()
{
    // Reset frees whatever the pointers hold, so they must already be null or owned when it runs.
    Reset();
}

// Reset clears what a running room collects, but the records, the retired codes and the name
// outlive a Reset and are released separately here.
CRoom::~CRoom()
{
    delete physics_world;
    physics_world = nullptr;
    Reset();
    FreeRecords();
    for (int32_t i = 0; i < m_retiredCount; ++i)
        delete m_retiredCodes[i];
    if (m_retiredCodes) MemoryManager_Free(m_retiredCodes);
    FreeText(name);
}

// Deletes the code objects only when the room is not a duplicate, since a duplicate's array points
// at its template's codes. The array itself is owned in both cases.
void CRoom::FreeRecords()
{
    if (instance_codes)
    {
        for (int32_t i = 0; i < instance_record_count; ++i)
            if (!duplicate) delete instance_codes[i];
        MemoryManager_Free(instance_codes);
    }
    if (instance_records) MemoryManager_Free(instance_records);
    if (tile_records) MemoryManager_Free(tile_records);
    instance_codes = nullptr;
    instance_records = nullptr;
    tile_records = nullptr;
    instance_record_count = tile_record_count = 0;
}

// Returns the settings to their defaults and drops live instances, tiles and created ids. The
// name, the records, the retired codes and the physics world stay, so callers that reuse a room
// must handle those themselves.
void CRoom::Reset()
{
    FreeText(caption);
    FreeText(code_text);
    speed = 30;
    width = 640, height = 480;
    persistent = false;
    colour = 0xC0C0C0;
    show_colour = true;
    for (RoomBackground& b : backgrounds)
        b = RoomBackground();
    views_enabled = clear_view_background = clear_display_buffer = false;
    for (RoomView& v : views)
    {
        // The surface id belongs to this room's view and not to its settings, so it is carried
        // over the reset; otherwise the room would lose track of that surface.
        int32_t surface = v.surface_id;
        v = RoomView();
        v.surface_id = surface;
    }
    // A creation code borrowed from a template is only forgotten; deleting it would leave the
    // template with a dangling pointer.
    if (ownsCreationCode) delete creation_code;
    creation_code = nullptr;
    ownsCreationCode = false;
    physics = false;
    gravity_x = gravity_y = 0;
    pixel_to_metre = 0.0f;
    DeleteAllActive();
    DeleteAllDeactivated();
    if (created_ids) MemoryManager_Free(created_ids);
    created_ids = nullptr;
    created_count = 0;
    if (tiles) MemoryManager_Free(tiles);
    tiles = nullptr;
    tile_count = tile_capacity = 0;
    // -1 marks the cache of the last found tile as empty.
    tile_cache = -1;
}

// The old text is freed before the new one is copied, so the argument must not point into the
// room's own current name. SetCaption and SetCode share this rule.
void CRoom::SetName(const char* text)
{
    FreeText(name);
    name = CopyText(text);
}

void CRoom::SetCaption(const char* text)
{
    FreeText(caption);
    caption = CopyText(text);
}

void CRoom::SetCode(const char* text)
{
    FreeText(code_text);
    code_text = CopyText(text);
}

// Takes the next free instance id and enters the new instance in the object lists, the room's list
// and the id hash. The room owns it from then on and deletes it through DeleteInstance.
CInstance* CRoom::CreateInstance(float px, float py, int32_t objectIndex)
{
    CInstance* instance = new CInstance(px, py, static_cast<int32_t>(++LastInstanceId), objectIndex, false);
    instance->EnterObjectLists();
    instance->CreatePhysicsBody(this);
    instances.Insert(instance);
    InstanceHash_Add(instance);
    return instance;
}

void CRoom::DeleteInstance(CInstance* instance)
{
    // The destructor leaves the id hash, its list, the object lists and all pending lists.
    delete instance;
}

void CRoom::DeleteMarked()
{
    // The destroyed ones in list order, found without a walk over the others.
    for (CInstance* i = instances.FirstWith(WORK_REMOVE); i;)
    {
        // The successor is fetched first, because deleting the instance takes it out of the list
        // being walked.
        CInstance* next = Instance_AfterWith(i, WORK_REMOVE);
        if (i->marked) DeleteInstance(i);
        i = next;
    }
}

void CRoom::DeleteAllActive()
{
    // Ends only because the destructor unlinks the instance, which makes the next one first.
    // DeleteAllDeactivated relies on the same.
    while (instances.first)
        DeleteInstance(instances.first);
}

void CRoom::DeleteAllDeactivated()
{
    while (deactivated.first)
        DeleteInstance(deactivated.first);
}

// Moves instances between the two lists in one go, after their flags were changed elsewhere. One
// brought back by the first pass has its flag clear, so the second pass leaves it where it is.
void CRoom::ApplyActivation()
{
    // Each list's members whose flag says they belong in the other list, in list order, found
    // without a walk over the rest.
    for (CInstance* i = deactivated.FirstWith(WORK_RELIST); i;)
    {
        CInstance* next = Instance_AfterWith(i, WORK_RELIST);
        if (!i->deactivated)
        {
            deactivated.Remove(i);
            instances.Insert(i);
            // Membership in the object lists goes with being active: it is entered here and left
            // again in the second pass.
            i->EnterObjectLists();
        }
        i = next;
    }
    for (CInstance* i = instances.FirstWith(WORK_RELIST); i;)
    {
        CInstance* next = Instance_AfterWith(i, WORK_RELIST);
        if (i->deactivated)
        {
            instances.Remove(i);
            deactivated.Append(i);
            i->LeaveObjectLists();
        }
        i = next;
    }
}

void CRoom::ScrollBackgrounds()
{
    for (RoomBackground& b : backgrounds)
    {
        b.x += b.hspeed;
        b.y += b.vspeed;
    }
}

// Adds to the template's records, not to the live instances, so nothing appears until a room is
// built from it. Both arrays grow together because they are read by the same index.
int32_t CRoom::AddInstanceRecord(float px, float py, int32_t objectIndex)
{
    int32_t n = instance_record_count + 1;
    instance_records =
        static_cast<RoomInstanceRecord*>(MM_Realloc(instance_records, sizeof(RoomInstanceRecord) * n));
    instance_codes = static_cast<CCode**>(MM_Realloc(instance_codes, sizeof(CCode*) * n));
    int32_t newId = static_cast<int32_t>(++LastInstanceId);
    // The -1 is the code field and means no code; scales are 1, the colour word is opaque white
    // and the rotation 0.
    instance_records[n - 1] = {
        Real_TruncToInt32OrMin(px), Real_TruncToInt32OrMin(py), objectIndex, newId, -1, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f};
    instance_codes[n - 1] = nullptr;
    instance_record_count = n;
    return newId;
}

// Like AddInstanceRecord, this changes the record only. The id is reserved now and is kept by the
// live tile built from the record.
int32_t CRoom::AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t w, int32_t h, float px,
                             float py, float tileDepth, float xscale, float yscale, uint32_t tileColour)
{
    int32_t n = tile_record_count + 1;
    tile_records = static_cast<RoomTileRecord*>(MM_Realloc(tile_records, sizeof(RoomTileRecord) * n));
    int32_t newId = ++LastTileId;
    tile_records[n - 1] = {Real_TruncToInt32OrMin(px),
                           Real_TruncToInt32OrMin(py),
                           background,
                           left,
                           top,
                           w,
                           h,
                           Real_TruncToInt32OrMin(tileDepth),
                           newId,
                           xscale,
                           yscale,
                           tileColour};
    tile_record_count = n;
    return newId;
}

void CRoom::ClearTileRecords()
{
    if (tile_records) MemoryManager_Free(tile_records);
    tile_records = nullptr;
    tile_record_count = 0;
}

// Keeps a code object alive until this room is destroyed, because other rooms or instances may
// still point at it. Null is ignored, so callers need not test their slots.
void CRoom::Retire(CCode* code)
{
    if (code == nullptr) return;
    m_retiredCodes = static_cast<CCode**>(MM_Realloc(m_retiredCodes, sizeof(CCode*) * size_t(m_retiredCount + 1)));
    m_retiredCodes[m_retiredCount++] = code;
}

// Unlike FreeRecords, this retires the codes instead of deleting them, since live instances made
// from the records may still hold them.
void CRoom::ClearInstanceRecords()
{
    // A duplicate's codes are its template's: only the owner keeps them for later freeing.
    for (int32_t i = 0; !duplicate && instance_codes && i < instance_record_count; ++i)
        Retire(instance_codes[i]);
    if (instance_codes) MemoryManager_Free(instance_codes);
    if (instance_records) MemoryManager_Free(instance_records);
    instance_codes = nullptr;
    instance_records = nullptr;
    instance_record_count = 0;
}

// Takes over the code objects of a room about to be deleted, so that copies sharing them stay
// valid. Afterwards the other room owns none and its destructor deletes none.
void CRoom::AdoptCodes(CRoom& from)
{
    // Adopting from itself would append to the retired list while walking it, and that loop would
    // never end.
    if (&from == this) return;
    if (from.ownsCreationCode) Retire(from.creation_code);
    from.ownsCreationCode = false;
    // A duplicate's instance codes belong to its template, so they are left alone. Owned slots are
    // set to null once taken, which makes the later delete of each slot do nothing.
    for (int32_t i = 0; !from.duplicate && from.instance_codes && i < from.instance_record_count; ++i)
    {
        Retire(from.instance_codes[i]);
        from.instance_codes[i] = nullptr;
    }
    for (int32_t i = 0; i < from.m_retiredCount; ++i)
        Retire(from.m_retiredCodes[i]);
    from.m_retiredCount = 0;
}

// Copies the tile, gives it a fresh id and returns its index. Callers that need to keep a recorded
// id overwrite it afterwards.
int32_t CRoom::AddTile(const RoomTile& tile)
{
    if (tile_count == tile_capacity)
    {
        // Room grows ten tiles at a time: the first tile allocates 10 slots and the eleventh
        // raises that to 20. Pointers into the array do not survive this.
        tile_capacity += 10;
        tiles = static_cast<RoomTile*>(MM_Realloc(tiles, sizeof(RoomTile) * tile_capacity));
    }
    tiles[tile_count] = tile;
    tiles[tile_count].id = ++LastTileId;
    tile_cache = tile_count;
    return tile_count++;
}

// Closes the gap and keeps the order: with 5 tiles, deleting index 1 moves the 3 behind it down by
// one. An index outside the array is ignored.
void CRoom::DeleteTile(int32_t index)
{
    if (index < 0 || index >= tile_count) return;
    memmove(tiles + index, tiles + index + 1, sizeof(RoomTile) * (tile_count - index - 1));
    if (--tile_count == 0)
    {
        MemoryManager_Free(tiles);
        tiles = nullptr;
        // The capacity must drop to 0 with the array, so that the next AddTile allocates again.
        tile_capacity = 0;
    }
}

int32_t CRoom::FindTileById(int32_t tileId)
{
    // The cached index may be stale after a deletion or a sort, so both its range and the id found
    // there are checked before it is trusted.
    if (tile_cache >= 0 && tile_cache < tile_count && tiles[tile_cache].id == tileId) return tile_cache;
    for (int32_t i = 0; i < tile_count; ++i)
        if (tiles[i].id == tileId) return tile_cache = i;
    return -1;
}

namespace
{
// The left and top edges count, the right and bottom ones do not, so adjoining tiles never both
// match. At x 32, width 16 and scale 2 the span is 32 up to but not including 64. A zero or
// negative scale contains no point.
bool TileContains(const RoomTile& t, float px, float py)
{
    return t.x <= px && px < t.x + t.width * t.xscale && t.y <= py && py < t.y + t.height * t.yscale;
}
} // namespace

int32_t CRoom::FindTileAt(float tileDepth, float px, float py)
{
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < tile_count; ++i)
    {
        const RoomTile& t = tiles[i];
        if (t.depth != tileDepth || !TileContains(t, px, py)) continue;
        // Compares squared distances to the tile's centre, which gives the same winner without a
        // square root. On a tie the lower index stays.
        float cx = t.x + t.width * t.xscale * 0.5f - px, cy = t.y + t.height * t.yscale * 0.5f - py;
        float d = cx * cx + cy * cy;
        if (best < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

void CRoom::HideTileLayer(float tileDepth)
{
    for (int32_t i = 0; i < tile_count; ++i)
        if (tiles[i].depth == tileDepth) tiles[i].visible = false;
}

void CRoom::ShowTileLayer(float tileDepth)
{
    for (int32_t i = 0; i < tile_count; ++i)
        if (tiles[i].depth == tileDepth) tiles[i].visible = true;
}

void CRoom::ShiftTileLayer(float tileDepth, float dx, float dy)
{
    for (int32_t i = 0; i < tile_count; ++i)
        if (tiles[i].depth == tileDepth) tiles[i].x += dx, tiles[i].y += dy;
}

void CRoom::SetTileLayerDepth(float tileDepth, float newDepth)
{
    for (int32_t i = 0; i < tile_count; ++i)
        if (tiles[i].depth == tileDepth) tiles[i].depth = newDepth;
}

void CRoom::DeleteTileLayer(float tileDepth)
{
    // Runs backwards because DeleteTile shifts the later tiles down; they have already been looked
    // at, so none is skipped.
    for (int32_t i = tile_count - 1; i >= 0; --i)
        if (tiles[i].depth == tileDepth) DeleteTile(i);
}

void CRoom::DeleteTilesAt(float tileDepth, float px, float py)
{
    for (int32_t i = tile_count - 1; i >= 0; --i)
        if (tiles[i].depth == tileDepth && TileContains(tiles[i], px, py)) DeleteTile(i);
}

// Orders tiles from the greatest depth to the smallest, with equal depths keeping their relative
// order. Depths 5, 10, 5 become 10, 5, 5.
void CRoom::SortTiles()
{
    bool sorted = true;
    for (int32_t i = 1; i < tile_count && sorted; ++i)
        sorted = tiles[i - 1].depth >= tiles[i].depth;
    // The check costs one pass and spares the insertion sort, and its moving of whole tiles, when
    // nothing changed.
    if (sorted) return;
    for (int32_t i = 1; i < tile_count; ++i)
    {
        RoomTile t = tiles[i];
        int32_t j = i - 1;
        while (j >= 0 && tiles[j].depth < t.depth)
        {
            tiles[j + 1] = tiles[j];
            --j;
        }
        tiles[j + 1] = t;
    }
}

// --- Templates ---------------------------------------------------------------------------------
bool Room_LoadFromData(CRoom* room, uint32_t at)
{
    const bool v6 = GameLoad.formatVersion >= 6;
    // The sizes cover the last field read below: offset 52 plus 4 bytes gives 56, and offset 84
    // plus 4 gives 88 from format 6 on.
    if (!Form_InBounds(at, v6 ? 88 : 56)) return false;
    const uint8_t* r = GameLoad.base + at;
    room->Reset();
    bool ok = true;
    const char* nameText = Form_String(Form_U32(r), &ok);
    const char* captionText = Form_String(Form_U32(r + 4), &ok);
    if (!ok) return false;
    room->SetName(nameText);
    room->SetCaption(captionText);
    room->width = static_cast<int32_t>(Form_U32(r + 8));
    room->height = static_cast<int32_t>(Form_U32(r + 12));
    room->speed = static_cast<int32_t>(Form_U32(r + 16));
    room->persistent = Form_U32(r + 20) != 0;
    room->colour = static_cast<int32_t>(Form_U32(r + 24));
    room->show_colour = Form_U32(r + 28) != 0;
    int32_t code = static_cast<int32_t>(Form_U32(r + 32));
    if (CodeIsIndexed())
    {
        // For an index only -1 means no code, since 0 is a valid index. In the text form below, 0
        // also means none, and so does an empty text.
        if (code != -1) room->creation_code = new CCode(code, 0);
    }
    else if (code != 0 && code != -1)
    {
        const char* text = Form_String(static_cast<uint32_t>(code), &ok);
        if (!ok) return false;
        if (text && *text) room->creation_code = new CCode(text, 0);
    }
    room->ownsCreationCode = room->creation_code != nullptr;
    uint32_t flags = Form_U32(r + 36);
    room->views_enabled = (flags & 1) != 0;
    room->clear_view_background = (flags & 2) != 0;
    // The third flag is stored inverted. With flags 5 the views are enabled and the display buffer
    // is not cleared; with flags 1 it is.
    room->clear_display_buffer = (flags & 4) == 0;
    if (v6)
    {
        room->physics = Form_U32(r + 56) != 0;
        room->gravity_x = Real_TruncToInt32OrMin(F32At(r + 76));
        room->gravity_y = Real_TruncToInt32OrMin(F32At(r + 80));
        room->pixel_to_metre = F32At(r + 84);
        // 1 / scale turns metres back into pixels: a zero or non-finite scale would put
        // infinities into every instance of the room.
        if (room->physics)
        {
            if (!(std::isfinite(room->pixel_to_metre) && room->pixel_to_metre != 0.0f))
            {
                DebugConsole->Output("Room %s: its physics world needs a finite scale other than 0\n",
                                     room->name ? room->name : "");
                return false;
            }
            room->physics_world = new CPhysicsWorld(room->pixel_to_metre, room->speed);
            room->physics_world->SetGravity(static_cast<float>(room->gravity_x), static_cast<float>(room->gravity_y));
        }
    }
    uint32_t n;
    const uint8_t* table;
    if (!ReadList(Form_U32(r + 40), 40, &n, &table)) return false;
    // A room has eight background layers and eight views; further entries in either list are
    // ignored.
    for (uint32_t i = 0; i < n && i < 8; ++i)
    {
        const uint8_t* b = GameLoad.base + Form_U32(table + 4 * i);
        RoomBackground& l = room->backgrounds[i];
        l.visible = Form_U32(b) != 0;
        l.foreground = Form_U32(b + 4) != 0;
        l.index = static_cast<int32_t>(Form_U32(b + 8));
        l.x = static_cast<float>(static_cast<int32_t>(Form_U32(b + 12)));
        l.y = static_cast<float>(static_cast<int32_t>(Form_U32(b + 16)));
        l.htiled = Form_U32(b + 20) != 0;
        l.vtiled = Form_U32(b + 24) != 0;
        l.hspeed = static_cast<float>(static_cast<int32_t>(Form_U32(b + 28)));
        l.vspeed = static_cast<float>(static_cast<int32_t>(Form_U32(b + 32)));
        // Stretching needs the background's size, which the backgrounds area answers; without it
        // the layer keeps scale 1.
    }
    if (!ReadList(Form_U32(r + 44), 56, &n, &table)) return false;
    for (uint32_t i = 0; i < n && i < 8; ++i)
    {
        const uint8_t* v = GameLoad.base + Form_U32(table + 4 * i);
        RoomView& w = room->views[i];
        // Views are 14 consecutive 32-bit fields, so I(13) ends exactly at the 56 bytes that
        // ReadList checked.
        auto I = [v](int k) { return static_cast<int32_t>(Form_U32(v + 4 * k)); };
        w.visible = I(0) != 0;
        w.xview = static_cast<float>(I(1)), w.yview = static_cast<float>(I(2));
        w.wview = static_cast<float>(I(3)), w.hview = static_cast<float>(I(4));
        w.xport = I(5), w.yport = I(6), w.wport = I(7), w.hport = I(8);
        w.hborder = I(9), w.vborder = I(10), w.hspeed = I(11), w.vspeed = I(12), w.object = I(13);
    }
    if (!ReadList(Form_U32(r + 48), sizeof(RoomInstanceRecord), &n, &table)) return false;
    room->hasData = true;
    if (n > 0)
    {
        room->instance_records =
            static_cast<RoomInstanceRecord*>(MM_Alloc(sizeof(RoomInstanceRecord) * n, false));
        // The slots must start null: an instance without code never writes its own, and an early
        // return leaves the rest for the destructor to delete.
        room->instance_codes = static_cast<CCode**>(MM_Alloc(sizeof(CCode*) * n, true));
        room->instance_record_count = static_cast<int32_t>(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            RoomInstanceRecord& rec = room->instance_records[i];
            // Copied whole, so the struct's layout must match the stored record byte for byte. The
            // same holds for the tile records below.
            memcpy(&rec, GameLoad.base + Form_U32(table + 4 * i), sizeof rec);
            if (CodeIsIndexed())
            {
                if (rec.code != -1) room->instance_codes[i] = new CCode(rec.code, 0);
            }
            else if (rec.code != 0 && rec.code != -1)
            {
                const char* text = Form_String(static_cast<uint32_t>(rec.code), &ok);
                if (!ok) return false;
                if (text && *text) room->instance_codes[i] = new CCode(text, 0);
            }
        }
    }
    if (!ReadList(Form_U32(r + 52), sizeof(RoomTileRecord), &n, &table)) return false;
    if (n > 0)
    {
        room->tile_records = static_cast<RoomTileRecord*>(MM_Alloc(sizeof(RoomTileRecord) * n, false));
        room->tile_record_count = static_cast<int32_t>(n);
        for (uint32_t i = 0; i < n; ++i)
            memcpy(&room->tile_records[i], GameLoad.base + Form_U32(table + 4 * i), sizeof(RoomTileRecord));
    }
    return true;
}

// Fills a room from template t. With createInstances the tile and instance records become live
// objects; a duplicate gets copies of the records instead. Live instances already in the template
// are copied in either case. A null template leaves the room merely reset.
void Room_CopyFromTemplate(CRoom* room, CRoom* t, bool createInstances)
{
    room->Reset();
    if (t == nullptr) return;
    room->SetCaption(t->caption);
    room->SetCode(t->code_text);
    room->width = t->width, room->height = t->height, room->speed = t->speed;
    room->persistent = t->persistent, room->colour = t->colour, room->show_colour = t->show_colour;
    room->creation_code = t->creation_code; // shared with the template
    // Without this, resetting the copy would delete the template's code.
    room->ownsCreationCode = false;
    room->physics = t->physics, room->gravity_x = t->gravity_x, room->gravity_y = t->gravity_y;
    room->pixel_to_metre = t->pixel_to_metre;
    // A fresh copy starts with a fresh world (or none), whatever the room held before.
    delete room->physics_world;
    room->physics_world = t->physics_world ? CPhysicsWorld::CopyFrom(*t->physics_world) : nullptr;
    for (int i = 0; i < 8; ++i)
    {
        room->backgrounds[i] = t->backgrounds[i];
        // The template's surface id must not leak into this room, whose own view keeps the one it
        // had.
        int32_t surface = room->views[i].surface_id;
        room->views[i] = t->views[i];
        room->views[i].surface_id = surface;
    }
    room->views_enabled = t->views_enabled;
    room->clear_view_background = t->clear_view_background;
    room->clear_display_buffer = t->clear_display_buffer;
    room->hasData = t->hasData;
    if (room->duplicate)
    {
        // A duplicate owns copies of the records; the code objects stay the template's.
        int32_t n = t->instance_record_count;
        if (n > 0)
        {
            room->instance_records =
                static_cast<RoomInstanceRecord*>(MM_Alloc(sizeof(RoomInstanceRecord) * n, false));
            room->instance_codes = static_cast<CCode**>(MM_Alloc(sizeof(CCode*) * n, false));
            memcpy(room->instance_records, t->instance_records, sizeof(RoomInstanceRecord) * n);
            memcpy(room->instance_codes, t->instance_codes, sizeof(CCode*) * n);
            room->instance_record_count = n;
        }
        if (t->tile_record_count > 0)
        {
            room->tile_records =
                static_cast<RoomTileRecord*>(MM_Alloc(sizeof(RoomTileRecord) * t->tile_record_count, false));
            memcpy(room->tile_records, t->tile_records, sizeof(RoomTileRecord) * t->tile_record_count);
            room->tile_record_count = t->tile_record_count;
        }
    }
    if (createInstances && t->hasData)
    {
        for (int32_t i = 0; i < t->tile_record_count; ++i)
        {
            const RoomTileRecord& r = t->tile_records[i];
            RoomTile tile{static_cast<float>(r.x),
                          static_cast<float>(r.y),
                          r.background,
                          r.left,
                          r.top,
                          r.width,
                          r.height,
                          static_cast<float>(r.depth),
                          r.id,
                          r.xscale,
                          r.yscale,
                          static_cast<int32_t>(r.colour & 0xFFFFFF),
                          static_cast<float>(r.colour >> 24) / 255.0f,
                          true};
            int32_t at = room->AddTile(tile);
            room->tiles[at].id = r.id; // records keep their own ids
        }
        if (t->instance_record_count > 0)
            room->created_ids =
                static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * t->instance_record_count, false));
        for (int32_t i = 0; i < t->instance_record_count; ++i)
        {
            const RoomInstanceRecord& r = t->instance_records[i];
            if (r.object < 0) continue;
            CInstance* instance =
                new CInstance(static_cast<float>(r.x), static_cast<float>(r.y), r.id, r.object, false);
            instance->EnterObjectLists();
            // Borrowed from the template, like the room's creation code, so the template's code
            // objects must outlive this instance.
            instance->creation_code = t->instance_codes ? t->instance_codes[i] : nullptr;
            instance->SetImageXScale(r.xscale);
            instance->SetImageYScale(r.yscale);
            instance->image_blend = r.colour & 0xFFFFFF;
            instance->image_alpha = static_cast<float>(r.colour >> 24) / 255.0f;
            instance->SetImageAngle(r.rotation);
            // Comes after the scale and angle are set, so the body is created from an instance
            // that already has its recorded shape.
            instance->CreatePhysicsBody(room);
            room->instances.Insert(instance);
            InstanceHash_Add(instance);
            room->created_ids[room->created_count++] = r.id;
        }
    }
    else if (!room->duplicate)
    {
        for (int32_t i = 0; i < t->tile_count; ++i)
        {
            int32_t at = room->AddTile(t->tiles[i]);
            room->tiles[at].id = t->tiles[i].id;
        }
    }
    // The copies keep the ids of their sources and go into the same list as these, active or
    // deactivated.
    for (CInstance* s = t->instances.first; s; s = s->activeNext)
    {
        CInstance* c = new CInstance(s->x, s->y, s->id, s->object_index, false);
        c->CopyFrom(*s, true);
        room->instances.Insert(c);
        InstanceHash_Add(c);
    }
    for (CInstance* s = t->deactivated.first; s; s = s->activeNext)
    {
        CInstance* c = new CInstance(s->x, s->y, s->id, s->object_index, false);
        c->CopyFrom(*s, false);
        room->deactivated.Append(c);
        InstanceHash_Add(c);
    }
}

// --- Table and order ---------------------------------------------------------------------------
void Room_Init()
{
    // This also drops the room order, so it has to run before Room_LoadOrder and not between that
    // and Room_Load.
    Room_Free();
    // The drawing globals of room drawing start over with the tables.
    GUI_Reset();
    ViewScaleX = ViewScaleY = 1.0f;
}

// Replaces the table. An offset of 0 leaves its slot null, so the indexes of later rooms do not
// shift. On failure the rooms read so far stay in the table until it is freed.
bool Room_Load(uint8_t* body, uint32_t length, uint8_t*)
{
    uint32_t count;
    if (!Form_ReadOffsetTable(body, length, count)) return false;
    FreeTable();
    GrowTable(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t at = Form_U32(body + 4 + 4 * i);
        if (at == 0) continue;
        CRoom* room = new CRoom();
        if (!Room_LoadFromData(room, at))
        {
            delete room;
            DebugConsole->Output("Room record %u lies outside the game data\n", i);
            return false;
        }
        g_rooms[i] = room;
        g_names.Set(static_cast<int32_t>(i), room->name);
    }
    return true;
}

void Room_LoadOrder(const uint8_t* header, uint32_t length)
{
    int32_t count = 0;
    const uint8_t* entries = nullptr;
    // An unreadable order is treated as an empty one: Room_First and Room_Last then answer -1.
    if (!GEN8_RoomOrder(header, length, GameLoad.formatVersion, count, entries)) count = 0;
    if (g_order) MemoryManager_Free(g_order);
    g_order = nullptr;
    g_orderCount = 0;
    if (count <= 0) return;
    g_order = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * count, false));
    for (int32_t i = 0; i < count; ++i)
        g_order[i] = static_cast<int32_t>(Form_U32(entries + 4 * i));
    g_orderCount = count;
}

// Copies the caller's array, which may be released afterwards. A count of 0 or less clears the
// order.
void Room_SetOrder(const int32_t* rooms, int32_t count)
{
    if (g_order) MemoryManager_Free(g_order);
    g_order = count > 0 ? static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * count, false)) : nullptr;
    if (count > 0) memcpy(g_order, rooms, sizeof(int32_t) * count);
    g_orderCount = count > 0 ? count : 0;
}

// Code given as source text is compiled once, before play: a room's failing creation code stops
// the preparation; a failing instance code ends that room's instance codes only.
bool Room_Prepare()
{
    if (CodeIsIndexed()) return true;
    bool result = true;
    char name[600];
    auto compile = [&name](CCode* code) {
        // Code objects are shared between templates and duplicates, so the same one can come up
        // again under another room; it is compiled once.
        if (code->m_compiled) return true;
        if (code->Compile(name)) return true;
        char* text = String_Concat("COMPILATION ERROR in room script\n", CodeErrorText ? CodeErrorText : "");
        Error_Show(text, false);
        MemoryManager_Free(text);
        return false;
    };
    for (int32_t r = 0; r < g_roomCount; ++r)
    {
        CRoom* room = g_rooms[r];
        if (room == nullptr) continue;
        const char* roomName = g_names.Get(r);
        if (roomName == nullptr) roomName = "";
        if (room->creation_code && *room->creation_code->GetSource())
        {
            // The name is cut at 500 characters, so even the longer instance form, with its prefix
            // and an index, fits the 600-byte buffer. The lambda reads this buffer, so it must be
            // filled before each call.
            snprintf(name, sizeof name, "Room.%.500s", roomName);
            result = compile(room->creation_code);
            if (!result) return false;
        }
        for (int32_t i = 0; i < room->instance_record_count; ++i)
        {
            if (!room->instance_codes || !room->instance_codes[i]) continue;
            snprintf(name, sizeof name, "Instance.%.500s.%d", roomName, i);
            result = compile(room->instance_codes[i]);
            if (!result) break;
        }
    }
    return result;
}

void Room_Free()
{
    FreeTable();
    if (g_order) MemoryManager_Free(g_order);
    g_order = nullptr;
    g_orderCount = 0;
}

int32_t Room_Count()
{
    return g_roomCount;
}

bool Room_Exists(int32_t index)
{
    return index >= 0 && index < g_roomCount && g_rooms[index] != nullptr;
}

// May return null even for an index within range, as a slot can be empty.
CRoom* Room_Get(int32_t index)
{
    return index >= 0 && index < g_roomCount ? g_rooms[index] : nullptr;
}

// Never returns null, so the result can go straight into a message.
const char* Room_GetName(int32_t index)
{
    const char* name = Room_Exists(index) ? g_names.Get(index) : nullptr;
    return name ? name : "<undefined>";
}

int32_t Room_Find(const char* text)
{
    return g_names.Find(text, Room_Exists);
}

int32_t Room_First()
{
    return g_orderCount > 0 ? g_order[0] : -1;
}

int32_t Room_Last()
{
    return g_orderCount > 0 ? g_order[g_orderCount - 1] : -1;
}

// Starts at 1 because the first entry has no predecessor. If a room is listed twice, the earliest
// entry that has a predecessor counts: in the order 3, 5, 3 the room before 3 is 5.
int32_t Room_Previous(int32_t room)
{
    for (int32_t i = 1; i < g_orderCount; ++i)
        if (g_order[i] == room) return g_order[i - 1];
    return -1;
}

// Searches from the second last entry back, so the last one has no successor, and of repeated
// entries the latest with a successor counts.
int32_t Room_Next(int32_t room)
{
    for (int32_t i = g_orderCount - 2; i >= 0; --i)
        if (g_order[i] == room) return g_order[i + 1];
    return -1;
}

// Appends a room at the end of the table; the play order is not touched. With 5 slots the new
// index is 5 and the name "__newroom5".
int32_t Room_Add()
{
    char text[32];
    snprintf(text, sizeof text, "__newroom%d", g_roomCount);
    int32_t index = g_roomCount;
    GrowTable(index + 1);
    CRoom* room = new CRoom();
    room->SetName(text);
    room->hasData = true; // a made-up record: speed 30, no instance or tile records
    g_rooms[index] = room;
    g_names.Set(index, text);
    return index;
}

int32_t Room_Duplicate(int32_t index)
{
    if (!Room_Exists(index)) return -1;
    char text[32];
    snprintf(text, sizeof text, "__newroom%d", g_roomCount);
    int32_t at = g_roomCount;
    GrowTable(at + 1);
    CRoom* room = new CRoom();
    // Must be set before the copy, which looks at this flag to decide whether the records are
    // copied too.
    room->duplicate = true;
    // The source is looked up again after GrowTable, because the table's block may have moved.
    Room_CopyFromTemplate(room, g_rooms[index], false);
    room->SetName(text);
    g_rooms[at] = room;
    g_names.Set(at, text);
    return at;
}

// Replaces the room at index with a new one built from source, under the old name. The copy is
// finished before the old room is deleted, so index and source may be the same.
bool Room_Assign(int32_t index, int32_t source)
{
    if (!Room_Exists(index) || !Room_Exists(source)) return false;
    CRoom* room = new CRoom();
    Room_CopyFromTemplate(room, g_rooms[source], true);
    room->SetName(g_names.Get(index));
    // Other rooms and instances may still use the old room's codes, so the new room takes them
    // over before the delete.
    room->AdoptCodes(*g_rooms[index]);
    delete g_rooms[index];
    g_rooms[index] = room;
    return true;
}

// Marks the boxes of the current room's instances that use this sprite, deactivated ones included,
// so theirs are not stale when they return. The result is 0 in every case.
int32_t Room_MarkSpriteInstances(int32_t sprite)
{
    if (Run_Room == nullptr) return 0;
    for (InstanceList* list : {&Run_Room->instances, &Run_Room->deactivated})
        for (CInstance* i = list->first; i; i = i->activeNext)
            if (i->sprite_index == sprite) i->MarkBoxDirty();
    return 0;
}
