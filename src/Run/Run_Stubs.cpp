// Placeholders until the frame loop and the platform services exist.
#include "Run/Run_Global.h"
#include "Run/Run_Hooks.h"
#include "Run/Run_RoomViews.h"
#include "Run/Run_Score.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"

int32_t RoomChangeState = -1;

void RequestGameEnd()
{
    RoomChangeState = -100;
}

void Platform_RegisterPauseEvent() {}

// Start-up and shutdown calls into this area (Run_Startup.h).
void RunGlobal_Init() {}

void RunGlobal_Reset() {}

void Run_Start() {}

int Run_Frame()
{
    Runner_SetRunning(false);
    return 60;
}

void Run_FinishGame() {}

void CarryList_Free() {}

void PendingLists_Clear() {}

double Score_Get()
{
    return 0.0;
}

// No current room until the frame loop lands.
bool Room_Exists()
{
    return false;
}

int Room_GetWidth()
{
    return 0;
}

int Room_GetHeight()
{
    return 0;
}

bool Room_ViewDrawsToScreen(int)
{
    return false;
}
