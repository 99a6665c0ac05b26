// Fuzz target: the remote debugger's request parser and commands, answered in-process. The first
// byte picks the command (and, with its top bit, whether the frame's length word comes from the
// input, so it may lie); the rest is the command's data. A few containers, a buffer and a global
// array are there to be read and written. A reply must carry the magic and its own length.
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Startup.h"
#include "Code/Code_Variable.h"
#include "Code/VM_Debug.h"
#include "Debug/Debug_Readout.h"
#include "Debug/Debug_Remote.h"
#include "Run/Run_Global.h"
#include "Runner/Runner_Main.h"
#include "Support/DS_Common.h"
#include "Support/DS_Grid.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void Init()
{
    BuiltinVariables_Init();
    InitVNSFunctions();
    Constant_RegisterBuiltins();
    Variable_InitGlobals();
}

void Fixtures()
{
    auto* list = new CDS_List();
    for (int i = 0; i < 60; ++i)
        list->Add(Value_MakeReal(i));
    DsListTable.Add(list);
    auto* map = new CDS_Map(16);
    map->Add(Value_MakeReal(1), Value_MakeReal(2));
    DsMapTable.Add(map);
    DsGrid_Create(3, 2);
    Buffer_Create(3000, BUFFER_GROW, 1);
    Value one = Value_MakeReal(1);
    GlobalVariables->Set(Code_Variable_FindOrAdd("fuzz_array"), 2 * ARRAY_ROW_STRIDE + 3, one);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (Init(), true);
    (void)ready;
    if (size < 1) return 0;
    Fixtures();
    const uint32_t command = data[0] & 31;
    const bool lie = (data[0] & 0x80) != 0;
    ++data;
    --size;
    std::vector<uint8_t> frame(16);
    uint32_t head[4] = {DEBUG_REPLY_MAGIC, 44, static_cast<uint32_t>(16 + size), command};
    if (lie && size >= 4) std::memcpy(&head[2], data, 4);
    std::memcpy(frame.data(), head, 16);
    frame.insert(frame.end(), data, data + size);
    Buffer_Standard reply(256, BUFFER_GROW, 1);
    if (Debug_HandleRequest(&reply, frame.data(), static_cast<int32_t>(frame.size())))
    {
        uint32_t magic, length;
        std::memcpy(&magic, reply.GetData(), 4);
        std::memcpy(&length, reply.GetData() + 4, 4);
        if (magic != DEBUG_REPLY_MAGIC || length != static_cast<uint32_t>(reply.GetPosition())) std::abort();
    }
    // What a request may leave behind: the pause and step state, a pending restart, breakpoints.
    DebugPaused = false;
    VMStep = VMStepState{};
    RoomChangeState = -1;
    VM_ClearBreakpoints();
    Debug_ForgetArrays();
    Debug_SetErrorText(nullptr);
    DsTables_Reset();
    Buffer_FreeAll();
    return 0;
}
