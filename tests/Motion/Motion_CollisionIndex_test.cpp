// The queries through the collision index against the walks over whole lists (CollisionModel.h):
// random scenes of boxes, precise masks, rotations, scales, instances without sprites, huge ones
// and ones far outside the room, changed between queries in every way the lists know (moves,
// destruction, deactivation, changes of object and depth, new parents, list updates).
#include "CollisionModel.h"
#include "MotionFixture.h"

#include "Motion/Motion_CollisionIndex.h"
#include "Motion/Motion_Main.h"

#include <limits>
#include <random>
#include <sstream>
#include <utility>

namespace
{
class CollisionIndexTest : public MotionTest
{
  protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ring = Art({"..###..", ".#...#.", "#.....#", "#..#..#", "#.....#", ".#...#.", "..###.."}, true);
        bar = Art({"################"}, true);
        Sprite_Data(ring)->SetOrigin(3, 3);
    }

    int32_t ring = -1, bar = -1;
};

// The fixture's objects: a solid wall, a ball, a solid brick (child of the wall), a ghost (no
// sprite).
constexpr int32_t kSceneWall = 0, kSceneBall = 1, kSceneGhost = 3;

int32_t IdOf(const CInstance* i)
{
    return i ? i->id : TARGET_NOONE;
}

// One random scene and the queries asked of it, each answered by the runner and by the model.
struct Scene
{
    std::mt19937 rng;
    std::vector<CInstance*> made;
    std::vector<int32_t> sprites;
    std::string log; // what was done, to tell a failure's place
    int queries = 0, answered = 0;

    // Tangled: parents also change while changes of object wait, the ghost is its own parent (a
    // chain that loops, as a data file's parents can make it), and depths may be NaN.
    bool tangled = false;

    Scene(uint32_t seed, bool tangle) : rng(seed), tangled(tangle) {}

    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    float Real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    bool Chance(int percent) { return Int(0, 99) < percent; }

    // Mostly near the room, some far outside it; with `unbounded`, a few beyond the 32-bit pixel
    // range or not numbers at all (for tests that stop at the box: the masks' own arithmetic
    // is 32-bit).
    float Coordinate(float span, bool unbounded = false)
    {
        const int k = Int(0, 99);
        if (k < 80) return Real(-40.0f, span + 40.0f);
        if (k < 94 || !unbounded) return Real(-5e6f, 5e6f);
        if (k < 97) return Chance(50) ? 3e9f : -3e9f;
        if (k < 98) return std::numeric_limits<float>::infinity();
        return std::numeric_limits<float>::quiet_NaN();
    }
    float Place(float span) { return Chance(95) ? Real(-30.0f, span + 30.0f) : Coordinate(span); }

    CInstance* Any()
    {
        std::vector<CInstance*> live;
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            live.push_back(i);
        for (CInstance* i = Run_Room->deactivated.first; i; i = i->activeNext)
            live.push_back(i);
        return live.empty() ? nullptr : live[size_t(Int(0, int(live.size()) - 1))];
    }

    void Dress(CInstance* i)
    {
        const int k = Int(0, 9);
        if (k < 7) i->SetSpriteIndex(sprites[size_t(Int(0, int(sprites.size()) - 1))]);
        if (k == 7) i->SetMaskIndex(sprites[size_t(Int(0, int(sprites.size()) - 1))]);
        if (Chance(30)) i->SetImageXScale(Chance(80) ? Real(-3.0f, 3.0f) : Real(-60.0f, 60.0f));
        if (Chance(30)) i->SetImageYScale(Chance(90) ? Real(-3.0f, 3.0f) : 0.0f);
        if (Chance(25)) i->SetImageAngle(Chance(50) ? 90.0f * float(Int(0, 3)) : Real(0.0f, 360.0f));
        if (Chance(20)) i->solid = !i->solid;
    }

    CInstance* Make()
    {
        CInstance* i = Run_Room->CreateInstance(Place(200.0f), Place(100.0f), Int(0, 3));
        Dress(i);
        if (Chance(30)) i->SetDepth(float(Int(-3, 3)));
        made.push_back(i);
        return i;
    }

    int32_t Target()
    {
        const int k = Int(0, 9);
        if (k < 3) return TARGET_ALL;
        if (k < 8) return Int(0, 3);
        if (k == 8)
        {
            CInstance* i = Any();
            return i ? i->id : TARGET_NOONE;
        }
        return Chance(50) ? TARGET_NOONE : 77;
    }

    // One query, by the runner then by the model; false (with the query logged) when they differ.
    bool Ask(std::string& why)
    {
        using Shape = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool);
        static const std::pair<Shape, Shape> kShapes[] = {{Collision_Rectangle, CollisionModel::Rectangle},
                                                          {Collision_Ellipse, CollisionModel::Ellipse},
                                                          {Collision_Line, CollisionModel::Line}};
        CInstance* caller = Chance(90) ? Any() : nullptr;
        const bool precise = Chance(60), notMe = Chance(50);
        const float x1 = Coordinate(200.0f, !precise), y1 = Coordinate(100.0f, !precise);
        // The other corner: near the first, or anywhere (a shape over much of the room).
        const bool wide = Chance(20);
        const float x2 = wide ? Coordinate(200.0f, !precise) : x1 + Real(-25.0f, 25.0f);
        const float y2 = wide ? Coordinate(100.0f, !precise) : y1 + Real(-25.0f, 25.0f);
        const int32_t target = Target();
        const int kind = Int(0, 7);
        // For the probes, the caller placed near where it stands, as a game asks; for the point
        // test (always precise), a point within the pixel range.
        const float px = caller && Chance(80) ? caller->x + Real(-12.0f, 12.0f) : Coordinate(200.0f);
        const float py = caller && Chance(80) ? caller->y + Real(-12.0f, 12.0f) : Coordinate(100.0f);
        int32_t ours = 0, model = 0;
        if (kind == 0)
        {
            ours = IdOf(Collision_Point(caller, x1, y1, target, precise, notMe));
            model = IdOf(CollisionModel::Point(caller, x1, y1, target, precise, notMe));
        }
        else if (kind <= 3)
        {
            const auto& [runner, walk] = kShapes[kind - 1];
            ours = IdOf(runner(caller, x1, y1, x2, y2, target, precise, notMe));
            model = IdOf(walk(caller, x1, y1, x2, y2, target, precise, notMe));
        }
        else if (kind == 4)
        {
            ours = IdOf(Instance_Position(px, py, target));
            model = IdOf(CollisionModel::Position(px, py, target));
        }
        else if (kind == 5)
        {
            ours = IdOf(Instance_Place(caller, px, py, target));
            model = IdOf(CollisionModel::Place(caller, px, py, target));
        }
        else
        {
            const bool solidOnly = kind == 6;
            ours = (solidOnly ? Place_Free(caller, px, py) : Place_Empty(caller, px, py)) ? 1 : 0;
            model = CollisionModel::Clear(caller, px, py, solidOnly) ? 1 : 0;
        }
        ++queries;
        answered += model != TARGET_NOONE && model != 0;
        if (ours == model) return true;
        std::ostringstream s;
        s << "query " << kind << " caller " << IdOf(caller) << " at " << x1 << "," << y1 << " - " << x2 << ","
          << y2 << " (probe or point " << px << "," << py << ") target " << target << " precise " << precise
          << " notme " << notMe << ": ours " << ours << ", walk " << model;
        why = s.str();
        return false;
    }

    // One change of the scene.
    void Change()
    {
        CInstance* i = Any();
        const int k = Int(0, 19);
        if (i == nullptr || k == 0)
        {
            Make();
            log += "make;";
            return;
        }
        switch (k)
        {
        case 1:
        case 2:
        case 3:
        case 4:
            i->SetPosition(Chance(90) ? i->x + Real(-15.0f, 15.0f) : Place(200.0f),
                           Chance(90) ? i->y + Real(-15.0f, 15.0f) : Place(100.0f));
            log += "move;";
            break;
        case 5:
            Dress(i);
            log += "dress;";
            break;
        case 6:
            Run_DestroyInstance(i);
            log += "destroy;";
            break;
        case 7:
            Instance_Deactivate(i);
            log += "deactivate;";
            break;
        case 8:
            Instance_Activate(i);
            log += "activate;";
            break;
        case 9:
            i->ChangeObject(Int(0, 3));
            log += "change;";
            break;
        case 10:
            i->SetDepth(tangled && Chance(20) ? std::numeric_limits<float>::quiet_NaN() : float(Int(-3, 3)));
            log += "depth;";
            break;
        case 11:
        case 12:
            Run_UpdateActiveLists();
            Run_Room->DeleteMarked();
            log += "update;";
            break;
        case 13:
        {
            // A new parent for the ball (none, or the wall) or the ghost (none, or the ball); unless
            // tangled, with the lists updated first, so that no change of object waits. The ghost
            // keeps its loop while tangled.
            if (!tangled) Run_UpdateActiveLists();
            CObject* o = Object_GetByIndex(Chance(50) && !tangled ? kSceneGhost : kSceneBall);
            o->SetParent(Chance(50) ? -1 : (o->index == kSceneGhost ? kSceneBall : kSceneWall));
            log += "parent;";
            break;
        }
        case 14:
            // Written past the setter: the box stays as it was until something marks it.
            i->x += Real(-20.0f, 20.0f);
            log += "raw;";
            break;
        case 15:
            i->solid = !i->solid;
            log += "solid;";
            break;
        default:
            Make();
            log += "make;";
            break;
        }
    }
};

// Random scenes, each queried a few hundred times between changes: the runner answers every
// query as the walk over the whole list does. Answers the share of queries that found something.
void PlayScenes(uint32_t seeds, bool tangled, const std::vector<int32_t>& sprites)
{
    int queries = 0, answered = 0;
    for (uint32_t seed = 1; seed <= seeds; ++seed)
    {
        Scene scene(seed, tangled);
        scene.sprites = sprites;
        CObject* ghost = Object_GetByIndex(kSceneGhost);
        if (tangled) ghost->parent = ghost;
        // Some scenes of few large boxes, some of many small ones: the cells follow either.
        const int count = scene.Int(0, 1) ? scene.Int(5, 30) : scene.Int(60, 220);
        for (int k = 0; k < count; ++k)
            scene.Make();
        if (seed % 4 == 0)
            for (CInstance* i : scene.made)
                i->SetImageXScale(12.0f);
        for (int step = 0; step < 300; ++step)
        {
            std::string why;
            ASSERT_TRUE(scene.Ask(why)) << "seed " << seed << (tangled ? " tangled" : "") << ", step " << step
                                        << ": " << why << "\nafter " << scene.log;
            if (scene.Chance(40)) scene.Change();
        }
        queries += scene.queries;
        answered += scene.answered;
        // Everything goes before the next scene, parents as they were.
        Instance_ActivateAll();
        Run_UpdateActiveLists();
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            Run_DestroyInstance(i);
        Run_Room->DeleteMarked();
        ghost->parent = nullptr;
        ghost->SetParent(-1);
        Object_GetByIndex(kSceneBall)->SetParent(-1);
    }
    // The scenes must find things often enough to tell first from later in list order.
    EXPECT_GT(answered, queries / 5);
}
} // namespace

TEST_F(CollisionIndexTest, QueriesAnswerAsTheWalksOverWholeLists)
{
    PlayScenes(40, false, {box10, ring, bar});
}

// Parents changed while changes of object wait, an object its own parent (a chain that loops: its
// family's lists are walked), NaN depths (standing where the list put them, outside the order of
// depths: the order tree still tells which comes first).
TEST_F(CollisionIndexTest, TangledListsAnswerAsTheWalks)
{
    PlayScenes(10, true, {box10, ring, bar});
}
