// Shared helpers for tests that load a container made with FormWriter.
#pragma once
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Extension/Extension_Main.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Run/Run_Global.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Script/Script_Main.h"
#include "Support/Support_DLL.h"
#include "Variable/Variable_Main.h"

#include <cstdint>
#include <vector>

// Everything a load leaves behind, cleared so each test starts from a fresh process state.
inline void ResetGameState()
{
    Game_Unload();
    Extension_Clear();
    DllTable_Resize(0); // the extension functions' native-call records
    Script_Clear();
    Object_Clear();
    ObjectLists_Free();
    Code_ClearTable();
    Code_Variable_ResetForTest();
    Variable_Free();
    Options_Free();
    Options = {};
    Error_ResetState();
    PerformEventDepth = 0;
    RoomChangeState = -1; // a fatal error report asks to quit
}

// Errors are recorded instead of ending the test process while one of these lives.
struct ErrorCapture
{
    ErrorCapture()
    {
        Error_ResetState();
        Error_SetTestCapture(true);
    }
    ~ErrorCapture()
    {
        Error_SetTestCapture(false);
        Error_ResetState();
        RoomChangeState = -1;
    }
};

// Loads a container the way the start sequence does: header pass, full pass, prepare.
inline bool LoadContainer(const std::vector<uint8_t>& bytes,
                          const CompiledGameDescriptor* descriptor = nullptr)
{
    ResetGameState();
    if (descriptor) Game_SetDescriptor(*descriptor);
    Game_SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame();
}

// A writer holding the least a loadable game needs: a header whose order names one room.
inline FormWriter MinimalGame()
{
    FormWriter w;
    w.AddRoom("room0");
    w.header.roomOrder = {0};
    return w;
}
