// Games in the script language whose instances collide, query, move, destroy, create, deactivate
// and change each other from their step and collision events, played by the runner and by the
// walks over whole lists (tests/Motion/CollisionModel.h), on byte code and on the tree: the same
// events in the same order, and every query answered alike.
#include "Motion/CollisionModel.h"
#include "Base/Convert.h"
#include "Code/Code_Function.h"
#include "Graphics/Graphics_Image.h"
#include "Motion/Motion_Main.h"
#include "Platform/MemoryManager.h"
#include "Runner/ScriptGameKit.h"
#include "ScriptPack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Turns a seed into the script text of a crowded room, plays that text twice and compares the two
// printed transcripts. Both plays share the frame, the scripts and the images; this flag picks the
// collision stage in Frame and the walk behind pdestroy and pchange. The m_ built-ins ask the
// model in either play, so a script can set its answer beside the runner's within one step. SetUp
// has to register the built-ins and write the images before Play builds a game, because the scene
// refers to both by name.
bool g_model = false; // the game's queries and collision stage are the walks over whole lists

// Gives 0 for an argument the script did not pass, so the handlers below can read any position
// without checking argc themselves.
double Arg(int argc, const Value* v, int k)
{
    return k < argc ? Value_AsReal(v[k]) : 0.0;
}
// Coordinates are narrowed to float here, before any arithmetic, so sums such as the circle's box
// are made in float as well.
float F(int argc, const Value* v, int k)
{
    return float(Arg(argc, v, k));
}
int32_t Round(int argc, const Value* v, int k)
{
    return Real_ToInt32Round(Arg(argc, v, k));
}
// Differs from Round for fractional targets: 2.7 is 2 here and 3 there. Each handler has to keep
// the form its built-in uses, or the two answers could name different targets.
int32_t Trunc(int argc, const Value* v, int k)
{
    return Real_TruncToInt32OrMin(Arg(argc, v, k));
}
bool Flag(int argc, const Value* v, int k)
{
    return Arg(argc, v, k) >= 0.5;
}
// A query that finds nothing has to come back as a number the script can compare with noone, hence
// the id for null.
double IdOf(const CInstance* i)
{
    return i ? i->id : TARGET_NOONE;
}

// The model's forms of the query built-ins, arguments read as the built-ins read them.
void M_PlaceMeeting(Value& r, CInstance* self, CInstance* other, int argc, Value* v)
{
    int32_t target = Round(argc, v, 2);
    // The two special targets are replaced by real ids before the model is asked, and by
    // TARGET_NOONE when there is no such instance. Only this handler does so; the others hand the
    // target on as they read it.
    if (target == -1) target = self ? self->id : TARGET_NOONE;
    if (target == -2) target = other ? other->id : TARGET_NOONE;
    Value_SetReal(r, CollisionModel::Place(self, F(argc, v, 0), F(argc, v, 1), target) ? 1 : 0);
}
// Returns the id of the instance found, where M_PlaceMeeting reduces the same model call to 1 or
// 0. The target is truncated here and rounded there.
void M_InstancePlace(Value& r, CInstance* self, CInstance*, int argc, Value* v)
{
    Value_SetReal(r, IdOf(CollisionModel::Place(self, F(argc, v, 0), F(argc, v, 1), Trunc(argc, v, 2))));
}
void M_InstancePosition(Value& r, CInstance*, CInstance*, int argc, Value* v)
{
    Value_SetReal(r, IdOf(CollisionModel::Position(F(argc, v, 0), F(argc, v, 1), Trunc(argc, v, 2))));
}
void M_CollisionPoint(Value& r, CInstance* self, CInstance*, int argc, Value* v)
{
    Value_SetReal(r, IdOf(CollisionModel::Point(self, F(argc, v, 0), F(argc, v, 1), Round(argc, v, 2),
                                                Flag(argc, v, 3), Flag(argc, v, 4))));
}
void M_CollisionRectangle(Value& r, CInstance* self, CInstance*, int argc, Value* v)
{
    Value_SetReal(
        r, IdOf(CollisionModel::Rectangle(self, F(argc, v, 0), F(argc, v, 1), F(argc, v, 2), F(argc, v, 3),
                                          Round(argc, v, 4), Flag(argc, v, 5), Flag(argc, v, 6))));
}
void M_CollisionCircle(Value& r, CInstance* self, CInstance*, int argc, Value* v)
{
    // The model takes an ellipse by its bounding box, so centre and radius become two corners: x
    // 10, y 20 and radius 15 give -5, 5 to 25, 35.
    const float x = F(argc, v, 0), y = F(argc, v, 1), rad = F(argc, v, 2);
    Value_SetReal(r, IdOf(CollisionModel::Ellipse(self, x - rad, y - rad, x + rad, y + rad, Round(argc, v, 3),
                                                  Flag(argc, v, 4), Flag(argc, v, 5))));
}
void M_CollisionLine(Value& r, CInstance* self, CInstance*, int argc, Value* v)
{
    Value_SetReal(r,
                  IdOf(CollisionModel::Line(self, F(argc, v, 0), F(argc, v, 1), F(argc, v, 2), F(argc, v, 3),
                                            Round(argc, v, 4), Flag(argc, v, 5), Flag(argc, v, 6))));
}
void M_PlaceFree(Value& r, CInstance* self, CInstance*, int argc, Value* v)
{
    // The final true is all that separates this from M_PlaceEmpty, which passes false.
    Value_SetReal(r, CollisionModel::Clear(self, F(argc, v, 0), F(argc, v, 1), true) ? 1 : 0);
}
void M_PlaceEmpty(Value& r, CInstance* self, CInstance*, int argc, Value* v)
{
    Value_SetReal(r, CollisionModel::Clear(self, F(argc, v, 0), F(argc, v, 1), false) ? 1 : 0);
}
// position_destroy and position_change by the runner, or by the model in the model's play.
void P_Destroy(Value&, CInstance*, CInstance*, int argc, Value* v)
{
    const float x = F(argc, v, 0), y = F(argc, v, 1);
    // Unlike the queries, a destroy changes the game, so it cannot be done both ways in one play
    // and compared on the spot. Each play does it one way, and a difference shows up in the
    // transcripts.
    if (!g_model) return Position_Destroy(x, y);
    // The first function chooses which instances are acted on, the second acts. Instances whose
    // destroy_done is already set are passed over, so Run_DestroyInstance is not called on them
    // again from here.
    CollisionModel::PositionWalk(
        x, y, [](CInstance* i) { return !i->destroy_done; }, [](CInstance* i) { Run_DestroyInstance(i); });
}
void P_Change(Value&, CInstance*, CInstance*, int argc, Value* v)
{
    const float x = F(argc, v, 0), y = F(argc, v, 1);
    const int32_t object = Round(argc, v, 2);
    const bool perform = Flag(argc, v, 3);
    if (!g_model) return Position_Change(x, y, object, perform);
    // No instance is filtered out here, in contrast to P_Destroy: the first function accepts each
    // one it is given.
    CollisionModel::PositionWalk(
        x, y, [](CInstance*) { return true; }, [&](CInstance* i) { Run_ChangeInstance(i, object, perform); });
}

const struct
{
    const char* name;
    BuiltinHandler handler;
    // The number of arguments given at registration; it has to match the calls in kGame. The
    // rectangle's 7 are four coordinates, the target and two flags.
    int32_t args;
} kModelBuiltins[] = {
    {"m_place_meeting", M_PlaceMeeting, 3},
    {"m_instance_place", M_InstancePlace, 3},
    {"m_instance_position", M_InstancePosition, 3},
    {"m_collision_point", M_CollisionPoint, 5},
    {"m_collision_rectangle", M_CollisionRectangle, 7},
    {"m_collision_circle", M_CollisionCircle, 6},
    {"m_collision_line", M_CollisionLine, 7},
    {"m_place_free", M_PlaceFree, 2},
    {"m_place_empty", M_PlaceEmpty, 2},
    {"pdestroy", P_Destroy, 2},
    {"pchange", P_Change, 4},
};

// A step of the frame as the runner takes it, every stage followed by the list update; the
// collision stage is the runner's or the model's. Nothing without a room (the game went on to none).
int Frame()
{
    if (Run_Room == nullptr) return 0;
    // Has to come before the first stage, so that the previous values are those the instance had
    // when the frame began, whatever the events then do to x and y.
    for (CInstance* i = Run_Room->instances.first; i; i = i->activeNext)
    {
        i->xprevious = i->x;
        i->yprevious = i->y;
        i->path_positionprevious = i->path_position;
    }
    HandleStep(0);
    Run_UpdateActiveLists();
    HandleInstanceMovement(false);
    Run_UpdateActiveLists();
    // The only stage that differs between the two plays. Anything else added to this function
    // should stay common to both, or the transcripts may part for reasons that have nothing to do
    // with collisions.
    if (g_model)
        CollisionModel::HandleCollision();
    else
        HandleCollision();
    Run_UpdateActiveLists();
    HandleStep(2);
    Run_UpdateActiveLists();
    // Called once, after the last stage has run, and followed by one more list update before the
    // next frame walks the room's list.
    Run_Room->DeleteMarked();
    Run_UpdateActiveLists();
    return 0;
}

// Writes a PNG of rows of '#' (opaque) and '.' (clear).
void WritePng(const std::filesystem::path& file, const std::vector<std::string>& rows)
{
    // The width is taken from the first row, so there must be at least one row and all must be
    // equally long; otherwise the pixel data would not match w times h.
    const int h = int(rows.size()), w = int(rows[0].size());
    std::vector<uint8_t> rgba;
    // Four bytes a pixel, white throughout, with only the alpha telling '#' from '.'. A picture of
    // 8 by 8 makes 256 bytes.
    for (const std::string& row : rows)
        for (char c : row)
            rgba.insert(rgba.end(), {255, 255, 255, uint8_t(c == '#' ? 255 : 0)});
    size_t size = 0;
    uint8_t* png = PNG_Encode(rgba.data(), w, h, &size);
    // A fatal assertion leaves only this helper, so SetUp goes on to its next picture; GoogleTest
    // then does not run the test's body.
    ASSERT_NE(png, nullptr);
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png, 1, size, f);
    std::fclose(f);
    // The encoder's block goes back to the memory manager, not to free().
    MemoryManager_Free(png);
}

// The queries a step asks, each beside the model's answer ("ask" reports a difference).
const char* const kGame = R"(
@sprite spr_box box.png origin=4,4 mask=full
@sprite spr_ring ring.png origin=5,5 mask=precise
@sprite spr_bar bar.png mask=precise
@script ask
if (argument1 != argument2) out("MISMATCH", argument0, id, argument1, argument2);
return argument1;
@script hit
var k;
global.n += 1;
out("hit", argument0, id, other.id, global.n, x, y);
k = (id * 7 + other.id * 13 + global.n * 5) mod 31;
if (k == 0) instance_destroy();
if (k == 1) x += 6;
if (k == 2) other.x -= 9;
if (k == 3) instance_create(x + 3, y, obj_b);
if (k == 4) instance_deactivate_object(other.id);
if (k == 5) instance_change(obj_c, false);
if (k == 6) solid = !solid;
if (k == 7) hspeed = -hspeed;
if (k == 8) { image_xscale = -image_xscale * 2; if (abs(image_xscale) > 40) image_xscale = 1; }
if (k == 9) other.y = 1000000;
if (k == 10) with (other) instance_destroy();
if (k == 11) depth = -depth - 1;
if (k == 12) instance_activate_all();
if (k == 13) pdestroy(other.x, other.y);
if (k == 14) image_angle += 35;
if (k == 15) pchange(x, y, obj_a, true);
if (k == 16) { image_xscale = 60; image_yscale = 0.5; }
@script queries
var t, p, r;
t = (id + global.f) mod 7;
if (t == 0) t = all;
else if (t == 1) t = obj_a;
else if (t == 2) t = obj_b;
else if (t == 3) t = obj_c;
else if (t == 4) t = obj_d;
else if (t == 5) t = other;
else t = (id + 3 * global.f) mod 9 + 100001;
p = (id + global.f) mod 2;
r = ask("ip", instance_place(x + hspeed, y + vspeed, t), m_instance_place(x + hspeed, y + vspeed, t));
if (r != noone) out("ip", id, r);
r = ask("pm", place_meeting(x + hspeed, y, t), m_place_meeting(x + hspeed, y, t));
if (r) hspeed = -hspeed;
r = ask("cr", collision_rectangle(x - 12, y - 7, x + 14, y + 9, t, p, 1 - p), m_collision_rectangle(x - 12, y - 7, x + 14, y + 9, t, p, 1 - p));
r = ask("cc", collision_circle(x, y, 15, t, p, p), m_collision_circle(x, y, 15, t, p, p));
r = ask("cl", collision_line(x, y, x + 50 * hspeed, y + 30, t, 1 - p, 1), m_collision_line(x, y, x + 50 * hspeed, y + 30, t, 1 - p, 1));
r = ask("cp", collision_point(x + 3, y + 2, t, p, 0), m_collision_point(x + 3, y + 2, t, p, 0));
r = ask("po", instance_position(x - 2, y + 1, t), m_instance_position(x - 2, y + 1, t));
r = ask("pf", place_free(x + hspeed, y + 1), m_place_free(x + hspeed, y + 1));
r = ask("pe", place_empty(x, y + vspeed), m_place_empty(x, y + vspeed));
r = ask("wide", collision_rectangle(-100000, -100000, 100000, 100000, t, p, 1), m_collision_rectangle(-100000, -100000, 100000, 100000, t, p, 1));
if ((id + global.f) mod 53 == 0) pdestroy(x + 20, y + 1);
if ((id + global.f) mod 71 == 0) pchange(x - 15, y, obj_d, true);
if (x < 0 || x > room_width) hspeed = -hspeed;
if (y < 0 || y > room_height) vspeed = -vspeed;
@object obj_a sprite=spr_box
@event step
queries();
@event collision obj_a
hit("aa");
@event collision obj_c
hit("ac");
@event destroy
out("destroyed", id);
if (id mod 4 == 0) instance_create(x, y - 5, obj_d);
@object obj_b sprite=spr_ring parent=obj_a solid
@event collision obj_b
hit("bb");
@object obj_c sprite=spr_bar
@event collision obj_b
hit("cb");
@event step
queries();
@object obj_d
@event collision obj_a
hit("da");
@object obj_ctl
@event step_end
out("frame", global.f, instance_number(obj_a), instance_number(obj_b), instance_number(obj_c), instance_number(obj_d));
global.f += 1;
)";

// Writes the whole game as text: the fixed sprites, scripts and objects of kGame, then a room
// whose creation code is drawn from the seed. The generator is local and seeded on each call, so
// the runner's play and the model's get the same text.
std::string Scene(uint32_t seed)
{
    std::mt19937 rng(seed);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char* const objects[] = {"obj_a", "obj_b", "obj_c", "obj_d"};
    std::string code = "@room rm_main size=160,120\nvar k;\nglobal.n = 0;\nglobal.f = 0;\n";
    code += "instance_create(0, 0, obj_ctl);\n";
    const int count = in(50, 110);
    for (int k = 0; k < count; ++k)
    {
        // About one instance in twenty may land far outside the room; the rest fall in it or
        // within 10 pixels of its sides.
        const int x = in(0, 19) == 0 ? in(-100000, 100000) : in(-10, 170);
        code += "k = instance_create(" + std::to_string(x) + ", " + std::to_string(in(-10, 130)) + ", " +
                objects[in(0, 3)] + ");\n";
        code +=
            "k.hspeed = " + std::to_string(in(-3, 3)) + ";\nk.vspeed = " + std::to_string(in(-2, 2)) + ";\n";
        // The range takes in 0 and negative numbers, so some instances have no width and some are
        // mirrored.
        if (in(0, 4) == 0) code += "k.image_xscale = " + std::to_string(in(-4, 4)) + ";\n";
        if (in(0, 5) == 0) code += "k.image_angle = " + std::to_string(in(0, 359)) + ";\n";
        if (in(0, 5) == 0) code += "k.depth = " + std::to_string(in(-2, 2)) + ";\n";
        if (in(0, 6) == 0) code += "k.solid = true;\n";
        // These start out deactivated and come back only if some hit draws the case that calls
        // instance_activate_all.
        if (in(0, 9) == 0) code += "instance_deactivate_object(k);\n";
    }
    return std::string(kGame) + code;
}

struct CollisionGames : testing::Test
{
    ScriptGameKit kit;
    // Holds the pictures that the sprites of kGame name; Play gives it to each pack as its folder.
    std::filesystem::path dir;

    void SetUp() override
    {
        for (const auto& b : kModelBuiltins)
            Code_Function_Add(b.name, b.handler, b.args);
        // The process id keeps test processes running at the same time out of each other's folder,
        // which TearDown removes whole.
        dir = std::filesystem::temp_directory_path() / ("vantor_collisions_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        WritePng(dir / "box.png", {"########", "########", "########", "########", "########", "########",
                                   "########", "########"});
        // Clear pixels lie between the outline and the filled middle, so with its precise mask
        // another shape can be inside the ring's box and touch none of its pixels. The bar below
        // is hollow for the same effect.
        WritePng(dir / "ring.png", {"...####...", "..#....#..", ".#......#.", "#...##...#", "#..####..#",
                                    "#..####..#", "#...##...#", ".#......#.", "..#....#..", "...####..."});
        WritePng(dir / "bar.png",
                 {"########################################", "#......................................#",
                  "#......................................#", "########################################"});
    }
    void TearDown() override
    {
        // The form of remove_all that takes an error code reports a failure there instead of
        // throwing, and a folder left behind does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        g_model = false;
    }

    // Plays the scene for `frames` frames on the runner's paths or the model's: the transcript.
    std::string Play(uint32_t seed, bool tree, bool model, int frames)
    {
        Variable_InitGlobals();
        ScriptPackGame game;
        std::string error;
        // A failure is returned in place of the transcript, with a prefix that tells which stage
        // refused the scene.
        if (!ScriptPack_Parse(Scene(seed), game, error)) return "parse: " + error;
        game.folder = dir.string();
        // The same flag goes to the pack and to kit.Play below, so what the pack carries agrees
        // with the interpreter that runs it.
        game.sourceText = tree;
        std::vector<uint8_t> bytes;
        if (!ScriptPack_Build(game, bytes, error)) return "build: " + error;
        // Set only while the game runs, since Frame, pdestroy and pchange read it at each call; it
        // is cleared again so that the next play starts from the runner's side.
        g_model = model;
        const std::string out = kit.Play(bytes, tree, frames, Frame);
        g_model = false;
        return out;
    }
};

TEST_F(CollisionGames, EventsAndAnswersAreThoseOfTheWalksOverWholeLists)
{
    // Two transcripts without a single collision would also be equal, so the hits of all plays are
    // added up and checked at the end.
    size_t hits = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed)
        for (bool tree : {false, true})
        {
            const std::string ours = Play(seed, tree, false, 40);
            const std::string model = Play(seed, tree, true, 40);
            // Only the runner's transcript is searched: once it is known to have no mismatch, one
            // in the model's would break the equality below. The message is put together only on
            // failure, when find() does have a position to cut at.
            ASSERT_EQ(ours.find("MISMATCH"), std::string::npos)
                << "seed " << seed << (tree ? " tree" : "") << "\n"
                << ours.substr(0, ours.find("MISMATCH") + 200);
            // Order matters strongly here, because the running count global.n helps choose what a
            // hit does. For ids 100001 and 100002 the first hit gives k = 11, which changes the
            // depth, but as second hit it would give 16, which stretches the instance. One event
            // out of turn therefore tends to alter much of what follows.
            ASSERT_EQ(ours, model) << "seed " << seed << (tree ? " tree" : "");
            for (size_t at = ours.find("hit,"); at != std::string::npos; at = ours.find("hit,", at + 1))
                ++hits;
        }
    // Enough collisions that their order means something.
    EXPECT_GT(hits, 200u);
}
} // namespace
