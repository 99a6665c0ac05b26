// A small physics game for the physics tests: a room with a world, objects made physical from the
// data file, compiled event handlers that log, and helpers that call built-ins from an instance.
#pragma once
#include "Runner/GameFixture.h"
#include "Support/BuiltinCaller.h"

#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Physics/Physics_Fixture.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_Object.h"
#include "Physics/Physics_Variables.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Main.h"
#include "Room/Room_Startup.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Readers.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace physics_test
{
inline std::vector<std::string> g_log;
// Called by the handler of code entry 1 (a collision event) with the two instances.
inline void (*g_onCollision)(CInstance* self, CInstance* other) = nullptr;

inline void LogCollision(CInstance* self, CInstance* other)
{
    Value points{};
    Physics_GetVariable(self, PHY_COLLISION_POINTS, 0, points);
    g_log.push_back("hit:" + std::to_string(self->id) + ">" + std::to_string(other->id) + "#" +
                    std::to_string(static_cast<int>(points.real)));
    if (g_onCollision) g_onCollision(self, other);
}
inline void Nothing(CInstance*, CInstance*) {}

inline ScriptTableEntry g_table[] = {
    {"nothing", Nothing, nullptr},        // 0
    {"collision", LogCollision, nullptr}, // 1
};

// Box points of a w x h sprite-space rectangle, clockwise on the screen.
inline std::vector<std::pair<float, float>> Box(float w, float h)
{
    return {{0, 0}, {w, 0}, {w, h}, {0, h}};
}

class PhysicsGame : public ::testing::Test, protected BuiltinCaller
{
  protected:
    void SetUp() override
    {
        g_log.clear();
        g_onCollision = nullptr;
        int32_t id;
        if (!Code_Function_Find("physics_world_create", &id)) PhysicsFunctions_Register();
    }
    void TearDown() override
    {
        Value_Release(last);
        if (Run_Room) Run_FinishGame();
        CarryList_Free();
        Room_Free();
        Sprite_Clear();
        ResetGameState();
        Runner_SetRunning(false);
        PhysicsFixture_Clear();
        PhysicsJoint_Clear();
    }

    // A game whose first room has a world (scale 0.1, gravity (0, 10)) unless told otherwise.
    static FormWriter PhysicsGameWriter(bool physics = true)
    {
        FormWriter w = MinimalGame();
        w.rooms[0]->physics = physics;
        w.rooms[0]->gravityX = 0.0f;
        w.rooms[0]->gravityY = 10.0f;
        w.rooms[0]->pixelToMetre = 0.1f;
        return w;
    }
    static FormRoomInstance At(int32_t object, int32_t id, int32_t x, int32_t y)
    {
        FormRoomInstance n;
        n.object = object, n.id = id, n.x = x, n.y = y;
        return n;
    }
    // Loads the game, adds one empty sprite (index 0, what physics objects need) and starts.
    void Start(FormWriter& w)
    {
        if (Run_Room) Run_FinishGame();
        Room_Free();
        Sprite_Clear();
        CompiledGameDescriptor d{nullptr, 0, 0, 1, 2, nullptr, nullptr, g_table};
        ASSERT_TRUE(LoadContainer(w.Build(), &d));
        Sprite_Append(new CSprite());
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        Run_Start();
    }
    static CPhysicsWorld* World() { return Run_Room ? Run_Room->physics_world : nullptr; }
    static b2Body* BodyOf(int32_t id)
    {
        CInstance* i = Instance_FindById(id);
        return i && i->physics_object ? i->physics_object->body : nullptr;
    }
    double Var(int32_t id, int32_t member, int32_t index = 0)
    {
        Value v{};
        if (!Physics_GetVariable(Instance_FindById(id), member, index, v)) return -12345;
        return v.real;
    }
    // Calls a built-in as instance `id`.
    double As(int32_t id, const char* name, std::vector<Value> args = {})
    {
        self = Instance_FindById(id);
        Value& v = Call(name, std::move(args));
        self = nullptr;
        return v.Kind() == VALUE_REAL ? v.real : -12345;
    }
    static std::string LastError() { return Error_LastReportForTest(); }
};
} // namespace physics_test
