// libFuzzer target over the action built-ins: each input is a program of action calls with
// arguments drawn from bytes (any real, NaN, infinities, huge and negative numbers, texts, too few
// arguments, the relative flag on or off) run by instances of a small room with events. No input
// may abort the process or upset a sanitizer. action_sleep is left out (it may wait 3 seconds);
// contact moves are kept to 1000 steps and bursts to 1000 particles.
#include "../Runner/GameFixture.h"
#include "Code/Code_Console.h"
#include "Code/Code_Function.h"
#include "Function/Function_Action.h"
#include "Function/Function_Register.h"
#include "Object/Object_Event.h"
#include "Particle/Particle_Main.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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
int32_t g_first = 0, g_count = 0;

void StartGameOnce()
{
    FormWriter w = MinimalGame();
    w.AddRoom("room1");
    w.header.roomOrder = {0, 1};
    FormObject& a = w.AddObject("a");
    a.solid = true;
    a.events[EVENT_CREATE].push_back({0, 0});
    a.events[EVENT_DESTROY].push_back({0, 0});
    a.events[EVENT_OTHER].push_back({6, 0});
    a.events[EVENT_OTHER].push_back({9, 0});
    w.AddObject("b", 0).events[EVENT_STEP].push_back({0, 0});
    static std::vector<uint8_t> bytes = w.Build();
    static CompiledGameDescriptor d{nullptr, 0, 0, 1, 1, nullptr, nullptr, g_table};
    if (!LoadContainer(bytes, &d)) __builtin_trap();
    Sprite_Append(new CSprite());
    RunGlobal_Init();
    RunGlobal.framePacing = false;
    Run_Start();
    g_first = BuiltinFunctionCount;
    ActionFunctions_Register();
    g_count = BuiltinFunctionCount - g_first;
}

struct Reader
{
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    void Arg(Value& v)
    {
        static const double kSpecial[] = {0,   -1,  -2,      1,         0.5,       2,    3,     15,   16,
                                          17,  100, 100001,  2147483648, -2147483649.0, 1e300, -1e300, NAN,
                                          INFINITY, -INFINITY, 0.49, 1.5, 2.5, 1e-30, -0.0, 9};
        static const char* const kTexts[] = {"", "010010000", "000010000", "111111111", "#", "\\#x", "abc",
                                             "http://x", "mailto:a", "missing.png", "%s%d%n"};
        const uint8_t k = Byte();
        if (k < sizeof kSpecial / sizeof kSpecial[0])
            v = Value_MakeReal(kSpecial[k]);
        else if (k < 48)
            Value_SetString(v, kTexts[Byte() % (sizeof kTexts / sizeof kTexts[0])]);
        else if (k < 200)
            v = Value_MakeReal(static_cast<int8_t>(Byte()));
        else
        {
            float f;
            uint8_t raw[4] = {Byte(), Byte(), Byte(), Byte()};
            memcpy(&f, raw, 4);
            v = Value_MakeReal(f);
        }
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    DebugConsole = OutputConsole = &g_quiet;
    Error_SetTestCapture(true);
    ErrorDialogsEnabled = false;
    StartGameOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (Run_Room == nullptr || size > 4096) return 0;
    Error_ResetState();
    Error_SetTestCapture(true);
    Reader r{data, size};
    CInstance* actors[2] = {Run_Room->CreateInstance(10, 10, 0), Run_Room->CreateInstance(40, 10, 1)};
    for (CInstance* i : actors) i->SetSpriteIndex(0);
    for (int calls = 0; r.n > 0 && calls < 64; ++calls)
    {
        const BuiltinFunctionEntry& f = BuiltinFunctions[g_first + r.Byte() % g_count];
        if (strcmp(f.name, "action_sleep") == 0) continue;
        Value args[16] = {};
        const int argc = (f.argCount > 16 ? 16 : f.argCount) - (r.Byte() % 4 == 0 ? 1 : 0);
        for (int k = 0; k < argc; ++k) r.Arg(args[k]);
        // A contact move takes one step per pixel of its distance, as the built-in does: keep it short.
        if (strcmp(f.name, "action_move_contact") == 0 && argc > 1 && !(std::fabs(Value_AsReal(args[1])) <= 1000))
            args[1] = Value_MakeReal(1000);
        // A burst or stream makes as many particles as it is asked for, as the built-ins do: keep
        // the count small enough for the memory limit.
        if (strncmp(f.name, "action_partemit_", 16) == 0 && argc > 2 && !(std::fabs(Value_AsReal(args[2])) <= 1000))
            args[2] = Value_MakeReal(1000);
        ArgumentRelative = r.Byte() & 1;
        Value result{};
        CInstance* self = actors[r.Byte() & 1];
        f.handler(result, self, actors[0], argc < 0 ? 0 : argc, args);
        Value_Release(result);
        for (int k = 0; k < argc; ++k) Value_Release(args[k]);
        RoomChangeState = -1;
    }
    ArgumentRelative = false;
    // Everything the program made goes before the next input.
    for (CInstance* i = Run_Room->instances.first; i; i = i->activeNext) i->marked = true;
    Run_Room->DeleteMarked();
    Run_UpdateActiveLists();
    // Particle types are never freed by the actions (a new system makes new ones): start over.
    ParticleSystem_FreeAll();
    ParticleType_FreeAll();
    ActionParticles.system = -1;
    for (int32_t k = 0; k < ACTION_PARTICLE_SLOTS; ++k) ActionParticles.types[k] = ActionParticles.emitters[k] = -1;
    return 0;
}
