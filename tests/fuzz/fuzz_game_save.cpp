// libFuzzer target over applying a saved game: each input is queued as a stream and applied to a
// running two-room game (an accepted stream replaces the game; the next input applies to that).
// A good seed: tests/data/gamesave/one_room.sav.
#include "../Runner/GameFixture.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Run/Run_GameSave.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"

#include <cstdint>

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

void StartGameOnce()
{
    FormWriter w = MinimalGame();
    w.AddObject("thing");
    w.AddRoom("room1");
    w.rooms[1]->persistent = true;
    w.header.roomOrder = {0, 1};
    FormRoomInstance a;
    a.id = 100001;
    w.rooms[0]->instances = {a};
    static std::vector<uint8_t> bytes = w.Build();
    static CompiledGameDescriptor d{nullptr, 0, 0, 1, 1, nullptr, nullptr, g_table};
    if (!LoadContainer(bytes, &d)) __builtin_trap();
    RunGlobal_Init();
    RunGlobal.framePacing = false;
    Run_Start();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    DebugConsole = OutputConsole = &g_quiet;
    StartGameOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    int32_t n = static_cast<int32_t>(size);
    int32_t id = Buffer_Create(n > 0 ? n : 1, BUFFER_FIXED, 1);
    IBuffer* b = Buffer_Get(id);
    if (n > 0) b->CopyIn(data, n, 0, n, 0);
    GameSave_Queue(id);
    GameSave_Apply();
    Buffer_Delete(id);
    return 0;
}
