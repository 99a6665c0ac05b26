// Room_Main: CRoom, the room record that serves both as the template read from the ROOM chunk and
// as the live room the game plays (size, speed, caption, colour, 8 background layers, 8 views,
// creation code, tiles, the active and deactivated instance lists, the instance and tile records
// of the template); the room table, the room names and the room order with its queries.
// Depends on: Run_Instance (InstanceList, CInstance), Code_Main (CCode), Runner_Form (container).
// Main thread only.
#pragma once
#include <cstdint>

#include "Run/Run_Instance.h"

class CCode;
class CPhysicsWorld;
class IBuffer;

struct RoomBackground
{
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f, y = 0.0f;
    bool htiled = true, vtiled = true;
    float hspeed = 0.0f, vspeed = 0.0f;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

struct RoomView
{
    bool visible = false;
    float xview = 0.0f, yview = 0.0f, wview = 640.0f, hview = 480.0f;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0.0f;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t object = -1;
    int32_t surface_id = -1;
};

struct RoomTile
{
    float x, y;
    int32_t background;
    int32_t left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    int32_t blend;
    float alpha;
    bool visible;
};

// The 36-byte instance record of the ROOM chunk.
struct RoomInstanceRecord
{
    int32_t x, y;
    int32_t object;
    int32_t id;
    int32_t code; // code index, -1 none
    float xscale, yscale;
    uint32_t colour; // blend in the low 24 bits, alpha x 255 in the top byte
    float rotation;
};

// The 48-byte tile record of the ROOM chunk.
struct RoomTileRecord
{
    int32_t x, y;
    int32_t background;
    int32_t left, top, width, height;
    int32_t depth;
    int32_t id;
    float xscale, yscale;
    uint32_t colour;
};

class CRoom
{
  public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    void Reset();
    void SetName(const char* text);
    void SetCaption(const char* text);
    // The creation-code text becomes a copy of `text` (null: none). The compiled creation code is
    // left as it is: the text is what scripts wrote, not what runs.
    void SetCode(const char* text);
    int32_t GetSpeed() const { return speed; }

    // Instances.
    CInstance* CreateInstance(float px, float py, int32_t objectIndex);
    void DeleteInstance(CInstance* instance);
    void DeleteMarked();
    void DeleteAllActive();
    void DeleteAllDeactivated();
    void ApplyActivation();
    void ScrollBackgrounds();

    // Template records (run-time room editing).
    int32_t AddInstanceRecord(float px, float py, int32_t objectIndex);
    int32_t AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height,
                          float px, float py, float tileDepth, float xscale, float yscale, uint32_t colour);
    void ClearTileRecords();
    // Empties the instance records. Their code objects stay alive until the room goes, because
    // duplicates and live instances made from this template point at them.
    void ClearInstanceRecords();
    // Takes over the code objects another room owns (its creation code, instance codes and those
    // it kept) before that room is deleted: its duplicates and live copies still point at them.
    void AdoptCodes(CRoom& from);

    // Live tiles.
    int32_t AddTile(const RoomTile& tile);
    void DeleteTile(int32_t index);
    int32_t FindTileById(int32_t tileId);
    int32_t FindTileAt(float tileDepth, float px, float py);
    void HideTileLayer(float tileDepth);
    void ShowTileLayer(float tileDepth);
    void ShiftTileLayer(float tileDepth, float dx, float dy);
    void SetTileLayerDepth(float tileDepth, float newDepth);
    void DeleteTileLayer(float tileDepth);
    void DeleteTilesAt(float tileDepth, float px, float py);
    void SortTiles();

    // The room's record of a saved game (Room_Save.cpp). Load reads into a new room and checks
    // what it reads: false for a short stream, a count beyond the bytes left or an instance of
    // a missing object or sprite. Loaded instances stay out of the id hash and, unless
    // inCurrentRoom, out of their objects' lists; tiles keep their stored ids. Save answers as
    // CInstance::Save does.
    SerialiseResult Save(IBuffer* b) const;
    bool Load(IBuffer* b, bool inCurrentRoom);

    int32_t tile_cache = -1;
    char* caption = nullptr;
    int32_t speed = 30;
    int32_t width = 640, height = 480;
    bool persistent = false;
    int32_t colour = 0xC0C0C0;
    bool show_colour = true;
    RoomBackground backgrounds[8];
    bool views_enabled = false;
    bool clear_view_background = false;
    bool clear_display_buffer = false;
    RoomView views[8];
    CCode* creation_code = nullptr;
    bool ownsCreationCode = false;
    bool physics = false;
    int32_t gravity_x = 0, gravity_y = 0;
    float pixel_to_metre = 0.0f;
    CPhysicsWorld* physics_world = nullptr; // owned; kept by Reset
    InstanceList instances;
    InstanceList deactivated{true};
    int32_t* created_ids = nullptr;
    int32_t created_count = 0;
    int32_t tile_count = 0, tile_capacity = 0;
    RoomTile* tiles = nullptr;
    // The template's records, owned copies of the chunk's records (with the code objects of the
    // instance records, null for none). hasInstanceList / hasTileList: the record listed any.
    RoomInstanceRecord* instance_records = nullptr;
    CCode** instance_codes = nullptr;
    int32_t instance_record_count = 0;
    RoomTileRecord* tile_records = nullptr;
    int32_t tile_record_count = 0;
    char* code_text = nullptr; // creation-code text set by scripts (null: none)
    bool hasData = false;
    char* name = nullptr;
    bool duplicate = false;

  private:
    void FreeRecords();
    void Retire(CCode* code);
    CCode** m_retiredCodes = nullptr; // codes of cleared instance records, owned
    int32_t m_retiredCount = 0;
};

// Fills a template from a ROOM record at `record` (offset `recordOffset` in the container); false
// when the record or one of its lists lies outside the container.
bool Room_LoadFromData(CRoom* room, uint32_t recordOffset);
// Builds a live room (or a duplicate) from a template.
void Room_CopyFromTemplate(CRoom* room, CRoom* source, bool createInstances);

int32_t Room_Count();
bool Room_Exists(int32_t index);
CRoom* Room_Get(int32_t index);
const char* Room_GetName(int32_t index);
int32_t Room_Find(const char* name);
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t index, int32_t source);
// Sets the bounding-box-dirty flag of every instance of the current room, active or deactivated,
// that shows this sprite (its box follows a changed sprite). Answers 0.
int32_t Room_MarkSpriteInstances(int32_t sprite);
// Replaces the room order (tests, run-time tools); the loader fills it from the header.
void Room_SetOrder(const int32_t* rooms, int32_t count);
