// libFuzzer target over the physics built-ins: each input is a program of built-in calls with
// arguments drawn from bytes (any real, NaN, infinities, zero and huge scales, degenerate shapes,
// stale ids) run by two instances in a room with a world, with world updates between calls. No
// input may abort the process or upset a sanitizer. The drawing built-ins are left out (they need a
// graphics device).
#include "../Runner/GameFixture.h"
#include "Code/Code_Console.h"
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Physics/Physics_Fixture.h"
#include "Physics/Physics_Joint.h"
#include "Physics/Physics_Particles.h"
#include "Physics/Physics_World.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace
{
void NoEvent(CInstance*, CInstance*) {}
ScriptTableEntry g_table[] = {{"e0", NoEvent, nullptr}};

class QuietConsole : public tagIConsole
{
  public:
    void Output(const char*, ...) override {}
};
QuietConsole g_quiet;
constexpr int32_t kParticleBudget = 1000;
int32_t g_first = 0, g_count = 0;

void StartGameOnce()
{
    FormWriter w = MinimalGame();
    w.rooms[0]->physics = true;
    FormObject& a = w.AddObject("a");
    a.events[EVENT_COLLISION].push_back({1, 0});
    a.sprite = 0, a.usesPhysics = true, a.shape = 0, a.points = {{4, 4}, {4, 0}}, a.density = 1.0f;
    FormObject& b = w.AddObject("b");
    b.sprite = 0, b.usesPhysics = true, b.shape = 2, b.points = {{0, 0}, {64, 0}, {64, 8}, {0, 8}};
    FormRoomInstance i1, i2;
    i1.id = 100001, i1.object = 0, i1.x = 30;
    i2.id = 100002, i2.object = 1, i2.y = 60;
    w.rooms[0]->instances = {i1, i2};
    static std::vector<uint8_t> bytes = w.Build();
    static CompiledGameDescriptor d{nullptr, 0, 0, 1, 1, nullptr, nullptr, g_table};
    if (!LoadContainer(bytes, &d)) __builtin_trap();
    Sprite_Append(new CSprite());
    RunGlobal_Init();
    RunGlobal.framePacing = false;
    Run_Start();
    g_first = BuiltinFunctionCount;
    PhysicsFunctions_Register();
    g_count = BuiltinFunctionCount - g_first;
}

struct Reader
{
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    double Real()
    {
        static const double kSpecial[] = {0,       -1,      -2,      -3,       0.5,     1,       2,     10,     45,
                                          -45,     100000,  100001,  100002,   999999,  1e-30,   1e30,  -1e30,  1e300,
                                          NAN,     INFINITY, -INFINITY, 0.1,   64,      8,       3,     4,      -0.0};
        const uint8_t k = Byte();
        if (k < sizeof kSpecial / sizeof kSpecial[0]) return kSpecial[k];
        if (k < 200) return static_cast<double>(static_cast<int8_t>(Byte()));
        float f;
        uint8_t raw[4] = {Byte(), Byte(), Byte(), Byte()};
        memcpy(&f, raw, 4);
        return f;
    }
};

bool Skipped(const char* name)
{
    return strstr(name, "draw") != nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    DebugConsole = OutputConsole = &g_quiet;
    Error_SetTestCapture(true);
    StartGameOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (Run_Room == nullptr || size > 4096) return 0;
    Error_ResetState();
    Error_SetTestCapture(true);
    RoomChangeState = -1;
    // A fresh world and bodies for every input.
    delete Run_Room->physics_world;
    Run_Room->physics_world = new CPhysicsWorld(0.1f, 30);
    Run_Room->physics_world->SetGravity(0, 10);
    for (CInstance* i = Run_Room->instances.first; i; i = i->activeNext)
        i->CreatePhysicsBody(Run_Room);
    Reader r{data, size};
    for (int calls = 0; r.n > 0 && calls < 64; ++calls)
    {
        const uint8_t op = r.Byte();
        if (op >= 250)
        {
            // Stepping thousands of particles through dozens of sub-steps is correct but takes
            // seconds under the sanitizers (more when they stack in one spot: every pair meets);
            // past the budget an input explores the calls, not the solver's speed.
            CPhysicsWorld* world = Run_Room->physics_world;
            if (world && world->Particles().Count() <= kParticleBudget)
            {
                // So is an update speed of millions of sub-steps a room step.
                world->updateSpeed = std::clamp(world->updateSpeed, -1000, 1000);
                world->Update(Run_Room, 1 + (op & 3) * 20, op & 1);
            }
            continue;
        }
        const BuiltinFunctionEntry& f = BuiltinFunctions[g_first + op % g_count];
        if (Skipped(f.name)) continue;
        Value args[16] = {};
        const int argc = f.argCount > 16 ? 16 : f.argCount;
        for (int k = 0; k < argc; ++k)
            args[k] = Value_MakeReal(r.Real());
        Value result{};
        CInstance* self = Instance_FindById(r.Byte() & 1 ? 100001 : 100002);
        f.handler(result, self, nullptr, argc, args);
        Value_Release(result);
    }
    PhysicsFixture_Clear();
    return 0;
}
