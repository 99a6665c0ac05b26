// Saved games: the stream, the load queue and applying a queued stream.
#include "Run/Run_GameSave.h"

#include "Buffer/Buffer_Items.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Value.h"
#include "Graphics/Graphics_Room.h"
#include "IO/IO_VirtualKey.h"
#include "Object/Object_Startup.h"
#include "Room/Room_Main.h"
#include "Room/Room_Readers.h"
#include "Run/Run_Global.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_File.h"
#include "Variable/Variable_Global.h"
#include "Variable/Variable_Main.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The queued buffer by id (looked up when applied), and whether the queue made it from a file.
int32_t g_queued = -1;
bool g_owned = false;
char* g_pendingFile = nullptr;
int32_t g_streamMax = GAMESAVE_STREAM_MAX;

// A stream is written here first and reaches a script's buffer or a file only whole. It grows as
// a grow buffer does up to the save bound and refuses any write past it, so the walk over the
// values stops there: arrays that hold one sub-array at two places write it at both, and a few
// microseconds of script can stand for gigabytes of stream (the walk measures such arrays before
// it writes them and refuses one longer than any buffer holds at once).
class CSaveStream final : public Buffer_Standard
{
  public:
    // Items lie as in a buffer of `alignment` whose position is `phase` past an aligned offset,
    // so the bytes from phase on can go to such a buffer as they are.
    CSaveStream(int32_t alignment, int32_t phase)
        : Buffer_Standard(kFirstSize, BUFFER_GROW, alignment), m_end(int64_t(phase) + g_streamMax)
    {
        Seek(0, phase);
    }
    bool Write(int32_t type, const Value& value) override
    {
        // The item's bytes as Encode counts them: a text (type 11 only here) its bytes and the end.
        const bool text = value.Kind() == VALUE_STRING && value.str;
        const int64_t length = type == BUFFER_STRING ? (text ? int64_t(std::strlen(value.str)) : 0) + 1
                                                     : BufferDataType_Size(type);
        const int64_t a = GetAlignment();
        const int64_t at = (int64_t(GetPosition()) + a - 1) & ~(a - 1);
        if (m_full || at + length > m_end)
        {
            m_full = true;
            return false;
        }
        return IBuffer::Write(type, value);
    }
    // Whether a write was refused: the stream is cut and cannot be used.
    bool Full() const { return m_full; }

  private:
    static constexpr int32_t kFirstSize = 131072;
    int64_t m_end;
    bool m_full = false;
};

struct SavedHeader
{
    int32_t gameId = 0, room = -1, roomChangeState = -1, transition = 0, score = 0;
    bool showScore = false, showScoreSet = false;
    char* captions[3] = {nullptr, nullptr, nullptr};
    int32_t lives = 0;
    bool showLives = false;
    double health = 0.0;
    bool showHealth = false;
    int32_t cursorSprite = -1, stepCounter = 0;
    bool drawEnabled = true;
};

// Everything of a stream read apart from the game, applied only when all of it read back.
struct SavedGame
{
    SavedHeader header;
    SavedGlobals globals;
    CRoom** rooms = nullptr;
    int32_t roomCount = 0;
    int32_t lastInstanceId = 0, lastTileId = 0;
    int32_t virtualKeysAt = 0;

    ~SavedGame()
    {
        for (char* c : header.captions)
            MemoryManager_Free(c);
        SavedGlobals_Free(&globals);
        for (int32_t i = 0; i < roomCount; ++i)
            delete rooms[i];
        MemoryManager_Free(rooms);
    }
};

void WriteHeader(IBuffer* b)
{
    Item_PutI(b, GAMESAVE_VERSION);
    Item_PutI(b, RunGlobal.game_id);
    Item_PutI(b, Run_RoomIndex);
    Item_PutI(b, RoomChangeState);
    Item_PutI(b, RunGlobal.transition_kind);
    Item_PutI(b, Real_TruncToInt32OrMin(RunGlobal.score));
    Item_PutB(b, RunGlobal.show_score);
    Item_PutB(b, RunCaptions.showScoreSet);
    Item_PutS(b, RunCaption_Get(CAPTION_SCORE));
    Item_PutI(b, Real_TruncToInt32OrMin(RunGlobal.lives));
    Item_PutB(b, RunGlobal.show_lives);
    Item_PutS(b, RunCaption_Get(CAPTION_LIVES));
    Item_PutD(b, RunGlobal.health);
    Item_PutB(b, RunGlobal.show_health);
    Item_PutS(b, RunCaption_Get(CAPTION_HEALTH));
    Item_PutI(b, RunGlobal.cursor_sprite);
    Item_PutI(b, static_cast<int32_t>(RunGlobal.stepCounter));
    Item_PutB(b, RunGlobal.drawEnabled);
}

SerialiseResult WriteRooms(IBuffer* b)
{
    int32_t count = Run_LiveRoomCount();
    Item_PutI(b, count);
    Item_PutI(b, static_cast<int32_t>(LastInstanceId));
    Item_PutI(b, LastTileId);
    SerialiseResult result = SERIALISE_OK;
    for (int32_t i = 0; i < count && result == SERIALISE_OK; ++i)
    {
        CRoom* room = Run_GetLiveRoom(i);
        Item_PutB(b, room != nullptr);
        if (room) result = room->Save(b);
    }
    return result;
}

bool RoomChangeValid(int32_t state)
{
    return state == -1 || state == -100 || state == -200 || state == -300 || state == -400 ||
           (state >= 0 && Room_Exists(state));
}

bool ReadHeader(IBuffer* b, SavedHeader& h)
{
    int32_t version = 0;
    if (!Item_GetI(b, &version) || version != GAMESAVE_VERSION) return false;
    return Item_GetI(b, &h.gameId) && Item_GetI(b, &h.room) && Item_GetI(b, &h.roomChangeState) &&
           Item_GetI(b, &h.transition) && Item_GetI(b, &h.score) && Item_GetB(b, &h.showScore) &&
           Item_GetB(b, &h.showScoreSet) && Item_GetS(b, &h.captions[CAPTION_SCORE]) && Item_GetI(b, &h.lives) &&
           Item_GetB(b, &h.showLives) && Item_GetS(b, &h.captions[CAPTION_LIVES]) && Item_GetD(b, &h.health) &&
           Item_GetB(b, &h.showHealth) && Item_GetS(b, &h.captions[CAPTION_HEALTH]) &&
           Item_GetI(b, &h.cursorSprite) && Item_GetI(b, &h.stepCounter) && Item_GetB(b, &h.drawEnabled) &&
           RoomChangeValid(h.roomChangeState) && (h.cursorSprite == -1 || Sprite_Exists(h.cursorSprite));
}

// The id counters go on from the saved ones: a counter that could not count on for a long game
// (the tile id is a 32-bit signed count) is none this runner wrote.
constexpr int32_t kMaxSavedId = 1 << 30;

bool ReadRooms(IBuffer* b, SavedGame& g)
{
    int32_t count;
    if (!Item_GetI(b, &count) || !Item_GetI(b, &g.lastInstanceId) || !Item_GetI(b, &g.lastTileId)) return false;
    if (g.lastInstanceId < 0 || g.lastInstanceId > kMaxSavedId || g.lastTileId < 0 || g.lastTileId > kMaxSavedId)
        return false;
    // Every slot is at least its present flag; a live room stands for a room of the game.
    if (count < 0 || count > Item_BytesLeft(b) / 4 || count > Room_Count()) return false;
    g.rooms = static_cast<CRoom**>(MM_Alloc(sizeof(CRoom*) * size_t(count > 0 ? count : 1), true));
    g.roomCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        bool present;
        if (!Item_GetB(b, &present)) return false;
        if (!present) continue;
        g.rooms[i] = new CRoom();
        if (!g.rooms[i]->Load(b, false)) return false;
    }
    // The saved room must be one of the rooms read.
    return g.header.room >= 0 && g.header.room < count && g.rooms[g.header.room] != nullptr;
}

// What the readers print while a stream is read (a variable the game does not have, a slot count
// that differs, a broken value) is held back: a stream that applies prints it then, a refused one
// drops it and says one line instead, so a damaged file cannot flood the console with the
// misreadings that follow the damage. Both consoles are held, in the order of the lines.
class HeldConsoles
{
  public:
    HeldConsoles() : m_debug(this, DebugConsole), m_output(this, OutputConsole)
    {
        DebugConsole = &m_debug;
        OutputConsole = &m_output;
    }
    ~HeldConsoles() { Restore(); }
    HeldConsoles(const HeldConsoles&) = delete;
    HeldConsoles& operator=(const HeldConsoles&) = delete;
    void Restore()
    {
        DebugConsole = m_debug.target;
        OutputConsole = m_output.target;
    }
    // Restores the consoles and prints what was held (at most kMaxLines lines).
    void Release()
    {
        Restore();
        for (const Line& l : m_lines)
            l.target->Output("%s", l.text.c_str());
        if (m_dropped > 0)
            OutputConsole->Output("WARNING: Game load: %d more warnings not shown\n", m_dropped);
        m_lines.clear();
        m_dropped = 0;
    }

  private:
    static constexpr size_t kMaxLines = 100;
    struct Line
    {
        tagIConsole* target;
        std::string text;
    };
    struct Sink : tagIConsole
    {
        Sink(HeldConsoles* o, tagIConsole* t) : owner(o), target(t) {}
        void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
        {
            char text[1024];
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, sizeof text, format, args);
            va_end(args);
            if (owner->m_lines.size() < kMaxLines)
                owner->m_lines.push_back({target, text});
            else
                ++owner->m_dropped;
        }
        HeldConsoles* owner;
        tagIConsole* target;
    };
    Sink m_debug, m_output;
    std::vector<Line> m_lines;
    int32_t m_dropped = 0;
};

// Reads the whole stream; false at the first part that does not read back or does not fit the game.
bool ReadStream(IBuffer* b, SavedGame& g, const char** failure)
{
    *failure = "not a saved game of this version";
    if (!ReadHeader(b, g.header)) return false;
    *failure = "broken global variables";
    if (!Variable_ReadGlobals(b, &g.globals)) return false;
    *failure = "broken rooms";
    if (!ReadRooms(b, g)) return false;
    *failure = "broken virtual keys";
    g.virtualKeysAt = b->GetPosition();
    return VirtualKey_Check(b);
}

void ApplyHeader(SavedHeader& h)
{
    RunGlobal.game_id = h.gameId;
    Run_RoomIndex = h.room;
    RoomChangeState = h.roomChangeState;
    RunGlobal.transition_kind = h.transition;
    RunGlobal.score = h.score;
    RunGlobal.show_score = h.showScore;
    RunCaptions.showScoreSet = h.showScoreSet;
    for (RunCaption c : {CAPTION_SCORE, CAPTION_LIVES, CAPTION_HEALTH})
        RunCaption_Set(c, h.captions[c]);
    RunGlobal.lives = h.lives;
    RunGlobal.show_lives = h.showLives;
    RunGlobal.health = h.health;
    RunGlobal.show_health = h.showHealth;
    RunGlobal.cursor_sprite = h.cursorSprite;
    RunGlobal.stepCounter = h.stepCounter;
    RunGlobal.drawEnabled = h.drawEnabled;
}

// Replaces the game's instances and live rooms by those read.
void ApplyRooms(SavedGame& g)
{
    if (Run_Room)
    {
        Run_Room->DeleteAllActive();
        Run_Room->DeleteAllDeactivated();
    }
    Run_SetCurrentRoom(nullptr);
    Instance_DeleteAll(); // what is left in the id hash
    Run_ReplaceLiveRooms(g.rooms, g.roomCount);
    g.rooms = nullptr;
    g.roomCount = 0;
    SetLastInstanceId(static_cast<uint32_t>(g.lastInstanceId));
    LastTileId = g.lastTileId;
    CRoom* current = Run_GetLiveRoom(Run_RoomIndex);
    Run_SetCurrentRoom(current);
    Room_ApplyDisplaySize();
    for (CInstance* i = current->instances.first; i; i = i->activeNext)
    {
        i->EnterObjectLists();
        if (!Instance_FindById(i->id)) InstanceHash_Add(i);
    }
}

void DropQueue()
{
    if (g_owned) Buffer_Delete(g_queued);
    g_queued = -1;
    g_owned = false;
}

bool AnyRoomUsesPhysics()
{
    for (int32_t i = 0; i < Run_LiveRoomCount(); ++i)
        // A world made by physics_world_create counts as well as one the room record asked for.
        if (CRoom* room = Run_GetLiveRoom(i); room && (room->physics || room->physics_world)) return true;
    return false;
}

// The stream into `stream`; false, reported, when the game cannot be saved: a live room uses
// physics (with abort); a variable holds an array that holds itself (such a value has no encoding,
// and a save that read back without it would lose data without a word); or the stream would pass
// the save bound. The game goes on after the last two.
bool WriteStream(CSaveStream& stream)
{
    if (AnyRoomUsesPhysics())
    {
        Error_Show("ERROR: game_save unavailable for rooms using physics", true);
        return false;
    }
    WriteHeader(&stream);
    SerialiseResult result = Variable_SaveGlobals(&stream);
    if (result == SERIALISE_OK) result = WriteRooms(&stream);
    if (result == SERIALISE_OK) VirtualKey_Save(&stream);
    // A record that holds no value (a room's tiles, say) may have met the bound too.
    if (stream.Full()) result = SERIALISE_NO_ROOM;
    if (result == SERIALISE_CYCLE)
        Error_Show("ERROR: game_save: a variable holds an array that holds itself; the game was not saved",
                   false);
    if (result == SERIALISE_NO_ROOM)
    {
        char text[128];
        snprintf(text, sizeof text,
                 "ERROR: game_save: the saved game would be longer than %d bytes; the game was not saved",
                 g_streamMax);
        Error_Show(text, false);
    }
    return result == SERIALISE_OK;
}
} // namespace

bool GameSave_Write(int32_t bufferId)
{
    IBuffer* b = Buffer_Get(bufferId);
    if (b == nullptr) return false;
    const int32_t alignment = b->GetAlignment();
    const int32_t phase = (b->GetPosition() + b->GetWrapOffset()) & (alignment - 1);
    CSaveStream stream(alignment, phase);
    if (!WriteStream(stream)) return false;
    // The stream ends at the last item (a new buffer counts all its bytes as used).
    const int32_t length = stream.GetPosition() - phase;
    if (b->WriteBlock(stream.GetData() + phase, length)) return true;
    OutputConsole->Output(
        "WARNING: game_save_buffer: the saved game (%d bytes) does not fit buffer %d at position "
        "%d; nothing was written\n",
        length, bufferId, b->GetPosition());
    return false;
}

bool GameSave_WriteFile(const char* fileName)
{
    if (fileName == nullptr) return false;
    CSaveStream stream(1, 0);
    if (!WriteStream(stream)) return false;
    // The used part, as files have always held: a new buffer counts all its first bytes as used.
    if (SaveArea_WriteFile(fileName, stream.GetData(), stream.GetUsedSize())) return true;
    OutputConsole->Output("WARNING: game_save could not write %s\n", fileName);
    return false;
}

bool GameSave_Queue(int32_t bufferId)
{
    if (g_owned)
    {
        OutputConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (Buffer_Get(bufferId) == nullptr)
    {
        OutputConsole->Output("WARNING: No buffer available for %d\n", bufferId);
        return false;
    }
    g_queued = bufferId;
    return true;
}

void GameSave_LoadFile(const char* fileName)
{
    if (fileName == nullptr)
    {
        OutputConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    int32_t size = 0;
    uint8_t* data = nullptr;
    if (SaveArea_FileExists(fileName))
        data = SaveArea_ReadFile(fileName, &size);
    else if (ProgramArea_FileExists(fileName))
        data = ProgramArea_ReadFile(fileName, &size);
    if (data == nullptr)
    {
        char mapped[4096];
        if (!MapReadPath(mapped, sizeof mapped, fileName)) snprintf(mapped, sizeof mapped, "%s", fileName);
        OutputConsole->Output("WARNING: Game load failed, %s not found\n", mapped);
        return;
    }
    // The buffer takes the file's block as it is: a saved game near the bound is read once, not
    // held twice.
    int32_t id = Buffer_CreateWrapper(data, size, true);
    if (GameSave_Queue(id))
        g_owned = true;
    else
        Buffer_Delete(id);
}

bool GameSave_Apply()
{
    if (g_queued < 0) return false;
    IBuffer* b = Buffer_Get(g_queued);
    int32_t queued = g_queued;
    bool owned = g_owned;
    g_queued = -1;
    g_owned = false;
    if (b == nullptr)
    {
        OutputConsole->Output("WARNING: No buffer available for %d\n", queued);
        return false;
    }
    SavedGame g;
    const char* failure = nullptr;
    HeldConsoles held;
    bool ok = ReadStream(b, g, &failure);
    held.Restore();
    if (ok)
    {
        held.Release();
        ApplyHeader(g.header);
        Variable_ApplyGlobals(&g.globals);
        ApplyRooms(g);
        b->Seek(0, g.virtualKeysAt);
        VirtualKey_Load(b);
    }
    else
    {
        OutputConsole->Output("WARNING: Game load failed: %s (at byte %d of %d); the game is unchanged\n", failure,
                              b->GetPosition(), b->GetUsedSize());
    }
    if (owned) Buffer_Delete(queued);
    return ok;
}

void GameSave_SetPendingFile(const char* fileName)
{
    MemoryManager_Free(g_pendingFile);
    g_pendingFile = nullptr;
    if (fileName == nullptr) return;
    size_t n = strlen(fileName) + 1;
    g_pendingFile = static_cast<char*>(MM_Alloc(n, false));
    memcpy(g_pendingFile, fileName, n);
}

const char* GameSave_PendingFile()
{
    return g_pendingFile;
}

void GameSave_Reset()
{
    DropQueue();
    GameSave_SetPendingFile(nullptr);
}

void GameSave_SetStreamMaxForTest(int32_t bytes)
{
    g_streamMax = bytes > 0 ? bytes : GAMESAVE_STREAM_MAX;
}
