// Saved games: what a save and load restore, the queue's rules, refused and damaged streams (every
// truncation leaves the game as it was, random flips stay harmless), a stream laid out by hand,
// and the physics refusal.
#include "Runner/GameFixture.h"

#include "Buffer/Buffer_Items.h"
#include "Buffer/Buffer_Table.h"
#include "Code/Code_Variable.h"
#include "Code/ValueShapes.h"
#include "Function/BuiltinTestSupport.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Main.h"
#include "Room/Room_Readers.h"
#include "Room/Room_Startup.h"
#include "Run/Run_GameSave.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"
#include "Support/Support_File.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
void Nothing(CInstance*, CInstance*) {}
ScriptTableEntry g_table[] = {{"nothing", Nothing, nullptr}};

class GameSaveTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        GameSave_Reset();
        if (Run_Room) Run_FinishGame();
        CarryList_Free();
        Room_Free();
        Buffer_FreeAll();
        ResetGameState();
        Runner_SetRunning(false);
    }

    // room0 (two instances and a tile) and room1 (persistent, one instance), object 0 "thing".
    void Start()
    {
        FormWriter w = MinimalGame();
        w.AddObject("thing");
        w.AddRoom("room1");
        w.rooms[1]->persistent = true;
        w.header.roomOrder = {0, 1};
        FormRoomInstance a, b, c;
        a.id = 100001, a.x = 10;
        b.id = 100002, b.x = 20;
        c.id = 100003, c.x = 30;
        w.rooms[0]->instances = {a, b};
        w.rooms[1]->instances = {c};
        FormRoomTile t;
        t.id = 10000001, t.x = 5;
        w.rooms[0]->tiles = {t};
        CompiledGameDescriptor d{nullptr, 0, 0, 1, 1, nullptr, nullptr, g_table};
        ASSERT_TRUE(LoadContainer(w.Build(), &d));
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        Run_Start();
    }

    // Everything a load is to restore, as text, so that two states compare at once.
    static std::string State()
    {
        std::ostringstream s;
        s << "room " << Run_RoomIndex << " change " << RoomChangeState << " score " << RunGlobal.score << " lives "
          << RunGlobal.lives << " health " << RunGlobal.health << " ids " << LastInstanceId << "/" << LastTileId
          << "\n";
        for (int32_t r = 0; r < Run_LiveRoomCount(); ++r)
        {
            CRoom* room = Run_GetLiveRoom(r);
            if (!room) continue;
            s << "live " << r << " view " << room->views[0].xview << "\n";
            for (int32_t k = 0; k < room->tile_count; ++k)
                s << " tile " << room->tiles[k].id << " at " << room->tiles[k].x << "\n";
            for (CInstance* i = room->instances.first; i; i = i->activeNext)
                s << " inst " << i->id << " x " << i->x << " speed " << i->speed << " alarm " << i->alarm[0]
                  << " path " << i->path_index << "@" << i->path_position << " tl " << i->timeline_index << "@"
                  << i->timeline_position << (Instance_FindById(i->id) == i ? " hashed" : "") << "\n";
        }
        return s.str();
    }

    static int32_t SaveToBuffer()
    {
        int32_t id = Buffer_Create(1024, BUFFER_GROW, 1);
        EXPECT_TRUE(GameSave_Write(id));
        return id;
    }

    // global.k = an array that holds itself (k[1] = k), which no stream can hold.
    static void SetCyclicGlobal()
    {
        if (!GlobalVariables) Variable_InitGlobals();
        Value k = Value_MakeUndefined(), one = Value_MakeReal(1.0);
        Value_SetElement(k, one, 0);
        Value_SetElement(k, k, 1);
        GlobalVariables->Set(Code_Variable_AddName("k"), ARRAY_INDEX_NONE, k);
        Value_Release(k);
    }
    static void DropCyclicGlobal()
    {
        VariableNode* k = GlobalVariables->Find(Code_Variable_AddName("k"));
        Value_Release(k->value.arr->rows[0].items[1]); // its hold on itself
        Value zero = Value_MakeReal(0.0);
        GlobalVariables->Set(Code_Variable_AddName("k"), ARRAY_INDEX_NONE, zero);
    }

    // A script's buffer with every byte set (byte i = i * 7 + 1), at `position`, used up to `used`.
    static int32_t PatternBuffer(int32_t size, int32_t kind, int32_t alignment, int32_t position,
                                 int32_t used)
    {
        int32_t id = Buffer_Create(size, kind, alignment);
        IBuffer* b = Buffer_Get(id);
        for (int32_t i = 0; i < size; ++i)
            b->GetData()[i] = static_cast<uint8_t>(i * 7 + 1);
        b->SetUsedSize(used);
        b->Seek(0, position);
        return id;
    }

    // A fixed buffer holding the first `length` bytes of another.
    static int32_t Prefix(int32_t source, int32_t length)
    {
        int32_t id = Buffer_Create(length > 0 ? length : 1, BUFFER_FIXED, 1);
        Buffer_Get(id)->CopyIn(Buffer_Get(source)->GetData(), length, 0, length, 0);
        if (length == 0) Buffer_Get(id)->Resize(0);
        return id;
    }
};
} // namespace

TEST_F(GameSaveTest, LoadRestoresTheSavedStateAndDropsLaterInstances)
{
    Start();
    CInstance* a = Instance_FindById(100001);
    a->speed = 3.0f, a->alarm[0] = 7, a->path_index = 2, a->path_position = 0.25f;
    a->timeline_index = 1, a->timeline_position = 12.0f;
    RunGlobal.score = 250, RunGlobal.lives = 3, RunGlobal.health = 42.5;
    Run_Room->views[0].xview = 10.5f;
    uint32_t nextId = LastInstanceId;
    int32_t saved = SaveToBuffer();
    Run_Room->views[0].xview = 10.0f; // the stream keeps whole numbers
    const std::string expected = State();

    a->x = 99.0f, a->alarm[0] = 1, a->timeline_position = 0.0f;
    RunGlobal.score = 0, RunGlobal.lives = 0, RunGlobal.health = 0;
    Run_CreateInstance(0, 1.0f, 1.0f);
    Run_Room->AddTile(RoomTile{1, 1, 0, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFF, 1, true});
    Run_Room->tiles[0].x = 77.0f;
    ASSERT_NE(State(), expected);

    Buffer_Get(saved)->Seek(0, 0);
    ASSERT_TRUE(GameSave_Queue(saved));
    EXPECT_TRUE(GameSave_Apply());
    EXPECT_EQ(State(), expected);
    EXPECT_EQ(LastInstanceId, nextId);
    EXPECT_EQ(Run_CreateInstance(0, 0, 0)->id, static_cast<int32_t>(nextId + 1));
    EXPECT_NE(Buffer_Get(saved), nullptr); // a script's buffer stays the script's
}

TEST_F(GameSaveTest, PersistentRoomComesBackOutsideTheHashUntilEntered)
{
    Start();
    Run_ChangeRoom(1);
    Run_ChangeRoom(0);
    ASSERT_NE(Run_GetLiveRoom(1), nullptr);
    int32_t saved = SaveToBuffer();
    Buffer_Get(saved)->Seek(0, 0);
    ASSERT_TRUE(GameSave_Queue(saved));
    ASSERT_TRUE(GameSave_Apply());
    ASSERT_NE(Run_GetLiveRoom(1), nullptr);
    EXPECT_EQ(Run_GetLiveRoom(1)->instances.first->id, 100003);
    EXPECT_EQ(Instance_FindById(100003), nullptr);
    EXPECT_NE(Instance_FindById(100001), nullptr);
    Run_ChangeRoom(1);
    EXPECT_EQ(Instance_FindById(100003), Run_GetLiveRoom(1)->instances.first);
}

TEST_F(GameSaveTest, QueueRulesAndFiles)
{
    Start();
    char folder[] = "/tmp/vantor_gamesave_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    FileArea_SetSaveArea(folder);
    ConsoleCapture console;

    GameSave_LoadFile(nullptr);
    EXPECT_NE(console.Take().find("WARNING: Game load failed, null filename passed"), std::string::npos);
    GameSave_LoadFile("missing.sav");
    EXPECT_NE(console.Take().find("missing.sav not found"), std::string::npos);
    EXPECT_FALSE(GameSave_Queue(12345));
    EXPECT_EQ(console.Take(), "WARNING: No buffer available for 12345\n");

    RunGlobal.score = 1;
    ASSERT_TRUE(GameSave_WriteFile("one.sav"));
    RunGlobal.score = 2;
    ASSERT_TRUE(GameSave_WriteFile("two.sav"));
    RunGlobal.score = 3;
    // Two loads in one step: the second is refused and the first applied.
    GameSave_LoadFile("one.sav");
    GameSave_LoadFile("two.sav");
    EXPECT_EQ(console.Take(), "WARNING: Load game being ignored due to load game already queued\n");
    int32_t tableSize = Buffer_TableSize();
    EXPECT_TRUE(GameSave_Apply());
    EXPECT_EQ(RunGlobal.score, 1);
    for (int32_t id = 0; id < tableSize; ++id)
        EXPECT_EQ(Buffer_Get(id), nullptr) << "the queue's own buffers are deleted";
    EXPECT_FALSE(GameSave_Apply()); // nothing queued any more
    FileArea_SetSaveArea(nullptr);
    std::string rm = std::string("rm -rf ") + folder;
    EXPECT_EQ(std::system(rm.c_str()), 0);
}

TEST_F(GameSaveTest, RefusedStreamsChangeNothing)
{
    Start();
    int32_t saved = SaveToBuffer();
    const int32_t size = Buffer_Get(saved)->GetUsedSize();
    RunGlobal.score = 5;
    Instance_FindById(100001)->x = 55.0f;
    const std::string before = State();
    ConsoleCapture console;

    // Each case patches one s32 item of the stream at its byte offset.
    struct Case
    {
        const char* what;
        int32_t offset, value;
    } cases[] = {
        {"another version", 0, 850},
        {"a room that does not exist", 8, 7},
        {"a pending change to a missing room", 12, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int32_t copy = Prefix(saved, size);
        Form_PutU32(Buffer_Get(copy)->GetData() + c.offset, static_cast<uint32_t>(c.value));
        ASSERT_TRUE(GameSave_Queue(copy));
        EXPECT_FALSE(GameSave_Apply());
        EXPECT_EQ(State(), before);
    }
    EXPECT_NE(console.Take().find("WARNING: Game load failed"), std::string::npos);

    // Every truncation of a good stream is refused whole.
    for (int32_t length = 0; length < size; ++length)
    {
        int32_t copy = Prefix(saved, length);
        ASSERT_TRUE(GameSave_Queue(copy));
        ASSERT_FALSE(GameSave_Apply()) << "length " << length;
        ASSERT_EQ(State(), before) << "length " << length;
        Buffer_Delete(copy);
    }

    // Random flips: whatever they make of the stream, nothing crashes (the sanitizers watch).
    std::mt19937 random(851);
    for (int k = 0; k < 1000; ++k)
    {
        int32_t copy = Prefix(saved, size);
        uint8_t* data = Buffer_Get(copy)->GetData();
        data[random() % uint32_t(size)] ^= static_cast<uint8_t>(1u << (random() % 8));
        GameSave_Queue(copy);
        GameSave_Apply();
        Buffer_Delete(copy);
    }
}

// Every fifth byte offset (every alignment comes round) of a stream with globals of each kind,
// with the word there set to 0x7FFFFFFF:
// the stream is refused whole, with one console line and the game as it was, or (the word was a
// number's) it loads with every global there and of its kind.
TEST_F(GameSaveTest, AStreamWithOneWordChangedLoadsWholeOrNotAtAll)
{
    Start();
    if (!GlobalVariables) Variable_InitGlobals();
    auto set = [](const char* name, Value& v) {
        GlobalVariables->Set(Code_Variable_AddName(name), ARRAY_INDEX_NONE, v);
        Value_Release(v);
    };
    Value real = Value_MakeReal(2.5), text = Value_MakeUndefined(), cell = Value_MakeUndefined(),
          rows = Value_MakeUndefined();
    set("gReal", real);
    Value_SetString(text, "words");
    set("gText", text);
    Value_SetString(cell, "cell");
    Value_SetElement(rows, cell, 1);
    Value_Release(cell);
    set("gRows", rows);
    auto globals = [] {
        std::string out;
        GlobalVariables->ForEachInBucketOrder([&](const VariableNode* n) {
            out += std::string(Code_Variable_GetName(n->id)) + ":" + std::to_string(n->value.kind) + " ";
        });
        return out;
    };
    const std::string kinds = globals();
    int32_t saved = SaveToBuffer();
    const int32_t size = Buffer_Get(saved)->GetUsedSize();
    int32_t first = Prefix(saved, size);
    ASSERT_TRUE(GameSave_Queue(first));
    ASSERT_TRUE(GameSave_Apply());
    const std::string before = State();
    int32_t loaded = 0, refused = 0;
    for (int32_t offset = 0; offset + 4 <= size; offset += 5)
    {
        SCOPED_TRACE("offset " + std::to_string(offset));
        int32_t copy = Prefix(saved, size);
        Form_PutU32(Buffer_Get(copy)->GetData() + offset, 0x7FFFFFFFu);
        ConsoleCapture console;
        ASSERT_TRUE(GameSave_Queue(copy));
        if (!GameSave_Apply())
        {
            ++refused;
            const std::string said = console.Take();
            EXPECT_EQ(said.find("WARNING: Game load failed: "), 0u) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            ASSERT_EQ(State(), before);
            ASSERT_EQ(globals(), kinds);
        }
        else
        {
            ++loaded;
            ASSERT_EQ(globals(), kinds);
            int32_t again = Prefix(saved, size); // back to the saved game for the next offset
            ASSERT_TRUE(GameSave_Queue(again));
            ASSERT_TRUE(GameSave_Apply());
            Buffer_Delete(again);
        }
        Buffer_Delete(copy);
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(GameSaveTest, HandLaidStreamLoads)
{
    // Laid out by tests/data/gamesave/make_one_room.py with Python's struct, independently of the writer.
    Start();
    std::ifstream in(VANTOR_TEST_DATA_DIR "/gamesave/one_room.sav", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    int32_t id = Buffer_Create(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
    Buffer_Get(id)->CopyIn(bytes.data(), static_cast<int32_t>(bytes.size()), 0, static_cast<int32_t>(bytes.size()), 0);
    ASSERT_TRUE(GameSave_Queue(id));
    ASSERT_TRUE(GameSave_Apply());
    EXPECT_EQ(RunGlobal.score, 1234);
    EXPECT_EQ(RunGlobal.lives, 2);
    EXPECT_DOUBLE_EQ(RunGlobal.health, 75.5);
    EXPECT_STREQ(Run_Room->caption, "Saved");
    EXPECT_EQ(Run_Room->width, 320);
    EXPECT_FLOAT_EQ(Run_Room->views[0].xview, 16.0f);
    ASSERT_EQ(Run_Room->tile_count, 1);
    EXPECT_EQ(Run_Room->tiles[0].id, 10000042);
    CInstance* i = Instance_FindById(100077);
    ASSERT_NE(i, nullptr);
    EXPECT_FLOAT_EQ(i->x, 64.0f);
    EXPECT_EQ(i->alarm[3], 9);
    EXPECT_EQ(LastInstanceId, 100077u);
    EXPECT_EQ(Run_Room->instances.count, 1);
}

TEST_F(GameSaveTest, RoomWithPhysicsIsNotSaved)
{
    // The room record's flag, or a world a script made in a room without it.
    Start();
    for (bool scripted : {false, true})
    {
        ErrorCapture capture;
        if (scripted)
            Run_Room->physics_world = new CPhysicsWorld(0.1f, Run_Room->speed);
        else
            Run_Room->physics = true;
        int32_t id = Buffer_Create(16, BUFFER_GROW, 1);
        EXPECT_FALSE(GameSave_Write(id)) << scripted;
        EXPECT_EQ(Buffer_Get(id)->GetPosition(), 0);
        EXPECT_TRUE(ErrorAborted);
        Run_Room->physics = false;
        delete Run_Room->physics_world;
        Run_Room->physics_world = nullptr;
        Buffer_Delete(id);
        Error_ResetState();
    }
}

// A buffer save that is refused leaves the script's buffer as it was, bytes, size, position and
// used size: refused for an array that holds itself (the checkpoint a game keeps there survives),
// or because the stream does not fit the buffer (a fixed buffer too small, a wrap buffer that would
// write over the stream's own start, a fast buffer, whose typed reads could not load it).
TEST_F(GameSaveTest, RefusedBufferSaveLeavesTheBufferAsItWas)
{
    Start();
    const int32_t stream = Buffer_Get(SaveToBuffer())->GetUsedSize();
    struct Case
    {
        const char* what;
        int32_t size, kind, alignment, position;
        bool cycle;
        const char* said;
    } cases[] = {
        {"a cycle, fixed", stream + 100, BUFFER_FIXED, 1, 10, true, "holds itself"},
        {"a cycle, grow", 300, BUFFER_GROW, 1, 10, true, "holds itself"},
        {"a cycle, wrap", 300, BUFFER_WRAP, 4, 10, true, "holds itself"},
        {"fixed, 300 bytes", 300, BUFFER_FIXED, 1, 10, false, "does not fit"},
        {"fixed, one byte short", stream + 9, BUFFER_FIXED, 1, 10, false, "does not fit"},
        {"wrap, one byte short", stream - 1, BUFFER_WRAP, 1, 5, false, "does not fit"},
        {"fast", stream + 100, BUFFER_FAST, 1, 0, false, "does not fit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.cycle) SetCyclicGlobal();
        int32_t id = PatternBuffer(c.size, c.kind, c.alignment, c.position, c.size / 2);
        IBuffer* b = Buffer_Get(id);
        const std::vector<uint8_t> bytes(b->GetData(), b->GetData() + c.size);
        ConsoleCapture console;
        EXPECT_FALSE(GameSave_Write(id));
        EXPECT_NE(console.Take().find(c.said), std::string::npos);
        EXPECT_EQ(b->GetSize(), c.size);
        EXPECT_EQ(b->GetPosition(), c.position);
        EXPECT_EQ(b->GetUsedSize(), c.size / 2);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), b->GetData()));
        if (c.cycle) DropCyclicGlobal();
        Buffer_Delete(id);
        Error_ResetState();
    }
}

// A stream that fits lands whole at the buffer's position, in the buffer's alignment (an odd
// position, padding inside), around a wrap buffer's end (size not a multiple of the alignment),
// and loads back from that position; the bytes before it stay.
TEST_F(GameSaveTest, BufferSaveLandsAtThePositionAndLoadsBack)
{
    Start();
    const int32_t stream = Buffer_Get(SaveToBuffer())->GetUsedSize();
    struct Case
    {
        const char* what;
        int32_t size, kind, alignment, position;
    } cases[] = {
        {"fixed, an exact fit", stream + 10, BUFFER_FIXED, 1, 10},
        {"grow, aligned to 8", 16, BUFFER_GROW, 8, 3},
        // The end falls inside the declared-globals flags, plain numbers: string reads do not wrap.
        {"wrap, across the end", stream + 67, BUFFER_WRAP, 4, stream + 67 - 20000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RunGlobal.score = 77;
        const std::string expected = State();
        int32_t id = PatternBuffer(c.size, c.kind, c.alignment, c.position, 0);
        IBuffer* b = Buffer_Get(id);
        ASSERT_TRUE(GameSave_Write(id));
        if (c.kind == BUFFER_FIXED)
        {
            EXPECT_EQ(b->GetPosition(), c.position + stream);
        }
        for (int32_t i = 0; c.kind != BUFFER_WRAP && i < c.position; ++i)
        {
            ASSERT_EQ(b->GetData()[i], static_cast<uint8_t>(i * 7 + 1)) << i;
        }
        RunGlobal.score = 1;
        b->Seek(0, c.position);
        ASSERT_TRUE(GameSave_Queue(id));
        EXPECT_TRUE(GameSave_Apply());
        EXPECT_EQ(State(), expected);
        Buffer_Delete(id);
    }
}

// A global the game no longer has (its name changed in the stream to one the game never used) is
// read past with a warning that names it, and the rest loads: a global named like a built-in
// variable among them.
TEST_F(GameSaveTest, AGlobalTheGameNoLongerHasIsNamedAndSkipped)
{
    Start();
    BuiltinVariables_Init();
    if (!GlobalVariables) Variable_InitGlobals();
    Value v = Value_MakeReal(5.0);
    GlobalVariables->Set(Code_Variable_AddName("gone_1"), ARRAY_INDEX_NONE, v);
    v = Value_MakeReal(77.0);
    const int32_t score = Code_Variable_FindOrAdd("score");
    ASSERT_LT(score, VARIABLE_ID_FIRST_NAMED);
    GlobalVariables->Set(score, ARRAY_INDEX_NONE, v);
    int32_t id = SaveToBuffer();
    IBuffer* b = Buffer_Get(id);
    uint8_t* at = std::search(b->GetData(), b->GetData() + b->GetUsedSize(), "gone_1", "gone_1" + 6);
    ASSERT_NE(at, b->GetData() + b->GetUsedSize());
    at[5] = '9';
    GlobalVariables->Clear();
    b->Seek(0, 0);
    ConsoleCapture console;
    ASSERT_TRUE(GameSave_Queue(id));
    ASSERT_TRUE(GameSave_Apply());
    EXPECT_EQ(console.Take(), "WARNING: Load game failed to find variable \"gone_9\"\n");
    Value out;
    ASSERT_TRUE(GlobalVariables->Get(score, ARRAY_INDEX_NONE, out));
    EXPECT_EQ(Value_AsReal(out), 77.0);
    EXPECT_FALSE(GlobalVariables->Contains(Code_Variable_AddName("gone_1")));
}

// A stream longer than the bound is refused as for a cycle, into a buffer and into a file: an error
// naming the bound, the buffer as it was, an older file kept. A bound the stream meets exactly
// saves. Arrays holding one sub-array at two places, 30 levels deep (tens of gigabytes of stream),
// are refused once the walk reaches the bound.
TEST_F(GameSaveTest, StreamPastTheBoundIsRefused)
{
    Start();
    char folder[] = "/tmp/vantor_gamesave_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    FileArea_SetSaveArea(folder);
    auto file = [&]
    {
        std::ifstream in(std::string(folder) + "/s.sav", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    if (!GlobalVariables) Variable_InitGlobals();
    const int32_t bombId = Code_Variable_AddName("bomb");
    Value v = Value_MakeReal(0.0);
    GlobalVariables->Set(bombId, ARRAY_INDEX_NONE, v);
    ASSERT_TRUE(GameSave_WriteFile("s.sav"));
    const std::string older = file();
    const int32_t stream = Buffer_Get(SaveToBuffer())->GetPosition();
    Value bomb = Value_MakeReal(1.0);
    for (int n = 0; n < 30; ++n)
    {
        Value b = Value_MakeUndefined();
        Value_SetElement(b, bomb, 0);
        Value_SetElement(b, bomb, 1);
        Value_Release(bomb);
        bomb = b;
    }
    struct Case
    {
        int32_t bound;
        bool withBomb, saved;
    } cases[] = {{stream, false, true}, {stream - 1, false, false}, {1 << 20, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bound);
        GameSave_SetStreamMaxForTest(c.bound);
        v = Value_MakeReal(0.0);
        if (c.withBomb) Value_Copy(v, bomb);
        GlobalVariables->Set(bombId, ARRAY_INDEX_NONE, v);
        Value_Release(v);
        int32_t id = PatternBuffer(100, BUFFER_GROW, 1, 0, 0);
        ConsoleCapture console;
        EXPECT_EQ(GameSave_Write(id), c.saved);
        EXPECT_EQ(GameSave_WriteFile("s.sav"), c.saved);
        const std::string said = console.Take();
        EXPECT_EQ(Buffer_Get(id)->GetPosition(), c.saved ? stream : 0);
        if (!c.saved)
        {
            EXPECT_EQ(file(), older);
            EXPECT_NE(said.find("would be longer than " + std::to_string(c.bound) +
                                " bytes; the game was not saved"),
                      std::string::npos)
                << said;
        }
        Buffer_Delete(id);
        Error_ResetState();
    }
    GameSave_SetStreamMaxForTest(0);
    Value_Release(bomb);
    FileArea_SetSaveArea(nullptr);
    EXPECT_EQ(std::system((std::string("rm -rf ") + folder).c_str()), 0);
}

// A saved game longer than any one text (two texts of 150 MB: a stream of 300 MB) saves and loads
// whole: the stream's bound is what a buffer holds, not a text's 256 MiB.
TEST_F(GameSaveTest, TwoTextsOf150MBSaveAndLoadWhole)
{
    Start();
    char folder[] = "/tmp/vantor_gamesave_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    FileArea_SetSaveArea(folder);
    if (!GlobalVariables) Variable_InitGlobals();
    constexpr size_t kBytes = 150000000;
    const int32_t names[] = {Code_Variable_AddName("big_a"), Code_Variable_AddName("big_b")};
    for (int k = 0; k < 2; ++k)
    {
        Value v = FilledText(kBytes, static_cast<char>('a' + k));
        GlobalVariables->Set(names[k], ARRAY_INDEX_NONE, v);
        Value_Release(v);
    }
    EXPECT_TRUE(GameSave_WriteFile("big.sav"));
    // The texts go before the load, which makes them again.
    Value zero = Value_MakeReal(0.0);
    for (int32_t name : names) GlobalVariables->Set(name, ARRAY_INDEX_NONE, zero);
    GameSave_LoadFile("big.sav");
    EXPECT_TRUE(GameSave_Apply());
    for (int k = 0; k < 2; ++k)
    {
        Value out = Value_MakeUndefined();
        ASSERT_TRUE(GlobalVariables->Get(names[k], ARRAY_INDEX_NONE, out));
        ASSERT_EQ(out.Kind(), VALUE_STRING);
        const std::string letter(1, static_cast<char>('a' + k));
        EXPECT_EQ(std::strlen(out.str), kBytes);
        EXPECT_EQ(std::strspn(out.str, letter.c_str()), kBytes);
        Value_Release(out);
        GlobalVariables->Set(names[k], ARRAY_INDEX_NONE, zero);
    }
    FileArea_SetSaveArea(nullptr);
    EXPECT_EQ(std::system((std::string("rm -rf ") + folder).c_str()), 0);
}

// Arrays holding one sub-array at two places, 30 levels deep, would make a stream of tens of
// gigabytes: at the real bound they are refused before any of the stream is written, so no large
// block is ever made (the stream was written up to the bound, 256 MiB, before the refusal).
TEST_F(GameSaveTest, SharedArraysPastTheBoundAreRefusedBeforeTheyAreWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Start();
            char folder[] = "/tmp/vantor_gamesave_XXXXXX";
            if (!mkdtemp(folder)) std::_Exit(3);
            FileArea_SetSaveArea(folder);
            if (!GlobalVariables) Variable_InitGlobals();
            Value bomb = SharedTree(30);
            GlobalVariables->Set(Code_Variable_AddName("bomb"), ARRAY_INDEX_NONE, bomb);
            // Any block of 16 MiB or more ends the process as an exhausted heap does.
            MemoryManager_SetFailureThreshold(size_t(16) << 20);
            const bool saved = GameSave_WriteFile("s.sav");
            const bool written = SaveArea_FileExists("s.sav");
            std::_Exit(!saved && !written && rmdir(folder) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
