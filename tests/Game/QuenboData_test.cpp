// QUENBO's data file, as the build writes it from game/, loaded through the runner's loader: the
// header and options, the objects with their events' code indexes, the rooms, the level's
// instances and their creation codes, the sprites, backgrounds, font and sounds.
#include "Background/Background_Main.h"
#include "Font/Font_Main.h"
#include "Object/Object_Main.h"
#include "Room/Room_Main.h"
#include "Runner/GameFixture.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Query.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
// Code indexes run from 0, the script "sec", to 264, the creation code of "room1", so the table
// needs 265 entries.
constexpr int32_t kScriptCount = 265;
// The object indexes of the level's instances.
enum LevelObject
{
    // The values are positions in the object table, whose names the object test below checks:
    // objBoxRot is entry 2, objDeath entry 6. Moving an object in the data means changing them
    // here.
    Box = 0,
    BoxRot = 2,
    Player = 3,
    Death = 6,
    Check = 8,
    Finish = 9
};

// A file that can't be opened gives an empty vector rather than an error, so callers check the
// size before they use the bytes.
std::vector<uint8_t> ReadDataFile()
{
    std::ifstream in(QUENBO_DATA_FILE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Loads the data file anew for each test and resets the runner's state afterwards, so that no test
// builds on what another left behind.
class QuenboData : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // OpenAL Soft's null driver needs no sound card. It is chosen ahead of the load, and the
        // last argument, 0, keeps a driver already named in the environment.
        setenv("ALSOFT_DRIVERS", "null", 0);
        data = ReadDataFile();
        // A fatal failure in SetUp skips the test body but still runs TearDown, which then meets a
        // game that was never loaded.
        ASSERT_GT(data.size(), 8u) << QUENBO_DATA_FILE;
        // The compiled game's table shape with no functions: the loader binds every code index
        // to its entry, and nothing here runs.
        table.assign(kScriptCount, ScriptTableEntry{nullptr, nullptr, nullptr});
        CompiledGameDescriptor d{};
        d.globalSlotCount = 13;
        d.instanceSlotCount = 91;
        d.scriptCount = kScriptCount;
        // The pointer leads into a member, so the entries the codes are bound to outlive SetUp.
        // Resizing the table after the load would move them.
        d.scriptTable = table.data();
        ASSERT_TRUE(LoadContainer(data, &d));
    }
    void TearDown() override
    {
        SoundSystem_Quit();
        ResetGameState();
    }
    // The -1 for a missing code is the number the instance records use for "no creation code", so
    // the two compare directly, and a missing event or room code shows up as a mismatch instead of
    // a null access.
    static int32_t CodeIndex(const CCode* code) { return code ? code->m_index : -1; }

    std::vector<uint8_t> data;
    std::vector<ScriptTableEntry> table;
};

TEST_F(QuenboData, HeaderOptionsAndScript)
{
    EXPECT_EQ(std::memcmp(data.data(), "FORM", 4), 0);
    EXPECT_STREQ(Game_GetProjectName(), "QUENBO");
    EXPECT_EQ(Game_GetWindowWidth(), 640);
    EXPECT_EQ(Game_GetWindowHeight(), 360);
    ASSERT_EQ(GameLoad.roomOrderCount, 4);
    const char* order[] = {"room2", "game", "rend", "room1"};
    // The entries are 32-bit room indexes, four bytes apart: the third is read at roomOrder + 8
    // and has to lead to "rend".
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(Room_GetName(int32_t(Form_U32(GameLoad.roomOrder + 4 * i))), order[i]) << i;

    // Flags word bits 2, 4, 9, 11-14, 18, 19, 22, 23.
    EXPECT_TRUE(Options.newAudioEngine);
    EXPECT_TRUE(Options.showCursor);
    EXPECT_TRUE(Options.altEnterFullScreen);
    EXPECT_TRUE(Options.unsetVariableErrors);
    // Element 0 is bit 10, which the list above leaves out; elements 1 to 4 are bits 11 to 14.
    EXPECT_FALSE(Options.flags10to14[0]);
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(Options.flags10to14[i]) << "flag " << 10 + i;
    EXPECT_TRUE(Options.flag18);
    EXPECT_TRUE(Options.flag23);
    EXPECT_FALSE(Options.fullScreen);
    EXPECT_FALSE(Options.pauseWhileInactive);
    EXPECT_FALSE(Options.abortOnAllErrors);
    EXPECT_EQ(UserConstantCount, 0);

    ASSERT_EQ(Script_Count(), 1);
    EXPECT_STREQ(Script_GetName(0), "sec");
    // The script takes code 0, which is why the events' codes start at 1.
    EXPECT_EQ(Script_Get(0)->GetCodeIndex(), 0);
}

TEST_F(QuenboData, ObjectsWithParentsSpritesAndEventCodes)
{
    struct Event
    {
        int32_t type, number, code;
    };
    struct Expect
    {
        const char* name;
        int32_t parent, sprite;
        bool visible;
        int32_t depth;
        std::vector<Event> events;
    };
    enum
    {
        C = EVENT_CREATE,
        A = EVENT_ALARM,
        S = EVENT_STEP,
        O = EVENT_OTHER,
        D = EVENT_DRAW
    };
    // Rows stand in object index order. The codes run from 1 to 35 without a gap, by object and
    // then in the order listed: objBox ends at 6, objControl starts at 7. Within an object this
    // isn't a sort by number, as objBox has alarm 1 before alarm 0. An event added in the middle
    // shifts every later code, those of the rooms and instances included.
    const Expect objects[] = {
        {"objBox", -1, 0, true, 0, {{C, 0, 1}, {A, 1, 2}, {A, 0, 3}, {S, 0, 4}, {D, 73, 5}, {D, 0, 6}}},
        {"objControl",
         -1,
         -1,
         true,
         0,
         {{C, 0, 7}, {A, 0, 8}, {S, 2, 9}, {S, 1, 10}, {S, 0, 11}, {O, 3, 12}, {D, 72, 13}, {D, 64, 14}}},
        {"objBoxRot", 0, 0, true, 0, {{A, 1, 15}, {S, 0, 16}}},
        {"objPlayer", 0, 2, true, 0, {{C, 0, 17}, {A, 2, 18}, {S, 0, 19}, {D, 0, 20}}},
        {"objHurt", 0, 0, false, 0, {{C, 0, 21}, {S, 0, 22}}},
        {"objSolidBox", 0, 0, true, 0, {}},
        {"objDeath", -1, 3, false, 0, {}},
        {"objBackDraw", -1, -1, true, 100000001, {{D, 0, 23}}},
        {"objCheck", 0, 0, true, 0, {{C, 0, 24}, {S, 0, 25}}},
        {"objFinish", 0, 0, true, 0, {{C, 0, 26}, {S, 0, 27}}},
        {"objTitle", -1, -1, true, 0, {{C, 0, 28}, {S, 0, 29}, {D, 64, 30}, {D, 0, 31}}},
        {"objEnd", -1, -1, true, 0, {{C, 0, 32}, {S, 0, 33}, {D, 64, 34}, {D, 0, 35}}},
    };
    ASSERT_EQ(Object_Count(), 12);
    for (int32_t i = 0; i < 12; ++i)
    {
        const Expect& e = objects[i];
        CObject* o = Object_GetByIndex(i);
        ASSERT_NE(o, nullptr) << i;
        EXPECT_STREQ(Object_GetName(i), e.name);
        // Any negative parent counts as none, so the check doesn't depend on which negative number
        // is stored.
        EXPECT_EQ(o->parentIndex < 0 ? -1 : o->parentIndex, e.parent) << e.name;
        EXPECT_EQ(o->spriteIndex, e.sprite) << e.name;
        EXPECT_EQ((o->flags & OBJECT_FLAG_VISIBLE) != 0, e.visible) << e.name;
        EXPECT_EQ(o->depth, e.depth) << e.name;
        for (const Event& ev : e.events)
        {
            CEvent* event = o->GetEvent(ev.type, ev.number);
            ASSERT_NE(event, nullptr) << e.name << " event " << ev.type << "_" << ev.number;
            EXPECT_EQ(CodeIndex(event->code), ev.code) << e.name << " event " << ev.type << "_" << ev.number;
        }
        // No event of its own beyond the listed ones (inherited ones are found through the parent).
        int32_t own = 0;
        // Probes 12 types with every event number used in the table above. objBoxRot has to give 2
        // although its parent objBox has six events, which shows that GetEvent doesn't look at the
        // parent. An event with a new number needs that number added here, or the count falls
        // short of the list.
        for (int32_t type = 0; type < 12; ++type)
            for (int32_t number : {0, 1, 2, 3, 64, 72, 73})
                own += o->GetEvent(type, number) != nullptr;
        EXPECT_EQ(own, int32_t(e.events.size())) << e.name;
    }
}

TEST_F(QuenboData, RoomsShowOneViewAtSixtySteps)
{
    struct Expect
    {
        const char* name;
        int32_t width, height, code;
    };
    // The codes continue after the last event's 35. "game" has 37, its instances take 38 to 262,
    // and only then do the last two rooms get 263 and 264.
    const Expect rooms[] = {
        {"room2", 640, 360, 36}, {"game", 1024, 1500, 37}, {"rend", 640, 360, 263}, {"room1", 640, 360, 264}};
    ASSERT_EQ(Room_Count(), 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        const CRoom* r = Room_Get(i);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(Room_GetName(i), rooms[i].name);
        EXPECT_EQ(r->width, rooms[i].width) << rooms[i].name;
        EXPECT_EQ(r->height, rooms[i].height) << rooms[i].name;
        EXPECT_EQ(r->speed, 60) << rooms[i].name;
        EXPECT_EQ(CodeIndex(r->creation_code), rooms[i].code) << rooms[i].name;
        EXPECT_TRUE(r->views_enabled);
        // View and port are both 640 x 360, so the room is drawn at its own scale. In "game", 1024
        // x 1500, the view shows only a part, and with object -1 it has no object to follow.
        const RoomView& v = r->views[0];
        EXPECT_TRUE(v.visible);
        EXPECT_EQ(v.xview, 0.0f);
        EXPECT_EQ(v.yview, 0.0f);
        EXPECT_EQ(v.wview, 640.0f);
        EXPECT_EQ(v.hview, 360.0f);
        EXPECT_EQ(v.xport, 0);
        EXPECT_EQ(v.yport, 0);
        EXPECT_EQ(v.wport, 640);
        EXPECT_EQ(v.hport, 360);
        EXPECT_EQ(v.object, -1);
        for (int k = 1; k < 8; ++k)
            EXPECT_FALSE(r->views[k].visible) << rooms[i].name << " view " << k;
        // Only "game", index 1, has instances in its data; the other three rooms start empty.
        EXPECT_EQ(r->instance_record_count, i == 1 ? 491 : 0) << rooms[i].name;
    }
}

TEST_F(QuenboData, LevelInstancesCarryTheirCreationCodes)
{
    const CRoom* level = Room_Get(1);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->instance_record_count, 491);
    const RoomInstanceRecord* recs = level->instance_records;

    // The ball comes first, at the start, with code 38.
    EXPECT_EQ(recs[0].object, Player);
    EXPECT_EQ(recs[0].x, 176);
    EXPECT_EQ(recs[0].y, 128);
    EXPECT_EQ(recs[0].code, 38);

    // The k-th instance with a code carries code 38 + k, bound to script table entry 38 + k.
    std::map<int32_t, int32_t> count;
    // The pointers lead into the loaded room's own records, so the map is good only while the
    // level stays loaded.
    std::map<int32_t, const RoomInstanceRecord*> byCode;
    // Codes 0 to 37 belong to the script, the events and the first two rooms, so the instances
    // start at 38.
    int32_t next = 38, boxesAtHalf = 0, rotWithoutCode = 0;
    for (int32_t i = 0; i < 491; ++i)
    {
        const RoomInstanceRecord& r = recs[i];
        ++count[r.object];
        // instance_codes runs parallel to the records: element i is the bound code of record i, or
        // null where the record says -1.
        EXPECT_EQ(CodeIndex(level->instance_codes[i]), r.code) << "instance " << i;
        if (r.code != -1)
        {
            EXPECT_EQ(r.code, next) << "instance " << i;
            byCode[r.code] = &r;
            // Continuing from the code found, not from the one expected, keeps a single gap from
            // failing every instance after it.
            next = r.code + 1;
        }
        if (r.object == Box && r.xscale == 0.5f && r.yscale == 0.5f) ++boxesAtHalf;
        if (r.object == BoxRot)
        {
            // Only equality is asked for here, whatever the size. Creation codes are optional for
            // rotating boxes, so those without one are counted instead of refused.
            EXPECT_EQ(r.xscale, r.yscale) << "rotating boxes are square, instance " << i;
            rotWithoutCode += r.code == -1;
        }
        if (r.object == Death || r.object == Box)
        {
            // One comparison checks both directions: a hazard must have no code, and a plain box
            // must have one.
            EXPECT_EQ(r.code == -1, r.object == Death) << "instance " << i;
        }
        EXPECT_EQ(r.colour >> 24, 0xFFu) << "opaque blend, instance " << i;
    }
    // Of the 491 instances, 263 hazards and 3 rotating boxes have no code. That leaves 225 codes,
    // 38 to 262, so the next would be 263.
    EXPECT_EQ(next, 263);
    EXPECT_EQ(count[Player], 1);
    EXPECT_EQ(count[Box], 176);
    EXPECT_EQ(count[BoxRot], 45);
    EXPECT_EQ(count[Death], 263);
    EXPECT_EQ(count[Check], 5);
    EXPECT_EQ(count[Finish], 1);
    EXPECT_EQ(boxesAtHalf, 171);
    EXPECT_EQ(rotWithoutCode, 3);

    // Each group of codes belongs to the object whose instances it sets up.
    struct Range
    {
        int32_t first, last, object;
    };
    // The ranges join without a gap from 39 to 262; 38 is the ball, checked above. Codes follow
    // the instance order, so a coded instance inserted in the level shifts all the later ranges,
    // and the code lists further down with them.
    const Range ranges[] = {{39, 120, Box},  {121, 121, Check}, {122, 130, Box}, {131, 131, BoxRot},
                            {132, 139, Box}, {140, 141, Check}, {142, 146, Box}, {147, 187, BoxRot},
                            {188, 193, Box}, {194, 195, Check}, {196, 261, Box}, {262, 262, Finish}};
    for (const Range& range : ranges)
        for (int32_t code = range.first; code <= range.last; ++code)
            EXPECT_EQ(byCode[code]->object, range.object) << "code " << code;

    // The checkpoints and the goal where their codes expect them.
    struct Place
    {
        int32_t code, x, y;
        float xscale, yscale;
    };
    // Scales apply to a 32 x 32 sprite: the checkpoint of code 121 is 16 wide and 96 high. Halves
    // are exact in binary, so comparing the floats for equality works.
    const Place places[] = {{121, 656, 384, 0.5f, 3.0f}, {140, 160, 480, 1.0f, 0.5f},
                            {141, 160, 864, 1.0f, 0.5f}, {194, 512, 672, 0.5f, 1.0f},
                            {195, 880, 688, 0.5f, 1.5f}, {262, 512, 1232, 1.0f, 1.0f}};
    for (const Place& p : places)
    {
        const RoomInstanceRecord* r = byCode[p.code];
        EXPECT_EQ(r->x, p.x) << "code " << p.code;
        EXPECT_EQ(r->y, p.y) << "code " << p.code;
        EXPECT_EQ(r->xscale, p.xscale) << "code " << p.code;
        EXPECT_EQ(r->yscale, p.yscale) << "code " << p.code;
    }
}

// The course is playable as laid out: the ball's wall test takes the first box on its path, so a
// passable box near a wall would let the ball through it; and the start, every respawn point and
// the goal lie on the floor, outside every hazard.
TEST_F(QuenboData, LevelKeepsWallsClearAndRespawnPointsOnTheFloor)
{
    const CRoom* level = Room_Get(1);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->instance_record_count, 491);
    auto solidCode = [](int32_t code)
    {
        // Goes by creation code, since solid and passable boxes are the same object. The ranges
        // add up to 1 + 77 + 9 + 8 + 5 + 2 + 23 + 3 + 1 = 129, the count expected below.
        const int32_t ranges[][2] = {{42, 42},   {44, 120},  {122, 130}, {132, 139}, {142, 146},
                                     {192, 193}, {196, 218}, {223, 225}, {247, 247}};
        for (const auto& r : ranges)
            if (code >= r[0] && code <= r[1]) return true;
        return false;
    };
    struct Box2
    {
        double x0, y0, x1, y1;
        int32_t code;
    };
    // Whatever is neither hazard, solid box nor ball lands in passable: the remaining 47 boxes, 45
    // rotating boxes, 5 checkpoints and the goal.
    std::vector<Box2> solid, passable, hazards;
    for (int32_t i = 0; i < level->instance_record_count; ++i)
    {
        const RoomInstanceRecord& r = level->instance_records[i];
        // The position is the top left corner because these objects' sprites have their origin at
        // (0, 0). The ball's origin is its centre, but the ball goes into none of the lists.
        const Box2 b{double(r.x), double(r.y), r.x + 32.0 * r.xscale, r.y + 32.0 * r.yscale, r.code};
        if (r.object == Death)
            hazards.push_back(b);
        else if (r.object == Box && solidCode(r.code))
            solid.push_back(b);
        else if (r.object != Player)
            passable.push_back(b);
    }
    EXPECT_EQ(solid.size(), 129u);
    for (const Box2& s : solid)
        for (const Box2& p : passable)
        {
            // The largest of the four signed distances between facing edges is the gap. It is 0
            // when the boxes touch and negative when they overlap. A solid box over x 0 to 16 and
            // a passable one over 40 to 56 in the same row give 40 - 16 = 24, which just passes.
            const double gap = std::max({p.x0 - s.x1, s.x0 - p.x1, p.y0 - s.y1, s.y0 - p.y1});
            EXPECT_GE(gap, 24.0) << "solid box of code " << s.code << " near passable code " << p.code;
        }

    // Apart from the start, these are the centres of the places in the test above. Code 121 at
    // (656, 384), 16 x 96, gives (656 + 8, 384 + 48) = (664, 432). Moving a checkpoint means
    // changing both tables.
    const double checkCentres[][2] = {{176, 128}, // the start
                                      {664, 432}, {176, 488}, {176, 872},
                                      {520, 688}, {888, 712}, {528, 1248}}; // the goal
    // The left and top edges belong to a hazard, the right and bottom ones don't, so a point on
    // the border of two adjoining hazards lies in just one.
    for (const auto& c : checkCentres)
        for (const Box2& h : hazards)
            EXPECT_FALSE(c[0] >= h.x0 && c[0] < h.x1 && c[1] >= h.y0 && c[1] < h.y1)
                << "(" << c[0] << ", " << c[1] << ") lies in a hazard";
}

TEST_F(QuenboData, SpritesBackgroundsAndFont)
{
    struct Expect
    {
        const char* name;
        int32_t width, height, xorigin, yorigin;
    };
    // The ball's sprite1 has its origin in the middle, so the ball's x and y are its centre; the
    // box and hazard sprites are placed by their top left corner.
    const Expect sprites[] = {{"sprBox", 32, 32, 0, 0},
                              {"sprBoxSolid", 32, 32, 0, 0},
                              {"sprite1", 32, 32, 16, 16},
                              {"sprDeath", 32, 32, 0, 0},
                              {"sprCursor", 16, 16, 8, 8}};
    ASSERT_EQ(Sprite_Count(), 5);
    for (int32_t i = 0; i < 5; ++i)
    {
        const Expect& e = sprites[i];
        SpriteCollisionInfo info{};
        ASSERT_TRUE(Sprite_GetCollisionInfo(i, &info)) << e.name;
        EXPECT_STREQ(Sprite_GetName(i), e.name);
        EXPECT_EQ(info.frames, 1) << e.name;
        EXPECT_EQ(info.width, e.width) << e.name;
        EXPECT_EQ(info.height, e.height) << e.name;
        EXPECT_EQ(info.originX, e.xorigin) << e.name;
        EXPECT_EQ(info.originY, e.yorigin) << e.name;
        // The full rectangle: the ball's covers its origin, so its collision walk meets the box.
        EXPECT_EQ(info.left, 0) << e.name;
        // The edges are inclusive, so a sprite 32 wide ends at 31.
        EXPECT_EQ(info.top, 0) << e.name;
        EXPECT_EQ(info.right, e.width - 1) << e.name;
        EXPECT_EQ(info.bottom, e.height - 1) << e.name;
    }

    const char* backgrounds[] = {"bcgWall", "bcgTiles", "background2"};
    ASSERT_EQ(Background_Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_STREQ(Background_GetName(i), backgrounds[i]);
    EXPECT_EQ(Background_Data(2)->width, 16);
    EXPECT_EQ(Background_Data(2)->height, 16);

    // The font covers printable ASCII: every text of the game draws with it.
    ASSERT_EQ(Font_Count(), 1);
    EXPECT_STREQ(Font_GetName(0), "fnt");
    CFontVN* font = Font_Data(0);
    ASSERT_NE(font, nullptr);
    EXPECT_LE(font->GetFirst(), 32);
    EXPECT_GE(font->GetLast(), 126);
    // Going through uint8_t keeps a negative char from becoming a huge character code.
    for (char c : std::string("QUENBO You won! Strokes left: 0123456789 +/- | Alt + Enter"))
        EXPECT_NE(font->FindGlyph(uint32_t(uint8_t(c))), nullptr) << "'" << c << "'";
}

TEST_F(QuenboData, SoundsOggMusicAndWavEffects)
{
    const char* names[] = {"sndMus",   "sndStroke", "sndFall",  "sndNoStrokesLeft", "sndCheck",
                           "sndReady", "sndBounce", "sndSpawn", "sndBouncer"};
    ASSERT_EQ(Audio_SoundTable().Length(), 9);
    for (int32_t i = 0; i < 9; ++i)
    {
        CSoundAsset* s = Audio_GetSound(i);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_STREQ(Audio_GetName(i), names[i]);
        EXPECT_EQ(s->gain, 1.0f) << names[i];
        // Each sound's audioId repeats its index, so the order of the names is part of what the
        // data promises.
        EXPECT_EQ(s->audioId, i) << names[i];
        EXPECT_EQ(s->audioGroup, 0) << names[i];
        EXPECT_EQ(s->streamed, 0) << names[i];
        // Kind 102 (compressed, in memory) for the music, 101 (plain WAV) for the effects.
        EXPECT_EQ(s->compressed, i == 0 ? 1 : 0) << names[i];
        ASSERT_NE(s->audoEntry, nullptr) << names[i];
        // The sound file's bytes begin four bytes into the entry. An Ogg page opens with "OggS"
        // and a WAV file with "RIFF", so this checks the content itself, not just the flags.
        EXPECT_EQ(std::memcmp(s->audoEntry + 4, i == 0 ? "OggS" : "RIFF", 4), 0) << names[i];
    }
    EXPECT_EQ(Audio_GroupList().Length(), 0) << "no audio groups besides the default";
}
} // namespace

// quenbo carries the data file byte for byte (the descriptor's data field points at these bytes).
TEST(QuenboExecutable, EmbedsTheDataFile)
{
    const std::vector<uint8_t> data = ReadDataFile();
    std::ifstream in(VANTOR_BINARY_DIR "/quenbo", std::ios::binary);
    const std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)), {});
    // An empty sequence is found at the start of any program, so without this check a missing data
    // file would pass.
    ASSERT_GT(data.size(), 8u);
    EXPECT_NE(std::search(program.begin(), program.end(), data.begin(), data.end()), program.end());
}

// The packer refuses a broken description with a message naming the file and line, and writes
// no data file: a level whose codes would bind to the wrong functions never reaches the game.
TEST(QuenboPack, RefusesBrokenDescriptions)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char* file;
        const char* find;
        const char* replace;
        const char* message;
    };
    // Each case breaks one spot of a good description. The search texts include the column
    // spacing, so realigning the columns in those files means updating them here.
    const Case cases[] = {
        {"level.txt", "objBox      44   96   80", "objBox      45   96   80",
         "code 45 where the instance order gives 44"},
        {"level.txt", "void objDeath 263", "void objDeath 1", "the void needs"},
        {"objects.txt", "objPlayer    objBox  sprite1", "objPlayer    objBox  sprBall",
         "unknown name \"sprBall\""},
        {"sounds.txt", "sndStroke         101", "sndStroke         102", "an effect is WAV"},
    };
    // A folder of its own: other checkouts on the machine run this test at the same time.
    std::string rootName = (fs::temp_directory_path() / "quenbo_pack_test_XXXXXX").string();
    // mkdtemp fills in the X characters in place, so the path is taken from rootName only after
    // the call.
    ASSERT_NE(mkdtemp(rootName.data()), nullptr);
    const fs::path root = rootName;
    for (const Case& c : cases)
    {
        // Every case starts from a fresh copy, so that the edits don't add up and no output of an
        // earlier case is left to be found.
        fs::remove_all(root);
        fs::create_directories(root);
        fs::copy(QUENBO_GAME_DIR, root / "game", fs::copy_options::recursive);
        std::ifstream in(root / "game" / c.file);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        in.close();
        const size_t at = text.find(c.find);
        ASSERT_NE(at, std::string::npos) << c.find;
        text.replace(at, std::strlen(c.find), c.replace);
        // The temporary stream is flushed and closed at the end of this statement, before the
        // packer reads the file.
        std::ofstream(root / "game" / c.file) << text;

        const fs::path out = root / "out.win", log = root / "log.txt";
        // Standard output is redirected first and errors then follow it; the other way round the
        // errors would miss the log.
        const std::string command = std::string(VANTOR_BINARY_DIR "/quenbo_pack ") +
                                    (root / "game").string() + " " + QUENBO_MUSIC_FILE + " " + out.string() +
                                    " >" + log.string() + " 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream logIn(log);
        const std::string output((std::istreambuf_iterator<char>(logIn)), {});
        // std::system returns a wait status. A packer killed by a signal doesn't count as
        // refusing, nor does the shell's 127 for a program it can't find.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.message;
        EXPECT_NE(output.find(std::string(c.file) + ":"), std::string::npos) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(out)) << c.message;
    }
    fs::remove_all(root);
}
